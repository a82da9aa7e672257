/*
 * Saves the employee under the target device first and only then runs two sends in turn, to the
 * target and to all devices, each in its own try block, so a failed send neither undoes the saved
 * record nor stops the next step.
 */
#include "features/ai/service/employee/device_switch_service.h"
#include "features/ai/service/ai_logger.h"
#include "core/space/space_util.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"

namespace zorv {

QCoro::Task<> DeviceSwitchService::switchDevice(pilot::AiEmployeeEntity employee, QString targetDeviceId) {
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId());
    std::optional<pilot::AiEmployeeEntity> stored = co_await client.employeeManager().getEmployee(employee.uuid);
    // A stored record wins over the caller's copy, so only the two device fields change; the copy
    // is used when nothing is stored.
    pilot::AiEmployeeEntity moved = stored ? *stored : employee;
    moved.currentDeviceId = targetDeviceId;
    moved.deviceId = targetDeviceId;
    co_await client.employeeManager().updateEmployee(moved);
    // An empty target clears both device fields and skips the direct send, while the broadcast
    // still goes out.
    if (!targetDeviceId.isEmpty()) {
        try {
            co_await client.syncEmployeeToDevice(moved.uuid, targetDeviceId);
        } catch (...) {
            AILogger::error(QStringLiteral("同步员工到目标设备失败"), std::current_exception());
        }
    }
    try {
        co_await client.broadcastEmployeeToAllDevices(moved.uuid);
    } catch (...) {
        AILogger::error(QStringLiteral("广播员工变更失败"), std::current_exception());
    }
}

} // namespace zorv
