/*
 * Shows the conversations of one scope, pinned or not, as tiles under a collapsible header, and
 * keeps them in step with the controller. SessionListView::sync() is the centre: it filters the
 * sessions into _sessions and hands their ids to a LazyRowColumn, along with callbacks that make,
 * compare and refresh a tile by its index in that list. What shapes a tile goes into its
 * signature, while time, preview, unread number and selection are updated in place. A tap passes
 * the session id to onSelect; a secondary tap opens a menu whose actions go to the controller by
 * employee id.
 */
#include "features/ai/desktop/employee/message_tab/list/session_list_view.h"
#include "moc_session_list_view.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/ui/session_list/session_list_controller.h"
#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/desktop/employee/message_tab/list/new_session_dialog.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/layout/lazy_row_column.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

bool sessionIsPinned(const ChatSession &session) {
    const auto it = session.metadata.find("isPinned");
    // The type is checked before get<bool>(), which would throw on another type. A missing key or
    // a string such as "true" counts as not pinned.
    return it != session.metadata.end() && it->is_boolean() && it->get<bool>();
}

int sessionUnreadCount(const ChatSession &session) {
    const auto it = session.metadata.find("unreadCount");
    // A missing count and one that is not an integer, such as 3.5, both read as 0.
    if (it == session.metadata.end() || !it->is_number_integer())
        return 0;
    // Clamped before the cast to int: 3000000000 becomes 2147483647 and does not wrap to a
    // negative number. Negative counts pass through and give no badge text.
    return int(std::clamp<long long>(it->get<long long>(), INT_MIN, INT_MAX));
}

