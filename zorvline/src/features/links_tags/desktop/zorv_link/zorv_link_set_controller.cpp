/*
 * Keeps a searchable, cursor-paged list of collections for one space and reloads it after local
 * edits and synced changes. Refreshes and further pages both go through fetchLinkSetList, where a
 * generation counter decides whether a finished query may still touch linkSets. loadState gates
 * the scroll-driven loading, so refresh resets it before querying. Coroutines that touch members
 * after an await hold a QPointer to the controller, because it can be destroyed while they are
 * suspended.
 */
#include "features/links_tags/desktop/zorv_link/zorv_link_set_controller.h"
#include "moc_zorv_link_set_controller.cpp"

#include "core/cache/cache_utils.h"
#include "features/links_tags/service/link_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/sync_refresh_coordinator.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

namespace zorv {

ZorvLinkSetController::ZorvLinkSetController(QObject *parent)
    : ui::MvcContextController(parent), _search(new DesktopTextController(this)) {}

ZorvLinkSetController::~ZorvLinkSetController() = default;

ZorvLinkServiceImpl &ZorvLinkSetController::linkService() {
    // Resolved once and then kept, so spaceId has to be set before the first call; a later change
    // doesn't switch the service.
    if (!_service)
        _service = &ZorvLinkServiceImpl::getInstance(spaceId.isEmpty() ? SpaceUtil::getCurrentSpaceId() : spaceId);
    return *_service;
}

void ZorvLinkSetController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    // Runs before the early return below because onDispose drops the coordinator, and a returning
    // view needs a new one.
    listenForChanges();
    // The same controller started again (its view came back): keep what it holds.
    if (CacheUtils::linkSetListController == this)
        return;
    CacheUtils::linkSetListController = this;
    fireAndForget(refresh());
}

void ZorvLinkSetController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(context, oldController);
    auto *old = qobject_cast<ZorvLinkSetController *>(oldController);
    if (!old || old == this)
        return;
    // Search text, rows and scroll offset move together, so the replacement shows the same
    // filtered list at the same place without a query.
    _search->setText(old->_search->text());
    linkSets = old->linkSets;
    savedScrollOffset = old->savedScrollOffset;
}

void ZorvLinkSetController::listenForChanges() {
    if (!_changes) {
        // The collections and their items (a card shows its item count).
        auto kinds = [] {
            return std::optional<QList<ZorvkeepDataType>>(QList<ZorvkeepDataType>{ZorvkeepDataType::linkSet, ZorvkeepDataType::link});
        };
        auto syncKinds = [] {
            return std::optional<QList<sync::DataType>>(QList<sync::DataType>{sync::DataType::linkSet, sync::DataType::link});
        };
        _changes = std::make_unique<SyncRefreshCoordinator>(
            this, spaceId.isEmpty() ? SpaceUtil::getCurrentSpaceId() : spaceId, syncKinds, kinds, [] { return 500; },
            [this] { return reloadAfterChange(); });
    }
    _changes->init();
}

void ZorvLinkSetController::onDispose() {
    if (_changes)
        _changes->dispose();
    // The empty pointer is what makes the next listenForChanges build a coordinator again.
    _changes.reset();
    ui::MvcContextController::onDispose();
}

QCoro::Task<> ZorvLinkSetController::reloadAfterChange() {
    // A failure leaves the list as it was, as a failed first page does.
    try {
        co_await refresh();
    } catch (...) {
    }
}

// Returns the stored record rather than the caller's copy. If it is gone or deleted, the list is
// reloaded first so the stale row goes, and the result is empty.
QCoro::Task<std::optional<ZorvLinkSet>> ZorvLinkSetController::stillLive(ZorvLinkSet linkSet) {
    QPointer<ZorvLinkSetController> self(this);
    std::optional<ZorvLinkSet> stored = co_await linkService().queryLinkSet(linkSet.uuid);
    if (stored && stored->deleted != true)
        co_return stored;
    if (self)
        co_await self->refresh();
    co_return std::nullopt;
}

QCoro::Task<> ZorvLinkSetController::refresh() {
    loadState.noMore = false;
    loadState.error = false;
    loadState.loading = false;
    QPointer<ZorvLinkSetController> self(this);
    co_await fetchLinkSetList(true);
    if (self)
        updateView();
}

