#include "features/settings/ui/device/device_list_controller.h"
#include "moc_device_list_controller.cpp"

#include "features/lan/service/device_manager_service.h"
#include "features/settings/ui/settings_pages.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/persistence/entities/device_config_entity.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QSysInfo>
#include <QTimeZone>

#include <algorithm>

namespace zorv {

namespace {

QString deviceListLowered(const std::optional<QString> &text) { return text ? text->toLower() : QString(); }

bool deviceListFilled(const std::optional<QString> &text) { return text && !text->isEmpty(); }

} // namespace

std::function<QCoro::Task<>()> &DeviceListController::announceWait() {
    static std::function<QCoro::Task<>()> f = []() -> QCoro::Task<> { co_await QCoro::sleepFor(kAnnounceWait); };
    return f;
}

std::function<QDateTime()> &DeviceListController::clock() {
    static std::function<QDateTime()> f = [] { return QDateTime::currentDateTimeUtc(); };
    return f;
}

std::function<void(QWidget *, QString, QString)> &DeviceListController::fileManagerOpener() {
    static std::function<void(QWidget *, QString, QString)> f;
    return f;
}

DeviceListController::DeviceListController(DeviceManagerService *service) : _service(service) {}

DeviceListController::~DeviceListController() { *_alive = false; }

DeviceManagerService &DeviceListController::deviceService() const {
    return _service ? *_service : DeviceManagerService::instance();
}

void DeviceListController::onInit(QWidget *, ui::MvcView *) { fireAndForget(start()); }

QCoro::Task<> DeviceListController::start() {
    std::weak_ptr<bool> alive = _alive;
    const QString spaceId = SettingsPages::currentSpaceId();
    if (spaceId.isEmpty()) {
        // Nothing to bind: the page tells it is not connected instead of loading for ever.
        loading = false;
        connected = false;
        updateView();
        co_return;
    }
    DeviceManagerService &service = deviceService();
    co_await service.setCurrentSpace(spaceId);
    if (alive.expired())
        co_return;
    subscribeEvents();
    co_await refreshDevices();
}

void DeviceListController::subscribeEvents() {
    _eventSubscription.cancel();
    _eventSubscription = deviceService().onDeviceEvent().subscribe([this](const pilot::DeviceEvent &) {
        devices = deviceService().cachedDevices();
        connected = computeConnected();
        updateView();
    });
}

void DeviceListController::onReplace(QWidget *, ui::MvcController *previous) {
    if (auto *old = qobject_cast<DeviceListController *>(previous); old && old != this) {
        devices = old->devices;
        loading = old->loading;
        connected = old->connected;
    }
    subscribeEvents();
}

void DeviceListController::onDispose() {
    _eventSubscription.cancel();
    ui::MvcContextController::onDispose();
}

bool DeviceListController::computeConnected() const {
    const pilot::DeviceClient *client = deviceService().deviceClient();
    return client && client->connectionState() == pilot::DeviceConnectionState::connected;
}

QCoro::Task<> DeviceListController::refreshDevices() {
    std::weak_ptr<bool> alive = _alive;
    const int generation = ++_refreshGeneration;
    loading = true;
    updateView();
    QList<pilot::LanDeviceInfo> found;
    bool ok = true;
    try {
        co_await deviceService().requestDeviceInfoBroadcast();
        if (alive.expired())
            co_return;
        const std::function<QCoro::Task<>()> wait = announceWait();
        co_await wait();
        if (alive.expired())
            co_return;
        found = co_await deviceService().getOnlineDevices();
    } catch (...) {
        ok = false;
    }
    // Only the newest refresh sets the list: an older answer may already be out of date.
    if (alive.expired() || generation != _refreshGeneration)
        co_return;
    if (ok) {
        devices = found;
        connected = computeConnected();
    } else {
        devices = deviceService().cachedDevices();
    }
    loading = false;
    updateView();
}

QList<pilot::LanDeviceInfo> DeviceListController::sortedDevices() const {
    QList<pilot::LanDeviceInfo> out = devices;
    std::stable_sort(out.begin(), out.end(), [this](const pilot::LanDeviceInfo &a, const pilot::LanDeviceInfo &b) {
        return (isLocalDevice(a) ? 0 : 1) < (isLocalDevice(b) ? 0 : 1);
    });
    return out;
}

bool DeviceListController::isLocalDevice(const pilot::LanDeviceInfo &device) const {
    return deviceService().isLocalDevice(device.id);
}

bool DeviceListController::isOnline(const pilot::LanDeviceInfo &device) {
    return device.status == QStringLiteral("online");
}

QString DeviceListController::deviceModel(const pilot::LanDeviceInfo &d) {
    if (deviceListFilled(d.type)) {
        const QString t = d.type->toLower();
        if (t == u"mobile")
            return QStringLiteral("移动端");
        if (t == u"desktop")
            return QStringLiteral("桌面端");
        if (t == u"tablet")
            return QStringLiteral("平板");
        if (t == u"web")
            return QStringLiteral("Web 端");
        return *d.type;
    }
    if (deviceListFilled(d.platform))
        return *d.platform;
    return QString();
}

QString DeviceListController::localMachineModel() {
    QFile f(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    if (f.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromUtf8(f.read(256)).trimmed();
        // Boards often leave the field at a placeholder.
        if (!name.isEmpty() && !name.contains(QStringLiteral("O.E.M."), Qt::CaseInsensitive) && name != u"Default string")
            return name;
    }
    return QSysInfo::machineHostName();
}

QString DeviceListController::deviceIcon(const pilot::LanDeviceInfo &d) {
    const QString t = deviceListLowered(d.type), p = deviceListLowered(d.platform);
    if (t == u"mobile" || t == u"tablet" || p == u"android" || p == u"ios")
        return QStringLiteral("smartphone");
    return QStringLiteral("monitor");
}

QString DeviceListController::kindLabel(const pilot::LanDeviceInfo &d) {
    const QString t = deviceListLowered(d.type), p = deviceListLowered(d.platform);
    if (t == u"mobile" || p == u"android" || p == u"ios")
        return QStringLiteral("移动设备");
    if (t == u"tablet")
        return QStringLiteral("平板设备");
    if (t == u"desktop" || p == u"windows" || p == u"macos" || p == u"linux")
        return QStringLiteral("桌面设备");
    if (t == u"web")
        return QStringLiteral("Web 设备");
    return QStringLiteral("未知设备");
}

QString DeviceListController::systemText(const pilot::LanDeviceInfo &d) {
    QStringList parts;
    if (deviceListFilled(d.os))
        parts << *d.os;
    if (deviceListFilled(d.osVersion))
        parts << *d.osVersion;
    return parts.join(u' ');
}

QString DeviceListController::shortId(const QString &id) {
    return id.size() < 13 ? id : id.left(8) + QStringLiteral("...");
}

QString DeviceListController::ageLabel(const QDateTime &connectedAt, const QDateTime &now) {
    const qint64 seconds = connectedAt.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("刚刚");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("分钟前");
    if (seconds >= 86400)
        return QString::number(seconds / 86400) + QStringLiteral("天前");
    return QString::number(seconds / 3600) + QStringLiteral("小时前");
}

QString DeviceListController::getConnectedTime(const pilot::LanDeviceInfo &device) const {
    if (!device.connectedAt)
        return QString();
    return ageLabel(QDateTime::fromMSecsSinceEpoch(device.connectedAt->millisecondsSinceEpoch(), QTimeZone::utc()), clock()());
}

QString DeviceListController::titleOf(const pilot::LanDeviceInfo &device) {
    return deviceListFilled(device.name) ? *device.name : kindLabel(device);
}

QString DeviceListController::_getDeviceDisplayName(const pilot::LanDeviceInfo &device) {
    if (deviceListFilled(device.name))
        return *device.name;
    return device.id.size() <= 8 ? device.id : device.id.left(8);
}

QCoro::Task<bool> DeviceListController::updateDeviceInfoForDevice(QString deviceId, QString name) {
    if (!connected)
        co_return false;
    std::weak_ptr<bool> alive = _alive;
    updating = true;
    updateView();
    bool ok = true;
    try {
        pilot::DeviceClient *client = deviceService().deviceClient();
        if (!client)
            throw std::runtime_error("no device client");
        pilot::DeviceInfoConfig record;
        record.name = name;
        co_await client->updateRemoteDeviceInfo(record, deviceId);
        if (alive.expired())
            co_return false;
        co_await refreshDevices();
    } catch (...) {
        ok = false;
    }
    if (alive.expired())
        co_return false;
    updating = false;
    updateView();
    co_return ok;
}

void DeviceListController::openFileManager(QWidget *context, const pilot::LanDeviceInfo &device) {
    if (fileManagerOpener())
        fileManagerOpener()(context, _getDeviceDisplayName(device), device.id);
}

} // namespace zorv
