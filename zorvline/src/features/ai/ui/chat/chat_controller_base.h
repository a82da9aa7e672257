#pragma once
// One conversation with an AI employee: binds it to the employee's agent proxy (on this
// device or another), keeps the message list and its display groups, mirrors the agent's
// runtime state from its events and runs the conversation's commands.
#include "features/ai/service/entity/ai_provider_config.h"
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/service/entity/message_group.h"
#include "features/ai/service/chat/chat_display_list.h"
#include "features/ai/service/chat/chat_window_status.h"
#include "features/ai/ui/chat_message_bubble/chat_decision_controller.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/agent/notification/agent_notification_hub.h"
#include "zorvpilot/agent/tracker/token_usage_record.h"
#include "zorvpilot/device/device_events.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"
#include "zorvpilot/persistence/entities/project_entity.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {
class CachedAgentProxy;
class DeviceClient;
struct AgentPermissionRequest;
struct AgentConfirmRequest;
struct AgentRetryProgress;
} // namespace zorv::pilot

namespace zorv {

class ChatMarkdownState;
class ChatModelSelector;
class ChatProjectSelector;
class ChatReloadThrottle;
class PermissionService;

class ChatControllerBase : public ui::MvcContextController, public ui::MvcMixin, public ChatDecisionController {
    Q_OBJECT
public:
    static constexpr int kViewDebounceMs = 50;
    static constexpr int kRemoteClearReloadMs = 500;
    static constexpr int kStopPollMs = 200;
    static constexpr std::int64_t kStopWatchMicroseconds = 5'000'000;

    ChatControllerBase(QString employeeId, QString sessionId, std::shared_ptr<pilot::AgentClock> clock = {},
                       QObject *parent = nullptr);
    ~ChatControllerBase() override;

    // Identity and bindings.
    const QString &employeeId() const { return _employeeId; }
    const QString &sessionId() const { return _sessionId; }
    const std::optional<pilot::AiEmployeeEntity> &employee() const { return _employee; }
    pilot::DeviceClient *deviceClient() const { return _deviceClient; }
    const std::shared_ptr<pilot::CachedAgentProxy> &agentProxy() const { return _agentProxy; }
    // The conversation's employee is known neither here nor on the hub (deleted, or an old link).
    bool isEmployeeMissing() const { return _employeeMissing; }
    // Why the conversation could not be opened, when it failed otherwise.
    const std::optional<QString> &sessionLoadError() const { return _sessionLoadError; }
    // Binds a proxy the host obtained itself, as loadSession would, and follows its states.
    void bindAgentProxy(std::shared_ptr<pilot::CachedAgentProxy> proxy);
    ChatModelSelector &modelSelectorController();
    ChatProjectSelector &projectSelectorController();

    // Display state.
    const QList<ChatMessage> &messages() const { return _messages; }
    const GroupedMessages &groupedMessages() const { return _groupedMessages; }
    const QString &inputText() const { return _inputText; }
    void setInputText(const QString &text);
    // Called with every change of the input text.
    std::function<void(const QString &)> onInputChanged;

    // The runtime mirror.
    const std::optional<pilot::AgentStateSnapshot> &ownStateSnapshot() const { return _agentStateSnapshot; }
    const QHash<QString, QString> &permissionDecisions() const { return _permissionDecisions; }
    const QHash<QString, QString> &confirmDecisions() const { return _confirmDecisions; }
    const QSet<QString> &callingToolIds() const { return _callingToolIds; }
    const pilot::TokenUsageRecord &sessionUsage() const { return _sessionUsage; }
    std::optional<pilot::TokenUsageRecord> getMessageTokenUsage(const QString &messageId) const;
    const std::optional<pilot::DeviceConnectionState> &connectionState() const { return _connectionState; }
    bool isClearingSession() const { return _isClearingSession; }
    const chat_list::SeenItems &seenItems() const { return _seen; }

    // Derived status values.
    std::optional<pilot::AgentStateSnapshot> agentState() const;
    bool isStreaming() const;
    bool isAgentThinking() const;
    bool isAgentRetrying() const;
    bool isSending() const;
    QStringList queuedMessageIds() const;
    int queueLength() const;
    std::optional<QString> currentProcessingMessageId() const;
    ChatWindowStatus chatWindowStatus() const;

