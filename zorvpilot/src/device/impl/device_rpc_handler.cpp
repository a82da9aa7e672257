#include "zorvpilot/device/device_rpc_handler.h"

#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/entity/chat_message.h"
#include "zorvpilot/device/agent_record_merge.h"
#include "zorvpilot/device/device_agent_manager.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_config_manager.h"
#include "zorvpilot/device/device_command_approvals.h"
#include "zorvpilot/device/device_file_methods.h"
#include "zorvpilot/device/device_file_transfer.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/entities/device_config_entity.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"
#include "zorvpilot/persistence/entities/project_entity.h"
#include "zorvpilot/persistence/entities/project_issue_entity.h"
#include "zorvpilot/persistence/entities/project_module_entity.h"
#include "zorvpilot/persistence/entities/project_skill_entity.h"
#include "zorvpilot/persistence/entities/session_summary_entity.h"
#include "zorvpilot/persistence/stores/project_store.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvpilot/service/session_manager.h"
#include "zorvpilot/skill/skill_manager.h"
#include "zorvpilot/utils/logger.h"

#include <QDir>

#include <stdexcept>
#include <utility>

namespace zorv::pilot {

namespace {

const Logger &rpcHandlerLog() {
    static const Logger log(QStringLiteral("DeviceRpcHandler"));
    return log;
}

// ---- parameters: a missing required one or one of the wrong type fails the call (1999) ----

const Json *paramIn(const Json &params, const char *key) {
    const auto it = params.find(key);
    return it == params.end() || it->is_null() ? nullptr : &*it;
}

bool flagParam(const Json &params, const char *key, bool fallback = false) {
    const Json *value = paramIn(params, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        throw std::invalid_argument(std::string(key) + " must be a boolean");
    return value->get<bool>();
}

std::optional<QString> optionalTextParam(const Json &params, const char *key) {
    const Json *value = paramIn(params, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw std::invalid_argument(std::string(key) + " must be a string");
    return value->get<QString>();
}

QString requiredTextParam(const Json &params, const char *key) {
    std::optional<QString> text = optionalTextParam(params, key);
    if (!text)
        throw std::invalid_argument(std::string(key) + " is required");
    return *text;
}

Json requiredListParam(const Json &params, const char *key) {
    const Json *value = paramIn(params, key);
    if (!value)
        throw std::invalid_argument(std::string(key) + " is required");
    if (!value->is_array())
        throw std::invalid_argument(std::string(key) + " must be a list");
    return *value;
}

template <class Records>
Json mapsOf(const Records &records) {
    Json list = Json::array();
    for (const auto &record : records)
        list.push_back(record.toMap());
    return list;
}

Json resultWith(const char *key, Json value) {
    Json result = Json::object();
    result[key] = std::move(value);
    return result;
}

Json countResult(std::int64_t count) { return resultWith("count", count); }

// The device that sent the request, as the dispatch put it in the parameters.
QString callerOf(const Json &params) { return optionalTextParam(params, "_fromDeviceId").value_or(QString()); }

// ---- the host methods ----

QCoro::Task<Json> hostGetEmployees(QString deviceId, Json params) {
    EmployeeListOptions options;
    options.includeDeleted = flagParam(params, "includeDeleted");
    options.keyword = optionalTextParam(params, "keyword");
    options.status = optionalTextParam(params, "status");
    const QList<AiEmployeeEntity> employees = co_await EmployeeManager::getInstance(deviceId).getEmployees(options);
    co_return resultWith("employees", mapsOf(employees));
}

QCoro::Task<Json> hostGetEmployee(QString deviceId, Json params) {
    const QString uuid = requiredTextParam(params, "uuid");
    const std::optional<AiEmployeeEntity> employee = co_await EmployeeManager::getInstance(deviceId).getEmployee(uuid);
    if (!employee)
        throw std::runtime_error(("Employee not found: " + uuid).toStdString());
    co_return resultWith("employee", employee->toMap());
}

QCoro::Task<Json> hostGetSessions(QString deviceId, Json params) {
    const bool includeArchived = flagParam(params, "includeArchived");
    const bool includeDeleted = flagParam(params, "includeDeleted");
    const QList<AiEmployeeSessionEntity> sessions =
        co_await SessionManager::getInstance(deviceId).getAllSessions(includeArchived, includeDeleted);
    co_return resultWith("sessions", mapsOf(sessions));
}

QCoro::Task<Json> hostGetSkills(QString deviceId, Json params) {
    const QString employeeId = requiredTextParam(params, "employeeId");
    const QList<AiEmployeeSkillEntity> skills = co_await SkillManager::getInstance(deviceId).getSkills(employeeId);
    const QString skillsDir = DeviceClient::getInstance(deviceId).skillsDir();
    Json list = Json::array();
    for (const AiEmployeeSkillEntity &skill : skills)
        list.push_back(DeviceRpcHandler::skillMap(skill, skillsDir));
    co_return resultWith("skills", std::move(list));
}

QCoro::Task<Json> hostSyncEmployees(QString deviceId, Json params) {
    const Json employees = requiredListParam(params, "employees");
    AgentRecordMerge &merge = AgentRecordMerge::forDevice(deviceId);
    const QString caller = callerOf(params);
    for (const Json &map : employees) {
        const AiEmployeeEntity received = AiEmployeeEntity::fromMap(map);
        DeviceCommandApprovals::forDevice(deviceId).noteOrigin(McpServerConfig::parseList(received.mcpConfig), caller);
        const MergeOutcome<AiEmployeeEntity> outcome = co_await merge.employee(received, MergeSource::pushed);
        // Permission rules follow the sender even when the merge kept the record here.
        if (outcome.local && outcome.local->permissionConfig != received.permissionConfig)
            DeviceAgentManager::getInstance(deviceId).reloadPermissionConfig(received.uuid, received);
    }
    co_return countResult(std::int64_t(employees.size()));
}

QCoro::Task<Json> hostSyncSessions(QString deviceId, Json params) {
    const Json sessions = requiredListParam(params, "sessions");
    AgentRecordMerge &merge = AgentRecordMerge::forDevice(deviceId);
    for (const Json &map : sessions) {
        AiEmployeeSessionEntity received = AiEmployeeSessionEntity::fromMap(map);
        const MergeOutcome<AiEmployeeSessionEntity> outcome = co_await merge.session(std::move(received), MergeSource::pushed);
        (void)outcome;
    }
    co_return countResult(std::int64_t(sessions.size()));
}

QCoro::Task<Json> hostSyncMessages(QString deviceId, Json params) {
    const Json list = requiredListParam(params, "messages");
    QList<ChatMessage> messages;
    messages.reserve(qsizetype(list.size()));
    for (const Json &map : list)
        messages.append(ChatMessage::fromJson(map));
    const std::int64_t stored = co_await AgentRecordMerge::forDevice(deviceId).receivedMessages(std::move(messages));
    (void)stored;
    co_return countResult(std::int64_t(list.size()));
}

QCoro::Task<Json> hostGetSessionSummaries(QString deviceId, Json) {
    SessionSummaryStore store(DatabaseManager::getInstance(deviceId));
    const QList<SessionSummaryEntity> summaries = co_await store.getAllSummaries(deviceId);
    co_return resultWith("summaries", mapsOf(summaries));
}

QCoro::Task<Json> hostGetAllSkills(QString deviceId, Json params) {
    const bool includeDeleted = flagParam(params, "includeDeleted");
    const QList<AiEmployeeSkillEntity> skills = co_await SkillManager::getInstance(deviceId).getAllSkills();
    Json list = Json::array();
    for (const AiEmployeeSkillEntity &skill : skills)
        if (includeDeleted || skill.deleted != 1)
            list.push_back(skill.toMap());
    co_return resultWith("skills", std::move(list));
}

QCoro::Task<Json> hostSyncSkills(QString deviceId, Json params) {
    const Json skills = requiredListParam(params, "skills");
    AgentRecordMerge &merge = AgentRecordMerge::forDevice(deviceId);
    const QString caller = callerOf(params);
    for (const Json &map : skills) {
        DeviceCommandApprovals::forDevice(deviceId).noteOrigin(DeviceCommandApprovals::serversOfSkillMap(map), caller);
        AiEmployeeSkillEntity received = AiEmployeeSkillEntity::fromMap(map);
        const MergeOutcome<AiEmployeeSkillEntity> outcome = co_await merge.skill(std::move(received), MergeSource::pushed);
        (void)outcome;
    }
    co_return countResult(std::int64_t(skills.size()));
}

QCoro::Task<Json> hostGetGlobalSkills(QString deviceId, Json params) {
    const bool includeDeleted = flagParam(params, "includeDeleted");
    GlobalSkillManager &manager = GlobalSkillManager::getInstance(deviceId);
    QList<GlobalSkillEntity> skills;
    if (includeDeleted)
        skills = co_await manager.getAllSkillsIncludingDeleted();
    else
        skills = co_await manager.getAllSkills();
    co_return resultWith("skills", mapsOf(skills));
}

QCoro::Task<Json> hostSyncGlobalSkills(QString deviceId, Json params) {
    const Json skills = requiredListParam(params, "skills");
    AgentRecordMerge &merge = AgentRecordMerge::forDevice(deviceId);
    for (const Json &map : skills) {
        GlobalSkillEntity received = GlobalSkillEntity::fromMap(map);
        const MergeOutcome<GlobalSkillEntity> outcome = co_await merge.globalSkill(std::move(received), MergeSource::pushed);
        (void)outcome;
    }
    co_return countResult(std::int64_t(skills.size()));
}

QCoro::Task<Json> hostGetAllProjects(QString deviceId, Json params) {
    const bool includeDeleted = flagParam(params, "includeDeleted");
    ProjectStore store(DatabaseManager::getInstance(deviceId));
    QList<ProjectEntity> projects;
    if (includeDeleted)
        projects = co_await store.findAllProjectsIncludingDeleted();
    else
        projects = co_await store.findAllProjects();
    Json bundles = Json::array();
    for (const ProjectEntity &project : projects) {
        Json bundle = co_await AgentRecordMerge::bundleOf(deviceId, project, includeDeleted);
        bundles.push_back(std::move(bundle));
    }
    co_return resultWith("projects", std::move(bundles));
}

QCoro::Task<Json> hostSyncProjects(QString deviceId, Json params) {
    const Json bundles = requiredListParam(params, "projects");
    AgentRecordMerge &merge = AgentRecordMerge::forDevice(deviceId);
    std::int64_t writes = 0;
    for (const Json &bundle : bundles) {
        const AgentRecordMerge::BundleOutcome outcome = co_await merge.projectBundle(bundle);
        writes += outcome.writes;
    }
    co_return countResult(writes);
}

QCoro::Task<Json> getOnlineDevices(QString, Json) { co_return resultWith("devices", Json::array()); }

QCoro::Task<Json> updateDeviceInfo(QString deviceId, Json params) {
    const Json *info = paramIn(params, "deviceInfo");
    if (!info || !info->is_object())
        throw std::invalid_argument("deviceInfo is required");
    DeviceInfoConfig given = DeviceInfoConfig::fromMap(*info);
    DeviceInfoConfig config = co_await DeviceConfigManager::getInstance(deviceId).withLocalOnlyMetadata(std::move(given));
    co_await DeviceClient::getInstance(deviceId).updateDeviceInfo(std::move(config));
    co_return resultWith("success", true);
}

QCoro::Task<Json> hostGetModelConfigs(QString deviceId, Json) {
    const DeviceClient::ModelConfigsProvider provider = DeviceClient::getInstance(deviceId).localModelConfigsProvider();
    Json list = Json::array();
    if (!provider)
        co_return resultWith("modelConfigs", std::move(list));
    try {
        const QList<Json> configs = co_await provider();
        for (const Json &config : configs)
            list.push_back(config);
    } catch (...) {
        rpcHandlerLog().error(QStringLiteral("hostGetModelConfigs: 回调执行失败"), std::current_exception());
        list = Json::array();
    }
    co_return resultWith("modelConfigs", std::move(list));
}

QCoro::Task<Json> hostSyncModelConfigs(QString deviceId, Json params) {
    Json result = Json::object();
    const auto source = params.find("sourceDeviceId");
    if (source == params.end() || !source->is_string() || source->get<std::string>().empty()) {
        result["success"] = false;
        result["error"] = "sourceDeviceId is required";
        co_return result;
    }
    const QString sourceDeviceId = source->get<QString>();
    std::optional<std::string> failure;
    try {
        DeviceClient &client = DeviceClient::getInstance(deviceId);
        const ModelConfigMap configs = co_await client.getModelConfigsFromDevice(sourceDeviceId, true);
        (void)configs;
        client.notifyRemoteModelConfigUpdated();
    } catch (const std::exception &error) {
        rpcHandlerLog().error(QStringLiteral("hostSyncModelConfigs: 拉取远端配置失败"), std::current_exception());
        failure = error.what();
    } catch (...) {
        rpcHandlerLog().error(QStringLiteral("hostSyncModelConfigs: 拉取远端配置失败"), std::current_exception());
        failure = "unknown error";
    }
    result["success"] = !failure;
    if (failure)
        result["error"] = *failure;
    co_return result;
}

using HostMethod = QCoro::Task<Json> (*)(QString deviceId, Json params);

struct HostMethodRow {
    const char *name;
    HostMethod run;
};

constexpr HostMethodRow kHostMethods[] = {
    {"hostGetEmployees", hostGetEmployees},
    {"hostGetEmployee", hostGetEmployee},
    {"hostGetSessions", hostGetSessions},
    {"hostGetSkills", hostGetSkills},
    {"hostSyncEmployees", hostSyncEmployees},
    {"hostSyncSessions", hostSyncSessions},
    {"hostSyncMessages", hostSyncMessages},
    {"hostGetSessionSummaries", hostGetSessionSummaries},
    {"hostGetAllSkills", hostGetAllSkills},
    {"hostSyncSkills", hostSyncSkills},
    {"hostGetGlobalSkills", hostGetGlobalSkills},
    {"hostSyncGlobalSkills", hostSyncGlobalSkills},
    {"hostGetAllProjects", hostGetAllProjects},
    {"hostSyncProjects", hostSyncProjects},
    {"getOnlineDevices", getOnlineDevices},
    {"updateDeviceInfo", updateDeviceInfo},
    {"hostGetModelConfigs", hostGetModelConfigs},
    {"hostSyncModelConfigs", hostSyncModelConfigs},
};

QCoro::Task<std::optional<Json>> runHostMethod(HostMethod run, QString deviceId, Json params) {
    Json given = Json::object();
    if (params.is_object())
        given = std::move(params);
    Json result = co_await run(std::move(deviceId), std::move(given));
    co_return result;
}

} // namespace

namespace {
QString &dispatchedCaller() {
    static QString caller;
    return caller;
}
} // namespace

RpcCallerScope::RpcCallerScope(QString caller) : _previous(std::exchange(dispatchedCaller(), std::move(caller))) {}

RpcCallerScope::~RpcCallerScope() { dispatchedCaller() = std::move(_previous); }

const QString &RpcCallerScope::current() { return dispatchedCaller(); }

Json RpcCallerScope::withCaller(Json params) {
    if (!params.is_object() || dispatchedCaller().isEmpty())
        return params;
    params["_fromDeviceId"] = dispatchedCaller();
    return params;
}

DeviceRpcHandler &DeviceRpcHandler::getInstance(const QString &deviceId) {
    static InstanceMap<DeviceRpcHandler> instances;
    return instances.get(deviceId, [&] { return std::make_unique<DeviceRpcHandler>(deviceId); });
}

QStringList DeviceRpcHandler::hostMethodNames() {
    QStringList names;
    for (const HostMethodRow &row : kHostMethods)
        names << QString::fromLatin1(row.name);
    return names;
}

// A name that is not one plain path segment would point outside the skills folder.
Json DeviceRpcHandler::skillMap(const AiEmployeeSkillEntity &skill, const QString &skillsDir) {
    Json map = skill.toMap();
    if (skill.skillType != QStringLiteral("folder"))
        return map;
    if (!DeviceFileTransfer::isSinglePathSegment(skill.name)) {
        rpcHandlerLog().warn(QStringLiteral("技能名称不是单个路径段, 不提供路径: ") + skill.name);
        return map;
    }
    map["resolvedPath"] = QDir::cleanPath(QDir(skillsDir).absoluteFilePath(skill.name));
    return map;
}

namespace {
// The caller is read when the request is dispatched, before the first suspension.
QCoro::Task<std::optional<Json>> servePushedFolderSkill(QString deviceId, QString caller, Json params) {
    DeviceFileTransfer transfer(deviceId);
    Json answer = co_await transfer.pullFolderSkillFrom(std::move(caller), std::move(params));
    co_return answer;
}
} // namespace

void DeviceRpcHandler::registerAll(RemoteCallServer &server) {
    registerAgentMethods(server);
    DeviceFileMethods::forDevice(_deviceId).registerOn(server);
    registerHostMethods(server);
    // Another device pushes a folder skill: this device pulls it from that sender.
    server.registerMethod(QString::fromLatin1(DeviceFileTransfer::kPushMethod), [deviceId = _deviceId](Json params) {
        return servePushedFolderSkill(deviceId, RpcCallerScope::current(), std::move(params));
    });
}

void DeviceRpcHandler::registerHostMethods(RemoteCallServer &server) {
    for (const HostMethodRow &row : kHostMethods) {
        const HostMethod run = row.run;
        server.registerMethod(QString::fromLatin1(row.name),
                              [run, deviceId = _deviceId](Json params) {
                                  return runHostMethod(run, deviceId, RpcCallerScope::withCaller(std::move(params)));
                              });
    }
}

QCoro::Task<Json> DeviceRpcHandler::callHost(QString method, Json params) {
    for (const HostMethodRow &row : kHostMethods)
        if (method == QLatin1String(row.name)) {
            std::optional<Json> result = co_await runHostMethod(row.run, _deviceId, std::move(params));
            co_return result.value_or(Json::object());
        }
    throw std::invalid_argument(("方法未注册: " + method).toStdString());
}

} // namespace zorv::pilot