std::optional<QString> sessionEmployeeId(const ChatSession &session) {
    const auto it = session.metadata.find("employeeId");
    // No employee id and one that is not a string are treated alike; callers have to handle
    // nullopt.
    if (it == session.metadata.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

QString sessionUnreadBadgeText(int count) {
    if (count < 1)
        return {};
    // 99 still shows as "99", 100 and above as "99+"; 0 and negative counts have returned an empty
    // text already.
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QList<std::shared_ptr<ChatSession>> sessionsInScope(const BaseSessionListController &controller, SessionListScope scope) {
    QList<std::shared_ptr<ChatSession>> out;
    // The controller's order is kept. Comparing the two booleans picks the pinned sessions for the
    // pinned scope and the unpinned ones for any other, so a session is never in the pinned list
    // and in another one at once.
    for (const auto &s : controller.filteredSessions())
        if (sessionIsPinned(*s) == (scope == SessionListScope::pinned))
            out.append(s);
    return out;
}

namespace {

DesktopText::StyleBuilder sessionTileNameStyle(bool selected) {
    // The selection is fixed in the builder by value; when it changes, the text needs a new
    // builder, which onSelectedChanged() sets.
    return [selected](const DesktopTheme &c) {
        return DesktopTextStyle{selected ? DesktopLayoutTokens::primaryStrongColor(c) : DesktopLayoutTokens::neutralTextColor(c),
                                13.0, selected ? 700 : 600, std::nullopt, 0.0};
    };
}

// The 12 × 12 online mark on an avatar's corner: a ring in the surface colour around a primary dot.
class SessionOnlineDot : public QWidget {
public:
    explicit SessionOnlineDot(QWidget *parent) : QWidget(parent) {
        setFixedSize(12, 12);
        // The dot lies over the avatar, so a click on it has to go through to what is below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &c = currentDesktopTheme();
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::neutralSurfaceColor(c));
        // The order matters: the smaller circle, 8 wide and inset by 2, goes over the full one and
        // leaves a ring 2 wide.
        p.drawEllipse(QRectF(0, 0, 12, 12));
        p.setBrush(DesktopLayoutTokens::primaryColor(c));
        p.drawEllipse(QRectF(2, 2, 8, 8));
    }
};

// The rose unread pill, at least 18 × 18, radius 10.
class SessionUnreadBadge : public QWidget {
public:
    SessionUnreadBadge(QString text, QWidget *parent) : QWidget(parent), _text(std::move(text)) {
        QFont f = font();
        f.setPixelSize(11);
        f.setBold(true);
        // Set on the widget as well, because setText() and the painting measure and draw with the
        // widget's own font.
        setFont(f);
        keepTextSize(this);
        // 5 of padding on each side, but never narrower than high: a text 6 wide gives 16 and is
        // raised to 18, one 20 wide gives 30.
        const int w = std::max(18, QFontMetrics(f).horizontalAdvance(_text) + 10);
        setFixedSize(w, 18);
    }
    const QString &text() const { return _text; }
    void setText(const QString &text) {
        if (text == _text)
            return;
        _text = text;
        // The same formula as in the constructor; the two have to stay alike, or a badge would
        // change its width with its first update. The size is set anew because "9" and "10" differ
        // in width.
        setFixedSize(std::max(18, QFontMetrics(font()).horizontalAdvance(_text) + 10), 18);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::roseColor(currentDesktopTheme()));
        // A radius of 9 is half the height of 18, which makes the ends round.
        p.drawRoundedRect(QRectF(rect()), 9, 9);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    QString _text;
};

} // namespace

// ---- SessionListView ----

SessionListView::SessionListView(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    if (_settings.showCreateButton) {
        // The button's handler may run when the view is gone, so it goes through a guarded
        // pointer.
        QPointer<SessionListView> self(this);
        _create = new DesktopButton({.icon = QStringLiteral("plus"),
                                     .tooltip = QStringLiteral("新建会话"),
                                     .style = [](const DesktopTheme &) { return DesktopLayoutTokens::sidebarSectionActionButtonStyle(); },
                                     .onPressed = [self] {
                                         if (self)
                                             self->openNewSessionDialog();
                                     },
                                     .iconSize = 16});
        _create->setObjectName(QStringLiteral("newSessionButton"));
    }
    _header = new DesktopSidebarCollapsibleSectionHeader(
        {.title = _settings.title, .collapsed = _settings.collapsed, .onToggle = _settings.onToggleCollapsed, .action = _create},
        this);
    column->addWidget(_header);
    _rows = new LazyRowColumn({.gap = kGap, .side = kSide, .bottom = kBottom}, this);
    _rows->setObjectName(QStringLiteral("sessionTiles"));
    column->addWidget(_rows);
    // Has to come last, as sync() uses both the header and the rows.
    sync(_settings.collapsed);
}

void SessionListView::sync(bool collapsed) {
    _settings.collapsed = collapsed;
    BaseSessionListController *c = _settings.controller;
    // Without a controller the list is empty, which also hides the view when hideWhenEmpty is set.
    auto sessions = c ? sessionsInScope(*c, _settings.scope) : QList<std::shared_ptr<ChatSession>>();
    // Decided by the sessions and not by the collapsed state: a collapsed section with sessions
    // keeps its header in view.
    setVisible(!(_settings.hideWhenEmpty && sessions.isEmpty()));
    _header->setCollapsed(collapsed);
    _rows->setVisible(!collapsed);
    // A collapsed section holds no tiles at all; they are made again when it opens. The rows are
    // cleared before _sessions, because their callbacks index into that list.
    if (collapsed || !c) {
        _rows->clear();
        _sessions.clear();
        return;
    }
    // The callbacks below are kept beyond this call, so they reach the controller through a
    // guarded pointer.
    QPointer<BaseSessionListController> guard(c);
    auto onSelect = _settings.onSelect;
    // Holds the ids of all the controller's sessions, not just those shown here. With 5 sessions
    // of which 2 are pinned and pass the filter, the pinned view has 5 ids in this set and 2 in
    // its own list.
    QSet<QString> listed;
    listed.reserve(c->sessions().size());
    for (const auto &s : c->sessions())
        listed.insert(s->id);
    // Stored before the callbacks are handed over. _sessions and ids have the same length and
    // order, so one index fits both.
    _sessions = std::move(sessions);
    QStringList ids;
    ids.reserve(_sessions.size());
    for (const auto &session : _sessions)
        ids << session->id;
    LazyRowColumn::Rows rows;
    rows.make = [this, guard, onSelect](int index) -> QWidget * {
        const std::shared_ptr<ChatSession> &s = _sessions.at(index);
        // The tap keeps a copy of the id and does not rely on the index, which may mean another
        // session after the next sync.
        const QString id = s->id;
        const bool selected = guard && guard->selectedSessionId() == id;
        return new SessionPreviewTile(s, guard, selected, [onSelect, id] {
            if (onSelect)
                onSelect(id);
        });
    };
    // What a tile is made of; its time, preview and unread count follow the conversation in
    // place, and a change of the selection alone restyles it, when it is placed (a new message
    // or a click made tiles again in its turn).
    rows.signature = [this, guard](int index) {
        // With the controller gone there is nothing left to compare.
        if (!guard)
            return QString();
        const ChatSession &s = *_sessions.at(index);
        const BaseSessionListController &list = *guard;
        const auto employeeId = sessionEmployeeId(s);
        const pilot::AiEmployeeEntity *employee = list.findEmployee(employeeId);
        // The unread count enters only as zero or not: going from 0 to 1 changes the signature, as
        // the badge exists only in a tile made with unread messages, while going from 1 to 2
        // leaves it alone and rebind() sets the new number. The pinned and online states are
        // written as 0 or 1.
        const QStringList parts{s.title,
                                employee ? employee->name : QString(),
                                employee ? employee->avatar.value_or(QString()) : QString(),
                                QString::number(employee != nullptr),
                                QString::number(sessionUnreadCount(s) > 0),
                                QString::number(sessionIsPinned(s)),
                                QString::number(list.isEmployeeOnline(employeeId))};
        // A control character separates the parts, so "ab" and "c" do not give the same signature
        // as "a" and "bc".
        return parts.join(QChar(0x1f));
    };
    rows.placed = [this, guard](QWidget *tile, int index) {
        // The cast holds because make() returns no other type.
        auto *t = static_cast<SessionPreviewTile *>(tile);
        // The controller may hold a new object for the same id, so the tile is given the current
        // one before its selection is set.
        t->rebind(_sessions.at(index));
        t->setSelected(guard && guard->selectedSessionId() == t->sessionId());
    };
    _rows->setRows(std::move(ids), listed, std::move(rows));
}

QList<SessionPreviewTile *> SessionListView::tiles() const {
    QList<SessionPreviewTile *> out;
    for (QWidget *w : _rows->placedRows())
        out << static_cast<SessionPreviewTile *>(w);
    return out;
}

QStringList SessionListView::shownIds() const { return _rows->keys(); }

void SessionListView::openNewSessionDialog() {
    if (!_settings.controller)
        return;
    // This view is the dialog's context, so the dialog closes when the view is destroyed. The new
    // conversation is selected by the same callback as a tapped tile.
    NewSessionDialog::open(this, _settings.controller, _settings.onSelect);
}

// ---- SessionPreviewTile ----

SessionPreviewTile::SessionPreviewTile(std::shared_ptr<ChatSession> session, BaseSessionListController *controller,
                                       bool selected, std::function<void()> onTap, QWidget *parent)
    : DesktopAiTeamRow(selected, parent), _session(std::move(session)), _controller(controller), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("sessionTile"));
    const auto employeeId = sessionEmployeeId(*_session);
    const pilot::AiEmployeeEntity *employee = controller ? controller->findEmployee(employeeId) : nullptr;
    // Read once, here. The online state is part of the signature, so a change shows up through a
    // new tile.
    _online = controller && controller->isEmployeeOnline(employeeId);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    auto *avatarBox = new QWidget(this);
    // The box is 4 larger than the avatar each way, which leaves room for the online dot to stand
    // out over its edge.
    avatarBox->setFixedSize(40, 40);
    DesktopAiTeamAvatarOptions avatarOptions;
    // A known employee gives the picture; a session without one gets the primary colour.
    if (employee) {
        avatarOptions.imageUrl = employee->avatar;
    } else {
        avatarOptions.color = DesktopLayoutTokens::primaryColor(currentDesktopTheme());
    }
    _avatar = DesktopAiTeamStyle::avatar(displayName(), 36, avatarOptions, avatarBox);
    _avatar->move(0, 2);
    if (_online) {
        auto *dot = new SessionOnlineDot(avatarBox);
        dot->setObjectName(QStringLiteral("onlineDot"));
        // Gives x 26 and y 28. The avatar ends at 36 and 38, the dot at 38 and 40, so it sticks
        // out by 2 on both sides and still fits the box.
        dot->move(36 + 2 - 12, 2 + 36 + 2 - 12);
    }
    row->addWidget(avatarBox, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto *first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(6);
    _name = new DesktopText(displayName(), sessionTileNameStyle(selected), 1, this);
    // The name gives way to the badge and the time: its own width is ignored and it takes what
    // they leave over.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(_name, 1);
    const QString unread = unreadText();
    if (!unread.isEmpty()) {
        _badge = new SessionUnreadBadge(unread, this);
        _badge->setObjectName(QStringLiteral("unreadBadge"));
        first->addWidget(_badge, 0, Qt::AlignVCenter);
    }
    _time = new DesktopText(timeText(), [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::neutralFaintColor(c), 11.0, std::nullopt, std::nullopt, 0.0};
    }, 1, this);
    first->addWidget(_time, 0, Qt::AlignVCenter);
    column->addLayout(first);
    _preview = new DesktopText(previewText(), [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::neutralMutedColor(c), 12.0, std::nullopt, std::nullopt, 0.0};
    }, 1, this);
    _preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(_preview);
    row->addLayout(column, 1);
}

