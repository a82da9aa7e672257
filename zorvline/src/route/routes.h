#pragma once
// The application's one router: it resolves a location through the route
// table, merges the route's params into the current history item and shows
// the page that the route's builder makes. Each route's builder slot is
// filled by the subsystem that owns its screen; a route whose slot is empty
// shows the router's not-found page.
#include "route/route_table.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QStackedLayout;

namespace zorv {

class RouterView;

class Router : public QObject {
    Q_OBJECT
public:
    explicit Router(QString initialLocation, QObject *parent = nullptr);

    // Shows a location; the new page replaces the one shown.
    void go(const QString &location, const QVariant &extra = QVariant());
    QString location() const { return _resolution ? _resolution->location : _pending; }
    const std::optional<RouteResolution> &resolution() const { return _resolution; }
    void setCurrentSpaceIdProvider(std::function<QString()> provider) { _spaceId = std::move(provider); }

    // The widget that hosts the pages (the root navigator); made once.
    RouterView *view(QWidget *parent = nullptr);

Q_SIGNALS:
    void locationChanged(const QString &location);

private:
    QString _pending;
    QVariant _pendingExtra;
    std::optional<RouteResolution> _resolution;
    std::function<QString()> _spaceId;
    QPointer<RouterView> _view;
};

class RouterView : public QWidget {
    Q_OBJECT
public:
    explicit RouterView(Router *router, QWidget *parent = nullptr);
    QWidget *currentPage() const { return _page; }
    Router *router() const { return _router; }
    // Builds the page of a resolved location.
    void show(const RouteResolution &resolution);

private:
    Router *_router;
    QStackedLayout *_stack;
    QPointer<QWidget> _page;
    QString _pattern;
    std::optional<QString> _key;
};

// The router's built-in page for a location that shows nothing.
class RouteNotFoundPage : public QWidget {
    Q_OBJECT
public:
    RouteNotFoundPage(const QString &location, const QString &error, QWidget *parent = nullptr);
};

struct Routes {
    // Builds a route's screen: the view with its freshly made controller.
    using Builder = std::function<QWidget *(QWidget *context, const RouteState &state)>;

    static Router &webRouter();
    // The router of the navigator that encloses a context; the app's router otherwise.
    static Router &of(QWidget *context);
    // The root navigator's context when it exists, else the context of the page built last.
    static QWidget *currentContext();
    // Set by every page build.
    static QPointer<QWidget> context;

    static void setBuilder(const QString &pattern, Builder builder);
    static const Builder *builder(const QString &pattern);
    // The platform's default route name ("/" unless the host says otherwise).
    static QString platformDefaultRoute();
};

} // namespace zorv
