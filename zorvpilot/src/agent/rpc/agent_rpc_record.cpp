#include "zorvpilot/agent/rpc/agent_rpc_record.h"

#include <stdexcept>
#include <string>

namespace zorv::pilot::rpc {

namespace {

using T = RpcFieldType;
using R = RpcFieldRule;

[[noreturn]] void typeError(const char *record, const char *key, const char *expected) {
    throw std::invalid_argument(std::string(record) + ": \"" + key + "\" must be " + expected);
}

const char *typeName(RpcFieldType type) {
    switch (type) {
    case T::text: return "a text";
    case T::integer: return "an integer";
    case T::boolean: return "a bool";
    case T::map: return "a map";
    case T::mapList: return "a list of maps";
    case T::textList: return "a list of texts";
    case T::receiveList: return "a list of receive records";
    }
    return "a value";
}

bool hasType(const Json &value, RpcFieldType type) {
    switch (type) {
    case T::text: return value.is_string();
    case T::integer: return value.is_number_integer();
    case T::boolean: return value.is_boolean();
    case T::map: return value.is_object();
    case T::mapList:
    case T::textList:
    case T::receiveList: return value.is_array();
    }
    return false;
}

const RpcFieldShape kEmployee{"employeeId", T::text, R::required};

RpcFieldShape req(const char *key, RpcFieldType type) { return {key, type, R::required}; }
RpcFieldShape opt(const char *key, RpcFieldType type) { return {key, type, R::optional}; }
RpcFieldShape def(const char *key, RpcFieldType type, Json value) { return {key, type, R::defaulted, std::move(value)}; }

RpcRecordShape employeeOnly(const char *name) { return {name, {kEmployee}}; }
RpcRecordShape withEmployee(const char *name, std::vector<RpcFieldShape> rest) {
    rest.insert(rest.begin(), kEmployee);
    return {name, std::move(rest)};
}

} // namespace

RpcRecord::RpcRecord(const RpcRecordShape &shape, Json values) : shape_(&shape), values_(Json::object()) {
    for (const RpcFieldShape &field : shape.fields) {
        const auto it = values.is_object() ? values.find(field.key) : values.end();
        if (it != values.end())
            values_[field.key] = *it;
        else if (field.rule == R::defaulted)
            values_[field.key] = field.fallback;
    }
}

void RpcRecord::decode(const Json &map) {
    if (!map.is_object())
        throw std::invalid_argument(std::string(shape_->name) + ": the params must be a map");
    values_ = Json::object();
    for (const RpcFieldShape &field : shape_->fields) {
        const auto it = map.find(field.key);
        const bool missing = it == map.end() || it->is_null();
        if (missing) {
            if (field.rule == R::required)
                typeError(shape_->name, field.key, typeName(field.type));
            if (field.rule == R::defaulted)
                values_[field.key] = field.fallback;
            continue;
        }
        if (!hasType(*it, field.type))
            typeError(shape_->name, field.key, typeName(field.type));
        if (field.type == T::mapList) {
            Json list = Json::array();
            for (const Json &element : *it) {
                if (!element.is_object())
                    typeError(shape_->name, field.key, typeName(field.type));
                list.push_back(element);
            }
            values_[field.key] = std::move(list);
        } else if (field.type == T::receiveList) {
            Json list = Json::array();
            for (const Json &element : *it)
                list.push_back(MessageReceiveInfo::fromMap(element).toMap());
            values_[field.key] = std::move(list);
        } else {
            values_[field.key] = *it;
        }
    }
}

Json RpcRecord::toMap() const {
    Json map = Json::object();
    for (const RpcFieldShape &field : shape_->fields) {
        const auto it = values_.find(field.key);
        const bool set = it != values_.end() && !it->is_null();
        if (field.rule == R::optional && !set)
            continue;
        map[field.key] = set ? *it : Json(nullptr);
    }
    return map;
}

bool RpcRecord::has(const char *key) const {
    const auto it = values_.find(key);
    return it != values_.end() && !it->is_null();
}

Json RpcRecord::value(const char *key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? Json(nullptr) : *it;
}

std::optional<QString> RpcRecord::optionalText(const char *key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}

QString RpcRecord::text(const char *key) const { return optionalText(key).value_or(QString()); }

std::optional<std::int64_t> RpcRecord::optionalInteger(const char *key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<std::int64_t>();
}

std::int64_t RpcRecord::integer(const char *key) const { return optionalInteger(key).value_or(0); }

bool RpcRecord::boolean(const char *key) const {
    const auto it = values_.find(key);
    return it != values_.end() && it->is_boolean() && it->get<bool>();
}

QStringList RpcRecord::textList(const char *key) const {
    QStringList list;
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_array())
        return list;
    for (const Json &element : *it) {
        if (!element.is_string())
            typeError(shape_->name, key, "a list of texts");
        list.append(element.get<QString>());
    }
    return list;
}

