/*
 * Shows the conversations as tiles under an optional connection banner, or a notice when there are
 * none. build() throws the whole body away and starts again from a snapshot of the controller's
 * sessions; addTiles() turns that snapshot into tiles in batches, and onScrolled() asks for more
 * near the bottom. A tile works out its name, preview, time and badges in its constructor and does
 * not update them, so changed sessions appear with the next rebuild. Menus and questions can
 * outlast the tile that opened them, so they carry copied ids and names and QPointers instead of
 * the tile.
 */
#include "features/ai/mobile/session_list/mobile_session_list_page.h"
#include "moc_mobile_session_list_page.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "kit/theme/color_scheme.h"
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_home_surface_colors.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_press.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace zorv {

namespace mobile {

// List state is taken from any controller that shares the session list base; a null previous or
// one of another type fails the cast and leaves this controller as it is.
void SessionListController::onReplace(QWidget *, ui::MvcController *previous) {
    if (auto *old = dynamic_cast<BaseSessionListController *>(previous))
        takeListState(*old, false);
}

} // namespace mobile

namespace {

// A missing entry, one that is not a string and an empty string all come back as no id, so callers
// need a single test.
std::optional<QString> sessionEmployeeId(const ChatSession &s) {
    const auto it = s.metadata.find("employeeId");
    if (it == s.metadata.end() || !it->is_string())
        return std::nullopt;
    QString id = it->get<QString>();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

// Only a JSON boolean true pins a session; a number 1 or a text "true" counts as not pinned.
bool sessionPinned(const ChatSession &s) {
    const auto it = s.metadata.find("isPinned");
    return it != s.metadata.end() && it->is_boolean() && it->get<bool>();
}

// A missing or non-numeric count becomes 0, which unreadLabel() turns into no badge.
int sessionUnread(const ChatSession &s) {
    const auto it = s.metadata.find("unreadCount");
    return it != s.metadata.end() && it->is_number() ? it->get<int>() : 0;
}

// Callers pass unscaled sizes; the text scale is applied here and must not be applied before.
QFont sessionFont(double size, QFont::Weight weight) {
    QFont f = mobileKitFont(MobileTextStyle::bodyMedium, false);
    f.setPixelSize(scaledTextPixels(size));
    f.setWeight(weight);
    return f;
}

// The style given to the constructor is only a starting point: font and colour are both replaced
// straight after, which is why the role is custom.
MobileKitText *sessionText(const QString &value, double size, QFont::Weight weight, const QColor &color, int lines = 1) {
    auto *t = new MobileKitText(value, MobileTextStyle::bodyMedium, false, MobileKitText::Role::custom, lines);
    t->setTextFont(sessionFont(size, weight));
    t->setColor(color);
    return t;
}

// A filled rounded box with a 1-wide border, behind its layout's content.
class SessionBox : public QWidget {
public:
    SessionBox(QColor fill, QColor border, double radius) : _fill(fill), _border(border), _radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_border, 1));
        p.setBrush(_fill);
        // The radius never exceeds half the height: a box 20 high with radius 11 is drawn with 10,
        // which gives round ends.
        const double r = std::min(_radius, height() / 2.0);
        // A pen 1 wide is centred on its path, so the outline is moved in by half of that; on the
        // bare rectangle the outer half would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }

private:
    QColor _fill, _border;
    double _radius;
};

// A dot of one colour.
class SessionDot : public QWidget {
public:
    SessionDot(int size, QColor color) : _color(color) { setFixedSize(size, size); }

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

// The page behind the list in the phone page colour.
class SessionPageSurface : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The colour is asked for on each paint and not stored, so a repaint is enough to pick up
        // a new one.
        p.fillRect(rect(), MobileHomeSurfaceColors::pageBackground(this));
    }
};

// Starts from the secondary button's style and replaces fill, border and text colour with
// functions that ignore the control state, so these three stay the same when the button is hovered
// or disabled.
DesktopButton *sessionTextButton(const QString &label, QColor color, std::function<void()> onPressed) {
    auto *b = new DesktopButton({.label = label,
                                 .style = [color](const DesktopTheme &t) {
                                     DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
                                     s.backgroundColor = [](ControlStates) -> std::optional<QColor> { return QColor(Qt::transparent); };
                                     s.borderColor = [](ControlStates) -> std::optional<QColor> { return QColor(Qt::transparent); };
                                     s.foregroundColor = [color](ControlStates) -> std::optional<QColor> { return color; };
                                     return s;
                                 },
                                 .onPressed = std::move(onPressed)});
    return b;
}

