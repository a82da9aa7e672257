#include "features/settings/mobile/device/mobile_device_list_page.h"
#include "moc_mobile_device_list_page.cpp"

#include "core/route/routes.h"
#include "kit/settings/settings_controls.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace zorv {

namespace {

// A small dot of the online state.
class MobileDeviceDot : public QWidget {
public:
    MobileDeviceDot(QColor color, int size) : _color(color) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_color);
        p.drawEllipse(rect());
    }

private:
    QColor _color;
};

MobileStatusPill *mobileDeviceBadge(const QString &label, QColor color) {
    MobileStatusPill::Settings s;
    s.label = label;
    s.color = color;
    auto *pill = new MobileStatusPill(s);
    pill->setObjectName(QStringLiteral("MobileDeviceBadge"));
    pill->setProperty("badge", label);
    return pill;
}

const QColor &mobileDeviceTertiary() {
    static const QColor tertiary(0x7D, 0x52, 0x60);
    return tertiary;
}

QString mobileDeviceIconName(const pilot::LanDeviceInfo &d) {
    const QString t = d.type.value_or(QString()).toLower();
    const QString p = d.platform.value_or(QString()).toLower();
    if (t == u"mobile" || p == u"android" || p == u"ios")
        return QStringLiteral("smartphone");
    if (t == u"tablet")
        return QStringLiteral("tablet");
    if (t == u"desktop" || p == u"windows" || p == u"macos" || p == u"linux")
        return QStringLiteral("monitor");
    return QStringLiteral("monitor-smartphone");
}

} // namespace

// ---- controller

QString MobileDeviceListController::fileExplorerLocation(const pilot::LanDeviceInfo &device) {
    // Both encoded: an id holding "&" or "#" must not name another device or cut the query.
    return QStringLiteral("/mobile/devices/file-explorer?deviceId=") + QString::fromUtf8(QUrl::toPercentEncoding(device.id)) +
           QStringLiteral("&deviceName=") + QString::fromUtf8(QUrl::toPercentEncoding(_getDeviceDisplayName(device)));
}

void MobileDeviceListController::openFileManager(QWidget *context, const pilot::LanDeviceInfo &device) {
    if (context)
        fireAndForget(Routes::of(context).push(fileExplorerLocation(device)));
}

// ---- page

std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> &MobileDeviceListPage::sheetOpener() {
    static std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> f =
        [](QWidget *context, QString title, QList<MobileActionSheetItem> items) {
            fireAndForget(showMobileActionSheet(context, std::move(title), std::move(items)));
        };
    return f;
}

MobileDeviceListPage::MobileDeviceListPage(MobileDeviceListController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileDeviceListPage"));
    QPointer<MobileDeviceListPage> self(this);
    _scroll = mobileSpaceScrollArea(nullptr);
    _pull = new MobileTouchScroll(_scroll);
    _pull->setRefreshHandler([self]() -> QCoro::Task<> {
        QPointer<MobileDeviceListController> owner = self ? self->deviceController() : nullptr;
        if (owner)
            co_await owner->refreshDevices();
    });
    DesktopButton *menu = settingsIconButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("更多操作"), [self] {
        if (self)
            sheetOpener()(self, QStringLiteral("设备管理"), self->pageMenuItems());
    });
    menu->setObjectName(QStringLiteral("MobileDeviceMenu"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(mobileSpacePageFrame(this, QStringLiteral("设备管理"), _scroll, {menu}));
}

QWidget *MobileDeviceListPage::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new MobileDeviceListController;
    auto *page = new MobileDeviceListPage(controller);
    controller->setParent(page);
    return page;
}

MobileDeviceListController *MobileDeviceListPage::deviceController() const {
    return qobject_cast<MobileDeviceListController *>(controller());
}

QStringList MobileDeviceListPage::cardOrder() const {
    QStringList out;
    if (_scroll->widget())
        for (QWidget *w : _scroll->widget()->findChildren<QWidget *>(QStringLiteral("MobileDeviceCard")))
            out << w->property("deviceId").toString();
    return out;
}

QWidget *MobileDeviceListPage::card(const QString &deviceId) const {
    if (_scroll->widget())
        for (QWidget *w : _scroll->widget()->findChildren<QWidget *>(QStringLiteral("MobileDeviceCard")))
            if (w->property("deviceId").toString() == deviceId)
                return w;
    return nullptr;
}

