// The item tree's controller on a real task database: loading, the first selection,
// expansion, progress, the route parameters, the centring scroll, adding with Enter
// and Tab, deleting, moving, dropping and completing.
#include "outside_writers.h"
#include "tree_fixture.h"

#include "features/task/ui/detail/pages/task_info_controller.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"

#include "core/config/config_service.h"
#include "core/lifecycle/pending_writes.h"
#include "zorvline_shared/fire_and_forget.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "zorv_ui/scroll_controller.h"
#include "zorvline_local/local_database.h"
#include "core/space/space_util.h"

#include <QApplication>
#include <QCoro/QCoroTimer>

using namespace zorv;
using namespace zorv::tasktreetest;

namespace {

// A controller whose loads can be held until released, to finish in any order.
class HeldLoadController : public TaskNodeListController {
public:
    using TaskNodeListController::TaskNodeListController;
    // How many of the coming loads are held. Each held query takes one off, so with 1 the first
    // load waits and the second passes straight through.
    int holdNext = 0;
    // One gate for each held load, in the order the queries began. The flag is shared with the
    // waiting coroutine, so it stays valid for as long as either side needs it.
    QList<std::shared_ptr<bool>> gates;

protected:
    QCoro::Task<QList<ZorvTaskNode>> queryTaskNodes(QString taskId) override {
        // The gate is made before the first suspension, so the gates are in the order of the calls
        // and not in the order in which the store answers.
        std::shared_ptr<bool> gate;
        if (holdNext > 0) {
            --holdNext;
            gate = std::make_shared<bool>(false);
            gates.append(gate);
        }
        // The store answers now; the answer is handed on only when the gate opens.
        const QList<ZorvTaskNode> items = co_await TaskNodeListController::queryTaskNodes(taskId);
        // A load without a gate skips the loop. A held one looks every 5 ms, leaving the event
        // loop free for other loads to finish meanwhile.
        while (gate && !*gate)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return QList<ZorvTaskNode>(items);
    }
};

// Every button of the open dialogs with that label.
DesktopButton *nodeListDialogButton(const QString &label) {
    // Gives the first visible button whose label matches exactly, or null. Every widget of the
    // application is searched, so the dialog need not be known; hidden buttons, such as those of a
    // closed dialog, do not count.
    for (QWidget *w : QApplication::allWidgets())
        if (auto *b = qobject_cast<DesktopButton *>(w); b && b->isVisible() && b->settings().label == label)
            return b;
    return nullptr;
}

// Looks for a visible text that equals the title as a whole. It serves both as a condition to wait
// for and, after a pause, as proof that no dialog came up.
bool nodeListDialogShows(const QString &title) {
    for (QWidget *w : QApplication::allWidgets())
        if (auto *t = qobject_cast<DesktopText *>(w); t && t->isVisible() && t->text() == title)
            return true;
    return false;
}

// The types are sorted, so expectations are written in alphabetical order and say nothing about
// which event came first. A record without a type appears as an empty string.
QStringList nodeListEventTypes(const QString &space, const QString &taskId) {
    QStringList out;
    for (const ZorvTaskNodeRecord &r : test::run(TaskRecordsServiceImpl::getInstance(space).queryTaskNodeRecordList(taskId)))
        out << r.eventType.value_or(QString());
    out.sort();
    return out;
}

} // namespace

TEST_F(TaskTreeTest, FirstSelectionIsTheFirstOpenLeafWithItsChainExpandedAndOpened) {
    const ZorvTask task = addTask(QStringLiteral("发布"));
    const ZorvTaskNode done = addItem(task, QStringLiteral("已完成"), std::nullopt, 0, true);
    addItem(task, QStringLiteral("完成项之下"), done.uuid, 0); // open, but under a completed item
    const ZorvTaskNode second = addItem(task, QStringLiteral("第二"), std::nullopt, 1);
    const ZorvTaskNode middle = addItem(task, QStringLiteral("中间"), second.uuid, 0);
    const ZorvTaskNode leaf = addItem(task, QStringLiteral("叶子"), middle.uuid, 0);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    // The first refresh runs without a task and must leave the controller usable; the load that
    // counts is the one after the task is set.
    test::run(c->refresh());
    c->task = task;
    test::run(c->refresh());
    // The open leaf under the completed item comes first in pre-order.
    ASSERT_TRUE(c->selectedNode);
    // Pre-order visits the completed root, then its open child, which is a leaf and wins over the
    // deeper leaf of the second root. A completed parent does not hide its open children from the
    // search.
    EXPECT_EQ(c->selectedNode->item().name, QStringLiteral("完成项之下"));
    EXPECT_TRUE(c->findNode(done.uuid)->isExpanded);
    // The whole list is compared, so two refreshes opened the item exactly once.
    EXPECT_EQ(tw.detail->opened, QStringList{c->selectedNode->uuid()});
    // No route parameters and no scroll on the first selection.
    EXPECT_TRUE(routeParams().isEmpty());
    Q_UNUSED(leaf);
}

