/*
 * Shows an agent's specs in a tray button with a count and in a bottom sheet with tabs. The button
 * owns the list and is the one place that talks to the agent; the sheet reads the list from it and
 * rebuilds on specsChanged. Tiles hold no logic of their own and call back into the button. Loads
 * run when the button is created, when its inputs change, on a matching agent event, on refresh,
 * when the sheet opens and after each change. Callbacks and coroutines hold QPointers, because the
 * widgets can go while an answer is pending.
 */
#include "features/ai/ui/spec_popup/spec_bottom_sheet.h"
#include "moc_spec_bottom_sheet.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/ui/shared/work_item_route_arguments.h"

#include "features/ai/service/ai_logger.h"
#include "core/space/space_util.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/shared/composer_bottom_sheet.h"
#include "features/ai/ui/shared/composer_tray_chip.h"
#include "features/ai/ui/shared/composer_elided_label.h"
#include "features/ai/ui/shared/composer_tray_loads.h"
#include "features/ai/ui/shared/item_status_config.h"
#include "features/ai/ui/spec_popup/tool_tray_button.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {
namespace {

// The index is the tab number that specInTab and emptyText also use, so the three must keep the
// same order.
const QStringList &specSheetTabLabels() {
    static const QStringList labels{QStringLiteral("全部"), QStringLiteral("进行中"), QStringLiteral("已完成")};
    return labels;
}

// Paused specs count as in progress. A spec with a status other than these three shows up under
// tab 0 alone, so the counts of tabs 1 and 2 need not add up to that of tab 0.
bool specInTab(const SpecItemData &s, int tab) {
    if (tab == 1)
        return s.status == QLatin1String("in_progress") || s.status == QLatin1String("paused");
    if (tab == 2)
        return s.status == QLatin1String("completed");
    return true;
}

// The colour is captured by value and does not follow the theme by itself; the sheet makes new
// tiles when the theme changes.
DesktopButton *specTileButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed, QColor color) {
    return new DesktopButton({.icon = icon,
                              .tooltip = tooltip,
                              .style = [color](const DesktopTheme &c) {
                                  DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(c);
                                  s.fixedSize = QSizeF(24, 24);
                                  s.iconSize = 14;
                                  s.iconColor = stateColorAll(color);
                                  return s;
                              },
                              .onPressed = std::move(onPressed),
                              .iconSize = 14});
}

} // namespace

// ---- SpecItemTile ----

SpecItemTile::SpecItemTile(SpecItemData spec, std::function<void()> onTap, std::function<void()> onStatus,
                           std::function<void()> onEdit, std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent), _spec(std::move(spec)), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("SpecItemTile"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(48);
    const ColorScheme scheme = schemeOf(this);
    const DesktopTheme &c = currentDesktopTheme();
    const bool completed = _spec.status == QLatin1String("completed");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 10, 0);
    row->setSpacing(8);
    _status = buildStatusIcon(scheme, _spec.status, 18, std::move(onStatus), this);
    row->addWidget(_status);
    auto *title = new ComposerElidedLabel(_spec.title, this);
    title->setObjectName(QStringLiteral("SpecItemTitle"));
    QFont tf = title->font();
    tf.setPixelSize(scaledTextPixels(14));
    tf.setStrikeOut(completed);
    title->setFont(tf);
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, completed ? DesktopLayoutTokens::neutralMutedColor(c) : DesktopLayoutTokens::neutralTextColor(c));
    title->setPalette(pal);
    row->addWidget(title, 1);
    // The priority tag is left out once a spec is completed.
    if (_spec.priority == QLatin1String("high") && !completed) {
        auto *high = new QLabel(QStringLiteral("高"), this);
        high->setObjectName(QStringLiteral("SpecHighTag"));
        high->setStyleSheet(scaledTextCss(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; padding: 0 4px; font-size: 10px; }")
                                .arg(scheme.errorContainer.toQColor().name(QColor::HexArgb), scheme.onErrorContainer.toQColor().name())));
        row->addWidget(high, 0, Qt::AlignVCenter);
        _high = high;
    }
    if (completed) {
        // Measured against the time of building, so the text stays as it is until the tile is
        // built again.
        _time = new QLabel(workItemRelativeTime(_spec.updateTime, QDateTime::currentDateTime()), this);
        _time->setObjectName(QStringLiteral("SpecItemTime"));
        QPalette tp = _time->palette();
        tp.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralMutedColor(c));
        _time->setPalette(tp);
        row->addWidget(_time);
    } else {
        row->addWidget(buildStatusBadge(scheme, _spec.status, this));
    }
    // An empty callback means no button. The test comes before the move, which would leave onEdit
    // unusable for it.
    if (onEdit) {
        _edit = specTileButton(QStringLiteral("edit"), QStringLiteral("编辑"), std::move(onEdit), DesktopLayoutTokens::neutralMutedColor(c));
        row->addWidget(_edit);
    }
    // Completed specs offer no delete button, even when a callback is given.
    if (onDelete && !completed) {
        _delete = specTileButton(QStringLiteral("x"), QStringLiteral("删除"), std::move(onDelete), DesktopLayoutTokens::neutralMutedColor(c));
        row->addWidget(_delete);
    }
    row->addWidget(new LucideIcon(QStringLiteral("chevron-right"), 14, DesktopLayoutTokens::neutralFaintColor(c), std::nullopt, this));
    // The pointer is not known to be over a new tile, so the buttons start hidden.
    syncHover();
}

