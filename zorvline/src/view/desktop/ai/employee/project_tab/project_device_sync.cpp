/*
 * Holds three replaceable functions for keeping projects in step between devices. reset fills them
 * with defaults that work without any syncing: broadcast and sync only log a line, and delete acts
 * on the given client alone. ensure fills them when needed.
 */
#include "view/desktop/ai/employee/project_tab/project_device_sync.h"

#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/project_manager.h"

namespace zorv {

std::function<QCoro::Task<>(pilot::DeviceClient &, QString)> ProjectDeviceSync::broadcastProjectToAllDevices;
std::function<QCoro::Task<>(pilot::DeviceClient &)> ProjectDeviceSync::syncProjectsFromDevices;
std::function<QCoro::Task<>(pilot::DeviceClient &, QString)> ProjectDeviceSync::deleteProjectWithSync;

void ProjectDeviceSync::reset() {
    broadcastProjectToAllDevices = [](pilot::DeviceClient &, QString) -> QCoro::Task<> {
        LogUtil::print(QStringLiteral("[ProjectSync] broadcastProjectToAllDevices 未接入，跳过"));
        co_return;
    };
    syncProjectsFromDevices = [](pilot::DeviceClient &) -> QCoro::Task<> {
        LogUtil::print(QStringLiteral("[ProjectSync] syncProjectsFromDevices 未接入，跳过"));
        co_return;
    };
    // The uuid is taken by value and so lives in the coroutine, but the client is a reference and
    // must outlive the task.
    deleteProjectWithSync = [](pilot::DeviceClient &client, QString uuid) -> QCoro::Task<> {
        LogUtil::print(QStringLiteral("[ProjectSync] 删除只在本机执行: ") + uuid);
        co_await client.projectManager().deleteProject(uuid);
    };
}

// One empty function is enough to reset all three, so a caller that installs its own must set the
// full set before this runs.
void ProjectDeviceSync::ensure() {
    if (!broadcastProjectToAllDevices || !syncProjectsFromDevices || !deleteProjectWithSync)
        reset();
}

} // namespace zorv
