/*
 * Passes a bubble's requests on to a session controller it neither owns nor tracks, so that
 * controller must outlive the calls made here. With a null one, sending does nothing and Markdown
 * controllers are created without being cached. Cached states come back under a general type and
 * are narrowed to the viewer's.
 */
#include "features/ai/ui/chat_message_bubble/chat_bubble_controller.h"

#include "features/ai/ui/chat/chat_session_controller.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"

namespace zorv {

QCoro::Task<> SessionBubbleController::sendMessage(QString text) {
    if (_controller)
        co_await _controller->sendMessage(std::move(text));
}

std::shared_ptr<MarkdownViewerController> SessionBubbleController::getOrCreateMarkdownController(const QString &key,
                                                                                                MarkdownFactory create) {
    if (!_controller)
        return create();
    // The session controller keeps rendered states of any kind; a bubble's is a viewer controller.
    std::shared_ptr<ChatMarkdownState> state = _controller->getOrCreateMarkdownController(
        key, [create]() -> std::shared_ptr<ChatMarkdownState> { return create(); });
    if (auto viewer = std::dynamic_pointer_cast<MarkdownViewerController>(state))
        return viewer;
    // The key holds a state of another kind: the caller gets a fresh controller that is not stored
    // here.
    return create();
}

std::shared_ptr<MarkdownViewerController> SessionBubbleController::getMarkdownController(const QString &key) const {
    if (!_controller)
        return nullptr;
    // A missing key and a state of another kind both give null.
    return std::dynamic_pointer_cast<MarkdownViewerController>(_controller->getMarkdownController(key));
}

bool SessionBubbleController::moveMarkdownController(const QString &from, const QString &to) {
    // False also when there is no session controller.
    return _controller && _controller->moveMarkdownController(from, to);
}

ChatDecisionController *SessionBubbleController::decisions() { return _controller; }

} // namespace zorv
