#include "zorvpilot/agent/client/agent_proxy.h"

#include "zorvpilot/agent/impl/agent_impl.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/utils/logger.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace zorv::pilot {

using namespace rpc;

namespace {

const Logger &proxyLog() {
    static const Logger logger(QStringLiteral("AgentProxy"));
    return logger;
}

bool sendingStatus(AgentStatus status) {
    return status == AgentStatus::processing || status == AgentStatus::streaming || status == AgentStatus::retrying;
}

QList<Json> mapList(const Json &result, const char *key) {
    QList<Json> list;
    const auto it = result.find(key);
    if (it == result.end() || !it->is_array())
        return list;
    for (const Json &element : *it)
        list.append(element);
    return list;
}

QList<AgentMessage> messagesOf(const Json &result) {
    QList<AgentMessage> messages;
    for (const Json &map : mapList(result, "messages"))
        messages.append(AgentMessage::fromMap(map));
    return messages;
}

std::int64_t integerOf(const Json &result, const char *key) {
    const auto it = result.find(key);
    return it != result.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

Json listValue(const QList<Json> &list) {
    Json array = Json::array();
    for (const Json &element : list)
        array.push_back(element);
    return array;
}

bool isValidUuid(const QString &id) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(id).hasMatch();
}

QString nullText(const std::optional<QString> &text) { return text ? *text : QStringLiteral("null"); }

} // namespace

// ---- remote half ----

_RemoteOps::_RemoteOps(AgentRpcUtil util, QString employeeId, QString ownerDeviceId, _RemoteStateCache &cache,
                       Broadcast<AgentStateSnapshot> &states, Broadcast<AgentEvent> &events)
    : util(std::move(util)), employeeId(std::move(employeeId)), ownerDeviceId(std::move(ownerDeviceId)),
      cache(cache), states(states), events(events) {}

Json _RemoteOps::employee() const {
    Json values = Json::object();
    values["employeeId"] = employeeId;
    return values;
}

QCoro::Task<Json> _RemoteOps::result(QCoro::Task<Json> call) {
    const Json answer = co_await std::move(call);
    const auto it = answer.find("result");
    if (it == answer.end() || !it->is_object())
        throw std::invalid_argument("the call result has no result map");
    Json map = *it;
    co_return map;
}

void _RemoteOps::onRemoteEvent(const AgentEvent &event) {
    // Only the owner device speaks for its agent; the hub has checked the sender id.
    if (event.fromDeviceId.value_or(QString()) != ownerDeviceId)
        return;
    if (event.employeeId && *event.employeeId != employeeId)
        return;
    events.send(event);
    if (event.type == AgentEventType::agentStatusChanged) {
        const AgentStateSnapshot snapshot = AgentStateSnapshot::fromMap(event.data);
        const AgentStatus previous = cache.status;
        cache.snapshot = snapshot;
        cache.status = snapshot.status;
        if (snapshot.status != previous || snapshot.status == AgentStatus::retrying)
            states.send(snapshot);
        return;
    }
    if (event.type == AgentEventType::messageStatusChanged) {
        const auto status = event.data.find("status");
        if (status == event.data.end() || !status->is_string())
            return;
        const QString name = status->get<QString>();
        const bool final = name == QLatin1String("completed") || name == QLatin1String("failed") ||
                           name == QLatin1String("interrupted") || name == QLatin1String("revoked");
        if (final && cache.status != AgentStatus::idle) {
            AgentStateSnapshot idle;
            const auto queued = event.data.find("queuedMessageIds");
            if (queued != event.data.end() && queued->is_array())
                for (const Json &id : *queued)
                    if (id.is_string())
                        idle.queuedMessageIds.append(id.get<QString>());
            idle.queueLength = int(integerOf(event.data, "queueLength"));
            cache.snapshot = idle;
            cache.status = AgentStatus::idle;
            states.send(idle);
        } else if (cache.snapshot) {
            states.send(*cache.snapshot);
        }
    }
}

// ---- construction ----

AgentProxy::AgentProxy(QString deviceId, QString employeeId, bool localMode)
    : _employeeId(std::move(employeeId)), _deviceId(std::move(deviceId)), _isLocalMode(localMode) {}

