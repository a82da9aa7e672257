#pragma once
// The editor's overlay layer inside its window: named routes stacked over the window (menus,
// dialogs, the fullscreen video) and portal entries (floating toolbars) below them. Everything
// is a child widget of the window, so captures of the window show it. One host per window.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

class QKeyEvent;

namespace zorv::richtext {

class EditorOverlayHost final : public QObject {
public:
    // The host of the window holding the widget; made on first use. None without a widget.
    static EditorOverlayHost *of(QWidget *widget);
    // The host of the widget's window when one was made.
    static EditorOverlayHost *existingFor(const QWidget *widget);

    struct RouteOptions {
        QString name;
        // A press outside the content, or Escape, closes the route.
        bool barrierDismissible = true;
        QColor barrierColor = Qt::transparent;
        // Called once when the route is removed, however.
        std::function<void()> onClosed;
        // Sees the keys that reach the route (its content left them, or nothing in it has the
        // keyboard) before Escape closes it; true when it took the key. A key nothing takes
        // goes nowhere: not to the page under the route.
        std::function<bool(QKeyEvent *)> onKey;
    };

    // Shows the content over everything else; the host takes the widget. The content keeps
    // the geometry it has (in window coordinates) unless it asks to fill the window.
    quint64 push(QWidget *content, RouteOptions options, bool fillWindow = false);
    bool canPop() const { return !_routes.empty(); }
    QString topRouteName() const;
    QStringList routeNames() const; // bottom first
    int routeCount() const { return int(_routes.size()); }
    // Removes the top route; false without one.
    bool pop();
    bool remove(quint64 routeId);
    bool contains(quint64 routeId) const;
    QWidget *routeContent(quint64 routeId) const;

    // A portal entry: shown above the window's content and below every route, taking events
    // only where it is. The host takes the widget.
    quint64 insertEntry(QWidget *content);
    void removeEntry(quint64 entryId);
    QWidget *entry(quint64 entryId) const;
    int entryCount() const { return int(_entries.size()); }

    QWidget *window() const { return _window; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit EditorOverlayHost(QWidget *window);
    struct Route {
        quint64 id = 0;
        QString name;
        QPointer<QWidget> barrier;
        QPointer<QWidget> content;
        std::function<void()> onClosed;
        bool fill = false;
        // Where the keyboard was when the route opened; it goes back there when the route closes.
        QPointer<QWidget> focusBefore;
    };
    struct Entry {
        quint64 id = 0;
        QPointer<QWidget> content;
    };
    void restack();
    void closeRoute(std::vector<Route>::iterator it);
    friend class EditorOverlayBarrier;
    void barrierPressed(quint64 routeId);

    QPointer<QWidget> _window;
    std::vector<Route> _routes;
    std::vector<Entry> _entries;
    quint64 _nextId = 1;
};

} // namespace zorv::richtext
