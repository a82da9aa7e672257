/*
 * Keeps two replaceable functions that exchange global skills with other devices, forwarding to
 * the device client once reset has filled them; they start empty, so ensure or reset must come
 * before the first call.
 */
#include "features/ai/service/skill_package/skill_device_sync.h"

#include "zorvpilot/device/device_client.h"

namespace zorv {

std::function<QCoro::Task<>(pilot::DeviceClient &)> GlobalSkillDeviceSync::syncSkillsFromDevices;
std::function<QCoro::Task<>(pilot::DeviceClient &)> GlobalSkillDeviceSync::broadcastGlobalSkillsToAllDevices;

void GlobalSkillDeviceSync::reset() {
    syncSkillsFromDevices = [](pilot::DeviceClient &client) -> QCoro::Task<> { co_await client.syncSkillsFromDevices(); };
    broadcastGlobalSkillsToAllDevices = [](pilot::DeviceClient &client) -> QCoro::Task<> {
        co_await client.broadcastGlobalSkillsToAllDevices();
    };
}

void GlobalSkillDeviceSync::ensure() {
    // A single empty slot resets both, replacing the other one too.
    if (!syncSkillsFromDevices || !broadcastGlobalSkillsToAllDevices)
        reset();
}

} // namespace zorv
