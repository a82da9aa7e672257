/*
 * Reads and updates the stored configuration of one device through its database store. Updates
 * merge the given fields into what is stored, and single metadata values are changed under a lock.
 * Metadata that arrives from elsewhere can first be passed through withLocalOnlyMetadata(), which
 * puts this device's own values for certain keys in place of the incoming ones.
 */
#include "zorvpilot/device/device_config_manager.h"

#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/json.h"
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
    // An absent value means "not given", so a merge can replace a field but not clear it.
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
    // Non-empty metadata replaces the stored object as a whole, not key by key; keys missing from
    // it are lost unless the caller added them first.
    if (info.metadata.is_object() && !info.metadata.empty())
        stored.metadata = info.metadata;
    return stored;
}

} // namespace

DeviceConfigManager DeviceConfigManager::getInstance(const QString &deviceId) { return DeviceConfigManager(deviceId); }

// The store is opened with the member _deviceId, so that member has to be declared before _store.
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
        // The text is kept for later because co_await is not allowed inside a catch block; the
        // direct update therefore happens after it.
        failure = QString::fromUtf8(e.what());
    }
    configManagerLog().debug(QStringLiteral("updateDeviceInfo with merge failed, using direct update: ") + failure);
    co_await _store.updateDeviceInfo(_deviceId, info);
}

QCoro::Task<> DeviceConfigManager::setMetadataValue(QString key, std::optional<Json> value) {
    // The lock is static because getInstance() returns a new manager each time. Two callers that
    // read the same metadata and wrote it back in turn would otherwise lose one of the two
    // changes.
    static AsyncMutex writes;
    const AsyncMutex::Guard guard = co_await writes.lock();
    const DeviceConfigEntity config = co_await getDeviceConfig();
    DeviceInfoConfig info = config.deviceInfo;
    if (!info.metadata.is_object())
        info.metadata = Json::object();
    // No value removes the key; a JSON null is a value and is stored.
    if (value)
        info.metadata[key.toStdString()] = std::move(*value);
    else
        info.metadata.erase(key.toStdString());
    co_await _store.updateDeviceInfo(_deviceId, info);
}

const QStringList &DeviceConfigManager::localOnlyMetadataKeys() {
    static const QStringList keys{QStringLiteral("sharedFolders"), QStringLiteral("approvedMcpCommands"),
                                  QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("topic")};
    return keys;
}

QCoro::Task<DeviceInfoConfig> DeviceConfigManager::withLocalOnlyMetadata(DeviceInfoConfig info) {
    if (!info.metadata.is_object())
        co_return info;
    // Incoming values of these keys are dropped first, then the stored ones are put in. Incoming
    // {host: A, x: 1} with stored {host: B} gives {x: 1, host: B}; a key that is not stored stays
    // out.
    for (const QString &key : localOnlyMetadataKeys())
        info.metadata.erase(key.toStdString());
    if (info.metadata.empty())
        co_return info; // the stored metadata stays as it is
    const DeviceConfigEntity config = co_await getDeviceConfig();
    const Json &stored = config.deviceInfo.metadata;
    for (const QString &key : localOnlyMetadataKeys()) {
        const std::string name = key.toStdString();
        if (const auto it = stored.is_object() ? stored.find(name) : stored.end(); it != stored.end())
            info.metadata[name] = *it;
    }
    co_return info;
}

} // namespace zorv::pilot