TEST_F(TaskTreeTest, TheFirstSelectionExpandsACollapsedChainAndNoneWhenAllLeavesAreDone) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode top = addItem(task, QStringLiteral("顶"), std::nullopt, 0);
    const ZorvTaskNode mid = addItem(task, QStringLiteral("中"), top.uuid, 0);
    addItem(task, QStringLiteral("叶"), mid.uuid, 0);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    // Each level is indented by two spaces. Nothing was expanded by hand: selecting the leaf
    // opened both items above it.
    EXPECT_EQ(visibleNames(*c), (QStringList{"顶", "  中", "    叶"}));
    EXPECT_EQ(c->selectedNode->item().name, QStringLiteral("叶"));

    const ZorvTask allDone = addTask(QStringLiteral("都完成了"));
    // The parent itself is open but is not a leaf, and both leaves are completed, so nothing
    // qualifies for the first selection. Progress counts parents too: 2 completed of 3 items.
    const ZorvTaskNode p = addItem(allDone, QStringLiteral("父"), std::nullopt, 0);
    addItem(allDone, QStringLiteral("子"), p.uuid, 0, true);
    addItem(allDone, QStringLiteral("另一个"), std::nullopt, 1, true);
    auto *c2 = new TaskNodeListController;
    TreeWindow tw2(c2, true);
    c2->task = allDone;
    test::run(c2->refresh());
    EXPECT_FALSE(c2->selectedNode);
    EXPECT_TRUE(tw2.detail->opened.isEmpty());
    EXPECT_EQ(c2->progressText, QStringLiteral("(2/3)"));
}

TEST_F(TaskTreeTest, EmptyTaskNoTaskAndProgressOfTen) {
    const ZorvTask empty = addTask(QStringLiteral("空"));
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = empty;
    test::run(c->refresh());
    EXPECT_TRUE(c->expandedNodes.isEmpty());
    EXPECT_EQ(c->progressText, QString());
    EXPECT_FALSE(c->selectedNode);
    // An empty task has nothing to sum up, so the detail's actual time is not refreshed; a loaded
    // tree below refreshes it at least once.
    EXPECT_EQ(tw.detail->actualTimeRefreshes, 0);

    // Ten items: a completed item with three open children, and six more open ones.
    const ZorvTask task = addTask(QStringLiteral("十项"));
    const ZorvTaskNode parent = addItem(task, QStringLiteral("完成"), std::nullopt, 0, true);
    // Order indexes count within one parent, so the children start at 0 again, while the six
    // further roots start at 1 because the completed root holds 0.
    for (int i = 0; i < 3; ++i)
        addItem(task, QStringLiteral("子%1").arg(i), parent.uuid, i);
    for (int i = 0; i < 6; ++i)
        addItem(task, QStringLiteral("项%1").arg(i), std::nullopt, i + 1);
    c->setTask(task);
    // setTask() returns before its load has finished, so the progress text is the sign that the
    // new tree is in place.
    ASSERT_TRUE(test::waitUntil([&] { return !c->progressText.isEmpty(); }));
    // Open items below a completed one count as completed: 1 parent + 3 children = 4, out of 1 + 3
    // + 6 = 10.
    EXPECT_EQ(c->progressText, QStringLiteral("(4/10)"));
    EXPECT_GE(tw.detail->actualTimeRefreshes, 1);
    tw.settle();
    EXPECT_EQ(tw.page->titleText()->text(), QStringLiteral("任务项 (4/10)"));

    // setTask with none loads nothing and keeps the tree.
    c->setTask(std::nullopt);
    tw.settle();
    // Counts the visible rows: 7 roots while the completed item is collapsed, 10 when its three
    // children show. The term follows the actual state, so the check is about the tree being kept
    // and not about its expansion.
    EXPECT_EQ(c->expandedNodes.size(), 10 - 3 + (c->findNode(parent.uuid)->isExpanded ? 3 : 0));
}

TEST_F(TaskTreeTest, ExpansionIsKeptAcrossReloadsAndTheSelectionByUuid) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    // All items are completed so that no first selection is made; it would expand a chain and
    // disturb the expansion under test.
    const ZorvTaskNode a = addItem(task, QStringLiteral("甲"), std::nullopt, 0, true);
    addItem(task, QStringLiteral("甲一"), a.uuid, 0, true);
    const ZorvTaskNode b = addItem(task, QStringLiteral("乙"), std::nullopt, 1, true);
    addItem(task, QStringLiteral("乙一"), b.uuid, 0, true);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, false);
    c->task = task;
    test::run(c->refresh());
    EXPECT_EQ(visibleNames(*c), (QStringList{"甲", "乙"}));
    c->toggleExpand(c->findNode(b.uuid));
    // An id without an item in the tree must not upset the reload, since the set can outlive the
    // items it names.
    c->expandedNodeIds.insert(QStringLiteral("an item deleted long ago"));
    c->setSelectedNode(c->findNode(a.uuid));
    // The reload builds new tree nodes, so expansion and selection can survive only through the
    // uuids.
    test::run(c->refresh());
    EXPECT_EQ(visibleNames(*c), (QStringList{"甲", "乙", "  乙一"}));
    EXPECT_TRUE(c->isSelected(c->findNode(a.uuid)));
    // The selection keeps designating the item after its tree was replaced.
    EXPECT_NE(c->selectedNode.get(), c->findNode(a.uuid));
    // The selection still holds the node of the old tree. Code that needs the current node, with
    // its present children and parent, has to get it through selectedNodeInTree().
    EXPECT_EQ(c->selectedNodeInTree(), c->findNode(a.uuid));
    // Collapsing must also take the id out of the expanded set, or the next reload would open the
    // item again.
    c->toggleExpand(c->findNode(b.uuid));
    test::run(c->refresh());
    EXPECT_EQ(visibleNames(*c), (QStringList{"甲", "乙"}));
    // A jump to an unknown uuid does nothing; openTerminal outside a task detail does nothing.
    c->jumpToNode(QStringLiteral("nobody"));
    EXPECT_TRUE(c->isSelected(c->findNode(a.uuid)));
    c->openTerminal();
}