void pushSessionRoute(QWidget *context, const QString &location) {
    if (!context)
        return;
    // The router and the path are parameters, not captures, on purpose. The lambda object is gone
    // at the end of this statement, while the coroutine goes on; parameters are copied into its
    // frame, captures would be left dangling.
    fireAndForget([](Router *r, QString to) -> QCoro::Task<> {
        auto pushed = r->push(to);
        co_await std::move(pushed);
    }(&Routes::of(context), location));
}

// The delete question; "删除" deletes the conversation on all devices.
QCoro::Task<> confirmSessionDelete(QPointer<mobile::SessionListController> c, QPointer<QWidget> context, QString id, QString name) {
    // The arguments come by value because the coroutine outlives its caller. The context can
    // vanish before the question is asked, and then nothing happens.
    if (!context)
        co_return;
    auto asking = MobileDialog::showConfirm(context, QStringLiteral("删除会话"),
                                            QStringLiteral("确定要删除与「") + name + QStringLiteral("」的会话吗？删除后无法恢复。"),
                                            QStringLiteral("删除"));
    const std::optional<bool> sure = co_await std::move(asking);
    // The controller may have gone while the dialog was open, so it is checked after the wait. An
    // answer of false or no answer at all deletes nothing.
    if (c && sure && *sure)
        co_await c->deleteSession(id);
}

} // namespace

// ---- tile

