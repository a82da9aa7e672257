#pragma once
// The App's one view of the LAN devices of the space it was last pointed at: it follows that
// space's device client, relays its device events on a stream that outlives space switches
// and answers with safe defaults while there is no client or no connection.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/device/device_events.h"
#include "zorvpilot/entity/lan_device_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zorv::pilot {
class DeviceClient;
}

namespace zorv {

class DeviceManagerService {
public:
    static DeviceManagerService &instance();

    DeviceManagerService() = default;
    DeviceManagerService(const DeviceManagerService &) = delete;
    DeviceManagerService &operator=(const DeviceManagerService &) = delete;

    // Follows that space's device client; the newest call wins and one subscription lives.
    QCoro::Task<> setCurrentSpace(QString spaceId);
    Broadcast<pilot::DeviceEvent> &onDeviceEvent() { return _events; }
    // The client's last known devices; empty without a client.
    QList<pilot::LanDeviceInfo> cachedDevices() const;
    // The hub's list while connected, else the cached one.
    QCoro::Task<QList<pilot::LanDeviceInfo>> getOnlineDevices();
    bool isLocalDevice(const QString &deviceId) const;
    // StateError "未连接到服务器" while not connected.
    QCoro::Task<> requestDeviceInfoBroadcast();

    const std::optional<QString> &currentSpaceId() const { return _spaceId; }
    // The device client of that space; none before the first setCurrentSpace.
    pilot::DeviceClient *deviceClient() const { return _client; }

private:
    Broadcast<pilot::DeviceEvent> _events;
    std::optional<QString> _spaceId;
    pilot::DeviceClient *_client = nullptr;
    Subscription _subscription;
};

} // namespace zorv