AgentProxy::~AgentProxy() = default;

std::unique_ptr<AgentProxy> AgentProxy::local(QString deviceId, QString employeeId, std::shared_ptr<AgentImpl> agent) {
    std::unique_ptr<AgentProxy> proxy(new AgentProxy(std::move(deviceId), std::move(employeeId), true));
    proxy->_agent = std::move(agent);
    return proxy;
}

std::unique_ptr<AgentProxy> AgentProxy::remote(QString deviceId, QString employeeId, Broadcast<AgentEvent> &remoteEvents,
                                               AgentRpcUtil::Invoke invoke) {
    std::unique_ptr<AgentProxy> proxy(new AgentProxy(std::move(deviceId), std::move(employeeId), false));
    proxy->_remoteOps = std::make_unique<_RemoteOps>(AgentRpcUtil(std::move(invoke)), proxy->_employeeId,
                                                     proxy->_deviceId, proxy->_stateCache, proxy->_stateController,
                                                     proxy->_eventController);
    proxy->_subscribeRemoteEvents(remoteEvents);
    return proxy;
}

_RemoteOps *AgentProxy::ops() const {
    if (!_remoteOps)
        throw std::logic_error("本地Agent未初始化");
    return _remoteOps.get();
}

void AgentProxy::_subscribeRemoteEvents(Broadcast<AgentEvent> &remoteEvents) {
    _remoteSubscription.reset();
    _RemoteOps *ops = _remoteOps.get();
    _remoteSubscription = remoteEvents.subscribe([ops](const AgentEvent &event) {
        try {
            ops->onRemoteEvent(event);
        } catch (const std::exception &error) {
            proxyLog().debug(QStringLiteral("remote event ignored: ") + QString::fromUtf8(error.what()));
        }
    });
}

// ---- lifecycle and state ----

void AgentProxy::attach() {
    if (useAgent())
        _agent->attach();
}

Broadcast<AgentStateSnapshot> &AgentProxy::onStateChanged() {
    return useAgent() ? _agent->onStateChanged() : _stateController;
}

Broadcast<AgentEvent> &AgentProxy::onEvent() { return useAgent() ? _agent->onEvent() : _eventController; }

bool AgentProxy::isSending() const { return useAgent() ? _agent->isSending() : sendingStatus(_stateCache.status); }

AgentStateSnapshot AgentProxy::getStateSnapshot() const {
    if (useAgent())
        return _agent->getStateSnapshot();
    return _stateCache.snapshot.value_or(AgentStateSnapshot::idle());
}

QCoro::Task<AgentStateSnapshot> AgentProxy::getStateSnapshotAsync() {
    if (useAgent()) {
        AgentStateSnapshot snapshot = co_await _agent->getStateSnapshotAsync();
        co_return snapshot;
    }
    const GetStateRequest request(ops()->employee());
    const Json result = co_await ops()->result(ops()->util.getState(request));
    AgentStateSnapshot snapshot = AgentStateSnapshot::fromMap(result);
    _stateCache.snapshot = snapshot;
    _stateCache.status = snapshot.status;
    co_return snapshot;
}

QStringList AgentProxy::getCallingToolIds() const { return useAgent() ? _agent->getCallingToolIds() : QStringList(); }

QCoro::Task<QStringList> AgentProxy::getCallingToolIdsAsync() {
    if (useAgent()) {
        QStringList ids = co_await _agent->getCallingToolIdsAsync();
        co_return ids;
    }
    const GetCallingToolIdsRequest request(ops()->employee());
    const Json result = co_await ops()->result(ops()->util.getCallingToolIds(request));
    QStringList ids;
    const auto it = result.find("callingToolIds");
    if (it != result.end() && it->is_array())
        for (const Json &id : *it)
            if (id.is_string())
                ids.append(id.get<QString>());
    co_return ids;
}

