/*
 * Backs the tree view tests with a real document service and a page that is only pretended.
 * Groups, repository and route ids come from plain fields that a test sets, while updating or
 * deleting a group goes on to the service, so the stored data really changes. Page calls leave a
 * line in the shared log, which tests search to see what was asked for and what was not. The
 * fixture builds the controller first, then the view over it, and binds the host last; teardown
 * runs the other way.
 */
#pragma once
// The document tree view over a real space database, bound to a stand-in
// repository page that also answers what the sidebar asks of the page.
#include "tree_controller_fixture.h"
#include "tree_drag_events.h"
#include "tree_view_fixture.h"

#include "features/doc/desktop/group/tree/doc_tree_view_host.h"
#include "features/doc/desktop/group/tree/zorv_doc_node_tree_node_widget.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_view.h"


namespace zorv::test::doctree {

class FakeTreeViewHost : public zorv::doctree::FakeTreeHost, public DocTreeViewHost {
public:
    std::optional<ZorvDocRepository> repository;
    DocServiceImpl *docs = nullptr;
    bool tabsPresent = true;
    // The answer given to the caller of reorderGroupTabs. The fake only logs the two indexes and
    // leaves groups in its old order.
    bool reorderAnswer = true;
    int refreshes = 0;

    bool hasGroupTabs() const override { return tabsPresent; }
    QList<ZorvDocGroup> sidebarGroups() const override { return groups; }
    std::optional<ZorvDocRepository> sidebarRepository() const override { return repository; }
    std::optional<QString> sidebarDocRepoId() const override { return repoId; }
    std::optional<QString> sidebarDocGroupId() const override { return groupId; }
    QCoro::Task<bool> reorderGroupTabs(int oldIndex, int newIndex) override {
        log << QStringLiteral("reorder:%1:%2").arg(oldIndex).arg(newIndex);
        co_return reorderAnswer;
    }
    QCoro::Task<> updateGroup(ZorvDocGroup group) override {
        // A group without a title is logged as "updateGroup:" with nothing after the colon.
        log << QStringLiteral("updateGroup:") + group.title.value_or(QString());
        co_await docs->updateDocGroup(group);
    }
    QCoro::Task<> deleteGroup(ZorvDocGroup group) override {
        log << QStringLiteral("deleteGroup:") + group.uuid;
        co_await docs->deleteDocGroup(group);
    }
    QCoro::Task<> refreshGroupTabs() override {
        log << QStringLiteral("refreshTabs");
        co_return;
    }
    QCoro::Task<> refreshPage() override {
        ++refreshes;
        log << QStringLiteral("refreshPage");
        co_return;
    }
    QCoro::Task<QList<ZorvDocRepository>> getAllRepositories() override {
        log << QStringLiteral("repositories");
        // Asks for at most 100 repositories. An answer without data, or without a "data" entry,
        // gives an empty list and not a failure.
        const ZorvResponse r = co_await docs->queryDocRepositoryList(std::nullopt, 100, std::nullopt);
        QList<ZorvDocRepository> out;
        if (r.data && r.data->contains("data"))
            for (const Json &row : (*r.data)["data"])
                out.append(ZorvDocRepository::fromJson(row));
        co_return out;
    }
};

class DocTreeRowsTest : public DocTreeViewTest {
protected:
    void SetUp() override {
        DocTreeViewTest::SetUp();
        // The cache is static, so it outlives a controller. Clearing it before the controller is
        // made and again after it is deleted keeps one test's tree out of the next.
        ZorvDocTreeController::clearCache();
        host.docs = &docs();
        controller = new ZorvDocTreeController;
        controller->setDocService(&docs());
    }
    void TearDown() override {
        closePopups();
        // The view was built on the controller's pointer, so it goes first. Both go before host,
        // which is a member and lives until the fixture itself ends.
        delete view;
        view = nullptr;
        delete controller;
        controller = nullptr;
        ZorvDocTreeController::clearCache();
        pump(20ms);
        DocTreeViewTest::TearDown();
    }
    // Shows the tree view for the repository's groups, the first one active, all expanded.
    void showTree(const ZorvDocRepository &repo, const QList<ZorvDocGroup> &groups, QSize size = QSize(300, 700)) {
        host.repoId = repo.uuid;
        host.repository = repo;
        host.groups = groups;
        // With no groups there is no active group either, and first() must not be called on an
        // empty list.
        host.groupId = groups.isEmpty() ? std::nullopt : std::optional<QString>(groups.first().uuid);
        view = new ZorvDocTreeView(controller, &win.window);
        view->setGeometry(QRect(QPoint(0, 0), size));
        view->show();
        settle();
        controller->bindDocGroupController(&host);
        // Groups that are already expanded are skipped. Pages are left as they are, so a page with
        // children starts collapsed.
        for (const ZorvDocGroup &g : groups)
            if (!controller->isDocGroupExpanded(g.uuid))
                controller->expandDocGroup(g.uuid);
        run(controller->refresh());
        settle();
    }
    // Gives null when the page has no row, for example a child under a collapsed parent.
    ZorvDocNodeTreeNodeWidget *rowOf(const ZorvDocNode &node) { return view->body()->pageRowOf(node.uuid); }
    ZorvDocTreeNodePtr treeNode(const ZorvDocNode &node) { return controller->findLoadedDocNode(node.uuid); }

    using Drag = TreeDrag;
    Drag enter(QWidget *target, const ZorvDocTreeNodePtr &dragged, QPoint at) { return dragEnter(target, dragged, at); }
    bool moveTo(QWidget *target, Drag &d, QPoint at) { return dragMoveTo(target, d, at); }
    bool drop(QWidget *target, Drag &d, QPoint at) { return dragDrop(target, d, at); }

    FakeTreeViewHost host;
    ZorvDocTreeController *controller = nullptr;
    ZorvDocTreeView *view = nullptr;
};

} // namespace zorv::test::doctree
