#include "zorvpilot/agent/notification/agent_notification_hub.h"

namespace zorv::pilot {

AgentNotificationSubscription AgentNotificationHub::subscribe(Listener listener,
                                                              const std::optional<QString> &employeeId) {
    return AgentNotificationSubscription(_eventController.subscribe(
        [listener = std::move(listener), employeeId](const AgentNotificationEventPtr &event) {
            if (!employeeId || event->employeeId == *employeeId)
                listener(event);
        }));
}

AgentNotificationSubscription
AgentNotificationHub::subscribeMessages(std::function<void(const AgentMessageArrivedEvent &event)> listener) {
    return AgentNotificationSubscription(
        _eventController.subscribe([listener = std::move(listener)](const AgentNotificationEventPtr &event) {
            if (event->kind == AgentNotificationKind::messageArrived)
                listener(static_cast<const AgentMessageArrivedEvent &>(*event));
        }));
}

AgentNotificationSubscription AgentNotificationHub::subscribeUnreadCount(
    std::function<void(const AgentUnreadCountChangedEvent &event)> listener) {
    return AgentNotificationSubscription(
        _eventController.subscribe([listener = std::move(listener)](const AgentNotificationEventPtr &event) {
            if (event->kind == AgentNotificationKind::unreadCountChanged)
                listener(static_cast<const AgentUnreadCountChangedEvent &>(*event));
        }));
}

void AgentNotificationHub::emit(AgentNotificationEventPtr event) { _eventController.send(event); }

bool AgentNotificationHub::addProcessedId(const QString &id) {
    if (_processedIds.contains(id))
        return false;
    _processedIds.insert(id);
    _processedOrder.push_back(id);
    if (_processedIds.size() > kMaxProcessedIds)
        for (int i = 0; i < kForgottenIds && !_processedOrder.empty(); ++i) {
            _processedIds.remove(_processedOrder.front());
            _processedOrder.pop_front();
        }
    return true;
}

void AgentNotificationHub::onLocalMessage(const QString &employeeId, const AgentMessage &message) {
    if (!addProcessedId(message.id))
        return;
    QString deviceId;
    if (message.metadata && message.metadata->is_object())
        if (const auto it = message.metadata->find("deviceId"); it != message.metadata->end() && it->is_string())
            deviceId = it->get<QString>();
    emit(std::make_shared<AgentMessageArrivedEvent>(message, deviceId, employeeId));
}

void AgentNotificationHub::onRemoteMessage(const QString &employeeId, const QString &deviceId,
                                           const AgentMessage &message) {
    if (!addProcessedId(message.id))
        return;
    auto arrived = std::make_shared<const AgentMessageArrivedEvent>(message, deviceId, employeeId);
    _unreadMessages[employeeId].insert(message.id, arrived);
    const int total = ++_unreadCounts[employeeId];
    emit(std::make_shared<AgentUnreadCountChangedEvent>(employeeId, total));
    if (!deviceId.isEmpty()) {
        const int perDevice = ++_deviceUnreadCounts[deviceKey(employeeId, deviceId)];
        emit(std::make_shared<AgentUnreadCountChangedEvent>(employeeId, perDevice));
    }
    emit(arrived);
}

void AgentNotificationHub::onLatestMessageUpdated(const QString &employeeId, const AgentMessage &message,
                                                  int unreadCount) {
    emit(std::make_shared<AgentLatestMessageUpdatedEvent>(message, employeeId, unreadCount));
}

void AgentNotificationHub::onConfirmPending(const QString &employeeId) {
    emit(std::make_shared<AgentConfirmPendingEvent>(employeeId));
}

void AgentNotificationHub::onConfirmResolved(const QString &employeeId, const QString &requestId) {
    emit(std::make_shared<AgentConfirmResolvedEvent>(employeeId, requestId));
}

void AgentNotificationHub::onPermissionPending(const QString &employeeId) {
    emit(std::make_shared<AgentPermissionPendingEvent>(employeeId));
}

void AgentNotificationHub::onPermissionResolved(const QString &employeeId, const QString &requestId) {
    emit(std::make_shared<AgentPermissionResolvedEvent>(employeeId, requestId));
}

void AgentNotificationHub::onAgentStatusChanged(const QString &employeeId, const QString &status) {
    emit(std::make_shared<AgentStatusNotifyEvent>(employeeId, status));
}

int AgentNotificationHub::getUnreadCount(const QString &employeeId, const std::optional<QString> &deviceId) const {
    if (deviceId)
        return _deviceUnreadCounts.value(deviceKey(employeeId, *deviceId), 0);
    return _unreadCounts.value(employeeId, 0);
}

void AgentNotificationHub::markAllAsRead(const QString &employeeId, const std::optional<QString> &fromDeviceId) {
    auto &entries = _unreadMessages[employeeId];
    for (auto it = entries.begin(); it != entries.end();) {
        if (!fromDeviceId || (*it)->deviceId == *fromDeviceId)
            it = entries.erase(it);
        else
            ++it;
    }
    const int total = int(entries.size());
    _unreadCounts[employeeId] = total;
    emit(std::make_shared<AgentUnreadCountChangedEvent>(employeeId, total));
    if (fromDeviceId) {
        int fromDevice = 0;
        for (const auto &entry : entries)
            fromDevice += entry->deviceId == *fromDeviceId ? 1 : 0;
        _deviceUnreadCounts[deviceKey(employeeId, *fromDeviceId)] = fromDevice;
        emit(std::make_shared<AgentUnreadCountChangedEvent>(employeeId, fromDevice));
    }
}

void AgentNotificationHub::restoreUnreadCount(int count, const QString &employeeId,
                                              const std::optional<QString> &fromDeviceId) {
    _unreadCounts[employeeId] = count;
    emit(std::make_shared<AgentUnreadCountChangedEvent>(employeeId, count));
    if (fromDeviceId && !fromDeviceId->isEmpty()) {
        _deviceUnreadCounts[deviceKey(employeeId, *fromDeviceId)] = count;
        emit(std::make_shared<AgentUnreadCountChangedEvent>(employeeId, count));
    }
}

void AgentNotificationHub::adjustUnreadCountFromDb(int count, const QString &employeeId) {
    const auto it = _unreadMessages.constFind(employeeId);
    if (it == _unreadMessages.constEnd() || it->isEmpty())
        restoreUnreadCount(count, employeeId);
}

} // namespace zorv::pilot
