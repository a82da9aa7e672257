/*
 * Keeps three replaceable functions for exchanging projects with other devices; reset points them
 * at the device client's methods of the same names. They start empty, and calling an empty
 * std::function throws, so ensure or reset has to run first.
 */
#include "features/ai/service/project/project_device_sync.h"

#include "zorvpilot/device/device_client.h"

namespace zorv {

std::function<QCoro::Task<>(pilot::DeviceClient &, QString)> ProjectDeviceSync::broadcastProjectToAllDevices;
std::function<QCoro::Task<>(pilot::DeviceClient &)> ProjectDeviceSync::syncProjectsFromDevices;
std::function<QCoro::Task<>(pilot::DeviceClient &, QString)> ProjectDeviceSync::deleteProjectWithSync;

void ProjectDeviceSync::reset() {
    broadcastProjectToAllDevices = [](pilot::DeviceClient &client, QString uuid) -> QCoro::Task<> {
        co_await client.broadcastProjectToAllDevices(uuid);
    };
    syncProjectsFromDevices = [](pilot::DeviceClient &client) -> QCoro::Task<> { co_await client.syncProjectsFromDevices(); };
    deleteProjectWithSync = [](pilot::DeviceClient &client, QString uuid) -> QCoro::Task<> {
        co_await client.deleteProjectWithSync(uuid);
    };
}

void ProjectDeviceSync::ensure() {
    // One empty slot restores all three, so a replacement set beside it is overwritten.
    if (!broadcastProjectToAllDevices || !syncProjectsFromDevices || !deleteProjectWithSync)
        reset();
}

} // namespace zorv
