#pragma once
// Which devices of the LAN are online: the last known record of each, kept current by
// the connection manager and the message handler.
#include "zorvpilot/entity/lan_device_info.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace zorv::pilot {

class DeviceRegistry {
public:
    static DeviceRegistry &getInstance(const QString &deviceId);

    explicit DeviceRegistry(QString deviceId);
    DeviceRegistry(const DeviceRegistry &) = delete;
    DeviceRegistry &operator=(const DeviceRegistry &) = delete;

    const QString &deviceId() const { return _deviceId; }
    const std::optional<QString> &name() const { return _name; }
    const QString &host() const { return _host; }
    int port() const { return _port; }
    const std::optional<QString> &topic() const { return _topic; }

    // Each given value replaces its field; the others stay.
    void updateConfig(std::optional<QString> name, std::optional<QString> host = std::nullopt,
                      std::optional<int> port = std::nullopt, std::optional<QString> topic = std::nullopt);

    // In the order the devices were first stored; a new list each time.
    QList<LanDeviceInfo> cachedDevices() const;
    std::optional<LanDeviceInfo> getDeviceCache(const QString &id) const;
    LanDeviceInfo updateDeviceCache(const QString &id, const LanDeviceInfo &info);
    std::optional<LanDeviceInfo> removeDeviceCache(const QString &id);
    bool containsDevice(const QString &id) const;
    void clearDeviceCache() { _deviceCache.clear(); }

private:
    QString _deviceId;
    std::optional<QString> _name;
    QString _host;
    int _port = 9090;
    std::optional<QString> _topic;
    std::vector<std::pair<QString, LanDeviceInfo>> _deviceCache; // few devices: a list keeps the order
};

} // namespace zorv::pilot