Json MessageReceiveInfo::toMap() const {
    Json map = Json::object();
    map["messageId"] = messageId;
    map["updateTime"] = updateTime;
    return map;
}

MessageReceiveInfo MessageReceiveInfo::fromMap(const Json &map) {
    constexpr const char *kRecord = "MessageReceiveInfo";
    if (!map.is_object())
        throw std::invalid_argument(std::string(kRecord) + ": the map form must be an object");
    MessageReceiveInfo info;
    for (const char *key : {"messageId", "updateTime"}) {
        const auto it = map.find(key);
        if (it == map.end() || !it->is_string())
            typeError(kRecord, key, "a text");
    }
    info.messageId = map["messageId"].get<QString>();
    info.updateTime = map["updateTime"].get<QString>();
    return info;
}

#define ZORV_SHAPE(Name, ...)                                                                                  \
    const RpcRecordShape &Name::shape() {                                                                       \
        static const RpcRecordShape value = __VA_ARGS__;                                                         \
        return value;                                                                                          \
    }
#define ZORV_EMPLOYEE_SHAPE(Name) ZORV_SHAPE(Name, employeeOnly(#Name))

ZORV_EMPLOYEE_SHAPE(ClearSessionRequest)
ZORV_EMPLOYEE_SHAPE(InterruptRequest)
ZORV_EMPLOYEE_SHAPE(GetSessionMessagesRequest)
ZORV_EMPLOYEE_SHAPE(GetMinSeqRequest)
ZORV_EMPLOYEE_SHAPE(GetClearSeqRequest)
ZORV_EMPLOYEE_SHAPE(ClearClearSeqRequest)
ZORV_EMPLOYEE_SHAPE(GetSessionSummaryRequest)
ZORV_EMPLOYEE_SHAPE(GetStateRequest)
ZORV_EMPLOYEE_SHAPE(GetTokenUsageRequest)
ZORV_EMPLOYEE_SHAPE(GetCallingToolIdsRequest)
ZORV_EMPLOYEE_SHAPE(GetOrCreateAgentRequest)
ZORV_EMPLOYEE_SHAPE(GetContextRequest)
ZORV_EMPLOYEE_SHAPE(ClearContextRequest)
ZORV_EMPLOYEE_SHAPE(GetProviderRequest)
ZORV_EMPLOYEE_SHAPE(AgentGetSkillsRequest)
ZORV_EMPLOYEE_SHAPE(GetSkillsRequest)
ZORV_EMPLOYEE_SHAPE(GetMcpConfigsRequest)
ZORV_EMPLOYEE_SHAPE(GetProjectUuidRequest)
ZORV_EMPLOYEE_SHAPE(GetRegisteredToolsRequest)
ZORV_EMPLOYEE_SHAPE(GetPendingPermissionRequest)
ZORV_EMPLOYEE_SHAPE(GetPendingConfirmRequest)
ZORV_EMPLOYEE_SHAPE(GetCurrentTopicsRequest)
ZORV_EMPLOYEE_SHAPE(GetPendingTopicsRequest)
ZORV_EMPLOYEE_SHAPE(GetAllTopicsRequest)
ZORV_EMPLOYEE_SHAPE(GetTodoStatsRequest)
ZORV_EMPLOYEE_SHAPE(ClearCompletedTopicsRequest)
ZORV_EMPLOYEE_SHAPE(GetActiveSpecsRequest)
ZORV_EMPLOYEE_SHAPE(GetSpecStatsRequest)
ZORV_EMPLOYEE_SHAPE(ClearCompletedSpecsRequest)
ZORV_EMPLOYEE_SHAPE(ClearFileOperationsRequest)