TEST_F(TaskTreeTest, SelectingWritesTheRouteParametersOpensTheItemAndCentresTheRow) {
    const ZorvTask task = addTask(QStringLiteral("四十项"));
    // Forty rows are more than the list can show, so there is something to scroll. All are
    // completed, so the load selects nothing and the selection below is the first one.
    QList<ZorvTaskNode> items;
    for (int i = 0; i < 40; ++i)
        items << addItem(task, QStringLiteral("第%1项").arg(i), std::nullopt, i, true);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    tw.settle();
    ASSERT_TRUE(c->scrollController->hasClients());
    const double viewport = c->scrollController->viewportDimension();
    ASSERT_GT(viewport, 100);
    c->setSelectedNode(c->findNode(items[30].uuid));
    EXPECT_EQ(routeParams().value(QStringLiteral("task_id")).toString(), task.uuid);
    EXPECT_EQ(routeParams().value(QStringLiteral("task_node_id")).toString(), items[30].uuid);
    EXPECT_EQ(tw.detail->opened.last(), items[30].uuid);
    // Rows are 36 high and 18 is half a row. Row 30 starts at 1080 and has its middle at 1098;
    // with a viewport of 400 the offset is 1080 - 200 + 18 = 898. The end of the list caps it.
    const double expected = std::min(30 * 36 - viewport / 2 + 18, c->scrollController->maxScrollExtent());
    ASSERT_TRUE(test::waitUntil([&] { return std::abs(c->scrollController->offset() - expected) < 0.5; }));
    tw.settle();
    // The row is in the middle of the list.
    TaskNodeRowWidget *row = tw.page->rowList()->rowOf(items[30].uuid);
    ASSERT_TRUE(row);
    // Measured on the real widget, so the formula and the layout must agree on the row height. It
    // holds only while the target was not capped by the end of the list. Two pixels are allowed
    // for rounding.
    EXPECT_NEAR(row->geometry().center().y(), viewport / 2, 2);
    // Near the top the target is clamped to 0.
    c->setSelectedNode(c->findNode(items[1].uuid));
    // With a viewport of 400 the target of row 1 would be 36 - 200 + 18 = -146, so the list stops
    // at 0.
    ASSERT_TRUE(test::waitUntil([&] { return c->scrollController->offset() == 0; }));
}

TEST_F(TaskTreeTest, EnterAfterTheSecondOfThreeRootsMakesTheThirdRootAndWritesTheOrder) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode r0 = addItem(task, QStringLiteral("一"), std::nullopt, 0, true);
    const ZorvTaskNode r1 = addItem(task, QStringLiteral("二"), std::nullopt, 1, true);
    const ZorvTaskNode r2 = addItem(task, QStringLiteral("三"), std::nullopt, 2, true);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    c->setSelectedNode(c->findNode(r1.uuid));
    // Set as the input line would have it, so the check below can show that a successful add
    // clears it.
    c->addChildInputText = QStringLiteral("  新的  ");
    test::run(c->createTaskNodeFromInput(QStringLiteral("  新的  ")));
    EXPECT_EQ(visibleNames(*c), (QStringList{"一", "二", "新的", "三"}));
    EXPECT_EQ(c->selectedNode->item().name, QStringLiteral("新的"));
    EXPECT_EQ(c->addChildInputText, QString());
    // Keyed by name, which is unique in this task. A missing index becomes -1 and so cannot be
    // taken for a real place.
    QMap<QString, std::int64_t> order;
    for (const ZorvTaskNode &n : storedItems(task))
        order.insert(n.name.value_or(QString()), n.orderIndex.value_or(-1));
    // The new item takes 2, the place after the selected root, and the old third root moves from 2
    // to 3. Both must be stored, or the two would share a place after a reload.
    EXPECT_EQ(order, (QMap<QString, std::int64_t>{{"一", 0}, {"二", 1}, {"新的", 2}, {"三", 3}}));
    EXPECT_FALSE(storedItem(task, r2.uuid).puuid);
    Q_UNUSED(r0);
}

