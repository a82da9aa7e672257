#include "features/settings/desktop/device/device_list_view.h"
#include "moc_device_list_view.cpp"

#include "features/settings/ui/device/device_list_controller.h"
#include "features/settings/ui/device/file_explorer/remote_file_explorer_view.h"
#include "features/settings/ui/settings_pages.h"
#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

SettingsColor deviceGreen() {
    return [](const DesktopTheme &) { return QColor(0x22, 0xC5, 0x5E); };
}

SettingsColor deviceGrey() {
    return [](const DesktopTheme &t) { return DesktopLayoutTokens::faintColor(t); };
}

// A small tinted label: badges, pills and chips.
QWidget *devicePill(const QString &text, SettingsColor colour, const QString &icon = {}) {
    auto *box = new SettingsTintBox(colour, 0.12, 0.3, 10);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    if (!icon.isEmpty())
        row->addWidget(settingsIcon(icon, 12, colour));
    auto *label = settingsText(text, 11, 600, colour);
    label->setObjectName(QStringLiteral("DevicePill"));
    row->addWidget(label);
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return box;
}

// A row of the list: a click opens the detail dialog.
class DeviceRowFrame : public SettingsPainted {
public:
    DeviceRowFrame(bool local, std::function<void()> onClick) : _local(local), _onClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("DeviceRow"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor accent = DesktopLayoutTokens::primaryColor(t);
        QColor fill = _local ? accent : Qt::transparent;
        fill.setAlphaF(_local ? 0.06 : 0);
        QColor line = _local ? accent : DesktopLayoutTokens::line(t, 0.1);
        if (_local)
            line.setAlphaF(0.35);
        p.setPen(QPen(line, 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, 8, 8);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onClick)
            _onClick();
    }

private:
    bool _local;
    std::function<void()> _onClick;
};

// The lines of the detail dialog: icon, label, value.
struct _InfoEntry {
    QString icon, label, value;
};

QList<_InfoEntry> deviceInfoEntries(const DeviceListController &c, const pilot::LanDeviceInfo &d) {
    QList<_InfoEntry> out;
    if (d.name && !d.name->isEmpty())
        out.append({QStringLiteral("tag"), QStringLiteral("设备名称"), *d.name});
    if (d.type || d.platform)
        out.append({QStringLiteral("shapes"), QStringLiteral("设备类型"), DeviceListController::deviceModel(d)});
    if (d.platform)
        out.append({QStringLiteral("monitor"), QStringLiteral("平台"), *d.platform});
    if (d.os)
        out.append({QStringLiteral("monitor"), QStringLiteral("操作系统"), DeviceListController::systemText(d)});
    if (d.osVersion && !d.os)
        out.append({QStringLiteral("info"), QStringLiteral("系统版本"), *d.osVersion});
    if (d.appVersion)
        out.append({QStringLiteral("rocket"), QStringLiteral("应用版本"), QStringLiteral("v") + *d.appVersion});
    if (d.ip && !d.ip->isEmpty())
        out.append({QStringLiteral("network"), QStringLiteral("IP 地址"), *d.ip});
    if (d.connectedAt)
        out.append({QStringLiteral("clock"), QStringLiteral("连接时间"), c.getConnectedTime(d)});
    out.append({QStringLiteral("key-round"), QStringLiteral("设备 ID"), DeviceListController::shortId(d.id)});
    return out;
}

} // namespace

