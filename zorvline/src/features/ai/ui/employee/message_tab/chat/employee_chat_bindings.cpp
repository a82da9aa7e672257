/*
 * Passes what a message bubble asks for on to the chat, which is held weakly, so each call allows
 * for a chat that is already gone.
 */
#include "features/ai/ui/employee/message_tab/chat/employee_chat_bindings.h"

#include "features/ai/ui/chat/chat_controller_base.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"

namespace zorv {

EmployeeBubbleController::EmployeeBubbleController(ChatControllerBase *chat) : _chat(chat) {}

ChatControllerBase *EmployeeBubbleController::chat() const { return _chat; }

QCoro::Task<> EmployeeBubbleController::sendMessage(QString text) {
    // The coroutine keeps its own weak pointer, so the send does not go back to this object's
    // member.
    QPointer<ChatControllerBase> chat = _chat;
    if (chat)
        co_await chat->sendMessage(std::move(text));
}

std::shared_ptr<MarkdownViewerController> EmployeeBubbleController::getOrCreateMarkdownController(const QString &key,
                                                                                                 MarkdownFactory create) {
    // Without a chat nothing stores the result: each call makes a new one, even for the same key.
    if (!_chat)
        return create();
    std::shared_ptr<ChatMarkdownState> state = _chat->getOrCreateMarkdownController(
        key, [create]() -> std::shared_ptr<ChatMarkdownState> { return create(); });
    // The chat stores the base type. An entry of another type fails the cast, and the caller gets
    // a viewer the chat does not hold.
    if (auto viewer = std::dynamic_pointer_cast<MarkdownViewerController>(state))
        return viewer;
    return create();
}

std::shared_ptr<MarkdownViewerController> EmployeeBubbleController::getMarkdownController(const QString &key) const {
    if (!_chat)
        return nullptr;
    return std::dynamic_pointer_cast<MarkdownViewerController>(_chat->getMarkdownController(key));
}

ChatDecisionController *EmployeeBubbleController::decisions() { return _chat.data(); }

} // namespace zorv
