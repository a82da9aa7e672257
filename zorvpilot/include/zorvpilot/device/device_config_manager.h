#pragma once
// This device's own description (name, type, system, tags, metadata), kept in its agent
// database.
#include "zorvpilot/persistence/entities/device_config_entity.h"
#include "zorvpilot/persistence/stores/device_config_store.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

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
    // Sets one key of the stored metadata (none removes it) and keeps the rest as it is; such
    // changes of any device run one at a time.
    QCoro::Task<> setMetadataValue(QString key, std::optional<Json> value);

    // The metadata keys that hold this device's user's own decisions (the folders shared with
    // other devices, the commands allowed to run, the hub to join): a description from another
    // device never changes them.
    static const QStringList &localOnlyMetadataKeys();
    // `info` from another device, with the stored values of those keys in its metadata.
    QCoro::Task<DeviceInfoConfig> withLocalOnlyMetadata(DeviceInfoConfig info);

private:
    QString _deviceId;
    DeviceConfigStore _store;
};

} // namespace zorv::pilot