DeviceListView::DeviceListView(DeviceListController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("DeviceListView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(20, 18, 20, 24);
}

DeviceListController *DeviceListView::deviceController() const { return static_cast<DeviceListController *>(controller()); }

QList<QWidget *> DeviceListView::rows() const {
    QList<QWidget *> out;
    if (_content)
        for (QWidget *w : _content->findChildren<QWidget *>(QStringLiteral("DeviceRow")))
            out << w;
    return out;
}

QStringList DeviceListView::rowTexts(QWidget *row) {
    QStringList out;
    for (DesktopText *t : row->findChildren<DesktopText *>())
        if (!t->text().isEmpty())
            out << t->text();
    return out;
}

void DeviceListView::build() {
    DeviceListController *c = deviceController();
    if (!c)
        return;
    if (_content) {
        layout()->removeWidget(_content);
        _content->hide();
        _content->deleteLater(); // a row's click may be what redraws
    }
    _content = new QWidget;
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    QPointer<DeviceListController> guard(c);

    auto *trailing = new QWidget;
    auto *tools = new QHBoxLayout(trailing);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(8);
    if (!c->devices.isEmpty()) {
        QWidget *count = devicePill(QString::number(c->devices.size()), SettingsInk::primary());
        count->setObjectName(QStringLiteral("DeviceCountChip"));
        tools->addWidget(count);
    }
    if (!c->connected) {
        QWidget *status = devicePill(QStringLiteral("未连接"), SettingsInk::error(), QStringLiteral("wifi-off"));
        status->setObjectName(QStringLiteral("DeviceStatusChip"));
        tools->addWidget(status);
    }
    DesktopButton *refresh = settingsIconButton(QStringLiteral("refresh-cw"), QStringLiteral("刷新"), [guard] {
        if (guard)
            fireAndForget(guard->refreshDevices());
    });
    refresh->setObjectName(QStringLiteral("DeviceRefresh"));
    refresh->setEnabled(!c->loading);
    tools->addWidget(refresh);
    column->addWidget(new SettingsSectionTitle(QStringLiteral("在线设备"), QStringLiteral("查看局域网设备并打开远程文件管理。"),
                                               QStringLiteral("monitor"), trailing));

    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    if (c->loading) {
        QWidget *spinner = settingsSpinner(20);
        spinner->setObjectName(QStringLiteral("DeviceLoading"));
        list->addWidget(spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
    } else if (c->devices.isEmpty()) {
        auto *empty = new SettingsEmptyState(QStringLiteral("monitor"),
                                             c->connected ? QStringLiteral("暂无在线设备") : QStringLiteral("未连接到局域网"));
        empty->setObjectName(QStringLiteral("DeviceEmpty"));
        list->addWidget(empty);
    } else {
        for (const pilot::LanDeviceInfo &d : c->sortedDevices())
            list->addWidget(_buildDeviceRow(d));
    }
    SettingsPanel::Settings panel;
    panel.child = body;
    panel.inset = QMarginsF(14, 14, 14, 14);
    column->addWidget(new SettingsPanel(panel));
    column->addStretch(1);
    static_cast<QVBoxLayout *>(layout())->addWidget(_content);
}

QWidget *DeviceListView::_buildDeviceRow(const pilot::LanDeviceInfo &d) {
    DeviceListController *c = deviceController();
    QPointer<DeviceListController> guard(c);
    QPointer<DeviceListView> self(this);
    const bool online = DeviceListController::isOnline(d);
    const bool local = c->isLocalDevice(d);
    auto *row = new DeviceRowFrame(local, [self, guard, d] {
        if (self && guard)
            fireAndForget(_showDeviceDetailDialog(self, guard, d));
    });
    row->setProperty("deviceId", d.id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(10);
    auto *dot = new SettingsTintBox(online ? deviceGreen() : deviceGrey(), 1, 1, 4);
    dot->setFixedSize(8, 8);
    dot->setObjectName(online ? QStringLiteral("DeviceDotOnline") : QStringLiteral("DeviceDotOffline"));
    line->addWidget(dot);
    line->addWidget(new SettingsIconTile(DeviceListController::deviceIcon(d), 34, 18, 8,
                                         online ? SettingsInk::primary() : SettingsInk::muted()));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(settingsText(DeviceListController::titleOf(d), 14, 600, SettingsInk::text()), 0);
    if (local)
        title->addWidget(devicePill(QStringLiteral("本机"), SettingsInk::primary()));
    if (d.isHost)
        title->addWidget(devicePill(QStringLiteral("Host"), [](const DesktopTheme &t) { return DesktopLayoutTokens::violetColor(t); }));
    title->addWidget(devicePill(online ? QStringLiteral("在线") : QStringLiteral("离线"), online ? deviceGreen() : deviceGrey()));
    title->addStretch(1);
    texts->addLayout(title);
    if (d.type || d.platform || d.os || d.ip) {
        QStringList info;
        if (d.type || d.platform)
            info << DeviceListController::deviceModel(d);
        const QString system = DeviceListController::systemText(d);
        if (d.os && !system.isEmpty())
            info << system;
        if (d.ip && !d.ip->isEmpty())
            info << *d.ip;
        info.removeAll(QString());
        texts->addWidget(settingsText(info.join(QStringLiteral(" · ")), 12, 400, SettingsInk::muted()));
    }
    line->addLayout(texts, 1);
    if (d.appVersion)
        line->addWidget(settingsText(QStringLiteral("v") + *d.appVersion, 12, 500, SettingsInk::muted()));
    if (d.connectedAt)
        line->addWidget(settingsText(c->getConnectedTime(d), 12, 400, SettingsInk::muted()));
    line->addWidget(settingsIcon(QStringLiteral("chevron-right"), 16, SettingsInk::faint()));
    return row;
}

QCoro::Task<> DeviceListView::_showDeviceDetailDialog(QWidget *context, QPointer<DeviceListController> controller,
                                                      pilot::LanDeviceInfo device) {
    if (!controller)
        co_return;
    QPointer<QWidget> where(context);
    const bool online = DeviceListController::isOnline(device);
    const bool local = controller->isLocalDevice(device);
    const QList<_InfoEntry> entries = deviceInfoEntries(*controller, device);
    const bool canRename = online;
    const bool canBrowse = online && !device.isHost;
    const bool loading = controller->loading;
    std::function<QWidget *()> build = [=]() -> QWidget * {
        auto *head = new QWidget;
        auto *h = new QHBoxLayout(head);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        h->addWidget(new SettingsIconTile(DeviceListController::deviceIcon(device), 36, 18, 8,
                                          online ? SettingsInk::primary() : SettingsInk::muted(), online ? 0.12 : 0.08));
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(settingsText(DeviceListController::titleOf(device), 15, 600, SettingsInk::text()));
        auto *marks = new QHBoxLayout;
        marks->setSpacing(6);
        if (local)
            marks->addWidget(settingsText(QStringLiteral("本机设备"), 12, 500, SettingsInk::primary()));
        if (device.isHost)
            marks->addWidget(settingsText(QStringLiteral("Host"), 12, 500, SettingsInk::muted()));
        marks->addStretch(1);
        names->addLayout(marks);
        h->addLayout(names, 1);

        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("DeviceDetailBody"));
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        if (entries.isEmpty())
            v->addWidget(settingsText(QStringLiteral("暂无详细信息"), 13, 400, SettingsInk::muted()));
        for (const _InfoEntry &e : entries) {
            auto *r = new QHBoxLayout;
            r->setSpacing(8);
            r->addWidget(settingsIcon(e.icon, 15, SettingsInk::muted()));
            r->addWidget(settingsText(e.label, 13, 400, SettingsInk::muted()));
            r->addStretch(1);
            auto *value = settingsText(e.value, 13, 500, SettingsInk::text());
            value->setObjectName(QStringLiteral("DeviceDetailValue"));
            value->setProperty("label", e.label);
            r->addWidget(value);
            v->addLayout(r);
        }
        QPointer<QWidget> inside(body);
        QList<QWidget *> actions;
        if (canBrowse) {
            auto *files = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("folder-open"),
                                          .label = QStringLiteral("文件管理")},
                                         [inside] {
                                             if (inside)
                                                 closeDesktopDialog(inside, QStringLiteral("files"));
                                         });
            files->setObjectName(QStringLiteral("DeviceFilesAction"));
            actions << files;
        }
        if (canRename) {
            auto *rename = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("edit"),
                                           .label = QStringLiteral("编辑名称")},
                                          [inside] {
                                              if (inside)
                                                  closeDesktopDialog(inside, QStringLiteral("rename"));
                                          });
            rename->setObjectName(QStringLiteral("DeviceRenameAction"));
            rename->setEnabled(!loading);
            actions << rename;
        }
        auto *close = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("关闭")}, [inside] {
            if (inside)
                closeDesktopDialog(inside);
        });
        close->setObjectName(QStringLiteral("DeviceDetailClose"));
        actions << close;
        DesktopDialogFrameSettings f;
        f.titleView = head;
        f.content = body;
        f.actions = actions;
        f.width = 440;
        auto *frame = new DesktopDialogFrame(f);
        frame->setObjectName(QStringLiteral("DeviceDetailDialog"));
        return frame;
    };
    const QVariant answer = co_await showDesktopDialog(context, build, true);
    if (!controller || !where)
        co_return;
    if (answer.toString() == u"files")
        controller->openFileManager(where, device);
    else if (answer.toString() == u"rename")
        co_await _showUpdateDeviceInfoDialog(where, controller, device);
}

