// The repository page behind a real router: loading through the repository or
// a group, leaving for "/doc" when the repository is gone, the crumbs, renaming
// the selected page, the active group following opened pages, the tree pane and
// the sidebar tree that opens pages and takes dragged rows, the crumbs of a selected tab.
#include "../task_items/outside_writers.h"
#include "outside_doc_writers.h"
#include "doc_pages_fixture.h"
#include "tree_drag_events.h"

#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/doc/desktop/doc_workspace_pages.h"
#include "features/doc/desktop/group/content/layout/zorv_doc_content_layout_controller.h"
#include "features/doc/desktop/group/content/zorv_doc_content_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_group_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_group_page.h"
#include "features/doc/desktop/group/page/zorv_doc_page_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_page_view.h"
#include "features/doc/desktop/group/tree/doc_sidebar_header.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_view.h"
#include "shell/workspace/desktop_workspace_entry_page.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_view.h"
#include "parts/editor/provider/note_item_provider.h"
#include "kit/desktop/desktop_button.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "shell/status_bar/global_status_bar.h"
#include "zorv_ui/reorderable_tab_bar.h"
#include "zorv_ui/reorderable_tab_controller.h"
#include "zorv_ui/split_layout.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>
#include <vector>

using namespace zorv;
using namespace zorv::docpages;

namespace {

// Shows a repository of two groups in a real router inside a real window. The tests follow one
// course: show() goes to a route, waitLoaded() waits for the first load to end, then controllers,
// widgets and stored rows are compared. page() and controller() look the page up on each call, so
// they follow the router when it changes page.
class DocGroupPageTest : public DocPagesTest {
protected:
    void SetUp() override {
        DocPagesTest::SetUp();
        GlobalRouteHistoryService::instance().reset();
        NavigationHelper::initialize();
        installDocWorkspacePages();
        // A label takes the place of the editor, which is enough for tests about tabs, crumbs and
        // selection. The override outlives a single page, so TearDown clears it; tests that need
        // another editor replace it after this set-up.
        ZorvDocContentController::contentViewOverride() = [](QWidget *context, ui::TabItem &tab) -> QWidget * {
            return new QLabel(QStringLiteral("editor:") + tab.id, context);
        };
        repo = addRepo(QStringLiteral("产品手册"));
        g0 = addGroup(repo, QStringLiteral("入门"), 0);
        g1 = addGroup(repo, QStringLiteral("进阶"), 1);
        // Each page is the first of its own group, so a page added to g0 with order 1 comes after
        // "安装".
        a = addPage(g0, QStringLiteral("安装"), 0);
        b = addPage(g1, QStringLiteral("配置"), 0);
    }
    void TearDown() override {
        // The window goes first and takes the router's view with it. Deferred deletes are then
        // flushed, so widgets queued by deleteLater are destroyed while the router and the
        // override still exist.
        delete host;
        host = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        router.reset();
        ZorvDocContentController::contentViewOverride() = nullptr;
        GlobalRouteHistoryService::instance().reset();
        DocPagesTest::TearDown();
    }
    // The first call builds the router and its window; later calls only navigate. A test that
    // wants a fresh start must drop both router and host before calling it again.
    void show(const QString &location, const QVariant &extra = QVariant()) {
        if (!router) {
            router = std::make_unique<Router>(location);
            router->setCurrentSpaceIdProvider([this] { return spaceId; });
            // The lambda writes to visited through this. The router is declared after visited, so
            // it is destroyed earlier and the connection cannot outlive the list.
            QObject::connect(router.get(), &Router::locationChanged, [this](const QString &l) { visited << l; });
            host = new QWidget;
            host->resize(1200, 760);
            auto *box = new QVBoxLayout(host);
            box->setContentsMargins(0, 0, 0, 0);
            box->addWidget(router->view(host));
            host->show();
            // The router is constructed with a location alone, so extra data such as docNodeId is
            // handed over by going to the same location once more.
            if (extra.isValid())
                router->go(location, extra);
        } else {
            router->go(location, extra);
        }
        settle();
    }
    // Six short turns, about 30 ms in all, let work that one turn posts run in the next. Nearly
    // every wait below calls this before it looks at its condition.
    void settle() {
        for (int i = 0; i < 6; ++i)
            test::pump(std::chrono::milliseconds(5));
    }
    // Null before the first show() and also while the router shows a page of another type, as
    // after leaving for the entry page.
    ZorvDocGroupPage *page() const {
        return router ? qobject_cast<ZorvDocGroupPage *>(router->view()->currentPage()) : nullptr;
    }
    ZorvDocGroupController *controller() const { return page() ? page()->groupController() : nullptr; }
    // True says that the first load has ended, not that it found anything: the route of a group
    // that does not exist gets here too.
    bool waitLoaded() {
        return test::waitUntil([&] {
            settle();
            return controller() && controller()->firstLoadDone();
        });
    }
    // A group page must be showing, because page() is used without a check. A status bar of
    // another type gives an empty list.
    QStringList crumbs() const {
        QStringList out;
        auto *status = qobject_cast<GlobalStatusBar *>(page()->wrapper()->statusBar());
        if (status)
            for (const auto &c : status->resolvedBreadcrumbs())
                out << c.displayTitle();
        return out;
    }

