#pragma once
// The notification centre of one device client's AI employees: unread counts per
// employee and per employee and sending device, duplicate deliveries dropped, and the
// events the App's views follow. The device layer feeds it; it listens to nobody.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/agent/notification/agent_notification_event.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <deque>
#include <vector>
#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {

class AgentNotificationSubscription {
public:
    AgentNotificationSubscription() = default;
    explicit AgentNotificationSubscription(Subscription subscription) : _subscription(std::move(subscription)) {}
    void cancel() { _subscription.cancel(); }
    bool isActive() const { return _subscription.isActive(); }

private:
    Subscription _subscription;
};

class AgentNotificationHub {
public:
    using Listener = std::function<void(const AgentNotificationEventPtr &event)>;

    // Remembered message ids are bounded: above this many the oldest half is forgotten.
    static constexpr int kMaxProcessedIds = 10000;
    static constexpr int kForgottenIds = 5000;

    AgentNotificationHub() = default;
    AgentNotificationHub(const AgentNotificationHub &) = delete;
    AgentNotificationHub &operator=(const AgentNotificationHub &) = delete;

    // Adds an event of the device layer's own to the stream, behind those already added.
    void add(AgentNotificationEventPtr event) { publish(std::move(event)); }
    // With an employee id only that employee's events.
    AgentNotificationSubscription subscribe(Listener listener, const std::optional<QString> &employeeId = std::nullopt);
    AgentNotificationSubscription subscribeMessages(std::function<void(const AgentMessageArrivedEvent &event)> listener);
    AgentNotificationSubscription subscribeUnreadCount(
        std::function<void(const AgentUnreadCountChangedEvent &event)> listener);

    // A message of an agent on this device: announced once, never counted.
    void onLocalMessage(const QString &employeeId, const AgentMessage &message);
    // A message from another device: counted unread and announced, once.
    void onRemoteMessage(const QString &employeeId, const QString &deviceId, const AgentMessage &message);
    void onLatestMessageUpdated(const QString &employeeId, const AgentMessage &message, int unreadCount);
    void onConfirmPending(const QString &employeeId);
    void onConfirmResolved(const QString &employeeId, const QString &requestId);
    void onPermissionPending(const QString &employeeId);
    void onPermissionResolved(const QString &employeeId, const QString &requestId);
    void onAgentStatusChanged(const QString &employeeId, const QString &status);

    // 0 when nothing is stored.
    int getUnreadCount(const QString &employeeId, const std::optional<QString> &deviceId = std::nullopt) const;
    void markAllAsRead(const QString &employeeId, const std::optional<QString> &fromDeviceId = std::nullopt);
    void restoreUnreadCount(int count, const QString &employeeId, const std::optional<QString> &fromDeviceId = std::nullopt);
    // Only when no unread entries of the employee are held (they are newer than the store).
    void adjustUnreadCountFromDb(int count, const QString &employeeId);

    int processedIdCount() const { return int(_processedIds.size()); }

private:
    // Events are delivered after the adding call returns, in order, to the listeners present
    // when each was added; all events added in one turn of the event loop go out together.
    void publish(AgentNotificationEventPtr event);
    AgentNotificationSubscription listen(Listener listener);
    // False when the id was delivered already.
    bool addProcessedId(const QString &id);
    static QString deviceKey(const QString &employeeId, const QString &deviceId) {
        return employeeId + u':' + deviceId;
    }

    struct ListenerEntry {
        std::uint64_t id;
        std::uint64_t firstEvent; // the number of the first event it may receive
        std::shared_ptr<Listener> listener;
    };
    struct Stream {
        std::vector<ListenerEntry> listeners;
        std::deque<std::pair<std::uint64_t, AgentNotificationEventPtr>> pending;
        std::uint64_t nextEvent = 0;
        std::uint64_t nextListener = 0;
        std::uint64_t version = 0; // changes with every subscription and cancellation
        bool flushScheduled = false;

        void deliverPending();
    };
    std::shared_ptr<Stream> _stream = std::make_shared<Stream>();
    QHash<QString, QHash<QString, std::shared_ptr<const AgentMessageArrivedEvent>>> _unreadMessages;
    QHash<QString, int> _unreadCounts;
    QHash<QString, int> _deviceUnreadCounts;
    QSet<QString> _processedIds;
    std::deque<QString> _processedOrder;
};

} // namespace zorv::pilot
