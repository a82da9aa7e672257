#pragma once
// Drives one employee's agent wherever it runs: a local proxy forwards to the agent on
// this device; a remote proxy turns each operation into an agent RPC call to the owner
// device, keeps a small cache of the remote agent's state and configuration, and
// re-emits the owner's events for its employee.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/agent/entity/remote_file_results.h"
#include "zorvpilot/agent/i_agent.h"
#include "zorvpilot/agent/rpc/agent_rpc_util.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zorv::pilot {

class AgentImpl;

// Last known state and configuration of a remote agent.
struct _RemoteStateCache {
    AgentStatus status = AgentStatus::idle;
    std::optional<AgentStateSnapshot> snapshot;
    std::optional<Json> providerConfig; // ProviderConfig's map form
    std::optional<QString> projectUuid;
};

// The remote half of a proxy; writes to the proxy's cache and streams.
class _RemoteOps {
public:
    _RemoteOps(rpc::AgentRpcUtil util, QString employeeId, QString ownerDeviceId, _RemoteStateCache &cache,
               Broadcast<AgentStateSnapshot> &states, Broadcast<AgentEvent> &events);

    // Takes only events the owner device sent; an event naming another employee is dropped.
    void onRemoteEvent(const AgentEvent &event);

    // The call's "result" map; throws when the answer has none.
    QCoro::Task<Json> result(QCoro::Task<Json> call);
    Json employee() const;

    rpc::AgentRpcUtil util;
    const QString employeeId;
    const QString ownerDeviceId;
    _RemoteStateCache &cache;
    Broadcast<AgentStateSnapshot> &states;
    Broadcast<AgentEvent> &events;
};

class AgentProxy {
public:
    static std::unique_ptr<AgentProxy> local(QString deviceId, QString employeeId, std::shared_ptr<AgentImpl> agent);
    static std::unique_ptr<AgentProxy> remote(QString deviceId, QString employeeId, Broadcast<AgentEvent> &remoteEvents,
                                              rpc::AgentRpcUtil::Invoke invoke);
    ~AgentProxy();
    AgentProxy(const AgentProxy &) = delete;
    AgentProxy &operator=(const AgentProxy &) = delete;

    const QString &employeeId() const { return _employeeId; }
    const QString &deviceId() const { return _deviceId; }
    bool isLocalMode() const { return _isLocalMode; }
    const std::shared_ptr<AgentImpl> &agent() const { return _agent; }
    const _RemoteStateCache &stateCache() const { return _stateCache; }

    // Lifecycle and state.
    void attach();
    Broadcast<AgentStateSnapshot> &onStateChanged();
    Broadcast<AgentEvent> &onEvent();
    bool isSending() const;
    AgentStateSnapshot getStateSnapshot() const;
    QCoro::Task<AgentStateSnapshot> getStateSnapshotAsync();
    QStringList getCallingToolIds() const;
    QCoro::Task<QStringList> getCallingToolIdsAsync();
    QCoro::Task<TokenUsageRecord> getSessionTokenUsageAsync();

    // Messaging.
    QCoro::Task<QString> sendMessage(MessageInput input);
    QCoro::Task<> interrupt();
    QCoro::Task<> revokeMessage(QString messageId);
    QCoro::Task<> removeMessageFromMemory(QString messageId);
    QCoro::Task<> clearCurrentSession();
    QCoro::Task<QList<AgentMessage>> getSessionMessages();
    QCoro::Task<QList<AgentMessage>> getMessagesAfterSeq(std::int64_t afterSeq);
    QCoro::Task<std::int64_t> getMaxSeq();
    QCoro::Task<std::int64_t> getClearSeq();
    QCoro::Task<> clearClearSeq();
    QCoro::Task<> markAllMessagesAsRead(QString readerDeviceId);
    QCoro::Task<std::optional<Json>> getSessionSummary();