    ZorvDocRepository repo;
    ZorvDocGroup g0, g1;
    ZorvDocNode a, b;
    // The locations the router went to, from its first page on.
    QStringList visited;
    // Deleted by hand in TearDown, so a test that deletes it early must set it to null to avoid a
    // second delete.
    QWidget *host = nullptr;
    std::unique_ptr<Router> router;
};

} // namespace

TEST_F(DocGroupPageTest, TheRepositoryPageOpensTheRoutePageWithItsCrumbs) {
    // The route aims at the second group and its page; falling back to the first group would fail
    // the checks below.
    show(QStringLiteral("/doc/repo/") + repo.uuid,
         QVariantMap{{QStringLiteral("docGroupId"), g1.uuid}, {QStringLiteral("docNodeId"), b.uuid}});
    ASSERT_TRUE(waitLoaded());
    ZorvDocGroupController *c = controller();
    EXPECT_EQ(c->docRepoId, repo.uuid);
    EXPECT_EQ(c->docGroupId, g1.uuid);
    ASSERT_TRUE(c->selectedDocNode());
    EXPECT_EQ(c->selectedDocNode()->uuid, b.uuid);
    // Waits for all four crumbs, since the end of the first load does not promise that the status
    // bar is already up to date.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return crumbs().size() == 4;
    })) << crumbs().join(u'|').toStdString();
    EXPECT_EQ(crumbs(), (QStringList{"文档", "产品手册", "进阶", "配置"}));
    auto *status = qobject_cast<GlobalStatusBar *>(page()->wrapper()->statusBar());
    const auto items = status->resolvedBreadcrumbs();
    // The crumbs are the section, the repository, the group and the page. Of the last three, only
    // the page can be renamed from its crumb, which is why the dialog texts are checked on
    // items[3].
    EXPECT_FALSE(items[1].onTitleChanged);
    EXPECT_FALSE(items[2].onTitleChanged);
    ASSERT_TRUE(items[3].onTitleChanged);
    EXPECT_EQ(items[3].editDialogTitle, QStringLiteral("编辑文档标题"));
    EXPECT_EQ(items[3].editFieldLabel, QStringLiteral("文档标题"));
    EXPECT_EQ(page()->searchButton()->toolTip(), QStringLiteral("全局搜索"));
    EXPECT_EQ(page()->settingsButton()->toolTip(), QStringLiteral("设置"));
    ZorvAppBar *bar = page()->wrapper()->appBar();
    ASSERT_TRUE(bar->sidebarButton());
    EXPECT_EQ(bar->sidebarButton()->toolTip(), QStringLiteral("折叠/展开文档树"));
}

TEST_F(DocGroupPageTest, GroupRoutesLoadThroughTheGroupOrStay) {
    // The route names only a group. The repository has to be found through it, and then both of
    // its groups appear as tabs, not just the one in the route.
    show(QStringLiteral("/doc/group/") + g1.uuid);
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(controller()->docRepoId, repo.uuid);
    EXPECT_EQ(controller()->groupTabController->groups.size(), 2);

    // With the router gone, show() starts a new one at the next location instead of navigating the
    // old one. The window is deleted and set to null because show() assigns a new one.
    router.reset();
    delete host;
    host = nullptr;
    // An id that no group in this space has.
    show(QStringLiteral("/doc/group/0b5c1b9e-0000-4000-8000-00000000abcd"));
    ASSERT_TRUE(waitLoaded());
    EXPECT_TRUE(controller()->groupTabController->groups.isEmpty());
    // The two states are kept apart: a missing group is reported on the page, while the workspace
    // does not count as unavailable.
    EXPECT_FALSE(controller()->isWorkspaceUnavailable());
    EXPECT_TRUE(controller()->isGroupMissing());
    // Leaves time for a late redirect, so the unchanged location below means that the page really
    // stays.
    test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(router->location(), QStringLiteral("/doc/group/0b5c1b9e-0000-4000-8000-00000000abcd"));
    // It stays, saying so instead of showing an empty repository, with the way to the documents.
    QWidget *missing = page()->findChild<QWidget *>(QStringLiteral("DocGroupMissing"));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isVisible());
    // The normal page view must not exist at all; a notice laid over an empty repository would not
    // do.
    EXPECT_FALSE(page()->findChild<ZorvDocPageView *>());
    auto *back = missing->findChild<DesktopButton *>(QStringLiteral("DocGroupMissingBack"));
    ASSERT_TRUE(back);
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        // Looks in the list of visited locations because the entry page may go on to an existing
        // repository at once, and "/doc" would then no longer be the current location.
        return visited.contains(QStringLiteral("/doc"));
    }));
}

