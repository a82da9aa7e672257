#pragma once
// The "设备管理" page's state: the devices of the current space's LAN hub, whether its
// device client is connected, and renaming a device. Overlapping refreshes: the newest
// one sets the list.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/entity/lan_device_info.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace zorv {

class DeviceManagerService;

class DeviceListController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    // How long a refresh lets the devices' announcements reach the cache.
    static constexpr std::chrono::milliseconds kAnnounceWait{500};
    // How a refresh waits for the announcements (kAnnounceWait unless a test holds it).
    static std::function<QCoro::Task<>()> &announceWait();
    // The clock of the connection ages (the system clock unless a test sets one).
    static std::function<QDateTime()> &clock();
    // How the file explorer opens for a device (the default shows the explorer dialog).
    static std::function<void(QWidget *context, QString deviceName, QString deviceId)> &fileManagerOpener();

    // The process's service when null.
    explicit DeviceListController(DeviceManagerService *service = nullptr);
    ~DeviceListController() override;

    DeviceManagerService &deviceService() const;
    QList<pilot::LanDeviceInfo> devices;
    bool loading = true;
    bool connected = false;
    bool updating = false;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    QCoro::Task<> refreshDevices();
    QList<pilot::LanDeviceInfo> sortedDevices() const;
    bool isLocalDevice(const pilot::LanDeviceInfo &device) const;
    QString getConnectedTime(const pilot::LanDeviceInfo &device) const;
    QCoro::Task<bool> updateDeviceInfoForDevice(QString deviceId, QString name);
    void openFileManager(QWidget *context, const pilot::LanDeviceInfo &device);

    static QString _getDeviceDisplayName(const pilot::LanDeviceInfo &device);
    // The texts of a device the rows and the detail dialog show.
    static QString deviceModel(const pilot::LanDeviceInfo &device);
    // This machine's model: the firmware's product name, else the host name.
    static QString localMachineModel();
    static QString deviceIcon(const pilot::LanDeviceInfo &device);
    static QString kindLabel(const pilot::LanDeviceInfo &device);
    static QString systemText(const pilot::LanDeviceInfo &device);
    static QString shortId(const QString &id);
    static QString ageLabel(const QDateTime &connectedAt, const QDateTime &now);
    static bool isOnline(const pilot::LanDeviceInfo &device);
    // The row title: the name when it has one, else the kind label.
    static QString titleOf(const pilot::LanDeviceInfo &device);

private:
    QCoro::Task<> start();
    void subscribeEvents();
    bool computeConnected() const;

    DeviceManagerService *_service;
    zorv::Subscription _eventSubscription;
    int _refreshGeneration = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zorv