QStringList MobileDeviceListPage::badges(const QString &deviceId) const {
    QStringList out;
    if (QWidget *c = card(deviceId)) {
        for (QWidget *b : c->findChildren<QWidget *>(QStringLiteral("MobileDeviceBadge")))
            out << b->property("badge").toString();
        if (auto *t = c->findChild<MobileKitText *>(QStringLiteral("MobileDeviceOnline")))
            out << t->text();
    }
    return out;
}

QList<MobileActionSheetItem> MobileDeviceListPage::pageMenuItems() {
    QPointer<MobileDeviceListController> c(deviceController());
    MobileActionSheetItem refresh;
    refresh.icon = QStringLiteral("refresh-cw");
    refresh.label = QStringLiteral("刷新设备");
    refresh.subtitle = QStringLiteral("重新扫描在线设备");
    refresh.enabled = c && !c->loading;
    refresh.onTap = [c] {
        if (c)
            fireAndForget(c->refreshDevices());
    };
    return {refresh};
}

QWidget *MobileDeviceListPage::deviceCard(const pilot::LanDeviceInfo &device) {
    MobileDeviceListController *c = deviceController();
    QPointer<MobileDeviceListPage> self(this);
    const MobileKitColors colors = MobileKitColors::of(this);
    const bool online = DeviceListController::isOnline(device);
    const bool local = c->isLocalDevice(device);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *first = new QHBoxLayout;
    first->setSpacing(10);
    MobileIconBox::Settings icon;
    icon.icon = mobileDeviceIconName(device);
    icon.size = 38;
    icon.iconSize = 24;
    icon.iconColor = online ? colors.primary : colors.onSurfaceVariant;
    icon.backgroundColor = MobileKitColors::at(online ? colors.primary : colors.onSurface, 12);
    first->addWidget(new MobileIconBox(icon));
    auto *name = new MobileKitText(DeviceListController::titleOf(device), MobileTextStyle::titleSmall, true,
                                   MobileKitText::Role::onSurface, 1);
    name->setObjectName(QStringLiteral("MobileDeviceName"));
    first->addWidget(name, 1);
    if (local)
        first->addWidget(mobileDeviceBadge(QStringLiteral("本机"), colors.primary));
    if (device.isHost)
        first->addWidget(mobileDeviceBadge(QStringLiteral("Host"), mobileDeviceTertiary()));
    first->addWidget(mobileAdaptiveIcon(QStringLiteral("chevron-right"), colors.onSurfaceVariant, 18));
    column->addLayout(first);
    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    second->addWidget(new MobileDeviceDot(online ? colors.primary : colors.outlineVariant, 7));
    auto *state = new MobileKitText(online ? QStringLiteral("在线") : QStringLiteral("离线"), MobileTextStyle::bodySmall, false,
                                    MobileKitText::Role::onSurfaceVariant, 1);
    state->setObjectName(QStringLiteral("MobileDeviceOnline"));
    second->addWidget(state, 1);
    column->addLayout(second);
    if (device.type || device.platform || device.os || device.ip) {
        auto *strip = new QWidget;
        strip->setObjectName(QStringLiteral("MobileDeviceStrip"));
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(8);
        // `whole`: the value is never cut (the address); the others give way on a narrow screen.
        auto chip = [&](const QString &iconName, const QString &label, const QString &value, bool whole = false) {
            if (row->count() > 0) {
                auto *divider = new QWidget;
                divider->setFixedSize(1, 16);
                divider->setAutoFillBackground(true);
                QPalette pal = divider->palette();
                pal.setColor(QPalette::Window, colors.outlineVariant);
                divider->setPalette(pal);
                row->addWidget(divider);
            }
            auto *chipBox = new QWidget;
            auto *chipRow = new QHBoxLayout(chipBox);
            chipRow->setContentsMargins(0, 0, 0, 0);
            chipRow->setSpacing(4);
            chipRow->addWidget(mobileAdaptiveIcon(iconName, colors.onSurfaceVariant, 16));
            auto *t = new MobileKitText(label + QStringLiteral(": ") + value, MobileTextStyle::caption, false,
                                        MobileKitText::Role::onSurfaceVariant, 1);
            t->setObjectName(QStringLiteral("MobileDeviceChip"));
            if (whole)
                t->setMinimumWidth(t->sizeHint().width());
            chipRow->addWidget(t, 1);
            row->addWidget(chipBox, whole ? 0 : 1);
        };
        QString model = DeviceListController::deviceModel(device);
        if (model.isEmpty() && local)
            model = DeviceListController::localMachineModel();
        chip(QStringLiteral("cpu"), QStringLiteral("型号"), model);
        if (const QString system = DeviceListController::systemText(device); !system.isEmpty())
            chip(QStringLiteral("layers"), QStringLiteral("系统"), system);
        if (device.ip && !device.ip->isEmpty())
            chip(QStringLiteral("globe"), QStringLiteral("IP"), *device.ip, true);
        column->addWidget(strip);
    }
    MobileSurfaceCard::Settings s;
    s.child = inner;
    s.padding = QMarginsF(12, 12, 12, 12);
    s.margin = QMarginsF(0, 0, 0, 8);
    if (local) {
        s.borderColor = MobileKitColors::at(colors.primary, 28);
        s.color = MobileKitColors::at(colors.primary, 4);
    }
    s.onTap = [self, device] {
        if (self)
            fireAndForget(self->showDeviceDetailSheet(device));
    };
    auto *card = new MobileSurfaceCard(s);
    card->setObjectName(QStringLiteral("MobileDeviceCard"));
    card->setProperty("deviceId", device.id);
    return card;
}

