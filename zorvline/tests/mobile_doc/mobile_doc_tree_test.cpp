// The phone document tree over a real space: the two-level sort with grandchildren in creation
// order, the order index of new nodes, nodes whose parent links loop shown at the top level, the
// drop zones, finger drags with a long press (into a node, refused over a descendant), moving
// up and down, and deleting a subtree from the row sheet.
#include "mobile_doc_fixture.h"
#include "../doc_workspace/outside_doc_writers.h"

#include "features/doc/ui/tree/zorv_doc_tree.h"
#include "features/doc/mobile/group/tree/mobile_doc_tree_controller.h"
#include "features/doc/mobile/group/tree/mobile_doc_tree_view.h"
#include "features/doc/mobile/widgets/mobile_doc_tree_node_widget.h"
#include "kit/mobile/mobile_settings_style.h"

#include <QLineEdit>
#include <QScrollBar>

using namespace zorv;
using namespace zorv::mobiledoctest;

namespace {

// Each test stores its nodes in the one folder made here and then calls openTree, whose first load
// picks them up. Nodes changed in the store afterwards show only once the controller has loaded
// again.
class MobileDocTreeTest : public MobileDocSpaceTest {
protected:
    void SetUp() override {
        MobileDocSpaceTest::SetUp();
        repo = addRepo(QStringLiteral("仓库"));
        group = addGroup(repo.uuid, QStringLiteral("文件夹"), 0);
    }
    // The tests add their rows before calling this, since it waits for the first load only.
    // withFolders fills the view's groups, and one test relies on the extra indent this gives.
    MobileDocTreeView *openTree(bool withFolders = false) {
        openWindow();
        auto *c = new MobileDocTreeController;
        c->docGroupId = group.uuid;
        c->docRepoId = repo.uuid;
        tree = c;
        const ZorvDocGroup g = group;
        // The builder takes copies of the controller pointer and the folder, so it needs nothing
        // from this function's frame at the moment it is run.
        auto *view = pushPage<MobileDocTreeView>([c, g, withFolders] {
            auto *v = new MobileDocTreeView(c);
            // The view owns the controller from here on and deletes it with the page. That is why
            // `tree` is a QPointer: it turns null with the page instead of dangling.
            c->setParent(v);
            v->docGroupId = g.uuid;
            if (withFolders)
                v->groups = {g};
            return v;
        });
        waitLoads(1);
        return view;
    }
    // n is the total number of loads since the controller was made, not a number of further loads.
    // A test that waits for one more load has to remember the count beforehand.
    void waitLoads(int n) {
        test::waitUntil([&] { return tree && tree->completedLoads >= n; });
        window->settle();
    }
    QStringList visibleTitles() const {
        QStringList out;
        // One dash stands for one level of depth, so "--g-late-low" is a grandchild titled
        // "g-late-low". Comparing these strings checks order and nesting together.
        for (const ZorvDocTreeNodePtr &n : tree->visibleNodes())
            out << QString(n->depth, u'-') + n->docNode->title.value_or(QString());
        return out;
    }
    // Leaves are set to collapsed explicitly, so a node that has lost its children does not stay
    // marked as open. The flags take effect on the rows through updateView, so that call has to
    // follow the loop.
    void expandAll() {
        for (const ZorvDocTreeNodePtr &n : tree->docTree->getList())
            n->expanded = !n->children.isEmpty();
        tree->updateView();
        window->settle();
    }
    ZorvDocRepository repo;
    ZorvDocGroup group;
    QPointer<MobileDocTreeController> tree;
};

// Explicit minutes let a test insert rows in one order and date them in another, so a sort by
// creation time can be told from plain insertion order.
Moment mobileTreeAt(int minute) { return Moment::local(2024, 1, 1, 9, minute); }

TEST_F(MobileDocTreeTest, TwoLevelsAreSortedAndGrandchildrenKeepTheirCreationOrder) {
    // B is stored before A with the same order index 1 but is dated a minute later, so only the
    // creation time can put A first.
    const ZorvDocNode b = addNode(group, QStringLiteral("B"), std::nullopt, 1, std::nullopt, mobileTreeAt(1));
    addNode(group, QStringLiteral("A"), std::nullopt, 1, std::nullopt, mobileTreeAt(0));
    addNode(group, QStringLiteral("零"), std::nullopt, std::nullopt, std::nullopt, mobileTreeAt(2));
    addNode(group, QStringLiteral("b2"), b.uuid, 2, std::nullopt, mobileTreeAt(3));
    const ZorvDocNode b1 = addNode(group, QStringLiteral("b1"), b.uuid, 1, std::nullopt, mobileTreeAt(4));
    // The order indices 0 and 9 say the opposite of the dates, minutes 6 and 5. If the two-level
    // sort reached this depth, g-late-low would come first.
    addNode(group, QStringLiteral("g-late-low"), b1.uuid, 0, std::nullopt, mobileTreeAt(6));
    addNode(group, QStringLiteral("g-early-high"), b1.uuid, 9, std::nullopt, mobileTreeAt(5));
    openTree();
    expandAll();
    // 零 has no order index and comes before the nodes with 1. A and B tie on 1 and are split by
    // minutes 0 and 1. Below B, b1 with order 1 precedes b2 with order 2 although it was created
    // later. The grandchildren follow their dates alone, minute 5 before minute 6.
    EXPECT_EQ(visibleTitles(), (QStringList{QStringLiteral("零"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("-b1"),
                                            QStringLiteral("--g-early-high"), QStringLiteral("--g-late-low"), QStringLiteral("-b2")}));
}

TEST_F(MobileDocTreeTest, NodesWhoseParentsLoopShowAtTheTopLevel) {
    // The stored rows, changed: a node naming itself, and two naming each other.
    ZorvDocNode self = *test::run(docs().queryNode(addNode(group, QStringLiteral("自己")).uuid));
    self.puuid = self.uuid;
    test::run(docs().updateDocNode(self));
    ZorvDocNode x = *test::run(docs().queryNode(addNode(group, QStringLiteral("甲")).uuid));
    // The loop takes two steps because each link needs the other node's uuid: 乙 is created under
    // 甲, then 甲 is rewritten to name 乙 as its parent.
    const ZorvDocNode y = addNode(group, QStringLiteral("乙"), x.uuid);
    x.puuid = y.uuid;
    test::run(docs().updateDocNode(x));
    addNode(group, QStringLiteral("根"));
    MobileDocTreeView *view = openTree();
    const QStringList top = visibleTitles();
    EXPECT_TRUE(top.contains(QStringLiteral("自己"))) << top.join(u',').toStdString();
    // Either node of the pair may be the one lifted to the top, as the loop can be cut at either
    // link. The test accepts both.
    EXPECT_TRUE(top.contains(QStringLiteral("甲")) || top.contains(QStringLiteral("乙"))) << top.join(u',').toStdString();
    expandAll();
    // Four is 自己, 甲, 乙 and 根, each shown once. A lost node would make the count smaller, and a
    // node listed under both ends of the loop would make it larger.
    EXPECT_EQ(visibleTitles().size(), 4) << "every node can be reached, opened and deleted";
    // The looping pair deletes from the row sheet.
    const ZorvDocTreeNodePtr loopTop = tree->docTree->findDocNode(visibleTitles().contains(QStringLiteral("甲")) ? x.uuid : y.uuid);
    MobileDocTreeNodeWidget *row = view->nodeRow(loopTop->uuid());
    ASSERT_NE(row, nullptr);
    // The count covers the top node and its partner. Collecting the subtree has to end here even
    // though the stored parent links lead round in a circle.
    EXPECT_EQ(row->subtreeRecords().size(), 2);
}

TEST_F(MobileDocTreeTest, NewNodesComeAfterTheLargestSiblingOrder) {
    const ZorvDocNode parent = addNode(group, QStringLiteral("父"), std::nullopt, 0);
    // The orders are chosen so that the likely rules give different answers: one more than the
    // largest is 4, one more than the last added is 2, and the number of siblings is 3.
    for (int order : {0, 3, 1})
        addNode(group, QStringLiteral("子%1").arg(order), parent.uuid, order);
    const ZorvDocNode leaf = addNode(group, QStringLiteral("叶"), std::nullopt, 1);
    openTree();
    test::run(tree->createDocNode(parent, std::nullopt));
    test::run(tree->createDocNode(leaf, QStringLiteral("mindmap")));
    std::optional<ZorvDocNode> underParent, underLeaf;
    // The new nodes are looked up in the store by the title createDocNode gives them and by their
    // parent, because the title is the same for both.
    for (const ZorvDocNode &n : test::run(docs().queryDocNodeList(group.uuid))) {
        if (n.title == QStringLiteral("新建节点") && n.puuid == parent.uuid)
            underParent = n;
        if (n.title == QStringLiteral("新建节点") && n.puuid == leaf.uuid)
            underLeaf = n;
    }
    ASSERT_TRUE(underParent && underLeaf);
    EXPECT_EQ(underParent->orderIndex, std::optional<qint64>(4));
    // A leaf has no siblings to count from, so its first child starts at 0.
    EXPECT_EQ(underLeaf->orderIndex, std::optional<qint64>(0));
    EXPECT_EQ(underLeaf->docNodeType, std::optional<QString>(QStringLiteral("mindmap")));
    EXPECT_EQ(underLeaf->docRepoId, std::optional<QString>(repo.uuid));
    EXPECT_FALSE(tree->docTree->findDocNode(leaf.uuid)->expanded) << "a collapsed parent stays collapsed";
    EXPECT_FALSE(tree->currentDocNodeUuid.has_value()) << "the new node is not selected";
}

// dropZone is static and works from a rectangle and a point alone, so this test needs neither a
// space nor a window.
TEST(MobileDocTreeDropZone, ThirdsOfTheRowWithBothBoundsInTheCentre) {
    // The row covers y from 100 to 199. Its inner bounds lie at offsets 33 and 66, and both belong
    // to the centre: 132 is top, 133 and 166 are centre, 167 is bottom. The y of 200 is the first
    // pixel below the row.
    const QRect row(10, 100, 200, 100);
    const struct {
        int y;
        DragPosition want;
    } cases[] = {{100, DragPosition::top},    {132, DragPosition::top},    {133, DragPosition::center},
                 {150, DragPosition::center}, {166, DragPosition::center}, {167, DragPosition::bottom},
                 {199, DragPosition::bottom}, {99, DragPosition::none},    {200, DragPosition::none}};
    for (const auto &c : cases)
        EXPECT_EQ(MobileDocTreeNodeWidget::dropZone(row, QPoint(50, c.y)), c.want) << c.y;
    // The point is the origin of an empty rectangle. With no height there are no thirds, and the
    // answer has to be none rather than a zone of size zero.
    EXPECT_EQ(MobileDocTreeNodeWidget::dropZone(QRect(), QPoint(0, 0)), DragPosition::none);
}

TEST_F(MobileDocTreeTest, AFingerHeldOnARowDragsItIntoAnotherAndNotIntoItsOwnDescendant) {
    const ZorvDocNode a = addNode(group, QStringLiteral("甲"), std::nullopt, 0);
    const ZorvDocNode a1 = addNode(group, QStringLiteral("甲一"), a.uuid, 0);
    const ZorvDocNode b = addNode(group, QStringLiteral("乙"), std::nullopt, 1);
    MobileDocTreeView *view = openTree(true);
    expandAll();
    // With folder rows the nodes are indented one step more.
    MobileDocTreeNodeWidget *rowA = view->nodeRow(a.uuid);
    ASSERT_NE(rowA, nullptr);
    EXPECT_EQ(rowA->depthOffset(), 1);
    // 甲 over its own child: refused, nothing moves.
    MobileDocTreeNodeWidget *rowA1 = view->nodeRow(a1.uuid);
    // The hover is fed to the row directly to check the refusal by itself, before the whole
    // gesture is tried. Accepting would make 甲 a child of its own child and close a loop of parent
    // links.
    rowA1->dragEnter(rowA->node());
    EXPECT_FALSE(rowA1->canAccept());
    touchDrag(window->centreOf(rowA), window->centreOf(rowA1), 650);
    // That nothing happens cannot be waited for with a condition, as it would hold at once. The
    // pause gives a wrongly started write time to reach the store before the row is read.
    test::pump(100ms);
    // A missing parent and an empty one both mean the top level here, so the two are folded into
    // one value before comparing.
    EXPECT_EQ(test::run(docs().queryNode(a.uuid))->puuid.value_or(QString()), QString());

    // 乙 dropped on the middle of 甲一: it becomes its child.
    view = currentPage<MobileDocTreeView>();
    MobileDocTreeNodeWidget *rowB = view->nodeRow(b.uuid);
    rowA1 = view->nodeRow(a1.uuid);
    ASSERT_TRUE(rowB && rowA1);
    // The finger lets go at the centre of 甲一, inside the middle third, which makes 乙 a child. The
    // outer thirds are the top and bottom zones.
    touchDrag(window->centreOf(rowB), window->centreOf(rowA1), 650);
    // The write finishes some time after the finger is lifted, so the store is polled. The checks
    // below depend on the move, hence an assertion that ends the test.
    ASSERT_TRUE(test::waitUntil([&] { return test::run(docs().queryNode(b.uuid))->puuid == a1.uuid; }));
    window->settle();
    const ZorvDocTreeNodePtr leaf = tree->docTree->findDocNode(a1.uuid);
    EXPECT_EQ(leaf->children.size(), 1);
    MobileDocTreeNodeWidget *parentRow = currentPage<MobileDocTreeView>()->nodeRow(a1.uuid);
    ASSERT_NE(parentRow, nullptr);
    EXPECT_EQ(parentRow->leadingIcon(), QStringLiteral("chevron-right")) << "a leaf turned parent shows its arrow, collapsed";
}

TEST_F(MobileDocTreeTest, MovingUpAndDownRenumbersTheTopLevelAndDeletingTakesTheSubtreeInOneCall) {
    const ZorvDocNode a = addNode(group, QStringLiteral("甲"), std::nullopt, 5);
    const ZorvDocNode a1 = addNode(group, QStringLiteral("甲一"), a.uuid, 0);
    addNode(group, QStringLiteral("甲一一"), a1.uuid, 0);
    const ZorvDocNode b = addNode(group, QStringLiteral("乙"), std::nullopt, 9);
    MobileDocTreeView *view = openTree();
    // A step of 1 moves down and -1 moves up. The siblings start at 5 and 9, with gaps, so
    // renumbering can be seen in the stored values.
    test::run(tree->moveDocNode(b, 1));
    EXPECT_EQ(visibleTitles(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")})) << "the last stays last";
    // 乙 is at position 1 of the top level, so its 9 becomes 1 although the order on screen did not
    // change.
    EXPECT_EQ(test::run(docs().queryNode(b.uuid))->orderIndex, std::optional<qint64>(1)) << "still renumbered";
    test::run(tree->moveDocNode(b, -1));
    EXPECT_EQ(visibleTitles(), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
    // The two have swapped: 乙 is now at position 0 and 甲 at position 1, so 甲 went from 5 to 1.
    EXPECT_EQ(test::run(docs().queryNode(a.uuid))->orderIndex, std::optional<qint64>(1));
    expandAll();
    // The rows are now 乙, 甲, -甲一 and --甲一一, so the entry at index 2 is the moved node.
    test::run(tree->moveDocNode(a1, -1));
    EXPECT_EQ(visibleTitles().mid(2, 1), QStringList{QStringLiteral("-甲一")}) << "a deeper node keeps its place";

    view = currentPage<MobileDocTreeView>();
    MobileDocTreeNodeWidget *row = view->nodeRow(a.uuid);
    ASSERT_NE(row, nullptr);
    window->click(row->moreButton());
    ASSERT_TRUE(test::waitUntil([&] { return openSheet() != nullptr; }));
    EXPECT_EQ(rowLabels(openSheet()), (QStringList{QStringLiteral("重命名"), QStringLiteral("移动到上面"), QStringLiteral("移动到下面"),
                                                   QStringLiteral("删除")}));
    // The moves above may have loaded the tree any number of times, so the deletion is recognised
    // by the count going past its present value, which is read before the row is chosen.
    const int loads = tree->completedLoads;
    chooseRow(QStringLiteral("删除"));
    ASSERT_TRUE(test::waitUntil([&] { return tree->completedLoads > loads; }));
    const QList<ZorvDocNode> left = test::run(docs().queryDocNodeList(group.uuid));
    // 甲, 甲一 and 甲一一 are gone after the first load that follows, which leaves 乙 alone. Children
    // left behind would still be listed here, as the query covers the whole folder.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().uuid, b.uuid);
}

TEST_F(MobileDocTreeTest, RenameFromTheRowSheet) {
    const ZorvDocNode a = addNode(group, QStringLiteral("旧名"));
    MobileDocTreeView *view = openTree();
    window->click(view->nodeRow(a.uuid)->moreButton());
    chooseRow(QStringLiteral("重命名"));
    ASSERT_TRUE(test::waitUntil([&] { return openAlert() != nullptr; }));
    window->settle();
    auto *field = openAlert()->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    // With the old name selected, the typed text replaces it. Otherwise the two would be joined
    // and the stored title would never equal 新名.
    field->selectAll();
    kit_test::typeText(field, QStringLiteral("新名"));
    answerAlert(QStringLiteral("确定"));
    ASSERT_TRUE(test::waitUntil([&] { return test::run(docs().queryNode(a.uuid))->title == QStringLiteral("新名"); }));
    // The row shows the new name once the view has synced (a busy machine takes a while).
    const auto rowTitle = [&] {
        // Page, row and title are looked up anew on each poll, because a sync may replace the
        // widgets. While one of them is missing the result is empty and the wait goes on.
        MobileDocTreeView *page = currentPage<MobileDocTreeView>();
        MobileDocTreeNodeWidget *row = page ? page->nodeRow(a.uuid) : nullptr;
        auto *title = row ? row->findChild<MobileKitText *>(QStringLiteral("MobileDocTreeTitle")) : nullptr;
        return title ? title->text() : QString();
    };
    EXPECT_TRUE(test::waitUntil([&] { return rowTitle() == QStringLiteral("新名"); })) << rowTitle().toStdString();
}

} // namespace

namespace {

// The phone tree's writers write only their fields over the document as stored: what another
// device changed after the tree read it (a rename, a move) stays, and a document deleted
// meanwhile stays deleted with the notice. With nothing between, the writer stores as before.
TEST_F(MobileDocTreeTest, TreeWritersKeepWhatChangedElsewhereAndLeaveDeletedDocumentsDeleted) {
    using test::outside::DocChangeBeforeNextWrite;
    using Change = DocChangeBeforeNextWrite::Change;
    // `other` is the foreign change a writer has to leave in place, so it touches a field the
    // writer does not set: a move beside a rename, a rename beside a reorder or a drag. `own`
    // checks that the writer's own field arrived as well.
    struct Writer {
        const char *name;
        Change other;
        std::function<void(MobileDocTreeController &, const ZorvDocNode &x, const ZorvDocNode &y)> write;
        std::function<void(const ZorvDocNode &x, const ZorvDocNode &y)> own;
    };
    // This hands out the node as the tree last loaded it, so a writer given its document works
    // from a copy older than the foreign change.
    auto found = [](MobileDocTreeController &c, const QString &uuid) { return c.docTree->findDocNode(uuid); };
    // x starts at order 0 and y at 1, so moving x down has to store 1. For the drag the target
    // comes first and the dragged node second, and a drop in the centre gives x the parent y.
    const QList<Writer> writers{
        {"rename", Change::move,
         [&](MobileDocTreeController &c, const ZorvDocNode &x, const ZorvDocNode &) {
             test::run(c.renameDocNode(found(c, x.uuid)->docNode, QStringLiteral("新名字")));
         },
         [](const ZorvDocNode &x, const ZorvDocNode &) { EXPECT_EQ(x.title, QStringLiteral("新名字")); }},
        {"move down", Change::rename,
         [&](MobileDocTreeController &c, const ZorvDocNode &x, const ZorvDocNode &) { test::run(c.moveDocNode(x, 1)); },
         [](const ZorvDocNode &x, const ZorvDocNode &) { EXPECT_EQ(x.orderIndex, 1); }},
        {"drag into", Change::rename,
         [&](MobileDocTreeController &c, const ZorvDocNode &x, const ZorvDocNode &y) {
             test::run(c.moveDocNodeByDrag(found(c, y.uuid), found(c, x.uuid), DragPosition::center));
         },
         [](const ZorvDocNode &x, const ZorvDocNode &y) { EXPECT_EQ(x.puuid, y.uuid); }},
    };
    // Three writers with three situations each make nine rounds: nothing in between, a change to
    // another field, and a deletion.
    for (const Writer &w : writers)
        for (const std::optional<Change> between : {std::optional<Change>(), std::optional<Change>(w.other),
                                                    std::optional<Change>(Change::remove)}) {
            SCOPED_TRACE(std::string(w.name) + ", " + (between ? DocChangeBeforeNextWrite::name(*between) : "nothing between"));
            // A new folder for each round keeps the siblings to x and y, so the expected order of
            // 1 does not depend on earlier rounds.
            const ZorvDocGroup g = addGroup(repo.uuid, QStringLiteral("别的文件夹"), 1);
            const ZorvDocNode x = addNode(g, QStringLiteral("x"), std::nullopt, 0);
            const ZorvDocNode y = addNode(g, QStringLiteral("y"), std::nullopt, 1);
            MobileDocTreeController c;
            c.setDocService(&docs());
            c.docGroupId = g.uuid;
            c.docRepoId = repo.uuid;
            // The tree has to load before the foreign change is set up, or it would already know
            // of the change and there would be nothing stale to write.
            test::run(c.refresh());
            std::optional<DocChangeBeforeNextWrite> change;
            if (between)
                change.emplace(spaceId, QStringLiteral("docNode"), x.uuid, *between,
                               *between == Change::move ? y.uuid : QStringLiteral("别处的名字"));
            w.write(c, x, y);
            if (change) {
                // This tells a change that was never applied from one the writer overwrote;
                // without it both would look the same in the checks below.
                EXPECT_TRUE(change->landed());
            }
            const QList<ZorvDocNode> rows = test::run(docs().queryNodeList({x.uuid}));
            // An empty optional equals none of the Change values, so the round with nothing in
            // between passes by all three comparisons and checks only the writer's own field and
            // the absence of notices.
            if (between == Change::remove) {
                EXPECT_TRUE(rows.isEmpty()) << "came back";
                EXPECT_EQ(c.notices, QStringList{DocServiceImpl::nodeDeletedNotice()});
                // With the row gone there is no field left to compare.
                continue;
            }
            ASSERT_EQ(rows.size(), 1);
            w.own(rows.first(), y);
            if (between == Change::rename) {
                EXPECT_EQ(rows.first().title, QStringLiteral("别处的名字"));
            }
            if (between == Change::move) {
                EXPECT_EQ(rows.first().puuid, y.uuid);
            }
            EXPECT_TRUE(c.notices.isEmpty());
        }
}

} // namespace
