// The agent methods this device serves: each row names a method and the handler that runs
// it on the employee's local agent (started on demand) or on this device's stores. The
// parameters are decoded through the method's request record, so a missing or mistyped key
// fails the call with error 1999 before anything runs.
#include "zorvpilot/device/device_rpc_handler.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/provider_config.h"
#include "zorvpilot/agent/entity/agent_confirm_request.h"
#include "zorvpilot/agent/entity/agent_message.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"
#include "zorvpilot/agent/entity/agent_state_snapshot.h"
#include "zorvpilot/agent/entity/agent_status.h"
#include "zorvpilot/agent/entity/message_enums.h"
#include "zorvpilot/agent/entity/message_input.h"
#include "zorvpilot/agent/entity/project_data.h"
#include "zorvpilot/agent/impl/agent_impl.h"
#include "zorvpilot/agent/impl/agent_todos_and_specs.h"
#include "zorvpilot/agent/rpc/agent_rpc_util.h"
#include "zorvpilot/agent/tracker/token_usage_record.h"
#include "zorvpilot/device/data_sync_manager.h"
#include "zorvpilot/device/device_agent_manager.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_command_approvals.h"
#include "zorvpilot/llm/llm_types.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/entities/session_summary_entity.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/persistence/stores/skill_store.h"
#include "zorvpilot/persistence/stores/sync_watermark_store.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/utils/logger.h"

#include <memory>
#include <stdexcept>

namespace zorv::pilot {

namespace {
namespace served_agent {

const Logger &log() {
    static const Logger logger(QStringLiteral("DeviceRpcHandler"));
    return logger;
}

// The call's parameters read through the method's record shape.
class Params : public rpc::RpcRecord {
public:
    Params(const rpc::RpcRecordShape &shape, const Json &map) : RpcRecord(shape, Json::object()) { decode(map); }
};

struct Call {
    QString deviceId;
    Params params;
    QString caller; // the device that sent the request; empty when called here

    // Stdio commands in what a peer sends wait for this device's user before they start.
    void noteCommands(const QList<McpServerConfig> &configs) const {
        DeviceCommandApprovals::forDevice(deviceId).noteOrigin(configs, caller);
    }

