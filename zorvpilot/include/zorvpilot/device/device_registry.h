#pragma once
// Which devices of the LAN are online: the hub's device list, and the last known record of
// each device, kept current by the connection manager and the message handler. Announces
// this device to the hub and its peers.
#include "zorvline_shared/async_mutex.h"
#include "zorvpilot/entity/lan_device_info.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::pilot {

class LanClientServiceImpl;
class Logger;

// Where the hub's HTTP endpoints are reached and the key that proves this device to them.
struct HubLink {
    QString host;
    int port = 9090;
    QByteArray preSharedKey;
};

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

    // The hub connection of this device (the connection manager's LAN client); null when none.
    void setLanClient(LanClientServiceImpl *client) { _lanClient = client; }
    LanClientServiceImpl *lanClient() const { return _lanClient; }
    // Where the device list is asked for while connected; the LAN client's hub when unset.
    void setHubLinkSource(std::function<HubLink()> source) { _hubLinkSource = std::move(source); }
    // How long the hub may take to answer the device list.
    void setResponseTimeout(std::chrono::milliseconds timeout) { _responseTimeout = timeout; }

    // The hub's online devices merged with the cache (which stays as it was). Fails with
    // StateError "未连接到服务器" while not connected; any other failure gives an empty list.
    QCoro::Task<QList<LanDeviceInfo>> getOnlineDevices();
    // The cache becomes the hub's list, except for the devices whose record changed while the
    // list was on its way (a device that came or went meanwhile stays as that change left it);
    // never fails.
    QCoro::Task<> refreshDeviceList();
    // Announces this device to the hub and its peers; nothing while not connected.
    QCoro::Task<> sendDeviceRegistration();
    // Started without waiting: the device list, then the online states of the employees
    // (from the unchanged cache when the list fails, logged with `failureText`).
    static void refreshDevicesThenOnlineStates(const QString &deviceId, const QString &failureText,
                                               const Logger &log);
    // The hub link went: the device-list requests still on their way end now, as failed (their
    // answer would come from a link that is gone, and a hub that stopped answering this device
    // would hold them, and every ask behind them, until the response time-out).
    void endHubRequests();
    // Asks every device to send its information; StateError while not connected.
    void requestDeviceInfoBroadcast();

    // In the order the devices were first stored; a new list each time.
    QList<LanDeviceInfo> cachedDevices() const;
    std::optional<LanDeviceInfo> getDeviceCache(const QString &id) const;
    LanDeviceInfo updateDeviceCache(const QString &id, const LanDeviceInfo &info);
    std::optional<LanDeviceInfo> removeDeviceCache(const QString &id);
    bool containsDevice(const QString &id) const;

private:
    bool connected() const;
    LanDeviceInfo buildLocalDeviceInfo(const LanDeviceInfo &record) const;
    QCoro::Task<QList<LanDeviceInfo>> fetchOnlineDevices();

    QString _deviceId;
    std::optional<QString> _name;
    QString _host;
    int _port = 9090;
    std::optional<QString> _topic;
    LanClientServiceImpl *_lanClient = nullptr;
    std::function<HubLink()> _hubLinkSource;
    std::chrono::milliseconds _responseTimeout{10'000};
    // The device-list requests on their way; each flag tells its request the link's end stopped it.
    struct HubRequest {
        QPointer<QNetworkReply> reply;
        std::shared_ptr<bool> endedWithLink;
    };
    std::vector<HubRequest> _hubRequests;
    std::vector<std::pair<QString, LanDeviceInfo>> _deviceCache; // few devices: a list keeps the order
    // Each update or removal of a device's record counts; a device's last one is kept.
    quint64 _cacheChanges = 0;
    std::vector<std::pair<QString, quint64>> _lastChange;
    void noteCacheChange(const QString &id);
    // Asks for the online devices that come while a request is on its way share the next one.
    AsyncMutex _onlineLock;
    quint64 _onlineAsked = 0;    // asks so far
    quint64 _onlineAnswered = 0; // the asks the last answer covers
    QList<LanDeviceInfo> _onlineAnswer;
};

} // namespace zorv::pilot
