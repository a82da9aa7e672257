#pragma once
// The phone list of the current space's LAN devices ("/mobile/devices"): this device first, each
// device's kind, online state, host role, model, system and address; a detail sheet with all
// known facts, the rename of an online device and, for an online device that is not the hub,
// its files in the remote file explorer. Without a current space the page tells "未连接到局域网".
#include "features/settings/ui/device/device_list_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QString>

class QScrollArea;

namespace zorv {

class MobileTouchScroll;
struct MobileActionSheetItem;
struct RouteState;

class MobileDeviceListController : public DeviceListController {
    Q_OBJECT
public:
    using DeviceListController::DeviceListController;
    // Opens "/mobile/devices/file-explorer" with the device's id and name encoded.
    void openFileManager(QWidget *context, const pilot::LanDeviceInfo &device);
    static QString fileExplorerLocation(const pilot::LanDeviceInfo &device);
};

class MobileDeviceListPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileDeviceListPage(MobileDeviceListController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    MobileDeviceListController *deviceController() const;

    // "loading", "empty" or "list".
    QString bodyState() const { return _state; }
    QString emptyTitle() const { return _emptyTitle; }
    // The device ids of the cards, top to bottom, and a card by id.
    QStringList cardOrder() const;
    QWidget *card(const QString &deviceId) const;
    // The badges ("本机", "Host") and the online text of a card.
    QStringList badges(const QString &deviceId) const;
    QList<MobileActionSheetItem> pageMenuItems();
    // The detail sheet of a device (what it shows, and its buttons by label).
    QCoro::Task<> showDeviceDetailSheet(pilot::LanDeviceInfo device);
    QCoro::Task<> showUpdateDeviceInfoDialog(pilot::LanDeviceInfo device);
    // Opens the page menu; tests replace it.
    static std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> &sheetOpener();

protected:
    void build() override;

private:
    QWidget *deviceCard(const pilot::LanDeviceInfo &device);
    QScrollArea *_scroll = nullptr;
    MobileTouchScroll *_pull = nullptr;
    QString _state;
    QString _emptyTitle;
};

} // namespace zorv