QCoro::Task<TokenUsageRecord> AgentProxy::getSessionTokenUsageAsync() {
    if (useAgent()) {
        TokenUsageRecord usage = co_await _agent->getSessionTokenUsageAsync();
        co_return usage;
    }
    const GetTokenUsageRequest request(ops()->employee());
    const Json result = co_await ops()->result(ops()->util.getTokenUsage(request));
    const auto it = result.find("sessionUsage");
    if (it == result.end() || !it->is_object())
        co_return TokenUsageRecord{};
    co_return TokenUsageRecord::fromMap(*it);
}

// ---- messaging ----

QCoro::Task<QString> AgentProxy::sendMessage(MessageInput input) {
    proxyLog().debug(QStringLiteral("sendMessage isLocalMode: ") + (_isLocalMode ? u"true"_qs : u"false"_qs));
    const bool provided = input.id && !input.id->isEmpty();
    const QString id = provided ? *input.id : QUuid::createUuid().toString(QUuid::WithoutBraces);
    input.id = id;
    proxyLog().debug(QStringLiteral("消息ID: ") + id + QStringLiteral(" (") +
                     (provided ? QStringLiteral("客户端提供") : QStringLiteral("客户端生成")) + QStringLiteral(")"));
    proxyLog().debug(QStringLiteral("inputWithId.id: ") + id);
    if (!provided && !isValidUuid(id))
        proxyLog().warn(QStringLiteral("生成的消息ID不是有效的UUID格式: ") + id);
    if (useAgent()) {
        proxyLog().info(QStringLiteral("调用本地Agent sendMessage"));
        const QString answered = co_await _agent->sendMessage(input);
        if (answered != id)
            proxyLog().error(QStringLiteral("严重错误：本地Agent修改了消息ID！期望: ") + id + QStringLiteral(", 实际: ") +
                             answered);
        co_return id;
    }
    proxyLog().info(QStringLiteral("调用RPC sendMessage"));
    const Json messageData = input.toMap();
    proxyLog().debug(QStringLiteral("发送的消息数据: ") + QString::fromStdString(messageData.dump()));
    proxyLog().debug(QStringLiteral("消息数据中的ID: ") + id);
    Json values = ops()->employee();
    values["messageData"] = messageData;
    const SendMessageRequest request(values);
    const Json result = co_await ops()->result(ops()->util.sendMessage(request));
    const auto it = result.find("messageId");
    const QString answered = it != result.end() && it->is_string() ? it->get<QString>() : QString();
    proxyLog().debug(QStringLiteral("远程返回的消息ID: ") + answered);
    if (!answered.isEmpty() && answered != id)
        proxyLog().error(QStringLiteral("严重错误：远程Agent修改了消息ID！期望: ") + id + QStringLiteral(", 实际: ") +
                         answered);
    proxyLog().debug(QStringLiteral("返回消息ID: ") + id);
    co_return id;
}

#define ZORV_REMOTE_VOID(op, Record, extra)                                                                    \
    {                                                                                                          \
        Json values = ops()->employee();                                                                  \
        extra;                                                                                                 \
        const Record request(values);                                                                          \
        co_await ops()->util.op(request);                                                                 \
    }

QCoro::Task<> AgentProxy::interrupt() {
    if (useAgent()) {
        co_await _agent->interrupt();
        co_return;
    }
    ZORV_REMOTE_VOID(interrupt, InterruptRequest, (void)0)
}

QCoro::Task<> AgentProxy::revokeMessage(QString messageId) {
    if (useAgent()) {
        co_await _agent->revokeMessage(messageId);
        co_return;
    }
    ZORV_REMOTE_VOID(revokeMessage, RevokeMessageRequest, values["messageId"] = messageId)
}

QCoro::Task<> AgentProxy::removeMessageFromMemory(QString messageId) {
    if (useAgent()) {
        co_await _agent->removeMessageFromMemory(messageId);
        co_return;
    }
    proxyLog().warn(QStringLiteral("removeMessageFromMemory: 远程模式不支持此操作"));
}

QCoro::Task<> AgentProxy::clearCurrentSession() {
    if (useAgent()) {
        co_await _agent->clearCurrentSession();
        co_return;
    }
    ZORV_REMOTE_VOID(clearSession, ClearSessionRequest, (void)0)
}