// Follows the constructor's branch: _time exists just for completed specs, and the others show
// their status label.
QString SpecItemTile::trailingText() const { return _time ? _time->text() : ItemStatusConfig::fromStatus(_spec.status).label; }

// Hidden buttons take no room in the row, so the title gets their width until the pointer enters.
void SpecItemTile::syncHover() {
    if (_edit)
        _edit->setVisible(_hovered);
    if (_delete)
        _delete->setVisible(_hovered);
    update();
}

void SpecItemTile::enterEvent(QEnterEvent *) {
    _hovered = true;
    syncHover();
}

void SpecItemTile::leaveEvent(QEvent *) {
    _hovered = false;
    syncHover();
}

void SpecItemTile::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) {
        // A tap can close the popup and take this tile and _onTap with it. The copy also holds the
        // spec that handleViewSpec receives by reference.
        const std::function<void()> tap = _onTap;
        tap();
    }
}

void SpecItemTile::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(DesktopLayoutTokens::line(c, _hovered ? 0.14 : 0.08), 1));
    p.setBrush(_hovered ? DesktopLayoutTokens::neutralSurfaceHoverColor(c) : DesktopLayoutTokens::neutralSurfaceColor(c));
    // Half a pixel of inset keeps the 1-pixel outline inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---- SpecBottomSheet ----

SpecBottomSheet::SpecBottomSheet(SpecBottomSheetButton *owner, QWidget *parent) : QWidget(parent), _owner(owner) {
    setObjectName(QStringLiteral("SpecBottomSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(10);
    const DesktopTheme &c = currentDesktopTheme();
    auto *header = new QHBoxLayout;
    header->addWidget(new LucideIcon(QStringLiteral("file-text"), 18, DesktopLayoutTokens::primaryColor(c)));
    auto *title = new QLabel(QStringLiteral("规格说明"));
    QFont tf = title->font();
    tf.setPixelSize(scaledTextPixels(16));
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    header->addWidget(title);
    header->addStretch(1);
    QPointer<SpecBottomSheet> self(this);
    auto *refresh = new DesktopButton({.icon = QStringLiteral("refresh-cw"),
                                       .tooltip = QStringLiteral("刷新"),
                                       .style = [](const DesktopTheme &t) {
                                           DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                           s.fixedSize = QSizeF(30, 30);
                                           return s;
                                       },
                                       .onPressed = [self] {
                                           // The button callback may run after the sheet or its
                                           // owner has gone, so both are checked before use.
                                           if (self && self->_owner)
                                               fireAndForget(self->_owner->loadData());
                                       }});
    refresh->setObjectName(QStringLiteral("SpecSheetRefresh"));
    header->addWidget(refresh);
    column->addLayout(header);
    // _tabs and _list stay for the sheet's lifetime together with their layouts; rebuild()
    // replaces just what is in them.
    _tabs = new QWidget;
    new QHBoxLayout(_tabs);
    _tabs->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_tabs);
    _list = new QWidget;
    new QVBoxLayout(_list);
    _list->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_list, 1);
    if (owner)
        connect(owner, &SpecBottomSheetButton::specsChanged, this, &SpecBottomSheet::rebuild);
    // Shows the specs the owner already holds, without waiting for the load that runs alongside.
    rebuild();
    rebuildOnThemeChange(this, [this] { rebuild(); });
}

