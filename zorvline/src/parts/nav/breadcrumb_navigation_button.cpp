/*
 * Draws a breadcrumb label that acts as a button and opens a two-level menu after a hover delay or
 * on the Down key. Enter and leave events arm one shared timer; once the menu is open, the hover
 * notifier decides whether that timer is stopped or restarted, so the menu closes only after both
 * levels have lost the pointer for the whole delay. Closing by any route goes through
 * removeOverlay. The first show loads notes, document repositories and open tasks in parallel, and
 * a failed load just leaves its list empty.
 */
#include "parts/nav/breadcrumb_navigation_button.h"
#include "moc_breadcrumb_navigation_button.cpp"

#include "core/navigation/navigation_helper.h"
#include "features/doc/service/doc_service.h"
#include "features/note/service/note_service.h"
#include "features/task/service/task_service.h"
#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "parts/nav/breadcrumb_menus.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace zorv {

// Emits only on a real change, since each signal with neither level hovered restarts the hide
// delay. Moving from the first level to the second gives false here, which starts the delay, then
// true in setSubHovered, which cancels it.
void BreadcrumbHoverNotifier::setPrimaryHovered(bool value) {
    if (_primary == value)
        return;
    _primary = value;
    Q_EMIT changed();
}

void BreadcrumbHoverNotifier::setSubHovered(bool value) {
    if (_sub == value)
        return;
    _sub = value;
    Q_EMIT changed();
}

