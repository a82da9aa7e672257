/*
 * Shows a chat's employee, connection, agent status and device in a header bar, and runs the
 * header's menu actions, with two dialogs for switching the device and reading a message analysis.
 * The header pulls its state: sync and the setters read the controller and inputs, and rebuildMeta
 * and rebuildTrailing recreate their widgets only when a text signature of what they show has
 * changed. The employee and the device name arrive later through coroutines, which hold a QPointer
 * to the widget and test it after a wait before touching members. A completed device switch runs
 * back into the header, which reloads the employee and then the device name.
 */
#include "features/ai/desktop/employee/widget/employee_chat_header.h"
#include "moc_employee_chat_header.cpp"

#include "features/ai/service/ai_logger.h"
#include "features/ai/ui/chat/chat_view_controller.h"
#include "features/ai/service/employee/device_switch_service.h"
#include "core/space/space_util.h"
#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/desktop/employee/desktop_ai_employee_controller.h"
#include "features/ai/desktop/employee/message_tab/chat/session_export.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/shared/status_animations.h"
#include "features/ai/ui/shared/token_usage_badge.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/desktop_menu_bar.h"
#include "parts/nav/titlebar_nav_icon.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// What a failed header action reports after its prefix.
QString chatHeaderFailure(std::exception_ptr error) {
    // The pointer is rethrown so the handlers below can sort it by type. It must hold an
    // exception: rethrowing a null exception_ptr is undefined, so callers pass current_exception()
    // from inside a catch block.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // An empty what() still gives an empty but non-null string. The callers use isNull() to
        // mean success, so even a failure without a message is reported as one.
        return QString::fromUtf8(e.what());
    } catch (...) {
        // Something thrown that is not a std::exception has no text to read, so a fixed wording
        // stands in.
        return QStringLiteral("未知错误");
    }
}

DesktopTextStyle headerText(std::optional<QColor> color, double size, int weight) {
    // The two trailing values are fixed here so that callers choose only colour, size and weight.
    return DesktopTextStyle{color, size, weight, std::nullopt, 0.0};
}

// A chip on its colour at alpha 0.1: icon and label in the colour.
QWidget *headerStateChip(const QColor &color, const QString &icon, const QString &label) {
    auto *chip = new QFrame;
    // The style sheet below selects by this name. QLabel derives from QFrame, so a bare QFrame
    // rule would also paint the fill and the rounded corners on the label inside the chip.
    chip->setObjectName(QStringLiteral("connectionChip"));
    QColor fill = color;
    fill.setAlphaF(0.1);
    // HexArgb keeps the alpha set above; the default name() format leaves it out and the chip
    // would turn into a solid block of the colour.
    chip->setStyleSheet(QStringLiteral("QFrame#connectionChip { background: %1; border-radius: 8px; }").arg(fill.name(QColor::HexArgb)));
    auto *box = new QHBoxLayout(chip);
    box->setContentsMargins(6, 1, 6, 1);
    box->setSpacing(3);
    box->addWidget(card_parts::icon(icon, 11, color));
    box->addWidget(card_parts::label(label, {11, 600, color}));
    return chip;
}

DesktopButtonStyle headerChipStyle(const DesktopTheme &c) {
    DesktopButtonStyle s;
    s.kind = DesktopButtonStyle::Kind::text;
    s.padding = QMarginsF(10, 0, 8, 0);
    s.minimumSize = QSizeF(0, 30);
    s.radius = 8;
    s.borderWidth = 1;
    // The colours are resolved from the theme now and captured by value, because the state
    // callbacks receive only the control states and may run after the theme reference is gone.
    const QColor border = DesktopAiTeamStyle::line(c, 0.12);
    s.borderColor = [border](ControlStates) -> std::optional<QColor> { return border; };
    const QColor hover = DesktopLayoutTokens::neutralSurfaceHoverColor(c);
    s.backgroundColor = [hover](ControlStates st) -> std::optional<QColor> {
        return st.testFlag(ControlState::hovered) ? hover : QColor(Qt::transparent);
    };
    // A transparent overlay leaves the background callback as the one place where hover shows.
    s.overlayColor = [](ControlStates) -> std::optional<QColor> { return QColor(Qt::transparent); };
    return s;
}

} // namespace

// The layout containers are created first, since rebuildMeta and rebuildTrailing fill _meta's
// layout and _trailing and would dereference null without them. The header then draws at once with
// the fallback name, and the employee details follow when the load started at the end completes.
EmployeeChatHeader::EmployeeChatHeader(ChatViewControllerBase *controller, EmployeeChatHeaderInputs inputs,
                                       QWidget *parent)
    : QWidget(parent), _controller(controller), _inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("employeeChatHeader"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the row clear of the separator line that paintEvent draws on
    // the last pixel row.
    row->setContentsMargins(16, 0, 10, 1);
    row->setSpacing(8);
    auto *left = new QWidget;
    auto *leftBox = new QHBoxLayout(left);
    leftBox->setContentsMargins(0, 0, 0, 0);
    leftBox->setSpacing(10);
    _name = new DesktopText(QStringLiteral("AI伙伴"), [](const DesktopTheme &c) {
        return headerText(DesktopLayoutTokens::textColor(c), 15, 700);
    });
    _name->setObjectName(QStringLiteral("employeeName"));
    _name->setMaxLines(1);
    _name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    leftBox->addWidget(_name, 0, Qt::AlignVCenter);
    _meta = new QWidget;
    _meta->setObjectName(QStringLiteral("headerMeta"));
    auto *metaBox = new QHBoxLayout(_meta);
    metaBox->setContentsMargins(0, 0, 0, 0);
    metaBox->setSpacing(8);
    leftBox->addWidget(_meta, 1, Qt::AlignVCenter);
    row->addWidget(left, 1);
    _trailing = new QHBoxLayout;
    _trailing->setSpacing(4);
    row->addLayout(_trailing);
    if (_controller)
        _connection = _controller->connectionState();
    rebuildMeta();
    rebuildTrailing();
    // Colours are baked into the widgets at build time but are not part of the signatures. Without
    // clearing both signatures first, the rebuilds would find equal text and keep the old theme's
    // colours. The update() is for the separator, which is painted directly.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        _metaSignature.clear();
        _trailingSignature.clear();
        rebuildMeta();
        rebuildTrailing();
        update();
    });
    fireAndForget(_loadEmployeeInfo());
}

