#pragma once
// What the desktop and phone employee detail controllers share: the current space's device
// client and the wiring of their four tab controllers.
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QString>

#include <functional>

namespace zorv::pilot {
class DeviceClient;
} // namespace zorv::pilot

namespace zorv {

class EmployeeConfigController;
class EmployeeMcpController;
class EmployeePermissionController;
class EmployeeSkillController;

// The device client of the current space once it is initialised, else none.
pilot::DeviceClient *currentSpaceDeviceClient();

struct EmployeeDetailTabs {
    EmployeeConfigController *config = nullptr;
    EmployeeSkillController *skills = nullptr;
    EmployeeMcpController *mcp = nullptr;
    EmployeePermissionController *permissions = nullptr;
};
// A record saved by the configuration or permission tab comes back through `onSaved`; the
// frame's toast, when it has one, becomes every tab's.
void connectEmployeeDetailTabs(const EmployeeDetailTabs &tabs, const std::function<void(const pilot::AiEmployeeEntity &)> &onSaved,
                               const std::function<void(const QString &)> &onToast);

} // namespace zorv