QCoro::Task<QList<AgentMessage>> AgentProxy::getSessionMessages() {
    if (useAgent()) {
        QList<AgentMessage> messages = co_await _agent->getSessionMessages();
        co_return messages;
    }
    const GetSessionMessagesRequest request(ops()->employee());
    const Json result = co_await ops()->result(ops()->util.getSessionMessages(request));
    co_return messagesOf(result);
}

QCoro::Task<QList<AgentMessage>> AgentProxy::getMessagesAfterSeq(std::int64_t afterSeq) {
    if (useAgent()) {
        QList<AgentMessage> messages = co_await _agent->getMessagesAfterSeq(_employeeId, afterSeq, 20);
        co_return messages;
    }
    Json values = ops()->employee();
    values["lastSeq"] = afterSeq;
    values["limit"] = 20;
    const GetMessagesAfterSeqRequest request(values);
    const Json result = co_await ops()->result(ops()->util.getMessagesAfterSeq(request));
    co_return messagesOf(result);
}

QCoro::Task<std::int64_t> AgentProxy::getMaxSeq() {
    if (useAgent()) {
        const std::int64_t seq = co_await _agent->getMaxSeq(_employeeId);
        co_return seq;
    }
    const GetSessionMessagesRequest request(ops()->employee());
    const Json result = co_await ops()->result(ops()->util.getMaxSeq(request));
    co_return integerOf(result, "maxSeq");
}

QCoro::Task<std::int64_t> AgentProxy::getClearSeq() {
    if (_isLocalMode)
        co_return 0;
    const GetClearSeqRequest request(ops()->employee());
    const Json result = co_await ops()->result(ops()->util.getClearSeq(request));
    co_return integerOf(result, "clearSeq");
}

QCoro::Task<> AgentProxy::clearClearSeq() {
    if (_isLocalMode)
        co_return;
    ZORV_REMOTE_VOID(clearClearSeq, ClearClearSeqRequest, (void)0)
}

QCoro::Task<> AgentProxy::markAllMessagesAsRead(QString readerDeviceId) {
    if (useAgent()) {
        co_await _agent->markMessagesAsRead(readerDeviceId, _employeeId, std::nullopt);
        co_return;
    }
    ZORV_REMOTE_VOID(markAllMessagesAsRead, MarkAllMessagesAsReadRequest,
                     (values["readerDeviceId"] = readerDeviceId, values["fromDeviceId"] = readerDeviceId))
}

QCoro::Task<std::optional<Json>> AgentProxy::getSessionSummary() {
    if (_isLocalMode) {
        SessionSummaryStore store(DatabaseManager::getInstance(_deviceId));
        const std::optional<SessionSummaryEntity> summary = co_await store.getSummary(_employeeId, _deviceId);
        if (!summary)
            co_return std::nullopt;
        co_return summary->toMap();
    }
    const GetSessionSummaryRequest request(ops()->employee());
    QCoro::Task<Json> call = ops()->util.getSessionSummary(request);
    const Json answer = co_await std::move(call);
    const auto it = answer.find("result");
    if (it == answer.end() || !it->is_object() || it->empty())
        co_return std::nullopt;
    co_return *it;
}

// ---- configuration ----

QCoro::Task<> AgentProxy::setContext(Json contextData) {
    if (useAgent()) {
        co_await _agent->setContext(contextData);
        co_return;
    }
    ZORV_REMOTE_VOID(setContext, SetContextRequest, values["contextData"] = contextData)
}

QCoro::Task<> AgentProxy::setProvider(ProviderConfig config) {
    if (useAgent()) {
        co_await _agent->setProvider(config);
        co_return;
    }
    const Json map = config.toMap();
    ZORV_REMOTE_VOID(setProvider, SetProviderRequest, values["providerConfig"] = map)
    _stateCache.providerConfig = map;
}

std::optional<ProviderConfig> AgentProxy::getProviderConfig() const {
    if (useAgent())
        return _agent->getProviderConfig();
    if (!_stateCache.providerConfig)
        return std::nullopt;
    return ProviderConfig::fromMap(*_stateCache.providerConfig);
}

