#pragma once
// The per-device employee configuration service. It holds the device's employee
// manager and a change stream; it has no operation of its own yet and raises no event.
#include "zorvline_shared/broadcast.h"

#include <QString>

namespace zorv::pilot {

class EmployeeManager;

struct EmployeeConfigChangeEvent {
    QString employeeId;
};

class EmployeeConfigService {
public:
    virtual ~EmployeeConfigService() = default;
    // Made on first use, after the device's employee manager.
    static EmployeeConfigService &getInstance(const QString &deviceId);

    virtual EmployeeManager &employeeManager() = 0;
    virtual Broadcast<EmployeeConfigChangeEvent> &onConfigChanged() = 0;
};

} // namespace zorv::pilot
