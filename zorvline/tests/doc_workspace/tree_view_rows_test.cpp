/*
 * Drives the document tree the way a user would, with drags, menus, dialogs and the search field,
 * then checks both the widgets and the stored pages. Each test starts from the same small
 * repository and opens it with showTree before touching any row. Changes reach the store
 * asynchronously, so results are awaited with waitUntil, and checks that nothing happened come
 * after the event loop has had time to run. Row pointers are looked up again after the tree is
 * rebuilt. Dialogs and menus are started as coroutines that stay pending while the test clicks in
 * them.
 */
#include "tree_view_rows_fixture.h"

#include "core/route/routes.h"
#include "features/doc/ui/dialog/doc_dialog_card.h"
#include "features/doc/desktop/group/tree/create_doc_button.h"
#include "features/doc/desktop/group/tree/doc_group_tree_item.h"
#include "features/doc/desktop/group/tree/doc_sidebar_header.h"
#include "features/doc/desktop/group/tree/doc_tree_menu.h"
#include "features/doc/desktop/group/tree/search/doc_page_search_result_widget.h"
#include "features/doc/desktop/group/tree/zorv_doc_node_tree_node_widget.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"

#include <QLineEdit>

using namespace zorv;
using namespace zorv::test::doctree;
using zorv::test::run;
using zorv::test::waitUntil;
using zorv::test::pump;

namespace {

QStringList treeRowsLabels(const QList<DocMenuEntry> &entries) {
    QStringList out;
    // A divider becomes "-", so a test can check its place among the labels.
    for (const DocMenuEntry &e : entries)
        out.append(e.divider ? QStringLiteral("-") : e.label);
    return out;
}

class TreeRowsTest : public DocTreeRowsTest {
protected:
    // The first group holds a at 0 and b at 1, with child under a; the second holds only other.
    // Order indexes count among siblings, which is why child is also at 0. The expected indexes in
    // the tests follow from this: a page added to the end of the second group gets 1, and so does
    // one added under a.
    void SetUp() override {
        DocTreeRowsTest::SetUp();
        repo = storeRepository(QStringLiteral("产品手册"));
        first = storeGroup(repo.uuid, QStringLiteral("第一章"), 0);
        second = storeGroup(repo.uuid, QStringLiteral("第二章"), 1);
        a = storeNode(first, QStringLiteral("页面甲"), 0);
        b = storeNode(first, QStringLiteral("页面乙"), 1);
        child = storeNode(first, QStringLiteral("子页"), 0, a.uuid, QStringLiteral("mindmap"));
        other = storeNode(second, QStringLiteral("别组页"), 0);
    }
    // Reads the service and not the loaded tree, so it shows what was really saved. Both groups
    // are searched because a page may have moved from one to the other. A deleted page gives
    // nullopt, so callers dereference the result only where the page must still exist.
    std::optional<ZorvDocNode> storedNode(const QString &uuid) {
        for (const ZorvDocGroup &g : {first, second})
            for (const ZorvDocNode &n : run(docs().queryDocNodeList(g.uuid)))
                if (n.uuid == uuid)
                    return n;
        return std::nullopt;
    }
    ZorvDocRepository repo;
    ZorvDocGroup first, second;
    ZorvDocNode a, b, child, other;
};

} // namespace