EmployeeChatHeader::~EmployeeChatHeader() = default;

QString EmployeeChatHeader::thisDeviceId() { return SpaceUtil::getCurrentSpaceId(); }

// Passing the controller already held does nothing, so there is no reload. A new one brings its
// own connection state, with null meaning unknown, and may belong to another employee, hence the
// second load after the immediate redraw.
void EmployeeChatHeader::setController(ChatViewControllerBase *controller) {
    if (controller == _controller)
        return;
    _controller = controller;
    _connection = controller ? controller->connectionState() : std::nullopt;
    sync();
    fireAndForget(_loadEmployeeInfo());
}

// The inputs affect the trailing buttons alone, so the meta row is left as it is. If only the
// callbacks differ, the signature matches and the existing buttons stay; they still reach the new
// callbacks because they read _inputs when pressed.
void EmployeeChatHeader::setInputs(EmployeeChatHeaderInputs inputs) {
    _inputs = std::move(inputs);
    rebuildTrailing();
}

// Pulls the current state into the header. It is cheap to call repeatedly, because both rebuilds
// return early when their signature is unchanged. Without a controller the last connection value
// is kept.
void EmployeeChatHeader::sync() {
    if (_controller && _controller->connectionState() != _connection)
        _connection = _controller->connectionState();
    rebuildMeta();
    rebuildTrailing();
}

void EmployeeChatHeader::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_shownOnce)
        return;
    // Set before the timer starts, so hiding and showing again within the delay does not queue a
    // second refresh.
    _shownOnce = true;
    QPointer<EmployeeChatHeader> self(this);
    // The refresh runs 200 ms after the first show and is skipped if the header is hidden by then.
    // With this as the context object, Qt drops the call when the header is destroyed first.
    QTimer::singleShot(200, this, [self] {
        if (!self || !self->isVisible())
            return;
        if (self->_controller)
            self->_connection = self->_controller->connectionState();
        self->sync();
        fireAndForget(self->_loadEmployeeInfo());
    });
}

void EmployeeChatHeader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // One pixel high at the very bottom: with a height of 48, for example, the line fills row 47.
    // The colour is taken at paint time and so needs no rebuild.
    p.fillRect(QRect(0, height() - 1, width(), 1), DesktopAiTeamStyle::line(currentDesktopTheme()));
}

QString EmployeeChatHeader::nameText() const { return _employee ? _employee->name : QStringLiteral("AI伙伴"); }

// An unset state and a value outside the listed ones both read as still checking. Connecting and
// reconnecting share one text, so moving between them does not change the signature in
// rebuildMeta.
QString EmployeeChatHeader::connectionText() const {
    if (!_connection)
        return QStringLiteral("检测中");
    switch (*_connection) {
    case pilot::DeviceConnectionState::connected:
        return QStringLiteral("已连接");
    case pilot::DeviceConnectionState::connecting:
    case pilot::DeviceConnectionState::reconnecting:
        return QStringLiteral("连接中");
    case pilot::DeviceConnectionState::disconnected:
        return QStringLiteral("离线");
    }
    return QStringLiteral("检测中");
}

// The first match wins, so the order is the priority: a pending confirmation, then a permission
// request, then thinking, then queued messages. With three messages queued while the agent is
// thinking, the text is "正在思考..."; once the thinking ends it becomes "3条消息排队中". An empty result
// means there is nothing to report, and showsTokenBadge relies on that.
QString EmployeeChatHeader::statusTextFor(ChatViewControllerBase &chat) {
    const GroupedMessages &g = chat.groupedMessages();
    if (g.pendingConfirm)
        return QStringLiteral("等待确认...");
    const auto state = chat.agentState();
    // Either source is enough: the request found in the grouped messages, or the agent's own
    // reported status, which may be absent.
    if (g.pendingPermission || (state && state->status == pilot::AgentStatus::waitingPermission))
        return QStringLiteral("等待权限确认...");
    if (chat.isAgentThinking())
        return QStringLiteral("正在思考...");
    if (const int queued = chat.queuedMessageIds().size(); queued > 0)
        return QString::number(queued) + QStringLiteral("条消息排队中");
    return QString();
}

QString EmployeeChatHeader::statusText() const { return _controller ? statusTextFor(*_controller) : QString(); }

// Gives the token counts as text. It is empty without a controller or before any usage exists. The
// text has two uses: it is the tooltip of the status part, and it makes rebuildMeta notice changed
// counts.
QString EmployeeChatHeader::statusTooltip() const {
    if (!_controller || _controller->sessionUsage().isEmpty())
        return QString();
    const auto &u = _controller->sessionUsage();
    return QStringLiteral("输入: ") + QString::number(u.promptTokens) + QStringLiteral(" · 输出: ") +
           QString::number(u.completionTokens) + QStringLiteral(" · 总计: ") + QString::number(u.totalTokens) +
           QStringLiteral(" tokens");
}

bool EmployeeChatHeader::showsTokenBadge() const {
    // Status and badge exclude each other. While a status is shown the usage can be read in its
    // tooltip, and the badge takes over when the status text is empty.
    return _controller && statusText().isEmpty() && _controller->sessionUsage().isNotEmpty();
}

