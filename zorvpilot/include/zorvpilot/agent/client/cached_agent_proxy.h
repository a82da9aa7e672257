#pragma once
// What every screen holds to talk to one employee's agent: wraps an AgentProxy (local or
// remote), keeps the conversation as rows of this device's agent database, follows the
// agent's events (tool-call placeholders, error messages, pending questions, session
// clearing) and, for an employee of another device, pulls the conversation, summary,
// state, specs and to-dos from the owner device. Changes of the message list are
// announced at most once per 16 ms burst. Runs on the event loop only.
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/agent/client/agent_proxy.h"
#include "zorvpilot/persistence/stores/message_list_stamp.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorv::pilot {

class AgentClock;
class AgentTimer;
class DatabaseManager;
class MessageStoreService;
class Logger;

class CachedAgentProxy : public std::enable_shared_from_this<CachedAgentProxy> {
public:
    using SummarySynced = std::function<void(const QString &employeeId, const Json &summary)>;
    enum class CacheState { idle, loading, syncing, error };

    // `messageStore` and `database` are this device's; `deviceId` owns the employee.
    static std::shared_ptr<CachedAgentProxy> create(std::shared_ptr<AgentProxy> agentProxy, QString deviceId,
                                                    QString employeeId, MessageStoreService &messageStore,
                                                    DatabaseManager &database, SummarySynced onSessionSummarySynced = {},
                                                    std::shared_ptr<AgentClock> clock = {});
    ~CachedAgentProxy();
    CachedAgentProxy(const CachedAgentProxy &) = delete;
    CachedAgentProxy &operator=(const CachedAgentProxy &) = delete;

    AgentProxy &agentProxy() const { return *_agentProxy; }
    const QString &deviceId() const { return _deviceId; }
    const QString &employeeId() const { return _employeeId; }
    bool isLocal() const { return _agentProxy->isLocalMode(); }
    bool isDisposed() const { return _isDisposed; }

    QCoro::Task<> initialize();
    QCoro::Task<> dispose();

    // Messages.
    QCoro::Task<QList<AgentMessage>> getMessages();
    // The newest `limit` messages of getMessages (the unsaved placeholders among them), in its order.
    QCoro::Task<QList<AgentMessage>> getNewestMessages(int limit);
    // Equal stamps mean getMessages would give the same list again.
    QCoro::Task<MessageListStamp> getMessagesStamp();
    // The list of getMessages under a stamp taken just before: the list read last under the
    // same stamp (by this call or by a change notice), else a fresh read kept for the next.
    QCoro::Task<QList<AgentMessage>> getMessagesAt(MessageListStamp stamp);
    QCoro::Task<QList<AgentMessage>> getSessionMessages();
    QCoro::Task<QList<AgentMessage>> getMessagesForceRefresh();
    Broadcast<QList<AgentMessage>> &onMessagesChanged() { return _messagesController; }
    Broadcast<AgentStateSnapshot> &onStateChanged() { return _agentProxy->onStateChanged(); }
    QCoro::Task<QString> sendMessage(MessageInput input);
    QCoro::Task<> revokeMessage(QString messageId);
    QCoro::Task<> clearCurrentSession();

    // Confirmations and permissions.
    QCoro::Task<> respondToConfirm(QString requestId, QString selectedOption);
    QCoro::Task<> respondToPermission(QString requestId, PermissionDecision decision, PermissionApprovalScope scope,
                                      std::optional<QString> customPattern = std::nullopt);
    std::optional<AgentConfirmRequest> getPendingConfirmRequest() const;
    std::optional<AgentPermissionRequest> getPendingPermissionRequest() const;

    // The mirror of the remote agent's state, fed by the device's LAN handler.
    void updateRemoteStateCache(std::optional<QString> currentProcessingMessageId = std::nullopt,
                                std::optional<QStringList> queuedMessageIds = std::nullopt, bool clearProcessing = false,
                                bool clearQueued = false);
    void addRemoteCallingToolId(const QString &toolCallId);
    void removeRemoteCallingToolId(const QString &toolCallId);
    const std::optional<QString> &remoteProcessingMessageId() const { return _currentProcessingMessageId; }
    const QStringList &remoteQueuedMessageIds() const { return _queuedMessageIds; }
    const QStringList &remoteCallingToolIds() const { return _remoteCallingToolIds; }

    // Pulls from the owner device; a local proxy returns at once.
    QCoro::Task<> syncWithRemote();
    QCoro::Task<> syncFromRemote();