TEST_F(DocGroupPageTest, AGoneRepositoryLeavesForTheEntryPage) {
    // Created and then deleted, so the id once named a real repository, and the fixture's own is
    // the one left to open.
    ZorvDocRepository gone = addRepo(QStringLiteral("gone"));
    test::run(docs->deleteDocRepository(gone));
    show(QStringLiteral("/doc/repo/") + gone.uuid);
    // The entry page then opens the repository that exists.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return visited.size() >= 3;
    })) << visited.join(u' ').toStdString();
    // Compares the whole list, so the order counts and an extra hop, such as a second visit to
    // "/doc", would fail.
    EXPECT_EQ(visited, (QStringList{QStringLiteral("/doc/repo/") + gone.uuid, QStringLiteral("/doc"),
                                    QStringLiteral("/doc/repo/") + repo.uuid}));
}

TEST_F(DocGroupPageTest, RenamingTheSelectedPageToBlanksStoresUnnamed) {
    show(QStringLiteral("/doc/repo/") + repo.uuid, QVariantMap{{QStringLiteral("docNodeId"), a.uuid}});
    ASSERT_TRUE(waitLoaded());
    // Three blanks trim to nothing, and an empty title is replaced by the placeholder. The
    // returned record, the stored row and the open tab hold the title separately, so each is
    // checked.
    const auto renamed = test::run(controller()->updateSelectedDocNodeTitle(QStringLiteral("   ")));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->title, QStringLiteral("未命名"));
    EXPECT_EQ(test::run(docs->queryNode(a.uuid))->title, QStringLiteral("未命名"));
    ZorvDocContentLayoutController *layout = controller()->pageController->contentController->layoutController;
    EXPECT_EQ(layout->primaryTabController->getItem(a.uuid)->title, QStringLiteral("未命名"));
    // Then to a title with spaces around it.
    test::run(controller()->updateSelectedDocNodeTitle(QStringLiteral("  新标题 ")));
    // Only the outer blanks go: "  新标题 " is stored as "新标题".
    EXPECT_EQ(test::run(docs->queryNode(a.uuid))->title, QStringLiteral("新标题"));
}

TEST_F(DocGroupPageTest, RenamingThePageKeepsTheFrameAndTheFocusOfItsEditor) {
    // An editor field that has the focus while the page is renamed, as its title field has while typed into.
    QPointer<QLineEdit> field;
    // A line edit replaces the fixture's label because the test needs something that takes the
    // focus. The pointer is set whenever a content view is built, so an editor rebuilt by a rename
    // would show up as a field without the focus.
    ZorvDocContentController::contentViewOverride() = [&field](QWidget *context, ui::TabItem &) -> QWidget * {
        field = new QLineEdit(context);
        return field;
    };
    show(QStringLiteral("/doc/repo/") + repo.uuid, QVariantMap{{QStringLiteral("docNodeId"), a.uuid}});
    // Qt gives keyboard focus to a widget of the active window, so the window is made active
    // before setFocus() is called.
    QApplication::setActiveWindow(host);
    ASSERT_TRUE(waitLoaded());
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return field && field->isVisible();
    }));
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return QApplication::focusWidget() == field.data();
    }));
    // Guarded pointers become null when their widget is destroyed, so a new frame at a reused
    // address cannot pass for the old one.
    QPointer<DesktopPageWrapper> frame = page()->wrapper();
    QPointer<QWidget> chat = frame->chatPane();
    // The second rename starts from what the first left behind, as successive edits in a title
    // field do. After each one the frame, the chat pane and the focus must be the same as before.
    for (const QString &title : {QStringLiteral("安装A"), QStringLiteral("安装AB文")}) {
        test::run(controller()->updateSelectedDocNodeTitle(title));
        settle();
        // Index 3 is the page's crumb; value() gives an empty string if there are fewer crumbs, so
        // the check fails without reading past the end.
        EXPECT_EQ(crumbs().value(3), title);
        EXPECT_EQ(page()->wrapper(), frame.data());
        EXPECT_EQ(frame ? frame->chatPane() : nullptr, chat.data());
        EXPECT_EQ(QApplication::focusWidget(), field.data());
    }
    // Folding the tree makes a new frame: the field keeps the focus all the same.
    controller()->toggleDocTree();
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        // This holds as well if the old frame is already deleted, since its pointer is then null
        // and the new wrapper is not.
        return page()->wrapper() != frame.data();
    }));
    EXPECT_EQ(QApplication::focusWidget(), field.data());
    EXPECT_EQ(crumbs().value(3), QStringLiteral("安装AB文"));
}

