#include "zorvpilot/device/device_registry.h"

#include "zorvline_shared/instance_map.h"

#include <algorithm>

namespace zorv::pilot {

DeviceRegistry &DeviceRegistry::getInstance(const QString &deviceId) {
    static InstanceMap<DeviceRegistry> instances;
    return instances.get(deviceId, [&] { return new DeviceRegistry(deviceId); });
}

DeviceRegistry::DeviceRegistry(QString deviceId) : _deviceId(std::move(deviceId)) {}

void DeviceRegistry::updateConfig(std::optional<QString> name, std::optional<QString> host, std::optional<int> port,
                                  std::optional<QString> topic) {
    if (name)
        _name = std::move(name);
    if (host)
        _host = std::move(*host);
    if (port)
        _port = *port;
    if (topic)
        _topic = std::move(topic);
}

QList<LanDeviceInfo> DeviceRegistry::cachedDevices() const {
    QList<LanDeviceInfo> devices;
    devices.reserve(qsizetype(_deviceCache.size()));
    for (const auto &[id, info] : _deviceCache)
        devices.append(info);
    return devices;
}

std::optional<LanDeviceInfo> DeviceRegistry::getDeviceCache(const QString &id) const {
    const auto it = std::find_if(_deviceCache.begin(), _deviceCache.end(), [&](const auto &e) { return e.first == id; });
    if (it == _deviceCache.end())
        return std::nullopt;
    return it->second;
}

LanDeviceInfo DeviceRegistry::updateDeviceCache(const QString &id, const LanDeviceInfo &info) {
    const auto it = std::find_if(_deviceCache.begin(), _deviceCache.end(), [&](const auto &e) { return e.first == id; });
    if (it == _deviceCache.end())
        _deviceCache.emplace_back(id, info);
    else
        it->second = info; // an update keeps the device's place
    return info;
}

std::optional<LanDeviceInfo> DeviceRegistry::removeDeviceCache(const QString &id) {
    const auto it = std::find_if(_deviceCache.begin(), _deviceCache.end(), [&](const auto &e) { return e.first == id; });
    if (it == _deviceCache.end())
        return std::nullopt;
    LanDeviceInfo removed = it->second;
    _deviceCache.erase(it);
    return removed;
}

bool DeviceRegistry::containsDevice(const QString &id) const { return getDeviceCache(id).has_value(); }

} // namespace zorv::pilot
