/*
 * Turns locations into pages and keeps those pages on a stack of widgets. A navigation is resolved
 * through the route table, the view builds the page with the builder registered for the pattern,
 * and the router then announces the location. The router's resolution changes before the build,
 * because a builder may read it, and is put back if the build throws. The bottom entry is the root
 * page; pushed entries above it carry the result their suspended caller waits for, completed by a
 * pop, a go or the view's end.
 */
#include "core/route/routes.h"
#include "moc_routes.cpp"

#include "core/navigation/navigation_helper.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/log_util.h"

#include <QCoro/QCoroSignal>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace zorv {
namespace {
// A function-local static exists from its first use, so builders can be registered during static
// initialization in any order.
std::map<QString, Routes::Builder> &builders() {
    static std::map<QString, Routes::Builder> map;
    return map;
}
} // namespace

QPointer<QWidget> Routes::context;

Router &Routes::webRouter() {
    // Made on first use and not deleted, so references to it outlive static destruction. The
    // environment's route is read just this once.
    static Router *router = [] {
        auto *r = new Router(RouteTable::initialLocation(platformDefaultRoute()));
        return r;
    }();
    return *router;
}

QString Routes::platformDefaultRoute() {
    // The host may name a route of its own (a start in the phone layout); "/" otherwise.
    const QString named = qEnvironmentVariable("ZORVLINE_INITIAL_ROUTE").trimmed();
    // " /mobile " gives "/mobile"; "mobile", without the leading slash, gives "/".
    return named.startsWith(u'/') ? named : QStringLiteral("/");
}

QWidget *Routes::currentContext() {
    // Without a parent, view() makes nothing: it answers the existing navigator or null.
    if (QWidget *navigator = webRouter().view())
        return navigator;
    if (context)
        return context;
    throw std::logic_error("Routes.currentContext: no navigator and no page has been built yet");
}

Router &Routes::of(QWidget *context) {
    // The climb starts at the context itself, so a RouterView passed in finds its own router. A
    // null context goes straight to the application's router.
    for (QWidget *w = context; w; w = w->parentWidget())
        if (auto *view = qobject_cast<RouterView *>(w))
            return *view->router();
    return webRouter();
}

void Routes::setBuilder(const QString &pattern, Builder builder) { builders()[pattern] = std::move(builder); }

const Routes::Builder *Routes::builder(const QString &pattern) {
    // A slot holding an empty function counts as no builder. The pointer stays good while other
    // patterns are added, since map nodes do not move.
    auto it = builders().find(pattern);
    return it == builders().end() || !it->second ? nullptr : &it->second;
}

Router::Router(QString initialLocation, QObject *parent) : QObject(parent), _pending(std::move(initialLocation)) {}

RouterView *Router::view(QWidget *parent) {
    if (!_view && parent) {
        // _view must be set before go runs, or go would store the location again instead of
        // showing it.
        _view = new RouterView(this, parent);
        go(_pending, _pendingExtra);
    }
    return _view;
}

void Router::go(const QString &location, const QVariant &extra) {
    if (!_view) {
        _pending = location;
        _pendingExtra = extra;
        return;
    }
    RouteResolution r = RouteTable::resolve(location, extra, _spaceId);
    for (const auto &line : r.consoleLines)
        LogUtil::print(line);
    // The page being built reads the new location; a page that fails to build leaves the old one.
    std::optional<RouteResolution> before = std::exchange(_resolution, r);
    try {
        _view->show(r);
    } catch (...) {
        // If "/a" is shown and building "/b" throws, the resolution is "/a" again and no
        // locationChanged goes out.
        _resolution = std::move(before);
        throw;
    }
    Q_EMIT locationChanged(r.location);
}

QCoro::Task<QVariant> Router::push(QString location, QVariant extra) {
    if (!_view)
        co_return QVariant();
    // Shared by this coroutine and the stack entry, so either may go first.
    auto result = std::make_shared<RoutePopResult>();
    RouteResolution r = RouteTable::resolve(location, extra, _spaceId);
    for (const auto &line : r.consoleLines)
        LogUtil::print(line);
    std::optional<RouteResolution> before = std::exchange(_resolution, r);
    try {
        _view->push(r, result);
    } catch (...) {
        _resolution = std::move(before);
        throw;
    }
    Q_EMIT locationChanged(r.location);
    // A signal emitted before the await would not resume it, so a result already delivered (an
    // event loop run inside the build) must skip the wait.
    if (!result->isDelivered())
        co_await qCoro(result.get(), &RoutePopResult::delivered);
    co_return result->result();
}

QCoro::Task<QVariant> Router::pushPage(std::function<QWidget *(QWidget *context)> build) {
    if (!_view || !build)
        co_return QVariant();
    QWidget *page = build(_view);
    if (!page)
        co_return QVariant();
    auto result = std::make_shared<RoutePopResult>();
    // Neither _resolution nor locationChanged is touched, because the location stays that of the
    // page below.
    _view->pushPage(page, result);
    if (!result->isDelivered())
        co_await qCoro(result.get(), &RoutePopResult::delivered);
    co_return result->result();
}

bool Router::canPop() const { return _view && _view->depth() > 1; }

bool Router::pop(const QVariant &result) {
    if (!canPop())
        return false;
    std::optional<RouteResolution> top = _view->pop(result);
    if (!top)
        return false;
    // The waiting caller resumes later from the event loop, so it already finds this resolution in
    // place.
    _resolution = *top;
    Q_EMIT locationChanged(top->location);
    return true;
}