TEST_F(TreeRowsTest, DropPositionsFollowThePointerOverARow) {
    // The row covers x from 100 to 360 and y from 200 to 236. Its middle is at y 218, which
    // already counts as the lower half. The right zone starts at 360 - 96 = 264, so x 263.5 still
    // goes by height, while x 270 gives center even on the top edge.
    const QRectF row(100, 200, 260, 36);
    const struct {
        const char *name;
        QPointF at;
        DragPosition expected;
    } cases[] = {
        {"upper half", {150, 205}, DragPosition::top},
        {"exactly the middle", {150, 218}, DragPosition::bottom},
        {"lower half", {150, 230}, DragPosition::bottom},
        {"rightmost 96 px, top edge", {270, 200}, DragPosition::center},
        {"rightmost 96 px, bottom", {359, 235}, DragPosition::center},
        {"just left of the zone", {263.5, 203}, DragPosition::top},
        {"outside", {150, 240}, DragPosition::none},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZorvDocNodeTreeNodeWidget::positionFor(row, c.at), c.expected) << c.name;
    // A page without a type and one of type "richtext" share the same icon, and so do "draw" and
    // "drawboard".
    const struct {
        std::optional<QString> type;
        const char *icon;
    } icons[] = {{QStringLiteral("mindmap"), "git-branch"}, {QStringLiteral("drawboard"), "brush"}, {QStringLiteral("draw"), "brush"},
                 {std::nullopt, "file-text"}, {QStringLiteral("richtext"), "file-text"}};
    for (const auto &i : icons)
        EXPECT_EQ(ZorvDocNodeTreeNodeWidget::docNodeIconName(i.type), QString::fromLatin1(i.icon));
}

// Real drag events: the middle of a row gives "bottom", its rightmost 96 px "center", and a
// page dragged over itself or its own child is refused and its drop does nothing.
TEST_F(TreeRowsTest, RowsTakeDraggedPagesThroughRealDragEvents) {
    showTree(repo, {first, second});
    ZorvDocNodeTreeNodeWidget *rowA = rowOf(a);
    ZorvDocNodeTreeNodeWidget *rowB = rowOf(b);
    ASSERT_NE(rowA, nullptr);
    ASSERT_NE(rowB, nullptr);
    const QRectF box = rowA->contentRect();
    const int middle = int(box.center().y());

    // Four pixels below the top edge is in the upper half. The x of 40 stays clear of the right
    // zone, so height alone decides.
    Drag overA = enter(rowA, treeNode(b), QPoint(40, int(box.top()) + 4));
    ASSERT_TRUE(overA.accepted);
    EXPECT_EQ(rowA->dragPosition, DragPosition::top);
    // The controller keeps the pointer in global coordinates, not in those of the row.
    EXPECT_EQ(controller->dragOffset, QPointF(rowA->mapToGlobal(QPoint(40, int(box.top()) + 4))));
    EXPECT_TRUE(moveTo(rowA, overA, QPoint(40, middle)));
    EXPECT_EQ(rowA->dragPosition, DragPosition::bottom);
    // Ten pixels above the middle would give top, but the point is also 10 px from the right edge,
    // inside the 96 px zone, and the zone wins over height.
    EXPECT_TRUE(moveTo(rowA, overA, QPoint(int(box.right()) - 10, middle - 10)));
    EXPECT_EQ(rowA->dragPosition, DragPosition::center);
    // A drag that leaves without a drop must clear the overlay, or the row would go on showing a
    // target.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(rowA, &leave);
    EXPECT_EQ(rowA->dragPosition, DragPosition::none);

    // Over itself and over its own child: refused, no overlay, nothing moves.
    treeNode(a)->expanded = true;
    // The flag is set straight on the tree node, so the view has to be told to rebuild before
    // child gets a row. rowA is looked up again because the rebuild may have replaced the widget.
    controller->updateView();
    settle();
    rowA = rowOf(a);
    ASSERT_NE(rowA, nullptr);
    Drag self = enter(rowA, treeNode(a), QPoint(40, middle));
    EXPECT_FALSE(self.accepted);
    EXPECT_FALSE(rowA->canAccept);
    EXPECT_EQ(rowA->dragPosition, DragPosition::none);
    EXPECT_FALSE(drop(rowA, self, QPoint(40, middle)));
    ZorvDocNodeTreeNodeWidget *rowChild = rowOf(child);
    ASSERT_NE(rowChild, nullptr);
    Drag intoChild = enter(rowChild, treeNode(a), QPoint(40, middle));
    EXPECT_FALSE(intoChild.accepted);
    // Gives a move that was wrongly started the time to reach the store. Without this wait the
    // next check could pass just because the write had not happened yet.
    pump(50ms);
    EXPECT_EQ(storedNode(a.uuid)->puuid, std::nullopt);

    // B dropped inside A becomes A's last child.
    Drag into = enter(rowA, treeNode(b), QPoint(int(box.right()) - 10, middle));
    // The point near the right edge means "inside". Child already holds index 0 under a, so b is
    // stored with index 1.
    ASSERT_TRUE(into.accepted);
    EXPECT_TRUE(drop(rowA, into, QPoint(int(box.right()) - 10, middle)));
    EXPECT_EQ(rowA->dragPosition, DragPosition::none);
    // The drop returns before the move is saved, so the parent is polled for up to 3 seconds.
    ASSERT_TRUE(waitUntil([&] { return storedNode(b.uuid)->puuid == a.uuid; }, 3000ms));
    EXPECT_EQ(storedNode(b.uuid)->orderIndex, 1);
}

