#include "zorvpilot/device/device_config_manager.h"

#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/utils/logger.h"

namespace zorv::pilot {
namespace {

const Logger &configManagerLog() {
    static const Logger log(QStringLiteral("DeviceConfigManager"));
    return log;
}

template <typename T>
void keepGiven(std::optional<T> &stored, const std::optional<T> &given) {
    if (given)
        stored = given;
}

DeviceInfoConfig mergedInfo(DeviceInfoConfig stored, const DeviceInfoConfig &info) {
    keepGiven(stored.name, info.name);
    keepGiven(stored.type, info.type);
    keepGiven(stored.description, info.description);
    keepGiven(stored.icon, info.icon);
    keepGiven(stored.os, info.os);
    keepGiven(stored.osVersion, info.osVersion);
    keepGiven(stored.appVersion, info.appVersion);
    keepGiven(stored.model, info.model);
    keepGiven(stored.manufacturer, info.manufacturer);
    if (!info.tags.isEmpty())
        stored.tags = info.tags;
    if (info.metadata.is_object() && !info.metadata.empty())
        stored.metadata = info.metadata;
    return stored;
}

} // namespace

DeviceConfigManager DeviceConfigManager::getInstance(const QString &deviceId) { return DeviceConfigManager(deviceId); }

DeviceConfigManager::DeviceConfigManager(QString deviceId)
    : _deviceId(std::move(deviceId)), _store(DatabaseManager::getInstance(_deviceId)) {}

QCoro::Task<DeviceConfigEntity> DeviceConfigManager::getDeviceConfig() {
    DeviceConfigEntity entity = co_await _store.getOrCreate(_deviceId);
    co_return entity;
}

QCoro::Task<> DeviceConfigManager::updateDeviceInfo(DeviceInfoConfig info) {
    QString failure;
    try {
        const std::optional<DeviceConfigEntity> existing = co_await _store.find(_deviceId);
        DeviceInfoConfig toStore = existing ? mergedInfo(existing->deviceInfo, info) : info;
        co_await _store.updateDeviceInfo(_deviceId, toStore);
        co_return;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    configManagerLog().debug(QStringLiteral("updateDeviceInfo with merge failed, using direct update: ") + failure);
    co_await _store.updateDeviceInfo(_deviceId, info);
}

} // namespace zorv::pilot
