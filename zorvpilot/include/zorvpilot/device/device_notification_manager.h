#pragma once
// What the user has not seen yet of a device's AI employees: the latest message of each
// employee on each device, pending permission and confirmation requests (kept in the
// agent database so that they survive a restart) and the read state, fed into the
// device's notification hub and told to the other devices.
#include "zorvpilot/agent/entity/agent_message.h"
#include "zorvpilot/persistence/entities/session_summary_entity.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

class AgentNotificationHub;

class DeviceNotificationManager {
public:
    // The device context's manager when there is one, else the device's own.
    static DeviceNotificationManager &getInstance(const QString &deviceId);

    explicit DeviceNotificationManager(QString deviceId);
    DeviceNotificationManager(const DeviceNotificationManager &) = delete;
    DeviceNotificationManager &operator=(const DeviceNotificationManager &) = delete;

    void updateConfig(const std::optional<QString> &topic);
    AgentNotificationHub &notificationHub() const;

    // A message replaces the cached one of (employee, device) only when it is newer or a
    // permission request.
    void updateLatestMessageCache(const QString &employeeId, const QString &deviceId, const AgentMessage &message);
    void clearLatestMessageCache(const QString &employeeId);
    std::optional<AgentMessage> latestMessage(const QString &employeeId, const QString &deviceId) const;
    AgentMessage summaryToAgentMessage(const SessionSummaryEntity &summary) const;

    // Never throw; the database writes and broadcasts are started, not awaited.
    void onConfirmRequested(const QString &requestJson, const QString &employeeId, const QString &deviceId);
    void onConfirmResponded(const QString &employeeId, const QString &deviceId, const QString &requestId);
    void onPermissionRequested(const QString &employeeId, const QString &deviceId, const QString &requestJson);
    void onPermissionResponded(const QString &employeeId, const QString &deviceId, const QString &requestId);

    QCoro::Task<> markAllMessagesAsRead(QString employeeId, std::optional<QString> fromDeviceId = std::nullopt);
    // The remaining unread count, -1 on failure.
    QCoro::Task<std::int64_t> markMessagesAsReadInDb(QString employeeId, QString deviceId);
    QCoro::Task<> setCurrentOpenSession(QString employeeId, std::optional<QString> deviceId = std::nullopt);
    // No open session is stored: nothing to clear.
    void clearCurrentOpenSession() {}
    QCoro::Task<> restoreUnreadStatus();
    QCoro::Task<> restorePendingRequests();

private:
    QCoro::Task<> broadcastSessionSummaryWithPending(QString employeeId, QString deviceId);
    QCoro::Task<> broadcastReadStatus(QString employeeId, std::optional<QString> fromDeviceId);
    // Tells the employee's agent here, or its owner through the proxy, without waiting.
    void notifyAgentReadStatus(const QString &employeeId, const QString &ownerDeviceId);
    void sendSummary(const QString &employeeId, const std::optional<QString> &fromDeviceId,
                     const std::optional<QString> &readerDeviceId, const std::optional<SessionSummaryEntity> &summary);
    static QString cacheKey(const QString &employeeId, const QString &deviceId) { return employeeId + u':' + deviceId; }

    QString _deviceId;
    std::optional<QString> _topic;
    QHash<QString, AgentMessage> _latestMessageCache;
};

} // namespace zorv::pilot