QCoro::Task<std::optional<ProviderConfig>> AgentProxy::getProviderConfigAsync() {
    if (useAgent()) {
        std::optional<ProviderConfig> config = co_await _agent->getProviderConfigAsync();
        co_return config;
    }
    const GetProviderRequest request(ops()->employee());
    const Json result = co_await ops()->result(ops()->util.getProvider(request));
    const auto it = result.find("providerConfig");
    if (it == result.end() || !it->is_object())
        co_return std::nullopt;
    ProviderConfig config = ProviderConfig::fromMap(*it);
    _stateCache.providerConfig = *it;
    co_return config;
}

QCoro::Task<> AgentProxy::setProject(std::optional<ProjectData> project) {
    proxyLog().info(QStringLiteral("setProject called: employeeId=") + _employeeId + QStringLiteral(", projectUuid=") +
                    nullText(project ? project->projectUuid : std::nullopt) + QStringLiteral(", projectName=") +
                    nullText(project ? project->projectName : std::nullopt) + QStringLiteral(", isLocalMode=") +
                    (_isLocalMode ? u"true"_qs : u"false"_qs));
    if (useAgent()) {
        co_await _agent->setProject(project);
        co_return;
    }
    const Json projectData = project ? project->toMap() : Json(nullptr);
    ZORV_REMOTE_VOID(setProject, SetProjectRequest, values["projectData"] = projectData)
    _stateCache.projectUuid = project ? project->projectUuid : std::nullopt;
    proxyLog().info(QStringLiteral("setProject completed: cached projectUuid=") + nullText(_stateCache.projectUuid));
}

std::optional<QString> AgentProxy::getCurrentProjectUuid() const {
    return useAgent() ? _agent->getCurrentProjectUuid() : _stateCache.projectUuid;
}

QCoro::Task<std::optional<QString>> AgentProxy::getCurrentProjectUuidAsync() {
    if (useAgent()) {
        std::optional<QString> uuid = co_await _agent->getCurrentProjectUuidAsync();
        co_return uuid;
    }
    const GetProjectUuidRequest request(ops()->employee());
    const Json result = co_await ops()->result(ops()->util.getProjectUuid(request));
    const auto it = result.find("projectUuid");
    _stateCache.projectUuid =
        it != result.end() && it->is_string() ? std::optional<QString>(it->get<QString>()) : std::nullopt;
    std::optional<QString> uuid = _stateCache.projectUuid;
    co_return uuid;
}

QCoro::Task<> AgentProxy::setSkills(QList<Json> skills) {
    if (useAgent()) {
        co_await _agent->setSkills(skills);
        co_return;
    }
    ZORV_REMOTE_VOID(setSkills, SetSkillsRequest, values["skills"] = listValue(skills))
}

QCoro::Task<QList<Json>> AgentProxy::getSkillsConfigAsync() {
    if (useAgent()) {
        QList<Json> skills = co_await _agent->getSkillsConfigAsync();
        co_return skills;
    }
    const AgentGetSkillsRequest request(ops()->employee());
    const Json result = co_await ops()->result(ops()->util.getSkills(request));
    co_return mapList(result, "skills");
}

QCoro::Task<> AgentProxy::setMcpConfigs(QList<Json> configs) {
    if (useAgent()) {
        co_await _agent->setMcpConfigs(configs);
        co_return;
    }
    ZORV_REMOTE_VOID(setMcpConfigs, SetMcpConfigsRequest, values["mcpConfigs"] = listValue(configs))
}

QCoro::Task<QList<Json>> AgentProxy::getMcpConfigsAsync() {
    if (useAgent()) {
        QList<Json> configs = co_await _agent->getMcpConfigsAsync();
        co_return configs;
    }
    const GetMcpConfigsRequest request(ops()->employee());
    const Json result = co_await ops()->result(ops()->util.getMcpConfigs(request));
    co_return mapList(result, "mcpConfigs");
}

void AgentProxy::clearRemoteCacheConfig(const QString &configType) {
    if (configType == QLatin1String("provider"))
        _stateCache.providerConfig.reset();
    else if (configType == QLatin1String("project"))
        _stateCache.projectUuid.reset();
}

