#pragma once
// The parameter records of the agent and host RPC methods. Each record is a named
// shape: its fields, their types and how a missing key reads. `toMap` writes the keys in
// the shape's order; `fromMap` checks each key in that order and throws
// std::invalid_argument at the first value of the wrong type.
#include "zorvline_shared/json.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorv::pilot::rpc {

enum class RpcFieldType { text, integer, boolean, map, mapList, textList, receiveList };

enum class RpcFieldRule {
    required,   // present and of the type
    defaulted,  // missing or null gives the default; always written
    optional,   // missing or null stays null; written only when set
    nullable,   // missing or null stays null; always written, null included
};

struct RpcFieldShape {
    const char *key;
    RpcFieldType type;
    RpcFieldRule rule;
    Json fallback = nullptr;
};

struct RpcRecordShape {
    const char *name;
    std::vector<RpcFieldShape> fields;
};

class RpcRecord {
public:
    const RpcRecordShape &recordShape() const { return *shape_; }
    Json toMap() const;

    // Values as decoded or set; a null field reads as none.
    bool has(const char *key) const;
    QString text(const char *key) const;
    std::optional<QString> optionalText(const char *key) const;
    std::int64_t integer(const char *key) const;
    std::optional<std::int64_t> optionalInteger(const char *key) const;
    bool boolean(const char *key) const;
    Json value(const char *key) const;
    // A list of texts; an element that is not a text throws here, not when decoding.
    QStringList textList(const char *key) const;

protected:
    RpcRecord(const RpcRecordShape &shape, Json values);
    void decode(const Json &map);

private:
    const RpcRecordShape *shape_;
    Json values_;
};

// A record built from the listed values (keys of the shape; others are dropped). Fields
// with a default that are not given take the default.
#define ZORV_RPC_RECORD(Name)                                                                                  \
    class Name : public RpcRecord {                                                                            \
    public:                                                                                                    \
        explicit Name(Json values = Json::object()) : RpcRecord(shape(), std::move(values)) {}                \
        static const RpcRecordShape &shape();                                                                   \
        static Name fromMap(const Json &map) {                                                                 \
            Name record;                                                                                       \
            record.decode(map);                                                                                \
            return record;                                                                                     \
        }                                                                                                      \
    };

// Employee-only shapes: {employeeId}.
ZORV_RPC_RECORD(ClearSessionRequest)
ZORV_RPC_RECORD(InterruptRequest)
ZORV_RPC_RECORD(GetSessionMessagesRequest)
ZORV_RPC_RECORD(GetMinSeqRequest)
ZORV_RPC_RECORD(GetClearSeqRequest)
ZORV_RPC_RECORD(ClearClearSeqRequest)
ZORV_RPC_RECORD(GetSessionSummaryRequest)
ZORV_RPC_RECORD(GetStateRequest)
ZORV_RPC_RECORD(GetTokenUsageRequest)
ZORV_RPC_RECORD(GetCallingToolIdsRequest)
ZORV_RPC_RECORD(GetOrCreateAgentRequest)
ZORV_RPC_RECORD(GetContextRequest)
ZORV_RPC_RECORD(ClearContextRequest)
ZORV_RPC_RECORD(GetProviderRequest)
ZORV_RPC_RECORD(AgentGetSkillsRequest)
ZORV_RPC_RECORD(GetSkillsRequest)
ZORV_RPC_RECORD(GetMcpConfigsRequest)
ZORV_RPC_RECORD(GetProjectUuidRequest)
ZORV_RPC_RECORD(GetRegisteredToolsRequest)
ZORV_RPC_RECORD(GetPendingPermissionRequest)
ZORV_RPC_RECORD(GetPendingConfirmRequest)
ZORV_RPC_RECORD(GetCurrentTopicsRequest)
ZORV_RPC_RECORD(GetPendingTopicsRequest)
ZORV_RPC_RECORD(GetAllTopicsRequest)
ZORV_RPC_RECORD(GetTodoStatsRequest)
ZORV_RPC_RECORD(ClearCompletedTopicsRequest)
ZORV_RPC_RECORD(GetActiveSpecsRequest)
ZORV_RPC_RECORD(GetSpecStatsRequest)
ZORV_RPC_RECORD(ClearCompletedSpecsRequest)
ZORV_RPC_RECORD(ClearFileOperationsRequest)

