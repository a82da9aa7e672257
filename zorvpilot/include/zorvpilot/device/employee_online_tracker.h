#pragma once
// Whether each AI employee's device is reachable: an employee of this device always is,
// one of another device while that device is in the registry's cache. Every change is
// announced on the device's employee-online stream.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace zorv::pilot {

struct EmployeeChangeEvent;

class EmployeeOnlineTracker {
public:
    static EmployeeOnlineTracker &getInstance(const QString &deviceId);

    explicit EmployeeOnlineTracker(QString deviceId);
    EmployeeOnlineTracker(const EmployeeOnlineTracker &) = delete;
    EmployeeOnlineTracker &operator=(const EmployeeOnlineTracker &) = delete;

    // Follows the employee manager's changes; once.
    void startListening();
    // Recomputes every employee of every device; failures are logged.
    QCoro::Task<> refreshEmployeeOnlineStates();
    // The employees last recorded on that device go offline (nothing for this device).
    void markDeviceEmployeesOffline(const QString &deviceId);
    // Every employee whose current device is not this one goes offline.
    QCoro::Task<> markAllRemoteEmployeesOffline();
    // None until a state was announced for the employee.
    std::optional<bool> isEmployeeOnline(const QString &employeeId) const;

private:
    void onEmployeeChanged(const EmployeeChangeEvent &event);
    void setSingleEmployeeOnlineState(const AiEmployeeEntity &employee);
    void updateEmployeeOnlineState(const QString &employeeId, bool online, const QString &device);
    bool deviceReachable(const QString &device) const;

    QString _deviceId;
    QHash<QString, bool> _onlineStates;
    QHash<QString, QString> _employeeDevices;
    bool _listening = false;
    Subscription _employeeSubscription; // the tracker lives as long as the process
};

} // namespace zorv::pilot