bool EmployeeChatHeader::runsLocally() const {
    // A missing device id is treated as empty, so an unbound employee does not match a device that
    // has an id.
    return _employee && _employee->currentDeviceId.value_or(QString()) == thisDeviceId();
}

// The checks run from least to most specific: no employee gives an empty label, no device gives
// "未绑定", this device gives "本机使用". A remote device shows its resolved name, or "远程设备" until
// _resolveDeviceName finds one.
QString EmployeeChatHeader::deviceLabel() const {
    if (!_employee)
        return QString();
    if (_employee->currentDeviceId.value_or(QString()).isEmpty())
        return QStringLiteral("未绑定");
    if (runsLocally())
        return QStringLiteral("本机使用");
    return _deviceName.value_or(QStringLiteral("远程设备"));
}

QString EmployeeChatHeader::deviceIcon() const {
    if (!_employee)
        return QString();
    return runsLocally() ? QStringLiteral("smartphone") : QStringLiteral("monitor");
}

void EmployeeChatHeader::rebuildMeta() {
    // The name is not part of the signature, so it has to be set before the early return; after
    // it, a newly loaded name could be missed.
    _name->setText(nameText());
    const QString status = statusText();
    const QString tooltip = statusTooltip();
    const bool badge = showsTokenBadge();
    // The parts are joined with a control character so that text moving from one part to the next
    // cannot give the same string. For a connected, idle chat with 120 input, 30 output and 150
    // total tokens, they are "已连接", an empty status, the tooltip with the three numbers, and 1 for
    // the badge. The next usage update changes the tooltip part and so redraws the badge.
    const QString signature = connectionText() + QChar(1) + status + QChar(1) + tooltip + QChar(1) + QString::number(badge);
    if (signature == _metaSignature)
        return;
    _metaSignature = signature;
    auto *box = static_cast<QHBoxLayout *>(_meta->layout());
    // The layout does not own the widgets its items point to, so widget and item are deleted
    // separately. For the trailing stretch widget() is null, and deleting null has no effect.
    while (QLayoutItem *item = box->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const DesktopTheme &c = currentDesktopTheme();
    // Comparing the optional with a value is false when it is unset, so the unset case falls to
    // the next branch and the later dereference is reached only with a value.
    if (_connection == pilot::DeviceConnectionState::connected) {
        auto *connected = new QWidget;
        connected->setObjectName(QStringLiteral("connectionDot"));
        auto *cb = new QHBoxLayout(connected);
        cb->setContentsMargins(0, 0, 0, 0);
        cb->setSpacing(4);
        auto *dot = new QFrame;
        dot->setFixedSize(7, 7);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(DesktopLayoutTokens::primaryColor(c).name()));
        cb->addWidget(dot);
        cb->addWidget(card_parts::label(QStringLiteral("已连接"), {12, 400, DesktopLayoutTokens::mutedColor(c)}));
        box->addWidget(connected);
    } else if (!_connection) {
        box->addWidget(headerStateChip(DesktopLayoutTokens::mutedColor(c), QStringLiteral("info"), QStringLiteral("检测中")));
    } else if (*_connection == pilot::DeviceConnectionState::disconnected) {
        box->addWidget(headerStateChip(DesktopLayoutTokens::roseColor(c), QStringLiteral("cloud-off"), QStringLiteral("离线")));
    } else {
        box->addWidget(headerStateChip(DesktopLayoutTokens::amberColor(c), QStringLiteral("refresh-cw"), QStringLiteral("连接中")));
    }
    if (!status.isEmpty()) {
        auto *part = new QWidget;
        part->setObjectName(QStringLiteral("headerStatus"));
        auto *pb = new QHBoxLayout(part);
        pb->setContentsMargins(0, 0, 0, 0);
        pb->setSpacing(4);
        pb->addWidget(new SpinningIcon(QStringLiteral("loader-circle"), 12, DesktopLayoutTokens::primaryColor(c)));
        QLabel *text = card_parts::label(status, {12, 600, DesktopLayoutTokens::primaryStrongColor(c)});
        text->setObjectName(QStringLiteral("headerStatusText"));
        pb->addWidget(text);
        part->setToolTip(tooltip);
        box->addWidget(part);
    }
    // A true badge implies a controller, because showsTokenBadge tests for one; that is what
    // permits the dereference here.
    if (badge)
        box->addWidget(new TokenUsageBadge(_controller->sessionUsage()));
    // Takes up the rest of the width so that the parts stay together on the left.
    box->addStretch(1);
}

