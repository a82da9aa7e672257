#pragma once
// One assistant conversation on screen: sends messages and follows the answer, answers the
// permission requests of its session inline, and keeps the bubbles' Markdown state.
#include "features/ai/service/entity/chat_session.h"
#include "features/ai/service/permission_service.h"
#include "features/ai/ui/chat_message_bubble/chat_decision_controller.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class ChatService;
class ChatMarkdownState;
class DesktopAIChatController;
class ModelSelectorController;
class ProjectSelectorController;

class ChatSessionController : public ui::MvcController, public ui::MvcMixin, public ChatDecisionController {
    Q_OBJECT
public:
    static constexpr int kMarkdownStateLimit = 50;

    explicit ChatSessionController(QString sessionId, DesktopAIChatController *screen = nullptr,
                                   QObject *parent = nullptr);
    ~ChatSessionController() override;

    const QString &sessionId() const { return _sessionId; }
    ChatService &chatService() const;
    ChatSessionPtr currentSession() const;
    QList<ChatMessage> messages() const;
    bool isStreaming = false;
    // A send of this controller is running; the view then leaves the flag to it.
    bool isSending() const { return _sending; }
    DesktopAIChatController *screen() const { return _screen; }
    // The composer's model selector (the simplified form; a choice reaches the screen's
    // onModelConfigChanged) and project selector, made with the controller.
    ModelSelectorController *modelSelector() const { return _modelSelector; }
    ProjectSelectorController *projectSelector() const { return _projectSelector; }

    QCoro::Task<> streamMessage(QString text);
    QCoro::Task<> sendMessage(QString text);
    QCoro::Task<> stopStreaming();
    QCoro::Task<> handlePermissionDecision(QString requestId, PermissionDecision decision,
                                           std::optional<CommandApprovalMode> commandMode = std::nullopt,
                                           std::optional<QString> customPattern = std::nullopt) override;
    QCoro::Task<> handleConfirmDecision(QString requestId, QString optionKey) override;

    using MarkdownFactory = std::function<std::shared_ptr<ChatMarkdownState>()>;
    std::shared_ptr<ChatMarkdownState> getOrCreateMarkdownController(const QString &messageId, MarkdownFactory factory);
    std::shared_ptr<ChatMarkdownState> getMarkdownController(const QString &messageId) const;
    // The state kept for `from` is kept for `to` instead (which has none); false where either fails.
    bool moveMarkdownController(const QString &from, const QString &to);
    int markdownControllerCount() const { return int(_markdownControllers.size()); }

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

private:
    void _onContextChange();
    void _handlePermissionRequest(const PermissionRequestPtr &request);
    void _showPermissionRequest(const PermissionRequestPtr &request);
    void _cleanupMarkdownControllers();

    QString _sessionId;
    bool _sending = false;
    DesktopAIChatController *_screen;
    ModelSelectorController *_modelSelector;
    ProjectSelectorController *_projectSelector;
    mutable ChatService *_chatService = nullptr;
    QHash<QString, std::shared_ptr<ChatMarkdownState>> _markdownControllers;
    std::optional<zorv::Subscription> _permissionSubscription;
};

} // namespace zorv
