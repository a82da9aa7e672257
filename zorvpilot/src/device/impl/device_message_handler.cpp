/*
 * Routes each incoming LAN message of one device to the code that acts on it. handleMessage first
 * broadcasts the raw message, then picks a handler by type: RPC traffic goes to the connection's
 * server or client, agent events go through handleAgentEvent, and summaries, batches, system
 * texts, device events and file metadata have their own paths. The handlers update in-memory state
 * such as the notification hub, the caches and the agent proxies at once, and start database work
 * in the background. The per-device singletons, looked up by _deviceId, are the state they share.
 * Errors from decoding a message are caught and logged, so one bad message does not stop the next.
 */
#include "zorvpilot/device/device_message_handler.h"
#include "zorvpilot/device/device_rpc_handler.h"

#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_agent_manager.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/agent/entity/chat_message.h"
#include "zorvpilot/device/app_context.h"
#include "zorvpilot/device/device_background_work.h"
#include "zorvpilot/agent/entity/agent_message.h"
#include "zorvpilot/agent/notification/agent_notification_hub.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/device_notification_manager.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/device/employee_online_tracker.h"
#include "zorvpilot/entity/file_meta_message.h"
#include "zorvpilot/entity/lan_device_info.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/entities/session_summary_entity.h"
#include "zorvpilot/persistence/entities/spec_item_entity.h"
#include "zorvpilot/persistence/entities/todo_task_item_entity.h"
#include "zorvpilot/persistence/entities/todo_topic_entity.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/persistence/stores/spec_store.h"
#include "zorvpilot/persistence/stores/todo_store.h"
#include "zorvpilot/service/session_manager.h"
#include "zorvpilot/rpc/remote_call_manager.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/utils/logger.h"

#include <QUuid>

