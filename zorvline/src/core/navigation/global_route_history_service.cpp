/*
 * Keeps the visited pages as two lists around a current item and sends the router to whichever
 * item becomes current. The newest back item is last and the nearest forward item first, so goBack
 * and goForward each take from the end next to the current page. Both change the lists first, then
 * tell the listeners, then navigate.
 */
#include "core/navigation/global_route_history_service.h"

#include "core/route/routes.h"

namespace zorv {

GlobalRouteHistoryService &GlobalRouteHistoryService::instance() {
    static GlobalRouteHistoryService service;
    return service;
}

void GlobalRouteHistoryService::navigateTo(QWidget *context, const PageItem &item) {
    // Empty params count as none, so the router then gets an invalid QVariant instead of an empty
    // map.
    const std::optional<QVariantMap> extra =
        item.params && !item.params->isEmpty() ? item.params : std::optional<QVariantMap>();
    if (_navigate) {
        _navigate(context, item.key, extra);
        return;
    }
    Routes::of(context).go(item.key, extra ? QVariant(*extra) : QVariant());
}

void GlobalRouteHistoryService::push(QWidget *context, const PageItem &item) {
    // Showing the same page again navigates but leaves the lists, the stored item and the
    // listeners alone.
    if (_currentItem && PageItem::isSamePage(*_currentItem, item)) {
        navigateTo(context, item);
        return;
    }
    // An older visit to the page is dropped, so it is not listed twice: with back [A, B] and
    // current C, pushing A gives back [B, C] and current A.
    _backStack.removeIf([&](const PageItem &p) { return PageItem::isSamePage(p, item); });
    if (_currentItem) {
        _backStack.append(*_currentItem);
        if (_backStack.size() > kMaxBackItems)
            _backStack.removeFirst();
    }
    _currentItem = item;
    _forwardStack.clear();
    notifyListeners();
    navigateTo(context, item);
}

void GlobalRouteHistoryService::goBack(QWidget *context) {
    if (_backStack.isEmpty())
        return;
    if (_currentItem)
        _forwardStack.prepend(*_currentItem);
    _currentItem = _backStack.takeLast();
    notifyListeners();
    navigateTo(context, *_currentItem);
}

void GlobalRouteHistoryService::goForward(QWidget *context) {
    if (_forwardStack.isEmpty())
        return;
    // No trimming is needed: goBack and goForward only shift items between the lists, whose sum
    // push has already limited to 50.
    if (_currentItem)
        _backStack.append(*_currentItem);
    _currentItem = _forwardStack.takeFirst();
    notifyListeners();
    navigateTo(context, *_currentItem);
}

void GlobalRouteHistoryService::remove(const PageItem &item) {
    _backStack.removeIf([&](const PageItem &p) { return p.key == item.key; });
    _forwardStack.removeIf([&](const PageItem &p) { return p.key == item.key; });
    // The newest back item takes over without any navigation; the forward list keeps its other
    // items.
    if (_currentItem && _currentItem->key == item.key) {
        if (_backStack.isEmpty())
            _currentItem.reset();
        else
            _currentItem = _backStack.takeLast();
    }
    notifyListeners();
}

std::optional<PageItem> GlobalRouteHistoryService::getPageItem(const QString &key) const {
    if (_currentItem && _currentItem->key == key)
        return _currentItem;
    for (const auto &p : _backStack)
        if (p.key == key)
            return p;
    for (const auto &p : _forwardStack)
        if (p.key == key)
            return p;
    return std::nullopt;
}

void GlobalRouteHistoryService::updateCurrentParams(const QVariantMap &params) {
    if (!_currentItem)
        return;
    // New values win and other keys stay: {a: 1, b: 2} updated with {b: 3} becomes {a: 1, b: 3}.
    QVariantMap merged = _currentItem->params.value_or(QVariantMap());
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        merged.insert(it.key(), it.value());
    _currentItem = _currentItem->copyWith(merged);
    notifyListeners();
}

QString GlobalRouteHistoryService::initialRouteName(const QString &route) {
    const QStringList pieces = route.split(u'/', Qt::SkipEmptyParts);
    // Tested first, so "/mobile/note" gets the home name and not the one for notes.
    if (pieces.isEmpty() || route.contains(u"/mobile") || route.contains(u"/desktop"))
        return QStringLiteral("首页");
    if (route.contains(u"/note"))
        return QStringLiteral("笔记");
    if (route.contains(u"/doc"))
        return QStringLiteral("文档");
    if (route.contains(u"/task"))
        return QStringLiteral("任务");
    if (route.contains(u"/search"))
        return QStringLiteral("搜索");
    return pieces.last();
}

void GlobalRouteHistoryService::initializeWithRoute(const QString &route) {
    if (_currentItem)
        return;
    _currentItem = PageItem{route, initialRouteName(route), std::nullopt, std::nullopt};
    notifyListeners();
}

void GlobalRouteHistoryService::reset() {
    _backStack.clear();
    _forwardStack.clear();
    _currentItem.reset();
    // Later moves go through the router again. Listeners are not told of the reset.
    _navigate = nullptr;
}

} // namespace zorv