TEST_F(TreeRowsTest, APageDroppedOnAGroupRowMovesToTheEndOfThatGroup) {
    showTree(repo, {first, second});
    QList<DocGroupTreeItem *> groups = view->body()->visibleGroupRows();
    ASSERT_EQ(groups.size(), 2);
    DocGroupTreeItem *target = groups[1];
    EXPECT_EQ(target->group().uuid, second.uuid);
    // A group row has no top, center and bottom zones to check here; it only shows whether a page
    // is over it, and the drop must clear that mark.
    Drag d = enter(target, treeNode(a), QPoint(60, 18));
    ASSERT_TRUE(d.accepted);
    EXPECT_TRUE(target->isDragOver());
    EXPECT_TRUE(drop(target, d, QPoint(60, 18)));
    EXPECT_FALSE(target->isDragOver());
    // The page goes with its subtree, after the group's last top-level page.
    ASSERT_TRUE(waitUntil([&] { return storedNode(a.uuid)->docGroupId == second.uuid; }, 3000ms));
    // The page other holds index 0 in the second group, so a lands at 1. Its parent stays empty,
    // since it joins the top level.
    EXPECT_EQ(storedNode(a.uuid)->orderIndex, 1);
    EXPECT_EQ(storedNode(a.uuid)->puuid, std::nullopt);
    // Each stored page carries its own group id, so moving a must rewrite child as well. Otherwise
    // the child would stay in the first group, away from its parent.
    EXPECT_EQ(storedNode(child.uuid)->docGroupId, second.uuid);
}

