#pragma once
// The client side of the agent RPC methods: one operation per method a remote agent
// proxy sends. Each builds the params from its record and hands them to `invoke`, whose
// future (the call result {success, result, error}) it returns unchanged.
#include "zorvpilot/agent/rpc/agent_rpc_record.h"

#include <qcorotask.h>

#include <functional>
#include <span>

namespace zorv::pilot::rpc {

// operation, method, record
#define ZORV_AGENT_RPC_OPERATIONS(X)                                                                           \
    X(sendMessage, "agentSendMessage", SendMessageRequest)                                                     \
    X(interrupt, "agentInterrupt", InterruptRequest)                                                           \
    X(revokeMessage, "agentRevokeMessage", RevokeMessageRequest)                                               \
    X(clearSession, "agentClearSession", ClearSessionRequest)                                                  \
    X(getSessionMessages, "agentGetSessionMessages", GetSessionMessagesRequest)                                \
    X(getMessagesAfterSeq, "agentGetMessagesAfterSeq", GetMessagesAfterSeqRequest)                             \
    X(getMaxSeq, "agentGetMaxSeq", GetSessionMessagesRequest)                                                  \
    X(getClearSeq, "agentGetClearSeq", GetClearSeqRequest)                                                     \
    X(clearClearSeq, "agentClearClearSeq", ClearClearSeqRequest)                                               \
    X(markAllMessagesAsRead, "agentMarkAllMessagesAsRead", MarkAllMessagesAsReadRequest)                       \
    X(getSessionSummary, "agentGetSessionSummary", GetSessionSummaryRequest)                                   \
    X(getState, "agentGetState", GetStateRequest)                                                              \
    X(getTokenUsage, "agentGetTokenUsage", GetTokenUsageRequest)                                               \
    X(getCallingToolIds, "agentGetCallingToolIds", GetCallingToolIdsRequest)                                   \
    X(setContext, "agentSetContext", SetContextRequest)                                                        \
    X(setProvider, "agentSetProvider", SetProviderRequest)                                                     \
    X(getProvider, "agentGetProvider", GetProviderRequest)                                                     \
    X(setSkills, "agentSetSkills", SetSkillsRequest)                                                           \
    X(getSkills, "agentGetSkills", AgentGetSkillsRequest)                                                      \
    X(setMcpConfigs, "agentSetMcpConfigs", SetMcpConfigsRequest)                                               \
    X(getMcpConfigs, "agentGetMcpConfigs", GetMcpConfigsRequest)                                               \
    X(setProject, "agentSetProject", SetProjectRequest)                                                        \
    X(getProjectUuid, "agentGetProjectUuid", GetProjectUuidRequest)                                            \
    X(getPendingPermission, "agentGetPendingPermission", GetPendingPermissionRequest)                          \
    X(respondPermission, "agentRespondPermission", RespondPermissionRequest)                                   \
    X(getPendingConfirm, "agentGetPendingConfirm", GetPendingConfirmRequest)                                   \
    X(respondConfirm, "agentRespondConfirm", RespondConfirmRequest)                                            \
    X(getCurrentTopics, "agentGetCurrentTopics", GetCurrentTopicsRequest)                                      \
    X(getPendingTopics, "agentGetPendingTopics", GetPendingTopicsRequest)                                      \
    X(getCompletedTopics, "agentGetCompletedTopics", GetCompletedTopicsRequest)                                \
    X(deleteTopic, "agentDeleteTopic", DeleteTopicRequest)                                                     \
    X(updateTopicStatus, "agentUpdateTopicStatus", UpdateTopicStatusRequest)                                   \
    X(clearCompletedTopics, "agentClearCompletedTopics", ClearCompletedTopicsRequest)                          \
    X(getTaskItemsByTopic, "agentGetTaskItemsByTopic", GetTaskItemsByTopicRequest)                             \
    X(updateTopicContent, "agentUpdateTopicContent", UpdateTopicContentRequest)                                \
    X(addTaskItem, "agentAddTaskItem", AddTaskItemRequest)                                                     \
    X(updateTaskItemStatus, "agentUpdateTaskItemStatus", UpdateTaskItemStatusRequest)                          \
    X(deleteTaskItem, "agentDeleteTaskItem", DeleteTaskItemRequest)                                            \
    X(getActiveSpecs, "agentGetActiveSpecs", GetActiveSpecsRequest)                                            \
    X(getCompletedSpecs, "agentGetCompletedSpecs", GetCompletedSpecsRequest)                                   \
    X(updateSpecStatus, "agentUpdateSpecStatus", UpdateSpecStatusRequest)                                      \
    X(updateSpecContent, "agentUpdateSpecContent", UpdateSpecContentRequest)                                   \
    X(deleteSpec, "agentDeleteSpec", DeleteSpecRequest)                                                        \
    X(checkPathExists, "agentCheckPathExists", CheckPathExistsRequest)                                         \
    X(listDirectory, "agentListDirectory", ListDirectoryRequest)                                               \
    X(createDirectory, "agentCreateDirectory", CreateDirectoryRequest)                                         \
    X(getFileOperations, "agentGetFileOperations", GetFileOperationsRequest)                                   \
    X(clearFileOperations, "agentClearFileOperations", ClearFileOperationsRequest)

class AgentRpcUtil {
public:
    using Invoke = std::function<QCoro::Task<Json>(QString method, Json params)>;

    explicit AgentRpcUtil(Invoke invoke) : invoke(std::move(invoke)) {}

#define ZORV_AGENT_RPC_DECLARE(op, method, Record)                                                             \
    QCoro::Task<Json> op(const Record &request) const { return invoke(QStringLiteral(method), request.toMap()); }
    ZORV_AGENT_RPC_OPERATIONS(ZORV_AGENT_RPC_DECLARE)
#undef ZORV_AGENT_RPC_DECLARE

    const Invoke invoke;
};

// One row of the method table of the agent and host RPC surface.
struct AgentRpcMethod {
    const char *method;
    // The params record's shape; null where the params have no record.
    const RpcRecordShape *record;
    // The AgentRpcUtil operation that sends it, or null.
    const char *operation;
};

// Every method the devices serve, in table order.
std::span<const AgentRpcMethod> agentRpcMethods();
const AgentRpcMethod *findAgentRpcMethod(const QString &method);

} // namespace zorv::pilot::rpc