TEST_F(TaskTreeTest, EnterUnderAChildAndWithNothingSelected) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode p = addItem(task, QStringLiteral("父"), std::nullopt, 0, true);
    const ZorvTaskNode c0 = addItem(task, QStringLiteral("子一"), p.uuid, 0, true);
    addItem(task, QStringLiteral("子二"), p.uuid, 1, true);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    // The parent starts collapsed, as nothing was selected on load. Its flag is set first and the
    // visible list is rebuilt from the flags after that; in the other order the child would stay
    // out of the list.
    c->setNodeParentExpanded(c->findNode(c0.uuid));
    c->updateExpandedNodes();
    c->setSelectedNode(c->findNode(c0.uuid));
    test::run(c->createTaskNodeFromInput(QStringLiteral("插入")));
    EXPECT_EQ(visibleNames(*c), (QStringList{"父", "  子一", "  插入", "  子二"}));
    EXPECT_TRUE(c->findNode(p.uuid)->isExpanded);
    const ZorvTaskNode inserted = storedItem(task, c->selectedNode->uuid());
    // Enter adds a sibling, not a child: the new item has the parent of the selected one and the
    // place after it, 0 + 1 = 1.
    EXPECT_EQ(inserted.puuid, p.uuid);
    EXPECT_EQ(inserted.orderIndex, 1);

    // Blank text does nothing.
    const qsizetype before = storedItems(task).size();
    test::run(c->createTaskNodeFromInput(QStringLiteral("   ")));
    test::run(c->createTaskNodeAsChild(QStringLiteral("\t ")));
    EXPECT_EQ(storedItems(task).size(), before);

    // Without a selection: a root with order index 0, selected.
    const ZorvTask other = addTask(QStringLiteral("另一个"));
    // Completed, so the load selects nothing and Enter has no item to go by.
    addItem(other, QStringLiteral("旧的"), std::nullopt, 0, true);
    auto *c2 = new TaskNodeListController;
    TreeWindow tw2(c2, true);
    c2->task = other;
    test::run(c2->refresh());
    ASSERT_FALSE(c2->selectedNode);
    test::run(c2->createTaskNodeFromInput(QStringLiteral("根")));
    ASSERT_TRUE(c2->selectedNode);
    EXPECT_EQ(c2->selectedNode->item().name, QStringLiteral("根"));
    const ZorvTaskNode root = storedItem(other, c2->selectedNode->uuid());
    EXPECT_FALSE(root.puuid);
    // The place is 0 although the older root was stored with 0 as well, so equal places among
    // siblings can occur and moves must handle them.
    EXPECT_EQ(root.orderIndex, 0);
}

TEST_F(TaskTreeTest, TabUnderAnItemWithTwoChildrenMakesTheThirdChild) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode p = addItem(task, QStringLiteral("父"), std::nullopt, 0, true);
    addItem(task, QStringLiteral("子一"), p.uuid, 0, true);
    addItem(task, QStringLiteral("子二"), p.uuid, 1, true);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    c->setSelectedNode(c->findNode(p.uuid));
    // Checked before adding, so the expansion seen afterwards is the work of the add: the parent
    // has to open, or the new selected child would be hidden.
    EXPECT_FALSE(c->findNode(p.uuid)->isExpanded);
    test::run(c->createTaskNodeAsChild(QStringLiteral("子三")));
    EXPECT_EQ(visibleNames(*c), (QStringList{"父", "  子一", "  子二", "  子三"}));
    EXPECT_TRUE(c->expandedNodeIds.contains(p.uuid));
    EXPECT_EQ(c->selectedNode->item().name, QStringLiteral("子三"));
    const ZorvTaskNode third = storedItem(task, c->selectedNode->uuid());
    // The children hold 0 and 1, so the new one is placed last with 2.
    EXPECT_EQ(third.orderIndex, 2);
    EXPECT_EQ(third.puuid, p.uuid);
}

// An item made from the input line is two writes: the item, then the places among its siblings.
// A quit that comes as they start waits for both, with Tab (a child, last under the selected
// item) and with Enter (below the selected item): the stored places are the shown ones.
TEST_F(TaskTreeTest, AQuitAsTheInputLineMakesAnItemWaitsForItsPlaceToBeWritten) {
    struct Case {
        const char *key;
        bool asChild;
    };
    for (const Case &k : {Case{"Tab", true}, Case{"Enter", false}}) {
        SCOPED_TRACE(k.key);
        const ZorvTask task = addTask(QStringLiteral("任务"));
        const ZorvTaskNode p = addItem(task, QStringLiteral("父"), std::nullopt, 0, true);
        const ZorvTaskNode first = addItem(task, QStringLiteral("子一"), p.uuid, 0, true);
        addItem(task, QStringLiteral("子二"), p.uuid, 1, true);
        auto *c = new TaskNodeListController;
        TreeWindow tw(c, true);
        c->task = task;
        test::run(c->refresh());
        // Tab works on the parent and Enter on its first child, so both add an item under the same
        // parent, but at different places.
        c->setSelectedNode(c->findNode(k.asChild ? p.uuid : first.uuid));
        // Taken as a baseline because other writes may be running already; only the rise counts.
        const int held = PendingWrites::instance().running();
        if (k.asChild)
            fireAndForget(c->createTaskNodeAsChild(QStringLiteral("新的")));
        else
            fireAndForget(c->createTaskNodeFromInput(QStringLiteral("新的")));
        // Checked right after the call, with no turn of the event loop between. The writes must be
        // registered before the coroutine first suspends, or a quit at this moment would not know
        // of them.
        EXPECT_GT(PendingWrites::instance().running(), held) << "the item's writes do not hold the exit";
        test::run(finishWritesBeforeQuit());
        // As the next start reads them: place and name under the parent.
        QStringList places;
        // The list holds the whole task, parent included, so it is narrowed to the children. Each
        // becomes its place and name, and -1 would show a missing place.
        for (const ZorvTaskNode &n : storedItems(task))
            if (n.puuid == p.uuid)
                places << QString::number(n.orderIndex.value_or(-1)) + u':' + n.name.value_or(QString());
        // Sorting as text puts the places in order only because they have a single digit here.
        places.sort();
        // Tab appends after places 0 and 1. Enter puts the item at 1 and pushes the second child
        // to 2, which only the second write can store.
        const QStringList expected = k.asChild ? QStringList{"0:子一", "1:子二", "2:新的"} : QStringList{"0:子一", "1:新的", "2:子二"};
        EXPECT_EQ(places.join(u',').toStdString(), expected.join(u',').toStdString());
    }
}

