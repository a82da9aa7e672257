#pragma once
// The services of one device, collected once its client initialises: from then on each
// service's getInstance for the device answers from here.
#include <QString>

#include <memory>

namespace zorv::pilot {

class DeviceConfigManager;
class DeviceConnectionManager;
class DeviceMessageHandler;
class DeviceNotificationManager;
class DeviceRegistry;
class DeviceStateHolder;
class EmployeeManager;
class EmployeeOnlineTracker;
class SessionManager;

struct AppContext {
    QString deviceId;
    EmployeeManager *employeeManager = nullptr;
    SessionManager *sessionManager = nullptr;
    DeviceStateHolder *stateHolder = nullptr;
    DeviceConnectionManager *connectionManager = nullptr;
    DeviceRegistry *deviceRegistry = nullptr;
    std::shared_ptr<DeviceConfigManager> configManager;
    EmployeeOnlineTracker *onlineTracker = nullptr;
    DeviceNotificationManager *notificationManager = nullptr;
    DeviceMessageHandler *messageHandler = nullptr;

    // The registered context of the device, or null.
    static const AppContext *get(const QString &deviceId);
    // Collects the device's per-id services (made now when missing) and registers them,
    // replacing an earlier context of the id.
    static const AppContext &create(const QString &deviceId);
};

} // namespace zorv::pilot