// Keeps the owner's order, newest first after a load. Without an owner the list is empty and the
// sheet shows its empty text.
QList<SpecItemData> SpecBottomSheet::shownSpecs() const {
    QList<SpecItemData> out;
    if (_owner)
        for (const SpecItemData &s : _owner->specs())
            if (specInTab(s, _tab))
                out.append(s);
    return out;
}

int SpecBottomSheet::tabCount(int tab) const {
    int count = 0;
    if (_owner)
        for (const SpecItemData &s : _owner->specs())
            count += specInTab(s, tab);
    return count;
}

QString SpecBottomSheet::tabText(int tab) const { return composerSheetTabText({specSheetTabLabels().value(tab), tabCount(tab)}); }

QString SpecBottomSheet::emptyText() const {
    static const QStringList texts{QStringLiteral("暂无规格说明"), QStringLiteral("暂无进行中的规格"), QStringLiteral("暂无已完成的规格")};
    return texts.value(_tab);
}

QList<SpecItemTile *> SpecBottomSheet::tiles() const {
    return _list->findChildren<SpecItemTile *>();
}

void SpecBottomSheet::selectTab(int tab) {
    // Limits the tab to the three that exist: 7 becomes 2 and -1 becomes 0.
    _tab = std::clamp(tab, 0, 2);
    rebuild();
}

// Refills the tabs and the list from the owner's current specs. The tabs are rebuilt along with
// the rows because their counts change with the data.
void SpecBottomSheet::rebuild() {
    QPointer<SpecBottomSheet> self(this);
    QList<ComposerSheetTab> tabs;
    for (int i = 0; i < 3; ++i)
        tabs.append({specSheetTabLabels().value(i), tabCount(i)});
    fillComposerSheetTabs(_tabs->layout(), tabs, _tab, QStringLiteral("SpecSheetTab"), [self](int i) {
        if (self)
            self->selectTab(i);
    });
    clearComposerLayout(_list->layout());
    // The cast holds because the constructor gave _list a QVBoxLayout; it is needed for the
    // stretch argument of addWidget.
    auto *layout = static_cast<QVBoxLayout *>(_list->layout());
    const QList<SpecItemData> shown = shownSpecs();
    const DesktopTheme &c = currentDesktopTheme();
    if (shown.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("SpecSheetEmpty"));
        auto *col = new QVBoxLayout(empty);
        col->addStretch(1);
        col->addWidget(new LucideIcon(QStringLiteral("file-text"), 32, DesktopLayoutTokens::neutralFaintColor(c)), 0, Qt::AlignHCenter);
        auto *text = new QLabel(emptyText());
        text->setObjectName(QStringLiteral("SpecSheetEmptyText"));
        text->setAlignment(Qt::AlignCenter);
        col->addWidget(text);
        col->addStretch(1);
        layout->addWidget(empty, 1);
        return;
    }
    auto *scroll = newComposerScrollArea();
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    QPointer<SpecBottomSheetButton> owner = _owner;
    // Each callback captures its own copy of the spec, since a load can replace the owner's list
    // while the tiles are still on screen.
    for (const SpecItemData &spec : shown) {
        rows->addWidget(new SpecItemTile(
            spec,
            [owner, spec] {
                if (owner)
                    owner->handleViewSpec(spec);
            },
            [owner, spec] {
                if (owner)
                    fireAndForget(owner->handleStatusPick(spec));
            },
            [owner, spec] {
                if (owner)
                    owner->handleEditSpec(spec);
            },
            [owner, spec] {
                if (owner)
                    fireAndForget(owner->handleDelete(spec));
            }));
    }
    // Takes up the spare height so that a few tiles stay at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
}

// ---- SpecBottomSheetButton ----

