#pragma once
// The "设备管理" page: the devices of the current space's LAN hub, a detail dialog per
// device (rename, open its files) and the rename dialog.
#include "zorv_ui/mvc_view.h"
#include "zorvpilot/entity/lan_device_info.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace zorv {

class DeviceListController;

class DeviceListView : public ui::MvcView {
    Q_OBJECT
public:
    explicit DeviceListView(DeviceListController *controller, QWidget *parent = nullptr);
    DeviceListController *deviceController() const;

    // The rows shown now, in order (each carries the property "deviceId").
    QList<QWidget *> rows() const;
    // The texts of a row, in reading order, for tests.
    static QStringList rowTexts(QWidget *row);

    static QCoro::Task<> _showDeviceDetailDialog(QWidget *context, QPointer<DeviceListController> controller,
                                                 pilot::LanDeviceInfo device);
    static QCoro::Task<> _showUpdateDeviceInfoDialog(QWidget *context, QPointer<DeviceListController> controller,
                                                     pilot::LanDeviceInfo device);

protected:
    void build() override;

private:
    QWidget *_buildDeviceRow(const pilot::LanDeviceInfo &device);
    QWidget *_content = nullptr;
};

// Registers the page of the category "设备管理".
void installDeviceListPage();

} // namespace zorv
