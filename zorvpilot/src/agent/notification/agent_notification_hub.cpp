#include "zorvpilot/agent/notification/agent_notification_hub.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace zorv::pilot {

AgentNotificationSubscription AgentNotificationHub::listen(Listener listener) {
    const std::uint64_t id = ++_stream->nextListener;
    _stream->listeners.push_back({id, _stream->nextEvent, std::make_shared<Listener>(std::move(listener))});
    ++_stream->version;
    std::weak_ptr<Stream> weak = _stream;
    return AgentNotificationSubscription(Subscription([weak, id] {
        if (const auto stream = weak.lock()) {
            std::erase_if(stream->listeners, [id](const ListenerEntry &entry) { return entry.id == id; });
            ++stream->version;
        }
    }));
}

AgentNotificationSubscription AgentNotificationHub::subscribe(Listener listener,
                                                              const std::optional<QString> &employeeId) {
    return listen([listener = std::move(listener), employeeId](const AgentNotificationEventPtr &event) {
        if (!employeeId || event->employeeId == *employeeId)
            listener(event);
    });
}

AgentNotificationSubscription
AgentNotificationHub::subscribeMessages(std::function<void(const AgentMessageArrivedEvent &event)> listener) {
    return listen([listener = std::move(listener)](const AgentNotificationEventPtr &event) {
        if (event->kind == AgentNotificationKind::messageArrived)
            listener(static_cast<const AgentMessageArrivedEvent &>(*event));
    });
}

AgentNotificationSubscription AgentNotificationHub::subscribeUnreadCount(
    std::function<void(const AgentUnreadCountChangedEvent &event)> listener) {
    return listen([listener = std::move(listener)](const AgentNotificationEventPtr &event) {
        if (event->kind == AgentNotificationKind::unreadCountChanged)
            listener(static_cast<const AgentUnreadCountChangedEvent &>(*event));
    });
}

void AgentNotificationHub::publish(AgentNotificationEventPtr event) {
    const std::shared_ptr<Stream> stream = _stream;
    if (stream->listeners.empty()) {
        ++stream->nextEvent; // dropped: nobody listens
        return;
    }
    stream->pending.emplace_back(stream->nextEvent++, std::move(event));
    if (stream->flushScheduled)
        return;
    auto *app = QCoreApplication::instance();
    if (!app) {
        stream->deliverPending();
        return;
    }
    stream->flushScheduled = true;
    std::weak_ptr<Stream> weak = stream;
    QMetaObject::invokeMethod(
        app,
        [weak] {
            if (const auto s = weak.lock())
                s->deliverPending();
        },
        Qt::QueuedConnection);
}

void AgentNotificationHub::Stream::deliverPending() {
    flushScheduled = false;
    // A listener may subscribe or cancel while it is called: it walks a copy, checked
    // against the live list once that changed.
    std::vector<ListenerEntry> snapshot = listeners;
    std::uint64_t seen = version;
    while (!pending.empty()) {
        const auto [number, event] = std::move(pending.front());
        pending.pop_front();
        if (seen != version) {
            snapshot = listeners;
            seen = version;
        }
        for (const ListenerEntry &entry : snapshot) {
            if (entry.firstEvent > number)
                continue;
            if (seen != version && std::none_of(listeners.begin(), listeners.end(),
                                                [&](const ListenerEntry &e) { return e.id == entry.id; }))
                continue;
            (*entry.listener)(event);
        }
    }
}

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
    publish(std::make_shared<AgentMessageArrivedEvent>(message, deviceId, employeeId));
}

void AgentNotificationHub::onRemoteMessage(const QString &employeeId, const QString &deviceId,
                                           const AgentMessage &message) {
    if (!addProcessedId(message.id))
        return;
    auto arrived = std::make_shared<const AgentMessageArrivedEvent>(message, deviceId, employeeId);
    _unreadMessages[employeeId].insert(message.id, arrived);
    const int total = ++_unreadCounts[employeeId];
    publish(std::make_shared<AgentUnreadCountChangedEvent>(employeeId, total));
    if (!deviceId.isEmpty()) {
        const int perDevice = ++_deviceUnreadCounts[deviceKey(employeeId, deviceId)];
        publish(std::make_shared<AgentUnreadCountChangedEvent>(employeeId, perDevice));
    }
    publish(arrived);
}

void AgentNotificationHub::onLatestMessageUpdated(const QString &employeeId, const AgentMessage &message,
                                                  int unreadCount) {
    publish(std::make_shared<AgentLatestMessageUpdatedEvent>(message, employeeId, unreadCount));
}

void AgentNotificationHub::onConfirmPending(const QString &employeeId) {
    publish(std::make_shared<AgentConfirmPendingEvent>(employeeId));
}

void AgentNotificationHub::onConfirmResolved(const QString &employeeId, const QString &requestId) {
    publish(std::make_shared<AgentConfirmResolvedEvent>(employeeId, requestId));
}

void AgentNotificationHub::onPermissionPending(const QString &employeeId) {
    publish(std::make_shared<AgentPermissionPendingEvent>(employeeId));
}

void AgentNotificationHub::onPermissionResolved(const QString &employeeId, const QString &requestId) {
    publish(std::make_shared<AgentPermissionResolvedEvent>(employeeId, requestId));
}

void AgentNotificationHub::onAgentStatusChanged(const QString &employeeId, const QString &status) {
    publish(std::make_shared<AgentStatusNotifyEvent>(employeeId, status));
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
    publish(std::make_shared<AgentUnreadCountChangedEvent>(employeeId, total));
    if (fromDeviceId) {
        int fromDevice = 0;
        for (const auto &entry : entries)
            fromDevice += entry->deviceId == *fromDeviceId ? 1 : 0;
        _deviceUnreadCounts[deviceKey(employeeId, *fromDeviceId)] = fromDevice;
        publish(std::make_shared<AgentUnreadCountChangedEvent>(employeeId, fromDevice));
    }
}

void AgentNotificationHub::restoreUnreadCount(int count, const QString &employeeId,
                                              const std::optional<QString> &fromDeviceId) {
    _unreadCounts[employeeId] = count;
    publish(std::make_shared<AgentUnreadCountChangedEvent>(employeeId, count));
    if (fromDeviceId && !fromDeviceId->isEmpty()) {
        _deviceUnreadCounts[deviceKey(employeeId, *fromDeviceId)] = count;
        publish(std::make_shared<AgentUnreadCountChangedEvent>(employeeId, count));
    }
}

void AgentNotificationHub::adjustUnreadCountFromDb(int count, const QString &employeeId) {
    const auto it = _unreadMessages.constFind(employeeId);
    if (it == _unreadMessages.constEnd() || it->isEmpty())
        restoreUnreadCount(count, employeeId);
}

} // namespace zorv::pilot