SpecBottomSheetButton::SpecBottomSheetButton(std::shared_ptr<pilot::CachedAgentProxy> agentProxy, QString employeeId, QWidget *parent)
    : QWidget(parent), _proxy(std::move(agentProxy)), _employeeId(std::move(employeeId)) {
    setObjectName(QStringLiteral("SpecBottomSheetButton"));
    QPointer<SpecBottomSheetButton> self(this);
    _tile = addComposerTrayTile(this, QStringLiteral("file-text"), QStringLiteral("规格"), [self] {
        if (self)
            self->showBottomSheet();
    });
    // Has to exist before loadData() below, which goes through it; the tile has to exist as well,
    // because load() sets its count.
    _loads = std::make_unique<ComposerTrayLoads>([self]() -> QCoro::Task<> {
        if (self)
            co_await self->load();
    });
    fireAndForget(loadData());
    subscribeEvents();
}

SpecBottomSheetButton::~SpecBottomSheetButton() {
    // The popup shows data and runs actions of this button, so it is closed along with it.
    if (_popup)
        _popup->close();
}

int SpecBottomSheetButton::loadsRun() const { return _loads->runs(); }

// Null unless the popup is open, even if the sheet object has not been deleted yet.
SpecBottomSheet *SpecBottomSheetButton::sheet() const { return _popup && _popup->isOpen() ? _sheet.data() : nullptr; }

void SpecBottomSheetButton::setInputs(std::shared_ptr<pilot::CachedAgentProxy> agentProxy, const QString &employeeId) {
    // Repeated calls with the same proxy and employee cause neither a new subscription nor a load.
    if (agentProxy == _proxy && employeeId == _employeeId)
        return;
    _proxy = std::move(agentProxy);
    _employeeId = employeeId;
    subscribeEvents();
    fireAndForget(loadData());
}

void SpecBottomSheetButton::subscribeEvents() {
    // The old subscription is let go before the new one is made, so that the two do not overlap
    // and start two loads for one event.
    _events = zorv::Subscription();
    QPointer<SpecBottomSheetButton> self(this);
    _events = pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId()).onAgentEvent().subscribe([self](const pilot::AgentEvent &e) {
        // Compares with _employeeId at the time of the event, so the filter follows setInputs. An
        // event without an employee id is treated as having an empty one.
        if (self && e.employeeId.value_or(QString()) == self->_employeeId && e.type == pilot::AgentEventType::specChanged)
            fireAndForget(self->loadData());
    });
}

// Loads are requested here and not by calling load() directly, so that _loads can coordinate and
// count them.
QCoro::Task<> SpecBottomSheetButton::loadData() { co_await _loads->request(); }

QCoro::Task<> SpecBottomSheetButton::load() {
    // The local copy keeps the proxy alive across the waits and lets the code below notice that
    // setInputs has put another in its place.
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _proxy;
    if (!proxy)
        co_return;
    QPointer<SpecBottomSheetButton> self(this);
    try {
        // A QCoro task starts running when it is called, so both requests are under way before the
        // first wait.
        QCoro::Task<QList<Json>> activeCall = proxy->getActiveSpecs();
        QCoro::Task<QList<Json>> completedCall = proxy->getCompletedSpecs();
        const QList<Json> active = co_await activeCall;
        const QList<Json> completed = co_await completedCall;
        // Checked after the last wait: if the button is gone there is nothing to update, and an
        // answer from a former proxy must not replace the new agent's list. The order matters, as
        // _proxy can be read just while the button exists.
        if (!self || proxy != _proxy)
            co_return;
        QList<SpecItemData> all;
        for (const Json &m : active)
            all.append(SpecItemData::fromMap(m));
        for (const Json &m : completed)
            all.append(SpecItemData::fromMap(m));
        // Newest first. Specs with equal times keep the order they were added in, so an active one
        // comes before a completed one.
        std::stable_sort(all.begin(), all.end(), [](const SpecItemData &a, const SpecItemData &b) { return a.updateTime > b.updateTime; });
        // Reached when both requests and each conversion have succeeded; a failure in any of them
        // leaves the former list and count in place.
        _specs = std::move(all);
        _tile->setCount(int(_specs.size()));
        Q_EMIT specsChanged();
    } catch (...) {
        // Ignored: the next load shows what the agent holds.
    }
}