TEST_F(TreeRowsTest, MenusListTheirEntriesInOrder) {
    showTree(repo, {first, second});
    ZorvDocNodeTreeNodeWidget *rowA = rowOf(a);
    ASSERT_NE(rowA, nullptr);
    // The same five actions appear in both page menus, but only this one has a divider after the
    // delete entry. That shifts positions: "移动到上面" is entry 3 here and entry 2 in the context
    // menu.
    EXPECT_EQ(treeRowsLabels(rowA->moreMenuEntries()),
              (QStringList{QStringLiteral("重命名"), QStringLiteral("删除"), QStringLiteral("-"), QStringLiteral("移动到上面"),
                           QStringLiteral("移动到下面"), QStringLiteral("在右侧打开")}));
    EXPECT_EQ(docContextMenuValues(rowA->contextMenuEntries()),
              (QStringList{QStringLiteral("rename"), QStringLiteral("delete"), QStringLiteral("moveUp"), QStringLiteral("moveDown"),
                           QStringLiteral("openRight")}));
    // Entry 1 is "删除", the one that has to be marked as dangerous.
    EXPECT_TRUE(rowA->moreMenuEntries()[1].danger);
    DocGroupTreeItem *group = view->body()->visibleGroupRows().value(0);
    ASSERT_NE(group, nullptr);
    const QStringList groupLabels{QStringLiteral("新建节点"), QStringLiteral("新建思维导图"), QStringLiteral("新建绘图白板"), QStringLiteral("-"),
                                  QStringLiteral("重命名"), QStringLiteral("移动到上面"), QStringLiteral("移动到下面"), QStringLiteral("-"),
                                  QStringLiteral("分组管理"), QStringLiteral("删除分组")};
    EXPECT_EQ(treeRowsLabels(group->menuEntries()), groupLabels);
    // A divider has no value and shows up as an empty string, so the ten positions still match the
    // labels above.
    EXPECT_EQ(docContextMenuValues(group->menuEntries()),
              (QStringList{QStringLiteral("createDoc"), QStringLiteral("createMindMap"), QStringLiteral("createDrawboard"), QString(),
                           QStringLiteral("rename"), QStringLiteral("moveUp"), QStringLiteral("moveDown"), QString(),
                           QStringLiteral("manage"), QStringLiteral("delete")}));
    EXPECT_EQ(treeRowsLabels(group->createButton()->menuEntries()),
              (QStringList{QStringLiteral("新建节点"), QStringLiteral("新建思维导图"), QStringLiteral("新建绘图白板")}));
    // showTree has expanded the group, so its button offers to collapse it.
    EXPECT_EQ(group->expandButton()->settings().tooltip, QStringLiteral("折叠分组"));

    // The row's context menu at the pointer: its entries with their values, no divider.
    start([this, rowA]() -> QCoro::Task<> {
        co_await showDocContextMenu(rowA, rowA->mapToGlobal(QPoint(20, 10)), rowA->contextMenuEntries());
    });
    settle();
    auto *card = shown<DesktopPopupMenuCard>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->rows().size(), 5);
    EXPECT_EQ(card->findChildren<QWidget *>(QStringLiteral("DesktopPopupMenuDivider")).size(), 0);
    // "移动到下面" through the menu: A goes after B and the order is stored.
    win.click(card->rows()[3]);
    ASSERT_TRUE(waitUntil([&] { return storedNode(a.uuid)->orderIndex == 1; }, 3000ms));
    EXPECT_EQ(storedNode(b.uuid)->orderIndex, 0);
}

TEST_F(TreeRowsTest, DeletingAPageTakesItsSubtreeAndCreatingAChildExpandsTheParent) {
    showTree(repo, {first, second});
    ZorvDocNodeTreeNodeWidget *rowA = rowOf(a);
    ASSERT_NE(rowA, nullptr);
    // A collapsed page with a child shows the toggle; creating a child first expands it.
    ASSERT_FALSE(treeNode(a)->expanded);
    EXPECT_EQ(rowOf(child), nullptr);
    // The entry's action is called directly, without opening the menu. The new page joins child,
    // which makes two children.
    rowA->createButton()->menuEntries()[2].action(); // "新建绘图白板"
    ASSERT_TRUE(waitUntil([&] {
        // The node is fetched anew on each poll and checked for null, because a refresh may swap
        // the tree nodes while the page is being created.
        auto n = treeNode(a);
        return n && n->children.size() == 2;
    }, 3000ms));
    EXPECT_TRUE(treeNode(a)->expanded);
    bool whiteboard = false;
    // Found by title and type, so the test does not depend on where the new page lands among its
    // siblings.
    for (const ZorvDocTreeNodePtr &c : treeNode(a)->children)
        if (c->docNode->title == QStringLiteral("新建绘图白板") && c->docNode->docNodeType == QStringLiteral("drawboard"))
            whiteboard = true;
    EXPECT_TRUE(whiteboard);
    settle();
    rowA = rowOf(a);
    ASSERT_NE(rowA, nullptr);
    rowA->deleteDocNodeTree();
    // Only a is awaited. The child must be gone by then too, and its sibling b must still be
    // there.
    ASSERT_TRUE(waitUntil([&] { return !storedNode(a.uuid); }, 3000ms));
    EXPECT_FALSE(storedNode(child.uuid).has_value());
    EXPECT_TRUE(storedNode(b.uuid).has_value());
}

