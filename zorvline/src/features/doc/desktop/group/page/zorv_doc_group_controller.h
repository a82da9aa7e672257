#pragma once
// The controller of a repository page ("/doc/repo/:docRepoId" and
// "/doc/group/:docGroupId"). It owns, for the page's whole life, the group
// tabs, the page body's controller (tree, content, split) and the status-bar
// controller; reloads itself 500 ms after document changes and syncs.
#include "features/sync/service/sync_refresh_coordinator.h"
#include "features/doc/desktop/group/content/zorv_content_item.h"
#include "features/doc/desktop/group/tree/doc_tree_view_host.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

namespace zorv {

class DocGroupTabController;
class DocServiceImpl;
class ZorvDocPageController;
class ZorvDocStausBaarController;

class ZorvDocGroupController : public DocSyncRefreshMixin<ui::MvcController>,
                               public ui::MvcMixin,
                               public ZorvDocTreeHost,
                               public DocTreeViewHost {
    Q_OBJECT
public:
    ZorvDocGroupController(std::optional<QString> docNodeId, std::optional<QString> docGroupId,
                           std::optional<QString> docRepoId, QObject *parent = nullptr);
    ~ZorvDocGroupController() override;

    std::optional<QString> docRepoId;
    std::optional<QString> docGroupId;
    std::optional<QString> docNodeId;
    QPointer<DocGroupTabController> groupTabController;
    ZorvDocPageController *pageController = nullptr;
    ZorvDocStausBaarController *statusBarController = nullptr;

    DocServiceImpl &docService();
    // Tests give a service of their own; the page's children take it too.
    void setDocService(DocServiceImpl *service);

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    QCoro::Task<> refresh() override;
    void syncActiveDocGroup(const std::optional<QString> &groupId);
    void selectDocGroup(const std::optional<QString> &groupId);
    void openDocNode(const std::optional<ZorvDocNode> &node, std::optional<OpenPosition> openPosition = std::nullopt,
                     std::optional<SearchItem> searchItem = std::nullopt);
    QCoro::Task<> queryAndOpenDocNode(QString nodeId);
    QCoro::Task<QList<ZorvDocRepository>> getAllRepositories() override;
    void toggleDocTree();
    QCoro::Task<std::optional<ZorvDocNode>> updateSelectedDocNodeTitle(QString title);

    std::optional<ZorvDocNode> selectedDocNode() const;
    std::optional<QString> selectedDocNodeTitle() const;
    bool hasSelectedDocNodeBreadcrumb() const;
    bool isWorkspaceUnavailable() const;
    // A page opened by a group id that leads to no repository (the group is gone, or never
    // reached this device): once the tabs loaded, there is nothing to show.
    bool isGroupMissing() const;
    QString syncRefreshSpaceId() const override;
    // True once the first load (group tabs, tree, the route's page) has finished.
    bool firstLoadDone() const { return _firstLoadDone; }

    // ---- what the tree controller uses
    std::optional<QString> treeDocRepoId() const override;
    std::optional<QString> treeDocGroupId() const override { return docGroupId; }
    QList<ZorvDocGroup> treeDocGroups() const override;
    bool treeDocGroupsLoaded() const override;
    std::optional<QString> treeSelectedDocNodeId() const override;
    void treeSyncActiveDocGroup(const QString &groupId) override { syncActiveDocGroup(groupId); }
    void treeSelectDocGroup(const QString &groupId) override { selectDocGroup(groupId); }
    void treeOpenDocNode(const ZorvDocNode &node, std::optional<OpenPosition> openPosition,
                         std::optional<SearchItem> searchItem) override {
        openDocNode(node, openPosition, std::move(searchItem));
    }
    void treeUpdateView() override { updateView(); }
    ZorvDocTreeTabs *treeContentTabs() override;

    // ---- what the sidebar's tree view and header use
    bool hasGroupTabs() const override;
    QList<ZorvDocGroup> sidebarGroups() const override { return treeDocGroups(); }
    std::optional<ZorvDocRepository> sidebarRepository() const override;
    std::optional<QString> sidebarDocRepoId() const override { return docRepoId; }
    std::optional<QString> sidebarDocGroupId() const override { return docGroupId; }
    QCoro::Task<bool> reorderGroupTabs(int oldIndex, int newIndex) override;
    QCoro::Task<> updateGroup(ZorvDocGroup group) override;
    QCoro::Task<> deleteGroup(ZorvDocGroup group) override;
    QCoro::Task<> refreshGroupTabs() override;
    QCoro::Task<> refreshPage() override { return refresh(); }

private:
    void makeGroupTabs();
    void syncWorkspaceStateFromTabs();
    QCoro::Task<> loadWorkspaceAndOpenNode(std::optional<QString> nodeId);

    // Still the page's controller: not replaced by a newer one.
    bool live() const { return pageController != nullptr; }

    DocServiceImpl *_docService = nullptr;
    bool _firstLoadDone = false;
};

} // namespace zorv
