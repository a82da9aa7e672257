/*
 * Adapts a chat controller to the interface the bubbles use, keeping no message or markdown state
 * of its own.
 */
#pragma once
// The AI team page's conversation as its message bubbles see it.
#include "features/ai/ui/chat_message_bubble/chat_bubble_controller.h"

#include <QPointer>

namespace zorv {

class ChatControllerBase;

class EmployeeBubbleController : public ChatBubbleController {
public:
    explicit EmployeeBubbleController(ChatControllerBase *chat);
    ChatControllerBase *chat() const;
    QCoro::Task<> sendMessage(QString text) override;
    std::shared_ptr<MarkdownViewerController> getOrCreateMarkdownController(const QString &key,
                                                                           MarkdownFactory create) override;
    std::shared_ptr<MarkdownViewerController> getMarkdownController(const QString &key) const override;
    // Null once the chat is destroyed, so test the result before use.
    ChatDecisionController *decisions() override;

private:
    // Not owned; it clears itself when the chat is destroyed, so this object may outlive it.
    QPointer<ChatControllerBase> _chat;
};


} // namespace zorv
