#pragma once
#include <QCoro/QCoroTask>

namespace zorv {
class SqlExecutor;
}

namespace zorv::pilot {

// `device_configs`, the device's own description and environment.
class DeviceConfigSchema {
public:
    static QCoro::Task<> create(SqlExecutor &transaction);
};

} // namespace zorv::pilot