namespace zorv::pilot {
namespace {

// A function-local static is built on first use, so it does not depend on the initialisation order
// of globals in other translation units.
const Logger &handlerLog() {
    static const Logger log(QStringLiteral("DeviceMessageHandler"));
    return log;
}

// Meant for catch blocks, where std::current_exception() refers to the error being handled.
QString errorText(std::exception_ptr error) { return rpcErrorText(std::move(error)); }

// The content as a JSON object; a missing content counts as "{}".
Json contentObject(const LanMessage &message) {
    // Only an absent content gets the default; a content that is present but empty goes to the
    // parser as it is.
    Json decoded = parseOutsideJson(message.content.value_or(QStringLiteral("{}")));
    // An array, number or string at the top level throws here. Callers decode inside their own try
    // block, so the message ends as one log line.
    if (!decoded.is_object())
        throw std::invalid_argument("the content is not a JSON object");
    return decoded;
}

// Gives nullopt for a missing key and for a value of another type, so callers treat both alike.
// The number 5 under the key yields nullopt, not "5", while an empty string is returned as
// present.
std::optional<QString> textMember(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Decides routing only: handleAgentEvent takes the event type from the content's "type" member,
// not from the LAN type. A new agent event type has to be listed here, otherwise handleMessage
// drops it after the raw broadcast.
bool isAgentEventLanType(LanMessageType type) {
    switch (type) {
    case LanMessageType::agentStatusChanged:
    case LanMessageType::agentMessageStatusChanged:
    case LanMessageType::agentMessageReadStatusChanged:
    case LanMessageType::toolCallStart:
    case LanMessageType::toolCallResult:
    case LanMessageType::agentPermissionChanged:
    case LanMessageType::agentSessionCleared:
    case LanMessageType::agentConfirmChanged:
    case LanMessageType::agentTodoChanged:
    case LanMessageType::agentSpecChanged:
    case LanMessageType::agentConfigChanged:
    case LanMessageType::agentTokenUsageUpdated:
        return true;
    default:
        return false;
    }
}

// Stores a peer's chat file message unless its id names a message of another conversation.
QCoro::Task<> storeFileMessage(QString deviceId, ChatMessage message, QString fileName) {
    // The parameters are values because the coroutine outlives its caller: handleFileMessage
    // returns while the query may still be pending. Catching everything here turns a failure into
    // a warning instead of an exception in the background task.
    try {
        MessageStoreService &store = MessageStoreService::getInstance(deviceId);
        // The shared_ptr lives in the coroutine frame and so keeps the database object alive
        // across the awaits below.
        const std::shared_ptr<SqliteDatabase> db = DatabaseManager::getInstance(deviceId).db();
        // COALESCE turns a NULL device_id into an empty string, which matches value_or(QString())
        // on the message side of the comparison.
        const SqlRows owners = co_await db->query(
            QStringLiteral("SELECT employee_id, COALESCE(device_id, '') FROM messages WHERE uuid = ?"), sqlArgs(message.id));
        // No rows means the id is new and the loop is skipped. A row for the same employee and
        // device also passes and is left to addMessage. With a stored row (e1, d1), a message for
        // (e1, d2) with that id is refused, so a peer cannot reach another conversation by reusing
        // an id.
        for (const SqlRow &owner : owners) {
            if (owner.at(0).toText() != message.employeeId || owner.at(1).toText() != message.deviceId.value_or(QString())) {
                handlerLog().warn(QStringLiteral("文件消息持久化失败: 消息 id 已属于另一个会话: ") + message.id);
                co_return;
            }
        }
        co_await store.addMessage(deviceId, message);
        handlerLog().debug(QStringLiteral("文件消息已持久化: ") + fileName);
    } catch (...) {
        handlerLog().warn(QStringLiteral("文件消息持久化失败: ") + errorText(std::current_exception()));
    }
}

} // namespace

// A registered AppContext supplies the handler; otherwise one is kept per device id in the map.
// Both lookups are by id, so an id that gains a context later is served by the context's handler
// from then on, and settings made through updateConfig stay with the object they were made on.
DeviceMessageHandler &DeviceMessageHandler::getInstance(const QString &deviceId) {
    if (const AppContext *context = AppContext::get(deviceId))
        return *context->messageHandler;
    static InstanceMap<DeviceMessageHandler> instances;
    return instances.get(deviceId, [&] { return new DeviceMessageHandler(deviceId); });
}

DeviceMessageHandler::DeviceMessageHandler(QString deviceId) : _deviceId(std::move(deviceId)) {}

// A nullopt argument leaves the stored value alone, so name and topic can be set separately.
// Passing nullopt therefore cannot clear a value. Both are used in the answer that
// handleDeviceInfoRequest sends.
void DeviceMessageHandler::updateConfig(const std::optional<QString> &deviceName, const std::optional<QString> &topic) {
    if (deviceName)
        _deviceName = deviceName;
    if (topic)
        _topic = topic;
}

void DeviceMessageHandler::handleMessage(const LanMessage &message) {
    // Sent before any filtering, so subscribers also see messages without a type and types that
    // have no handler here, and they see them before the local state changes.
    DeviceStateHolder::getInstance(_deviceId).onLanMessage().send(message);
    if (!message.type)
        return;
    // From here on the type is known to be set. handleRpcReply and handleDeviceEventMessage
    // dereference message.type without a check and rely on being called from this point.
    const LanMessageType type = *message.type;
    // Tested ahead of the switch because the whole group shares one handler and one content
    // layout.
    if (isAgentEventLanType(type)) {
        handleAgentEvent(message);
        return;
    }
    switch (type) {
    case LanMessageType::rpcRequest:
        handleRpcRequest(message);
        break;
    case LanMessageType::rpcResponse:
    case LanMessageType::rpcError:
    case LanMessageType::rpcStreamChunk:
    case LanMessageType::rpcStreamEnd:
        handleRpcReply(message);
        break;
    // This type carries a session summary and so shares the summary handler. The similarly named
    // agentMessageReadStatusChanged is an agent event and ends in handleReadStatus instead.
    case LanMessageType::agentMessageReadStatus:
    case LanMessageType::agentSessionSummaryChanged:
        handleSessionSummaryChanged(message);
        break;
    case LanMessageType::agentUnreceivedMessagesBatch:
        handleUnreceivedMessagesBatch(message);
        break;
    case LanMessageType::system:
        handleSystemMessage(message);
        break;
    case LanMessageType::deviceOnline:
    case LanMessageType::deviceOffline:
    case LanMessageType::deviceInfoChanged:
    case LanMessageType::deviceInfoResponse:
        handleDeviceEventMessage(message);
        break;
    case LanMessageType::file:
        handleFileMessage(message);
        break;
    case LanMessageType::deviceInfoRequest:
        handleDeviceInfoRequest(message);
        break;
    default:
        break;
    }
}

void DeviceMessageHandler::handleRpcRequest(const LanMessage &message) {
    // Without an RPC server on the connection the request is dropped silently and the caller gets
    // no reply from here.
    RemoteCallServer *server = DeviceConnectionManager::getInstance(_deviceId).rpcServer();
    if (!server)
        return;
    try {
        const Json decoded = contentObject(message);
        const auto found = decoded.find("payload");
        // A missing payload becomes an empty object, which has no fromDeviceId and is therefore
        // dropped by the caller check below.
        const Json payload = found != decoded.end() ? *found : Json::object();
        // The hub checked fromId; a request naming another caller would be answered to a
        // device that did not send it.
        const std::optional<QString> caller =
            payload.is_object() ? textMember(payload, "fromDeviceId") : std::optional<QString>();
        // Both ids must be present and equal. A payload from "B" inside a message sent by "A" is
        // dropped, and so is a request where both ids are missing.
        if (!caller || !message.fromId || *caller != *message.fromId) {
            handlerLog().warn(QStringLiteral("rpcRequest dropped: fromDeviceId ") + caller.value_or(QStringLiteral("(none)")) +
                              QStringLiteral(" differs from the sender ") + message.fromId.value_or(QStringLiteral("(none)")));
            return;
        }
        // The handler starts within this call and reads its caller there.
        const RpcCallerScope scope(*caller);
        // The scope object is destroyed when this block ends, although the request may still be
        // suspended, so the caller has to be read before the request's first suspension.
        fireAndForget(server->handleRequest(payload));
    } catch (...) {
        handlerLog().debug(QStringLiteral("handleRpcRequest failed: ") + errorText(std::current_exception()));
    }
}

// Hands answers to calls this device made over to the RPC client, which has one entry point per
// reply type.
void DeviceMessageHandler::handleRpcReply(const LanMessage &message) {
    RemoteCallManager *client = DeviceConnectionManager::getInstance(_deviceId).rpcClient();
    if (!client)
        return;
    const LanMessageType type = *message.type;
    // Used only to name the failing step in the log line of the catch block.
    const QString name = type == LanMessageType::rpcResponse ? QStringLiteral("handleRpcResponse")
                         : type == LanMessageType::rpcError  ? QStringLiteral("handleRpcError")
                         : type == LanMessageType::rpcStreamChunk ? QStringLiteral("handleStreamChunk")
                                                                  : QStringLiteral("handleStreamEnd");
    try {
        Json decoded = contentObject(message);
        const auto found = decoded.find("payload");
        // The wrapper is optional for replies: {"payload":{"x":1}} and {"x":1} both hand {"x":1}
        // to the client. This differs from handleRpcRequest, which replaces a missing payload with
        // an empty object. Moving is fine because decoded is not read again.
        Json payload = found != decoded.end() ? std::move(*found) : std::move(decoded);
        switch (type) {
        case LanMessageType::rpcResponse: client->handleResponse(std::move(payload)); break;
        case LanMessageType::rpcError: client->handleError(payload); break;
        case LanMessageType::rpcStreamChunk: client->handleStreamChunk(payload); break;
        // Stands for rpcStreamEnd, the only type left of the four that handleMessage sends here. A
        // further type routed to this method would be taken as the end of a stream unless it gets
        // its own case.
        default: client->handleStreamEnd(payload); break;
        }
    } catch (...) {
        handlerLog().debug(name + QStringLiteral(" failed: ") + errorText(std::current_exception()));
    }
}

// Works in two stages: it rebuilds the AgentEvent and publishes it, then applies the local effects
// of the event types this device reacts to. The sender is taken from the message's fromId, not
// from the content.
void DeviceMessageHandler::handleAgentEvent(const LanMessage &message) {
    try {
        const Json decoded = contentObject(message);
        AgentEvent event;
        event.type = agentEventTypeFromString(textMember(decoded, "type").value_or(QString()));
        const auto data = decoded.find("data");
        // Anything but an object is replaced by an empty one, so the handlers below can look up
        // members without testing the type first.
        event.data = data != decoded.end() && data->is_object() ? *data : Json::object();
        event.employeeId = textMember(decoded, "employeeId");
        event.fromDeviceId = message.fromId;
        // Published before the check on employee and sender, so subscribers receive incomplete
        // events too; only the local effects need both ids.
        DeviceStateHolder::getInstance(_deviceId).onAgentEvent().send(event);
        if (!event.employeeId || !message.fromId)
            return;
        const QString employeeId = *event.employeeId;
        const QString from = *message.fromId;
        // False when the event carries this device's own id as its sender. Announcements, session
        // clearing, config and record changes are limited to remote events, while agent status and
        // tool calls are applied for both. handleReadStatus compares the reader's id instead of
        // the sender's.
        const bool remote = from != _deviceId;
        switch (event.type) {
        case AgentEventType::messageStatusChanged:
            if (remote)
                announceMessageStatus(employeeId, from, event.data);
            break;
        case AgentEventType::agentStatusChanged:
            handleAgentStatus(employeeId, from, remote, event.data);
            break;
        case AgentEventType::messageReadStatusChanged:
            handleReadStatus(employeeId, from, event.data);
            break;
        case AgentEventType::sessionCleared:
            if (remote) {
                // The unread state and the cached latest message are reset right away, and the
                // slower deletion of stored messages follows in the background.
                DeviceStateHolder::getInstance(_deviceId).notificationHub().markAllAsRead(employeeId);
                DeviceNotificationManager::getInstance(_deviceId).clearLatestMessageCache(employeeId);
                syncAfterSessionCleared(employeeId);
            }
            break;
        case AgentEventType::toolCallStart:
        case AgentEventType::toolCallResult:
            // A start adds the id to the agent's proxy and a result removes it, so both events
            // must carry the same toolCallId. Without a string id or an existing proxy nothing is
            // tracked.
            if (const std::optional<QString> toolCallId = textMember(event.data, "toolCallId")) {
                if (const std::shared_ptr<CachedAgentProxy> proxy =
                        DeviceAgentManager::getInstance(_deviceId).getAgentProxy(employeeId)) {
                    if (event.type == AgentEventType::toolCallStart)
                        proxy->addRemoteCallingToolId(*toolCallId);
                    else
                        proxy->removeRemoteCallingToolId(*toolCallId);
                }
            }
            break;
        case AgentEventType::configChanged:
            if (remote)
                handleConfigChanged(employeeId, from, event.data);
            break;
        case AgentEventType::specChanged:
        case AgentEventType::todoTopicChanged:
        case AgentEventType::todoTaskItemChanged:
            if (remote)
                handleRecordChanged(event.type, employeeId, from, event.data);
            break;
        // The remaining event types have no local effect beyond the broadcast above.
        default:
            break;
        }
    } catch (...) {
        handlerLog().debug(QStringLiteral("handleAgentEvent failed: ") + errorText(std::current_exception()));
    }
}

// Common last step of announceMessageStatus and handleAgentStatus. Hub and latest-message cache
// receive the same message object, which keeps the notification and the cached preview in step.
void DeviceMessageHandler::announceRemoteMessage(const QString &employeeId, const QString &from,
                                                 const AgentMessage &message) {
    DeviceStateHolder::getInstance(_deviceId).notificationHub().onRemoteMessage(employeeId, from, message);
    DeviceNotificationManager::getInstance(_deviceId).updateLatestMessageCache(employeeId, from, message);
}

// Turns a status event into a message to announce, but only for two cases: "completed", even with
// empty content, and "queued" with some content. A "queued" event with no text, or any other
// status, returns without effect.
void DeviceMessageHandler::announceMessageStatus(const QString &employeeId, const QString &from, const Json &data) {
    const std::optional<QString> status = textMember(data, "status");
    const std::optional<QString> messageId = textMember(data, "messageId");
    if (!status || !messageId)
        return;
    const QString content = textMember(data, "content").value_or(QString());
    const bool completed = *status == QStringLiteral("completed");
    if (!completed && !(*status == QStringLiteral("queued") && !content.isEmpty()))
        return;
    AgentMessage message;
    message.id = *messageId;
    // Without an explicit role, a completed message counts as the assistant's and a queued one as
    // the user's.
    message.role = textMember(data, "role").value_or(completed ? QStringLiteral("assistant") : QStringLiteral("user"));
    message.type = textMember(data, "type").value_or(QStringLiteral("text"));
    message.content = content;
    // The time of receipt on this device, not a time reported by the sender.
    message.createdAt = Moment::now();
    // The whole event data travels along, so members not copied into fields here stay available to
    // the receiver.
    message.metadata = data;
    message.status = status;
    announceRemoteMessage(employeeId, from, message);
}

// Updates the hub and the agent's proxy for every status, and additionally announces a permission
// request when a remote agent is waiting for one.
void DeviceMessageHandler::handleAgentStatus(const QString &employeeId, const QString &from, bool remote,
                                             const Json &data) {
    const std::optional<QString> status = textMember(data, "status");
    if (!status)
        return;
    DeviceStateHolder::getInstance(_deviceId).notificationHub().onAgentStatusChanged(employeeId, *status);
    if (const std::shared_ptr<CachedAgentProxy> proxy = DeviceAgentManager::getInstance(_deviceId).getAgentProxy(employeeId)) {
        if (*status == QStringLiteral("idle")) {
            // An idle agent has no current message and no queue, so both are passed as nullopt.
            // The two extra true arguments mark this call off from the one in the other branch,
            // which leaves those parameters at their defaults.
            proxy->updateRemoteStateCache(std::nullopt, std::nullopt, true, true);
        } else {
            // Keeps "no list sent" (nullopt) apart from "the queue is empty" (an empty list).
            // Entries that are not strings are skipped: ["a", 3, "b"] becomes a, b.
            std::optional<QStringList> queued;
            const auto list = data.find("queuedMessageIds");
            if (list != data.end() && list->is_array()) {
                queued = QStringList();
                for (const Json &id : *list)
                    if (id.is_string())
                        queued->append(id.get<QString>());
            }
            proxy->updateRemoteStateCache(textMember(data, "currentProcessingMessageId"), queued);
        }
    }
    // A permission wait of this device's own agent is not announced as a remote message.
    if (*status != QStringLiteral("waitingPermission") || !remote)
        return;
    const std::optional<QString> requestId = textMember(data, "requestId");
    AgentMessage message;
    // Deriving the id from the request makes repeated events for one request yield one id:
    // requestId "r7" always gives "perm_r7". Without a requestId the current time in milliseconds
    // is used, so repeats then normally get different ids.
    message.id = QStringLiteral("perm_") + (requestId ? *requestId : QString::number(Moment::now().millisecondsSinceEpoch()));
    message.role = QStringLiteral("assistant");
    message.type = QStringLiteral("permission");
    message.content = textMember(data, "description").value_or(QStringLiteral("等待权限确认"));
    message.createdAt = Moment::now();
    Json metadata = Json::object();
    // The flag marks the message as a permission request, and the full event data goes with it, so
    // the requestId and the description can be read from the metadata.
    metadata["isPermissionRequest"] = true;
    metadata["permissionRequest"] = data;
    message.metadata = metadata;
    announceRemoteMessage(employeeId, from, message);
}

// Applies a read made on another device. Without a sequence number all messages from the sender
// count as read; with one, the number is passed to the stores and the remaining unread messages
// are counted again.
void DeviceMessageHandler::handleReadStatus(const QString &employeeId, const QString &from, const Json &data) {
    const std::optional<QString> reader = textMember(data, "readerDeviceId");
    // A read by this device itself needs no work here, and without a reader it is not known whose
    // read it was.
    if (!reader || *reader == _deviceId)
        return;
    const auto readSeq = data.find("readSeq");
    if (readSeq == data.end() || !readSeq->is_number_integer()) {
        // The hub is cleared at once for a quick response, and the background step then corrects
        // it with the count from the database.
        DeviceStateHolder::getInstance(_deviceId).notificationHub().markAllAsRead(employeeId, from);
        // The device id is copied and this is not captured, so the task does not depend on the
        // handler object. Captures of a coroutine lambda live in the closure, not in the coroutine
        // frame, so the work relies on the closure being kept until the task ends.
        DeviceBackgroundWork::start(_deviceId, [id = _deviceId, employeeId, from]() -> QCoro::Task<> {
            const std::int64_t left =
                co_await DeviceNotificationManager::getInstance(id).markMessagesAsReadInDb(employeeId, from);
            // A negative result leaves the hub's count as it is, while zero is a real count and is
            // written.
            if (left >= 0)
                DeviceStateHolder::getInstance(id).notificationHub().restoreUnreadCount(int(left), employeeId);
        });
        return;
    }
    const std::int64_t seq = readSeq->get<std::int64_t>();
    // The hub is not cleared up front here, because messages after the given sequence number may
    // still be unread. The count is taken only after the message store has been marked; counting
    // earlier would bring back the old number.
    DeviceBackgroundWork::start(_deviceId, [id = _deviceId, employeeId, seq]() -> QCoro::Task<> {
        MessageStoreService &store = MessageStoreService::getInstance(id);
        co_await store.markAsReadBySeqInDb(id, employeeId, seq);
        SessionSummaryStore summaries(DatabaseManager::getInstance(id));
        co_await summaries.markAsReadBySeq(employeeId, seq, id);
        const std::int64_t unread = co_await store.getUnreadCount(id, employeeId);
        DeviceStateHolder::getInstance(id).notificationHub().restoreUnreadCount(int(unread), employeeId);
    });
}

// Removes the local copy of a conversation that another device cleared, then lets the agent's
// proxy fetch the current state. The steps depend on their order and so run one after another in a
// single task.
void DeviceMessageHandler::syncAfterSessionCleared(const QString &employeeId) {
    DeviceBackgroundWork::start(_deviceId, [id = _deviceId, employeeId]() -> QCoro::Task<> {
        try {
            MessageStoreService &store = MessageStoreService::getInstance(id);
            // Read before the deletion, so that it reflects the messages that were there. With a
            // highest number of 120, the rows are deleted and the last sequence is then set to 120
            // again.
            const std::int64_t maxSeq = co_await store.getMaxSeq(id, employeeId);
            co_await store.deleteMessages(id, employeeId);
            // Zero or less leaves no position worth restoring, so the reset is skipped.
            if (maxSeq > 0)
                co_await store.resetLastSeq(id, employeeId, maxSeq);
            handlerLog().info(QStringLiteral("会话清空后本地消息已清除，水位线已重置为 ") + QString::number(maxSeq) +
                              QStringLiteral(": employeeId=") + employeeId);
            // The sync comes after the reset, so it works with the restored position. If the agent
            // has no proxy, the task ends with the local messages cleared and no sync.
            if (const std::shared_ptr<CachedAgentProxy> proxy = DeviceAgentManager::getInstance(id).getAgentProxy(employeeId)) {
                co_await proxy->syncWithRemote();
                handlerLog().info(QStringLiteral("会话清空后增量同步完成(已有proxy): employeeId=") + employeeId);
            }
        } catch (...) {
            handlerLog().error(QStringLiteral("会话清空后增量同步失败: employeeId=") + employeeId, std::current_exception());
        }
    });
}

// Only a "provider" change leads to a database write. The "project" and "context" types, and
// unknown ones, are just logged here; subscribers have already received the event from
// handleAgentEvent.
void DeviceMessageHandler::handleConfigChanged(const QString &employeeId, const QString &from, const Json &data) {
    try {
        const QString configType = textMember(data, "configType").value_or(QString());
        handlerLog().debug(QStringLiteral("处理远程配置变更: employeeId=") + employeeId + QStringLiteral(", configType=") +
                           configType + QStringLiteral(", fromDevice=") + from);
        if (configType == QStringLiteral("provider")) {
            const auto provider = data.find("providerConfig");
            if (provider == data.end() || !provider->is_object())
                return;
            // Serialised now, because data belongs to the caller's event and is gone by the time
            // the background task may run.
            const QString text = QString::fromStdString(provider->dump());
            DeviceBackgroundWork::start(_deviceId, [id = _deviceId, employeeId, from, text]() -> QCoro::Task<> {
                // The task needs its own handler: the outer try has been left once the coroutine
                // resumes after a suspension and can no longer catch its errors.
                try {
                    co_await SessionManager::getInstance(id).updateDeviceConfig(employeeId, from, text);
                } catch (...) {
                    handlerLog().debug(QStringLiteral("处理远程配置变更失败: ") + errorText(std::current_exception()));
                }
            });
            handlerLog().info(QStringLiteral("远程 Provider 配置已写入本地 SessionStore: employeeId=") + employeeId);
        } else if (configType == QStringLiteral("project")) {
            handlerLog().debug(QStringLiteral("远程项目配置变更，由 CachedAgentProxy 缓存处理"));
        } else if (configType == QStringLiteral("context")) {
            handlerLog().debug(QStringLiteral("远程上下文配置变更，由 CachedAgentProxy 缓存处理"));
        } else {
            handlerLog().debug(QStringLiteral("远程配置变更类型 ") + configType + QStringLiteral(" 不需要写入 SessionStore"));
        }
    } catch (...) {
        handlerLog().debug(QStringLiteral("处理远程配置变更失败: ") + errorText(std::current_exception()));
    }
}

void DeviceMessageHandler::handleRecordChanged(AgentEventType type, const QString &employeeId, const QString &from,
                                               const Json &data) {
    const QString kind = type == AgentEventType::specChanged        ? QStringLiteral("Spec")
                         : type == AgentEventType::todoTopicChanged ? QStringLiteral("TodoTopic")
                                                                    : QStringLiteral("TodoTaskItem");
    const char *recordKey = type == AgentEventType::specChanged        ? "spec"
                            : type == AgentEventType::todoTopicChanged ? "topic"
                                                                       : "taskItem";
    const QString recordName = type == AgentEventType::specChanged        ? QStringLiteral("spec")
                               : type == AgentEventType::todoTopicChanged ? QStringLiteral("topic")
                                                                          : QStringLiteral("task item");
    const QString idName = type == AgentEventType::specChanged        ? QStringLiteral("specId")
                           : type == AgentEventType::todoTopicChanged ? QStringLiteral("topicId")
                                                                      : QStringLiteral("taskId");
    try {
        const QString action = textMember(data, "action").value_or(QString());
        handlerLog().debug(QStringLiteral("处理远程 ") + kind + QStringLiteral(" 变更: employeeId=") + employeeId +
                           QStringLiteral(", action=") + action + QStringLiteral(", fromDevice=") + from);
        const auto record = data.find(recordKey);
        // The event must carry the full record; an action or an id alone changes nothing in the
        // local database.
        if (record == data.end() || !record->is_object()) {
            handlerLog().debug(QStringLiteral("远程 ") + kind + QStringLiteral(" 变更事件无完整 ") + recordName +
                               QStringLiteral(" 数据: action=") + action);
            return;
        }
        // The tasks below capture this object by reference, so it has to outlive them.
        DatabaseManager &database = DatabaseManager::getInstance(_deviceId);
        QString recordId;
        if (type == AgentEventType::specChanged) {
            // Parsed before the task starts, so a record that cannot be read is caught below and
            // no work is queued. The lambda then holds its own copy of the entity.
            SpecItemEntity spec = SpecItemEntity::fromMap(*record);
            recordId = spec.id;
            DeviceBackgroundWork::start(_deviceId, [&database, spec]() -> QCoro::Task<> {
                // Created inside the coroutine so that the store lives in its frame for as long as
                // the write is awaited.
                SpecStore store(database);
                co_await store.upsertFromRemote(spec);
            });
        } else if (type == AgentEventType::todoTopicChanged) {
            TodoTopicEntity topic = TodoTopicEntity::fromMap(*record);
            recordId = topic.id;
            DeviceBackgroundWork::start(_deviceId, [&database, topic]() -> QCoro::Task<> {
                TodoStore store(database);
                co_await store.upsertTopicFromRemote(topic);
            });
        } else {
            TodoTaskItemEntity item = TodoTaskItemEntity::fromMap(*record);
            recordId = item.id;
            DeviceBackgroundWork::start(_deviceId, [&database, item]() -> QCoro::Task<> {
                TodoStore store(database);
                co_await store.upsertTaskItemFromRemote(item);
            });
        }
        handlerLog().info(QStringLiteral("远程 ") + kind + QStringLiteral(" 数据已写入本地: ") + idName + QStringLiteral("=") +
                          recordId + QStringLiteral(", action=") + action);
    } catch (...) {
        handlerLog().debug(QStringLiteral("处理远程 ") + kind + QStringLiteral(" 变更失败: ") + errorText(std::current_exception()));
    }
}

// Takes over a summary broadcast by another device: subscribers get an event, the database gets
// the row in the background, and the hub is updated from the parsed summary without waiting for
// that write.
void DeviceMessageHandler::handleSessionSummaryChanged(const LanMessage &message) {
    try {
        const Json decoded = contentObject(message);
        const std::optional<QString> employeeId = textMember(decoded, "employeeId");
        if (!employeeId || !message.fromId || *message.fromId == _deviceId)
            return;
        // A summary that results from this device's own reading is ignored. A missing
        // readerDeviceId compares unequal and so lets the summary through.
        if (textMember(decoded, "readerDeviceId") == _deviceId)
            return;
        const auto summaryMember = decoded.find("summary");
        if (summaryMember == decoded.end() || !summaryMember->is_object())
            return;
        // Parsed before anything is sent, so a malformed summary throws without leaving a partly
        // applied change.
        const SessionSummaryEntity summary = SessionSummaryEntity::fromMap(*summaryMember);
        // The content is not laid out as an agent event, so one is built here, with the raw
        // summary under the "summary" member for subscribers.
        AgentEvent event;
        event.type = AgentEventType::sessionSummaryChanged;
        event.data = Json::object();
        event.data["summary"] = *summaryMember;
        event.employeeId = employeeId;
        event.fromDeviceId = message.fromId;
        DeviceStateHolder::getInstance(_deviceId).onAgentEvent().send(event);
        DeviceBackgroundWork::start(_deviceId, [id = _deviceId, summary]() -> QCoro::Task<> {
            SessionSummaryStore store(DatabaseManager::getInstance(id));
            co_await store.upsertFromRemote(summary);
        });
        AgentNotificationHub &hub = DeviceStateHolder::getInstance(_deviceId).notificationHub();
        // Done before getUnreadCount is read for the latest-message update, so that the update is
        // not built on a count from before this summary.
        hub.adjustUnreadCountFromDb(int(summary.unread_count), *employeeId);
        if (summary.hasLatestMessage()) {
            DeviceNotificationManager &notifications = DeviceNotificationManager::getInstance(_deviceId);
            hub.onLatestMessageUpdated(*employeeId, notifications.summaryToAgentMessage(summary),
                                       hub.getUnreadCount(*employeeId, *message.fromId));
        }
        // Permission and confirmation are tested separately, so one summary can raise both.
        if (summary.hasPendingPermission())
            hub.onPermissionPending(*employeeId);
        if (summary.hasPendingConfirm())
            hub.onConfirmPending(*employeeId);
        handlerLog().debug(QStringLiteral("收到会话摘要广播: employeeId=") + *employeeId + QStringLiteral(", unread=") +
                           QString::number(summary.unread_count));
    } catch (...) {
        handlerLog().debug(QStringLiteral("handleSessionSummaryChanged failed: ") + errorText(std::current_exception()));
    }
}

// Unpacks messages that a peer held back for this device and passes them to the agent manager as
// one batch, in the order they arrived.
void DeviceMessageHandler::handleUnreceivedMessagesBatch(const LanMessage &message) {
    try {
        const Json decoded = contentObject(message);
        const std::optional<QString> employeeId = textMember(decoded, "employeeId");
        const auto messages = decoded.find("messages");
        if (!employeeId || messages == decoded.end() || !messages->is_array() || messages->empty())
            return;
        QList<Json> list;
        // Elements that are not objects are left out, and the rest are still delivered: [{...}, 7,
        // {...}] gives a list of two.
        for (const Json &element : *messages)
            if (element.is_object())
                list.append(element);
        // A missing sender is passed on as an empty string, unlike in handleAgentEvent, where it
        // stops the local effects.
        DeviceBackgroundWork::start(_deviceId, DeviceAgentManager::getInstance(_deviceId).onUnreceivedMessagesBatch(
            *employeeId, message.fromId.value_or(QString()), list));
    } catch (...) {
        handlerLog().debug(QStringLiteral("handleUnreceivedMessagesBatch failed: ") + errorText(std::current_exception()));
    }
}

// System messages are plain text, so the content is compared directly and not parsed as JSON.
// Texts that match neither case have no effect here.
void DeviceMessageHandler::handleSystemMessage(const LanMessage &message) {
    const QString text = message.content.value_or(QString());
    DeviceStateHolder &holder = DeviceStateHolder::getInstance(_deviceId);
    // Must match the whole text, while the reconnect notice below is found anywhere in the
    // content.
    if (text == QStringLiteral("kicked:duplicate_login")) {
        holder.onConnectionStateChanged().send(DeviceConnectionState::disconnected);
    } else if (text.contains(QStringLiteral("重连成功"))) {
        holder.onConnectionStateChanged().send(DeviceConnectionState::connected);
        // After a reconnect the device registers itself again and then refreshes its view of the
        // others. Both are started without waiting for their result.
        DeviceBackgroundWork::start(_deviceId, DeviceRegistry::getInstance(_deviceId).sendDeviceRegistration());
        DeviceRegistry::refreshDevicesThenOnlineStates(
            _deviceId, QStringLiteral("refreshDeviceList failed, falling back to refreshEmployeeOnlineStates: "), handlerLog());
    }
}

// Here the content is the device description itself, without a wrapper. The registry is changed
// first and the event is sent last.
void DeviceMessageHandler::handleDeviceEventMessage(const LanMessage &message) {
    try {
        LanDeviceInfo info = LanDeviceInfo::fromMap(contentObject(message));
        DeviceRegistry &registry = DeviceRegistry::getInstance(_deviceId);
        EmployeeOnlineTracker &tracker = EmployeeOnlineTracker::getInstance(_deviceId);
        DeviceEventType eventType = DeviceEventType::infoChanged;
        switch (*message.type) {
        case LanMessageType::deviceOnline:
            // Overrides whatever status the sender put in the description, since the message type
            // already says that the device is online.
            info.status = QStringLiteral("online");
            registry.updateDeviceCache(info.id, info);
            // Started after the cache update, so the refresh can already find the new device.
            DeviceBackgroundWork::start(_deviceId, tracker.refreshEmployeeOnlineStates());
            eventType = DeviceEventType::online;
            break;
        case LanMessageType::deviceOffline:
            registry.removeDeviceCache(info.id);
            tracker.markDeviceEmployeesOffline(info.id);
            eventType = DeviceEventType::offline;
            break;
        default: {
            // A changed or requested description says nothing reliable about presence here, so the
            // cached status is kept: cached "offline" with an incoming "online" stays "offline".
            // Only a device without a cached status is set to "online".
            const std::optional<LanDeviceInfo> cached = registry.getDeviceCache(info.id);
            info.status = cached && cached->status ? cached->status : QStringLiteral("online");
            registry.updateDeviceCache(info.id, info);
            break;
        }
        }
        // The event carries only its kind and no device id, so receivers have to consult the
        // registry. Sending it before the cache change would show them the old state.
        DeviceStateHolder::getInstance(_deviceId).onDeviceEvent().send(DeviceEvent{eventType});
    } catch (...) {
        handlerLog().debug(QStringLiteral("handleDeviceEventMessage failed: ") + errorText(std::current_exception()));
    }
}

// Logs the metadata of a file sent by a peer and, if it belongs to an agent conversation, stores
// it as a chat message. No file data is transferred here.
void DeviceMessageHandler::handleFileMessage(const LanMessage &message) {
    // Checked up front because contentObject would turn a missing content into an empty object and
    // go on.
    if (!message.content || message.content->isEmpty())
        return;
    try {
        Json decoded = contentObject(message);
        // Must precede fromJson, which reads the completed object. A fromDeviceId already in the
        // content is kept; otherwise the message's sender is filled in, or null when that is
        // unknown too.
        if (!decoded.contains("fromDeviceId"))
            decoded["fromDeviceId"] = message.fromId ? Json(message.fromId->toStdString()) : Json(nullptr);
        const FileMetaMessage meta = FileMetaMessage::fromJson(decoded);
        handlerLog().info(QStringLiteral("收到文件元信息: ") + meta.fileName + QStringLiteral(" (") +
                          QString::number(meta.fileSize) + QStringLiteral(" bytes) from ") +
                          message.fromId.value_or(QString()) + QStringLiteral(" role=") +
                          meta.role.value_or(QStringLiteral("null")) + QStringLiteral(" employeeId=") +
                          meta.employeeId.value_or(QStringLiteral("null")));
        // Role and employee tie the file to a conversation. Without both there is nowhere to store
        // it, so the log line above is all that remains.
        if (!meta.role || !meta.employeeId)
            return;
        // Keeping the sender's id lets storeFileMessage recognise a message that is already
        // stored. A missing or empty id gets a fresh UUID, so such a message looks new each time
        // it arrives.
        const QString id = message.id && !message.id->isEmpty() ? *message.id
                                                                 : QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The path names a file on the sender: it is kept as data only.
        ChatMessage chat = ChatMessage::file(id, *meta.employeeId, _deviceId, messageRoleFromString(*meta.role),
                                             meta.fileId, meta.fileName, meta.fileSize, meta.sha256, meta.filePath,
                                             meta.fromDeviceId, meta.mimeType);
        // The task receives its own copies of the id, message and name, since the locals here are
        // gone before it finishes.
        DeviceBackgroundWork::start(_deviceId, storeFileMessage(_deviceId, std::move(chat), meta.fileName));
    } catch (...) {
        handlerLog().warn(QStringLiteral("解析文件元信息失败: ") + errorText(std::current_exception()));
    }
}

// Answers with a description of this device, in the form that handleDeviceEventMessage reads when
// a deviceInfoResponse arrives.
void DeviceMessageHandler::handleDeviceInfoRequest(const LanMessage &message) {
    LanClientServiceImpl *client = DeviceConnectionManager::getInstance(_deviceId).lanClient();
    // With no client, or while it is disconnected, the request simply goes unanswered.
    if (!client || !client->isConnected())
        return;
    LanDeviceInfo info;
    info.id = _deviceId;
    // Holds whatever updateConfig last set, and stays unset if no name was ever given.
    info.name = _deviceName;
    info.isHost = false;
    info.type = QStringLiteral("desktop");
    info.os = QStringLiteral("linux");
    info.platform = QStringLiteral("desktop");
    info.status = QStringLiteral("online");
    LanMessage answer;
    answer.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    answer.type = LanMessageType::deviceInfoResponse;
    answer.fromId = _deviceId;
    answer.fromName = _deviceName;
    // Addresses the reply to the device that asked; it stays unset if the request named no sender.
    answer.toDeviceId = message.fromId;
    answer.topic = _topic;
    answer.content = QString::fromStdString(info.toMap().dump());
    client->sendLanMessage(answer);
}

} // namespace zorv::pilot