// Sets the list and count and tells the sheet, as the end of load() does, but without asking the
// agent.
void SpecBottomSheetButton::showSpecsForPreview(QList<SpecItemData> specs) {
    _specs = std::move(specs);
    _tile->setCount(int(_specs.size()));
    Q_EMIT specsChanged();
}

void SpecBottomSheetButton::showBottomSheet() {
    // The sheet opens at once with the specs held now, and specsChanged refills it when the load
    // has finished.
    fireAndForget(loadData());
    // Closes the popup of an earlier call first, so that one sheet at a time is open for this
    // button.
    if (_popup)
        _popup->close();
    auto *sheet = new SpecBottomSheet(this);
    _sheet = sheet;
    _popup = showComposerBottomSheet(this, sheet, 0.65);
}

// The spec is taken by value because the coroutine outlasts the call: the tile whose callback
// started it can be rebuilt while the picker is open.
QCoro::Task<> SpecBottomSheetButton::handleStatusPick(SpecItemData spec) {
    QPointer<SpecBottomSheetButton> self(this);
    // The picker is opened from the sheet when there is one, else from the tray button.
    QWidget *context = _sheet ? static_cast<QWidget *>(_sheet.data()) : this;
    const QString title = QStringLiteral("更改状态");
    const std::optional<QString> picked = co_await showStatusPicker(context, spec.status, title);
    // Only a change goes to the agent.
    if (!self || !picked || *picked == spec.status)
        co_return;
    co_await handleToggleStatus(spec, *picked);
}

// Sends the status and then reloads whether or not the call succeeded, so the list ends up showing
// what the agent holds and not what was picked.
QCoro::Task<> SpecBottomSheetButton::handleToggleStatus(SpecItemData spec, QString status) {
    QPointer<SpecBottomSheetButton> self(this);
    if (std::shared_ptr<pilot::CachedAgentProxy> proxy = _proxy) {
        try {
            co_await proxy->updateSpecStatus(spec.id, status);
        } catch (...) {
        }
    }
    // The button may have been deleted during the update, and loadData() needs its _loads.
    if (self)
        co_await loadData();
}

// Removes the spec from the list first, so the sheet reacts without waiting for the agent. If the
// deletion fails, the load at the end brings the spec back as long as the agent still returns it.
QCoro::Task<> SpecBottomSheetButton::handleDelete(SpecItemData spec) {
    QPointer<SpecBottomSheetButton> self(this);
    _specs.erase(std::remove_if(_specs.begin(), _specs.end(), [&](const SpecItemData &s) { return s.id == spec.id; }), _specs.end());
    _tile->setCount(int(_specs.size()));
    // This rebuilds an open sheet and deletes the tile that asked for the deletion; the coroutine
    // goes on with its own copy of the spec.
    Q_EMIT specsChanged();
    if (std::shared_ptr<pilot::CachedAgentProxy> proxy = _proxy) {
        try {
            co_await proxy->deleteSpec(spec.id);
        } catch (...) {
        }
    }
    if (self)
        co_await loadData();
}

void SpecBottomSheetButton::openRoute(const QString &route, const SpecItemData &spec) {
    QVariantMap extra;
    extra.insert(QStringLiteral("employeeId"), _employeeId);
    extra.insert(QStringLiteral("specId"), spec.id);
    // The argument shares ownership, so the opened page can use the proxy even after this button
    // has gone or changed to another one.
    extra.insert(QStringLiteral("agentProxy"), agentProxyArgument(_proxy));
    // The opener is optional; without one the call leaves a log entry and opens nothing.
    if (routeOpener)
        routeOpener(route, extra);
    else
        AILogger::info(QStringLiteral("SpecTray: 手机页面尚未接入，未打开 ") + route);
}

void SpecBottomSheetButton::handleViewSpec(const SpecItemData &spec) {
    // The sheet goes first, then the reading page.
    if (_popup)
        _popup->close();
    openRoute(QStringLiteral("/mobile/ai/spec-read"), spec);
}

// Unlike viewing, editing leaves the sheet open beneath the new page.
void SpecBottomSheetButton::handleEditSpec(const SpecItemData &spec) { openRoute(QStringLiteral("/mobile/ai/spec-edit"), spec); }

} // namespace zorv