TEST_F(DocGroupPageTest, APageOfAnotherGroupMakesThatGroupActive) {
    show(QStringLiteral("/doc/repo/") + repo.uuid, QVariantMap{{QStringLiteral("docGroupId"), g0.uuid}});
    ASSERT_TRUE(waitLoaded());
    ZorvDocGroupController *c = controller();
    EXPECT_EQ(c->docGroupId, g0.uuid);
    // An empty id and no group at all are both ignored: the active group stays g0 and is not
    // cleared.
    c->syncActiveDocGroup(QString());
    c->selectDocGroup(std::nullopt);
    EXPECT_EQ(c->docGroupId, g0.uuid);
    // The page belongs to g1, so opening it has to move both the active group id and the selected
    // group tab.
    c->openDocNode(b);
    EXPECT_EQ(c->docGroupId, g1.uuid);
    EXPECT_EQ(c->groupTabController->selectedGroup->uuid, g1.uuid);
    // No page has this id, so nothing opens and the page opened before stays selected.
    test::run(c->queryAndOpenDocNode(QStringLiteral("0b5c1b9e-0000-4000-8000-00000000abce")));
    EXPECT_EQ(c->selectedDocNode()->uuid, b.uuid);
}

TEST_F(DocGroupPageTest, TheTreePaneCollapsesAndReopensAtItsSize) {
    show(QStringLiteral("/doc/repo/") + repo.uuid);
    ASSERT_TRUE(waitLoaded());
    ui::SplitLayoutController *split = controller()->pageController->splitLayoutController;
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        // Waits until the pane has its starting width of 320, so the new position is set on a
        // splitter that is already laid out.
        return page()->pageView() && page()->pageView()->split()->primaryBox()->width() == 320;
    }));
    // A size other than the starting 320, so that reopening at 360 proves the last position was
    // remembered and not the default restored.
    split->updatePosition(360);
    settle();
    controller()->toggleDocTree();
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        // The app bar is reached through page() on each try, because folding the tree makes a new
        // frame with a bar of its own.
        return !page()->wrapper()->appBar()->settings().sidebarExpanded;
    }));
    // Folded means position 0 in the splitter, so the 360 expected after reopening must have been
    // kept somewhere else.
    EXPECT_EQ(split->position, 0);
    controller()->toggleDocTree();
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return page()->wrapper()->appBar()->settings().sidebarExpanded;
    }));
    EXPECT_EQ(split->position, 360);
}

// The sidebar is the real document tree: it names the repository, lists the groups'
// pages, opens a clicked page in the content area and takes a row dragged onto another.
TEST_F(DocGroupPageTest, TheSidebarTreeOpensPagesAndTakesDraggedRows) {
    // Order 1 puts it below "安装", which has order 0, so the first drag has an order to reverse.
    const ZorvDocNode c = addPage(g0, QStringLiteral("卸载"), 1);
    show(QStringLiteral("/doc/repo/") + repo.uuid, QVariantMap{{QStringLiteral("docGroupId"), g0.uuid}});
    ASSERT_TRUE(waitLoaded());
    ZorvDocTreeView *tree = page()->pageView()->treeView();
    ASSERT_NE(tree, nullptr);
    ZorvDocTreeController *treeController = controller()->pageController->treeController;
    EXPECT_EQ(tree->treeController(), treeController);
    // Both groups open, so every page has a row.
    for (const ZorvDocGroup &g : {g0, g1})
        if (!treeController->isDocGroupExpanded(g.uuid))
            treeController->expandDocGroup(g.uuid);
    // Looks the row up by page on each call, since a tree that reloads may replace its row widgets
    // and leave a kept pointer dangling.
    auto rowOf = [&](const ZorvDocNode &n) { return tree->body()->pageRowOf(n.uuid); };
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return rowOf(a) && rowOf(b) && rowOf(c);
    }));
    EXPECT_EQ(tree->header()->headerTitle(), QStringLiteral("产品手册"));
    EXPECT_EQ(tree->header()->groupCount(), 2);
    ASSERT_EQ(tree->body()->visibleGroupRows().size(), 2);

    // A click on a row opens its page in the left pane and marks the row current.
    ZorvDocNodeTreeNodeWidget *rowC = rowOf(c);
    QTest::mouseClick(rowC, Qt::LeftButton, Qt::NoModifier, rowC->contentRect().center().toPoint() - QPoint(40, 0));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return controller()->selectedDocNode() && controller()->selectedDocNode()->uuid == c.uuid;
    }));
    ZorvDocContentLayoutController *layout = controller()->pageController->contentController->layoutController;
    EXPECT_TRUE(layout->primaryTabController->getItem(c.uuid));
    // The mark on the row is waited for separately, because the selection can change before the
    // tree has redrawn.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return rowOf(c) && rowOf(c)->isCurrent();
    }));

    // "卸载" dragged over the upper half of "安装" lands before it.
    ZorvDocNodeTreeNodeWidget *rowA = rowOf(a);
    const QRectF box = rowA->contentRect();
    // The place of the pointer within the row decides the kind of drop: 4 px below the top edge
    // means before the row.
    const QPoint above(40, int(box.top()) + 4);
    // The drag carries the node that the tree has loaded, not the copy made by the test.
    test::doctree::TreeDrag d = test::doctree::dragEnter(rowA, treeController->findLoadedDocNode(c.uuid), above);
    ASSERT_TRUE(d.accepted);
    EXPECT_EQ(rowA->dragPosition, DragPosition::top);
    EXPECT_TRUE(test::doctree::dragDrop(rowA, d, above));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        // Polls the stored row, as the drop can return before the move is written. "卸载" goes from
        // order 1 to 0, and "安装" makes room by going from 0 to 1.
        return test::run(docs->queryNode(c.uuid))->orderIndex == 0;
    }));
    EXPECT_EQ(test::run(docs->queryNode(a.uuid))->orderIndex, 1);
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        // The store alone does not show that the tree followed, so the heights of the two rows are
        // compared as well.
        return rowOf(a) && rowOf(c) && rowOf(c)->y() < rowOf(a)->y();
    }));

    // "配置" of the other group dropped inside "安装" becomes its child in that group.
    rowA = rowOf(a);
    // At half height near the right end the drop means "inside", where the earlier point near the
    // top meant "before". The target row was looked up again just above because the first drop may
    // have rebuilt it.
    const QPoint inside(int(rowA->contentRect().right()) - 10, int(rowA->contentRect().center().y()));
    d = test::doctree::dragEnter(rowA, treeController->findLoadedDocNode(b.uuid), inside);
    ASSERT_TRUE(d.accepted);
    EXPECT_EQ(rowA->dragPosition, DragPosition::center);
    EXPECT_TRUE(test::doctree::dragDrop(rowA, d, inside));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        const auto moved = test::run(docs->queryNode(b.uuid));
        // Both fields must change together: the group from g1 to g0 and the parent from none to
        // "安装". Either one alone would leave the page half moved.
        return moved->docGroupId == g0.uuid && moved->puuid == a.uuid;
    }));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return rowOf(b) && rowOf(b)->y() > rowOf(a)->y();
    }));
    // The tab of the open page stays, and the group of the selection does not change.
    EXPECT_EQ(controller()->selectedDocNode()->uuid, c.uuid);
}

