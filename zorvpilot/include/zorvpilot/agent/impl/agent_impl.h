#pragma once
// The agent of one AI employee on the device that owns the employee: its conversation
// adapter, message processor, tools, permission manager, background command sessions
// and trackers, reported as agent events and state snapshots. The device layer creates,
// configures and disposes it; everyone else reaches it through IAgent.
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/entity/agent_retry_progress.h"
#include "zorvpilot/agent/entity/chat_message.h"
#include "zorvpilot/agent/entity/tool_event.h"
#include "zorvpilot/agent/i_agent.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorv::pilot {

class AgentClock;
class AgentConfirmWiring;
class AgentSkillSystem;
class AgentTodosAndSpecs;
class CommandSessionPool;
class FileOperationTracker;
class LlmChatAdapter;
class MessageProcessor;
class PermissionConfig;
class SubAgentExecutor;
class TokenUsageTracker;
class ToolPermissionManager;
class AgentTool;
class ToolRegistry;
struct AgentRuntimeConfig;
struct ConversationHistoryQuery;
struct LlmUsage;
struct RetryStatus;

// What a device received of a message: its id and the update time it had then.
struct MessageReceiveInfo {
    QString messageId;
    Moment updateTime;

    Json toMap() const;
    // Both keys are required.
    static MessageReceiveInfo fromMap(const Json &map);
};

// Which of an employee's assistant messages a device has read.
struct MessagesReadStatusResult {
    QString employeeId;
    QString deviceId;
    QHash<QString, bool> readStatus;

    Json toMap() const;
};

class AgentImpl : public IAgent {
public:
    // No I/O and no events; the status is idle. Retry times and the command sessions
    // run on `clock`.
    AgentImpl(std::unique_ptr<LlmChatAdapter> chatAdapter, QString deviceId, QString employeeId,
              std::shared_ptr<AgentClock> clock = {});
    ~AgentImpl() override;
    AgentImpl(const AgentImpl &) = delete;
    AgentImpl &operator=(const AgentImpl &) = delete;

    const QString &employeeId() const { return _employeeId; }
    const QString &deviceId() const { return _deviceId; }

    // Opens the session, registers and wires the built-in tools, creates the processor
    // and trackers; emits nothing. A second call fails (the tool names are taken).
    QCoro::Task<> initialize(QString employeeId);
    // Starts the skill system; concurrent calls share one run; never fails.
    QCoro::Task<> warmup();
    QCoro::Task<> clearContext();
    std::optional<Json> getCurrentContext() const;
    Json getRegisteredTools() const;
    TokenUsageRecord getSessionTokenUsage() const;

    // IAgent: lifecycle and state.
    void attach() override {}
    QCoro::Task<> dispose() override;
    Broadcast<AgentEvent> &onEvent() override { return _eventController; }
    Broadcast<AgentStateSnapshot> &onStateChanged() override { return _stateController; }
    AgentStateSnapshot getStateSnapshot() const override;
    QCoro::Task<AgentStateSnapshot> getStateSnapshotAsync() override;
    bool isSending() const override;
    QStringList getCallingToolIds() const override { return _callingToolIds; }
    QCoro::Task<QStringList> getCallingToolIdsAsync() override;
    QCoro::Task<TokenUsageRecord> getSessionTokenUsageAsync() override;

    // IAgent: messaging.
    QCoro::Task<QString> sendMessage(MessageInput input) override;
    QCoro::Task<> interrupt() override;
    QCoro::Task<> revokeMessage(QString messageId) override;
    QCoro::Task<> removeMessageFromMemory(QString messageId) override;
    QCoro::Task<> clearCurrentSession() override;
    QCoro::Task<QList<AgentMessage>> getSessionMessages() override;
    QCoro::Task<QList<AgentMessage>> getMessagesAfterSeq(std::int64_t lastSeq) override;
    QCoro::Task<std::int64_t> getMaxSeq() override;
    QCoro::Task<std::int64_t> getClearSeq() override;
    QCoro::Task<> clearClearSeq() override;
    QCoro::Task<> markAllMessagesAsRead(QString readerDeviceId) override;
    QCoro::Task<std::optional<Json>> getSessionSummary() override;

    // IAgent: configuration.
    QCoro::Task<> setProvider(ProviderConfig config) override;
    std::optional<ProviderConfig> getProviderConfig() const override;
    QCoro::Task<std::optional<ProviderConfig>> getProviderConfigAsync() override;
    QCoro::Task<> setContext(Json context) override;
    QCoro::Task<> setProject(std::optional<ProjectData> project) override;
    std::optional<QString> getCurrentProjectUuid() const override;
    QCoro::Task<std::optional<QString>> getCurrentProjectUuidAsync() override;
    QCoro::Task<> setSkills(QList<Json> skills) override;
    QCoro::Task<QList<Json>> getSkillsConfigAsync() override;
    QCoro::Task<> setMcpConfigs(QList<Json> configs) override;
    QCoro::Task<QList<Json>> getMcpConfigsAsync() override;

