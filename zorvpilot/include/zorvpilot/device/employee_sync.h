#pragma once
// One AI employee's record between this device and the other devices on the hub: asked
// for ("hostGetEmployee"), sent to one device or to all ("hostSyncEmployees"), and taken
// in when another device sends it (a new record as received, a newer one replacing the
// stored one).
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv::pilot {

class RemoteCallServer;

class EmployeeSync {
public:
    // The first other online device that has the employee decides; the stored result, or none.
    static QCoro::Task<std::optional<AiEmployeeEntity>> syncEmployeeFromDevice(QString deviceId, QString employeeUuid);
    // Sends the stored employee to every other online device; nothing when there is none.
    static QCoro::Task<> broadcastEmployeeToAllDevices(QString deviceId, QString employeeUuid);
    // True when the target took the employee; false for this device itself or when not connected.
    static QCoro::Task<bool> syncEmployeeToDevice(QString deviceId, QString employeeUuid, QString targetDeviceId);
    // Stores a received record: new as received, newer (by update time) in place of the stored one.
    static QCoro::Task<> mergeEmployee(QString deviceId, AiEmployeeEntity received);
    // The served side of the two methods.
    static void registerMethods(RemoteCallServer &server, const QString &deviceId);
};

} // namespace zorv::pilot
