#pragma once
// Moves an AI employee to another device of the LAN: the record names the target as its
// device, goes to the target and is announced to every online device.
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>

namespace zorv {

class DeviceSwitchService {
public:
    // Fails only when the record cannot be saved; the sends are logged when they fail.
    static QCoro::Task<> switchDevice(pilot::AiEmployeeEntity employee, QString targetDeviceId);
};

} // namespace zorv