// Updates only what may change without a new tile. The name and the avatar are left out because
// the signature covers them.
void SessionPreviewTile::rebind(std::shared_ptr<ChatSession> session) {
    _session = std::move(session);
    // Texts are compared first, so an unchanged one is not set again.
    if (const QString time = timeText(); time != _time->text())
        _time->setText(time);
    if (const QString preview = previewText(); preview != _preview->text())
        _preview->setText(preview);
    // A tile made without unread messages has no badge, and none is added here; the signature
    // brings a new tile for that.
    if (_badge)
        static_cast<SessionUnreadBadge *>(_badge)->setText(unreadText());
}

void SessionPreviewTile::onSelectedChanged() { _name->setStyleBuilder(sessionTileNameStyle(isSelected())); }

QString SessionPreviewTile::displayName() const {
    // The employee's name goes before the session's title, which shows only when there is no
    // controller or it does not know the employee.
    if (_controller)
        if (const pilot::AiEmployeeEntity *employee = _controller->findEmployee(sessionEmployeeId(*_session)))
            return employee->name;
    return _session->title;
}

QString SessionPreviewTile::unreadText() const { return sessionUnreadBadgeText(sessionUnreadCount(*_session)); }

QString SessionPreviewTile::previewText() const {
    // Trimmed, so line breaks or blanks at the start do not leave the single preview line looking
    // empty.
    return _controller ? _controller->getSessionPreview(*_session).trimmed() : QString();
}

