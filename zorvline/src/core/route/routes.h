#pragma once
// The application's one router: it resolves a location through the route
// table, merges the route's params into the current history item and shows
// the page that the route's builder makes. Each route's builder slot is
// filled by the subsystem that owns its screen; a route whose slot is empty
// shows the router's not-found page.
//
// Pages form a stack: `go` replaces what is shown, `push` places a page above
// the current one (which keeps its state while covered) and `pop` removes the
// top page again, handing its result to the caller of `push`.
#include "core/route/route_table.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;

namespace zorv {

class RouterView;

class Router : public QObject {
    Q_OBJECT
public:
    explicit Router(QString initialLocation, QObject *parent = nullptr);

    // Shows a location; the new page replaces the one shown and every pushed page.
    void go(const QString &location, const QVariant &extra = QVariant());
    // Shows a location above the current page. The task answers the result the page is
    // popped with, or an invalid value when it goes another way (a `go`, the view's end)
    // or when there is no view yet. Callers may drop the task without waiting.
    QCoro::Task<QVariant> push(QString location, QVariant extra = QVariant());
    // Shows a page of no route of its own above the current one (the location stays); answers
    // what it is popped with, as push does. The builder gets the navigator as its context; name it
    // before awaiting (a lambda temporary in an awaited call is a toolchain pitfall).
    QCoro::Task<QVariant> pushPage(std::function<QWidget *(QWidget *context)> build);
    // True when a page lies below the top one.
    bool canPop() const;
    // Removes the top page and shows the one below; false (nothing happens) on the root page.
    bool pop(const QVariant &result = QVariant());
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

// The result of one push, handed to its waiting caller from the event loop.
class RoutePopResult : public QObject {
    Q_OBJECT
public:
    // The first call wins. The result is kept alive until its caller has resumed.
    static void complete(const std::shared_ptr<RoutePopResult> &pending, const QVariant &result);
    bool isDelivered() const { return _delivered; }
    QVariant result() const { return _result; }

Q_SIGNALS:
    void delivered();

private:
    bool _completed = false;
    bool _delivered = false;
    QVariant _result;
};

class RouterView : public QWidget {
    Q_OBJECT
public:
    explicit RouterView(Router *router, QWidget *parent = nullptr);
    ~RouterView() override;
    // The top page.
    QWidget *currentPage() const;
    Router *router() const { return _router; }
    // The number of pages on the stack (1 once a location is shown).
    int depth() const { return int(_entries.size()); }
    // Builds the page of a resolved location in place of the root page; pushed pages go.
    void show(const RouteResolution &resolution);
    // Builds the page of a resolved location above the top one.
    void push(const RouteResolution &resolution, std::shared_ptr<RoutePopResult> result);
    // Places a page of no route above the top one; it keeps the location of the page below.
    void pushPage(QWidget *page, std::shared_ptr<RoutePopResult> result);
    // Removes the top page; answers the resolution now on top, none on the root page.
    std::optional<RouteResolution> pop(const QVariant &result);

private:
    struct Entry {
        QPointer<QWidget> page;
        QString pattern;
        std::optional<QString> key;
        RouteResolution resolution;
        std::shared_ptr<RoutePopResult> result; // none for the root page
    };
    // The page a route's builder makes, or the not-found page; `built` tells which.
    QWidget *buildPage(const RouteResolution &resolution, bool &built);
    void dropPushed();

    Router *_router;
    QStackedLayout *_stack;
    std::vector<Entry> _entries;
};

// The page of a location that shows nothing, in the style of its layout: it says so in the
// user's words and leads back to the notes (a phone location: to the phone's main page).
class RouteNotFoundPage : public QWidget {
    Q_OBJECT
public:
    RouteNotFoundPage(const QString &location, const QString &error, QWidget *parent = nullptr);
    static QString titleText() { return QStringLiteral("页面不存在"); }
    // The message for a location, or for a navigation that ended in an error.
    static QString messageText(const QString &location, const QString &error);
    // Where the button leads.
    static QString homeLocation(const QString &location);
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