    // Configuration.
    QCoro::Task<> setContext(Json contextData);
    QCoro::Task<> setProvider(ProviderConfig config);
    std::optional<ProviderConfig> getProviderConfig() const;
    QCoro::Task<std::optional<ProviderConfig>> getProviderConfigAsync();
    QCoro::Task<> setProject(std::optional<ProjectData> project);
    std::optional<QString> getCurrentProjectUuid() const;
    QCoro::Task<std::optional<QString>> getCurrentProjectUuidAsync();
    QCoro::Task<> setSkills(QList<Json> skills);
    QCoro::Task<QList<Json>> getSkillsConfigAsync();
    QCoro::Task<> setMcpConfigs(QList<Json> configs);
    QCoro::Task<QList<Json>> getMcpConfigsAsync();
    // "provider" or "project" forgets that cached value; other types do nothing.
    void clearRemoteCacheConfig(const QString &configType);
    void updateRemoteCache(std::optional<Json> providerConfig, std::optional<QString> projectUuid,
                           std::optional<Json> contextData);

    // Confirmations and permissions.
    std::optional<AgentConfirmRequest> getPendingConfirmRequest() const;
    QCoro::Task<std::optional<AgentConfirmRequest>> getPendingConfirmRequestAsync();
    QCoro::Task<> respondToConfirm(QString requestId, QString selectedOption);
    std::optional<AgentPermissionRequest> getPendingPermissionRequest() const;
    QCoro::Task<std::optional<AgentPermissionRequest>> getPendingPermissionRequestAsync();
    QCoro::Task<> respondToPermission(QString requestId, PermissionDecision decision, PermissionApprovalScope scope,
                                      std::optional<QString> customPattern = std::nullopt);

    // To-do topics and specs.
    QCoro::Task<QList<Json>> getCurrentTopics();
    QCoro::Task<QList<Json>> getPendingTopics();
    QCoro::Task<QList<Json>> getCompletedTopics(std::int64_t limit = 50);
    QCoro::Task<QList<Json>> getTaskItemsByTopic(QString topicId);
    QCoro::Task<> updateTopicContent(QString topicId, std::optional<QString> title, std::optional<QString> description);
    // The new item's map (see IAgent::addTaskItem).
    QCoro::Task<Json> addTaskItem(QString topicId, QString title, QString content);
    QCoro::Task<> updateTopicStatus(QString topicId, QString status);
    QCoro::Task<> deleteTopic(QString topicId);
    QCoro::Task<> clearCompletedTopics();
    QCoro::Task<> updateTaskItemStatus(QString taskId, QString status);
    QCoro::Task<> deleteTaskItem(QString taskId);
    QCoro::Task<QList<Json>> getActiveSpecs();
    QCoro::Task<QList<Json>> getCompletedSpecs(std::int64_t limit = 50);
    QCoro::Task<> updateSpecStatus(QString specId, QString status);
    QCoro::Task<> updateSpecContent(QString specId, QString content);
    QCoro::Task<> deleteSpec(QString specId);

    // Files. In local mode these work on this device's file system, agent or not.
    QCoro::Task<DirectoryListingResult> listDirectory(QString path);
    QCoro::Task<PathExistsResult> checkPathExists(QString path);
    QCoro::Task<FileOpResult> createDirectory(QString path);
    QCoro::Task<QList<Json>> getFileOperations();
    QCoro::Task<> clearFileOperations();

    // The local listing: entries of the directory (links not followed), directories
    // first, then by lower-case name; "目录不存在" when it is not a directory.
    static DirectoryListingResult listLocalDirectory(const QString &path);

private:
    AgentProxy(QString deviceId, QString employeeId, bool localMode);
    bool useAgent() const { return _isLocalMode && _agent; }
    // The remote half; a local proxy without its agent throws std::logic_error.
    _RemoteOps *ops() const;
    void _subscribeRemoteEvents(Broadcast<AgentEvent> &remoteEvents);

    QString _employeeId;
    QString _deviceId;
    bool _isLocalMode;
    std::shared_ptr<AgentImpl> _agent;
    _RemoteStateCache _stateCache;
    Broadcast<AgentStateSnapshot> _stateController;
    Broadcast<AgentEvent> _eventController;
    std::unique_ptr<_RemoteOps> _remoteOps;
    std::optional<Subscription> _remoteSubscription;
};

} // namespace zorv::pilot
