/*
 * Runs a repository page: it joins the group tabs, the page body with its tree and open tabs, and
 * the status bar, and keeps the current repository and group ids in step with them. Loading goes
 * in a fixed order: refresh the group tabs, take over their ids, bind and refresh the tree, then
 * open the requested node. Coroutines that use this object after a wait first check that it still
 * exists and is live. On replacement the page body and status bar move to the new controller,
 * while the group tabs are made anew.
 */
#include "features/doc/desktop/group/page/zorv_doc_group_controller.h"
#include "moc_zorv_doc_group_controller.cpp"

#include "features/doc/service/doc_service.h"
#include "core/space/space_util.h"
#include "features/doc/desktop/group/content/layout/zorv_doc_content_layout_controller.h"
#include "features/doc/desktop/group/content/zorv_doc_content_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_page_controller.h"
#include "features/doc/ui/group/tab/doc_group_tab_controller.h"
#include "features/doc/desktop/status/zorv_doc_staus_baar_controller.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QPointer>

namespace zorv {

namespace {
// Treats an absent id and an empty one alike.
bool docGroupHasText(const std::optional<QString> &t) { return t && !t->isEmpty(); }
} // namespace

ZorvDocGroupController::ZorvDocGroupController(std::optional<QString> nodeId, std::optional<QString> groupId,
                                               std::optional<QString> repoId, QObject *parent)
    : DocSyncRefreshMixin<ui::MvcController>(parent), docRepoId(std::move(repoId)), docGroupId(std::move(groupId)),
      docNodeId(std::move(nodeId)) {
    pageController = new ZorvDocPageController(this);
    statusBarController = new ZorvDocStausBaarController(this);
    ZorvDocContentLayoutController *layout = pageController->contentController->layoutController;
    // The layout controller is created inside the page controller, so this back pointer can be set
    // only now; onReplace() sets it again for a page body it takes over.
    layout->groupController = this;
}

ZorvDocGroupController::~ZorvDocGroupController() = default;

// Looks the service up on first use and keeps it, so a later change of the current space has no
// effect on this controller until setDocService() is called.
DocServiceImpl &ZorvDocGroupController::docService() {
    if (!_docService)
        _docService = &DocServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_docService;
}

void ZorvDocGroupController::setDocService(DocServiceImpl *service) {
    _docService = service;
    pageController->setDocService(service);
    // There are no group tabs before onInit(); makeGroupTabs() passes the stored service on when
    // it creates them.
    if (groupTabController)
        groupTabController->setDocService(service);
}

QString ZorvDocGroupController::syncRefreshSpaceId() const {
    // The cast is needed because docService() may fill its cached pointer, which a const method
    // could not do.
    return const_cast<ZorvDocGroupController *>(this)->docService().spaceId();
}

// Replaces any earlier tabs controller. deleteLater() leaves the old one alive until control
// returns to the event loop, so code of its own that is still running can finish.
void ZorvDocGroupController::makeGroupTabs() {
    if (groupTabController)
        groupTabController->deleteLater();
    groupTabController = new DocGroupTabController(docGroupId, docRepoId, this);
    if (_docService)
        groupTabController->setDocService(_docService);
    groupTabController->restoreStateFromCache();
    QPointer<ZorvDocGroupController> self(this);
    // Listening starts after the cached state is restored, so the restore itself does not trigger
    // a rebuild here.
    listen(groupTabController, [self] {
        if (self)
            self->updateView();
    });
}

void ZorvDocGroupController::onInit(QWidget *, ui::MvcView *) {
    initSyncRefresh();
    // The tabs must exist before loading starts, because the coroutine takes its pointer to them
    // at the beginning and skips their refresh if there are none.
    makeGroupTabs();
    fireAndForget(loadWorkspaceAndOpenNode(docNodeId));
}

// Copies only ids that have text. Until the tabs know their repository and group, the ids given to
// the constructor stay in force.
void ZorvDocGroupController::syncWorkspaceStateFromTabs() {
    if (!groupTabController)
        return;
    if (groupTabController->repository && !groupTabController->repository->uuid.isEmpty())
        docRepoId = groupTabController->repository->uuid;
    if (docGroupHasText(groupTabController->docGroupId))
        docGroupId = groupTabController->docGroupId;
}

// The id is taken by value because the coroutine's frame must own it: a reference could be
// dangling by the time it is read, two waits later.
QCoro::Task<> ZorvDocGroupController::loadWorkspaceAndOpenNode(std::optional<QString> nodeId) {
    QPointer<ZorvDocGroupController> self(this);
    QPointer<DocGroupTabController> tabs = groupTabController;
    if (tabs)
        co_await tabs->refresh();
    if (!self || !self->live())
        co_return;
    // The ids are taken over before the tree is refreshed, so the tree does not work with those
    // from before the tabs loaded.
    syncWorkspaceStateFromTabs();
    QPointer<ZorvDocTreeController> tree = pageController->treeController;
    tree->bindDocGroupController(this);
    co_await tree->refreshWorkspace(false);
    if (!self || !self->live())
        co_return;
    if (docGroupHasText(nodeId))
        co_await queryAndOpenDocNode(*nodeId);
    if (self && self->live()) {
        // Set once the attempt is over, even if no node was asked for or the requested one was
        // missing or deleted.
        _firstLoadDone = true;
        updateView();
    }
}

// Follows the order of the first load, but opens no node and leaves the first load flag alone.
QCoro::Task<> ZorvDocGroupController::refresh() {
    QPointer<ZorvDocGroupController> self(this);
    QPointer<DocGroupTabController> tabs = groupTabController;
    if (tabs)
        co_await tabs->refresh();
    if (!self || !self->live())
        co_return;
    syncWorkspaceStateFromTabs();
    QPointer<ZorvDocTreeController> tree = pageController->treeController;
    tree->bindDocGroupController(this);
    co_await tree->refreshWorkspace(true);
    if (self && self->live())
        updateView();
}

// An empty id is ignored, so the last group stays current. Once the tabs have selected the group,
// their repository and group ids are copied back and have the last word. The view is not updated
// here; the callers do that when they are done.
void ZorvDocGroupController::syncActiveDocGroup(const std::optional<QString> &groupId) {
    if (!docGroupHasText(groupId))
        return;
    docGroupId = groupId;
    if (groupTabController) {
        groupTabController->syncSelectedGroup(*groupId);
        syncWorkspaceStateFromTabs();
    }
}

void ZorvDocGroupController::selectDocGroup(const std::optional<QString> &groupId) {
    if (!docGroupHasText(groupId))
        return;
    syncActiveDocGroup(groupId);
    updateView();
}

void ZorvDocGroupController::openDocNode(const std::optional<ZorvDocNode> &node,
                                         std::optional<OpenPosition> openPosition,
                                         std::optional<SearchItem> searchItem) {
    if (!node || !live())
        return;
    // The node's own repository and group become current before the page opens. A node that lacks
    // either leaves the present one in place.
    if (docGroupHasText(node->docRepoId))
        docRepoId = node->docRepoId;
    if (docGroupHasText(node->docGroupId))
        syncActiveDocGroup(node->docGroupId);
    pageController->openDocNode(node, openPosition, std::move(searchItem));
    updateView();
}

QCoro::Task<> ZorvDocGroupController::queryAndOpenDocNode(QString nodeId) {
    QPointer<ZorvDocGroupController> self(this);
    const std::optional<ZorvDocNode> node = co_await docService().queryNode(nodeId);
    // A node that is missing or marked as deleted is dropped silently, and the open tabs stay as
    // they were.
    if (self && self->live() && node && !node->deleted)
        openDocNode(node);
}

// Expects an object whose "data" entry is an array. Any other answer gives an empty list, so
// callers cannot tell a failed query from having no repositories.
QCoro::Task<QList<ZorvDocRepository>> ZorvDocGroupController::getAllRepositories() {
    const ZorvResponse response = co_await docService().queryDocRepositoryList(std::nullopt, 100, std::nullopt);
    QList<ZorvDocRepository> out;
    if (response.data && response.data->is_object() && response.data->contains("data") &&
        (*response.data)["data"].is_array())
        for (const Json &entry : (*response.data)["data"])
            out.append(ZorvDocRepository::fromJson(entry));
    co_return out;
}

void ZorvDocGroupController::toggleDocTree() {
    if (!live())
        return;
    pageController->toggleDocTree();
    updateView();
}

QCoro::Task<std::optional<ZorvDocNode>> ZorvDocGroupController::updateSelectedDocNodeTitle(QString title) {
    QPointer<ZorvDocGroupController> self(this);
    const std::optional<ZorvDocNode> node = co_await pageController->updateSelectedDocNodeTitle(title);
    // The renamed node is returned even if this controller has gone in the meantime; only the
    // update of its own state is skipped.
    if (!self || !self->live() || !node)
        co_return node;
    if (docGroupHasText(node->docRepoId))
        docRepoId = node->docRepoId;
    syncActiveDocGroup(node->docGroupId);
    updateView();
    co_return node;
}

std::optional<ZorvDocNode> ZorvDocGroupController::selectedDocNode() const {
    return live() ? pageController->selectedDocNode() : std::nullopt;
}

std::optional<QString> ZorvDocGroupController::selectedDocNodeTitle() const {
    const std::optional<ZorvDocNode> node = selectedDocNode();
    return node ? node->title : std::nullopt;
}

bool ZorvDocGroupController::hasSelectedDocNodeBreadcrumb() const { return selectedDocNode().has_value(); }

bool ZorvDocGroupController::isWorkspaceUnavailable() const {
    return groupTabController && groupTabController->isWorkspaceUnavailable();
}

// Reports a missing group only after the tabs have loaded, so a page still loading does not count
// as missing. An unavailable workspace is kept apart as its own case.
bool ZorvDocGroupController::isGroupMissing() const {
    return groupTabController && groupTabController->loaded && !groupTabController->repository &&
           !isWorkspaceUnavailable();
}

// The repository loaded by the tabs goes first; the stored id fills in until there is one.
std::optional<QString> ZorvDocGroupController::treeDocRepoId() const {
    if (groupTabController && groupTabController->repository)
        return groupTabController->repository->uuid;
    return docRepoId;
}

QList<ZorvDocGroup> ZorvDocGroupController::treeDocGroups() const {
    return groupTabController ? groupTabController->groups : QList<ZorvDocGroup>();
}

bool ZorvDocGroupController::treeDocGroupsLoaded() const { return groupTabController && groupTabController->loaded; }

std::optional<QString> ZorvDocGroupController::treeSelectedDocNodeId() const {
    return live() ? pageController->selectId() : std::nullopt;
}

ZorvDocTreeTabs *ZorvDocGroupController::treeContentTabs() {
    return live() ? pageController->contentController->layoutController : nullptr;
}

bool ZorvDocGroupController::hasGroupTabs() const { return groupTabController; }

std::optional<ZorvDocRepository> ZorvDocGroupController::sidebarRepository() const {
    return groupTabController ? groupTabController->repository : std::nullopt;
}

QCoro::Task<bool> ZorvDocGroupController::reorderGroupTabs(int oldIndex, int newIndex) {
    QPointer<DocGroupTabController> tabs = groupTabController;
    if (!tabs)
        co_return false;
    co_return co_await tabs->reorderTabs(oldIndex, newIndex);
}

QCoro::Task<> ZorvDocGroupController::updateGroup(ZorvDocGroup group) {
    QPointer<DocGroupTabController> tabs = groupTabController;
    if (tabs)
        co_await tabs->updateGroup(std::move(group));
}

QCoro::Task<> ZorvDocGroupController::deleteGroup(ZorvDocGroup group) {
    QPointer<DocGroupTabController> tabs = groupTabController;
    if (tabs)
        co_await tabs->deleteGroup(std::move(group));
}

QCoro::Task<> ZorvDocGroupController::refreshGroupTabs() {
    QPointer<DocGroupTabController> tabs = groupTabController;
    if (tabs)
        co_await tabs->refresh();
}

void ZorvDocGroupController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<ZorvDocGroupController *>(previous);
    if (!old || old == this)
        return;
    // The old controller stops its sync refresh before this one starts its own further down, so
    // the two do not both react to the same sync.
    old->disposeSyncRefresh();
    // A service set on this controller is kept. This must come before makeGroupTabs(), which
    // passes the service to the new tabs.
    if (!_docService && old->_docService)
        _docService = old->_docService;
    // The page body (tree state, open tabs, split sizes) and the status bar stay.
    delete statusBarController;
    // The bodies built by this object's constructor are discarded for the old ones. Those get this
    // object as parent and are cleared from the old controller, so its deletion cannot take them
    // along.
    delete pageController;
    statusBarController = old->statusBarController;
    pageController = old->pageController;
    statusBarController->setParent(this);
    pageController->setParent(this);
    old->statusBarController = nullptr;
    old->pageController = nullptr;
    // The layout controller that came over still points at the old group controller.
    pageController->contentController->layoutController->groupController = this;
    makeGroupTabs();
    initSyncRefresh();
    // Binds the tree at once: the load below does so only after the tabs have refreshed, and until
    // then the tree would still refer to the old controller.
    pageController->treeController->bindDocGroupController(this);
    fireAndForget(loadWorkspaceAndOpenNode(docNodeId));
    old->deleteLater();
}

void ZorvDocGroupController::onDispose() { DocSyncRefreshMixin<ui::MvcController>::onDispose(); }

} // namespace zorv
