// The wiring every local agent receives, and the fan-out of its events.
#include "zorvpilot/device/device_agent_manager.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/adapter/llm_chat_adapter.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/agent/impl/agent_impl.h"
#include "zorvpilot/agent/tool/builtin/schedule_sub_agent_tools.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/device_notification_manager.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/persistence/stores/sync_watermark_store.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/service/scheduled_task_manager.h"
#include "zorvpilot/utils/logger.h"

#include <QUuid>

namespace zorv::pilot {

namespace {

const Logger &wiringLog() {
    static const Logger logger(QStringLiteral("DeviceAgentManager"));
    return logger;
}

std::optional<QString> textIn(const Json &data, const char *key) {
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}

std::optional<LanMessageType> lanTypeOf(AgentEventType type) {
    switch (type) {
    case AgentEventType::agentStatusChanged:
        return LanMessageType::agentStatusChanged;
    case AgentEventType::messageStatusChanged:
    case AgentEventType::messageStarted:
        return LanMessageType::agentMessageStatusChanged;
    case AgentEventType::messageReadStatusChanged:
        return LanMessageType::agentMessageReadStatusChanged;
    case AgentEventType::toolCallStart:
        return LanMessageType::toolCallStart;
    case AgentEventType::toolCallResult:
        return LanMessageType::toolCallResult;
    case AgentEventType::toolPermissionRequest:
    case AgentEventType::toolPermissionResponse:
        return LanMessageType::agentPermissionChanged;
    case AgentEventType::confirmRequest:
    case AgentEventType::confirmResponse:
        return LanMessageType::agentConfirmChanged;
    case AgentEventType::sessionCleared:
        return LanMessageType::agentSessionCleared;
    case AgentEventType::sessionSummaryChanged:
        return LanMessageType::agentSessionSummaryChanged;
    case AgentEventType::todoTopicChanged:
    case AgentEventType::todoTaskItemChanged:
        return LanMessageType::agentTodoChanged;
    case AgentEventType::specChanged:
        return LanMessageType::agentSpecChanged;
    case AgentEventType::configChanged:
        return LanMessageType::agentConfigChanged;
    case AgentEventType::tokenUsageUpdated:
        return LanMessageType::agentTokenUsageUpdated;
    case AgentEventType::streamDelta:
    case AgentEventType::thinkingDelta:
    case AgentEventType::llmRetrying:
    case AgentEventType::unknown:
        return std::nullopt;
    }
    return std::nullopt;
}

QString permissionCounts(const PermissionConfig &config) {
    return QString::number(config.whitelist.size()) + QStringLiteral(" whitelist, ") +
           QString::number(config.blacklist.size()) + QStringLiteral(" blacklist rules)");
}

} // namespace

QString DeviceAgentManager::parseScheduleType(const QString &schedule) {
    return schedule.contains(u' ') || schedule.contains(u'*') ? QStringLiteral("cron") : QStringLiteral("interval");
}

// ---- wiring ----

void DeviceAgentManager::setupAdapter(LlmChatAdapter &adapter, const QString &employeeId) {
    adapter.configurePersistence(_deviceId, &MessageStoreService::getInstance(_deviceId));
    const QString self = _deviceId;
    adapter.onSessionCleared = [self](QString employee, std::int64_t maxSeq) -> QCoro::Task<> {
        if (maxSeq > 0) {
            SyncWatermarkStore watermarks(DatabaseManager::getInstance(self));
            fireAndForget(watermarks.setClearSeq(employee, maxSeq, self));
            fireAndForget(watermarks.resetLastSeq(employee, maxSeq, self, true));
        }
        DeviceStateHolder::getInstance(self).notificationHub().markAllAsRead(employee);
        DeviceNotificationManager::getInstance(self).clearLatestMessageCache(employee);
        co_return;
    };
    adapter.onStreamEnd = [self, employeeId](const QString &, const std::optional<QString> &) {
        DeviceStateHolder::getInstance(self).notificationHub().onAgentStatusChanged(employeeId, QStringLiteral("idle"));
    };
}

void DeviceAgentManager::injectScheduleTaskCallbacks(AgentImpl &agent, const QString &employeeId) {
    const std::shared_ptr<ScheduleTaskTool> tool =
        std::dynamic_pointer_cast<ScheduleTaskTool>(agent.toolRegistry().getTool(QStringLiteral("schedule_task")));
    if (!tool)
        return;
    const std::weak_ptr<bool> alive = _alive;
    tool->onCreateTask = [this, alive, employeeId](Json request) -> QCoro::Task<Json> {
        if (alive.expired())
            throw std::runtime_error("scheduled task service is gone");
        AiScheduledTaskEntity task;
        task.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        task.employeeId = employeeId;
        task.name = textIn(request, "name").value_or(QStringLiteral("Scheduled task"));
        const std::optional<QString> schedule = textIn(request, "schedule");
        if (!schedule)
            throw std::invalid_argument("schedule is required");
        task.scheduleType = parseScheduleType(*schedule);
        task.scheduleExpression = *schedule;
        task.repeatType = textIn(request, "repeatType").value_or(QStringLiteral("recurring"));
        Json config = Json::object();
        config["action"] = "sendMessage";
        config["message"] = textIn(request, "message").value_or(QString());
        task.taskConfig = QString::fromStdString(config.dump());
        task.taskType = textIn(request, "taskType").value_or(QStringLiteral("reminder"));
        task.enabled = 1;
        task.deleted = 0;
        task.consecutiveFailures = 0;
        task.maxConsecutiveFailures = 5;
        task.sortOrder = 0;
        const AiScheduledTaskEntity stored = co_await scheduledTaskManager().createTask(task);
        Json answer = Json::object();
        answer["taskId"] = stored.uuid;
        answer["name"] = stored.name;
        answer["taskType"] = stored.taskType;
        answer["schedule"] = stored.scheduleExpression;
        answer["nextExecutionAt"] = stored.nextExecutionAt ? Json(stored.nextExecutionAt->toLocal().toIso8601String())
                                                           : Json(nullptr);
        co_return answer;
    };
    tool->onListTasks = [this, alive, employeeId]() -> QCoro::Task<QList<Json>> {
        QList<Json> list;
        if (alive.expired())
            co_return list;
        const QList<AiScheduledTaskEntity> tasks = co_await scheduledTaskManager().getTasks(employeeId);
        for (const AiScheduledTaskEntity &task : tasks) {
            Json row = Json::object();
            row["taskId"] = task.uuid;
            row["name"] = task.name;
            row["schedule"] = task.scheduleExpression;
            row["nextExecutionAt"] =
                task.nextExecutionAt ? Json(task.nextExecutionAt->toLocal().toIso8601String()) : Json(nullptr);
            row["enabled"] = task.enabled == 1 && task.deleted == 0;
            list.append(row);
        }
        co_return list;
    };
    tool->onCancelTask = [this, alive](QString taskId) -> QCoro::Task<bool> {
        if (alive.expired())
            co_return false;
        try {
            co_await scheduledTaskManager().deleteTask(taskId);
            co_return true;
        } catch (const std::exception &error) {
            wiringLog().debug(QStringLiteral("cancelTask failed: ") + QString::fromUtf8(error.what()));
        }
        co_return false;
    };
    wiringLog().info(QStringLiteral("ScheduleTaskTool callbacks injected for ") + employeeId);
}

void DeviceAgentManager::injectPermissionConfig(AgentImpl &agent, const AiEmployeeEntity &employee) {
    const std::shared_ptr<ToolPermissionManager> permissions = agent.permissionManager();
    if (!permissions)
        return;
    if (employee.permissionConfig && !employee.permissionConfig->isEmpty()) {
        auto config = std::make_shared<const PermissionConfig>(PermissionConfig::fromJsonString(*employee.permissionConfig));
        permissions->configure(config);
        wiringLog().info(QStringLiteral("Permission config injected for ") + employee.uuid + QStringLiteral(" (") +
                         permissionCounts(*config));
    }
    const QString self = _deviceId;
    const QString uuid = employee.uuid;
    permissions->setOnConfigChanged([self, uuid](PermissionConfig config) -> QCoro::Task<> {
        try {
            EmployeeManager &employees = EmployeeManager::getInstance(self);
            std::optional<AiEmployeeEntity> fresh = co_await employees.getEmployee(uuid);
            if (fresh) {
                fresh->permissionConfig = config.toJsonString();
                fresh->updateTime = Moment::now();
                co_await employees.updateEmployee(*fresh);
                wiringLog().info(QStringLiteral("Permission config saved for ") + uuid);
            }
        } catch (const std::exception &error) {
            wiringLog().debug(QStringLiteral("Failed to save permission config: ") + QString::fromUtf8(error.what()));
        }
    });
}

void DeviceAgentManager::reloadPermissionConfig(const QString &employeeId, const AiEmployeeEntity &employee) {
    const std::shared_ptr<AgentImpl> agent = getLocalAgent(employeeId);
    if (!agent || !employee.permissionConfig || employee.permissionConfig->isEmpty() || !agent->permissionManager())
        return;
    auto config = std::make_shared<const PermissionConfig>(PermissionConfig::fromJsonString(*employee.permissionConfig));
    agent->permissionManager()->configure(config);
    wiringLog().info(QStringLiteral("Permission config reloaded for ") + employeeId + QStringLiteral(" (") +
                     permissionCounts(*config));
}

// ---- fan-out ----

bool DeviceAgentManager::lanConnected() const {
    LanClientServiceImpl *client = DeviceConnectionManager::getInstance(_deviceId).lanClient();
    return client && client->isConnected();
}

void DeviceAgentManager::sendLan(LanMessageType type, Json content) {
    LanClientServiceImpl *client = DeviceConnectionManager::getInstance(_deviceId).lanClient();
    if (!client || !client->isConnected())
        return;
    LanMessage message;
    message.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    message.type = type;
    message.fromId = _deviceId;
    message.topic = _topic;
    message.content = QString::fromStdString(content.dump());
    client->sendLanMessage(message);
}

void DeviceAgentManager::subscribeAgentEvents(const QString &employeeId, const std::shared_ptr<AgentImpl> &agent) {
    const std::weak_ptr<bool> alive = _alive;
    const std::weak_ptr<AgentImpl> weakAgent = agent;
    _agentEventSubscriptions[employeeId] = agent->onEvent().subscribe([this, alive, employeeId, weakAgent](const AgentEvent &e) {
        if (!alive.expired())
            handleLocalAgentEvent(employeeId, weakAgent, e);
    });
}

void DeviceAgentManager::handleLocalAgentEvent(const QString &employeeId, const std::weak_ptr<AgentImpl> &agent,
                                               const AgentEvent &event) {
    fireAndForget(broadcastAgentEvent(employeeId, event));
    AgentEvent forwarded;
    forwarded.type = event.type;
    forwarded.data = event.data;
    forwarded.employeeId = employeeId;
    forwarded.fromDeviceId = _deviceId;
    DeviceStateHolder::getInstance(_deviceId).onAgentEvent().send(forwarded);
    DeviceNotificationManager &notifications = DeviceNotificationManager::getInstance(_deviceId);
    const Json &data = event.data;
    const std::optional<QString> requestId = textIn(data, "requestId");
    switch (event.type) {
    case AgentEventType::messageStatusChanged: {
        const std::optional<QString> status = textIn(data, "status");
        const std::optional<QString> messageId = textIn(data, "messageId");
        if (status == QStringLiteral("queued") && messageId) {
            const auto metadata = data.find("metadata");
            const bool scheduled = metadata != data.end() && metadata->is_object() &&
                                   textIn(*metadata, "trigger") == QStringLiteral("scheduled_task");
            const std::optional<QString> content = textIn(data, "content");
            if (!scheduled && content && !content->isEmpty()) {
                AgentMessage message;
                message.id = *messageId;
                message.role = textIn(data, "role").value_or(QStringLiteral("user"));
                message.type = textIn(data, "type").value_or(QStringLiteral("text"));
                message.content = content;
                message.createdAt = Moment::now();
                message.status = status;
                Json copy = data;
                copy["deviceId"] = _deviceId;
                message.metadata = copy;
                DeviceStateHolder::getInstance(_deviceId).notificationHub().onLocalMessage(employeeId, message);
                notifications.updateLatestMessageCache(employeeId, _deviceId, message);
            }
        } else if (status == QStringLiteral("completed")) {
            fireAndForget(completedReply(employeeId, agent, data));
        }
        break;
    }
    case AgentEventType::toolPermissionRequest:
        if (requestId)
            notifications.onPermissionRequested(employeeId, _deviceId, QString::fromStdString(data.dump()));
        break;
    case AgentEventType::toolPermissionResponse:
        if (requestId)
            notifications.onPermissionResponded(employeeId, _deviceId, *requestId);
        break;
    case AgentEventType::confirmRequest:
        if (requestId)
            notifications.onConfirmRequested(QString::fromStdString(data.dump()), employeeId, _deviceId);
        break;
    case AgentEventType::confirmResponse:
        if (requestId)
            notifications.onConfirmResponded(employeeId, _deviceId, *requestId);
        break;
    default:
        break;
    }
}

QCoro::Task<> DeviceAgentManager::completedReply(QString employeeId, std::weak_ptr<AgentImpl> weakAgent, Json data) {
    const std::weak_ptr<bool> alive = _alive;
    try {
        const std::shared_ptr<AgentImpl> agent = weakAgent.lock();
        if (!agent)
            co_return;
        const QList<AgentMessage> tail = co_await agent->getSessionMessagesByUserCount(1);
        if (tail.isEmpty() || alive.expired())
            co_return;
        const AgentMessage *chosen = &tail.last();
        for (qsizetype i = tail.size() - 1; i >= 0; --i)
            if (tail[i].role == QLatin1String("assistant")) {
                chosen = &tail[i];
                break;
            }
        AgentMessage latest;
        latest.id = chosen->id;
        latest.role = chosen->role;
        latest.type = chosen->type;
        latest.content = chosen->content;
        latest.createdAt = chosen->createdAt;
        latest.status = textIn(data, "status");
        Json metadata = chosen->metadata && chosen->metadata->is_object() ? *chosen->metadata : Json::object();
        metadata["deviceId"] = _deviceId;
        latest.metadata = metadata;
        DeviceStateHolder::getInstance(_deviceId).notificationHub().onLocalMessage(employeeId, latest);
        DeviceNotificationManager::getInstance(_deviceId).updateLatestMessageCache(employeeId, _deviceId, latest);
        if (!lanConnected())
            co_return;
        Json sent = data;
        sent["messageId"] = latest.id;
        sent["createdAt"] = latest.createdAt.toLocal().toIso8601String();
        sent["role"] = latest.role;
        sent["content"] = latest.content ? Json(*latest.content) : Json(nullptr);
        sent["type"] = latest.type;
        sent["metadata"] = metadata;
        Json content = Json::object();
        content["employeeId"] = employeeId;
        content["type"] = "messageStatusChanged";
        content["data"] = sent;
        sendLan(LanMessageType::agentMessageStatusChanged, content);
        fireAndForget(broadcastSessionSummary(employeeId));
    } catch (const std::exception &error) {
        wiringLog().debug(QStringLiteral("getSessionMessagesByUserCount failed: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> DeviceAgentManager::broadcastAgentEvent(QString employeeId, AgentEvent event) {
    if (!lanConnected())
        co_return;
    const std::optional<LanMessageType> type = lanTypeOf(event.type);
    if (!type)
        co_return;
    Json data = event.data;
    if (event.type == AgentEventType::sessionSummaryChanged) {
        SessionSummaryStore summaries(DatabaseManager::getInstance(_deviceId));
        const std::optional<SessionSummaryEntity> summary = co_await summaries.getSummary(employeeId, _deviceId);
        if (summary)
            data["summary"] = summary->toMap();
    }
    Json content = Json::object();
    content["employeeId"] = employeeId;
    content["type"] = agentEventTypeName(event.type);
    content["data"] = data;
    sendLan(*type, content);
}

QCoro::Task<> DeviceAgentManager::broadcastSessionSummary(QString employeeId) {
    if (!lanConnected())
        co_return;
    SessionSummaryStore summaries(DatabaseManager::getInstance(_deviceId));
    const std::optional<SessionSummaryEntity> summary = co_await summaries.getSummary(employeeId, _deviceId);
    Json content = Json::object();
    content["employeeId"] = employeeId;
    content["summary"] = summary ? summary->toMap() : Json(nullptr);
    sendLan(LanMessageType::agentSessionSummaryChanged, content);
}

QCoro::Task<> DeviceAgentManager::onUnreceivedMessagesBatch(QString employeeId, QString fromDeviceId,
                                                            QList<Json> messages) {
    if (messages.isEmpty())
        co_return;
    wiringLog().info(QStringLiteral("收到来自设备 ") + fromDeviceId + QStringLiteral(" 的广播消息通知（员工: ") + employeeId +
                     QStringLiteral(", ") + QString::number(messages.size()) + QStringLiteral(" 条）"));
    QList<AgentMessage> read;
    for (const Json &map : messages)
        read.append(AgentMessage::fromMap(map));
    AgentNotificationHub &hub = DeviceStateHolder::getInstance(_deviceId).notificationHub();
    for (const AgentMessage &message : read)
        if (message.role == QLatin1String("assistant"))
            hub.onRemoteMessage(employeeId, fromDeviceId, message);
    const AgentMessage *latest = &read.first();
    for (const AgentMessage &message : read)
        if (message.createdAt.microsecondsSinceEpoch() >= latest->createdAt.microsecondsSinceEpoch())
            latest = &message;
    DeviceNotificationManager::getInstance(_deviceId).updateLatestMessageCache(employeeId, fromDeviceId, *latest);
    const std::shared_ptr<CachedAgentProxy> proxy = getAgentProxy(employeeId);
    if (!proxy) {
        wiringLog().debug(QStringLiteral("未找到代理，跳过增量同步: employeeId=") + employeeId);
        co_return;
    }
    try {
        co_await proxy->syncWithRemote();
        wiringLog().debug(QStringLiteral("增量同步完成: employeeId=") + employeeId);
    } catch (const std::exception &error) {
        wiringLog().debug(QStringLiteral("增量同步失败: employeeId=") + employeeId + QStringLiteral(", ") +
                          QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> DeviceAgentManager::backgroundSyncRemoteProxy(QString key, QString employeeId, QString deviceId,
                                                            std::shared_ptr<CachedAgentProxy> proxy) {
    if (_backgroundSyncKeys.contains(key))
        co_return;
    _backgroundSyncKeys.insert(key);
    const std::weak_ptr<bool> alive = _alive;
    try {
        // Pushing this device's employee record to the owner belongs to the data sync
        // manager, which this device does not have yet.
        wiringLog().debug(QStringLiteral("syncEmployeeToDevice: 无数据同步管理器 (") + employeeId + QStringLiteral(" -> ") +
                          deviceId + QStringLiteral(")"));
        co_await proxy->syncFromRemote();
    } catch (const std::exception &error) {
        wiringLog().debug(QStringLiteral("后台同步远程代理失败: ") + QString::fromUtf8(error.what()));
    }
    if (!alive.expired())
        _backgroundSyncKeys.remove(key);
}

} // namespace zorv::pilot
