#pragma once
// The device's own description and environment variables (table device_configs).
#include "zorvpilot/persistence/entities/device_config_entity.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zorv {
class SqliteDatabase;
}

namespace zorv::pilot {

class DatabaseManager;

class DeviceConfigStore {
public:
    explicit DeviceConfigStore(DatabaseManager &databaseManager);

    // A device_info or env_vars text that is not a JSON object fails the read.
    QCoro::Task<std::optional<DeviceConfigEntity>> find(QString deviceId);
    // The stored row, or a new empty one saved first.
    QCoro::Task<DeviceConfigEntity> getOrCreate(QString deviceId);
    QCoro::Task<> save(DeviceConfigEntity entity);
    // Replaces the whole description; creation time and environment variables stay.
    QCoro::Task<> updateDeviceInfo(QString deviceId, DeviceInfoConfig info);

private:
    std::shared_ptr<SqliteDatabase> db() const;
    DatabaseManager &_databaseManager;
};

} // namespace zorv::pilot