    // Retry texts.
    std::optional<pilot::AgentRetryProgress> retryProgress() const;
    QString retryStatusText() const;
    std::optional<QString> currentRetryError() const;
    QString retryStatusTextForMessage(const ChatMessage &message) const;
    std::optional<QString> statusErrorTextForMessage(const ChatMessage &message) const;
    std::optional<QString> retryDetailTextForMessage(const ChatMessage &message) const;
    void updateMessageStatus(const QString &messageId, MessageProcessingStatus status,
                             const std::optional<QString> &error, const std::optional<pilot::AgentRetryProgress> &progress);

    // Markdown state cached for the bubbles.
    using MarkdownFactory = std::function<std::shared_ptr<ChatMarkdownState>()>;
    std::shared_ptr<ChatMarkdownState> getOrCreateMarkdownController(const QString &key, const MarkdownFactory &factory);
    std::shared_ptr<ChatMarkdownState> getMarkdownController(const QString &key) const;
    int markdownControllerCount() const { return int(_markdownControllers.size()); }

    // Life cycle.
    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;
    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;
    QCoro::Task<> loadSession();
    virtual QCoro::Task<> onAfterSessionInit();
    bool isDisposed() const { return _disposed; }

    // Message list.
    QCoro::Task<> loadMessages();
    void loadMessagesDebounced(bool forceRefresh = false);
    QCoro::Task<> syncMessages();
    virtual void scheduleUpdateView();
    void updateCallingToolIds();
    // True when the groups were built again.
    bool regroupMessagesIfNeeded(bool force = false);
    int loadCount() const { return _loadCount; }
    // The first load of a conversation reads its newest `messages` only (0: all of them), and
    // the session's load reads the whole conversation once that page is shown.
    void setFirstPageMessages(int messages) { _firstPageMessages = messages; }
    // The list holds the newest page only; the whole conversation is being read.
    bool showsFirstPageOnly() const { return _firstPageOnly; }
    // A throttled reload runs or waits.
    bool reloadBusy() const;
    int regroupCount() const { return _regroupCount; }

    // Events.
    void subscribeAgentState();
    void subscribeDeviceAgentEvents(pilot::DeviceClient *client);
    void subscribeMessageArrival(pilot::DeviceClient *client);
    void subscribeNotificationHubEvents(pilot::DeviceClient *client);
    void subscribeEmployeeOnlineState();
    virtual void subscribeDeviceConnectionState(pilot::DeviceClient *client);
    void handleAgentEvent(const pilot::AgentEvent &event);
    void handleStateSnapshot(const pilot::AgentStateSnapshot &snapshot);
    void handleNotification(const pilot::AgentNotificationEventPtr &event);
    void updatePermissionRequest();

    // Permission and confirm requests.
    QCoro::Task<> tryInjectPendingPermissionRequest();
    QCoro::Task<> tryInjectPendingConfirmRequest();
    void injectPermissionMessage(const pilot::AgentPermissionRequest &request);
    void injectConfirmMessage(const pilot::AgentConfirmRequest &request);
    bool shouldAutoApprovePermission(const pilot::AgentPermissionRequest &request);
    std::optional<QString> getCurrentProjectUuid() const;
    QCoro::Task<> handlePermissionDecision(QString requestId, PermissionDecision decision,
                                           std::optional<CommandApprovalMode> commandMode = std::nullopt,
                                           std::optional<QString> customPattern = std::nullopt) override;
    QCoro::Task<> handleConfirmDecision(QString requestId, QString optionKey) override;

    // Commands.
    virtual QCoro::Task<> sendMessage(QString text);
    QCoro::Task<> streamMessage(QString text) { return sendMessage(std::move(text)); }
    QCoro::Task<> stopStreaming();
    QCoro::Task<> clearCurrentSession();
    QCoro::Task<> revokeMessage(QString messageId);
    QCoro::Task<> resendMessage(ChatMessage message);
    QCoro::Task<> deleteMessage(QString messageId);

    // Device and settings.
    QCoro::Task<> onDeviceSwitched();
    QCoro::Task<> syncProxyConfig();
    QCoro::Task<> onModelConfigChanged(AIProviderConfig config);
    QCoro::Task<> onProjectChanged(std::optional<pilot::ProjectEntity> project);
    QCoro::Task<> loadModelConfig();
    QCoro::Task<> loadProjectConfig();
    std::optional<AIProviderConfig> getAgentProviderConfig() const;

