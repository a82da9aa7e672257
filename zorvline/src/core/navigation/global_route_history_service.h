#pragma once
// The application's own page history: a back list of at most 50 items, the
// current item and a forward list. Every move tells the router to go to the
// item's location; listeners are told after every change.
#include "core/navigation/page_item.h"
#include "zorv_ui/change_notifier.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zorv {

class GlobalRouteHistoryService : public ui::ChangeNotifier {
public:
    static constexpr int kMaxBackItems = 50;
    // Goes to a location, with the item's params as the extra object when it has any.
    using Navigate = std::function<void(QWidget *context, const QString &location, const std::optional<QVariantMap> &extra)>;

    static GlobalRouteHistoryService &instance();
    // Through the router by default; tests record the moves instead.
    void setNavigate(Navigate navigate) { _navigate = std::move(navigate); }

    const QList<PageItem> &backStack() const { return _backStack; }
    const QList<PageItem> &forwardStack() const { return _forwardStack; }
    const std::optional<PageItem> &currentItem() const { return _currentItem; }
    bool canBack() const { return !_backStack.isEmpty(); }
    bool canForward() const { return !_forwardStack.isEmpty(); }

    void push(QWidget *context, const PageItem &item);
    void goBack(QWidget *context);
    void goForward(QWidget *context);
    // Drops every item with the key; the page shown stays.
    void remove(const PageItem &item);
    // The item with the key: current, then back (oldest first), then forward; none when no item has it.
    std::optional<PageItem> getPageItem(const QString &key) const;
    void updateCurrentParams(const QVariantMap &params);
    void initializeWithRoute(const QString &route);

    // Forgets everything (tests).
    void reset();

    // The history's own short naming of its first route.
    static QString initialRouteName(const QString &route);

private:
    void navigateTo(QWidget *context, const PageItem &item);

    QList<PageItem> _backStack;
    QList<PageItem> _forwardStack;
    std::optional<PageItem> _currentItem;
    Navigate _navigate;
};

} // namespace zorv