void EmployeeChatHeader::rebuildTrailing() {
    // Covers what the buttons display: device label, device icon and panel state. Anything new
    // that changes their look has to be added here, or the old buttons remain. An unbound employee
    // with the panel closed gives "未绑定", "monitor" and 0.
    const QString signature = deviceLabel() + QChar(1) + deviceIcon() + QChar(1) + QString::number(_inputs.isDetailPanelOpen);
    // The button test forces the first build even if the signatures happen to match.
    if (signature == _trailingSignature && _menuButton)
        return;
    _trailingSignature = signature;
    // The buttons are replaced rather than updated, so pointers to them taken before a rebuild
    // must not be used after it.
    while (QLayoutItem *item = _trailing->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QPointer<EmployeeChatHeader> self(this);
    // There is no device chip until an employee has loaded; the menu and panel buttons are built
    // regardless.
    if (_employee) {
        auto *content = new QWidget;
        // The label and icons lie on top of the button, so they let mouse events through for the
        // chip to receive hover and clicks.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *cb = new QHBoxLayout(content);
        cb->setContentsMargins(0, 0, 0, 0);
        cb->setSpacing(6);
        const DesktopTheme &c = currentDesktopTheme();
        cb->addWidget(card_parts::icon(deviceIcon(), 14, DesktopLayoutTokens::mutedColor(c)));
        QLabel *label = card_parts::label(deviceLabel(), {12, 700, DesktopLayoutTokens::textColor(c)});
        label->setObjectName(QStringLiteral("deviceLabel"));
        cb->addWidget(label);
        cb->addWidget(card_parts::icon(QStringLiteral("chevron-down"), 14, DesktopLayoutTokens::mutedColor(c)));
        auto *chip = new DesktopButton({.style = headerChipStyle,
                                        .onPressed = [self] {
                                            if (self)
                                                fireAndForget(self->_showDeviceSwitchDialog());
                                        },
                                        .content = content});
        chip->setObjectName(QStringLiteral("deviceChip"));
        _deviceChip = chip;
        _trailing->addWidget(chip);
    }
    _menuButton = new DesktopButton({.icon = QStringLiteral("menu"),
                                     .tooltip = QStringLiteral("更多操作"),
                                     .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                     .onPressed = [self] {
                                         if (self)
                                             fireAndForget(self->_showMenu());
                                     }});
    _menuButton->setObjectName(QStringLiteral("headerMenuButton"));
    _trailing->addWidget(_menuButton);
    const bool open = _inputs.isDetailPanelOpen;
    auto *icon = new TitlebarNavIcon(open ? TitlebarNavIconType::rightSidebarExpanded
                                          : TitlebarNavIconType::rightSidebarCollapsed,
                                     20);
    // The open state is written into the object names of both icon and button, so a lookup by name
    // must use the suffix of the current state, "true" or "false".
    icon->setObjectName(QStringLiteral("detail-panel-icon-") + (open ? QStringLiteral("true") : QStringLiteral("false")));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    _panelButton = new DesktopButton({.tooltip = open ? QStringLiteral("折叠详情面板") : QStringLiteral("展开详情面板"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                      .onPressed = [self] {
                                          if (self && self->_inputs.onToggleDetailPanel) {
                                              // The function is copied before the call because it
                                              // may lead to setInputs, which replaces _inputs.
                                              // Calling the member directly could destroy the
                                              // function while it is still running.
                                              const auto toggle = self->_inputs.onToggleDetailPanel;
                                              toggle();
                                          }
                                      },
                                      .content = icon});
    _panelButton->setObjectName(QStringLiteral("detail-panel-button-") + (open ? QStringLiteral("true") : QStringLiteral("false")));
    _trailing->addWidget(_panelButton);
}

void EmployeeChatHeader::toast(const QString &text) { showShellToast(this, text); }

// Fetches the employee of the current controller and redraws if something changed. A missing
// controller or an empty id ends it at once, and a failed lookup leaves the header as it is. The
// device name is resolved as a second step, after the employee is already on screen.
QCoro::Task<> EmployeeChatHeader::_loadEmployeeInfo() {
    QPointer<EmployeeChatHeader> self(this);
    if (!_controller || _controller->employeeId().isEmpty())
        co_return;
    // A local copy lives in the coroutine frame, so it stays valid through the wait even if the
    // controller goes away.
    const QString employeeId = _controller->employeeId();
    try {
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(thisDeviceId());
        auto loading = client.employeeManager().getEmployee(employeeId);
        std::optional<pilot::AiEmployeeEntity> found = co_await std::move(loading);
        if (!self)
            co_return;
        // An employee that was not found does not erase the one shown. An unchanged one also
        // returns here, before the device name is resolved, so a caller that needs a fresh name
        // calls _resolveDeviceName itself.
        if (!found || (self->_employee && *self->_employee == *found))
            co_return;
        self->_employee = std::move(found);
        self->rebuildMeta();
        self->rebuildTrailing();
        auto resolving = self->_resolveDeviceName();
        co_await std::move(resolving);
    } catch (...) {
        // The header keeps what it shows.
    }
}

// Looks up a display name for the employee's device among the devices online now. This is needed
// only for a remote device, since the unbound and local labels do not use a name.
QCoro::Task<> EmployeeChatHeader::_resolveDeviceName() {
    QPointer<EmployeeChatHeader> self(this);
    if (!_employee)
        co_return;
    const QString target = _employee->currentDeviceId.value_or(QString());
    if (target.isEmpty() || target == thisDeviceId()) {
        // A name left from an earlier remote device is dropped, and the row is rebuilt only if
        // there was one.
        if (_deviceName) {
            _deviceName.reset();
            rebuildTrailing();
        }
        co_return;
    }
    try {
        auto fetching = pilot::DeviceClient::getInstance(thisDeviceId()).getOnlineDevices();
        const QList<pilot::LanDeviceInfo> devices = co_await std::move(fetching);
        if (!self)
            co_return;
        // Stays unset if the target is not in the list or has no name. That result also replaces a
        // held name, so a device that has gone offline falls back to the generic label.
        std::optional<QString> name;
        for (const pilot::LanDeviceInfo &d : devices)
            if (d.id == target) {
                name = d.name;
                break;
            }
        if (name != self->_deviceName) {
            self->_deviceName = name;
            self->rebuildTrailing();
        }
    } catch (...) {
        // The held name stays.
    }
}

// Opens the popup and passes the chosen value on to handleMenuValue. The value strings given to
// the entries must match the ones compared there, because an unknown value is ignored without a
// message.
QCoro::Task<> EmployeeChatHeader::_showMenu() {
    QPointer<EmployeeChatHeader> self(this);
    const DesktopTheme c = currentDesktopTheme();
    QList<DesktopPopupMenuEntry> entries{
        desktopPopupMenuItem(QStringLiteral("user-round"), QStringLiteral("员工详情"), QStringLiteral("employeeDetail"), {.context = c}),
        desktopPopupMenuItem(QStringLiteral("arrow-up-down"), QStringLiteral("切换设备"), QStringLiteral("switchDevice"), {.context = c}),
        desktopPopupMenuItem(QStringLiteral("download"), QStringLiteral("导出会话"), QStringLiteral("export"), {.context = c}),
        desktopPopupMenuItem(QStringLiteral("circle-stop"), QStringLiteral("中断会话"), QStringLiteral("interrupt"), {.context = c}),
        desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("清空会话"), QStringLiteral("clear"), {.context = c, .danger = true}),
    };
    // The colours are assigned by position, so inserting or reordering entries above means
    // adjusting these indices. The clear entry at index 4 gets its look from the danger flag.
    entries[0].iconColour = entries[1].iconColour = entries[2].iconColour = DesktopLayoutTokens::primaryStrongColor(c);
    entries[3].iconColour = entries[3].textColour = DesktopLayoutTokens::amberColor(c);
    QWidget *anchor = _menuButton;
    // The anchor is the button's lower right corner, moved down by 4 pixels. It is computed before
    // the wait, since the button may be rebuilt while the menu is open.
    const QPointF below = anchor->mapToGlobal(QPointF(anchor->width(), anchor->height() + 4));
    auto opening = showDesktopMenu(this, entries, DesktopMenuPosition::at(this, below));
    const QVariant chosen = co_await std::move(opening);
    // An invalid result means no entry was picked. The header itself may also have been destroyed
    // while the menu was open.
    if (!self || !chosen.isValid())
        co_return;
    auto handling = self->handleMenuValue(chosen.toString());
    co_await std::move(handling);
}

QCoro::Task<> EmployeeChatHeader::handleMenuValue(QString value) {
    if (value == QStringLiteral("employeeDetail")) {
        _showEmployeeDetail();
    } else if (value == QStringLiteral("switchDevice")) {
        auto step = _showDeviceSwitchDialog();
        co_await std::move(step);
    } else if (value == QStringLiteral("export")) {
        auto step = _handleExportSession();
        co_await std::move(step);
    } else if (value == QStringLiteral("interrupt")) {
        auto step = _handleInterruptSession();
        co_await std::move(step);
    } else if (value == QStringLiteral("clear")) {
        auto step = _handleClearSession();
        co_await std::move(step);
    } else if (value == QStringLiteral("analyze")) {
        auto step = _handleAnalyzeMessages();
        co_await std::move(step);
    }
}

void EmployeeChatHeader::_showEmployeeDetail() {
    if (!_controller || _controller->employeeId().isEmpty())
        return;
    // The view is supplied from outside through a callable; when none is set, the gap is reported
    // under the slot's name instead of being passed over silently.
    if (employeeDetail)
        employeeDetail(this, _controller->employeeId());
    else
        DesktopAiEmployeeSlots::reportEmpty("employeeDetail");
}

// Opens the device dialog for the loaded employee and gives it the follow-up work for a completed
// switch. Before an employee has loaded there is nothing to switch, and the call does nothing.
QCoro::Task<> EmployeeChatHeader::_showDeviceSwitchDialog() {
    if (!_employee)
        co_return;
    QPointer<EmployeeChatHeader> self(this);
    auto onSwitched = [self]() -> QCoro::Task<> {
        // The inner lambda captures nothing and takes the pointer as a parameter, because
        // parameters are copied into the coroutine frame. Captures stay in the lambda object, and
        // a coroutine that used them after a suspension would read freed memory once that object
        // was gone.
        return [](QPointer<EmployeeChatHeader> me) -> QCoro::Task<> {
            if (!me || !me->_controller)
                co_return;
            QPointer<ChatViewControllerBase> chat = me->_controller;
            // The chat handles the switch first, then the employee is read again, then the device
            // name. The last step is not redundant: the load returns early when the employee is
            // unchanged. The header is tested after each wait because any of them can outlast it.
            auto switching = chat->onDeviceSwitched();
            co_await std::move(switching);
            if (!me)
                co_return;
            auto loading = me->_loadEmployeeInfo();
            co_await std::move(loading);
            if (!me)
                co_return;
            auto resolving = me->_resolveDeviceName();
            co_await std::move(resolving);
        }(self);
    };
    auto showing = DeviceSwitchDialog::show(this, *_employee, onSwitched);
    co_await std::move(showing);
}

QCoro::Task<> EmployeeChatHeader::_handleAnalyzeMessages() {
    QPointer<EmployeeChatHeader> self(this);
    QPointer<ChatViewControllerBase> chat = _controller;
    if (!chat)
        co_return;
    auto analysing = chat->analyzeMessageSequence();
    const QString report = co_await std::move(analysing);
    // Both are needed afterwards: the header as the dialog's context, and the chat for its message
    // count.
    if (!self || !chat)
        co_return;
    auto showing = MessageAnalysisDialog::show(self, MessageAnalysisDialog::hasIssues(report), int(chat->messages().size()), report);
    co_await std::move(showing);
}

// Reports a failure as a toast; on success this method shows nothing itself.
QCoro::Task<> EmployeeChatHeader::_handleExportSession() {
    QPointer<EmployeeChatHeader> self(this);
    QPointer<ChatViewControllerBase> chat = _controller;
    if (!chat)
        co_return;
    try {
        auto exporting = SessionExport::exportCurrentSession(*chat, this);
        co_await std::move(exporting);
    } catch (const std::exception &e) {
        if (self)
            self->toast(QStringLiteral("导出失败: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> EmployeeChatHeader::_handleInterruptSession() {
    QPointer<EmployeeChatHeader> self(this);
    QPointer<ChatViewControllerBase> chat = _controller;
    if (!chat)
        co_return;
    // A null string stands for success. The outcome is carried out of the try block this way so
    // that one place tests the header and shows either toast.
    QString failure;
    try {
        auto stopping = chat->stopStreaming();
        co_await std::move(stopping);
    } catch (...) {
        failure = chatHeaderFailure(std::current_exception());
    }
    if (!self)
        co_return;
    self->toast(failure.isNull() ? QStringLiteral("已中断会话") : QStringLiteral("中断会话失败: ") + failure);
}

QCoro::Task<> EmployeeChatHeader::_handleClearSession() {
    QPointer<EmployeeChatHeader> self(this);
    auto asking = DesktopConfirmDialog::show(this, QStringLiteral("清空会话"),
                                             QStringLiteral("确定要清空当前会话的所有消息吗？此操作不可撤销。"),
                                             QStringLiteral("清空"), {.danger = true});
    const std::optional<bool> yes = co_await std::move(asking);
    // The answer has three states: true, false, and unset when the dialog gives none. Comparing
    // with true lets only an explicit yes through. The controller is tested again because it may
    // have been replaced or cleared while the dialog was open.
    if (yes != true || !self || !self->_controller)
        co_return;
    QString failure;
    try {
        // The conversations tab clears once: its clear interrupts and clears on the employee's
        // device, then reloads the list; without a tab the conversation clears itself.
        if (self->_inputs.onClearSession) {
            // Copied for the same reason as the panel toggle: the call may lead to new inputs that
            // replace the stored function.
            const auto clear = self->_inputs.onClearSession;
            clear();
        } else {
            QPointer<ChatViewControllerBase> chat = self->_controller;
            auto clearing = chat->clearCurrentSession();
            co_await std::move(clearing);
        }
    } catch (...) {
        failure = chatHeaderFailure(std::current_exception());
    }
    if (!self)
        co_return;
    self->toast(failure.isNull() ? QStringLiteral("会话已清空") : QStringLiteral("清空失败: ") + failure);
}

// --- device switch dialog ---

QString DeviceSwitchDialog::Entry::label() const {
    // Falls back from name to address to a fixed text, so an option has a title even when the
    // device reported neither; the first two are empty strings when missing.
    if (!name.isEmpty())
        return name;
    if (!ip.isEmpty())
        return ip;
    return QStringLiteral("未知设备");
}

// The layout has to exist before rebuild, which adds its content to it. QCoro tasks start running
// at once, so the load puts up the spinner before its first wait.
DeviceSwitchDialog::DeviceSwitchDialog(pilot::AiEmployeeEntity employee, std::function<QCoro::Task<>()> onSwitched,
                                       QWidget *parent)
    : QWidget(parent), _employee(std::move(employee)), _onSwitched(std::move(onSwitched)) {
    setObjectName(QStringLiteral("deviceSwitchDialog"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // 400 wide, narrower in a small window.
    setMaximumWidth(400);
    rebuild();
    fireAndForget(_loadDevices());
}

DeviceSwitchDialog::~DeviceSwitchDialog() = default;

// Loads the online devices and swaps the spinner for the options. Results are collected in a local
// list, and members are written only after the dialog is known to be alive.
QCoro::Task<> DeviceSwitchDialog::_loadDevices() {
    QPointer<DeviceSwitchDialog> self(this);
    _loading = true;
    rebuild();
    QList<Entry> entries;
    try {
        auto fetching = pilot::DeviceClient::getInstance(EmployeeChatHeader::thisDeviceId()).getOnlineDevices();
        const QList<pilot::LanDeviceInfo> devices = co_await std::move(fetching);
        for (const pilot::LanDeviceInfo &d : devices)
            entries << Entry{d.id, d.name.value_or(QString()), d.ip.value_or(QString())};
    } catch (...) {
        entries.clear(); // only this device is offered
    }
    if (!self)
        co_return;
    // The list and the flag are set before rebuild reads them, and the host is resized last
    // because only then does the content have its new height.
    self->_devices = entries;
    self->_loading = false;
    self->rebuild();
    self->resizeHost();
}

// Gives the ids in the order rebuild shows them: this device first, then the others, with this
// device's own entry skipped. Online devices A, here, B therefore give here, A, B.
QStringList DeviceSwitchDialog::optionIds() const {
    QStringList ids{EmployeeChatHeader::thisDeviceId()};
    for (const Entry &e : _devices)
        if (e.id != ids.first())
            ids << e.id;
    return ids;
}

// Finds a button by the dynamic property set in rebuild. The result is null while the list is
// loading, and a found pointer is valid only until the next rebuild.
QWidget *DeviceSwitchDialog::option(const QString &deviceId) const {
    for (QWidget *w : findChildren<QWidget *>(QStringLiteral("deviceOption")))
        if (w->property("deviceId").toString() == deviceId)
            return w;
    return nullptr;
}

void DeviceSwitchDialog::rebuild() {
    // Deleting the old content removes it from the layout together with its children. On the first
    // call the pointer is null and this does nothing.
    delete _content;
    _content = new QWidget;
    layout()->addWidget(_content);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const DesktopTheme &c = currentDesktopTheme();
    // While loading, the content is the spinner alone, so no device can be picked before the list
    // is complete.
    if (_loading) {
        column->addWidget(DesktopAiTeamStyle::loadingIndicator(), 0, Qt::AlignCenter);
        return;
    }

    column->addWidget(card_parts::label(QStringLiteral("选择员工 \"") + _employee.name + QStringLiteral("\" 的运行设备"),
                                        {13, 400, DesktopLayoutTokens::textColor(c), false, true}));
    QPointer<DeviceSwitchDialog> self(this);
    const QString here = EmployeeChatHeader::thisDeviceId();
    // Builds one option button and adds it to the column. It captures locals by reference and is
    // called only inside this method; whatever has to outlive it, such as the press handler,
    // captures by value.
    auto addOption = [&](const QString &id, const QString &label) {
        // For an employee without a device the right side is empty, so a device with an id is not
        // marked as current and can be chosen.
        const bool current = id == _employee.currentDeviceId.value_or(QString());
        auto *content = new QWidget;
        // The content covers the button, so it must let mouse events pass through to it.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(card_parts::icon(current ? QStringLiteral("circle-check") : QStringLiteral("monitor"), 18,
                                        current ? DesktopLayoutTokens::primaryStrongColor(c) : DesktopLayoutTokens::mutedColor(c)));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = card_parts::label(label, {13, 600, current ? DesktopLayoutTokens::primaryStrongColor(c)
                                                                   : DesktopLayoutTokens::textColor(c)});
        title->setObjectName(QStringLiteral("optionLabel"));
        texts->addWidget(title);
        texts->addWidget(card_parts::label(id, {11, 400, DesktopLayoutTokens::mutedColor(c), false, false, true}));
        row->addLayout(texts, 1);
        if (current) {
            auto *badge = card_parts::label(QStringLiteral("当前"), {11, 600, DesktopLayoutTokens::onPrimaryColor(c)});
            badge->setObjectName(QStringLiteral("currentBadge"));
            badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 1px 6px;")
                                     .arg(DesktopLayoutTokens::primaryColor(c).name()));
            row->addWidget(badge);
        }
        DesktopButton::Settings s;
        s.content = content;
        s.style = [current](const DesktopTheme &t) {
            DesktopButtonStyle st;
            st.kind = DesktopButtonStyle::Kind::text;
            st.padding = QMarginsF(12, 8, 12, 8);
            st.minimumSize = QSizeF(0, 52);
            st.radius = 10;
            st.alignment = Qt::AlignLeft | Qt::AlignVCenter;
            st.borderWidth = 1;
            const QColor border = current ? DesktopLayoutTokens::primaryColor(t) : DesktopAiTeamStyle::line(t, 0.1);
            st.borderColor = [border](ControlStates) -> std::optional<QColor> { return border; };
            const QColor fill = current ? DesktopLayoutTokens::neutralSurfacePressedColor(t) : QColor(Qt::transparent);
            const QColor hover = DesktopLayoutTokens::neutralSurfaceHoverColor(t);
            st.backgroundColor = [fill, hover, current](ControlStates states) -> std::optional<QColor> {
                // The current option keeps its fill under the pointer, so it does not look
                // clickable.
                return !current && states.testFlag(ControlState::hovered) ? hover : fill;
            };
            st.overlayColor = [](ControlStates) -> std::optional<QColor> { return QColor(Qt::transparent); };
            return st;
        };
        // The current option cannot be chosen.
        s.onPressed = [self, id, current] {
            if (self && !current)
                fireAndForget(self->_switchDevice(id));
        };
        auto *button = new DesktopButton(s);
        button->setObjectName(QStringLiteral("deviceOption"));
        // These two properties identify the button later: option() searches by the id, and the
        // other tells whether it is the current device.
        button->setProperty("deviceId", id);
        button->setProperty("current", current);
        column->addWidget(button);
    };
    addOption(here, QStringLiteral("本机"));
    QList<Entry> others;
    // This device may be in the online list too and already has its own entry above, so it is left
    // out here. If nothing else remains, a notice replaces the section title and list.
    for (const Entry &e : _devices)
        if (e.id != here)
            others << e;
    if (others.isEmpty()) {
        column->addWidget(card_parts::label(QStringLiteral("未发现其他在线设备"), {12, 400, DesktopLayoutTokens::mutedColor(c)}));
        return;
    }
    column->addWidget(card_parts::label(QStringLiteral("在线设备"), {12, 600, DesktopLayoutTokens::mutedColor(c)}));
    for (const Entry &e : others)
        addOption(e.id, e.label());
}

void DeviceSwitchDialog::resizeHost() {
    // The dialog opened with the spinner: its card is sized again for the list.
    updateGeometry();
    // The dialog does not know its host, so it walks up the parents to the nearest one. Without a
    // host, as when the widget is used by itself, nothing more happens.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *host = qobject_cast<DesktopDialogHost *>(w)) {
            // Queued, so the card is placed from the event loop after the current call has
            // finished with the new content. The guarded pointer covers a host that closes in
            // between.
            QMetaObject::invokeMethod(host, [host = QPointer<DesktopDialogHost>(host)] {
                if (host)
                    host->placeCard();
            }, Qt::QueuedConnection);
            return;
        }
}

// Moves the employee to the chosen device, closes the dialog and then runs the follow-up. If the
// move fails, the error is logged and shown and the dialog stays open, so another device can be
// picked.
QCoro::Task<> DeviceSwitchDialog::_switchDevice(QString deviceId) {
    QPointer<DeviceSwitchDialog> self(this);
    try {
        // A switcher that has been set takes the place of the service call; both are given the
        // same employee and device id.
        auto switching = switcher ? switcher(_employee, deviceId) : DeviceSwitchService::switchDevice(_employee, deviceId);
        co_await std::move(switching);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        AILogger::error(QStringLiteral("切换设备失败"), error);
        if (self)
            showShellToast(self, QStringLiteral("切换设备失败: ") + AILogger::errorText(error));
        co_return;
    }
    if (!self)
        co_return;
    // Copied out before closing, because closing may destroy the dialog and its member with it.
    // From here on only the local is used, and it stays in the coroutine frame while the follow-up
    // runs.
    const auto onSwitched = self->_onSwitched;
    closeDesktopDialog(self, true);
    if (onSwitched) {
        auto after = onSwitched();
        co_await std::move(after);
    }
}

QCoro::Task<> DeviceSwitchDialog::show(QWidget *context, pilot::AiEmployeeEntity employee,
                                       std::function<QCoro::Task<>()> onSwitched) {
    // The employee and callback are captured by value, so the builder does not depend on this
    // call's parameters when it is invoked.
    auto builder = [employee, onSwitched]() -> QWidget * {
        auto *content = new DeviceSwitchDialog(employee, onSwitched);
        auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                          .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); }});
        QPointer<DeviceSwitchDialog> guarded(content);
        // Closes without a result, unlike a completed switch, which closes with true. The
        // follow-up does not hang on that result: _switchDevice runs it directly.
        cancel->setOnPressed([guarded] {
            if (guarded)
                closeDesktopDialog(guarded);
        });
        return new DesktopDialogFrame({.title = QStringLiteral("切换运行设备"),
                                       .content = content,
                                       .actions = {cancel},
                                       .width = 448});
    };
    auto showing = showDesktopDialog(context, builder);
    co_await std::move(showing);
}