ZORV_SHAPE(SendMessageRequest, withEmployee("SendMessageRequest", {req("messageData", T::map)}))
ZORV_SHAPE(RevokeMessageRequest, withEmployee("RevokeMessageRequest", {req("messageId", T::text)}))
ZORV_SHAPE(GetSessionMessagesByUserCountRequest,
           withEmployee("GetSessionMessagesByUserCountRequest", {def("userMessageLimit", T::integer, 20)}))
ZORV_SHAPE(GetSessionMessagesPagedRequest,
           withEmployee("GetSessionMessagesPagedRequest",
                        {def("pageSize", T::integer, 20), def("offset", T::integer, 0)}))
ZORV_SHAPE(GetMessagesAfterSeqRequest,
           withEmployee("GetMessagesAfterSeqRequest", {def("lastSeq", T::integer, 0), def("limit", T::integer, 20)}))
ZORV_SHAPE(GetUnreceivedMessagesRequest,
           withEmployee("GetUnreceivedMessagesRequest", {req("receiverDeviceId", T::text), def("offset", T::integer, 0),
                                                         def("limit", T::integer, 20)}))
ZORV_SHAPE(MarkMessagesAsReceivedRequest,
           withEmployee("MarkMessagesAsReceivedRequest",
                        {req("receiverDeviceId", T::text), req("messageReceiveList", T::receiveList)}))
ZORV_SHAPE(MarkMessagesAsReadRequest,
           withEmployee("MarkMessagesAsReadRequest", {req("readerDeviceId", T::text), opt("messageIds", T::textList)}))
ZORV_SHAPE(MarkAllMessagesAsReadRequest,
           withEmployee("MarkAllMessagesAsReadRequest", {req("readerDeviceId", T::text), opt("fromDeviceId", T::text)}))
ZORV_SHAPE(MarkMessagesAsReadBySeqRequest,
           withEmployee("MarkMessagesAsReadBySeqRequest", {req("readerDeviceId", T::text), req("readSeq", T::integer)}))
ZORV_SHAPE(GetMessagesReadStatusRequest, withEmployee("GetMessagesReadStatusRequest", {req("deviceId", T::text)}))

ZORV_SHAPE(PingRequest, RpcRecordShape{"PingRequest", {opt("employeeId", T::text)}})
ZORV_SHAPE(SetContextRequest, withEmployee("SetContextRequest", {req("contextData", T::map)}))
ZORV_SHAPE(SetProviderRequest, withEmployee("SetProviderRequest", {req("providerConfig", T::map)}))
ZORV_SHAPE(SetSkillsRequest, withEmployee("SetSkillsRequest", {req("skills", T::mapList)}))
ZORV_SHAPE(SetMcpConfigsRequest, withEmployee("SetMcpConfigsRequest", {req("mcpConfigs", T::mapList)}))
ZORV_SHAPE(SetProjectRequest,
           withEmployee("SetProjectRequest", {RpcFieldShape{"projectData", T::map, R::nullable}}))

ZORV_SHAPE(RespondPermissionRequest,
           withEmployee("RespondPermissionRequest", {req("requestId", T::text), req("decision", T::text),
                                                     opt("scope", T::text), opt("customPattern", T::text)}))
ZORV_SHAPE(RespondConfirmRequest,
           withEmployee("RespondConfirmRequest", {req("requestId", T::text), req("selectedOption", T::text)}))

ZORV_SHAPE(GetCompletedTopicsRequest, withEmployee("GetCompletedTopicsRequest", {def("limit", T::integer, 50)}))
ZORV_SHAPE(UpdateTopicContentRequest,
           withEmployee("UpdateTopicContentRequest",
                        {req("topicId", T::text), opt("title", T::text), opt("description", T::text)}))
ZORV_SHAPE(DeleteTopicRequest, withEmployee("DeleteTopicRequest", {req("topicId", T::text)}))
ZORV_SHAPE(UpdateTopicStatusRequest,
           withEmployee("UpdateTopicStatusRequest", {req("topicId", T::text), req("status", T::text)}))