QCoro::Task<> MobileDeviceListPage::showDeviceDetailSheet(pilot::LanDeviceInfo device) {
    QPointer<MobileDeviceListPage> self(this);
    QPointer<MobileDeviceListController> c(deviceController());
    if (!c)
        co_return;
    const MobileKitColors colors = MobileKitColors::of(this);
    const bool online = DeviceListController::isOnline(device);
    auto *content = new QWidget;
    content->setMinimumWidth(std::min(360, std::max(240, width() - 64)));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    MobileIconBox::Settings icon;
    icon.icon = mobileDeviceIconName(device);
    icon.size = 48;
    icon.iconSize = 28;
    icon.iconColor = online ? colors.primary : MobileKitColors::at(colors.onSurface, 40);
    header->addWidget(new MobileIconBox(icon));
    auto *headText = new QVBoxLayout;
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(new MobileKitText(DeviceListController::titleOf(device), MobileTextStyle::titleSmall, true,
                                          MobileKitText::Role::onSurface, 1), 1);
    if (c->isLocalDevice(device))
        titleRow->addWidget(mobileDeviceBadge(QStringLiteral("本机设备"), colors.primary));
    if (device.isHost)
        titleRow->addWidget(mobileDeviceBadge(QStringLiteral("Host"), mobileDeviceTertiary()));
    headText->addLayout(titleRow);
    auto *stateRow = new QHBoxLayout;
    stateRow->setSpacing(6);
    stateRow->addWidget(new MobileDeviceDot(online ? QColor(0x4C, 0xAF, 0x50) : QColor(0xBD, 0xBD, 0xBD), 6));
    stateRow->addWidget(new MobileKitText(online ? QStringLiteral("在线") : QStringLiteral("离线"), MobileTextStyle::bodySmall,
                                          false, MobileKitText::Role::onSurfaceVariant, 1), 1);
    headText->addLayout(stateRow);
    header->addLayout(headText, 1);
    column->addLayout(header);
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("MobileDeviceGrid"));
    auto *gridColumn = new QVBoxLayout(grid);
    gridColumn->setContentsMargins(12, 12, 12, 12);
    gridColumn->setSpacing(12);
    auto entry = [&](const QString &iconName, const QString &label, const QString &value) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(mobileAdaptiveIcon(iconName, colors.onSurfaceVariant, 18));
        row->addWidget(new MobileKitText(label, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1));
        auto *v = new MobileKitText(value, MobileTextStyle::bodySmall, true, MobileKitText::Role::onSurface, 1);
        v->setAlignment(Qt::AlignRight);
        v->setObjectName(QStringLiteral("MobileDeviceInfo_") + label);
        row->addWidget(v, 1);
        gridColumn->addLayout(row);
    };
    if (device.name && !device.name->isEmpty())
        entry(QStringLiteral("tag"), QStringLiteral("设备名称"), *device.name);
    if (device.type)
        entry(QStringLiteral("shapes"), QStringLiteral("设备类型"), DeviceListController::deviceModel(device));
    if (device.platform)
        entry(QStringLiteral("monitor-smartphone"), QStringLiteral("平台"), *device.platform);
    if (device.os)
        entry(QStringLiteral("cpu"), QStringLiteral("操作系统"), *device.os);
    if (device.osVersion)
        entry(QStringLiteral("info"), QStringLiteral("系统版本"), *device.osVersion);
    if (device.appVersion)
        entry(QStringLiteral("sparkles"), QStringLiteral("应用版本"), u'v' + *device.appVersion);
    if (device.ip && !device.ip->isEmpty())
        entry(QStringLiteral("globe"), QStringLiteral("IP 地址"), *device.ip);
    if (device.connectedAt)
        entry(QStringLiteral("clock"), QStringLiteral("连接时间"), c->getConnectedTime(device));
    entry(QStringLiteral("fingerprint"), QStringLiteral("设备 ID"), DeviceListController::shortId(device.id));
    column->addWidget(grid);
    QList<QWidget *> actions;
    QPointer<QWidget> card;
    DesktopButton *files = nullptr;
    DesktopButton *rename = nullptr;
    if (online && !device.isHost) {
        files = settingsButton({.kind = SettingsButtonKind::filled, .icon = QStringLiteral("folder"), .label = QStringLiteral("文件管理")}, {});
        files->setObjectName(QStringLiteral("文件管理"));
        files->setFixedHeight(44);
        column->addWidget(files);
    }
    if (online) {
        rename = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("pencil"), .label = QStringLiteral("编辑名称")}, {});
        rename->setObjectName(QStringLiteral("编辑名称"));
        rename->setFixedHeight(44);
        rename->setEnabled(!c->loading);
        column->addWidget(rename);
    }
    DesktopButton *close = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("关闭")}, {});
    auto *sheet = new MobileAlertCard(QStringLiteral("设备详情"), content, {close});
    sheet->setObjectName(QStringLiteral("MobileDeviceDetail"));
    card = sheet;
    close->setOnPressed([card] {
        if (card)
            closeDesktopDialog(card, QVariant());
    });
    if (files)
        files->setOnPressed([card] {
            if (card)
                closeDesktopDialog(card, QStringLiteral("files"));
        });
    if (rename && !c->loading)
        rename->setOnPressed([card] {
            if (card)
                closeDesktopDialog(card, QStringLiteral("rename"));
        });
    const QVariant chosen = co_await MobileDialog::showCard(this, sheet);
    if (!self || !c)
        co_return;
    if (chosen.toString() == u"files")
        c->openFileManager(self, device);
    else if (chosen.toString() == u"rename")
        co_await self->showUpdateDeviceInfoDialog(device);
}

