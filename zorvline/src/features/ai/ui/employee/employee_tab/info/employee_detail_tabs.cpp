/*
 * Finds the device client of the current space and gives an employee frame's tab controllers their
 * shared callbacks. The client is looked up anew on each call, so the result can go from none to a
 * client once it is initialised.
 */
#include "features/ai/ui/employee/employee_tab/info/employee_detail_tabs.h"

#include "core/space/space_util.h"
#include "features/ai/ui/employee_permission/employee_permission_controller.h"
#include "features/ai/ui/employee/employee_tab/info/config/employee_config_controller.h"
#include "features/ai/ui/employee/employee_tab/info/mcp/employee_mcp_controller.h"
#include "features/ai/ui/employee/employee_tab/info/skill/employee_skill_controller.h"
#include "zorvpilot/device/device_client.h"

namespace zorv {

pilot::DeviceClient *currentSpaceDeviceClient() {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    if (spaceId.isEmpty())
        return nullptr;
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    return client.isInitialized() ? &client : nullptr;
}

void connectEmployeeDetailTabs(const EmployeeDetailTabs &tabs, const std::function<void(const pilot::AiEmployeeEntity &)> &onSaved,
                               const std::function<void(const QString &)> &onToast) {
    // The config and permissions pointers must be set in every call, skills and mcp only when
    // there is a toast. An empty onToast leaves the tabs' present toast callbacks as they are.
    tabs.config->onEmployeeInfoUpdated = onSaved;
    tabs.permissions->onEmployeeUpdated = onSaved;
    if (onToast) {
        tabs.config->onToast = onToast;
        tabs.skills->onToast = onToast;
        tabs.mcp->onToast = onToast;
        tabs.permissions->onToast = onToast;
    }
}

} // namespace zorv
