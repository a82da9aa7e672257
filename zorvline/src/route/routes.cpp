/*
 * Keeps the application's router and its table of page builders, and swaps pages in a stacked
 * layout. A location passes from Router::go through RouteTable::resolve to RouterView::show, which
 * asks the builder registered for the matched pattern for a page. Until a view exists, go only
 * remembers the location, and creating the view shows it. Builders therefore have to be registered
 * before the view is made for the first page to be found.
 */
#include "route/routes.h"

#include "navigation/navigation_helper.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/log_util.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <stdexcept>

namespace zorv {
namespace {
std::map<QString, Routes::Builder> &builders() {
    // Created on first use, so builders can be registered from static initialisers in other source
    // files.
    static std::map<QString, Routes::Builder> map;
    return map;
}
} // namespace

QPointer<QWidget> Routes::context;

Router &Routes::webRouter() {
    // The router is allocated once and never deleted, so references to it stay valid during
    // program exit.
    static Router *router = [] {
        auto *r = new Router(RouteTable::initialLocation(platformDefaultRoute()));
        return r;
    }();
    return *router;
}

QString Routes::platformDefaultRoute() {
    // The host names no route of its own.
    return QStringLiteral("/");
}

QWidget *Routes::currentContext() {
    // Asking without a parent never creates the view; it only returns one that already exists.
    if (QWidget *navigator = webRouter().view())
        return navigator;
    if (context)
        return context;
    throw std::logic_error("Routes.currentContext: no navigator and no page has been built yet");
}

Router &Routes::of(QWidget *context) {
    // Starts at the widget itself and climbs its parents, so the nearest enclosing router wins.
    for (QWidget *w = context; w; w = w->parentWidget())
        if (auto *view = qobject_cast<RouterView *>(w))
            return *view->router();
    return webRouter();
}

void Routes::setBuilder(const QString &pattern, Builder builder) { builders()[pattern] = std::move(builder); }

const Routes::Builder *Routes::builder(const QString &pattern) {
    auto it = builders().find(pattern);
    // An empty function counts as no builder, so callers can invoke whatever they get after a null
    // check.
    return it == builders().end() || !it->second ? nullptr : &it->second;
}

Router::Router(QString initialLocation, QObject *parent) : QObject(parent), _pending(std::move(initialLocation)) {}

RouterView *Router::view(QWidget *parent) {
    if (!_view && parent) {
        // The view must be stored before go runs, because go would otherwise just save the pending
        // location again.
        _view = new RouterView(this, parent);
        go(_pending, _pendingExtra);
    }
    return _view;
}

void Router::go(const QString &location, const QVariant &extra) {
    if (!_view) {
        // Only the latest location is kept: two calls before the view exists show the second one.
        _pending = location;
        _pendingExtra = extra;
        return;
    }
    RouteResolution r = RouteTable::resolve(location, extra, _spaceId);
    for (const auto &line : r.consoleLines)
        LogUtil::print(line);
    _resolution = r;
    _view->show(r);
    Q_EMIT locationChanged(r.location);
}

RouterView::RouterView(Router *router, QWidget *parent)
    : QWidget(parent), _router(router), _stack(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("RouterView"));
    _stack->setContentsMargins(0, 0, 0, 0);
}

void RouterView::show(const RouteResolution &r) {
    Routes::context = this;
    QWidget *next = nullptr;
    const Routes::Builder *build = r.state ? Routes::builder(r.state->pattern) : nullptr;
    if (build) {
        if (!r.currentParams.isEmpty())
            NavigationHelper::updateCurrentParams(r.currentParams);
        next = (*build)(this, *r.state);
    }
    if (!next) {
        next = new RouteNotFoundPage(r.location, r.error, this);
        _pattern.clear();
        _key.reset();
    } else if (_page && r.state->pattern == _pattern && r.identityKey == _key) {
        // Same route and identity: the shown view takes the new controller.
        auto *shown = qobject_cast<ui::MvcView *>(_page.data());
        auto *fresh = qobject_cast<ui::MvcView *>(next);
        if (shown && fresh) {
            // The controller has to leave the new view before that is deleted, since Qt deletes
            // children with their parent and the shown view would be left with a dangling
            // controller.
            ui::MvcController *controller = fresh->controller();
            if (controller->parent() == fresh)
                controller->setParent(shown);
            shown->setController(controller);
            delete fresh;
            return;
        }
    }
    if (build) {
        _pattern = r.state->pattern;
        _key = r.identityKey;
    }
    QWidget *old = _page;
    _stack->addWidget(next);
    _stack->setCurrentWidget(next);
    _page = next;
    if (old) {
        _stack->removeWidget(old);
        // Deletion waits for the event loop because navigation may have been started by code still
        // running inside the old page.
        old->deleteLater();
    }
}

RouteNotFoundPage::RouteNotFoundPage(const QString &location, const QString &error, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("RouteNotFoundPage"));
    auto *box = new QVBoxLayout(this);
    box->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(QStringLiteral("Page Not Found"), this);
    QFont f = title->font();
    f.setPixelSize(20);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    auto *detail = new QLabel(error.isEmpty() ? QStringLiteral("no route for location: ") + location : error, this);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    box->addWidget(title);
    box->addWidget(detail);
}

} // namespace zorv