    // Shown to the user; by default over the view's window.
    std::function<void(const QString &)> onToast;
    // The permission service the auto-approval and the rule counts ask (the app's by default).
    PermissionService *permissionService = nullptr;

protected:
    virtual QString timingTag() const = 0;
    virtual bool isMobile() const { return false; }
    virtual void clearDraft() {}
    void toast(const QString &text);
    void timing(const QString &label, qint64 ms) const;
    pilot::AgentClock &clock() const { return *_clock; }
    bool employeeRunsLocally() const;
    void cancelSubscriptions();
    void cancelQueuedMessageReload();
    void resetConversationState(bool disposeMarkdown);
    QCoro::Task<> rebuildAgentProxyAndReload();
    // Points the pickers at the bound proxy, subscribes again and reloads; false when the
    // controller went away meanwhile.
    QCoro::Task<bool> rebindAndReload(pilot::DeviceClient *client, bool withOnlineState);
    QCoro::Task<> checkAndRebuildAgentProxy(std::shared_ptr<pilot::CachedAgentProxy> oldProxy,
                                            std::optional<QString> oldDeviceId);
    void probeEmployeeOnlineState(pilot::DeviceClient *client);
    void setConnectionState(pilot::DeviceConnectionState state);

    // The phone's own connection handling replaces this.
    pilot::DeviceClient *currentDeviceClient() const;
    QString _inputText;
    std::optional<pilot::AiEmployeeEntity> _employee;
    bool _employeeMissing = false;
    std::optional<QString> _sessionLoadError;
    pilot::DeviceClient *_deviceClient = nullptr;
    std::shared_ptr<pilot::CachedAgentProxy> _agentProxy;
    zorv::Subscription _connectionSub;

private:
    void handlePermissionResponse(const pilot::AgentEvent &event);
    void applyStatusSnapshotFromEventData(const Json &data);
    void handleMessageStatusChanged(const Json &data);
    void handleLlmRetrying(const Json &data);
    void setRetryingAgentState(const std::optional<QString> &messageId, const pilot::AgentRetryProgress &progress);
    void handleTokenUsage(const Json &data);
    void handleRemoteSessionCleared(const pilot::AgentEvent &event);
    void autoApprovePermission(const pilot::AgentPermissionRequest &request);
    int rememberedRuleCount(const std::optional<QString> &permissionType) const;
    QCoro::Task<> pollCallingToolIdsAfterInterrupt();
    QCoro::Task<> syncModelConfig();
    QCoro::Task<> reloadForThrottle(bool force);
    void stopViewTimer();

    QString _employeeId;
    QString _sessionId;
    std::shared_ptr<pilot::AgentClock> _clock;
    bool _disposed = false;
    QList<ChatMessage> _messages;
    GroupedMessages _groupedMessages;
    std::optional<QString> _lastMessagesSignature;
    QHash<QString, std::shared_ptr<ChatMarkdownState>> _markdownControllers;
    std::optional<pilot::AgentStateSnapshot> _agentStateSnapshot;
    QHash<QString, QString> _permissionDecisions;
    QHash<QString, QString> _confirmDecisions;
    QSet<QString> _callingToolIds;
    // The agent was asked for its running calls (the first load asks when nothing did yet).
    bool _callingToolIdsAsked = false;
    pilot::TokenUsageRecord _sessionUsage;
    QHash<QString, pilot::TokenUsageRecord> _messageTokenUsage;
    std::optional<pilot::DeviceConnectionState> _connectionState;
    std::unique_ptr<ChatModelSelector> _modelSelector;
    std::unique_ptr<ChatProjectSelector> _projectSelector;
    chat_list::SeenItems _seen;
    bool _isClearingSession = false;
    // After a clear here the agent still counts the cleared session's tokens: the session
    // total is taken from the agent again only with its next usage report.
    bool _usageRefillAllowed = true;
    // The agent was asked for the session's usage once (see loadMessages).
    bool _usageAsked = false;

    // Bumped by every change of the message list.
    std::uint64_t _messagesGeneration = 0;
    struct LoadMemo;

    // Loads and syncs run one at a time; a waiting one goes on when the running one ends.
    struct Gate;
    std::shared_ptr<Gate> _loadGate, _syncGate;
    std::unique_ptr<LoadMemo> _memo;
    std::unique_ptr<ChatReloadThrottle> _throttle;
    std::unique_ptr<pilot::AgentTimer> _viewUpdateTimer;
    std::unique_ptr<pilot::AgentTimer> _remoteClearTimer;
    int _loadCount = 0;
    int _regroupCount = 0;
    int _firstPageMessages = 0;
    bool _firstPageRead = false;
    bool _firstPageOnly = false;

    std::optional<int> _remoteModelConfigCallback;
    zorv::Subscription _stateSub, _messagesChangedSub, _agentEventSub, _employeeOnlineSub;
    pilot::AgentNotificationSubscription _messageArrivalSub, _hubSub;
};

} // namespace zorv