// Reads a task leniently: a missing key or a value of the wrong type counts as absent, and
// anything but a JSON object gives the default fields.
BreadcrumbTaskFields BreadcrumbTaskFields::fromMap(const Json &task) {
    BreadcrumbTaskFields f;
    if (!task.is_object())
        return f;
    auto text = [&](const char *key) -> std::optional<QString> {
        auto it = task.find(key);
        if (it == task.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    auto number = [&](const char *key) -> std::optional<std::int64_t> {
        auto it = task.find(key);
        if (it == task.end() || !it->is_number())
            return std::nullopt;
        // Fractions are cut toward zero, so 2.9 becomes 2 and -2.9 becomes -2. A number sent as a
        // string is ignored.
        return std::int64_t(std::trunc(it->get<double>()));
    };
    // Only a JSON true counts; 1 or "true" reads as false.
    auto flag = [&](const char *key) {
        auto it = task.find(key);
        return it != task.end() && it->is_boolean() && it->get<bool>();
    };
    f.id = text("uuid").value_or(QString());
    // The fallbacks apply to absent values, not empty ones: a name of "" is kept and the title is
    // not consulted.
    f.title = text("name").value_or(text("title").value_or(QStringLiteral("无标题")));
    f.important = flag("importance");
    f.urgent = flag("urgency");
    f.difficulty = int(number("difficulty").value_or(1));
    f.estimatedTime = number("estimatedTime");
    if (const std::optional<QString> created = text("createTime"))
        f.createTime = ZorvDateUtils::toDate(*created);
    return f;
}

QString BreadcrumbTaskFields::priorityLabel() const {
    // The combined case must be tested first, or a task with both flags would get just one of the
    // two labels.
    if (important && urgent)
        return QStringLiteral("重要紧急");
    if (important)
        return QStringLiteral("重要");
    if (urgent)
        return QStringLiteral("紧急");
    return QStringLiteral("普通");
}

BreadcrumbNavigationButton::BreadcrumbNavigationButton(QString label, std::function<void()> onTap, DesktopTextStyle style,
                                                       QWidget *parent)
    : QWidget(parent), _label(std::move(label)), _onTap(std::move(onTap)), _style(std::move(style)) {
    setObjectName(QStringLiteral("BreadcrumbNavigationButton"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // One single-shot timer serves both the show and the hide delay, so arming one cancels the
    // other.
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    _hover = new BreadcrumbHoverNotifier;
    // The parent is set so that the notifier is deleted with the button.
    _hover->setParent(this);
}

// The menu's widgets lie over the window rather than inside this button, so they have to be
// removed here. This runs while the timer and notifier, which are children of the button, still
// exist.
BreadcrumbNavigationButton::~BreadcrumbNavigationButton() {
    _timer->stop();
    removeOverlay();
}

QSize BreadcrumbNavigationButton::sizeHint() const {
    const QFontMetricsF fm(_style.font(font()));
    // Text sizes are rounded up so that the label is not clipped, then padding is added: an
    // advance of 40.2 gives 41 + 12 = 53.
    return QSize(int(std::ceil(fm.horizontalAdvance(_label))) + 12, int(std::ceil(fm.height())) + 6);
}

void BreadcrumbNavigationButton::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::neutralSurfaceHoverColor(c));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    if (hasFocus() && _keyboardFocus) {
        p.setPen(QPen(DesktopLayoutTokens::primaryColor(c), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
    p.setFont(_style.font(font()));
    p.setPen(_style.color.value_or(DesktopLayoutTokens::neutralMutedColor(c)));
    p.drawText(rect(), Qt::AlignCenter, _label);
}

void BreadcrumbNavigationButton::keyPressEvent(QKeyEvent *event) {
    // The keypad's Enter key carries KeypadModifier, which is masked out so that it counts as
    // unmodified. Shift, Ctrl and the like send the key on to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event->key();
    if (plain && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        // Auto-repeats are swallowed without acting, so holding the key down triggers one tap.
        if (!event->isAutoRepeat() && _onTap) {
            // Called through a copy because the callback may destroy this button, and the stored
            // function with it, while it is still running.
            const std::function<void()> onTap = _onTap;
            onTap();
        }
        return;
    }
    if (plain && key == Qt::Key_Down) {
        event->accept();
        openMenuByKeyboard();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BreadcrumbNavigationButton::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    // Remembers how focus arrived, so that the focus ring is not painted after a mouse click.
    _keyboardFocus = event->reason() != Qt::MouseFocusReason;
    update();
}

void BreadcrumbNavigationButton::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    update();
}

void BreadcrumbNavigationButton::openMenuByKeyboard() {
    // A hide delay still pending would otherwise close the menu just after the keyboard enters it.
    // If the menu is already open, showOverlay does nothing and only the focus moves.
    _timer->stop();
    showOverlay();
    if (_menu)
        _menu->focusRow();
}

void BreadcrumbNavigationButton::closeMenuByKeyboard() {
    removeOverlay();
    // removeOverlay returns the focus only when the menu held it; this covers the case where it
    // was elsewhere.
    setFocus(Qt::OtherFocusReason);
}

void BreadcrumbNavigationButton::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Loading waits for the first show and happens once; hiding and showing the button again does
    // not reload.
    if (!_loadStarted) {
        _loadStarted = true;
        fireAndForget(loadData());
    }
}

void BreadcrumbNavigationButton::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    startShowTimer();
    update();
}

// With no menu open, arming the hide delay replaces the pending show delay, so a pointer that
// merely passes over the crumb opens nothing.
void BreadcrumbNavigationButton::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    // While the menu is open its area over the crumb takes the pointer instead.
    if (!_menu)
        startHideTimer();
    update();
}

void BreadcrumbNavigationButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

void BreadcrumbNavigationButton::startShowTimer() {
    _timer->stop();
    // Drops the handler of the previous delay; without this, handlers would pile up and one
    // timeout would run both show and hide code.
    _timer->disconnect();
    connect(_timer, &QTimer::timeout, this, [this] {
        if (!_menu)
            showOverlay();
    });
    _timer->start(kShowDelayMs);
}

void BreadcrumbNavigationButton::startHideTimer() {
    _timer->stop();
    _timer->disconnect();
    connect(_timer, &QTimer::timeout, this, [this] {
        // Hover is checked again at the timeout, because a press outside the menu also starts this
        // delay.
        if (!_hover->isPrimaryHovered() && !_hover->isSubHovered())
            removeOverlay();
    });
    _timer->start(kHideDelayMs);
}

void BreadcrumbNavigationButton::cancelHideTimer() { _timer->stop(); }

bool BreadcrumbNavigationButton::eventFilter(QObject *watched, QEvent *event) {
    // A press anywhere while the menu is open starts the hide delay; the press goes on to its target.
    if (_menu && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        QWidget *w = static_cast<QWidget *>(watched);
        // Presses in other top-level windows are ignored. A press outside matters most for a menu
        // opened by keyboard, where the pointer may never have entered and no hover change would
        // start the delay.
        if (w->window() == window()) {
            const bool inside = _menu->panel() && (_menu->panel() == w || _menu->panel()->isAncestorOf(w));
            const bool onArea = _menu->buttonArea() == w;
            const bool inSub = _menu->subMenu() && _menu->subMenu()->panel() &&
                               (_menu->subMenu()->panel() == w || _menu->subMenu()->panel()->isAncestorOf(w));
            if (!inside && !onArea && !inSub)
                startHideTimer();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BreadcrumbNavigationButton::showOverlay() {
    if (_menu)
        return;
    QWidget *host = window();
    if (!host)
        return;
    // Done before the menu exists and before the connection below, so hover state from an earlier
    // menu cannot keep this one open.
    _hover->reset();
    _menu = new BreadcrumbPrimaryMenu(this, host);
    // The menu is the connection's context object, so deleting it also ends the connection.
    connect(_hover, &BreadcrumbHoverNotifier::changed, _menu, [this] {
        if (_hover->isPrimaryHovered() || _hover->isSubHovered())
            cancelHideTimer();
        else
            startHideTimer();
    });
    // Installed on the application to see presses on every widget, and only while the menu is
    // open; removeOverlay takes it off again.
    qApp->installEventFilter(this);
    // The pointer is on the crumb, which the menu's area now covers.
    if (underMouse() || rect().contains(mapFromGlobal(QCursor::pos())))
        _hover->setPrimaryHovered(true);
}

void BreadcrumbNavigationButton::removeOverlay() {
    if (!_menu)
        return;
    qApp->removeEventFilter(this);
    BreadcrumbPrimaryMenu *menu = _menu;
    // Cleared before the focus moves and the menu is deleted, so that any event arriving meanwhile
    // sees the menu as closed and a nested call returns at once.
    _menu = nullptr;
    // The keyboard inside the menu comes back to the crumb, whatever closes it.
    const bool hadFocus = menu->holdsFocus();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    delete menu;
    update();
}

// Closes the menu before leaving the page. A module key other than the three below only closes it.
void BreadcrumbNavigationButton::handleNavigation(const QString &module) {
    removeOverlay();
    if (module == u"note")
        NavigationHelper::navigateToNote(this);
    else if (module == u"doc")
        NavigationHelper::navigateToDoc(this, false);
    else if (module == u"task")
        NavigationHelper::navigateToTask(this);
}

void BreadcrumbNavigationButton::handleSubNavigation(const QString &module, const QString &id) {
    removeOverlay();
    if (module == u"note")
        NavigationHelper::navigateToNoteDetail(this, id);
    else if (module == u"doc")
        NavigationHelper::navigateToDocRepo(this, id);
    else if (module == u"task")
        NavigationHelper::navigateToTaskDetail(this, id);
}

QCoro::Task<QList<ZorvNote>> BreadcrumbNavigationButton::loadRecentNotes() {
    try {
        QList<ZorvNote> notes = co_await NoteService::get().queryNoteList(QString(), QStringList(), QString(), std::nullopt);
        // Keeps the first ten; a shorter list is returned whole.
        co_return notes.mid(0, 10);
    } catch (...) {
        co_return QList<ZorvNote>();
    }
}

QCoro::Task<QList<ZorvDocRepository>> BreadcrumbNavigationButton::loadRecentDocs() {
    QList<ZorvDocRepository> docs;
    try {
        const ZorvResponse response = co_await DocService::get().queryDocRepositoryList(std::nullopt, 10, std::nullopt);
        if (response.code != 200 || !response.data)
            co_return docs;
        auto it = response.data->find("data");
        if (it == response.data->end() || !it->is_array())
            co_return docs;
        for (const Json &entry : *it) {
            if (entry.is_object())
                docs.append(ZorvDocRepository::fromJson(entry));
        }
    } catch (...) {
        // An entry that fails to parse discards those already read, so the result is either
        // complete or empty.
        docs.clear();
    }
    co_return docs;
}

QCoro::Task<QList<Json>> BreadcrumbNavigationButton::loadIncompleteTasks() {
    QList<Json> tasks;
    try {
        ZorvPageRequest request;
        request.pageSize = 10;
        ZorvPageFilter filter;
        filter.fn = QStringLiteral("isCompleted");
        Json values = Json::array();
        values.push_back(false);
        // The filter takes a list of values, so the single false is wrapped in an array.
        filter.fvList = values;
        request.globalFilters = QList<ZorvPageFilter>{filter};
        const ZorvResponse response = co_await TaskService::get().queryPage(request);
        if (response.code != 200 || !response.data)
            co_return tasks;
        auto it = response.data->find("list");
        if (it == response.data->end() || !it->is_array())
            co_return tasks;
        for (const Json &entry : *it) {
            // Entries without a uuid are dropped, since it is the id fromMap reads for a task.
            if (entry.is_object() && entry.contains("uuid"))
                tasks.append(entry);
        }
    } catch (...) {
        tasks.clear();
    }
    co_return tasks;
}

void BreadcrumbNavigationButton::setLists(QList<ZorvNote> notes, QList<ZorvDocRepository> docs, QList<Json> tasks) {
    // Marking the load as started keeps a later first show from fetching and replacing these
    // lists.
    _loadStarted = _loaded = true;
    _notes = std::move(notes);
    _docs = std::move(docs);
    _tasks = std::move(tasks);
}

QCoro::Task<> BreadcrumbNavigationButton::loadData() {
    // The button may be destroyed while a request is pending, so members are touched after the
    // awaits only if this pointer is still set.
    QPointer<BreadcrumbNavigationButton> self(this);
    _loadStarted = true;
    try {
        // All three start at once.
        QCoro::Task<QList<ZorvNote>> notesTask = loadRecentNotes();
        QCoro::Task<QList<ZorvDocRepository>> docsTask = loadRecentDocs();
        QCoro::Task<QList<Json>> tasksTask = loadIncompleteTasks();
        // The awaits only collect results from tasks already running, so the total wait is about
        // that of the slowest. Each loader catches its own errors, so one failure does not lose
        // the other lists.
        QList<ZorvNote> notes = co_await std::move(notesTask);
        QList<ZorvDocRepository> docs = co_await std::move(docsTask);
        QList<Json> tasks = co_await std::move(tasksTask);
        if (!self)
            co_return;
        _notes = std::move(notes);
        _docs = std::move(docs);
        _tasks = std::move(tasks);
        _loaded = true;
        update();
    } catch (...) {
        if (self)
            _loaded = true;
    }
}

// Places the second level beside its row, in window coordinates, trying the right side, then the
// left, then a clamped position.
BreadcrumbSubMenuPosition BreadcrumbNavigationButton::calculateSubMenuPosition(QSizeF window, QMarginsF padding,
                                                                                double panelLeft, double panelRight,
                                                                                double rowTop, double rowHeight) {
    const double W = window.width(), H = window.height();
    BreadcrumbSubMenuPosition p;
    // The net offset is -4: with the first panel ending at 300, the second starts at 296 and
    // overlaps it slightly.
    p.left = panelRight + 4 - 8;
    if (p.left + kSubMenuWidth > W - padding.right()) {
        p.left = panelLeft - 4 - kSubMenuWidth;
        // Neither side has room, so the panel is set against the right padding, but never further
        // left than the left padding. In a very narrow window it therefore runs over on the right.
        if (p.left < padding.left())
            p.left = std::max(padding.left(), W - kSubMenuWidth - padding.right());
    }
    p.top = rowTop - 8;
    // A row near the bottom shifts the panel up until it fits. If the window is too short, the top
    // padding wins and the panel's lower end runs over.
    if (p.top + kSubMenuHeight > H - padding.bottom())
        p.top = std::max(padding.top(), H - kSubMenuHeight - padding.bottom());
    p.bridgeLeft = panelRight;
    p.bridgeTop = rowTop;
    // Signed on purpose of the arithmetic: the usual right-hand placement gives 296 - 300 = -4,
    // meaning there is no gap to bridge.
    p.bridgeWidth = p.left - panelRight;
    p.bridgeHeight = rowHeight;
    return p;
}

QWidget *makeBreadcrumbNavigationButton(const QString &label, std::function<void()> onTap, const DesktopTextStyle &style) {
    // Created without a parent, so the caller must put it into a layout or parent widget, or
    // delete it.
    return new BreadcrumbNavigationButton(label, std::move(onTap), style);
}

} // namespace zorv