QCoro::Task<> MobileDeviceListPage::showUpdateDeviceInfoDialog(pilot::LanDeviceInfo device) {
    QPointer<MobileDeviceListController> c(deviceController());
    const QString prefill = device.name && !device.name->isEmpty() ? *device.name : DeviceListController::deviceModel(device);
    // A blank or unchanged name keeps the dialog open and sends nothing.
    MobileDialog::Validator validator = [prefill](const QString &text) -> std::optional<QString> {
        const QString t = text.trimmed();
        if (t.isEmpty() || t == prefill)
            return QString();
        return std::nullopt;
    };
    const std::optional<QString> name =
        co_await MobileDialog::showTextInput(this, prefill, QStringLiteral("编辑设备名称"), validator, prefill);
    if (!name || !c)
        co_return;
    co_await c->updateDeviceInfoForDevice(device.id, name->trimmed());
}

void MobileDeviceListPage::build() {
    MobileDeviceListController *c = deviceController();
    if (!c)
        return;
    const int scrolled = _scroll->verticalScrollBar()->value();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 24);
    column->setSpacing(0);
    if (c->loading) {
        _state = QStringLiteral("loading");
        column->addWidget(mobileSpaceLoadingText(), 1);
    } else if (c->devices.isEmpty()) {
        _state = QStringLiteral("empty");
        _emptyTitle = c->connected ? QStringLiteral("暂无在线设备") : QStringLiteral("未连接到局域网");
        MobileEmptyState::Settings empty;
        empty.icon = QStringLiteral("monitor-smartphone");
        empty.title = _emptyTitle;
        empty.message = c->connected ? QStringLiteral("等待其他设备加入局域网") : QStringLiteral("请先在局域网设置中连接");
        column->addStretch(1);
        column->addWidget(new MobileEmptyState(empty));
        column->addStretch(2);
    } else {
        _state = QStringLiteral("list");
        for (const pilot::LanDeviceInfo &d : c->sortedDevices())
            column->addWidget(deviceCard(d));
        column->addStretch(1);
    }
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    _scroll->setWidget(content);
    _scroll->verticalScrollBar()->setValue(scrolled);
}

// "/mobile/devices" and "/mobile/devices/file-explorer".
} // namespace zorv
