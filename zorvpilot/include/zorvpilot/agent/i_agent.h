#pragma once
// The one interface through which the rest of the program reaches an agent: the agent
// object on its own device, and the proxies that call it directly or over the LAN.
// Operations returning a task complete asynchronously; the others answer at once.
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/provider_config.h"
#include "zorvpilot/agent/entity/agent_confirm_request.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/agent/entity/agent_message.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"
#include "zorvpilot/agent/entity/agent_state_snapshot.h"
#include "zorvpilot/agent/entity/message_enums.h"
#include "zorvpilot/agent/entity/message_input.h"
#include "zorvpilot/agent/entity/project_data.h"
#include "zorvpilot/agent/tracker/token_usage_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

// Whether a path exists on the agent's device and whether it is a directory.
struct RemotePathInfo {
    bool exists = false;
    bool isDirectory = false;
};

class IAgent {
public:
    virtual ~IAgent() = default;

    // Lifecycle and state.
    virtual void attach() = 0;
    virtual QCoro::Task<> dispose() = 0;
    virtual Broadcast<AgentEvent> &onEvent() = 0;
    virtual Broadcast<AgentStateSnapshot> &onStateChanged() = 0;
    virtual AgentStateSnapshot getStateSnapshot() const = 0;
    virtual QCoro::Task<AgentStateSnapshot> getStateSnapshotAsync() = 0;
    // The status is processing, streaming or retrying.
    virtual bool isSending() const = 0;
    virtual QStringList getCallingToolIds() const = 0;
    virtual QCoro::Task<QStringList> getCallingToolIdsAsync() = 0;
    virtual QCoro::Task<TokenUsageRecord> getSessionTokenUsageAsync() = 0;

    // Messaging.
    // The message's id.
    virtual QCoro::Task<QString> sendMessage(MessageInput input) = 0;
    virtual QCoro::Task<> interrupt() = 0;
    virtual QCoro::Task<> revokeMessage(QString messageId) = 0;
    virtual QCoro::Task<> removeMessageFromMemory(QString messageId) = 0;
    virtual QCoro::Task<> clearCurrentSession() = 0;
    virtual QCoro::Task<QList<AgentMessage>> getSessionMessages() = 0;
    // At most 20 messages after `lastSeq`.
    virtual QCoro::Task<QList<AgentMessage>> getMessagesAfterSeq(std::int64_t lastSeq) = 0;
    virtual QCoro::Task<std::int64_t> getMaxSeq() = 0;
    virtual QCoro::Task<std::int64_t> getClearSeq() = 0;
    virtual QCoro::Task<> clearClearSeq() = 0;
    virtual QCoro::Task<> markAllMessagesAsRead(QString readerDeviceId) = 0;
    virtual QCoro::Task<std::optional<Json>> getSessionSummary() = 0;

    // Configuration.
    virtual QCoro::Task<> setProvider(ProviderConfig config) = 0;
    virtual std::optional<ProviderConfig> getProviderConfig() const = 0;
    virtual QCoro::Task<std::optional<ProviderConfig>> getProviderConfigAsync() = 0;
    virtual QCoro::Task<> setContext(Json context) = 0;
    virtual QCoro::Task<> setProject(std::optional<ProjectData> project) = 0;
    virtual std::optional<QString> getCurrentProjectUuid() const = 0;
    virtual QCoro::Task<std::optional<QString>> getCurrentProjectUuidAsync() = 0;
    virtual QCoro::Task<> setSkills(QList<Json> skills) = 0;
    virtual QCoro::Task<QList<Json>> getSkillsConfigAsync() = 0;
    virtual QCoro::Task<> setMcpConfigs(QList<Json> configs) = 0;
    virtual QCoro::Task<QList<Json>> getMcpConfigsAsync() = 0;

    // Confirm and permission questions.
    virtual std::optional<AgentConfirmRequest> getPendingConfirmRequest() const = 0;
    virtual QCoro::Task<std::optional<AgentConfirmRequest>> getPendingConfirmRequestAsync() = 0;
    virtual QCoro::Task<> respondToConfirm(QString requestId, QString selectedOption) = 0;
    virtual std::optional<AgentPermissionRequest> getPendingPermissionRequest() const = 0;
    virtual QCoro::Task<std::optional<AgentPermissionRequest>> getPendingPermissionRequestAsync() = 0;
    virtual QCoro::Task<> respondToPermission(QString requestId, PermissionDecision decision,
                                              std::optional<QString> customPattern = std::nullopt,
                                              PermissionApprovalScope scope = PermissionApprovalScope::once) = 0;

    // To-dos and specs.
    virtual QCoro::Task<QList<Json>> getCurrentTopics() = 0;
    virtual QCoro::Task<QList<Json>> getPendingTopics() = 0;
    virtual QCoro::Task<QList<Json>> getCompletedTopics(std::int64_t limit = 50) = 0;
    virtual QCoro::Task<> updateTopicStatus(QString topicId, QString status) = 0;
    virtual QCoro::Task<> deleteTopic(QString topicId) = 0;
    virtual QCoro::Task<> clearCompletedTopics() = 0;
    virtual QCoro::Task<QList<Json>> getTaskItemsByTopic(QString topicId) = 0;
    virtual QCoro::Task<> updateTopicContent(QString topicId, std::optional<QString> title,
                                             std::optional<QString> description) = 0;
    // The new item's map; throws for an empty title or an unknown topic.
    virtual QCoro::Task<Json> addTaskItem(QString topicId, QString title, QString content) = 0;
    virtual QCoro::Task<> updateTaskItemStatus(QString taskId, QString status) = 0;
    virtual QCoro::Task<> deleteTaskItem(QString taskId) = 0;
    virtual QCoro::Task<QList<Json>> getActiveSpecs() = 0;
    virtual QCoro::Task<QList<Json>> getCompletedSpecs(std::int64_t limit = 50) = 0;
    virtual QCoro::Task<> updateSpecStatus(QString specId, QString status) = 0;
    virtual QCoro::Task<> updateSpecContent(QString specId, QString content) = 0;
    virtual QCoro::Task<> deleteSpec(QString specId) = 0;

    // Files on the agent's device.
    virtual QCoro::Task<RemotePathInfo> checkPathExists(QString path) = 0;
    virtual QCoro::Task<QList<Json>> listDirectory(QString path) = 0;
    virtual QCoro::Task<> createDirectory(QString path) = 0;

    // File operations of the agent's file tools, newest first.
    virtual QCoro::Task<QList<Json>> getFileOperations() = 0;
    virtual QCoro::Task<> clearFileOperations() = 0;
};

} // namespace zorv::pilot
