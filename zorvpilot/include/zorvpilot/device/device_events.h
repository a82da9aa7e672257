#pragma once
// What one device announces about its hub connection, the devices of the LAN and the
// reachability of the AI employees.
#include <QSet>
#include <QString>

namespace zorv::pilot {

// The failure of an operation that needs the hub connection while there is none.
inline constexpr const char *kDeviceNotConnected = "未连接到服务器";

// reconnecting exists for listeners; the connection manager moves between the other three.
enum class DeviceConnectionState { disconnected, connecting, connected, reconnecting };
// "disconnected", "connecting", ...
QString deviceConnectionStateName(DeviceConnectionState state);

enum class DeviceEventType { online, offline, infoChanged };
QString deviceEventTypeName(DeviceEventType type);

// Listeners refresh their device lists on it and read the details from the registry.
struct DeviceEvent {
    DeviceEventType type;
    friend bool operator==(const DeviceEvent &, const DeviceEvent &) = default;
};

struct EmployeeOnlineEvent {
    QString employeeId;
    bool isOnline = false;
    friend bool operator==(const EmployeeOnlineEvent &, const EmployeeOnlineEvent &) = default;
};

// What one pull stored: the ids of the employees, sessions (keyed by their employee) and
// projects it created or changed.
struct DataSyncEvent {
    QSet<QString> employeeIds;
    QSet<QString> sessionIds;
    QSet<QString> projectIds;
    bool hasChanges() const { return !employeeIds.isEmpty() || !sessionIds.isEmpty() || !projectIds.isEmpty(); }
    friend bool operator==(const DataSyncEvent &, const DataSyncEvent &) = default;
};

} // namespace zorv::pilot