void AgentProxy::updateRemoteCache(std::optional<Json> providerConfig, std::optional<QString> projectUuid,
                                   std::optional<Json>) {
    if (providerConfig)
        _stateCache.providerConfig = std::move(providerConfig);
    if (projectUuid)
        _stateCache.projectUuid = std::move(projectUuid);
}

// ---- confirmations and permissions ----

std::optional<AgentConfirmRequest> AgentProxy::getPendingConfirmRequest() const {
    return useAgent() ? _agent->getPendingConfirmRequest() : std::nullopt;
}

QCoro::Task<std::optional<AgentConfirmRequest>> AgentProxy::getPendingConfirmRequestAsync() {
    if (useAgent()) {
        std::optional<AgentConfirmRequest> request = co_await _agent->getPendingConfirmRequestAsync();
        co_return request;
    }
    const GetPendingConfirmRequest request(ops()->employee());
    const Json result = co_await ops()->result(ops()->util.getPendingConfirm(request));
    const auto it = result.find("request");
    if (it == result.end() || it->is_null())
        co_return std::nullopt;
    co_return AgentConfirmRequest::fromMap(*it);
}

QCoro::Task<> AgentProxy::respondToConfirm(QString requestId, QString selectedOption) {
    if (useAgent()) {
        co_await _agent->respondToConfirm(requestId, selectedOption);
        co_return;
    }
    ZORV_REMOTE_VOID(respondConfirm, RespondConfirmRequest,
                     (values["requestId"] = requestId, values["selectedOption"] = selectedOption))
}

std::optional<AgentPermissionRequest> AgentProxy::getPendingPermissionRequest() const {
    return useAgent() ? _agent->getPendingPermissionRequest() : std::nullopt;
}

QCoro::Task<std::optional<AgentPermissionRequest>> AgentProxy::getPendingPermissionRequestAsync() {
    if (useAgent()) {
        std::optional<AgentPermissionRequest> request = co_await _agent->getPendingPermissionRequestAsync();
        co_return request;
    }
    const GetPendingPermissionRequest request(ops()->employee());
    const Json result = co_await ops()->result(ops()->util.getPendingPermission(request));
    const auto it = result.find("request");
    if (it == result.end() || it->is_null())
        co_return std::nullopt;
    co_return AgentPermissionRequest::fromMap(*it);
}

QCoro::Task<> AgentProxy::respondToPermission(QString requestId, PermissionDecision decision,
                                              PermissionApprovalScope scope, std::optional<QString> customPattern) {
    if (useAgent()) {
        co_await _agent->respondToPermission(requestId, decision, customPattern, scope);
        co_return;
    }
    ZORV_REMOTE_VOID(respondPermission, RespondPermissionRequest,
                     (values["requestId"] = requestId, values["decision"] = permissionDecisionName(decision),
                      values["scope"] = permissionApprovalScopeName(scope),
                      values["customPattern"] = customPattern ? Json(*customPattern) : Json(nullptr)))
}

// ---- to-do topics and specs ----

#define ZORV_REMOTE_LIST(op, Record, key, extra)                                                               \
    {                                                                                                          \
        Json values = ops()->employee();                                                                  \
        extra;                                                                                                 \
        const Record request(values);                                                                          \
        const Json result = co_await ops()->result(ops()->util.op(request));                        \
        co_return mapList(result, key);                                                                        \
    }
#define ZORV_LOCAL(call)                                                                                       \
    if (useAgent()) {                                                                                          \
        co_await _agent->call;                                                                                 \
        co_return;                                                                                             \
    }
#define ZORV_LOCAL_LIST(call)                                                                                  \
    if (useAgent()) {                                                                                          \
        QList<Json> list = co_await _agent->call;                                                              \
        co_return list;                                                                                        \
    }

QCoro::Task<QList<Json>> AgentProxy::getCurrentTopics() {
    ZORV_LOCAL_LIST(getCurrentTopics())
    ZORV_REMOTE_LIST(getCurrentTopics, GetCurrentTopicsRequest, "topics", (void)0)
}