// Messages and sequence numbers.
ZORV_RPC_RECORD(SendMessageRequest)
ZORV_RPC_RECORD(RevokeMessageRequest)
ZORV_RPC_RECORD(GetSessionMessagesByUserCountRequest)
ZORV_RPC_RECORD(GetSessionMessagesPagedRequest)
ZORV_RPC_RECORD(GetMessagesAfterSeqRequest)
ZORV_RPC_RECORD(GetUnreceivedMessagesRequest)
ZORV_RPC_RECORD(MarkMessagesAsReceivedRequest)
ZORV_RPC_RECORD(MarkMessagesAsReadRequest)
ZORV_RPC_RECORD(MarkAllMessagesAsReadRequest)
ZORV_RPC_RECORD(MarkMessagesAsReadBySeqRequest)
ZORV_RPC_RECORD(GetMessagesReadStatusRequest)

// State and configuration.
ZORV_RPC_RECORD(PingRequest)
ZORV_RPC_RECORD(SetContextRequest)
ZORV_RPC_RECORD(SetProviderRequest)
ZORV_RPC_RECORD(SetSkillsRequest)
ZORV_RPC_RECORD(SetMcpConfigsRequest)
ZORV_RPC_RECORD(SetProjectRequest)

// Confirmations and permissions.
ZORV_RPC_RECORD(RespondPermissionRequest)
ZORV_RPC_RECORD(RespondConfirmRequest)

// To-do topics and task items.
ZORV_RPC_RECORD(GetCompletedTopicsRequest)
ZORV_RPC_RECORD(UpdateTopicContentRequest)
ZORV_RPC_RECORD(DeleteTopicRequest)
ZORV_RPC_RECORD(UpdateTopicStatusRequest)
ZORV_RPC_RECORD(ReorderTopicsRequest)
ZORV_RPC_RECORD(GetTaskItemsByTopicRequest)
ZORV_RPC_RECORD(UpdateTaskItemStatusRequest)
ZORV_RPC_RECORD(UpdateTaskItemContentRequest)
ZORV_RPC_RECORD(AddTaskItemRequest)
ZORV_RPC_RECORD(DeleteTaskItemRequest)
ZORV_RPC_RECORD(ReorderTaskItemsRequest)

// Specs.
ZORV_RPC_RECORD(GetCompletedSpecsRequest)
ZORV_RPC_RECORD(UpdateSpecStatusRequest)
ZORV_RPC_RECORD(UpdateSpecContentRequest)
ZORV_RPC_RECORD(DeleteSpecRequest)
ZORV_RPC_RECORD(ReorderSpecsRequest)

// Remote files and file operations.
ZORV_RPC_RECORD(CheckPathExistsRequest)
ZORV_RPC_RECORD(ListDirectoryRequest)
ZORV_RPC_RECORD(CreateDirectoryRequest)
ZORV_RPC_RECORD(ReadFileRequest)
ZORV_RPC_RECORD(WriteFileRequest)
ZORV_RPC_RECORD(DownloadFileRequest)
ZORV_RPC_RECORD(UploadFileRequest)
ZORV_RPC_RECORD(GetFileOperationsRequest)
ZORV_RPC_RECORD(GetFileOperationsByMessageRequest)

// Host and device methods.
ZORV_RPC_RECORD(GetEmployeesRequest)
ZORV_RPC_RECORD(GetEmployeeRequest)
ZORV_RPC_RECORD(GetSessionsRequest)
ZORV_RPC_RECORD(SyncEmployeesRequest)
ZORV_RPC_RECORD(SyncSessionsRequest)
ZORV_RPC_RECORD(SyncMessagesRequest)

#undef ZORV_RPC_RECORD

// One element of `messageReceiveList`: {messageId, updateTime} (ISO-8601 text).
struct MessageReceiveInfo {
    QString messageId;
    QString updateTime;
    Json toMap() const;
    static MessageReceiveInfo fromMap(const Json &map);
};

// Every record shape, in method-table order (79).
std::span<const RpcRecordShape *const> allRecordShapes();

} // namespace zorv::pilot::rpc