TEST_F(DocGroupPageTest, AWhiteboardPageOpensTheWhiteboardEditorAndStoresItsBoard) {
    // Clears the fixture's label so that the real editor is built; the page's type "drawboard"
    // then picks the whiteboard.
    ZorvDocContentController::contentViewOverride() = nullptr;
    const ZorvDocNode board = addPage(g0, QStringLiteral("白板"), 1, QStringLiteral("drawboard"));
    show(QStringLiteral("/doc/repo/") + repo.uuid, QVariantMap{{QStringLiteral("docNodeId"), board.uuid}});
    ASSERT_TRUE(waitLoaded());
    ZorvDocContentLayoutController *layout = controller()->pageController->contentController->layoutController;
    QPointer<ZorvDrawContentView> view;
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        // The cast gives null until the tab's cached page is a whiteboard view, so the wait goes
        // on instead of using another widget.
        view = qobject_cast<ZorvDrawContentView *>(layout->primaryTabController->pageCache.value(board.uuid).data());
        // The loaded document and the ready canvas are separate conditions, and both must hold
        // before a note is inserted.
        return view && view->drawController() && view->drawController()->hasLoadedDocument() &&
               view->drawController()->isCanvasReady();
    }));
    ZorvDrawContentController *draw = view->drawController();
    // The provider must carry this page's uuid, since the board is read back from the store under
    // that same uuid below.
    EXPECT_EQ(draw->noteProvider()->infoUuid(), board.uuid);
    draw->insertStickyNote();
    // Saves explicitly and waits for it, so the stored content can be read on the next line.
    test::run(draw->saveNote());
    const std::optional<ZorvDocNodeContent> stored = test::run(docs->queryNodeContent(board.uuid));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->docNodeContent.value_or(QString()).contains(QStringLiteral("sticky-"))) << stored->docNodeContent.value_or(QString()).toStdString();
}