TEST_F(TaskTreeTest, DeletingASubtreeClosesItsConnectedTerminals) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode a = addItem(task, QStringLiteral("甲"), std::nullopt, 0);
    const ZorvTaskNode a1 = addItem(task, QStringLiteral("甲一"), a.uuid, 0);
    const ZorvTaskNode a2 = addItem(task, QStringLiteral("甲二"), a1.uuid, 0);
    const ZorvTaskNode b = addItem(task, QStringLiteral("乙"), std::nullopt, 1);
    // One connected terminal lies inside the deleted subtree and one outside. The hook closes only
    // what is in this set, as a real terminal would be closed only if it is connected.
    QSet<QString> connected{a1.uuid, b.uuid};
    QStringList closed;
    TaskNodeTerminals::instance().closeIfConnected = [&](const QString &spaceId, const QString &id) {
        EXPECT_EQ(spaceId, space);
        if (connected.remove(id))
            closed << id;
    };
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    test::run(c->deleteNode(c->findNode(a.uuid)));
    ASSERT_TRUE(test::waitUntil([&] { return c->rootNodes.size() == 1; }));
    // The child's terminal was closed once, although only its parent was named in the delete. The
    // item outside the subtree keeps its terminal.
    EXPECT_EQ(closed, QStringList{a1.uuid});
    EXPECT_EQ(visibleNames(*c), QStringList{"乙"});
    // All three items of the subtree are gone from the store, not only from the shown tree.
    EXPECT_EQ(storedItems(task).size(), 1);
    Q_UNUSED(a2);
}

TEST_F(TaskTreeTest, ANoneDropWritesNothingAndReloadsAndACenterDropMovesTheSubtree) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode a = addItem(task, QStringLiteral("甲"), std::nullopt, 0, true);
    const ZorvTaskNode b = addItem(task, QStringLiteral("乙"), std::nullopt, 1, true);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    const QList<ZorvTaskNode> before = storedItems(task);
    int changes = 0;
    // Counts the change events of the space. The listener refers to a local variable, so it must
    // be removed before the test ends.
    DataChangeNotifier::getInstance(space).addListener(this, [&](const DataChangeEvent &) -> QCoro::Task<> {
        ++changes;
        co_return;
    });
    test::run(c->moveTaskNodeByDrag(c->findNode(b.uuid), c->findNode(a.uuid), DragPosition::none));
    // Lets the reload finish and late events arrive while the listener is still registered.
    tw.settle();
    DataChangeNotifier::getInstance(space).removeListener(this);
    EXPECT_EQ(changes, 0);
    const QList<ZorvTaskNode> after = storedItems(task);
    ASSERT_EQ(after.size(), before.size());
    // Equal update times show that no item was rewritten, not even with the same values.
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].updateTime, before[i].updateTime);

    // The first item is the target and the second the dragged one: dropped on the centre of the
    // second root, the first root becomes its child.
    test::run(c->moveTaskNodeByDrag(c->findNode(b.uuid), c->findNode(a.uuid), DragPosition::center));
    ASSERT_TRUE(test::waitUntil([&] { return c->rootNodes.size() == 1; }));
    EXPECT_EQ(storedItem(task, a.uuid).puuid, b.uuid);
    EXPECT_EQ(storedItem(task, a.uuid).orderIndex, 0);
    // The target held 1 while there were two roots. Alone at the top it is renumbered to 0, so the
    // list that an item leaves is closed up too.
    EXPECT_EQ(storedItem(task, b.uuid).orderIndex, 0);
}

TEST_F(TaskTreeTest, MovesRenumberTheSiblingListSoEqualKeysMove) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    // Three roots that all hold order index 0, as Enter without a selection leaves them.
    const ZorvTaskNode a = addItem(task, QStringLiteral("甲"), std::nullopt, 0, true);
    const ZorvTaskNode b = addItem(task, QStringLiteral("乙"), std::nullopt, 0, true);
    const ZorvTaskNode d = addItem(task, QStringLiteral("丙"), std::nullopt, 0, true);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    // An assertion, because every position used below refers to this order.
    ASSERT_EQ(visibleNames(*c), (QStringList{"甲", "乙", "丙"}));
    EXPECT_FALSE(c->canMoveUp(0));
    EXPECT_FALSE(c->canMoveDown(2));
    // Positions count the visible rows. Exchanging the two equal indexes 0 and 0 would change
    // nothing, so the move writes new places for the whole list: 0, 1 and 2 in the new order.
    test::run(c->moveDown(0));
    EXPECT_EQ(visibleNames(*c), (QStringList{"乙", "甲", "丙"}));
    // Reloaded from the store, since the right order on screen could also come from the nodes in
    // memory alone.
    test::run(c->refresh());
    EXPECT_EQ(visibleNames(*c), (QStringList{"乙", "甲", "丙"}));
    // Moves the last root from position 2 to 1, above the one that was moved down before.
    test::run(c->moveUp(2));
    test::run(c->refresh());
    EXPECT_EQ(visibleNames(*c), (QStringList{"乙", "丙", "甲"}));
    EXPECT_EQ(storedItem(task, b.uuid).orderIndex, 0);
    EXPECT_EQ(storedItem(task, d.uuid).orderIndex, 1);
    EXPECT_EQ(storedItem(task, a.uuid).orderIndex, 2);
}

