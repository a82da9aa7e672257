#pragma once
// This device's own description (name, type, system, tags, metadata), kept in its agent
// database.
#include "zorvpilot/persistence/entities/device_config_entity.h"
#include "zorvpilot/persistence/stores/device_config_store.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zorv::pilot {

class DeviceConfigManager {
public:
    // A new manager over the device's database on every call.
    static DeviceConfigManager getInstance(const QString &deviceId);

    explicit DeviceConfigManager(QString deviceId);

    const QString &deviceId() const { return _deviceId; }
    // The stored row, created with defaults when there is none.
    QCoro::Task<DeviceConfigEntity> getDeviceConfig();
    // Given fields replace the stored ones; absent fields, empty tags and an empty metadata
    // map keep what is stored.
    QCoro::Task<> updateDeviceInfo(DeviceInfoConfig info);

private:
    QString _deviceId;
    DeviceConfigStore _store;
};

} // namespace zorv::pilot
