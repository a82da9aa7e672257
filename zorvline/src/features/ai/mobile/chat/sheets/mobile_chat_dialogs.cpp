/*
 * Builds the device-switch and clear-conversation dialogs, each from a controller that does the
 * asynchronous work, a view that shows its state, and a static card()/show() pair that wires them
 * together. The online list flows from loadDevices() into `devices`, which build() turns into
 * rows; a tap goes back through switchDevice(), which closes the popup before running the caller's
 * callback. Code that awaits holds QPointers and checks them on resuming, because the dialog can
 * be closed meanwhile. The clear dialog reports its outcome as the popup's closing value, which
 * show() turns into an optional bool.
 */
#include "features/ai/mobile/chat/sheets/mobile_chat_dialogs.h"
#include "moc_mobile_chat_dialogs.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/service/ai_logger.h"
#include "features/ai/ui/chat/chat_controller_base.h"
#include "features/ai/service/employee/device_switch_service.h"
#include "core/space/space_util.h"
#include "features/ai/mobile/chat/sheets/chat_popup_style.h"
#include "features/ai/mobile/chat/sheets/mobile_chat_sheets.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/dialog/dialog_styles.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/device/device_client.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zorv {

namespace {

QLabel *dialogText(const QString &text, int pixels = 14, QFont::Weight weight = QFont::Normal) {
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(scaledTextPixels(pixels));
    f.setWeight(weight);
    l->setFont(f);
    return l;
}

// A rounded box behind one text.
class DialogNote : public QWidget {
public:
    DialogNote(const QString &text, bool destructive) : _destructive(destructive) {
        setObjectName(QStringLiteral("chatDialogNote"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(12, 10, 12, 10);
        _label = dialogText(text, 13);
        box->addWidget(_label);
    }
    QString text() const { return _label->text(); }

protected:
    // Colours are looked up on each paint rather than stored, so the note follows the scheme of
    // the page it sits over. The label paints itself, so its text colour has to go through its
    // palette.
    void paintEvent(QPaintEvent *) override {
        const ColorScheme s = ChatPopupStyle::scheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The positional order is destructive, enabled, selected, so this is an enabled,
        // unselected state; reordering ChatPopupState would silently change its meaning.
        const ChatPopupStyle::State st{_destructive, true, false};
        p.setPen(QPen(ChatPopupStyle::border(s, st), 1));
        p.setBrush(ChatPopupStyle::itemSurface(s, st));
        // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole border
        // inside the widget. A 100 × 40 note is outlined from (0.5, 0.5) to (99.5, 39.5).
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        QPalette pal = _label->palette();
        pal.setColor(QPalette::WindowText, _destructive ? s.error.toQColor() : s.onSurfaceVariant.toQColor());
        _label->setPalette(pal);
    }

private:
    QLabel *_label;
    bool _destructive;
};

} // namespace

// ---- device switch ----

QString DeviceSwitchDialogController::Device::label() const {
    // An empty string means the value is missing, which is how loadDevices() stores an absent name
    // or address.
    if (!name.isEmpty())
        return name;
    if (!ip.isEmpty())
        return ip;
    return QStringLiteral("未知设备");
}

DeviceSwitchDialogController::DeviceSwitchDialogController(pilot::AiEmployeeEntity employee, std::function<QCoro::Task<>()> onSwitched,
                                                           QObject *parent)
    : ui::MvcContextController(parent), _employee(std::move(employee)), _onSwitched(std::move(onSwitched)) {}

QString DeviceSwitchDialogController::thisDeviceId() { return SpaceUtil::getCurrentSpaceId(); }

void DeviceSwitchDialogController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    // The task is not awaited, so the dialog can open with its spinner and be redrawn when the
    // list arrives.
    fireAndForget(loadDevices());
}

// Collects into a local list and publishes it in one step after the await, so a redraw in between
// can't show a partial result. A failed lookup ends like an empty one: the view then offers this
// device and the note that no others were found.
QCoro::Task<> DeviceSwitchDialogController::loadDevices() {
    QPointer<DeviceSwitchDialogController> self(this);
    setIsLoading(true);
    updateView();
    QList<Device> found;
    try {
        const QList<pilot::LanDeviceInfo> online = co_await pilot::DeviceClient::getInstance(thisDeviceId()).getOnlineDevices();
        for (const pilot::LanDeviceInfo &d : online)
            found << Device{d.id, d.name.value_or(QString()), d.ip.value_or(QString())};
    } catch (...) {
        found.clear();
    }
    // The controller may have been destroyed during the await, and a coroutine does not keep
    // `this` alive, so members may be touched only past this check.
    if (!self)
        co_return;
    devices = found;
    setIsLoading(false);
    updateView();
}

// An employee without a current device matches nothing, so then each option, this device included,
// can be tapped.
bool DeviceSwitchDialogController::isCurrentDevice(const QString &deviceId) const {
    return _employee.currentDeviceId && *_employee.currentDeviceId == deviceId;
}

// deviceId is taken by value so that the coroutine frame owns it across the awaits; a reference
// could outlive the caller's string. `switching` is raised before the first await and dropped
// again only on failure: after a success the popup closes, so the options stay inert until it is
// gone.
QCoro::Task<> DeviceSwitchDialogController::switchDevice(QWidget *context, QString deviceId) {
    // A second tap while one switch runs would start a racing one.
    if (switching || isCurrentDevice(deviceId))
        co_return;
    QPointer<DeviceSwitchDialogController> self(this);
    QPointer<QWidget> ctx(context);
    switching = true;
    updateView();
    try {
        co_await DeviceSwitchService::switchDevice(_employee, deviceId);
    } catch (...) {
        AILogger::error(QStringLiteral("切换设备失败"), std::current_exception());
        if (self) {
            switching = false;
            updateView();
        }
        co_return;
    }
    // `self` has to be tested first, because isActive is read through `this`.
    if (!self || !isActive || !ctx)
        co_return;
    // Copied into the coroutine frame before closing: the controller is owned by the view and may
    // go with the popup, and the callback must outlive the task it returns.
    const auto onSwitched = _onSwitched;
    closeChatPopup(ctx);
    if (onSwitched)
        co_await onSwitched();
}

DeviceSwitchDialogView::DeviceSwitchDialogView(DeviceSwitchDialogController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("deviceSwitchDialog"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

DeviceSwitchDialogController *DeviceSwitchDialogView::switchController() const {
    return static_cast<DeviceSwitchDialogController *>(controller());
}

QSize DeviceSwitchDialogView::sizeHint() const { return QSize(400, ui::MvcView::sizeHint().height()); }

void DeviceSwitchDialogView::build() {
    // Each build starts from nothing: deleting the old body also takes its rows and removes it
    // from the layout. On the first call the pointer is null and the delete does nothing.
    delete _body.data();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    DeviceSwitchDialogController *c = switchController();
    if (!c || c->isLoading()) {
        auto *spinner = new LucideIcon(QStringLiteral("loader-circle"), 24);
        spinner->setObjectName(QStringLiteral("deviceSwitchSpinner"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else {
        column->addWidget(dialogText(QStringLiteral("选择员工 \"") + c->employee().name + QStringLiteral("\" 的运行设备")));
        QPointer<DeviceSwitchDialogView> self(this);
        QPointer<DeviceSwitchDialogController> guard(c);
        const QString here = DeviceSwitchDialogController::thisDeviceId();
        // Captures by reference, so it may be used only inside build(); the tap handler it creates
        // holds copies and QPointers, since it runs after build() has returned.
        auto option = [&](const QString &id, const QString &label) {
            const bool current = c->isCurrentDevice(id);
            ChatPopupRowSettings s;
            s.icon = id == here ? QStringLiteral("smartphone") : QStringLiteral("monitor");
            s.title = label;
            s.selected = current;
            s.trailing = current ? QStringLiteral("circle-check") : QString();
            s.minimumHeight = 48;
            if (!current)
                s.onTap = [self, guard, id] {
                    if (self && guard)
                        fireAndForget(guard->switchDevice(self, id));
                };
            auto *row = new ChatPopupRow(s);
            row->setProperty("deviceId", id);
            return row;
        };
        column->addWidget(option(here, QStringLiteral("本机")));
        if (!c->devices.isEmpty()) {
            column->addWidget(dialogText(QStringLiteral("在线设备"), 12, QFont::DemiBold));
            // This device already has the first row, so its own entry in the online list is
            // skipped. With this device A and the list A, B, the rows are A and B.
            for (const auto &d : c->devices)
                if (d.id != here)
                    column->addWidget(option(d.id, d.label()));
        } else {
            column->addWidget(new DialogNote(QStringLiteral("未发现其他在线设备"), false));
        }
        // While a switch runs the options take no taps.
        for (ChatPopupRow *r : body->findChildren<ChatPopupRow *>())
            r->setEnabled(!c->switching);
    }
    _body = body;
    layout()->addWidget(body);
    body->show();
}

QList<ChatPopupRow *> DeviceSwitchDialogView::options() const { return ChatPopupRow::rowsIn(_body); }

ChatPopupRow *DeviceSwitchDialogView::option(const QString &title) const { return ChatPopupRow::titledIn(_body, title); }

QStringList DeviceSwitchDialogView::texts() const {
    QStringList out;
    if (_body)
        for (QLabel *l : _body->findChildren<QLabel *>())
            out << l->text();
    return out;
}

bool DeviceSwitchDialogView::showsSpinner() const { return _body && _body->findChild<QWidget *>(QStringLiteral("deviceSwitchSpinner")); }

MobileAlertCard *DeviceSwitchDialogView::card(const QWidget *context, pilot::AiEmployeeEntity employee,
                                               std::function<QCoro::Task<>()> onSwitched) {
    auto *controller = new DeviceSwitchDialogController(std::move(employee), std::move(onSwitched));
    auto *view = new DeviceSwitchDialogView(controller);
    // The view needs a controller at construction, so ownership is settled afterwards: as the
    // view's child the controller is deleted with it.
    controller->setParent(view);
    auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                      .style = [](const DesktopTheme &t) { return DialogStyles::secondaryButtonStyle(t); }});
    cancel->setOnPressed([cancel] { closeDesktopDialog(cancel); });
    return new MobileAlertCard(QStringLiteral("切换运行设备"), view, {cancel}, nullptr, QStringLiteral("monitor"),
                               ChatPopupStyle::scheme(context).primary.toQColor());
}

QCoro::Task<> DeviceSwitchDialogView::show(QWidget *context, pilot::AiEmployeeEntity employee, std::function<QCoro::Task<>()> onSwitched) {
    co_await MobileDialog::showCard(context, card(context, std::move(employee), std::move(onSwitched)));
}

// ---- clearing ----

ClearSessionDialogController::ClearSessionDialogController(ChatControllerBase *chat, QObject *parent)
    : ui::MvcContextController(parent), _chat(chat) {}

// Refuses to run while one clearing is active or when the chat is gone. The flag is reset on
// failure only, so a failed attempt can be repeated from the still open dialog, while a success
// closes it with true.
QCoro::Task<> ClearSessionDialogController::clearSession(QWidget *context) {
    if (clearing || !_chat)
        co_return;
    QPointer<ClearSessionDialogController> self(this);
    QPointer<QWidget> ctx(context);
    QPointer<ChatControllerBase> chat = _chat;
    clearing = true;
    try {
        co_await chat->clearCurrentSession();
        AILogger::info(QStringLiteral("会话已清空"));
    } catch (...) {
        AILogger::error(QStringLiteral("清空会话失败"), std::current_exception());
        if (self)
            clearing = false;
        co_return;
    }
    if (self && isActive && ctx)
        closeChatPopup(ctx, true);
}

ClearSessionDialogView::ClearSessionDialogView(ClearSessionDialogController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("clearSessionDialog"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

QSize ClearSessionDialogView::sizeHint() const { return QSize(320, ui::MvcView::sizeHint().height()); }

void ClearSessionDialogView::build() {
    if (_body)
        return;
    auto *note = new DialogNote(QStringLiteral("确定要清空当前会话的所有消息吗？此操作不可撤销。"), true);
    _body = note;
    layout()->addWidget(note);
    note->show();
}

MobileAlertCard *ClearSessionDialogView::card(const QWidget *context, ChatControllerBase *chat) {
    auto *controller = new ClearSessionDialogController(chat);
    auto *view = new ClearSessionDialogView(controller);
    controller->setParent(view);
    QPointer<ClearSessionDialogController> guard(controller);
    QPointer<ClearSessionDialogView> viewGuard(view);
    auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                      .style = [](const DesktopTheme &t) { return DialogStyles::secondaryButtonStyle(t); }});
    cancel->setObjectName(QStringLiteral("clearSessionCancel"));
    // The explicit false sets this choice apart from a dismissal, which show() reports as no
    // value.
    cancel->setOnPressed([cancel] { closeDesktopDialog(cancel, false); });
    auto *clear = new DesktopButton({.label = QStringLiteral("清空"),
                                     .style = [](const DesktopTheme &t) { return DialogStyles::dangerButtonStyle(t); }});
    clear->setObjectName(QStringLiteral("clearSessionConfirm"));
    clear->setOnPressed([guard, viewGuard] {
        if (guard && viewGuard)
            fireAndForget(guard->clearSession(viewGuard));
    });
    return new MobileAlertCard(QStringLiteral("清空会话"), view, {cancel, clear}, nullptr, QStringLiteral("trash-2"),
                               ChatPopupStyle::scheme(context).error.toQColor());
}

QCoro::Task<std::optional<bool>> ClearSessionDialogView::show(QWidget *context, ChatControllerBase *chat) {
    const QVariant value = co_await MobileDialog::showCard(context, card(context, chat));
    // The type is tested before the value: toBool() on an invalid QVariant also gives false, which
    // would make a dismissal look like a press on 取消.
    if (value.typeId() == QMetaType::Bool)
        co_return std::optional<bool>(value.toBool());
    co_return std::nullopt;
}

} // namespace zorv