TEST_F(TaskTreeTest, AFailedCheckBoxStoreFlipsTheBoxBack) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode a = addItem(task, QStringLiteral("甲"), std::nullopt, 0);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    tw.settle();
    // The store refuses every item update from now on.
    const QString path = test::run(SpaceUtil::getDatabasePath(space));
    auto database = test::run(LocalDatabase::getInstance(path));
    // The trigger makes SQLite abort each update of an item, while reading still works. So the
    // failure comes from the store itself, and the stored value can be read afterwards.
    test::run(database->execute(QStringLiteral("CREATE TRIGGER refuse_item_update BEFORE UPDATE ON zorv_task_node "
                                               "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"),
                                {}));
    TaskTreeNode *node = c->findNode(a.uuid);
    TaskNodeRowWidget *row = tw.page->rowList()->rowOf(a.uuid);
    ASSERT_TRUE(row);
    // Kept instead of waited for, so the test can look at the node between the flip and the
    // store's answer.
    auto running = c->changeTaskCompleted(node);
    // Flipped at once, before the store answers.
    EXPECT_TRUE(node->isItemCompleted());
    // The error must reach the caller and not be swallowed. By then the node has been flipped
    // back, so memory and store agree again.
    EXPECT_THROW(test::run(std::move(running)), std::exception);
    EXPECT_FALSE(node->isItemCompleted());
    tw.settle();
    EXPECT_FALSE(row->checkBox()->isChecked());
    EXPECT_FALSE(storedItem(task, a.uuid).isCompleted.value_or(false));
    // A completion that was not stored must leave no record in the task's history either.
    EXPECT_TRUE(nodeListEventTypes(space, task.uuid).isEmpty());
}

TEST_F(TaskTreeTest, OverlappingLoadsTheNewestWins) {
    const ZorvTask first = addTask(QStringLiteral("第一个"));
    addItem(first, QStringLiteral("旧任务的项"), std::nullopt, 0);
    const ZorvTask second = addTask(QStringLiteral("第二个"));
    addItem(second, QStringLiteral("新任务的项"), std::nullopt, 0);
    auto *c = new HeldLoadController;
    TreeWindow tw(c, true);
    // Only the load of the first task is held; that of the second runs through and fills the tree.
    c->holdNext = 1;
    c->setTask(first);
    c->setTask(second);
    ASSERT_TRUE(test::waitUntil([&] { return !c->expandedNodes.isEmpty(); }));
    EXPECT_EQ(visibleNames(*c), QStringList{"新任务的项"});
    // The first load answers last and is dropped.
    *c->gates[0] = true;
    // Longer than the 5 ms at which the gate is looked at, so the late answer does arrive. It has
    // to be dropped then, or the tree would show the items of a task that is no longer open.
    test::pump(std::chrono::milliseconds(60));
    EXPECT_EQ(visibleNames(*c), QStringList{"新任务的项"});
}

TEST_F(TaskTreeTest, TickingTheLastOpenItemOffersToCompleteTheTask) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode a = addItem(task, QStringLiteral("甲"), std::nullopt, 0, true);
    const ZorvTaskNode b = addItem(task, QStringLiteral("乙"), std::nullopt, 1);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    test::run(c->changeTaskCompleted(c->findNode(b.uuid)));
    // The question may appear only after the change itself has returned, so it is waited for.
    ASSERT_TRUE(test::waitUntil([] { return nodeListDialogShows(QStringLiteral("任务完成")); }));
    EXPECT_EQ(nodeListEventTypes(space, task.uuid), QStringList{"completed"});
    tw.w.click(nodeListDialogButton(QStringLiteral("确定")));
    // Inside a task detail the detail completes the task.
    ASSERT_TRUE(test::waitUntil([&] { return !tw.detail->completedCalls.isEmpty(); }));
    // The detail is called once with true: the tree leaves the write to its surrounding detail
    // when there is one.
    EXPECT_EQ(tw.detail->completedCalls, QList<bool>{true});

    // Unticking never asks.
    test::run(c->changeTaskCompleted(c->findNode(b.uuid)));
    // A question would need time to appear, so its absence is checked only after a pause.
    test::pump(std::chrono::milliseconds(50));
    EXPECT_FALSE(nodeListDialogShows(QStringLiteral("任务完成")));
    EXPECT_EQ(nodeListEventTypes(space, task.uuid), (QStringList{"cancel", "completed"}));

    // A completed task is not offered again; in a popup the controller completes the task itself.
    auto *popup = new TaskNodeListController;
    TreeWindow pw(popup, false);
    popup->task = task;
    test::run(popup->refresh());
    // Set only in this controller's copy. Ticking the item completes the last open one again,
    // which would bring the question if the task were still open.
    popup->task->isCompleted = true;
    test::run(popup->changeTaskCompleted(popup->findNode(b.uuid)));
    test::pump(std::chrono::milliseconds(50));
    EXPECT_FALSE(nodeListDialogShows(QStringLiteral("任务完成")));
    Q_UNUSED(a);
}

