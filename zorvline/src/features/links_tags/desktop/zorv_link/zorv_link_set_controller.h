#pragma once
// The collection list: the collections of the current space, pinned first and
// then newest, with a search and paging by the last row loaded. Only the
// newest load applies, so a slow older refresh never adds its page as well.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/link_records.h"
#include "zorvline_local/local_zorv_link_service.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zorv {

class DesktopTextController;
class SyncRefreshCoordinator;
class ZorvLinkServiceImpl;

// The paging flags of the list's footer.
struct LoadMoreState {
    bool loading = false;
    bool noMore = false;
    bool error = false;
    void onLoadStart() { loading = true, error = false; }
    void onLoadSuccess() { loading = false, error = false; }
    void onLoadError() { loading = false, error = true; }
    void onLoadEnd() { loading = false, noMore = true; }
};

class ZorvLinkSetController : public ui::MvcContextController {
    Q_OBJECT
public:
    static constexpr double loadMoreDistance = 48;

    explicit ZorvLinkSetController(QObject *parent = nullptr);
    ~ZorvLinkSetController() override;

    // The space shown; the current space when empty.
    QString spaceId;
    ZorvLinkServiceImpl &linkService();
    DesktopTextController *searchController() const { return _search; }
    QList<ZorvLinkSet> linkSets;
    LoadMoreState loadState;
    std::optional<double> savedScrollOffset;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;
    void onDispose() override;

    QCoro::Task<> refresh();
    // What another device changed (sync) shows while the dialog is open: the list is read again
    // within the detail page's debounce after an announced change of a collection or an item.
    QCoro::Task<> reloadAfterChange();
    // The collection as stored now; none when it has been deleted meanwhile, and then the list
    // is read again (a choice of it would link to a deleted collection).
    QCoro::Task<std::optional<ZorvLinkSet>> stillLive(ZorvLinkSet linkSet);
    QCoro::Task<> fetchLinkSetList(bool isRefresh = false);
    // The grid's scroll position and its end; loads the next page near the end.
    void onScrollUpdate(double offset, double maxExtent);
    QCoro::Task<> loadMore();
    QCoro::Task<> createLinkSet(ZorvLinkSet linkSet);
    QCoro::Task<> deleteLinkSet(ZorvLinkSet linkSet);
    // Creates a collection titled with the search text as typed, then empties the search.
    QCoro::Task<> createLinkSetWithTitle();
    // Runs a refresh for the search text (each change).
    void onSearchChanged();

    // Loads started, for tests.
    quint64 loadsStarted() const { return _generation; }
    bool isFetching() const { return _fetching > 0; }

protected:
    // One page of the service's list; a test may stand in for it.
    virtual QCoro::Task<QList<ZorvLinkSet>> queryPage(QString keyword, std::optional<LinkSetListCursor> cursor);

private:
    void listenForChanges();

    DesktopTextController *_search;
    ZorvLinkServiceImpl *_service = nullptr;
    std::unique_ptr<SyncRefreshCoordinator> _changes;
    quint64 _generation = 0;
    int _fetching = 0;
};

// One collection in the grid.
class ZorvLinkSetCardController {
public:
    explicit ZorvLinkSetCardController(ZorvLinkSet linkSet) : linkSet(std::move(linkSet)) {}
    ZorvLinkSet linkSet;
    bool hasLinks() const { return linkSet.linkCount > 0; }
    bool hasDescription() const { return linkSet.description && !linkSet.description->isEmpty(); }
    QString description() const { return linkSet.description.value_or(QString()); }
};

} // namespace zorv