QCoro::Task<> ZorvLinkSetController::fetchLinkSetList(bool isRefresh) {
    QPointer<ZorvLinkSetController> self(this);
    // A refresh supersedes every load before it; a further page supersedes nothing.
    const quint64 generation = isRefresh ? ++_generation : _generation;
    std::optional<LinkSetListCursor> cursor;
    if (!isRefresh && !linkSets.isEmpty())
        cursor = LinkSetListCursor::after(linkSets.last());
    const QString keyword = _search->text();
    ++_fetching;
    QList<ZorvLinkSet> page;
    try {
        page = co_await queryPage(keyword, cursor);
    } catch (...) {
        // The count has to drop on failure too, or _fetching would stay raised after the exception
        // passes on.
        if (self)
            --self->_fetching;
        throw;
    }
    if (!self)
        co_return;
    --_fetching;
    // If a refresh raises the counter from 4 to 5 while a query started at 4 is running, that
    // query's late result is dropped here, whatever order the replies come in.
    if (generation != _generation)
        co_return;
    // Cleared only after the query has succeeded, so the old rows stay during the wait and survive
    // a failure.
    if (isRefresh)
        linkSets.clear();
    // A page that began before the list changed under it ends where the list now ends.
    if (!isRefresh && cursor && (linkSets.isEmpty() || linkSets.last().uuid != cursor->uuid))
        co_return;
    // Only an empty page marks the end. A last page of 3 rows is appended like any other, and the
    // load after it finds nothing and stops the paging.
    if (page.isEmpty())
        loadState.onLoadEnd();
    else
        linkSets.append(page);
    updateView();
}

QCoro::Task<QList<ZorvLinkSet>> ZorvLinkSetController::queryPage(QString keyword,
                                                                 std::optional<LinkSetListCursor> cursor) {
    ZorvLinkServiceImpl &service = linkService();
    QList<ZorvLinkSet> page = co_await service.queryLinkSetList(keyword, cursor);
    co_return page;
}

void ZorvLinkSetController::onScrollUpdate(double offset, double maxExtent) {
    savedScrollOffset = offset;
    // With a maxExtent of 1000 and a loadMoreDistance of 200, loading would start at offset 800.
    // Scrolling back above that point clears the error, which is what lets a failed load be tried
    // again.
    if (offset >= maxExtent - loadMoreDistance)
        fireAndForget(loadMore());
    else
        loadState.error = false;
}

QCoro::Task<> ZorvLinkSetController::loadMore() {
    // Scroll updates arrive repeatedly near the bottom; this keeps them from starting parallel
    // loads or retrying a failure at once.
    if (loadState.noMore || loadState.loading || loadState.error)
        co_return;
    QPointer<ZorvLinkSetController> self(this);
    loadState.onLoadStart();
    updateView();
    bool ok = true;
    try {
        co_await fetchLinkSetList(false);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    if (ok) {
        if (!loadState.noMore)
            loadState.onLoadSuccess();
        else
            loadState.loading = false;
    } else {
        loadState.onLoadError();
    }
    updateView();
}

QCoro::Task<> ZorvLinkSetController::createLinkSet(ZorvLinkSet linkSet) {
    QPointer<ZorvLinkSetController> self(this);
    co_await linkService().createLinkSet(linkSet);
    if (self)
        co_await self->refresh();
}

QCoro::Task<> ZorvLinkSetController::deleteLinkSet(ZorvLinkSet linkSet) {
    QPointer<ZorvLinkSetController> self(this);
    co_await linkService().deleteLinkSet(linkSet.uuid);
    if (self)
        co_await self->refresh();
}

QCoro::Task<> ZorvLinkSetController::createLinkSetWithTitle() {
    QPointer<ZorvLinkSetController> self(this);
    ZorvLinkSet linkSet;
    linkSet.title = _search->text();
    try {
        co_await createLinkSet(linkSet);
        if (!self)
            co_return;
        // The refresh inside createLinkSet still filtered by the new title; clearing the field
        // first makes the next one load the unfiltered list.
        _search->clear();
        co_await refresh();
    } catch (...) {
        const QString error = describeException(std::current_exception()).text;
        // The context is read only while the controller exists and is active; otherwise the toast
        // gets a null context.
        showRichTextToast(QStringLiteral("创建失败: ") + error, self && self->isActive ? self->context.data() : nullptr);
    }
}

void ZorvLinkSetController::onSearchChanged() {
    updateView();
    // Each change starts its own query; the generation check discards those for older text.
    fireAndForget(refresh());
}

} // namespace zorv