// --- analysis dialog ---

bool MessageAnalysisDialog::hasIssues(const QString &report) {
    // Looks for a line that begins with the issue heading; one is enough. A line such as "--- 问题
    // (2)" counts, while the same text indented or in mid-line does not. The report's wording must
    // keep this prefix, or issues would be shown as a normal sequence.
    for (const QString &line : report.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("--- 问题 (")))
            return true;
    return false;
}

QString MessageAnalysisDialog::bannerText(bool issues, int count) {
    // The count appears only in the normal text: 12 messages give "消息序列正常 (12 条消息)". With issues
    // it is ignored.
    return issues ? QStringLiteral("发现消息序列异常")
                  : QStringLiteral("消息序列正常 (") + QString::number(count) + QStringLiteral(" 条消息)");
}

// Assembles the banner and the report text. The same flag picks tone, icon and wording, so they
// cannot disagree with each other.
QWidget *MessageAnalysisDialog::build(bool issues, int count, const QString &report) {
    const DesktopTheme &c = currentDesktopTheme();
    const QColor tone = issues ? DesktopLayoutTokens::roseColor(c) : DesktopLayoutTokens::primaryStrongColor(c);
    const QString icon = issues ? QStringLiteral("triangle-alert") : QStringLiteral("circle-check");
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("messageAnalysisContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *banner = new QFrame;
    banner->setObjectName(QStringLiteral("analysisBanner"));
    QColor fill = tone, border = tone;
    // Background and border are the same tone at different alphas, which is why the style below
    // writes them in the format that includes alpha.
    fill.setAlphaF(issues ? 0.12 : 0.1);
    border.setAlphaF(0.24);
    banner->setStyleSheet(QStringLiteral("QFrame#analysisBanner { background: %1; border: 1px solid %2; border-radius: 8px; }")
                              .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(12, 12, 12, 12);
    bannerRow->setSpacing(8);
    bannerRow->addWidget(card_parts::icon(icon, 20, tone));
    QLabel *bannerLabel = card_parts::label(bannerText(issues, count), {13, 700, tone});
    bannerLabel->setObjectName(QStringLiteral("analysisBannerText"));
    bannerRow->addWidget(bannerLabel, 1);
    column->addWidget(banner);
    auto *text = new QPlainTextEdit(report);
    text->setObjectName(QStringLiteral("analysisReport"));
    text->setReadOnly(true);
    // Read-only text remains selectable by mouse and keyboard, so a part of the report can be
    // copied without the button.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(richtext::fixedPitchFont(12));
    text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 12px; }")
                            .arg(DesktopLayoutTokens::neutralSurfaceSoftColor(c).name(QColor::HexArgb),
                                 DesktopLayoutTokens::textColor(c).name(QColor::HexArgb),
                                 DesktopAiTeamStyle::line(c).name(QColor::HexArgb)));
    // The stretch gives the report the height left under the banner, and a long report scrolls
    // inside its own box.
    column->addWidget(text, 1);
    return content;
}