// Two pages of two groups open as tabs: a click on the tab of the first shows its own group in
// the crumbs (and makes it the active group), not the group of the tab shown before.
TEST_F(DocGroupPageTest, TheCrumbsNameTheGroupOfTheSelectedTabsPage) {
    show(QStringLiteral("/doc/repo/") + repo.uuid, QVariantMap{{QStringLiteral("docGroupId"), g0.uuid}});
    ASSERT_TRUE(waitLoaded());
    ZorvDocGroupController *c = controller();
    // Each page is opened and its crumbs awaited before the next step, so the later click on the
    // first tab starts from a settled second group.
    c->openDocNode(a);
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return crumbs() == QStringList{"文档", "产品手册", "入门", "安装"};
    })) << crumbs().join(u'|').toStdString();
    c->openDocNode(b);
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return crumbs() == QStringList{"文档", "产品手册", "进阶", "配置"};
    })) << crumbs().join(u'|').toStdString();

    ZorvDocContentLayoutController *layout = c->pageController->contentController->layoutController;
    QWidget *tabOfA = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        // The page can hold several tab bars, so only a visible one that serves the primary pane's
        // controller counts. The tab is looked up on each try because it may not be built yet.
        for (ui::ReorderableTabBar *bar : page()->findChildren<ui::ReorderableTabBar *>())
            if (bar->controller() == layout->primaryTabController && bar->isVisible())
                tabOfA = bar->tabWidget(a.uuid);
        return tabOfA && tabOfA->isVisible();
    }));
    // On the title, away from the close button at its right end.
    QTest::mouseClick(tabOfA, Qt::LeftButton, Qt::NoModifier, QPoint(20, tabOfA->height() / 2));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return c->selectedDocNode() && c->selectedDocNode()->uuid == a.uuid;
    }));
    // A failure here does not end the test, so the group checks below still report and show
    // whether only the crumbs lag behind.
    EXPECT_TRUE(test::waitUntil([&] {
        settle();
        return crumbs() == QStringList{"文档", "产品手册", "入门", "安装"};
    })) << crumbs().join(u'|').toStdString();
    // The crumbs, the active group id and the selected group tab must all name the group of the
    // clicked page.
    EXPECT_EQ(c->docGroupId, g0.uuid);
    ASSERT_TRUE(c->groupTabController->selectedGroup);
    EXPECT_EQ(c->groupTabController->selectedGroup->uuid, g0.uuid);
}

// Pages renamed and moved on another device (their rows merged and announced as the sync
// receiver does) show in the open tree within its debounce, and a page created here
// afterwards (a reload of the tree) keeps showing them.
TEST_F(DocGroupPageTest, PagesRenamedAndMovedOnAnotherDeviceShowInTheOpenTreeAndStayAfterALocalCreate) {
    const ZorvDocNode c = addPage(g0, QStringLiteral("卸载"), 1);
    show(QStringLiteral("/doc/repo/") + repo.uuid, QVariantMap{{QStringLiteral("docGroupId"), g0.uuid}});
    ASSERT_TRUE(waitLoaded());
    ZorvDocTreeView *tree = page()->pageView()->treeView();
    ASSERT_NE(tree, nullptr);
    ZorvDocTreeController *treeController = controller()->pageController->treeController;
    for (const ZorvDocGroup &g : {g0, g1})
        if (!treeController->isDocGroupExpanded(g.uuid))
            treeController->expandDocGroup(g.uuid);
    auto rowOf = [&](const ZorvDocNode &n) { return tree->body()->pageRowOf(n.uuid); };
    // Reads the title from the row on screen, not from the store. A row that is missing for a
    // moment gives an empty string, which merely keeps the wait going.
    auto shownTitle = [&](const ZorvDocNode &n) {
        ZorvDocNodeTreeNodeWidget *row = rowOf(n);
        return row && row->node() && row->node()->docNode ? row->node()->docNode->title.value_or(QString()) : QString();
    };
    // Reads the parent from the loaded tree. The result is empty for a page that is not loaded and
    // also for one whose parent node carries no page, as at the top of a group.
    auto parentOf = [&](const ZorvDocNode &n) {
        ZorvDocTreeNodePtr node = treeController->findLoadedDocNode(n.uuid);
        ZorvDocTreeNodePtr parent = node ? node->parentNode() : nullptr;
        return parent && parent->docNode ? parent->docNode->uuid : QString();
    };
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return rowOf(a) && rowOf(b) && rowOf(c);
    }));

    // Renamed there; "配置" moved there from the other group under "安装".
    ZorvDocNode renamed = *test::run(docs->queryNode(a.uuid));
    // The emoji lies outside the basic plane and takes two UTF-16 units, so it also checks that
    // such text survives JSON, the database and the tree.
    renamed.title = QStringLiteral("另一台设备的标题 😀");
    // Dates the outside edit 30 seconds after the stored one, so the merged row carries the later
    // time. It is added to the time just read, so the record must have one.
    renamed.updateTime = renamed.updateTime->addSeconds(30);
    ZorvDocNode moved = *test::run(docs->queryNode(b.uuid));
    moved.docGroupId = g0.uuid;
    moved.puuid = a.uuid;
    moved.orderIndex = 0;
    moved.updateTime = moved.updateTime->addSeconds(30);
    // Both rows go in with one merge, and one of them becomes the child of the other, so the tree
    // has to take in the new title and the new parent together.
    test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("docNode"), {renamed.toJson(), moved.toJson()});
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // This wait gets a limit of five seconds because the change passes through the tree's
            // debounce before it shows.
            settle();
            return shownTitle(a) == QStringLiteral("另一台设备的标题 😀") && parentOf(b) == a.uuid;
        },
        std::chrono::seconds(5)))
        << shownTitle(a).toStdString() << " / parent of 配置: " << parentOf(b).toStdString();

    // A page created here reloads the tree: the merged rows stay as merged.
    test::run(treeController->createDocNode(std::nullopt, std::nullopt, g0.uuid, repo.uuid));
    // The group then holds "安装", "卸载", the moved "配置" and the new page: 2 + 1 + 1 = 4. Reaching
    // four means that the count includes both the move and the new page.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return treeController->groupDocCounts.value(g0.uuid) >= 4;
    }));
    settle();
    EXPECT_EQ(shownTitle(a), QStringLiteral("另一台设备的标题 😀"));
    EXPECT_EQ(parentOf(b), a.uuid);
    EXPECT_TRUE(rowOf(c));
    // The stored title is checked too, so creating a page cannot have written an older copy of its
    // neighbour back.
    EXPECT_EQ(test::run(docs->queryNode(a.uuid))->title, QStringLiteral("另一台设备的标题 😀"));
}