MobileSessionTile::MobileSessionTile(ChatSessionPtr session, mobile::SessionListController *controller,
                                     std::function<void(const QString &)> onTap, QWidget *parent)
    : QWidget(parent), _session(std::move(session)), _controller(controller), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("mobileSessionTile"));
    // The colours of texts and badges are fixed here for the tile's life, while paintEvent() looks
    // up those of card, stripe and border each time.
    const ColorScheme scheme = schemeOf(parent);
    const QColor primary = schemeColor(scheme.primary);
    const QColor variant = schemeColor(scheme.onSurfaceVariant);
    const std::optional<QString> employeeId = sessionEmployeeId(*_session);
    // The tile also works without a controller: it then has no employee, counts as offline and
    // leaves preview and time empty.
    const pilot::AiEmployeeEntity *employee = controller ? controller->findEmployee(employeeId) : nullptr;
    // The employee's current name wins; the session's own title serves when there is no employee
    // id or the id is not found.
    _displayName = employee ? employee->name : _session->title;
    _pinned = sessionPinned(*_session);
    _online = controller && employeeId && controller->isEmployeeOnline(employeeId);
    _unread = unreadLabel(sessionUnread(*_session));

    auto *row = new QHBoxLayout(this);
    // A pinned tile gets 3 more on the left, 12 + 3 = 15, to make room for the 3-wide stripe that
    // paintEvent() draws there.
    row->setContentsMargins(_pinned ? 15 : 12, 12, 12, 12);
    row->setSpacing(12);

    // Avatar with the online dot reaching 2 beyond its corner.
    auto *avatarHolder = new QWidget;
    // The holder is 2 larger than the 38-wide avatar, because a child widget is clipped to its
    // parent and the dot would otherwise be cut at the corner.
    avatarHolder->setFixedSize(40, 40);
    _avatar = mobile_employee::avatar(_displayName, employee ? employee->avatar : std::nullopt, 38, 10);
    _avatar->setParent(avatarHolder);
    _avatar->move(0, 0);
    if (_online) {
        QWidget *dot = mobile_employee::onlineDot(avatarHolder, QStringLiteral("mobileSessionOnlineDot"));
        dot->move(28, 28);
    }
    row->addWidget(avatarHolder, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *name = sessionText(_displayName, 15, QFont::DemiBold, schemeColor(scheme.onSurface));
    name->setObjectName(QStringLiteral("mobileSessionName"));
    top->addWidget(name);
    if (_pinned) {
        const QColor container = schemeColor(scheme.primaryContainer);
        auto *badge = new SessionBox(container.alpha() > 0 ? container : primary, MobileKitColors::at(primary, 16), 11);
        badge->setObjectName(QStringLiteral("mobileSessionPinnedBadge"));
        badge->setMinimumHeight(22);
        auto *h = new QHBoxLayout(badge);
        h->setContentsMargins(6, 2, 8, 2);
        h->setSpacing(2);
        h->addWidget(mobileAdaptiveIcon(MobileIcon(QStringLiteral("tag")), primary, 18));
        h->addWidget(sessionText(QStringLiteral("置顶"), 10, QFont::DemiBold, primary));
        _pinnedBadge = badge;
        top->addWidget(badge, 0, Qt::AlignVCenter);
    }
    // Takes up the rest of the row, so that name and pin badge stay together on the left.
    top->addStretch(1);
    texts->addLayout(top);
    const QString preview = controller ? controller->getSessionPreview(*_session).trimmed() : QString();
    _preview = sessionText(preview, 13, QFont::Normal, variant, 2);
    _preview->setObjectName(QStringLiteral("mobileSessionPreview"));
    texts->addWidget(_preview);
    auto *state = new QHBoxLayout;
    state->setSpacing(5);
    state->addWidget(new SessionDot(7, _online ? primary : schemeColor(scheme.outline)), 0, Qt::AlignVCenter);
    _state = sessionText(_online ? QStringLiteral("在线") : QStringLiteral("离线"), 11, QFont::Normal, variant);
    state->addWidget(_state);
    state->addSpacing(6);
    _time = sessionText(controller ? controller->formatTime(_session->updatedAt) : QString(), 11, QFont::Normal, variant);
    state->addWidget(_time, 1);
    texts->addLayout(state);
    row->addLayout(texts, 1);

    // Fill and border share one colour, so the badge looks like a plain pill. No label means no
    // badge widget at all.
    if (!_unread.isEmpty()) {
        auto *badge = new SessionBox(schemeColor(scheme.error), schemeColor(scheme.error), 10);
        badge->setObjectName(QStringLiteral("mobileSessionUnread"));
        badge->setMinimumSize(20, 20);
        auto *h = new QHBoxLayout(badge);
        // The longest label gets 6 on each side instead of 8, which makes up for part of its extra
        // width.
        const int pad = _unread == u"99+" ? 6 : 8;
        h->setContentsMargins(pad, 0, pad, 0);
        auto *count = sessionText(_unread, 11, QFont::DemiBold, schemeColor(scheme.onError));
        count->setAlignment(Qt::AlignCenter);
        h->addWidget(count);
        row->addWidget(badge, 0, Qt::AlignVCenter);
    }

    QPointer<MobileSessionTile> self(this);
    new MobileLongPress(this, {.onLongPress = [self](QPoint) {
                                   if (self)
                                       fireAndForget(self->showContextMenu());
                               },
                               .onTap = [self] {
                                   // The tap handler is optional; without one a tap does nothing,
                                   // while the long press still opens the menu.
                                   if (self && self->_onTap)
                                       self->_onTap(self->_session->id);
                               }});
    setCursor(Qt::PointingHandCursor);
}

