/*
 * Keeps config services by device id, each tied to the EmployeeManager of the same device and
 * offering its own broadcast of config change events.
 */
#include "zorvpilot/service/employee_config_service.h"

#include "zorvline_shared/instance_map.h"
#include "zorvpilot/service/employee_manager.h"

namespace zorv::pilot {

class EmployeeConfigServiceImpl final : public EmployeeConfigService {
public:
    explicit EmployeeConfigServiceImpl(EmployeeManager &employees) : _employees(employees) {}

    EmployeeManager &employeeManager() override { return _employees; }
    Broadcast<EmployeeConfigChangeEvent> &onConfigChanged() override { return _events; }

private:
    // Not owned: the manager lives in its own instance map and has to outlive this service.
    EmployeeManager &_employees;
    Broadcast<EmployeeConfigChangeEvent> _events;
};

EmployeeConfigService &EmployeeConfigService::getInstance(const QString &deviceId) {
    static InstanceMap<EmployeeConfigService> instances;
    return instances.get(deviceId, [&] { return new EmployeeConfigServiceImpl(EmployeeManager::getInstance(deviceId)); });
}

} // namespace zorv::pilot
