/*
 * Stacks modal layers and floating widgets as children of one window and keeps them above its
 * other children. Each route gets a barrier widget that covers the window, owns the content and
 * catches presses and keys; a dismissing press or Escape goes back to the host, which closes the
 * route if it is on top. Both pop and remove end in closeRoute, which restores the keyboard focus
 * and then calls the route's callback. An event filter on the window resizes the barriers and
 * restores the stacking when children are added.
 */
#include "widgets/popup/editor_overlay_host.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace zorv::richtext {

namespace {
// Key of the dynamic property that leads from a window to its host; of() writes it and
// existingFor() reads it.
constexpr char kOverlayHostProperty[] = "zorvRichTextOverlayHost";
}

// The full-window layer of one route: paints the barrier colour, closes the route on a press
// outside its content or on Escape when the route allows it.
class EditorOverlayBarrier final : public QWidget {
public:
    EditorOverlayBarrier(EditorOverlayHost &host, QWidget *window, quint64 routeId, QColor color, bool dismissible,
                         std::function<bool(QKeyEvent *)> onKey)
        : QWidget(window), _host(&host), _routeId(routeId), _color(color), _dismissible(dismissible),
          _onKey(std::move(onKey)) {
        setObjectName(QStringLiteral("zorv-richtext-overlay-route"));
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (_color.alpha() == 0)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), _color);
    }
    void mousePressEvent(QMouseEvent *event) override {
        // Accepted even when the route can't be dismissed, or Qt would hand the press on to the
        // window under it.
        event->accept();
        if (_dismissible && _host)
            _host->barrierPressed(_routeId);
    }
    // Tab has to be caught here: QWidget::event turns it into a focus change before keyPressEvent
    // could see it.
    bool event(QEvent *event) override {
        // Tab on the barrier itself is the route's too: a menu moves its highlight with it.
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && _onKey && _onKey(key)) {
                key->accept();
                return true;
            }
        }
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent *event) override {
        // Whatever happens to the key, it stops here: the page under the route never gets it.
        event->accept();
        if (_onKey && _onKey(event))
            return;
        if (event->key() == Qt::Key_Escape && _dismissible && _host)
            _host->barrierPressed(_routeId);
    }
    // Tab goes round the route's own controls, never out to the page under it. A route being
    // closed (hidden with the keyboard on it) lets the window move the keyboard on as usual.
    bool focusNextPrevChild(bool next) override {
        if (!isVisible())
            return QWidget::focusNextPrevChild(next);
        QList<QWidget *> chain;
        // The focus chain runs through the whole window, so this keeps just the route's own
        // visible, enabled tab stops, in tab order.
        for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                chain.append(w);
        if (chain.isEmpty()) {
            setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        const qsizetype at = chain.indexOf(QApplication::focusWidget());
        // Wraps at both ends: with three controls, forward from index 2 gives 3 % 3 = 0 and back
        // from 0 gives 2 % 3 = 2. With the keyboard on none of them, forward starts at the first
        // and back at the last.
        const qsizetype to = at < 0 ? (next ? 0 : chain.size() - 1) : (at + (next ? 1 : chain.size() - 1)) % chain.size();
        chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    QPointer<EditorOverlayHost> _host;
    quint64 _routeId;
    QColor _color;
    bool _dismissible;
    std::function<bool(QKeyEvent *)> _onKey;
};

EditorOverlayHost::EditorOverlayHost(QWidget *window) : QObject(window), _window(window) {
    window->installEventFilter(this);
}

EditorOverlayHost *EditorOverlayHost::existingFor(const QWidget *widget) {
    if (!widget)
        return nullptr;
    const QWidget *window = widget->window();
    // The cast holds because of() stores nothing but a host under this key; an unset property
    // gives a null pointer.
    return static_cast<EditorOverlayHost *>(window->property(kOverlayHostProperty).value<QObject *>());
}

EditorOverlayHost *EditorOverlayHost::of(QWidget *widget) {
    if (!widget)
        return nullptr;
    if (EditorOverlayHost *existing = existingFor(widget))
        return existing;
    QWidget *window = widget->window();
    auto *host = new EditorOverlayHost(window);
    window->setProperty(kOverlayHostProperty, QVariant::fromValue(static_cast<QObject *>(host)));
    return host;
}

quint64 EditorOverlayHost::push(QWidget *content, RouteOptions options, bool fillWindow) {
    if (!_window || !content)
        return 0;
    // Routes and entries draw from one counter that starts at 1, so 0 is free to mean failure and
    // a route and an entry don't share an id.
    const quint64 id = _nextId++;
    auto *barrier =
        new EditorOverlayBarrier(*this, _window, id, options.barrierColor, options.barrierDismissible, std::move(options.onKey));
    barrier->setGeometry(_window->rect());
    // Read before setParent, which moves a widget to the origin of its new parent. The barrier
    // starts at the window's origin, so window coordinates stay right inside it.
    const QRect geometry = fillWindow ? QRect(QPoint(), _window->size()) : content->geometry();
    content->setParent(barrier);
    content->setGeometry(geometry);
    content->show();
    // Taken before the barrier takes the keyboard, or closeRoute would not know where to send it
    // back.
    QPointer<QWidget> focusBefore = QApplication::focusWidget();
    barrier->show();
    barrier->raise();
    barrier->setFocus(Qt::PopupFocusReason);
    _routes.push_back(Route{id, options.name, barrier, content, std::move(options.onClosed), fillWindow, focusBefore});
    return id;
}

QString EditorOverlayHost::topRouteName() const { return _routes.empty() ? QString() : _routes.back().name; }

QStringList EditorOverlayHost::routeNames() const {
    QStringList names;
    for (const Route &route : _routes)
        names << route.name;
    return names;
}

bool EditorOverlayHost::pop() {
    if (_routes.empty())
        return false;
    closeRoute(std::prev(_routes.end()));
    return true;
}

bool EditorOverlayHost::remove(quint64 routeId) {
    for (auto it = _routes.begin(); it != _routes.end(); ++it)
        if (it->id == routeId) {
            // closeRoute erases the element and may run a callback that changes the list, so the
            // iterator must not be used after it.
            closeRoute(it);
            return true;
        }
    return false;
}

bool EditorOverlayHost::contains(quint64 routeId) const {
    return std::any_of(_routes.begin(), _routes.end(), [routeId](const Route &r) { return r.id == routeId; });
}

QWidget *EditorOverlayHost::routeContent(quint64 routeId) const {
    for (const Route &route : _routes)
        if (route.id == routeId)
            return route.content;
    return nullptr;
}

void EditorOverlayHost::closeRoute(std::vector<Route>::iterator it) {
    // Moved out and erased before anything else runs, so a callback that opens or closes routes
    // finds a list without this one.
    Route route = std::move(*it);
    _routes.erase(it);
    if (route.barrier) {
        QWidget *focused = QApplication::focusWidget();
        // Asked before hide, which itself moves the keyboard away. If the focus was outside the
        // route, it stays where it is.
        const bool hadKeyboard = focused && (focused == route.barrier || route.barrier->isAncestorOf(focused));
        route.barrier->hide();
        // Deferred because the close may come from a handler of the barrier or of a control in it.
        // The content goes too, as the barrier's child.
        route.barrier->deleteLater();
        if (hadKeyboard && route.focusBefore && route.focusBefore->isVisible())
            route.focusBefore->setFocus(Qt::PopupFocusReason);
    }
    // Outside the barrier check, so the callback runs even when the barrier widget is already
    // destroyed.
    if (route.onClosed)
        route.onClosed();
}

void EditorOverlayHost::barrierPressed(quint64 routeId) {
    // Only the top route closes from its barrier; one below waits for those above it.
    if (!_routes.empty() && _routes.back().id == routeId)
        pop();
}

quint64 EditorOverlayHost::insertEntry(QWidget *content) {
    if (!_window || !content)
        return 0;
    const quint64 id = _nextId++;
    const QRect geometry = content->geometry();
    content->setParent(_window);
    content->setGeometry(geometry);
    content->show();
    _entries.push_back(Entry{id, content});
    // A new child starts on top of its siblings, so the open routes have to be raised over it
    // again.
    restack();
    return id;
}

void EditorOverlayHost::removeEntry(quint64 entryId) {
    for (auto it = _entries.begin(); it != _entries.end(); ++it)
        if (it->id == entryId) {
            if (it->content) {
                it->content->hide();
                it->content->deleteLater();
            }
            _entries.erase(it);
            return;
        }
}

QWidget *EditorOverlayHost::entry(quint64 entryId) const {
    for (const Entry &e : _entries)
        if (e.id == entryId)
            return e.content;
    return nullptr;
}

// Each raise puts a widget above its siblings, so entries first and routes last, bottom to top,
// leaves the top route uppermost.
void EditorOverlayHost::restack() {
    for (const Entry &e : _entries)
        if (e.content)
            e.content->raise();
    for (const Route &route : _routes)
        if (route.barrier)
            route.barrier->raise();
}

bool EditorOverlayHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _window) {
        // On a resize the barriers follow the window, while contents change only if they asked to
        // fill it. ChildAdded can arrive while the child is still being constructed, so the
        // restacking is queued for the event loop.
        if (event->type() == QEvent::Resize) {
            for (const Route &route : _routes) {
                if (route.barrier)
                    route.barrier->setGeometry(_window->rect());
                if (route.fill && route.content)
                    route.content->setGeometry(_window->rect());
            }
        } else if (event->type() == QEvent::ChildAdded) {
            // A child added to the window later stays below the overlay.
            QMetaObject::invokeMethod(this, [this] { restack(); }, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zorv::richtext
