/*
 * Keeps one device's chat notification state in step across four places: an in-memory
 * latest-message cache, the notification hub, the stored session summaries and the other devices
 * on the LAN. The permission and confirm hooks follow one path: start a store write, tell the hub,
 * then send the session summary over the LAN client. Marking as read does the same and also passes
 * the read mark on to the local agent or a remote proxy. At startup the restore methods refill the
 * cache and replay unread counts, latest messages and pending requests into the hub from stored
 * rows. LAN sends are skipped when no client is connected, while the local steps still run.
 */
#include "zorvpilot/device/device_notification_manager.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/agent/impl/agent_impl.h"
#include "zorvpilot/agent/notification/agent_notification_hub.h"
#include "zorvpilot/device/app_context.h"
#include "zorvpilot/device/device_background_work.h"
#include "zorvpilot/device/device_agent_manager.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/detached_writes.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/utils/logger.h"

#include <QUuid>

namespace zorv::pilot {
namespace {

const Logger &notificationLog() {
    // Built on first use, so it doesn't depend on the initialization order of globals in other
    // translation units.
    static const Logger log(QStringLiteral("DeviceNotificationManager"));
    return log;
}

// Both parameters are taken by value so that they live in the coroutine frame. The caller's
// arguments may be gone by the time the write resumes. The store is a local of the same frame and
// so outlives the awaited call that uses it.
QCoro::Task<> runSummaryWrite(QString deviceId, std::function<QCoro::Task<>(SessionSummaryStore &)> write) {
    SessionSummaryStore store(DatabaseManager::getInstance(deviceId));
    co_await write(store);
}

// The hooks start their store writes; a failure there is the store's to log. They are detached
// writes, driven to their end when the program quits: a question asked just before would
// otherwise be missing at the next start.
void startSummaryWrite(const QString &deviceId, std::function<QCoro::Task<>(SessionSummaryStore &)> write) {
    startDetachedWrite(runSummaryWrite(deviceId, std::move(write)));
}

// Wraps the read mark as a Task<> so it can go through startDetachedWrite like the summary writes.
// The number that markAsReadInDb returns is dropped here.
QCoro::Task<> runReadMarkWrite(QString deviceId, QString device, QString employeeId) {
    const std::int64_t left = co_await MessageStoreService::getInstance(deviceId).markAsReadInDb(device, employeeId);
    (void)left;
}

} // namespace

// Prefers the manager held by the device's AppContext. The static per-id map is used only when
// there is no context or it has no manager, so the same id can resolve to a different object once
// a context provides one.
DeviceNotificationManager &DeviceNotificationManager::getInstance(const QString &deviceId) {
    if (const AppContext *context = AppContext::get(deviceId); context && context->notificationManager)
        return *context->notificationManager;
    static InstanceMap<DeviceNotificationManager> instances;
    return instances.get(deviceId, [&] { return new DeviceNotificationManager(deviceId); });
}

DeviceNotificationManager::DeviceNotificationManager(QString deviceId) : _deviceId(std::move(deviceId)) {}

void DeviceNotificationManager::updateConfig(const std::optional<QString> &topic) {
    // A missing topic leaves the current one in place, so this call can replace the topic but not
    // reset it to nothing. An empty string counts as a value and is stored.
    if (topic)
        _topic = topic;
}

AgentNotificationHub &DeviceNotificationManager::notificationHub() const {
    return DeviceStateHolder::getInstance(_deviceId).notificationHub();
}

// Stores the message if it is the newest for this employee and device, then reports it to the hub
// with the unread count. A rejected message causes no hub call at all.
void DeviceNotificationManager::updateLatestMessageCache(const QString &employeeId, const QString &deviceId,
                                                         const AgentMessage &message) {
    const QString key = cacheKey(employeeId, deviceId);
    if (const auto cached = _latestMessageCache.constFind(key); cached != _latestMessageCache.cend()) {
        // Permission messages replace the entry whatever their time; others must be strictly
        // newer. With a cached time of 1000, a text at 1000 is dropped and one at 1001 is stored.
        // A permission at 900 is stored too, and after it a text at 950 gets in, because the
        // comparison is now against 900.
        if (message.type != QStringLiteral("permission") && !(message.createdAt > cached->createdAt))
            return;
    }
    _latestMessageCache.insert(key, message);
    AgentNotificationHub &hub = notificationHub();
    // An empty deviceId means the caller named no device, so the hub is asked for the employee's
    // count without a device filter.
    const int unread = deviceId.isEmpty() ? hub.getUnreadCount(employeeId) : hub.getUnreadCount(employeeId, deviceId);
    hub.onLatestMessageUpdated(employeeId, message, unread);
}

void DeviceNotificationManager::clearLatestMessageCache(const QString &employeeId) {
    // The separator belongs to the prefix: for employee "e1" it is "e1:", which matches "e1:d1"
    // but not "e10:d1". This relies on cacheKey putting the employee id and a colon first, so the
    // two must change together.
    const QString prefix = employeeId + u':';
    QStringList keys;
    // Keys are gathered first because removing entries while walking the hash would invalidate the
    // iterator.
    for (auto it = _latestMessageCache.cbegin(); it != _latestMessageCache.cend(); ++it)
        if (it.key().startsWith(prefix))
            keys << it.key();
    for (const QString &key : keys) {
        _latestMessageCache.remove(key);
        // Sent once per removed entry, so an employee cached under two devices produces two
        // events, and one with no entries produces none.
        notificationHub().add(std::make_shared<AgentLatestMessageClearedEvent>(employeeId));
    }
}

// Returns a copy, so later cache changes don't affect the caller. A miss gives nullopt.
std::optional<AgentMessage> DeviceNotificationManager::latestMessage(const QString &employeeId,
                                                                     const QString &deviceId) const {
    const auto it = _latestMessageCache.constFind(cacheKey(employeeId, deviceId));
    return it == _latestMessageCache.cend() ? std::nullopt : std::optional<AgentMessage>(*it);
}

// Rebuilds a displayable message from a stored summary row. Missing columns get defaults: an empty
// id, the role "assistant" and sequence 0. The type is always "text", since it is not taken from
// the row.
AgentMessage DeviceNotificationManager::summaryToAgentMessage(const SessionSummaryEntity &summary) const {
    AgentMessage message;
    message.id = summary.last_msg_id.value_or(QString());
    message.role = summary.last_msg_role.value_or(QStringLiteral("assistant"));
    message.type = QStringLiteral("text");
    message.content = summary.last_msg_content;
    // A row without a stored time is treated as created now. Once cached, it is then replaced only
    // by a permission message or by one created after this moment.
    message.createdAt = summary.last_msg_time ? Moment::fromMillisecondsSinceEpoch(*summary.last_msg_time) : Moment::now();
    Json metadata = Json::object();
    metadata["seq"] = summary.last_msg_seq.value_or(0);
    metadata["deviceId"] = summary.device_id.toStdString();
    message.metadata = metadata;
    return message;
}

// Persists the request so that restorePendingRequests can raise it again after a restart, then
// tells the hub and the LAN. The catch handles what is thrown directly in this body and keeps it
// from reaching the caller.
void DeviceNotificationManager::onPermissionRequested(const QString &employeeId, const QString &deviceId,
                                                      const QString &requestJson) {
    try {
        // Captures are copies because the write can outlast this call and its reference arguments.
        startSummaryWrite(_deviceId, [employeeId, deviceId, requestJson](SessionSummaryStore &store) {
            return store.setPendingPermission(employeeId, deviceId, requestJson);
        });
        notificationHub().onPermissionPending(employeeId);
        fireAndForget(broadcastSessionSummaryWithPending(employeeId, deviceId));
        notificationLog().info(QStringLiteral("权限请求已持久化: employeeId=") + employeeId + QStringLiteral(", device=") + deviceId);
    } catch (...) {
        notificationLog().error(QStringLiteral("onPermissionRequested failed"), std::current_exception());
    }
}

// Counterpart of onPermissionRequested. The stored entry is cleared by employee and device alone;
// requestId goes only to the hub and the log.
void DeviceNotificationManager::onPermissionResponded(const QString &employeeId, const QString &deviceId,
                                                      const QString &requestId) {
    try {
        startSummaryWrite(_deviceId, [employeeId, deviceId](SessionSummaryStore &store) {
            return store.clearPendingPermission(employeeId, deviceId);
        });
        notificationHub().onPermissionResolved(employeeId, requestId);
        fireAndForget(broadcastSessionSummaryWithPending(employeeId, deviceId));
        notificationLog().info(QStringLiteral("权限请求已清除: employeeId=") + employeeId + QStringLiteral(", requestId=") + requestId);
    } catch (...) {
        notificationLog().error(QStringLiteral("onPermissionResponded failed"), std::current_exception());
    }
}

// Same flow as onPermissionRequested, but on the confirm entry of the summary. The JSON comes
// first here, and as all three parameters are QString, the compiler won't catch swapped arguments.
void DeviceNotificationManager::onConfirmRequested(const QString &requestJson, const QString &employeeId,
                                                   const QString &deviceId) {
    try {
        startSummaryWrite(_deviceId, [employeeId, deviceId, requestJson](SessionSummaryStore &store) {
            return store.setPendingConfirm(employeeId, deviceId, requestJson);
        });
        notificationHub().onConfirmPending(employeeId);
        fireAndForget(broadcastSessionSummaryWithPending(employeeId, deviceId));
        notificationLog().info(QStringLiteral("确认请求已持久化: employeeId=") + employeeId + QStringLiteral(", device=") + deviceId);
    } catch (...) {
        notificationLog().error(QStringLiteral("onConfirmRequested failed"), std::current_exception());
    }
}

// Clears only the confirm entry, through its own store call; a pending permission for the same
// session is handled by onPermissionResponded.
void DeviceNotificationManager::onConfirmResponded(const QString &employeeId, const QString &deviceId,
                                                   const QString &requestId) {
    try {
        startSummaryWrite(_deviceId, [employeeId, deviceId](SessionSummaryStore &store) {
            return store.clearPendingConfirm(employeeId, deviceId);
        });
        notificationHub().onConfirmResolved(employeeId, requestId);
        fireAndForget(broadcastSessionSummaryWithPending(employeeId, deviceId));
        notificationLog().info(QStringLiteral("确认请求已清除: employeeId=") + employeeId + QStringLiteral(", requestId=") + requestId);
    } catch (...) {
        notificationLog().error(QStringLiteral("onConfirmResponded failed"), std::current_exception());
    }
}

void DeviceNotificationManager::sendSummary(const QString &employeeId, const std::optional<QString> &fromDeviceId,
                                            const std::optional<QString> &readerDeviceId,
                                            const std::optional<SessionSummaryEntity> &summary) {
    // Looked up and checked again although the broadcasting callers have already done so: they
    // suspend on a database read in between, and the connection may have gone by then.
    LanClientServiceImpl *client = DeviceConnectionManager::getInstance(_deviceId).lanClient();
    if (!client || !client->isConnected())
        return;
    Json content = Json::object();
    content["employeeId"] = employeeId.toStdString();
    // An absent fromDeviceId is sent as an explicit null, whereas readerDeviceId is left out
    // entirely when absent. Receivers can thus tell a read notice, which carries a reader, from a
    // pending-request update, which does not.
    content["fromDeviceId"] = fromDeviceId ? Json(fromDeviceId->toStdString()) : Json(nullptr);
    if (readerDeviceId)
        content["readerDeviceId"] = readerDeviceId->toStdString();
    content["summary"] = summary ? summary->toMap() : Json(nullptr);
    LanMessage message;
    message.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    message.type = LanMessageType::agentSessionSummaryChanged;
    message.fromId = _deviceId;
    message.topic = _topic;
    message.content = QString::fromStdString(content.dump());
    client->sendLanMessage(message);
}

// Sends the summary as currently stored, with no reader id. Parameters are by value since the
// callers detach this task and return at once.
QCoro::Task<> DeviceNotificationManager::broadcastSessionSummaryWithPending(QString employeeId, QString deviceId) {
    LanClientServiceImpl *client = DeviceConnectionManager::getInstance(_deviceId).lanClient();
    // Checked before the query so that an offline device doesn't read the database for a message
    // it can't send.
    if (!client || !client->isConnected())
        co_return;
    SessionSummaryStore store(DatabaseManager::getInstance(_deviceId));
    const std::optional<SessionSummaryEntity> summary = co_await store.getSummary(employeeId, deviceId);
    sendSummary(employeeId, deviceId, std::nullopt, summary);
}

QCoro::Task<> DeviceNotificationManager::broadcastReadStatus(QString employeeId, std::optional<QString> fromDeviceId) {
    LanClientServiceImpl *client = DeviceConnectionManager::getInstance(_deviceId).lanClient();
    if (!client || !client->isConnected())
        co_return;
    // The query falls back to this device's id when no source device is given, but the message
    // below still carries the original empty value, so it goes out with fromDeviceId null.
    const std::optional<SessionSummaryEntity> summary = co_await MessageStoreService::getInstance(_deviceId)
                                                            .getLatestMessageSummary(fromDeviceId.value_or(_deviceId), employeeId);
    // This device is named as the reader, which is what marks the message as a read notice.
    sendSummary(employeeId, fromDeviceId, _deviceId, summary);
}

// Clears unread state in the store, the hub, the LAN peers and the owning agent. The write is
// detached rather than awaited, so it is driven to its end even if the program quits while this
// coroutine is suspended.
QCoro::Task<> DeviceNotificationManager::markAllMessagesAsRead(QString employeeId, std::optional<QString> fromDeviceId) {
    const QString device = fromDeviceId.value_or(_deviceId);
    startDetachedWrite(runReadMarkWrite(_deviceId, device, employeeId));
    notificationHub().markAllAsRead(employeeId, fromDeviceId);
    co_await broadcastReadStatus(employeeId, fromDeviceId);
    notifyAgentReadStatus(employeeId, device);
}

// Tells whichever agent serves the employee: a local one first, otherwise the remote proxy, and
// nobody if neither exists. The two get different ids. If device A reads messages owned by B, a
// local agent receives A as the reader, while a proxy receives B as the owner.
void DeviceNotificationManager::notifyAgentReadStatus(const QString &employeeId, const QString &ownerDeviceId) {
    const DeviceAgentManager &agents = DeviceAgentManager::getInstance(_deviceId);
    if (std::shared_ptr<AgentImpl> agent = agents.getLocalAgent(employeeId)) {
        // Values are passed as parameters instead of captured: a coroutine lambda keeps its
        // captures in the lambda object, which is destroyed at the end of this statement, while
        // parameters are copied into the coroutine frame. The shared_ptr parameter also keeps the
        // agent alive until the call ends.
        fireAndForget([](std::shared_ptr<AgentImpl> agent, QString reader, QString employee) -> QCoro::Task<> {
            try {
                co_await agent->markMessagesAsRead(reader, employee, std::nullopt);
            } catch (...) {
                notificationLog().debug(QStringLiteral("notifyAgentReadStatus failed: ") + rpcErrorText(std::current_exception()));
            }
        }(std::move(agent), _deviceId, employeeId));
        return;
    }
    // Follows the same pattern as the local branch, with the proxy held by the frame. Failures are
    // logged at debug level and go no further.
    if (std::shared_ptr<CachedAgentProxy> proxy = agents.getAgentProxy(employeeId)) {
        // The owner's id: the serving device opens the store of the database that holds the messages.
        fireAndForget([](std::shared_ptr<CachedAgentProxy> proxy, QString owner) -> QCoro::Task<> {
            try {
                co_await proxy->agentProxy().markAllMessagesAsRead(owner);
            } catch (...) {
                notificationLog().debug(QStringLiteral("notifyRemoteAgentReadStatus failed: ") +
                                        rpcErrorText(std::current_exception()));
            }
        }(std::move(proxy), ownerDeviceId));
    }
}

// Starts the read mark and returns the store's unread count for the device and employee. A failure
// gives -1, which callers can tell apart from 0, meaning nothing unread. Unlike
// markAllMessagesAsRead, it touches neither the hub nor the LAN.
QCoro::Task<std::int64_t> DeviceNotificationManager::markMessagesAsReadInDb(QString employeeId, QString deviceId) {
    try {
        MessageStoreService &store = MessageStoreService::getInstance(_deviceId);
        startDetachedWrite(runReadMarkWrite(_deviceId, deviceId, employeeId));
        const std::int64_t unread = co_await store.getUnreadCount(deviceId, employeeId);
        co_return unread;
    } catch (...) {
        notificationLog().debug(QStringLiteral("markMessagesAsReadInDb failed: ") + rpcErrorText(std::current_exception()));
    }
    co_return -1;
}

// Opening a session amounts to marking it read; no record of which session is open is kept here.
QCoro::Task<> DeviceNotificationManager::setCurrentOpenSession(QString employeeId, std::optional<QString> deviceId) {
    co_await markAllMessagesAsRead(employeeId, deviceId);
}

// Rebuilds in-memory state from the stored rows. A failure is logged and ends the restore, leaving
// whatever was already restored in place.
QCoro::Task<> DeviceNotificationManager::restoreUnreadStatus() {
    try {
        SessionSummaryStore store(DatabaseManager::getInstance(_deviceId));
        const QList<SessionSummaryEntity> rows = co_await store.getAllSummaries(_deviceId);
        AgentNotificationHub &hub = notificationHub();
        for (const SessionSummaryEntity &row : rows) {
            // Rows with a zero count are skipped, and an empty device id is turned into nullopt so
            // the hub sees it as no device.
            if (row.unread_count > 0)
                hub.restoreUnreadCount(int(row.unread_count), row.employee_id,
                                       row.device_id.isEmpty() ? std::nullopt : std::optional<QString>(row.device_id));
            if (row.hasLatestMessage()) {
                const AgentMessage message = summaryToAgentMessage(row);
                // Written straight into the cache, without the time check of
                // updateLatestMessageCache, so a stored row replaces an entry already there. The
                // event below takes its unread count from the row rather than from the hub.
                _latestMessageCache.insert(cacheKey(row.employee_id, row.device_id), message);
                hub.add(
                    std::make_shared<AgentLatestMessageUpdatedEvent>(message, row.employee_id, int(row.unread_count)));
            }
        }
        // Pending requests are replayed as separate background work, so this coroutine finishes
        // without waiting for them. It is reached only if the loop above did not throw.
        DeviceBackgroundWork::start(_deviceId, restorePendingRequests());
    } catch (...) {
        notificationLog().debug(QStringLiteral("restoreUnreadStatus failed: ") + rpcErrorText(std::current_exception()));
    }
}

// Raises the hub events again for requests that were stored but not yet answered. The events carry
// only the employee id; the request JSON stays in the store.
QCoro::Task<> DeviceNotificationManager::restorePendingRequests() {
    try {
        SessionSummaryStore store(DatabaseManager::getInstance(_deviceId));
        const QList<SessionSummaryEntity> rows = co_await store.getPendingSummaries();
        AgentNotificationHub &hub = notificationHub();
        for (const SessionSummaryEntity &row : rows) {
            if (row.hasPendingPermission()) {
                hub.add(std::make_shared<AgentPermissionPendingEvent>(row.employee_id));
                notificationLog().debug(QStringLiteral("恢复权限请求: employeeId=") + row.employee_id);
            }
            // Tested independently of the permission, so a row holding both kinds raises two
            // events.
            if (row.hasPendingConfirm()) {
                hub.add(std::make_shared<AgentConfirmPendingEvent>(row.employee_id));
                notificationLog().debug(QStringLiteral("恢复确认请求: employeeId=") + row.employee_id);
            }
        }
    } catch (...) {
        notificationLog().debug(QStringLiteral("restorePendingRequests failed: ") + rpcErrorText(std::current_exception()));
    }
}

} // namespace zorv::pilot
