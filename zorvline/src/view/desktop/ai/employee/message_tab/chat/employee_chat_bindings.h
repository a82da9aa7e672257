#pragma once
// What the AI team page's conversation hands to the shared chat widgets: the
// composer's model and project selector controllers behind the conversation's
// selector handles, and the conversation as its message bubbles see it.
#include "widgets/ai/chat_message_bubble/chat_bubble_controller.h"

#include <QPointer>

namespace zorv {

class ChatControllerBase;
class ModelSelectorController;
class ProjectSelectorController;

class EmployeeBubbleController : public ChatBubbleController {
public:
    explicit EmployeeBubbleController(ChatControllerBase *chat);
    ChatControllerBase *chat() const;
    QCoro::Task<> sendMessage(QString text) override;
    std::shared_ptr<MarkdownViewerController> getOrCreateMarkdownController(const QString &key,
                                                                           MarkdownFactory create) override;
    std::shared_ptr<MarkdownViewerController> getMarkdownController(const QString &key) const override;
    ChatDecisionController *decisions() override;

private:
    QPointer<ChatControllerBase> _chat;
};

struct EmployeeChatBindings {
    // Makes the conversations' selector handles hold the composer's controllers.
    static void install();
    // The composer's controllers of a conversation (null before install).
    static ModelSelectorController *modelSelector(ChatControllerBase &chat);
    static ProjectSelectorController *projectSelector(ChatControllerBase &chat);
};

} // namespace zorv