QCoro::Task<> MessageAnalysisDialog::show(QWidget *context, bool issues, int count, QString report) {
    auto builder = [issues, count, report]() -> QWidget * {
        QWidget *content = build(issues, count, report);
        auto *copy = new DesktopButton({.label = QStringLiteral("复制报告"),
                                        .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); }});
        copy->setObjectName(QStringLiteral("copyReportButton"));
        QPointer<QWidget> guard(content);
        copy->setOnPressed([guard, report] {
            // The text is captured by value and copied before the guard is tested, so copying does
            // not depend on the content widget; only the toast needs it.
            QApplication::clipboard()->setText(report);
            if (guard)
                showShellToast(guard, QStringLiteral("报告已复制到剪贴板"));
        });
        auto *close = new DesktopButton({.label = QStringLiteral("关闭"),
                                         .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); }});
        close->setOnPressed([guard] {
            if (guard)
                closeDesktopDialog(guard);
        });
        const DesktopTheme &c = currentDesktopTheme();
        return new DesktopDialogFrame({.title = QStringLiteral("消息序列分析"),
                                       .icon = issues ? QStringLiteral("triangle-alert") : QStringLiteral("circle-check"),
                                       .iconColor = issues ? DesktopLayoutTokens::roseColor(c) : DesktopLayoutTokens::primaryStrongColor(c),
                                       .content = content,
                                       .actions = {copy, close},
                                       .width = 600,
                                       .height = 500});
    };
    auto showing = showDesktopDialog(context, builder);
    co_await std::move(showing);
}

// Returns the button of the latest rebuild. rebuildTrailing deletes and recreates it, so fetch it
// again after a change of inputs, device or theme instead of storing it.
DesktopButton *EmployeeChatHeader::menuButton() const { return _menuButton; }

// The same lifetime applies here, and toggling the panel state is itself one of the changes that
// replace this button.
DesktopButton *EmployeeChatHeader::detailPanelButton() const { return _panelButton; }

} // namespace zorv