// Zero and negative counts give an empty text, which the constructor reads as "no badge". 99 is
// shown as "99", and from 100 on the label is "99+"; the constructor compares against exactly that
// text for its padding.
QString MobileSessionTile::unreadLabel(int count) {
    if (count < 1)
        return QString();
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QString MobileSessionTile::previewText() const { return _preview->text(); }
QString MobileSessionTile::stateText() const { return _state->text(); }
QString MobileSessionTile::timeText() const { return _time->text(); }

// Reads the scheme on every call, so the border that paintEvent() draws follows a switch between
// light and dark.
QColor MobileSessionTile::borderColor() const {
    const ColorScheme s = schemeOf(this);
    if (!_pinned)
        return schemeColor(s.outlineVariant);
    return MobileKitColors::at(schemeColor(s.primary), s.brightness == Brightness::dark ? 24 : 18);
}

void MobileSessionTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    p.fillPath(path, MobileHomeSurfaceColors::cardSurface(this));
    if (_pinned) {
        p.save();
        // The stripe is a plain rectangle; clipping it to the card's outline rounds its left
        // corners with the card. save() and restore() end the clip before the border is drawn.
        p.setClipPath(path);
        p.fillRect(QRectF(0, 0, 3, height()), MobileKitColors::at(schemeColor(schemeOf(this).primary), 36));
        p.restore();
    }
    // The border comes last so that it lies over both the fill and the stripe.
    p.setPen(QPen(borderColor(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

QCoro::Task<> MobileSessionTile::showContextMenu() {
    QPointer<mobile::SessionListController> c = _controller;
    // The tile goes with the next rebuild: the actions hold the page and the controller.
    QPointer<QWidget> page = parentWidget();
    // The tile's parent is the scrolled body, which a rebuild also destroys, so the search climbs
    // to the page itself. If none is found, page ends up null.
    while (page && !qobject_cast<MobileSessionListPage *>(page.data()))
        page = page->parentWidget();
    // Copied now, because the tile may be gone by the time an item is tapped.
    const QString id = _session->id;
    const QString name = _displayName;
    const bool pinned = _pinned;
    QList<MobileActionSheetItem> items{
        {.icon = QStringLiteral("tag"), .label = pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶会话"), .onTap = [c, id] {
             if (c)
                 fireAndForget(c->togglePinSession(id));
         }},
        {.icon = QStringLiteral("list-checks"), .label = QStringLiteral("标记为已读"), .onTap = [c, id] {
             if (c)
                 c->markSessionAsRead(id);
         }},
        {.icon = QStringLiteral("trash-2"), .label = QStringLiteral("删除会话"), .onTap = [c, page, id, name] {
             // The question needs a living page to appear on, so without one the item does
             // nothing. The free function is used here, since the tile's own
             // confirmDeleteSession() would need the tile.
             if (!c || !page)
                 return;
             fireAndForget(confirmSessionDelete(c, page, id, name));
         },
         .destructive = true},
    };
    // A tile outside a list page opens the sheet over itself.
    auto sheet = showMobileActionSheet(page ? page.data() : this, name, items);
    co_await std::move(sheet);
}

// Asks with the tile as the dialog's context. Id and name are copied into the called coroutine, so
// no member of the tile is read after the wait.
QCoro::Task<> MobileSessionTile::confirmDeleteSession() {
    auto asking = confirmSessionDelete(_controller, this, _session->id, _displayName);
    co_await std::move(asking);
}

// ---- list page

MobileSessionListPage::MobileSessionListPage(mobile::SessionListController *controller,
                                             std::function<void(const QString &)> onOpenSession, QWidget *parent)
    : ui::MvcView(controller, parent), _onOpen(std::move(onOpenSession)) {
    setObjectName(QStringLiteral("mobileSessionListPage"));
    auto *surface = new SessionPageSurface;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface);
    auto *box = new QVBoxLayout(surface);
    box->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("mobileSessionList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The body is stretched to at least the viewport's height; without this the stretches in
    // build() could not centre the empty notice.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(_scroll);
    makeThinScrollBars(_scroll);
    box->addWidget(_scroll);
    _touch = new MobileTouchScroll(_scroll);
    QPointer<MobileSessionListPage> self(this);
    _touch->setRefreshHandler([self]() -> QCoro::Task<> {
        // The page or its controller may have gone before a pull is let go; the handler then ends
        // at once.
        if (!self || !self->listController())
            co_return;
        QPointer<mobile::SessionListController> c = self->listController();
        QCoro::Task<> refreshing = c->refresh();
        co_await std::move(refreshing);
    });
    // This also fires when the position is set by code, so restoring the offset in build() can
    // bring in further tiles.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { onScrolled(v); });
}

// Null when the controller is of another type. build() and the refresh handler test for that, and
// makeBanner() relies on build() having done so.
mobile::SessionListController *MobileSessionListPage::listController() const {
    return qobject_cast<mobile::SessionListController *>(controller());
}

// Picks the first state that applies: no LAN configured comes before the connection state, then
// connecting or reconnecting, then disconnected. In any other state it clears the kind and returns
// null, so _bannerKind and the widget always agree. Must be called with a controller present.
QWidget *MobileSessionListPage::makeBanner() {
    mobile::SessionListController *c = listController();
    const ColorScheme s = schemeOf(this);
    QColor fill, border;
    QWidget *lead = nullptr;
    QString message;
    bool settings = true;
    if (!c->isLanConfigured()) {
        _bannerKind = QStringLiteral("join");
        const QColor primary = schemeColor(s.primary);
        fill = MobileKitColors::at(primary, 14);
        border = MobileKitColors::at(primary, 24);
        lead = mobileAdaptiveIcon(MobileIcon(QStringLiteral("router")), primary, 18);
        message = QStringLiteral("未加入局域网，无法远程通信");
    } else if (c->connectionState() == pilot::DeviceConnectionState::connecting ||
               c->connectionState() == pilot::DeviceConnectionState::reconnecting) {
        _bannerKind = QStringLiteral("connecting");
        const QColor container = schemeColor(s.tertiaryContainer);
        const QColor tertiary = schemeColor(s.tertiary);
        // A tertiary colour with zero alpha would not be visible, so the secondary colours step
        // in. The fill needs both tertiary and its container to be visible, while the border
        // depends on tertiary alone.
        const bool hasTertiary = tertiary.alpha() > 0;
        fill = MobileKitColors::at(hasTertiary && container.alpha() > 0 ? container : schemeColor(s.secondaryContainer), 60);
        border = MobileKitColors::at(hasTertiary ? tertiary : schemeColor(s.secondary), 20);
        lead = new ComposerProgressRing(18, 14);
        message = QStringLiteral("正在连接局域网...");
        // Connecting is the one banner without the "去设置" button.
        settings = false;
    } else if (c->connectionState() == pilot::DeviceConnectionState::disconnected) {
        _bannerKind = QStringLiteral("disconnected");
        fill = MobileKitColors::at(schemeColor(s.errorContainer), 60);
        border = MobileKitColors::at(schemeColor(s.error), 20);
        lead = mobileAdaptiveIcon(MobileIcon(QStringLiteral("wifi-off")), schemeColor(s.error), 18);
        message = QStringLiteral("局域网连接已断开");
    } else {
        _bannerKind.clear();
        return nullptr;
    }
    auto *banner = new SessionBox(fill, border, 10);
    banner->setObjectName(QStringLiteral("mobileSessionBanner"));
    banner->setMinimumHeight(44);
    auto *h = new QHBoxLayout(banner);
    h->setContentsMargins(12, 4, 6, 4);
    h->setSpacing(8);
    h->addWidget(lead, 0, Qt::AlignVCenter);
    auto *label = sessionText(message, 13, QFont::Normal, schemeColor(s.onSurface), 2);
    label->setObjectName(QStringLiteral("mobileSessionBannerText"));
    h->addWidget(label, 1, Qt::AlignVCenter);
    if (settings) {
        QPointer<MobileSessionListPage> self(this);
        // If the page has gone, self passes a null context and pushSessionRoute() does nothing.
        auto *go = sessionTextButton(QStringLiteral("去设置"), schemeColor(s.primary), [self] { pushSessionRoute(self, QStringLiteral("/mobile/lan")); });
        go->setObjectName(QStringLiteral("mobileSessionBannerSettings"));
        h->addWidget(go, 0, Qt::AlignVCenter);
    }
    return banner;
}

void MobileSessionListPage::build() {
    mobile::SessionListController *c = listController();
    // Without a matching controller the earlier body stays in place.
    if (!c)
        return;
    // Read before the swap, because the new body starts at the top.
    const int offset = _scroll->verticalScrollBar()->value();
    // Has to be emptied before addTiles(), which goes on from the number of tiles held here; it
    // also drops the pointers before the old body and its tiles are deleted.
    _tiles.clear();
    // The snapshot stays fixed until the next build, so batches added while scrolling continue the
    // same order even if the controller's list changes in between.
    _shown = c->sessions();
    auto *body = new QWidget;
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(10, 10, 10, 16);
    _column->setSpacing(8);
    _banner = makeBanner();
    if (_banner)
        _column->addWidget(_banner);
    if (_shown.isEmpty()) {
        const ColorScheme s = schemeOf(this);
        const QColor variant = schemeColor(s.onSurfaceVariant);
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("mobileSessionEmpty"));
        auto *v = new QVBoxLayout(empty);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        v->addStretch(1);
        auto *disc = new SessionBox(MobileKitColors::at(schemeColor(s.surfaceContainerHighest), 50), Qt::transparent, 36);
        disc->setFixedSize(72, 72);
        auto *dv = new QVBoxLayout(disc);
        dv->addWidget(mobileAdaptiveIcon(MobileIcon(QStringLiteral("message-circle")), MobileKitColors::at(variant, 60), 40), 0,
                      Qt::AlignCenter);
        v->addWidget(disc, 0, Qt::AlignHCenter);
        auto *title = sessionText(QStringLiteral("暂无会话"), 15, QFont::Medium, schemeColor(s.onSurface));
        title->setAlignment(Qt::AlignHCenter);
        v->addWidget(title);
        auto *hint = sessionText(QStringLiteral("从通讯录选择员工开始对话"), 13, QFont::Normal, MobileKitColors::at(variant, 70));
        hint->setAlignment(Qt::AlignHCenter);
        v->addWidget(hint);
        v->addStretch(1);
        _empty = empty;
        _column->addWidget(empty, 1);
    } else {
        auto *label = sessionText(QStringLiteral("最新消息"), 12, QFont::DemiBold, schemeColor(schemeOf(this).onSurfaceVariant));
        label->setObjectName(QStringLiteral("mobileSessionSection"));
        _column->addWidget(label);
        // Must be in the column before addTiles() runs, since tiles are inserted ahead of the last
        // item. It keeps a short list at the top.
        _column->addStretch(1);
        // _wanted keeps the number reached by scrolling, so a rebuild makes as many tiles as
        // before and the old offset can still be reached.
        addTiles(_wanted);
    }
    // _shown, _tiles and _column already belong to the new body here, so if the swap moves the
    // scroll bar, onScrolled() works on the new content. On the first build this deletes null,
    // which does nothing.
    delete _scroll->takeWidget();
    _body = body;
    _scroll->setWidget(body);
    if (offset > 0) {
        QPointer<MobileSessionListPage> self(this);
        // The new body has not been laid out yet and the scroll bar would cut the offset down to
        // its present range, so it is set on the next turn of the event loop.
        QTimer::singleShot(0, this, [self, offset] {
            if (self)
                self->_scroll->verticalScrollBar()->setValue(offset);
        });
    }
}

// upTo is the total wanted, not the number to add. With 20 tiles, 25 sessions and upTo 30, end is
// 25 and the loop makes tiles 20 to 24; a second call with the same value adds nothing.
void MobileSessionListPage::addTiles(int upTo) {
    mobile::SessionListController *c = listController();
    const int end = std::min<int>(upTo, int(_shown.size()));
    QPointer<MobileSessionListPage> self(this);
    for (int i = int(_tiles.size()); i < end; ++i) {
        // The page is passed as parent because the tile's constructor takes its colours from the
        // parent; inserting the tile into the column then moves it to the body.
        auto *tile = new MobileSessionTile(_shown.at(i), c, [self](const QString &id) {
            if (self && self->_onOpen)
                self->_onOpen(id);
        }, this);
        // Before the closing stretch.
        _column->insertWidget(_column->count() - 1, tile);
        _tiles << tile;
    }
}

void MobileSessionListPage::onScrolled(int value) {
    QScrollBar *bar = _scroll->verticalScrollBar();
    // Acts within one viewport height of the end, before the user reaches it: with a maximum of
    // 2000 and a viewport 700 high, from 1300 on. Once all sessions have tiles it returns at once.
    if (_tiles.size() >= _shown.size() || value < bar->maximum() - _scroll->viewport()->height())
        return;
    // May go beyond the number of sessions; addTiles() limits it, and the surplus lets a later
    // rebuild show sessions that have come in since.
    _wanted = int(_tiles.size()) + tileBatch;
    addTiles(_wanted);
}

} // namespace zorv