QString SessionPreviewTile::timeText() const { return _controller ? _controller->formatTime(_session->updatedAt) : QString(); }

void SessionPreviewTile::onTap() {
    if (!_onTap)
        return;
    auto tap = _onTap; // the tap may rebuild the list and delete this tile
    tap();
}

void SessionPreviewTile::onSecondaryTap(const QPointF &globalPos) {
    DesktopTheme theme = currentDesktopTheme();
    const bool pinned = sessionIsPinned(*_session);
    // A copy of the theme, so that only the delete entry sees the changed error colour.
    DesktopTheme danger = theme;
    danger.error = DesktopLayoutTokens::roseColor(theme); // the delete entry in rose
    // The third argument of each entry is the value that the menu returns and the code below
    // compares; both places must use the same words. "pin" serves for both directions, as the
    // controller toggles the state.
    QList<DesktopPopupMenuEntry> entries{
        desktopPopupMenuItem(pinned ? QStringLiteral("pin-off") : QStringLiteral("pin"),
                             pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"), QStringLiteral("pin"), {.context = theme}),
        desktopPopupMenuItem(QStringLiteral("check-check"), QStringLiteral("标记为已读"), QStringLiteral("read"), {.context = theme}),
        desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除会话"), QStringLiteral("delete"),
                             {.context = danger, .danger = true}),
    };
    const DesktopMenuPosition where = DesktopMenuPosition::at(this, globalPos);
    // The coroutine gets copies and no pointer to the tile: the list may be rebuilt and the tile
    // deleted while the menu is open. For the same reason the menu hangs on the window.
    QPointer<BaseSessionListController> controller = _controller;
    const std::optional<QString> employeeId = sessionEmployeeId(*_session);
    fireAndForget([controller, entries, where, employeeId, context = QPointer<QWidget>(window())]() -> QCoro::Task<> {
        const DesktopMenuConstraints constraints{.minWidth = 150, .rowHeight = 34};
        const QVariant chosen = co_await showDesktopMenu(context, entries, where, constraints);
        // Nothing happens when the menu gives no valid choice, the controller has gone in the
        // meantime or the session names no employee.
        if (!controller || !employeeId || !chosen.isValid())
            co_return;
        const QString action = chosen.toString();
        if (action == u"pin")
            fireAndForget(controller->togglePinSession(*employeeId));
        else if (action == u"read")
            controller->markSessionAsRead(*employeeId);
        else if (action == u"delete")
            fireAndForget(controller->deleteSession(*employeeId));
    });
}

} // namespace zorv