TEST_F(TreeRowsTest, TreeBodyShowsSectionsFlatRunsSearchAndLoading) {
    showTree(repo, {first, second});
    // Sections: group, its visible pages (A collapsed), next group, its page.
    QStringList shown;
    // Items are the flat list behind the drawn rows. Each becomes a short string, such as
    // "P12:页面甲" for a page with an indent of 12, so one comparison covers order, kind and indent.
    // Child is absent because a is collapsed.
    for (const ZorvDocTreeBody::Item &item : view->body()->items()) {
        using Kind = ZorvDocTreeBody::Item::Kind;
        if (item.kind == Kind::group)
            shown << QStringLiteral("G:") + item.group.title.value_or(QString());
        else if (item.kind == Kind::page)
            shown << QStringLiteral("P%1:").arg(item.indent) + item.node->docNode->title.value_or(QString());
        else if (item.kind == Kind::end)
            shown << QStringLiteral("end");
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("G:第一章"), QStringLiteral("P12:页面甲"), QStringLiteral("P12:页面乙"),
                                  QStringLiteral("G:第二章"), QStringLiteral("P12:别组页"), QStringLiteral("end")}));
    // The last item is the end marker, which adds 32 px below the last page.
    EXPECT_EQ(view->body()->items().back().height, 32);

    // A search text of spaces only switches the body to results.
    type(view->searchField()->edit(), QStringLiteral("  "));
    settle();
    EXPECT_TRUE(view->isSearchMode());
    EXPECT_FALSE(view->body()->isVisible());
    // The field and the controller's search are both cleared before the view is expected back in
    // tree mode.
    view->searchField()->edit()->clear();
    controller->clearSearch();
    settle();
    EXPECT_FALSE(view->isSearchMode());

    // Without groups: the flat run of the route group's pages, no group rows, no indent.
    host.groups.clear();
    controller->updateView();
    settle();
    EXPECT_TRUE(view->body()->visibleGroupRows().isEmpty());
    ASSERT_FALSE(view->body()->visiblePageRows().isEmpty());
    EXPECT_EQ(view->body()->items().front().indent, 0);
}

TEST_F(TreeRowsTest, GroupActionsRefuseImpossibleMovesAndBlankNames) {
    showTree(repo, {first, second});
    // The first group cannot go up and the last cannot go down. Both calls must stop before the
    // host is asked to reorder.
    run(view->moveGroup(first, -1));
    run(view->moveGroup(second, 1));
    EXPECT_FALSE(host.log.join(u',').contains(QStringLiteral("reorder")));
    host.log.clear();
    run(view->moveGroup(first, 1));
    // The second number is the gap to insert into, counted before the group is taken out. Moving
    // index 0 down by one passes index 1 and so gives 2, not 1.
    EXPECT_TRUE(host.log.contains(QStringLiteral("reorder:0:2"))) << host.log.join(u',').toStdString();
    EXPECT_TRUE(host.log.contains(QStringLiteral("refreshPage")));

    // Rename: a blank name changes nothing; spaces around a name are dropped.
    auto rename = [&](const QString &typed) {
        start([this]() -> QCoro::Task<> { co_await view->showRenameGroupDialog(first); });
        settle();
        DesktopTextField *field = nullptr;
        // A field from the dialog closed before may still be among the window's children, so only
        // a visible one counts.
        for (DesktopTextField *f : win.window.findChildren<DesktopTextField *>(QStringLiteral("DocGroupRenameField")))
            if (f->isVisible())
                field = f;
        EXPECT_NE(field, nullptr);
        if (!field)
            return;
        EXPECT_EQ(field->text(), QStringLiteral("第一章"));
        field->setText(typed);
        QTest::keyClick(field->edit(), Qt::Key_Return);
        settle();
    };
    host.log.clear();
    rename(QStringLiteral("   "));
    EXPECT_FALSE(host.log.join(u',').contains(QStringLiteral("updateGroup")));
    rename(QStringLiteral("  序章  "));
    EXPECT_TRUE(host.log.contains(QStringLiteral("updateGroup:序章"))) << host.log.join(u',').toStdString();
    // Read back from the service, since the log alone shows the request but not the saved title.
    EXPECT_EQ(run(docs().queryDocGroup(first.uuid))->title, QStringLiteral("序章"));

    // A group without a title is asked about as "未命名分组"; "取消" deletes nothing.
    ZorvDocGroup untitled = second;
    untitled.title.reset();
    start([this, untitled]() -> QCoro::Task<> { co_await view->confirmDeleteGroup(untitled); });
    settle();
    auto *confirm = shown<DocDialogCard>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(textsIn(confirm).contains(QStringLiteral("确定要删除分组「未命名分组」吗？此操作不可撤销。")));
    win.click(buttonLabelled(confirm, QStringLiteral("取消")));
    settle();
    EXPECT_FALSE(host.log.join(u',').contains(QStringLiteral("deleteGroup")));
}