TEST_F(TaskTreeTest, CompletingTheTaskWhileItsCountdownRunsAsksFirst) {
    struct Case {
        const char *answer;
        bool taskCompleted;
        bool timerRunning;
        bool stopRecorded;
    };
    // The columns are the clicked button, then whether the task is completed, the timer still runs
    // and a stop is recorded. Cancel changes nothing, stopping does both, and going on completes
    // the task while the timer runs.
    const std::vector<Case> cases = {
        {"取消", false, true, false},
        {"停止计时", true, false, true},
        {"继续计时", true, true, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.answer);
        const ZorvTask task = addTask(QStringLiteral("计时中"));
        addItem(task, QStringLiteral("甲"), std::nullopt, 0);
        {
            // The controller lives only in this block. The running state is kept in the config, so
            // the countdown goes on without the object, as it does when started from another page.
            ZorvTaskTimerController timer(task.uuid);
            timer.startTimer();
        }
        auto *c = new TaskNodeListController;
        TreeWindow tw(c, false);
        c->task = task;
        test::run(c->refresh());
        // Not waited for here: it cannot finish until the question has been answered.
        auto completing = c->setTaskCompleted(true);
        // The title has the same words as one of the buttons, so another button is looked for as
        // well. That makes sure the dialog is complete before the click.
        ASSERT_TRUE(test::waitUntil([] { return nodeListDialogShows(QStringLiteral("停止计时")) &&
                                                 nodeListDialogButton(QStringLiteral("继续计时")); }));
        tw.w.click(nodeListDialogButton(QString::fromUtf8(k.answer)));
        test::run(std::move(completing));
        EXPECT_EQ(test::run(tasks().queryTask(task.uuid))->isCompleted, k.taskCompleted);
        EXPECT_EQ(configService().readConfig<bool>(TaskTimerKeys::isRunning, false).value_or(false), k.timerRunning);
        EXPECT_EQ(nodeListEventTypes(space, task.uuid).contains(QStringLiteral("stopTimer")), k.stopRecorded);
        // Two of the cases leave the countdown running, and the config flag is shared by all
        // tasks, so it is stopped before the next case starts.
        ZorvTaskTimerController(task.uuid).stopTimer();
    }

    // Reopening never asks.
    const ZorvTask task = addTask(QStringLiteral("已完成"), true);
    // The countdown runs for this task too, so the missing question is due to reopening and not to
    // a stopped timer.
    ZorvTaskTimerController(task.uuid).startTimer();
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, false);
    c->task = task;
    test::run(c->setTaskCompleted(false));
    EXPECT_FALSE(nodeListDialogShows(QStringLiteral("停止计时")));
    EXPECT_FALSE(test::run(tasks().queryTask(task.uuid))->isCompleted);
}

// A tree outside a task detail (the list's popup) holds its task since it opened; meanwhile
// another device renames or deletes it. Completing it from the tree writes only the
// completion, and a deleted task stays deleted, which the user is told.
TEST_F(TaskTreeTest, CompletingTheTaskFromAPopupWritesOnlyTheCompletion) {
    struct Case {
        const char *name;
        bool deleted;
    };
    QStringList toasts;
    // The toast is a static hook shared by all pages. It is replaced to collect the messages and
    // put back at the end.
    const auto savedToast = TaskNodePageSupport::toast;
    TaskNodePageSupport::toast = [&](QWidget *, const QString &text) { toasts << text; };
    for (const Case c : {Case{"renamed", false}, Case{"deleted", true}}) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        const ZorvTask task = addTask(QStringLiteral("弹出的任务"));
        addItem(task, QStringLiteral("甲"), std::nullopt, 0);
        auto *popup = new TaskNodeListController;
        TreeWindow tw(popup, false);
        popup->task = task;
        test::run(popup->refresh());
        // Starts from the stored task, so the outside copy differs from it only in the fields set
        // here.
        ZorvTask remote = *test::run(tasks().queryTask(task.uuid));
        remote.name = QStringLiteral("另一台设备的名字");
        if (c.deleted) {
            remote.deleted = true;
            // Taken before the update time is moved, so both times end up 30 seconds after the
            // stored one and the outside change is the later of the two.
            remote.deleteTime = remote.updateTime->addSeconds(30);
        }
        remote.updateTime = remote.updateTime->addSeconds(30);
        test::outside::mergeFromAnotherDevice(space, QStringLiteral("task"), {remote.toJson()});
        // The popup still holds the old name and does not know of a deletion. Writing its whole
        // copy would bring the old name back or revive the task.
        test::run(popup->setTaskCompleted(true));
        const std::optional<ZorvTask> now = test::run(tasks().queryTask(task.uuid));
        if (c.deleted) {
            EXPECT_FALSE(now);
            EXPECT_TRUE(toasts.contains(TaskInfoController::deletedNotice())) << toasts.join(u'|').toStdString();
        } else {
            ASSERT_TRUE(now);
            EXPECT_EQ(now->name, QStringLiteral("另一台设备的名字"));
            EXPECT_TRUE(now->isCompleted);
            // The popup's own copy has taken over the outside name, so a later change made from it
            // does not start from the old one.
            EXPECT_EQ(popup->task->name, QStringLiteral("另一台设备的名字"));
            EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
        }
    }
    TaskNodePageSupport::toast = savedToast;
}