    // Forwarded to the AgentProxy unchanged.
    QCoro::Task<QList<Json>> getPendingTopics() { return _agentProxy->getPendingTopics(); }
    QCoro::Task<QList<Json>> getCurrentTopics() { return _agentProxy->getCurrentTopics(); }
    QCoro::Task<QList<Json>> getCompletedTopics(std::int64_t limit = 50) { return _agentProxy->getCompletedTopics(limit); }
    QCoro::Task<QList<Json>> getTaskItemsByTopic(QString topicId) { return _agentProxy->getTaskItemsByTopic(topicId); }
    QCoro::Task<> updateTopicStatus(QString topicId, QString status) {
        return _agentProxy->updateTopicStatus(topicId, status);
    }
    QCoro::Task<> deleteTopic(QString topicId) { return _agentProxy->deleteTopic(topicId); }
    QCoro::Task<> updateTopicContent(QString topicId, std::optional<QString> title, std::optional<QString> description) {
        return _agentProxy->updateTopicContent(topicId, title, description);
    }
    QCoro::Task<Json> addTaskItem(QString topicId, QString title, QString content) {
        return _agentProxy->addTaskItem(topicId, title, content);
    }
    QCoro::Task<> clearCompletedTopics() { return _agentProxy->clearCompletedTopics(); }
    QCoro::Task<> updateTaskItemStatus(QString taskId, QString status) {
        return _agentProxy->updateTaskItemStatus(taskId, status);
    }
    QCoro::Task<> deleteTaskItem(QString taskId) { return _agentProxy->deleteTaskItem(taskId); }
    QCoro::Task<QList<Json>> getActiveSpecs() { return _agentProxy->getActiveSpecs(); }
    QCoro::Task<QList<Json>> getCompletedSpecs(std::int64_t limit = 50) { return _agentProxy->getCompletedSpecs(limit); }
    QCoro::Task<> updateSpecStatus(QString specId, QString status) { return _agentProxy->updateSpecStatus(specId, status); }
    QCoro::Task<> updateSpecContent(QString specId, QString content) {
        return _agentProxy->updateSpecContent(specId, content);
    }
    QCoro::Task<> deleteSpec(QString specId) { return _agentProxy->deleteSpec(specId); }
    std::optional<ProviderConfig> getProviderConfig() const { return _agentProxy->getProviderConfig(); }
    QCoro::Task<std::optional<ProviderConfig>> getProviderConfigAsync() { return _agentProxy->getProviderConfigAsync(); }
    QCoro::Task<> setProvider(ProviderConfig config) { return _agentProxy->setProvider(std::move(config)); }
    std::optional<QString> getCurrentProjectUuid() const { return _agentProxy->getCurrentProjectUuid(); }
    QCoro::Task<std::optional<QString>> getCurrentProjectUuidAsync() { return _agentProxy->getCurrentProjectUuidAsync(); }
    QCoro::Task<> setProject(std::optional<ProjectData> project) { return _agentProxy->setProject(std::move(project)); }
    QCoro::Task<> setContext(Json contextData) { return _agentProxy->setContext(std::move(contextData)); }
    QCoro::Task<QList<Json>> getSkillsConfigAsync() { return _agentProxy->getSkillsConfigAsync(); }
    QCoro::Task<> setSkills(QList<Json> skills) { return _agentProxy->setSkills(std::move(skills)); }
    QCoro::Task<QList<Json>> getMcpConfigsAsync() { return _agentProxy->getMcpConfigsAsync(); }
    QCoro::Task<> setMcpConfigs(QList<Json> configs) { return _agentProxy->setMcpConfigs(std::move(configs)); }
    AgentStateSnapshot getStateSnapshot() const { return _agentProxy->getStateSnapshot(); }
    QCoro::Task<AgentStateSnapshot> getStateSnapshotAsync() { return _agentProxy->getStateSnapshotAsync(); }
    bool isSending() const { return _agentProxy->isSending(); }
    QStringList getCallingToolIds() const { return _agentProxy->getCallingToolIds(); }
    QCoro::Task<QStringList> getCallingToolIdsAsync() { return _agentProxy->getCallingToolIdsAsync(); }
    QCoro::Task<TokenUsageRecord> getSessionTokenUsageAsync() { return _agentProxy->getSessionTokenUsageAsync(); }
    QCoro::Task<std::optional<AgentConfirmRequest>> getPendingConfirmRequestAsync() {
        return _agentProxy->getPendingConfirmRequestAsync();
    }
    QCoro::Task<std::optional<AgentPermissionRequest>> getPendingPermissionRequestAsync() {
        return _agentProxy->getPendingPermissionRequestAsync();
    }
    QCoro::Task<> interrupt() { return _agentProxy->interrupt(); }
    QCoro::Task<QList<Json>> getFileOperations() { return _agentProxy->getFileOperations(); }
    QCoro::Task<> clearFileOperations() { return _agentProxy->clearFileOperations(); }
    QCoro::Task<DirectoryListingResult> listDirectory(QString path) { return _agentProxy->listDirectory(path); }
    QCoro::Task<FileOpResult> createDirectory(QString path) { return _agentProxy->createDirectory(path); }
    QCoro::Task<PathExistsResult> checkPathExists(QString path) { return _agentProxy->checkPathExists(path); }

