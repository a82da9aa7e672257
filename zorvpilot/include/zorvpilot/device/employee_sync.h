#pragma once
// One AI employee's record between this device and the other devices on the hub: asked
// for ("hostGetEmployee"), sent to one device or to all ("hostSyncEmployees"). The served
// side of both is the device's RPC handler.
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv::pilot {

class EmployeeSync {
public:
    // The first other online device that has the employee decides; the stored result, or none.
    static QCoro::Task<std::optional<AiEmployeeEntity>> syncEmployeeFromDevice(QString deviceId, QString employeeUuid);
    // Sends the stored employee to every other online device; nothing when there is none.
    static QCoro::Task<> broadcastEmployeeToAllDevices(QString deviceId, QString employeeUuid);
    // True when the target took the employee; false for this device itself or when not connected.
    static QCoro::Task<bool> syncEmployeeToDevice(QString deviceId, QString employeeUuid, QString targetDeviceId);
    // Stores a fetched record by the merge rule of received records (a deleted one new here is not stored).
    static QCoro::Task<> mergeEmployee(QString deviceId, AiEmployeeEntity received);
};

} // namespace zorv::pilot