// The tree holds its items since it was shown; before a change made in it is written, another
// device changes the item (renames it, or describes it where the tree renames it) or deletes it.
// Each change writes only its own fields over the item as stored, so the other change stays; a
// deleted item stays deleted and the toast says so. With nothing in between, as before.
TEST_F(TaskTreeTest, TreeChangesWriteOnlyTheirFieldsOverAnOutsideChangeAndNeverReviveADeletedItem) {
    using Change = test::outside::ChangeBeforeNextWrite::Change;
    // One way of changing an item in the tree. The function act makes the change, and
    // expectOwnFields checks the fields that this change is meant to write.
    struct Writer {
        const char *name;
        Change outside; // what another device changes of the item, when it does not delete it
        std::function<void(TaskNodeListController &)> act;
        std::function<void(const ZorvTaskNode &)> expectOwnFields;
    };
    // The outside change touches a field that the tree's own change leaves alone, so both must be
    // found afterwards. Renaming in the tree is therefore paired with a new description, the other
    // two with a new name.
    const std::vector<Writer> writers = {
        {"rename", Change::describe,
         [](TaskNodeListController &c) { test::run(c.rename(byName(c, QStringLiteral("甲")), QStringLiteral("树里的新名字"))); },
         [](const ZorvTaskNode &n) { EXPECT_EQ(n.name, QStringLiteral("树里的新名字")); }},
        {"move down", Change::rename, [](TaskNodeListController &c) { test::run(c.moveDown(0)); },
         [](const ZorvTaskNode &n) { EXPECT_EQ(n.orderIndex, 1); }},
        {"complete", Change::rename,
         [](TaskNodeListController &c) { test::run(c.changeTaskCompleted(byName(c, QStringLiteral("甲")))); },
         [](const ZorvTaskNode &n) {
             // Completing writes two fields together: the flag and the date.
             EXPECT_EQ(n.isCompleted, true);
             EXPECT_TRUE(n.completeDate);
         }},
    };
    QStringList toasts;
    const auto savedToast = TaskNodePageSupport::toast;
    TaskNodePageSupport::toast = [&](QWidget *, const QString &text) { toasts << text; };
    const QString otherText = QStringLiteral("另一台设备写的 😀");
    // The trace shows these as numbers: 0 for nothing, 1 for changed and 2 for deleted.
    enum class Between { nothing, changed, deleted };
    for (const Writer &writer : writers) {
        for (const Between between : {Between::nothing, Between::changed, Between::deleted}) {
            SCOPED_TRACE(std::string(writer.name) + " / " + std::to_string(int(between)));
            toasts.clear();
            const ZorvTask task = addTask(QStringLiteral("树的任务"));
            const ZorvTaskNode a = addItem(task, QStringLiteral("甲"), std::nullopt, 0);
            const ZorvTaskNode b = addItem(task, QStringLiteral("乙"), std::nullopt, 1);
            auto *c = new TaskNodeListController;
            TreeWindow tw(c, true);
            c->task = task;
            test::run(c->refresh());
            ASSERT_EQ(visibleNames(*c), (QStringList{"甲", "乙"}));
            // Empty when nothing comes in between. Otherwise it must be set up after the tree has
            // loaded and before the change is made, so the tree still holds the old item.
            std::optional<test::outside::ChangeBeforeNextWrite> elsewhere;
            if (between != Between::nothing)
                elsewhere.emplace(space, QStringLiteral("taskNode"), a.uuid,
                                  between == Between::deleted ? Change::remove : writer.outside, otherText);
            writer.act(*c);
            if (elsewhere) {
                // Makes sure that the outside change really took place; without it the checks
                // below would say nothing about a conflict.
                EXPECT_TRUE(elsewhere->landed());
            }
            if (between == Between::deleted) {
                for (const ZorvTaskNode &n : storedItems(task))
                    EXPECT_NE(n.uuid, a.uuid);
                // The normal query leaves deleted items out, so the row is read directly. It is
                // still there and marked with 1, which shows that the tree's write did not clear
                // the mark.
                auto database = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(space))));
                const SqlRows rows = test::run(
                    database->query(QStringLiteral("SELECT deleted FROM zorv_task_node WHERE uuid = ?"), sqlArgs(a.uuid)));
                ASSERT_EQ(rows.size(), 1);
                EXPECT_EQ(rows.first().at(0).toInt(), 1);
                EXPECT_TRUE(toasts.contains(TaskNodePageSupport::itemDeletedNotice())) << toasts.join(u'|').toStdString();
                // The neighbour must come through unharmed, above all when moving down, which
                // concerns both items.
                EXPECT_EQ(storedItem(task, b.uuid).name, QStringLiteral("乙"));
                continue;
            }
            const ZorvTaskNode now = storedItem(task, a.uuid);
            writer.expectOwnFields(now);
            if (between == Between::changed && writer.outside == Change::rename) {
                EXPECT_EQ(now.name, otherText);
            }
            if (between == Between::changed && writer.outside == Change::describe) {
                EXPECT_EQ(now.description, otherText);
            }
            // A merged change goes through silently; only a deletion is told to the user.
            EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
        }
    }
    TaskNodePageSupport::toast = savedToast;
}