QCoro::Task<QList<Json>> AgentProxy::getPendingTopics() {
    ZORV_LOCAL_LIST(getPendingTopics())
    ZORV_REMOTE_LIST(getPendingTopics, GetPendingTopicsRequest, "topics", (void)0)
}

QCoro::Task<QList<Json>> AgentProxy::getCompletedTopics(std::int64_t limit) {
    ZORV_LOCAL_LIST(getCompletedTopics(limit))
    ZORV_REMOTE_LIST(getCompletedTopics, GetCompletedTopicsRequest, "topics", values["limit"] = limit)
}

QCoro::Task<QList<Json>> AgentProxy::getTaskItemsByTopic(QString topicId) {
    ZORV_LOCAL_LIST(getTaskItemsByTopic(topicId))
    ZORV_REMOTE_LIST(getTaskItemsByTopic, GetTaskItemsByTopicRequest, "tasks", values["topicId"] = topicId)
}

QCoro::Task<> AgentProxy::updateTopicContent(QString topicId, std::optional<QString> title,
                                             std::optional<QString> description) {
    ZORV_LOCAL(updateTopicContent(topicId, title, description))
    ZORV_REMOTE_VOID(updateTopicContent, UpdateTopicContentRequest, ({
                         values["topicId"] = topicId;
                         if (title)
                             values["title"] = *title;
                         if (description)
                             values["description"] = *description;
                     }))
}

QCoro::Task<Json> AgentProxy::addTaskItem(QString topicId, QString title, QString content) {
    if (useAgent()) {
        Json item = co_await _agent->addTaskItem(topicId, title, content);
        co_return item;
    }
    Json values = ops()->employee();
    values["topicId"] = topicId;
    values["title"] = title;
    values["content"] = content;
    const AddTaskItemRequest request(values);
    const Json result = co_await ops()->result(ops()->util.addTaskItem(request));
    const auto it = result.find("task");
    if (it == result.end() || !it->is_object())
        throw std::runtime_error("添加任务失败: 对方没有答复任务");
    co_return *it;
}

QCoro::Task<> AgentProxy::updateTopicStatus(QString topicId, QString status) {
    ZORV_LOCAL(updateTopicStatus(topicId, status))
    ZORV_REMOTE_VOID(updateTopicStatus, UpdateTopicStatusRequest,
                     (values["topicId"] = topicId, values["status"] = status))
}

QCoro::Task<> AgentProxy::deleteTopic(QString topicId) {
    ZORV_LOCAL(deleteTopic(topicId))
    ZORV_REMOTE_VOID(deleteTopic, DeleteTopicRequest, values["topicId"] = topicId)
}

QCoro::Task<> AgentProxy::clearCompletedTopics() {
    ZORV_LOCAL(clearCompletedTopics())
    ZORV_REMOTE_VOID(clearCompletedTopics, ClearCompletedTopicsRequest, (void)0)
}

QCoro::Task<> AgentProxy::updateTaskItemStatus(QString taskId, QString status) {
    ZORV_LOCAL(updateTaskItemStatus(taskId, status))
    ZORV_REMOTE_VOID(updateTaskItemStatus, UpdateTaskItemStatusRequest,
                     (values["taskId"] = taskId, values["status"] = status))
}

QCoro::Task<> AgentProxy::deleteTaskItem(QString taskId) {
    ZORV_LOCAL(deleteTaskItem(taskId))
    ZORV_REMOTE_VOID(deleteTaskItem, DeleteTaskItemRequest, values["taskId"] = taskId)
}

QCoro::Task<QList<Json>> AgentProxy::getActiveSpecs() {
    ZORV_LOCAL_LIST(getActiveSpecs())
    ZORV_REMOTE_LIST(getActiveSpecs, GetActiveSpecsRequest, "specs", (void)0)
}

QCoro::Task<QList<Json>> AgentProxy::getCompletedSpecs(std::int64_t limit) {
    ZORV_LOCAL_LIST(getCompletedSpecs(limit))
    ZORV_REMOTE_LIST(getCompletedSpecs, GetCompletedSpecsRequest, "specs", values["limit"] = limit)
}