void RoutePopResult::complete(const std::shared_ptr<RoutePopResult> &pending, const QVariant &result) {
    if (!pending || pending->_completed)
        return;
    pending->_completed = true;
    pending->_result = result;
    // The caller of push resumes from the event loop, not inside pop.
    QTimer::singleShot(0, [pending] {
        // Set before the signal so that whoever resumes sees the result as delivered. The captured
        // pointer keeps the object alive through the emit, even after its stack entry is gone.
        pending->_delivered = true;
        Q_EMIT pending->delivered();
    });
}

RouterView::RouterView(Router *router, QWidget *parent)
    : QWidget(parent), _router(router), _stack(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("RouterView"));
    _stack->setContentsMargins(0, 0, 0, 0);
}

RouterView::~RouterView() {
    // Callers still waiting get an invalid value instead of staying suspended for good.
    for (Entry &e : _entries)
        RoutePopResult::complete(e.result, QVariant());
}

QWidget *RouterView::currentPage() const { return _entries.empty() ? nullptr : _entries.back().page.data(); }

QWidget *RouterView::buildPage(const RouteResolution &r, bool &built) {
    Routes::context = this;
    QWidget *page = nullptr;
    const Routes::Builder *build = r.state ? Routes::builder(r.state->pattern) : nullptr;
    if (build) {
        // Merged before the builder runs, so a controller made there can already read the params.
        if (!r.currentParams.isEmpty())
            NavigationHelper::updateCurrentParams(r.currentParams);
        page = (*build)(this, *r.state);
    }
    built = page != nullptr;
    if (!page)
        page = new RouteNotFoundPage(r.location, r.error, this);
    return page;
}

void RouterView::dropPushed() {
    while (_entries.size() > 1) {
        // Moved off the stack first, so the entry list is consistent before its page and result
        // are dealt with. With root, A and B, B goes before A and both callers get an invalid
        // value.
        Entry top = std::move(_entries.back());
        _entries.pop_back();
        if (top.page) {
            _stack->removeWidget(top.page);
            // Deleted later because the navigation may have been started by a slot of this very
            // page.
            top.page->deleteLater();
        }
        RoutePopResult::complete(top.result, QVariant());
    }
}

void RouterView::show(const RouteResolution &r) {
    // Built first: a page that fails to build leaves the stack and the callers of its pushes as they were.
    bool built = false;
    QWidget *next = buildPage(r, built);
    dropPushed();
    Entry *root = _entries.empty() ? nullptr : &_entries.front();
    // built implies that r.state is set. Two absent keys compare equal, so a route without an
    // identity key is reused whenever its pattern matches.
    if (built && root && root->page && r.state->pattern == root->pattern && r.identityKey == root->key) {
        // Same route and identity: the shown view takes the new controller.
        auto *shown = qobject_cast<ui::MvcView *>(root->page.data());
        auto *fresh = qobject_cast<ui::MvcView *>(next);
        if (shown && fresh) {
            ui::MvcController *controller = fresh->controller();
            // A controller owned by the fresh view must change parent before that view is deleted,
            // or it would be destroyed with it.
            if (controller->parent() == fresh)
                controller->setParent(shown);
            shown->setController(controller);
            delete fresh;
            root->resolution = r;
            _stack->setCurrentWidget(shown);
            return;
        }
    }
    Entry entry;
    entry.page = next;
    entry.resolution = r;
    // A not-found page keeps an empty pattern and key, so a later show does not take it for the
    // same route.
    if (built) {
        entry.pattern = r.state->pattern;
        entry.key = r.identityKey;
    }
    // Remembered before the root entry is overwritten. The new page becomes current before the old
    // one leaves, so the layout never has to choose a page itself.
    QPointer<QWidget> old = root ? root->page : QPointer<QWidget>();
    _stack->addWidget(next);
    _stack->setCurrentWidget(next);
    if (root)
        *root = std::move(entry);
    else
        _entries.push_back(std::move(entry));
    if (old) {
        _stack->removeWidget(old);
        old->deleteLater();
    }
}

void RouterView::push(const RouteResolution &r, std::shared_ptr<RoutePopResult> result) {
    bool built = false;
    QWidget *page = buildPage(r, built);
    Entry entry;
    entry.page = page;
    entry.resolution = r;
    entry.result = std::move(result);
    if (built) {
        entry.pattern = r.state->pattern;
        entry.key = r.identityKey;
    }
    _entries.push_back(std::move(entry));
    _stack->addWidget(page);
    _stack->setCurrentWidget(page);
}

void RouterView::pushPage(QWidget *page, std::shared_ptr<RoutePopResult> result) {
    Entry entry;
    entry.page = page;
    // Copied so that popping a page above this one still yields a location: over "/note" it
    // answers "/note".
    if (!_entries.empty())
        entry.resolution = _entries.back().resolution;
    entry.result = std::move(result);
    _entries.push_back(std::move(entry));
    _stack->addWidget(page);
    _stack->setCurrentWidget(page);
}

std::optional<RouteResolution> RouterView::pop(const QVariant &result) {
    if (_entries.size() <= 1)
        return std::nullopt;
    Entry top = std::move(_entries.back());
    _entries.pop_back();
    // The page below is made current before the top one is removed, so the layout does not pick
    // the next page.
    if (QWidget *below = _entries.back().page)
        _stack->setCurrentWidget(below);
    if (top.page) {
        _stack->removeWidget(top.page);
        top.page->deleteLater();
    }
    RoutePopResult::complete(top.result, result);
    return _entries.back().resolution;
}

} // namespace zorv