ZORV_SHAPE(ReorderTopicsRequest, withEmployee("ReorderTopicsRequest", {req("topicIds", T::textList)}))
ZORV_SHAPE(GetTaskItemsByTopicRequest, withEmployee("GetTaskItemsByTopicRequest", {req("topicId", T::text)}))
ZORV_SHAPE(UpdateTaskItemStatusRequest,
           withEmployee("UpdateTaskItemStatusRequest", {req("taskId", T::text), req("status", T::text)}))
ZORV_SHAPE(AddTaskItemRequest,
           withEmployee("AddTaskItemRequest", {req("topicId", T::text), req("title", T::text), def("content", T::text, "")}))
ZORV_SHAPE(UpdateTaskItemContentRequest,
           withEmployee("UpdateTaskItemContentRequest",
                        {req("taskId", T::text), opt("title", T::text), opt("content", T::text)}))
ZORV_SHAPE(DeleteTaskItemRequest, withEmployee("DeleteTaskItemRequest", {req("taskId", T::text)}))
ZORV_SHAPE(ReorderTaskItemsRequest, withEmployee("ReorderTaskItemsRequest", {req("taskItemIds", T::textList)}))

ZORV_SHAPE(GetCompletedSpecsRequest, withEmployee("GetCompletedSpecsRequest", {def("limit", T::integer, 50)}))
ZORV_SHAPE(UpdateSpecStatusRequest,
           withEmployee("UpdateSpecStatusRequest", {req("specId", T::text), req("status", T::text)}))
ZORV_SHAPE(UpdateSpecContentRequest,
           withEmployee("UpdateSpecContentRequest", {req("specId", T::text), req("content", T::text)}))
ZORV_SHAPE(DeleteSpecRequest, withEmployee("DeleteSpecRequest", {req("specId", T::text)}))
ZORV_SHAPE(ReorderSpecsRequest, withEmployee("ReorderSpecsRequest", {req("specIds", T::textList)}))

ZORV_SHAPE(CheckPathExistsRequest, withEmployee("CheckPathExistsRequest", {req("path", T::text)}))
ZORV_SHAPE(ListDirectoryRequest, withEmployee("ListDirectoryRequest", {req("path", T::text)}))
ZORV_SHAPE(CreateDirectoryRequest, withEmployee("CreateDirectoryRequest", {req("path", T::text)}))
ZORV_SHAPE(ReadFileRequest, RpcRecordShape{"ReadFileRequest", {req("path", T::text), opt("offset", T::integer),
                                                              opt("limit", T::integer), opt("maxBytes", T::integer)}})
ZORV_SHAPE(WriteFileRequest, RpcRecordShape{"WriteFileRequest", {req("path", T::text), req("contentBase64", T::text),
                                                                def("append", T::boolean, false)}})
ZORV_SHAPE(DownloadFileRequest, RpcRecordShape{"DownloadFileRequest", {req("path", T::text)}})
ZORV_SHAPE(UploadFileRequest,
           RpcRecordShape{"UploadFileRequest", {req("path", T::text), def("overwrite", T::boolean, true)}})
ZORV_SHAPE(GetFileOperationsRequest,
           withEmployee("GetFileOperationsRequest", {def("limit", T::integer, 100), def("offset", T::integer, 0)}))
ZORV_SHAPE(GetFileOperationsByMessageRequest,
           withEmployee("GetFileOperationsByMessageRequest", {req("messageId", T::text)}))

ZORV_SHAPE(GetEmployeesRequest,
           RpcRecordShape{"GetEmployeesRequest", {opt("keyword", T::text), opt("status", T::text)}})
ZORV_SHAPE(GetEmployeeRequest, RpcRecordShape{"GetEmployeeRequest", {req("uuid", T::text)}})
ZORV_SHAPE(GetSessionsRequest,
           RpcRecordShape{"GetSessionsRequest", {def("includeArchived", T::boolean, false)}})
ZORV_SHAPE(SyncEmployeesRequest, RpcRecordShape{"SyncEmployeesRequest", {req("employees", T::mapList)}})
ZORV_SHAPE(SyncSessionsRequest, RpcRecordShape{"SyncSessionsRequest", {req("sessions", T::mapList)}})
ZORV_SHAPE(SyncMessagesRequest, RpcRecordShape{"SyncMessagesRequest", {req("messages", T::mapList)}})

#undef ZORV_EMPLOYEE_SHAPE
#undef ZORV_SHAPE

} // namespace zorv::pilot::rpc