QCoro::Task<> AgentProxy::updateSpecStatus(QString specId, QString status) {
    ZORV_LOCAL(updateSpecStatus(specId, status))
    ZORV_REMOTE_VOID(updateSpecStatus, UpdateSpecStatusRequest, (values["specId"] = specId, values["status"] = status))
}

QCoro::Task<> AgentProxy::updateSpecContent(QString specId, QString content) {
    ZORV_LOCAL(updateSpecContent(specId, content))
    ZORV_REMOTE_VOID(updateSpecContent, UpdateSpecContentRequest,
                     (values["specId"] = specId, values["content"] = content))
}

QCoro::Task<> AgentProxy::deleteSpec(QString specId) {
    ZORV_LOCAL(deleteSpec(specId))
    ZORV_REMOTE_VOID(deleteSpec, DeleteSpecRequest, values["specId"] = specId)
}

// ---- files ----

DirectoryListingResult AgentProxy::listLocalDirectory(const QString &path) {
    DirectoryListingResult listing;
    const QFileInfo root(path);
    if (!root.isDir()) {
        listing.error = QStringLiteral("目录不存在");
        return listing;
    }
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString full = entry.filePath();
        const QString name = full.section(QLatin1Char('/'), -1);
        if (name.isEmpty())
            continue;
        if (!entry.exists() && !entry.isSymLink()) {
            proxyLog().debug(QStringLiteral("failed to stat directory entry, skipping: ") + full);
            continue;
        }
        DirectoryItem item;
        item.name = name;
        item.path = full;
        item.isDirectory = entry.isDir() && !entry.isSymLink();
        item.size = entry.size();
        item.modified = entry.lastModified().toUTC().toString(Qt::ISODateWithMs);
        listing.items.append(std::move(item));
    }
    std::stable_sort(listing.items.begin(), listing.items.end(), [](const DirectoryItem &a, const DirectoryItem &b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return a.name.toLower() < b.name.toLower();
    });
    return listing;
}

QCoro::Task<DirectoryListingResult> AgentProxy::listDirectory(QString path) {
    if (_isLocalMode)
        co_return listLocalDirectory(path);
    Json values = ops()->employee();
    values["path"] = path;
    const ListDirectoryRequest request(values);
    const Json result = co_await ops()->result(ops()->util.listDirectory(request));
    co_return DirectoryListingResult::fromMap(result);
}

QCoro::Task<PathExistsResult> AgentProxy::checkPathExists(QString path) {
    if (_isLocalMode) {
        const QFileInfo info(path);
        PathExistsResult result;
        result.isDirectory = info.isDir();
        result.exists = info.exists();
        co_return result;
    }
    Json values = ops()->employee();
    values["path"] = path;
    const CheckPathExistsRequest request(values);
    const Json result = co_await ops()->result(ops()->util.checkPathExists(request));
    co_return PathExistsResult::fromMap(result);
}

QCoro::Task<FileOpResult> AgentProxy::createDirectory(QString path) {
    if (_isLocalMode) {
        FileOpResult result;
        result.success = QDir().mkpath(path);
        if (!result.success)
            result.error = QStringLiteral("无法创建目录: ") + path;
        co_return result;
    }
    Json values = ops()->employee();
    values["path"] = path;
    const CreateDirectoryRequest request(values);
    const Json result = co_await ops()->result(ops()->util.createDirectory(request));
    co_return FileOpResult::fromMap(result);
}

QCoro::Task<QList<Json>> AgentProxy::getFileOperations() {
    ZORV_LOCAL_LIST(getFileOperations(50, 0))
    ZORV_REMOTE_LIST(getFileOperations, GetFileOperationsRequest, "operations",
                     (values["limit"] = 50, values["offset"] = 0))
}

QCoro::Task<> AgentProxy::clearFileOperations() {
    ZORV_LOCAL(clearFileOperations())
    ZORV_REMOTE_VOID(clearFileOperations, ClearFileOperationsRequest, (void)0)
}

#undef ZORV_REMOTE_VOID
#undef ZORV_REMOTE_LIST
#undef ZORV_LOCAL
#undef ZORV_LOCAL_LIST

} // namespace zorv::pilot