QCoro::Task<> DeviceListView::_showUpdateDeviceInfoDialog(QWidget *context, QPointer<DeviceListController> controller,
                                                          pilot::LanDeviceInfo device) {
    if (!controller)
        co_return;
    const QString initial = device.name && !device.name->isEmpty() ? *device.name : DeviceListController::deviceModel(device);
    std::function<QWidget *()> build = [controller, initial]() -> QWidget * {
        auto *body = new QWidget;
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        DesktopTextField *field = settingsField(initial, {.label = QStringLiteral("设备名称"), .prefixIcon = QStringLiteral("monitor")});
        field->setObjectName(QStringLiteral("DeviceNameField"));
        v->addWidget(field);
        QTimer::singleShot(0, field->edit(), [edit = QPointer<QLineEdit>(field->edit())] {
            if (edit)
                edit->setFocus();
        });
        QPointer<QWidget> inside(body);
        QPointer<DesktopTextField> input(field);
        auto *cancel = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("取消")}, [inside] {
            if (inside)
                closeDesktopDialog(inside);
        });
        cancel->setObjectName(QStringLiteral("DeviceRenameCancel"));
        auto *save = settingsButton({.label = QStringLiteral("保存")}, [inside, input, initial] {
            if (!inside || !input)
                return;
            const QString name = input->text().trimmed();
            // A blank or unchanged name sends nothing and keeps the dialog open.
            if (name.isEmpty() || name == initial)
                return;
            closeDesktopDialog(inside, name);
        });
        save->setObjectName(QStringLiteral("DeviceRenameSave"));
        if (controller && controller->updating)
            setSettingsButtonBusy(save, true);
        DesktopDialogFrameSettings f;
        f.title = QStringLiteral("编辑设备名称");
        f.icon = QStringLiteral("edit");
        f.content = body;
        f.actions = {cancel, save};
        f.width = 400;
        auto *frame = new DesktopDialogFrame(f);
        frame->setObjectName(QStringLiteral("DeviceRenameDialog"));
        return frame;
    };
    const QVariant answer = co_await showDesktopDialog(context, build, true);
    if (!controller || answer.typeId() != QMetaType::QString)
        co_return;
    co_await controller->updateDeviceInfoForDevice(device.id, answer.toString());
}

void installDeviceListPage() {
    DeviceListController::fileManagerOpener() = [](QWidget *context, QString name, QString id) {
        fireAndForget(RemoteFileExplorerView::showDialog(context, name, id));
    };
    SettingsPageFactory page;
    page.makeController = [] { return new DeviceListController; };
    page.makeView = [](ui::MvcController *controller) -> QWidget * {
        return new DeviceListView(static_cast<DeviceListController *>(controller));
    };
    SettingsPages::registerPage(QStringLiteral("设备管理"), std::move(page));
}

} // namespace zorv