// The page's title edit writes the title alone over the page as stored: a move made on another
// device after the tree read the page stays, and a page deleted meanwhile stays deleted with the
// notice. With nothing between, it stores as before.
TEST_F(DocGroupPageTest, TheTitleEditKeepsWhatChangedElsewhereAndLeavesADeletedPageDeleted) {
    using test::outside::DocChangeBeforeNextWrite;
    using Change = DocChangeBeforeNextWrite::Change;
    show(QStringLiteral("/doc/repo/") + repo.uuid, QVariantMap{{QStringLiteral("docNodeId"), a.uuid}});
    ASSERT_TRUE(waitLoaded());
    ZorvDocPageController *pages = controller()->pageController;
    // An empty optional stands for the round without an outside change; the other two rounds move
    // or delete the page just before the title is written.
    for (const std::optional<Change> between : {std::optional<Change>(), std::optional<Change>(Change::move),
                                                std::optional<Change>(Change::remove)}) {
        SCOPED_TRACE(between ? DocChangeBeforeNextWrite::name(*between) : "nothing between");
        // A new page each round, because the last round deletes its page and the one before moves
        // it.
        const ZorvDocNode p = addPage(g0, QStringLiteral("旧题"), 5);
        // Gets the page into the tree before the outside change, so the title edit starts from a
        // copy that is out of date by the time it writes.
        test::run(pages->treeController->fetchDocTree(g0.uuid, true));
        ASSERT_TRUE(pages->treeController->findLoadedDocNode(p.uuid));
        // The controller is shared by all rounds, so old notices are cleared and the checks below
        // see only those of this round.
        pages->treeController->notices.clear();
        // Set up after the page is created and just before the rename, so the next write is the
        // rename itself. The optional ends with the round, and nothing carries over.
        std::optional<DocChangeBeforeNextWrite> change;
        if (between)
            change.emplace(spaceId, QStringLiteral("docNode"), p.uuid, *between, a.uuid);
        const std::optional<ZorvDocNode> renamed = test::run(pages->updateDocNodeTitle(p.uuid, QStringLiteral("新题")));
        // Makes sure that the outside change really happened; otherwise the round could pass
        // without testing anything.
        if (change) {
            EXPECT_TRUE(change->landed());
        }
        const std::optional<ZorvDocNode> stored = test::run(docs->queryNode(p.uuid));
        // Here the edit must return nothing, leave no row behind and give exactly one notice. The
        // round ends early because there is no record to compare.
        if (between == Change::remove) {
            EXPECT_FALSE(renamed);
            EXPECT_FALSE(stored) << "came back";
            EXPECT_EQ(pages->treeController->notices, QStringList{DocServiceImpl::nodeDeletedNotice()});
            continue;
        }
        ASSERT_TRUE(renamed);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->title, QStringLiteral("新题"));
        EXPECT_EQ(renamed->title, QStringLiteral("新题"));
        // In the move round the new parent must remain, although the tree's copy had none when the
        // edit began. In the round without a change there is still no parent.
        EXPECT_EQ(stored->puuid, between ? std::optional<QString>(a.uuid) : std::nullopt);
        EXPECT_TRUE(pages->treeController->notices.isEmpty());
    }
}

