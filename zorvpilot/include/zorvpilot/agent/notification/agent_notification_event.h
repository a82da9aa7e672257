#pragma once
// What the notification hub tells the App's views about the AI employees of a device.
#include "zorvpilot/agent/entity/agent_message.h"

#include <QString>

#include <memory>

namespace zorv::pilot {

enum class AgentNotificationKind {
    messageArrived,
    unreadCountChanged,
    latestMessageUpdated,
    latestMessageCleared,
    confirmPending,
    confirmResolved,
    permissionPending,
    permissionResolved,
    statusNotify,
};

struct AgentNotificationEvent {
    explicit AgentNotificationEvent(AgentNotificationKind kind, QString employeeId)
        : kind(kind), employeeId(std::move(employeeId)) {}
    virtual ~AgentNotificationEvent() = default;

    AgentNotificationKind kind;
    QString employeeId;
};

using AgentNotificationEventPtr = std::shared_ptr<const AgentNotificationEvent>;

struct AgentMessageArrivedEvent final : AgentNotificationEvent {
    AgentMessageArrivedEvent(AgentMessage message, QString deviceId, QString employeeId)
        : AgentNotificationEvent(AgentNotificationKind::messageArrived, std::move(employeeId)),
          message(std::move(message)), deviceId(std::move(deviceId)) {}
    AgentMessage message;
    QString deviceId;
};

struct AgentUnreadCountChangedEvent final : AgentNotificationEvent {
    AgentUnreadCountChangedEvent(QString employeeId, int unreadCount)
        : AgentNotificationEvent(AgentNotificationKind::unreadCountChanged, std::move(employeeId)),
          unreadCount(unreadCount) {}
    int unreadCount;
};

struct AgentLatestMessageUpdatedEvent final : AgentNotificationEvent {
    AgentLatestMessageUpdatedEvent(AgentMessage message, QString employeeId, int unreadCount)
        : AgentNotificationEvent(AgentNotificationKind::latestMessageUpdated, std::move(employeeId)),
          message(std::move(message)), unreadCount(unreadCount) {}
    AgentMessage message;
    int unreadCount;
};

struct AgentLatestMessageClearedEvent final : AgentNotificationEvent {
    explicit AgentLatestMessageClearedEvent(QString employeeId)
        : AgentNotificationEvent(AgentNotificationKind::latestMessageCleared, std::move(employeeId)) {}
};

struct AgentConfirmPendingEvent final : AgentNotificationEvent {
    explicit AgentConfirmPendingEvent(QString employeeId)
        : AgentNotificationEvent(AgentNotificationKind::confirmPending, std::move(employeeId)) {}
};

struct AgentConfirmResolvedEvent final : AgentNotificationEvent {
    AgentConfirmResolvedEvent(QString employeeId, QString requestId)
        : AgentNotificationEvent(AgentNotificationKind::confirmResolved, std::move(employeeId)),
          requestId(std::move(requestId)) {}
    QString requestId;
};

struct AgentPermissionPendingEvent final : AgentNotificationEvent {
    explicit AgentPermissionPendingEvent(QString employeeId)
        : AgentNotificationEvent(AgentNotificationKind::permissionPending, std::move(employeeId)) {}
};

struct AgentPermissionResolvedEvent final : AgentNotificationEvent {
    AgentPermissionResolvedEvent(QString employeeId, QString requestId)
        : AgentNotificationEvent(AgentNotificationKind::permissionResolved, std::move(employeeId)),
          requestId(std::move(requestId)) {}
    QString requestId;
};

struct AgentStatusNotifyEvent final : AgentNotificationEvent {
    AgentStatusNotifyEvent(QString employeeId, QString status)
        : AgentNotificationEvent(AgentNotificationKind::statusNotify, std::move(employeeId)), status(std::move(status)) {}
    QString status;
};

} // namespace zorv::pilot
