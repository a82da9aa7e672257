#include "zorvpilot/agent/rpc/agent_rpc_util.h"

#include <cstring>
#include <vector>

namespace zorv::pilot::rpc {

namespace {

struct Row {
    const char *method;
    const RpcRecordShape *record;
};

std::vector<Row> rows() {
    return {
        {"agentSendMessage", &SendMessageRequest::shape()},
        {"agentInterrupt", &InterruptRequest::shape()},
        {"agentRevokeMessage", &RevokeMessageRequest::shape()},
        {"agentClearSession", &ClearSessionRequest::shape()},
        {"agentGetSessionMessages", &GetSessionMessagesRequest::shape()},
        {"agentGetSessionMessagesByUserCount", &GetSessionMessagesByUserCountRequest::shape()},
        {"agentGetSessionMessagesPaged", &GetSessionMessagesPagedRequest::shape()},
        {"agentGetMessagesAfterSeq", &GetMessagesAfterSeqRequest::shape()},
        {"agentGetUnreceivedMessages", &GetUnreceivedMessagesRequest::shape()},
        {"agentMarkMessagesAsReceived", &MarkMessagesAsReceivedRequest::shape()},
        {"agentGetMaxSeq", &GetSessionMessagesRequest::shape()},
        {"agentGetMinSeq", &GetMinSeqRequest::shape()},
        {"agentGetClearSeq", &GetClearSeqRequest::shape()},
        {"agentClearClearSeq", &ClearClearSeqRequest::shape()},
        {"agentMarkMessagesAsRead", &MarkMessagesAsReadRequest::shape()},
        {"agentMarkAllMessagesAsRead", &MarkAllMessagesAsReadRequest::shape()},
        {"agentMarkMessagesAsReadBySeq", &MarkMessagesAsReadBySeqRequest::shape()},
        {"agentGetMessagesReadStatus", &GetMessagesReadStatusRequest::shape()},
        {"agentGetSessionSummary", &GetSessionSummaryRequest::shape()},
        {"agentGetState", &GetStateRequest::shape()},
        {"agentGetTokenUsage", &GetTokenUsageRequest::shape()},
        {"agentGetCallingToolIds", &GetCallingToolIdsRequest::shape()},
        {"agentPing", &PingRequest::shape()},
        {"agentGetOrCreate", &GetOrCreateAgentRequest::shape()},
        {"agentSetContext", &SetContextRequest::shape()},
        {"agentGetContext", &GetContextRequest::shape()},
        {"agentClearContext", &ClearContextRequest::shape()},
        {"agentSetProvider", &SetProviderRequest::shape()},
        {"agentGetProvider", &GetProviderRequest::shape()},
        {"agentSetSkills", &SetSkillsRequest::shape()},
        {"agentGetSkills", &AgentGetSkillsRequest::shape()},
        {"agentSetMcpConfigs", &SetMcpConfigsRequest::shape()},
        {"agentGetMcpConfigs", &GetMcpConfigsRequest::shape()},
        {"agentSetProject", &SetProjectRequest::shape()},
        {"agentGetProjectUuid", &GetProjectUuidRequest::shape()},
        {"agentGetRegisteredTools", &GetRegisteredToolsRequest::shape()},
        {"agentGetPendingPermission", &GetPendingPermissionRequest::shape()},
        {"agentRespondPermission", &RespondPermissionRequest::shape()},
        {"agentGetPendingConfirm", &GetPendingConfirmRequest::shape()},
        {"agentRespondConfirm", &RespondConfirmRequest::shape()},
        {"agentGetCurrentTopics", &GetCurrentTopicsRequest::shape()},
        {"agentGetPendingTopics", &GetPendingTopicsRequest::shape()},
        {"agentGetAllTopics", &GetAllTopicsRequest::shape()},
        {"agentGetCompletedTopics", &GetCompletedTopicsRequest::shape()},
        {"agentGetTodoStats", &GetTodoStatsRequest::shape()},
        {"agentUpdateTopicContent", &UpdateTopicContentRequest::shape()},
        {"agentDeleteTopic", &DeleteTopicRequest::shape()},
        {"agentUpdateTopicStatus", &UpdateTopicStatusRequest::shape()},
        {"agentReorderTopics", &ReorderTopicsRequest::shape()},
        {"agentClearCompletedTopics", &ClearCompletedTopicsRequest::shape()},
        {"agentGetTaskItemsByTopic", &GetTaskItemsByTopicRequest::shape()},
        {"agentUpdateTaskItemStatus", &UpdateTaskItemStatusRequest::shape()},
        {"agentUpdateTaskItemContent", &UpdateTaskItemContentRequest::shape()},
        {"agentAddTaskItem", &AddTaskItemRequest::shape()},
        {"agentDeleteTaskItem", &DeleteTaskItemRequest::shape()},
        {"agentReorderTaskItems", &ReorderTaskItemsRequest::shape()},
        {"agentGetActiveSpecs", &GetActiveSpecsRequest::shape()},
        {"agentGetCompletedSpecs", &GetCompletedSpecsRequest::shape()},
        {"agentGetSpecStats", &GetSpecStatsRequest::shape()},
        {"agentUpdateSpecStatus", &UpdateSpecStatusRequest::shape()},
        {"agentUpdateSpecContent", &UpdateSpecContentRequest::shape()},
        {"agentDeleteSpec", &DeleteSpecRequest::shape()},
        {"agentClearCompletedSpecs", &ClearCompletedSpecsRequest::shape()},
        {"agentReorderSpecs", &ReorderSpecsRequest::shape()},
        {"agentCheckPathExists", &CheckPathExistsRequest::shape()},
        {"agentListDirectory", &ListDirectoryRequest::shape()},
        {"agentGetFileInfo", nullptr},
        {"agentCreateDirectory", &CreateDirectoryRequest::shape()},
        {"agentDeleteFile", nullptr},
        {"agentRenameFile", nullptr},
        {"agentReadFile", &ReadFileRequest::shape()},
        {"agentWriteFile", &WriteFileRequest::shape()},
        {"agentDownloadFile", &DownloadFileRequest::shape()},
        {"agentUploadFile", &UploadFileRequest::shape()},
        {"agentPackSkillFolder", nullptr},
        {"agentReadFileStream", nullptr},
        {"agentGetFileOperations", &GetFileOperationsRequest::shape()},
        {"agentGetFileOperationsByMessage", &GetFileOperationsByMessageRequest::shape()},
        {"agentClearFileOperations", &ClearFileOperationsRequest::shape()},
        {"hostGetEmployees", &GetEmployeesRequest::shape()},
        {"hostGetEmployee", &GetEmployeeRequest::shape()},
        {"hostGetSessions", &GetSessionsRequest::shape()},
        {"hostGetSkills", &GetSkillsRequest::shape()},
        {"hostSyncEmployees", &SyncEmployeesRequest::shape()},
        {"hostSyncSessions", &SyncSessionsRequest::shape()},
        {"hostSyncMessages", &SyncMessagesRequest::shape()},
        {"hostGetSessionSummaries", nullptr},
        {"hostGetAllSkills", nullptr},
        {"hostSyncSkills", nullptr},
        {"hostGetGlobalSkills", nullptr},
        {"hostSyncGlobalSkills", nullptr},
        {"hostGetAllProjects", nullptr},
        {"hostSyncProjects", nullptr},
        {"getOnlineDevices", nullptr},
        {"updateDeviceInfo", nullptr},
        {"hostGetModelConfigs", nullptr},
        {"hostSyncModelConfigs", nullptr},
    };
}

const char *operationOf(const char *method) {
    struct Op {
        const char *operation;
        const char *method;
    };
#define ZORV_AGENT_RPC_ROW(op, method, Record) Op{#op, method},
    static const Op ops[] = {ZORV_AGENT_RPC_OPERATIONS(ZORV_AGENT_RPC_ROW)};
#undef ZORV_AGENT_RPC_ROW
    for (const Op &op : ops)
        if (std::strcmp(op.method, method) == 0)
            return op.operation;
    return nullptr;
}

const std::vector<AgentRpcMethod> &table() {
    static const std::vector<AgentRpcMethod> methods = [] {
        std::vector<AgentRpcMethod> list;
        for (const Row &row : rows())
            list.push_back({row.method, row.record, operationOf(row.method)});
        return list;
    }();
    return methods;
}

} // namespace

std::span<const AgentRpcMethod> agentRpcMethods() { return table(); }

const AgentRpcMethod *findAgentRpcMethod(const QString &method) {
    const QByteArray name = method.toUtf8();
    for (const AgentRpcMethod &row : table())
        if (name == row.method)
            return &row;
    return nullptr;
}

std::span<const RpcRecordShape *const> allRecordShapes() {
    static const std::vector<const RpcRecordShape *> shapes = [] {
        std::vector<const RpcRecordShape *> list;
        for (const AgentRpcMethod &row : table()) {
            if (!row.record)
                continue;
            bool seen = false;
            for (const RpcRecordShape *shape : list)
                seen = seen || shape == row.record;
            if (!seen)
                list.push_back(row.record);
        }
        return list;
    }();
    return shapes;
}

} // namespace zorv::pilot::rpc