    // IAgent: questions.
    std::optional<AgentConfirmRequest> getPendingConfirmRequest() const override;
    QCoro::Task<std::optional<AgentConfirmRequest>> getPendingConfirmRequestAsync() override;
    QCoro::Task<> respondToConfirm(QString requestId, QString selectedOption) override;
    std::optional<AgentPermissionRequest> getPendingPermissionRequest() const override;
    QCoro::Task<std::optional<AgentPermissionRequest>> getPendingPermissionRequestAsync() override;
    QCoro::Task<> respondToPermission(QString requestId, PermissionDecision decision,
                                      std::optional<QString> customPattern = std::nullopt,
                                      PermissionApprovalScope scope = PermissionApprovalScope::once) override;

    // IAgent: to-dos and specs.
    QCoro::Task<QList<Json>> getCurrentTopics() override;
    QCoro::Task<QList<Json>> getPendingTopics() override;
    QCoro::Task<QList<Json>> getCompletedTopics(std::int64_t limit = 50) override;
    QCoro::Task<> updateTopicStatus(QString topicId, QString status) override;
    QCoro::Task<> deleteTopic(QString topicId) override;
    QCoro::Task<> clearCompletedTopics() override;
    QCoro::Task<QList<Json>> getTaskItemsByTopic(QString topicId) override;
    QCoro::Task<> updateTopicContent(QString topicId, std::optional<QString> title,
                                     std::optional<QString> description) override;
    QCoro::Task<Json> addTaskItem(QString topicId, QString title, QString content) override;
    QCoro::Task<> updateTaskItemStatus(QString taskId, QString status) override;
    QCoro::Task<> deleteTaskItem(QString taskId) override;
    QCoro::Task<QList<Json>> getActiveSpecs() override;
    QCoro::Task<QList<Json>> getCompletedSpecs(std::int64_t limit = 50) override;
    QCoro::Task<> updateSpecStatus(QString specId, QString status) override;
    QCoro::Task<> updateSpecContent(QString specId, QString content) override;
    QCoro::Task<> deleteSpec(QString specId) override;
    // The rest of the to-do and spec operations, for the device's RPC handlers.
    AgentTodosAndSpecs &todosAndSpecs() { return *_todosAndSpecs; }

    // IAgent: files on this device.
    QCoro::Task<RemotePathInfo> checkPathExists(QString path) override;
    QCoro::Task<QList<Json>> listDirectory(QString path) override;
    QCoro::Task<> createDirectory(QString path) override;
    QCoro::Task<QList<Json>> getFileOperations() override;
    QCoro::Task<> clearFileOperations() override;
    QCoro::Task<QList<Json>> getFileOperations(std::int64_t limit, std::int64_t offset);
    QCoro::Task<QList<Json>> getFileOperationsByMessage(QString messageId);

    // Conversation operations of the device layer.
    QCoro::Task<QList<AgentMessage>> getSessionMessagesPaged(int offset, int pageSize);
    QCoro::Task<QList<AgentMessage>> getSessionMessagesByUserCount(int userMessageLimit);
    QCoro::Task<QList<AgentMessage>> getMessagesAfterSeq(QString employeeId, std::int64_t lastSeq, std::int64_t limit);
    QCoro::Task<std::int64_t> getMaxSeq(QString employeeId);
    QCoro::Task<std::int64_t> getMinSeq(QString employeeId);
    QCoro::Task<> markMessagesAsRead(QString readerDeviceId, QString employeeId,
                                     std::optional<QStringList> messageIds = std::nullopt);
    QCoro::Task<> markMessagesAsReadBySeq(QString employeeId, std::int64_t readSeq, QString readerDeviceId);
    void markMessagesAsReceived(const QList<MessageReceiveInfo> &messageReceiveList, const QString &receiverDeviceId);
    QCoro::Task<QList<AgentMessage>> getUnreceivedMessages(int limit, int offset, QString receiverDeviceId);
    QCoro::Task<MessagesReadStatusResult> getMessagesReadStatus(QString deviceId, QString employeeId);
    // None when the agent is disposed.
    QCoro::Task<std::optional<QString>> injectReminderMessage(QString content, QString taskId, QString taskName);
    QCoro::Task<std::optional<QString>> triggerSystemTask(QString content, QString taskName);
    QCoro::Task<TokenUsageRecord> getTokenUsageFromStore(QString employeeId);

