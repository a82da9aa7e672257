#include "features/lan/service/device_manager_service.h"

#include "zorvpilot/device/device_client.h"
#include "zorvpilot/persistence/database_manager.h"

namespace zorv {

DeviceManagerService &DeviceManagerService::instance() {
    static DeviceManagerService service;
    return service;
}

QCoro::Task<> DeviceManagerService::setCurrentSpace(QString spaceId) {
    if (_spaceId == spaceId)
        co_return;
    // Cancelled and replaced in one step: no call of another screen can slip in between.
    _subscription.cancel();
    _spaceId = spaceId;
    _client = &pilot::DeviceClient::getInstance(spaceId);
    _subscription = _client->onDeviceEvent().subscribe([this](const pilot::DeviceEvent &event) { _events.send(event); });
}

QList<pilot::LanDeviceInfo> DeviceManagerService::cachedDevices() const {
    return _client ? _client->cachedDevices() : QList<pilot::LanDeviceInfo>{};
}

QCoro::Task<QList<pilot::LanDeviceInfo>> DeviceManagerService::getOnlineDevices() {
    if (_client && _client->isConnected()) {
        pilot::DeviceClient *client = _client;
        QList<pilot::LanDeviceInfo> devices = co_await client->getOnlineDevices();
        co_return devices;
    }
    co_return cachedDevices();
}

bool DeviceManagerService::isLocalDevice(const QString &deviceId) const {
    return _client && _client->deviceId() == deviceId;
}

QCoro::Task<> DeviceManagerService::requestDeviceInfoBroadcast() {
    if (!_client || !_client->isConnected())
        throw pilot::StateError(pilot::kDeviceNotConnected);
    pilot::DeviceClient *client = _client;
    co_await client->requestDeviceInfoBroadcast();
}

} // namespace zorv
