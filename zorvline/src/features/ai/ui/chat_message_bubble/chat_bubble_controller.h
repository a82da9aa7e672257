#pragma once
// What a message bubble asks of the conversation's controller, whichever hosts it
// (the assistant chat's session controller, an AI employee's chat controller):
// send a text, and the cache of Markdown viewer controllers by key.
#include "features/ai/ui/chat_message_bubble/chat_decision_controller.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace zorv {

class ChatSessionController;
class MarkdownViewerController;

class ChatBubbleController {
public:
    using MarkdownFactory = std::function<std::shared_ptr<MarkdownViewerController>()>;
    virtual ~ChatBubbleController() = default;
    virtual QCoro::Task<> sendMessage(QString text) = 0;
    // The controller cached under the key, else the factory's, stored under the key.
    virtual std::shared_ptr<MarkdownViewerController> getOrCreateMarkdownController(const QString &key,
                                                                                   MarkdownFactory create) = 0;
    virtual std::shared_ptr<MarkdownViewerController> getMarkdownController(const QString &key) const = 0;
    // Files the controller kept under `from` under `to` instead, where `to` has none: a bubble
    // given another message takes its Markdown state along. False where the cache cannot.
    virtual bool moveMarkdownController(const QString &from, const QString &to) {
        (void)from;
        (void)to;
        return false;
    }
    // Where the permission and confirm cards send the user's answers; may be null.
    virtual ChatDecisionController *decisions() = 0;
};

// The assistant chat's session controller seen by its bubbles.
class SessionBubbleController : public ChatBubbleController {
public:
    explicit SessionBubbleController(ChatSessionController *controller) : _controller(controller) {}
    ChatSessionController *controller() const { return _controller; }
    QCoro::Task<> sendMessage(QString text) override;
    std::shared_ptr<MarkdownViewerController> getOrCreateMarkdownController(const QString &key,
                                                                           MarkdownFactory create) override;
    std::shared_ptr<MarkdownViewerController> getMarkdownController(const QString &key) const override;
    bool moveMarkdownController(const QString &from, const QString &to) override;
    ChatDecisionController *decisions() override;

private:
    ChatSessionController *_controller;
};

} // namespace zorv