TEST_F(TreeRowsTest, HeaderNamesTheRepositoryAndItsMenuFollowsTheList) {
    showTree(repo, {first, second});
    DocSidebarHeader *header = view->header();
    EXPECT_EQ(header->headerTitle(), QStringLiteral("产品手册"));
    // Four pages are a, b, child and other. The count includes child although its row is hidden.
    ASSERT_TRUE(waitUntil([&] { return header->pageCount() == 4; }, 3000ms));
    EXPECT_EQ(header->countsText(), QStringLiteral("2 个分组 / 4 篇文档"));
    ASSERT_TRUE(waitUntil([&] { return !header->loading && header->loadCount >= 1; }, 3000ms));

    header->clickMenuButton();
    settle();
    EXPECT_TRUE(header->isMenuOpen());
    // The rows are read only after loading has ended, when the repository list is complete.
    ASSERT_TRUE(waitUntil([&] { return !header->loading; }, 3000ms));
    settle();
    // The empty label separates the repositories from the two actions.
    EXPECT_EQ(header->menuRowLabels(),
              (QStringList{QStringLiteral("产品手册"), QString(), QStringLiteral("创建文档仓库"), QStringLiteral("分组管理")}));
    header->clickMenuButton();
    settle();
    EXPECT_FALSE(header->isMenuOpen());

    // Deleting the open repository ends on the workspace entry.
    start([this, header]() -> QCoro::Task<> { co_await header->_deleteRepo(repo); });
    settle();
    auto *confirm = shown<DocDialogCard>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(textsIn(confirm).contains(QStringLiteral("确定要删除文档仓库 \"产品手册\" 吗？此操作不可撤销。")));
    win.click(buttonLabelled(confirm, QStringLiteral("删除")));
    ASSERT_TRUE(waitUntil([&] { return Routes::webRouter().location() == QStringLiteral("/doc"); }, 3000ms));
    EXPECT_FALSE(storedRepository(repo.uuid).has_value());
}

TEST_F(TreeRowsTest, HeaderWithoutARepositoryOffersCreationAndNothingElse) {
    host.repository.reset();
    showTree(repo, {});
    // showTree has just filled these fields from its argument, so they can be emptied only
    // afterwards. updateView then makes the header read the host again.
    host.repository.reset();
    host.repoId.reset();
    host.tabsPresent = false;
    controller->updateView();
    settle();
    DocSidebarHeader *header = view->header();
    EXPECT_EQ(header->headerTitle(), QStringLiteral("文档仓库"));
    EXPECT_EQ(header->countsText(), QStringLiteral("0 个分组 / 0 篇文档"));
    // SetUp stored a repository that the menu would list. It is deleted before the menu opens, so
    // the placeholder row appears and group management does not.
    run(docs().deleteDocRepository(repo));
    header->clickMenuButton();
    ASSERT_TRUE(waitUntil([&] { return !header->loading; }, 3000ms));
    settle();
    EXPECT_EQ(header->menuRowLabels(), (QStringList{QStringLiteral("创建文档仓库"), QStringLiteral("暂无文档仓库")}));
}