    // What the agent owns, for the device layer and tests.
    LlmChatAdapter &chatAdapter() { return *_chatAdapter; }
    ToolRegistry &toolRegistry() { return *_toolRegistry; }
    std::shared_ptr<ToolPermissionManager> permissionManager() const { return _permissionManager; }
    MessageProcessor *messageProcessor() const { return _messageProcessor.get(); }
    std::shared_ptr<CommandSessionPool> commandSessionPool() const { return _commandSessionPool; }
    std::shared_ptr<SubAgentExecutor> subAgentExecutor() const { return _subAgentExecutor; }
    AgentStatus status() const { return _status; }

    // The conversation query that query_conversation_history runs.
    QCoro::Task<Json> queryConversationHistory(ConversationHistoryQuery query);
    // Sends a file of this device as an assistant file message; the id of the message.
    QCoro::Task<QString> sendFileMessage(QString filePath, std::optional<QString> mimeType);
    // The MIME type of a path's extension, or none.
    static std::optional<QString> inferMimeType(const QString &path);
    // What a sub-agent of this agent starts from.
    AgentRuntimeConfig buildAgentRuntimeConfig() const;

    // The tools initialize registers: the built-in ones unless replaced.
    std::function<QList<std::shared_ptr<AgentTool>>()> makeTools;
    // Where the warm-up starts the skill system: the agent's own skill system unless replaced.
    std::function<QCoro::Task<>(QString employeeId)> initSkillSystem;
    // The skills of the agent (zorvpilot/src/agent/impl/agent_skill_system.h).
    AgentSkillSystem &skillSystem();

private:
    struct PermissionQuestion;

    QCoro::Task<> lock();
    void unlock();
    void setStatus(AgentStatus status);
    void emitStateSnapshot();
    void emitEvent(AgentEventType type, Json data);
    void broadcastMessageStatusChange(const Json &extra, const QString &messageId, AgentMessageStatus status,
                                      const std::optional<QString> &error = std::nullopt);
    // A stored file message reported completed with its role, name and file details.
    void reportFileMessageStored(const ChatMessage &file);
    void syncProcessorStatus(AgentStatus reported);
    void giveStatusBackToProcessor();
    void handleRetryStatusChanged(const RetryStatus &report);
    void onToolEvent(const AgentToolEvent &event);
    void onUsage(const LlmUsage &usage);
    QCoro::Task<> persistTokenUsageToStore();
    QCoro::Task<PermissionDecision> onPermissionRequest(AgentPermissionRequest request);
    void persistApproval(const AgentPermissionRequest &request, PermissionApprovalScope scope,
                         const std::optional<QString> &customPattern);
    void questionOpened(const QString &requestId);
    void questionClosed(const QString &requestId);
    void endQuestionsOfMessage();
    void answerAllPermissionQuestions(PermissionDecision decision);
    void createProcessor();

    // Binding the built-in tools.
    void bindSpawnSubAgentTool();
    void bindBgCommandTool();
    void bindSendFileMessageTool();
    void bindProjectListTool();
    void bindQueryConversationHistoryTool();
    void bindWebFetchTool();

    QList<AgentMessage> memoryMessages() const;

    std::unique_ptr<LlmChatAdapter> _chatAdapter;
    QString _deviceId;
    QString _employeeId;
    std::shared_ptr<AgentClock> _clock;
    std::unique_ptr<MessageProcessor> _messageProcessor;
    std::shared_ptr<ToolRegistry> _toolRegistry;
    std::shared_ptr<ToolPermissionManager> _permissionManager;
    std::shared_ptr<CommandSessionPool> _commandSessionPool;
    std::shared_ptr<SubAgentExecutor> _subAgentExecutor;
    std::vector<std::shared_ptr<PermissionQuestion>> _permissionQuestions; // in the order asked
    std::unique_ptr<AgentConfirmWiring> _confirmWiring;
    std::unique_ptr<AgentTodosAndSpecs> _todosAndSpecs;
    friend class AgentSkillSystem;
    std::unique_ptr<AgentSkillSystem> _skillSystem;
    QHash<QString, QHash<QString, Moment>> _messageReceivedMarks;
    QHash<QString, QHash<QString, Moment>> _messageReadMarks;
    QStringList _callingToolIds;
    std::unique_ptr<FileOperationTracker> _fileOperationTracker;
    std::unique_ptr<TokenUsageTracker> _tokenUsageTracker;
    QHash<QString, Json> _pendingToolArguments;
    AgentStatus _status = AgentStatus::idle;
    std::optional<AgentRetryProgress> _retryProgress;
    QStringList _retryErrors;
    // Questions counted in the processor for the message under way.
    QSet<QString> _blockingQuestions;
    struct LockState;
    std::shared_ptr<LockState> _lock;
    struct WarmupRun;
    std::shared_ptr<WarmupRun> _warmup;
    bool _streamsClosed = false;
    Broadcast<AgentStateSnapshot> _stateController;
    Broadcast<AgentEvent> _eventController;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zorv::pilot