namespace {

// Pages added, deleted and moved away above the rows in sight by other writers (another device's
// merged rows, a page created through the service as a tool does) show in the open tree, while
// the rows in sight stay where they are and the open page stays selected.
TEST_F(DocGroupPageTest, OutsideChangesAboveTheRowsInSightKeepThemInPlaceAndTheSelection) {
    QList<ZorvDocNode> pages;
    // Pads the number to two digits, so i = 7 gives "页 07" with order 7. The list counts from 0,
    // so pages[35] is "页 36"; "安装" with order 0 stays above them all.
    for (int i = 1; i <= 60; ++i)
        pages << addPage(g0, QStringLiteral("页 %1").arg(i, 2, 10, QLatin1Char('0')), i);
    show(QStringLiteral("/doc/repo/") + repo.uuid, QVariantMap{{QStringLiteral("docGroupId"), g0.uuid}});
    ASSERT_TRUE(waitLoaded());
    ZorvDocTreeView *tree = page()->pageView()->treeView();
    ZorvDocTreeController *treeController = controller()->pageController->treeController;
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return tree->body()->pageRowOf(pages[0].uuid) != nullptr;
    }));
    // Scrolls down by 30 rows, so pages[2] and pages[5], which are changed later, lie above the
    // view while pages[35] is inside it.
    tree->body()->verticalScrollBar()->setValue(ZorvDocTreeBody::pageRowHeight * 30);
    // The open page is the one right below the measured row, so the selection and the scroll
    // position are watched side by side.
    test::run(controller()->queryAndOpenDocNode(pages[36].uuid));
    settle();
    // Gives -1 for a row that is missing or hidden, which can never equal the positive place
    // asserted below.
    auto placeOf = [&](const ZorvDocNode &n) {
        ZorvDocNodeTreeNodeWidget *row = tree->body()->pageRowOf(n.uuid);
        return row && row->isVisible() ? row->y() : -1;
    };
    // Asks the loaded tree and not the rows, so the answer does not depend on whether a page out
    // of sight has a widget.
    auto inGroup = [&](const ZorvDocNode &n) {
        const std::shared_ptr<ZorvDocTree> loaded = treeController->getDocTreeForGroup(g0.uuid);
        return loaded && loaded->findDocNode(n.uuid) != nullptr;
    };
    // Measured once, after scrolling and opening the page; all the cases are held against this one
    // value.
    const int place = placeOf(pages[35]);
    ASSERT_GT(place, 0);
    // Starts from the row as stored, so what earlier cases changed is kept, and applies the change
    // before it moves the time ahead by 30 seconds.
    auto fromAnotherDevice = [&](const ZorvDocNode &n, const std::function<void(ZorvDocNode &)> &change) {
        ZorvDocNode row = *test::run(docs->queryNode(n.uuid));
        change(row);
        row.updateTime = row.updateTime->addSeconds(30);
        test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("docNode"), {row.toJson()});
    };
    // Declared outside the cases because one lambda fills it and another reads it, both by
    // reference.
    ZorvDocNode added;
    // change makes the outside write, and shown tells when the open tree has taken it in, so one
    // loop can serve every case.
    struct Case {
        const char *name;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    // The cases run in this order on one tree and add up. The pages of the group go from 61 to 60,
    // back to 61 and again to 60, and the rename leaves the count alone. Each of the first three
    // shifts the rows below by one, so the scroll position has to follow for the measured row to
    // stay put.
    const std::vector<Case> cases{
        {"deleted above",
         [&] {
             // This runs before the helper moves updateTime ahead. With a stored time T,
             // deleteTime becomes T + 30 s and updateTime then reaches the same T + 30 s.
             fromAnotherDevice(pages[2], [](ZorvDocNode &r) {
                 r.deleted = true;
                 r.deleteTime = r.updateTime->addSeconds(30);
             });
         },
         [&] { return !inGroup(pages[2]); }},
        {"added above", [&] { added = addPage(g0, QStringLiteral("页 00"), 0); }, [&] { return inGroup(added); }},
        {"moved to the other group",
         [&] { fromAnotherDevice(pages[5], [&](ZorvDocNode &r) { r.docGroupId = g1.uuid; }); },
         [&] { return !inGroup(pages[5]); }},
        {"the open page renamed",
         [&] { fromAnotherDevice(pages[36], [](ZorvDocNode &r) { r.title = QStringLiteral("别处改的名"); }); },
         [&] {
             // The renamed page is in sight, so its new title is read from the row itself; the
             // other cases ask the tree.
             ZorvDocNodeTreeNodeWidget *row = tree->body()->pageRowOf(pages[36].uuid);
             return row && row->node()->docNode->title == QStringLiteral("别处改的名");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                settle();
                return c.shown();
            },
            std::chrono::seconds(5)));
        // A last few turns let anything that follows the tree's update, such as a scroll
        // correction, finish before the place is compared.
        settle();
        EXPECT_EQ(placeOf(pages[35]), place);
        // The tree and the page controller each keep the selected page, and both must still name
        // it, even after the page itself was renamed from outside.
        EXPECT_EQ(treeController->currentDocNodeUuid(), std::optional<QString>(pages[36].uuid));
        EXPECT_EQ(controller()->pageController->selectId(), std::optional<QString>(pages[36].uuid));
    }
}

} // namespace