    QString employeeId() const { return params.text("employeeId"); }
    int integer(const char *key) const { return int(params.integer(key)); }
    DeviceAgentManager &agents() const { return DeviceAgentManager::getInstance(deviceId); }
    // The employee's running agent, started when there is none.
    QCoro::Task<std::shared_ptr<AgentImpl>> agent() const { return agents().ensureLocalAgentForRpc(employeeId()); }
};

using Handler = QCoro::Task<Json> (*)(Call call);

struct Row {
    const char *name;
    Handler run;
};

Json answer(const char *key, Json value) {
    Json map = Json::object();
    map[key] = std::move(value);
    return map;
}

Json nothing() { return Json::object(); }
Json success() { return answer("success", true); }

Json listOf(const QList<Json> &values) {
    Json list = Json::array();
    for (const Json &value : values)
        list.push_back(value);
    return list;
}

Json messagesOf(const QList<AgentMessage> &messages) {
    Json list = Json::array();
    for (const AgentMessage &message : messages)
        list.push_back(message.toMap());
    return list;
}

template <class Record>
Json mapOrNull(const std::optional<Record> &record) {
    return record ? record->toMap() : Json(nullptr);
}

// A store write the caller does not wait for; the store lives as long as the write.
template <class Store, class Write>
void startStoreWrite(const QString &deviceId, Write write) {
    auto store = std::make_shared<Store>(DatabaseManager::getInstance(deviceId));
    fireAndForget([store, write]() -> QCoro::Task<> { co_await write(*store); });
}

QString textOrNull(const std::optional<QString> &text) { return text ? *text : QStringLiteral("null"); }

// ---- lifecycle and state ----

QCoro::Task<Json> ping(Call call) {
    const QString employeeId = call.employeeId();
    if (employeeId.isEmpty()) {
        Json map = answer("alive", true);
        map["agentCount"] = call.agents().localAgentCount();
        map["deviceId"] = call.deviceId;
        co_return map;
    }
    const std::shared_ptr<AgentImpl> running = call.agents().getLocalAgent(employeeId);
    Json map = answer("alive", running && running->status() != AgentStatus::disposed);
    map["employeeId"] = employeeId;
    co_return map;
}

QCoro::Task<Json> getOrCreate(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    Json map = answer("employeeId", call.employeeId());
    map["status"] = agentStatusName(agent->status());
    co_return map;
}

QCoro::Task<Json> getState(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_return agent->getStateSnapshot().toMap();
}

QCoro::Task<Json> getTokenUsage(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const TokenUsageRecord usage = co_await agent->getSessionTokenUsageAsync();
    co_return answer("sessionUsage", usage.toMap());
}

QCoro::Task<Json> getCallingToolIds(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    Json ids = Json::array();
    for (const QString &id : agent->getCallingToolIds())
        ids.push_back(id);
    co_return answer("callingToolIds", std::move(ids));
}

QCoro::Task<Json> getRegisteredTools(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_return answer("tools", agent->getRegisteredTools());
}

// ---- messages and sequence numbers ----

QCoro::Task<Json> sendMessage(Call call) {
    const Json data = call.params.value("messageData");
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    log().debug(QStringLiteral("RPC sendMessage 接收到消息数据: ") + QString::fromStdString(data.dump()));
    const Json id = data.contains("id") ? data["id"] : Json(nullptr);
    log().debug(QStringLiteral("消息ID: ") + QString::fromStdString(id.dump()));
    MessageInput input = MessageInput::fromMap(data);
    log().debug(QStringLiteral("MessageInput.id: ") + textOrNull(input.id));
    const QString messageId = co_await agent->sendMessage(std::move(input));
    log().debug(QStringLiteral("Agent返回的消息ID: ") + messageId);
    co_return answer("messageId", messageId);
}

QCoro::Task<Json> interrupt(Call call) {
    if (const std::shared_ptr<AgentImpl> running = call.agents().getLocalAgent(call.employeeId()))
        co_await running->interrupt();
    co_return nothing();
}

QCoro::Task<Json> revokeMessage(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await agent->revokeMessage(call.params.text("messageId"));
    co_return nothing();
}

QCoro::Task<Json> clearSession(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await agent->clearCurrentSession();
    co_return nothing();
}

QCoro::Task<Json> getSessionMessages(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const QList<AgentMessage> messages = co_await agent->getSessionMessages();
    co_return answer("messages", messagesOf(messages));
}

QCoro::Task<Json> getSessionMessagesByUserCount(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const QList<AgentMessage> messages = co_await agent->getSessionMessagesByUserCount(call.integer("userMessageLimit"));
    co_return answer("messages", messagesOf(messages));
}

QCoro::Task<Json> getSessionMessagesPaged(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const QList<AgentMessage> messages =
        co_await agent->getSessionMessagesPaged(call.integer("offset"), call.integer("pageSize"));
    co_return answer("messages", messagesOf(messages));
}

QCoro::Task<Json> getMessagesAfterSeq(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const QList<AgentMessage> messages =
        co_await agent->getMessagesAfterSeq(call.employeeId(), call.params.integer("lastSeq"), call.params.integer("limit"));
    co_return answer("messages", messagesOf(messages));
}

QCoro::Task<Json> getMaxSeq(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    log().debug(QStringLiteral("RPC getMaxSeq"));
    const std::int64_t seq = co_await agent->getMaxSeq(call.employeeId());
    co_return answer("maxSeq", seq);
}

QCoro::Task<Json> getMinSeq(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const std::int64_t seq = co_await agent->getMinSeq(call.employeeId());
    co_return answer("minSeq", seq);
}

QCoro::Task<Json> getClearSeq(Call call) {
    SyncWatermarkStore store(DatabaseManager::getInstance(call.deviceId));
    const std::optional<std::int64_t> seq = co_await store.getClearSeq(call.employeeId(), call.deviceId);
    co_return answer("clearSeq", seq ? Json(*seq) : Json(nullptr));
}

QCoro::Task<Json> clearClearSeq(Call call) {
    const QString employeeId = call.employeeId();
    const QString deviceId = call.deviceId;
    startStoreWrite<SyncWatermarkStore>(deviceId, [employeeId, deviceId](SyncWatermarkStore &store) {
        return store.clearClearSeq(employeeId, deviceId);
    });
    co_return success();
}

// ---- delivery and read marks ----

QCoro::Task<Json> getUnreceivedMessages(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const QList<AgentMessage> messages = co_await agent->getUnreceivedMessages(
        call.integer("limit"), call.integer("offset"), call.params.text("receiverDeviceId"));
    co_return answer("messages", messagesOf(messages));
}

QCoro::Task<Json> markMessagesAsReceived(Call call) {
    QList<MessageReceiveInfo> received;
    for (const Json &map : call.params.value("messageReceiveList"))
        received.append(MessageReceiveInfo::fromMap(map));
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    agent->markMessagesAsReceived(received, call.params.text("receiverDeviceId"));
    co_return success();
}

QCoro::Task<Json> markMessagesAsRead(Call call) {
    std::optional<QStringList> ids;
    if (QStringList given = call.params.textList("messageIds"); !given.isEmpty())
        ids = std::move(given);
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await agent->markMessagesAsRead(call.params.text("readerDeviceId"), call.employeeId(), ids);
    co_return success();
}

QCoro::Task<Json> markAllMessagesAsRead(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await agent->markMessagesAsRead(call.params.text("readerDeviceId"), call.employeeId());
    const QString fromDeviceId = call.params.optionalText("fromDeviceId").value_or(call.deviceId);
    fireAndForget(MessageStoreService::getInstance(call.deviceId).markAsReadInDb(fromDeviceId, call.employeeId()));
    co_return success();
}

QCoro::Task<Json> markMessagesAsReadBySeq(Call call) {
    const std::int64_t readSeq = call.params.integer("readSeq");
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await agent->markMessagesAsReadBySeq(call.employeeId(), readSeq, call.params.text("readerDeviceId"));
    fireAndForget(MessageStoreService::getInstance(call.deviceId).markAsReadBySeqInDb(call.deviceId, call.employeeId(), readSeq));
    co_return success();
}

QCoro::Task<Json> getMessagesReadStatus(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const MessagesReadStatusResult status =
        co_await agent->getMessagesReadStatus(call.params.text("deviceId"), call.employeeId());
    co_return status.toMap();
}

QCoro::Task<Json> getSessionSummary(Call call) {
    SessionSummaryStore store(DatabaseManager::getInstance(call.deviceId));
    const std::optional<SessionSummaryEntity> summary = co_await store.getSummary(call.employeeId(), call.deviceId);
    co_return summary ? summary->toMap() : nothing();
}

// ---- confirmations and permissions ----

QCoro::Task<Json> getPendingConfirm(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_return answer("request", mapOrNull(agent->getPendingConfirmRequest()));
}

QCoro::Task<Json> respondConfirm(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await agent->respondToConfirm(call.params.text("requestId"), call.params.text("selectedOption"));
    co_return nothing();
}

QCoro::Task<Json> getPendingPermission(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_return answer("request", mapOrNull(agent->getPendingPermissionRequest()));
}

QCoro::Task<Json> respondPermission(Call call) {
    const PermissionDecision decision = permissionDecisionFromString(call.params.text("decision"));
    const std::optional<QString> scopeText = call.params.optionalText("scope");
    const PermissionApprovalScope scope = scopeText ? permissionApprovalScopeFromString(*scopeText)
                                                    : PermissionApprovalScope::once;
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await agent->respondToPermission(call.params.text("requestId"), decision, call.params.optionalText("customPattern"),
                                        scope);
    co_return nothing();
}

// ---- configuration ----

QCoro::Task<Json> setContext(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await agent->setContext(call.params.value("contextData"));
    co_return nothing();
}

QCoro::Task<Json> getContext(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_return answer("context", agent->getCurrentContext().value_or(Json(nullptr)));
}

QCoro::Task<Json> clearContext(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await agent->clearContext();
    co_return nothing();
}

// The employee record's model configuration text for a provider's options.
std::optional<QString> modelConfigText(const ProviderConfig &config) {
    if (!config.options.reasoningEffort)
        return std::nullopt;
    Json map = Json::object();
    map["reasoningEffort"] = *config.options.reasoningEffort;
    return QString::fromStdString(map.dump());
}

QCoro::Task<Json> setProvider(Call call) {
    const QString employeeId = call.employeeId();
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const ProviderConfig config = ProviderConfig::fromMap(call.params.value("providerConfig"));
    co_await agent->setProvider(config);
    EmployeeManager &employees = EmployeeManager::getInstance(call.deviceId);
    const std::optional<AiEmployeeEntity> employee = co_await employees.getEmployee(employeeId);
    if (employee) {
        const QString provider = llmProviderName(config.provider);
        const std::optional<QString> modelConfig = modelConfigText(config);
        const bool same = employee->provider == provider && employee->model == config.model &&
                          employee->apiKey == config.apiKey && employee->apiBaseUrl == config.baseUrl &&
                          employee->modelConfig == modelConfig;
        if (!same) {
            AiEmployeeEntity updated = *employee;
            updated.provider = provider;
            updated.model = config.model;
            updated.apiKey = config.apiKey;
            updated.apiBaseUrl = config.baseUrl;
            updated.modelConfig = modelConfig;
            co_await employees.updateEmployee(std::move(updated));
            log().info(QStringLiteral("methodSetProvider: Employee provider synced: provider=") + provider +
                       QStringLiteral(", model=") + config.model);
        }
    }
    co_await DataSyncManager::getInstance(call.deviceId).broadcastEmployeeToAllDevices(employeeId);
    co_return nothing();
}

QCoro::Task<Json> getProvider(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_return answer("providerConfig", mapOrNull(agent->getProviderConfig()));
}

QCoro::Task<Json> setSkills(Call call) {
    log().info(QStringLiteral("methodSetSkills RPC: 收到请求"));
    try {
        const Json skills = call.params.value("skills");
        log().info(QStringLiteral("methodSetSkills RPC: employeeId=") + call.employeeId() + QStringLiteral(", skillsCount=") +
                   QString::number(skills.size()));
        const std::shared_ptr<AgentImpl> agent = co_await call.agent();
        QList<Json> list;
        for (const Json &skill : skills) {
            call.noteCommands(DeviceCommandApprovals::serversOfSkillMap(skill));
            list.append(skill);
        }
        co_await agent->setSkills(std::move(list));
        log().info(QStringLiteral("methodSetSkills RPC: 完成"));
    } catch (...) {
        log().error(QStringLiteral("methodSetSkills RPC: 失败"), std::current_exception());
        throw;
    }
    co_return nothing();
}

QCoro::Task<Json> getSkills(Call call) {
    SkillStore store(DatabaseManager::getInstance(call.deviceId));
    const QList<AiEmployeeSkillEntity> skills = co_await store.findByEmployee(call.employeeId());
    const QString skillsDir = DeviceClient::getInstance(call.deviceId).skillsDir();
    Json list = Json::array();
    for (const AiEmployeeSkillEntity &skill : skills)
        list.push_back(DeviceRpcHandler::skillMap(skill, skillsDir));
    co_return answer("skills", std::move(list));
}

QCoro::Task<Json> setMcpConfigs(Call call) {
    QList<Json> configs;
    QList<McpServerConfig> servers;
    for (const Json &config : call.params.value("mcpConfigs")) {
        configs.append(config);
        servers.append(McpServerConfig::fromMap(config));
    }
    call.noteCommands(servers);
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await agent->setMcpConfigs(std::move(configs));
    co_return nothing();
}

QCoro::Task<Json> getMcpConfigs(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const QList<Json> configs = co_await agent->getMcpConfigsAsync();
    co_return answer("mcpConfigs", listOf(configs));
}

QCoro::Task<Json> setProject(Call call) {
    const QString employeeId = call.employeeId();
    const Json data = call.params.value("projectData");
    log().debug(QStringLiteral("agentSetProject RPC: employeeId=") + employeeId + QStringLiteral(", projectData=") +
                QString::fromStdString(data.dump()));
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    std::optional<ProjectData> project;
    if (data.is_object())
        project = ProjectData::fromMap(data);
    const std::optional<QString> uuid = project ? project->projectUuid : std::nullopt;
    const std::optional<QString> name = project ? project->projectName : std::nullopt;
    const std::optional<QString> context = project ? project->projectContext : std::nullopt;
    const std::optional<QString> workPath = project ? project->workPath : std::nullopt;
    log().debug(QStringLiteral("agentSetProject: parsed projectUuid=") + textOrNull(uuid) + QStringLiteral(", projectName=") +
                textOrNull(name));
    co_await agent->setProject(project);
    EmployeeManager &employees = EmployeeManager::getInstance(call.deviceId);
    const std::optional<AiEmployeeEntity> employee = co_await employees.getEmployee(employeeId);
    if (employee && (employee->projectUuid != uuid || employee->projectName != name ||
                     employee->projectContext != context || employee->workPath != workPath)) {
        AiEmployeeEntity updated = *employee;
        updated.projectUuid = uuid;
        updated.projectName = name;
        updated.projectContext = context;
        updated.workPath = workPath;
        co_await employees.updateEmployee(std::move(updated));
        log().info(QStringLiteral("agentSetProject: Employee project synced: uuid=") + textOrNull(employee->projectUuid) +
                   QStringLiteral(" -> ") + textOrNull(uuid) + QStringLiteral(", name=") + textOrNull(name));
    }
    co_await DataSyncManager::getInstance(call.deviceId).broadcastEmployeeToAllDevices(employeeId);
    co_return nothing();
}

QCoro::Task<Json> getProjectUuid(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    std::optional<QString> uuid = agent->getCurrentProjectUuid();
    if (!uuid) {
        const std::optional<AiEmployeeEntity> employee =
            co_await EmployeeManager::getInstance(call.deviceId).getEmployee(call.employeeId());
        if (employee)
            uuid = employee->projectUuid;
    }
    co_return answer("projectUuid", uuid ? Json(*uuid) : Json(nullptr));
}

// ---- to-do topics, task items and specs: the agent's own records ----

template <QCoro::Task<QList<Json>> (AgentTodosAndSpecs::*read)(), const char *key>
QCoro::Task<Json> listRead(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const QList<Json> values = co_await (agent->todosAndSpecs().*read)();
    co_return answer(key, listOf(values));
}

template <QCoro::Task<QList<Json>> (AgentTodosAndSpecs::*read)(std::int64_t), const char *key>
QCoro::Task<Json> limitedRead(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const QList<Json> values = co_await (agent->todosAndSpecs().*read)(call.params.integer("limit"));
    co_return answer(key, listOf(values));
}

template <QCoro::Task<Json> (AgentTodosAndSpecs::*read)()>
QCoro::Task<Json> countRead(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const Json counts = co_await (agent->todosAndSpecs().*read)();
    co_return counts;
}

template <QCoro::Task<> (AgentTodosAndSpecs::*change)()>
QCoro::Task<Json> plainChange(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await (agent->todosAndSpecs().*change)();
    co_return success();
}

template <QCoro::Task<> (AgentTodosAndSpecs::*change)(QString), const char *idKey>
QCoro::Task<Json> idChange(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await (agent->todosAndSpecs().*change)(call.params.text(idKey));
    co_return success();
}

template <QCoro::Task<> (AgentTodosAndSpecs::*change)(QString, QString), const char *idKey, const char *valueKey>
QCoro::Task<Json> idValueChange(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await (agent->todosAndSpecs().*change)(call.params.text(idKey), call.params.text(valueKey));
    co_return success();
}

template <QCoro::Task<> (AgentTodosAndSpecs::*change)(QString, std::optional<QString>, std::optional<QString>),
          const char *idKey, const char *firstKey, const char *secondKey>
QCoro::Task<Json> contentChange(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await (agent->todosAndSpecs().*change)(call.params.text(idKey), call.params.optionalText(firstKey),
                                              call.params.optionalText(secondKey));
    co_return success();
}

template <QCoro::Task<> (AgentTodosAndSpecs::*change)(QStringList), const char *idsKey>
QCoro::Task<Json> reorder(Call call) {
    const QStringList ids = call.params.textList(idsKey);
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await (agent->todosAndSpecs().*change)(ids);
    co_return success();
}

using Todos = AgentTodosAndSpecs;
constexpr char kTopics[] = "topics";
constexpr char kSpecs[] = "specs";
constexpr char kTopicId[] = "topicId";
constexpr char kTopicIds[] = "topicIds";
constexpr char kTaskId[] = "taskId";
constexpr char kTaskItemIds[] = "taskItemIds";
constexpr char kSpecId[] = "specId";
constexpr char kSpecIds[] = "specIds";
constexpr char kStatus[] = "status";
constexpr char kContent[] = "content";
constexpr char kTitle[] = "title";
constexpr char kDescription[] = "description";

QCoro::Task<Json> getTaskItemsByTopic(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const QList<Json> tasks = co_await agent->todosAndSpecs().getTaskItemsByTopic(call.params.text("topicId"));
    co_return answer("tasks", listOf(tasks));
}

QCoro::Task<Json> addTaskItem(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const Json item = co_await agent->todosAndSpecs().addTaskItem(call.params.text("topicId"), call.params.text("title"),
                                                                    call.params.text("content"));
    co_return answer("task", item);
}

// ---- the agent's recorded file operations ----

QCoro::Task<Json> getFileOperations(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const QList<Json> operations = co_await agent->getFileOperations(call.params.integer("limit"), call.params.integer("offset"));
    co_return answer("operations", listOf(operations));
}

QCoro::Task<Json> getFileOperationsByMessage(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    const QList<Json> operations = co_await agent->getFileOperationsByMessage(call.params.text("messageId"));
    co_return answer("operations", listOf(operations));
}

QCoro::Task<Json> clearFileOperations(Call call) {
    const std::shared_ptr<AgentImpl> agent = co_await call.agent();
    co_await agent->clearFileOperations();
    co_return success();
}

const Row kRows[] = {
    // lifecycle and state
    {"agentPing", ping},
    {"agentGetOrCreate", getOrCreate},
    {"agentGetState", getState},
    {"agentGetTokenUsage", getTokenUsage},
    {"agentGetCallingToolIds", getCallingToolIds},
    {"agentGetRegisteredTools", getRegisteredTools},
    // messages and sequence numbers
    {"agentSendMessage", sendMessage},
    {"agentInterrupt", interrupt},
    {"agentRevokeMessage", revokeMessage},
    {"agentClearSession", clearSession},
    {"agentGetSessionMessages", getSessionMessages},
    {"agentGetSessionMessagesByUserCount", getSessionMessagesByUserCount},
    {"agentGetSessionMessagesPaged", getSessionMessagesPaged},
    {"agentGetMessagesAfterSeq", getMessagesAfterSeq},
    {"agentGetMaxSeq", getMaxSeq},
    {"agentGetMinSeq", getMinSeq},
    {"agentGetClearSeq", getClearSeq},
    {"agentClearClearSeq", clearClearSeq},
    // delivery and read marks
    {"agentGetUnreceivedMessages", getUnreceivedMessages},
    {"agentMarkMessagesAsReceived", markMessagesAsReceived},
    {"agentMarkMessagesAsRead", markMessagesAsRead},
    {"agentMarkAllMessagesAsRead", markAllMessagesAsRead},
    {"agentMarkMessagesAsReadBySeq", markMessagesAsReadBySeq},
    {"agentGetMessagesReadStatus", getMessagesReadStatus},
    {"agentGetSessionSummary", getSessionSummary},
    // confirmations and permissions
    {"agentGetPendingConfirm", getPendingConfirm},
    {"agentRespondConfirm", respondConfirm},
    {"agentGetPendingPermission", getPendingPermission},
    {"agentRespondPermission", respondPermission},
    // configuration
    {"agentSetContext", setContext},
    {"agentGetContext", getContext},
    {"agentClearContext", clearContext},
    {"agentSetProvider", setProvider},
    {"agentGetProvider", getProvider},
    {"agentSetSkills", setSkills},
    {"agentGetSkills", getSkills},
    {"agentSetMcpConfigs", setMcpConfigs},
    {"agentGetMcpConfigs", getMcpConfigs},
    {"agentSetProject", setProject},
    {"agentGetProjectUuid", getProjectUuid},
    // to-do topics and task items
    {"agentGetCurrentTopics", listRead<&Todos::getCurrentTopics, kTopics>},
    {"agentGetPendingTopics", listRead<&Todos::getPendingTopics, kTopics>},
    {"agentGetAllTopics", listRead<&Todos::getAllTopics, kTopics>},
    {"agentGetCompletedTopics", limitedRead<&Todos::getCompletedTopics, kTopics>},
    {"agentGetTodoStats", countRead<&Todos::getTodoStats>},
    {"agentUpdateTopicContent", contentChange<&Todos::updateTopicContent, kTopicId, kTitle, kDescription>},
    {"agentDeleteTopic", idChange<&Todos::deleteTopic, kTopicId>},
    {"agentUpdateTopicStatus", idValueChange<&Todos::updateTopicStatus, kTopicId, kStatus>},
    {"agentReorderTopics", reorder<&Todos::reorderTopics, kTopicIds>},
    {"agentClearCompletedTopics", plainChange<&Todos::clearCompletedTopics>},
    {"agentGetTaskItemsByTopic", getTaskItemsByTopic},
    {"agentUpdateTaskItemStatus", idValueChange<&Todos::updateTaskItemStatus, kTaskId, kStatus>},
    {"agentUpdateTaskItemContent", contentChange<&Todos::updateTaskItemContent, kTaskId, kTitle, kContent>},
    {"agentAddTaskItem", addTaskItem},
    {"agentDeleteTaskItem", idChange<&Todos::deleteTaskItem, kTaskId>},
    {"agentReorderTaskItems", reorder<&Todos::reorderTaskItems, kTaskItemIds>},
    // specs
    {"agentGetActiveSpecs", listRead<&Todos::getActiveSpecs, kSpecs>},
    {"agentGetCompletedSpecs", limitedRead<&Todos::getCompletedSpecs, kSpecs>},
    {"agentGetSpecStats", countRead<&Todos::getSpecStats>},
    {"agentUpdateSpecStatus", idValueChange<&Todos::updateSpecStatus, kSpecId, kStatus>},
    {"agentUpdateSpecContent", idValueChange<&Todos::updateSpecContent, kSpecId, kContent>},
    {"agentDeleteSpec", idChange<&Todos::deleteSpec, kSpecId>},
    {"agentClearCompletedSpecs", plainChange<&Todos::clearCompletedSpecs>},
    {"agentReorderSpecs", reorder<&Todos::reorderSpecs, kSpecIds>},
    // recorded file operations
    {"agentGetFileOperations", getFileOperations},
    {"agentGetFileOperationsByMessage", getFileOperationsByMessage},
    {"agentClearFileOperations", clearFileOperations},
};

const rpc::RpcRecordShape &shapeOf(const char *method) {
    const rpc::AgentRpcMethod *row = rpc::findAgentRpcMethod(QString::fromLatin1(method));
    if (!row || !row->record)
        throw std::logic_error(std::string("no parameter record for ") + method);
    return *row->record;
}

QCoro::Task<std::optional<Json>> serve(Handler run, const rpc::RpcRecordShape *shape, QString deviceId, Json params) {
    const auto from = params.is_object() ? params.find("_fromDeviceId") : params.end();
    QString caller = from != params.end() && from->is_string() ? from->get<QString>() : QString();
    Call call{std::move(deviceId), Params(*shape, params), std::move(caller)};
    Json result = co_await run(std::move(call));
    co_return result;
}

} // namespace served_agent
} // namespace

QStringList DeviceRpcHandler::agentMethodNames() {
    QStringList names;
    for (const served_agent::Row &row : served_agent::kRows)
        names << QString::fromLatin1(row.name);
    return names;
}

void DeviceRpcHandler::registerAgentMethods(RemoteCallServer &server) {
    served_agent::log().debug(QStringLiteral("R_registerAgentMethods"));
    for (const served_agent::Row &row : served_agent::kRows) {
        const served_agent::Handler run = row.run;
        const rpc::RpcRecordShape *shape = &served_agent::shapeOf(row.name);
        server.registerMethod(QString::fromLatin1(row.name), [run, shape, deviceId = _deviceId](Json params) {
            return served_agent::serve(run, shape, deviceId, RpcCallerScope::withCaller(std::move(params)));
        });
    }
}

} // namespace zorv::pilot