    // The two record conversions; pure. `toChatMessage` throws std::invalid_argument on a
    // "seq" that is not an integer and MomentFormatError on an "updateTime" that is not ISO-8601.
    static AgentMessage toAgentMessage(const ChatMessage &message);
    static ChatMessage toChatMessage(const AgentMessage &message, const QString &employeeId, const QString &deviceId);
    // "处理失败: " + the error, cut to 500 characters + "..." (never inside a surrogate pair).
    static QString errorMessageContent(const QString &error);

private:
    CachedAgentProxy(std::shared_ptr<AgentProxy> agentProxy, QString deviceId, QString employeeId,
                     MessageStoreService &messageStore, DatabaseManager &database, SummarySynced onSessionSummarySynced,
                     std::shared_ptr<AgentClock> clock);
    using Self = std::shared_ptr<CachedAgentProxy>;

    void notify();
    QCoro::Task<> emitMessages(Self self);
    // Stored rows as the list of getMessages: converted, with the unsaved placeholders, sorted.
    QCoro::Task<QList<AgentMessage>> listOfStored(QList<ChatMessage> stored);
    void updateCacheState(CacheState state);
    QCoro::Task<> updateMessageStatus(QString messageId, QString status, std::optional<QString> error = std::nullopt);
    QCoro::Task<> addMessageToCache(AgentMessage message, bool updateWatermark = true);
    QCoro::Task<> saveMessageToDatabase(AgentMessage message, bool updateWatermark);
    // False, with a warning line, when the id names a row of another conversation.
    QCoro::Task<bool> ownsOrFree(QString messageId);
    // A local agent's turns live only in this program: marks interrupted the messages still
    // marked as being worked on that the agent is not working on (the program ended mid-turn).
    QCoro::Task<> interruptUnfinishedMessages();

    // Event handling.
    void handleAgentEvent(const AgentEvent &event);
    void handleStateChange(const AgentStateSnapshot &snapshot);
    QCoro::Task<> dispatch(Self self, AgentEvent event);
    void handleAgentStatusChanged(const Json &data);
    QCoro::Task<> handleMessageStarted(Json data);
    QCoro::Task<> handleMessageStatusChanged(Json data);
    QCoro::Task<> handleMessageReadStatusChanged(Json data);
    void handleToolEvent(const QString &name, const Json &data);
    QCoro::Task<> createErrorMessage(QString messageId, QString error);
    QCoro::Task<> createToolCallMessage(Self self, Json data);
    QCoro::Task<> updateToolCallMessage(Self self, Json data);
    void handleRequestEvent(AgentEventType type, const Json &data);
    QCoro::Task<> handleSessionCleared();
    void handleSessionSummaryChanged();
    void handleConfigChanged(const Json &data);

    // Pulls.
    void debouncedSyncMessages(std::chrono::milliseconds delay);
    QCoro::Task<> lockedPull(Self self);
    QCoro::Task<> syncMessagesFromRemote();
    QCoro::Task<> cleanupSupersededLocalToolCalls(QList<AgentMessage> pulled);
    QCoro::Task<> cleanupStaleToolCallMessages(Self self);
    QCoro::Task<> syncSessionSummaryFromRemote();
    QCoro::Task<> syncRemoteStateAndPermission();
    QCoro::Task<> syncSpecsFromRemote();
    QCoro::Task<> syncTodosFromRemote();
    QCoro::Task<> queryPendingConfirm(Self self);
    QCoro::Task<> queryPendingPermission(Self self);
    bool pullsFromOwner() const { return !isLocal() && !_isDisposed; }

    const Logger &log() const;

    std::shared_ptr<AgentProxy> _agentProxy;
    MessageStoreService &_messageStore;
    DatabaseManager &_database;
    const QString _deviceId;
    const QString _employeeId;
    SummarySynced _onSessionSummarySynced;
    std::shared_ptr<AgentClock> _clock;
    Broadcast<CacheState> _cacheStateController;
    Broadcast<QList<AgentMessage>> _messagesController;
    // The list read last under a stamp (sent to the listeners or read by getMessagesAt) and
    // the stamp taken before reading it.
    std::optional<std::pair<MessageListStamp, QList<AgentMessage>>> _emitted;
    AsyncMutex _syncLock;
    bool _initialized = false;
    std::unique_ptr<AgentTimer> _syncDebounceTimer;
    std::unique_ptr<AgentTimer> _notifyTimer;
    std::vector<std::pair<QString, AgentPermissionRequest>> _pendingPermissions;
    std::vector<std::pair<QString, AgentConfirmRequest>> _pendingConfirms;
    std::vector<std::pair<QString, AgentMessage>> _localToolCalls;
    // Bumped with every change of the placeholders: part of the messages' stamp.
    std::uint64_t _localToolCallsVersion = 0;
    std::optional<QString> _currentProcessingMessageId;
    QStringList _queuedMessageIds;
    QStringList _remoteCallingToolIds;
    Subscription _eventSubscription;
    Subscription _stateSubscription;
    bool _isDisposed = false;
    bool _streamsClosed = false;
    bool _sessionClearGuard = false;
    std::unique_ptr<AgentTimer> _sessionClearTimer;
    std::int64_t _sessionClearGeneration = 0;
};

} // namespace zorv::pilot
