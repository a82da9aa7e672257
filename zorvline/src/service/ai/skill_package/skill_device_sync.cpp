/*
 * Holds two replaceable skill sync callbacks, whose fallbacks log a line and finish without using
 * the client.
 */
#include "service/ai/skill_package/skill_device_sync.h"

#include "zorvline_shared/log_util.h"

namespace zorv {

std::function<QCoro::Task<>(pilot::DeviceClient &)> GlobalSkillDeviceSync::syncSkillsFromDevices;
std::function<QCoro::Task<>(pilot::DeviceClient &)> GlobalSkillDeviceSync::broadcastGlobalSkillsToAllDevices;

void GlobalSkillDeviceSync::reset() {
    syncSkillsFromDevices = [](pilot::DeviceClient &) -> QCoro::Task<> {
        LogUtil::print(QStringLiteral("[SkillSync] syncSkillsFromDevices 未接入，跳过"));
        co_return;
    };
    broadcastGlobalSkillsToAllDevices = [](pilot::DeviceClient &) -> QCoro::Task<> {
        LogUtil::print(QStringLiteral("[SkillSync] broadcastGlobalSkillsToAllDevices 未接入，跳过"));
        co_return;
    };
}

// One empty slot is enough for reset() to overwrite both, so a callback assigned alone is lost
// here; assign both before calling.
void GlobalSkillDeviceSync::ensure() {
    if (!syncSkillsFromDevices || !broadcastGlobalSkillsToAllDevices)
        reset();
}

} // namespace zorv
