// The task detail page on a real space: loading, the item jump, completing while the
// countdown runs, the panes, the countdown's records, the route built again for the same
// task, the assistant's context, and overlapping loads.
#include "task_detail_fixture.h"

#include "core/route/routes.h"
#include "features/task/ui/detail/pages/task_node_file_controller.h"
#include "features/task/ui/detail/pages/task_node_info_controller.h"
#include "features/task/desktop/detail/pages/task_node_info_view.h"
#include "features/task/ui/detail/pages/task_node_issue_controller.h"
#include "features/task/ui/detail/pages/task_node_link_controller.h"
#include "features/task/ui/detail/pages/task_node_note_controller.h"
#include "features/task/ui/detail/pages/task_node_progress_controller.h"
#include "features/task/desktop/detail/task_node_list_page.h"
#include "features/task/desktop/task_list_widgets.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/ui/timer/zorv_task_timer_view.h"
#include "features/terminal/desktop/task_node_terminal_controller.h"
#include "kit/layout/global_tab_view.h"
#include "core/navigation/global_route_history_service.h"
#include "kit/desktop/desktop_text.h"
#include "parts/nav/breadcrumb_menus.h"
#include "parts/nav/breadcrumb_navigation_button.h"
#include "parts/nav/zorv_app_bar.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/log_util.h"

#include <QCoro/QCoroTimer>
#include <QScopeGuard>
#include <QTest>
#include <QStackedWidget>

#include <map>

namespace zorv::test::taskdetail {

namespace {

// A controller whose first task load waits until it is let go and answers the task as
// it was stored when the load began.
class TaskDetailSlowFirstLoad : public TaskDetailController {
public:
    using TaskDetailController::TaskDetailController;
    bool released = false;
    int loads = 0;
    bool firstDone = false;

protected:
    QCoro::Task<std::optional<ZorvTask>> queryTask(QString id) override {
        const int n = ++loads;
        const std::optional<ZorvTask> before = co_await TaskDetailController::queryTask(id);
        if (n == 1)
            while (!released)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if (n == 1)
            firstDone = true;
        co_return std::optional<ZorvTask>(before);
    }
};

} // namespace

TEST_F(TaskDetailTest, RefreshLoadsTheTaskItsActivityNewestFirstTheTreeAndTheCountdown) {
    ZorvTask t = storeFull(QStringLiteral("发布计划 🚀"), QStringLiteral("工作"), true, false, 4);
    t.description = QStringLiteral("上线前的准备");
    run(tasks().updateTask(t));
    const QList<ZorvTaskNode> items = storeItems(t, 6);
    const Moment base = Moment::now().addDays(-1);
    storeRecord(t, items[1].uuid, QStringLiteral("completed"), 1000, base.addSeconds(10));
    storeRecord(t, items[2].uuid, QStringLiteral("progress"), 2000, base.addSeconds(30), QStringLiteral("写了一半"));
    storeRecord(t, std::nullopt, QStringLiteral("startTimer"), 0, base.addSeconds(40));
    storeRecord(t, items[1].uuid, QStringLiteral("cancel"), 3000, base.addSeconds(20));
    storeRecord(t, std::nullopt, QStringLiteral("stopTimer"), 60000, base.addSeconds(50));

    openDetail(t.uuid);
    ASSERT_TRUE(detail->task);
    EXPECT_EQ(detail->task->name, QStringLiteral("发布计划 🚀"));
    QStringList kinds;
    for (const ZorvTaskNodeRecord &r : detail->activityRecords)
        kinds << r.eventType.value_or(QString());
    EXPECT_EQ(kinds, (QStringList{"progress", "cancel", "completed"}));
    // The information pane shows that very object; the tree has the task's items.
    EXPECT_EQ(detail->taskInfoController->task.get(), detail->task.get());
    EXPECT_EQ(detail->taskNodeListController()->taskNodeList.size(), 6);
    EXPECT_EQ(detail->taskTimerController()->taskId, t.uuid);
    EXPECT_EQ(page->crumbTitles(), (QStringList{"任务", "发布计划 🚀"}));
    ASSERT_FALSE(contextCalls.isEmpty());
    EXPECT_EQ(contextCalls.last().kind, QStringLiteral("set"));
    EXPECT_EQ(contextCalls.last().description, QStringLiteral("上线前的准备"));
    EXPECT_EQ(contextCalls.last().taskId, t.uuid);
    EXPECT_EQ(contextCalls.last().title, QStringLiteral("发布计划 🚀"));
    // The tree opened its first open leaf in every item page.
    const QString opened = detail->taskNodeListController()->selectedNode->uuid();
    EXPECT_EQ(detail->taskNodeInfoController->taskNode->uuid, opened);
    EXPECT_EQ(detail->taskNodeNoteController->taskNodeId, opened);
    EXPECT_EQ(detail->taskNodeIssueController->taskNodeId, opened);
    EXPECT_EQ(detail->taskNodeLinkController->taskNodeId, opened);
    EXPECT_EQ(detail->taskNodeFileController->taskNodeId, opened);
    EXPECT_EQ(detail->taskNodeTerminalController->taskNodeId, opened);
    EXPECT_EQ(detail->taskNodeProgressController->taskNodeId, opened);
    EXPECT_EQ(detail->taskNodeProgressController->taskId, t.uuid);
    ASSERT_TRUE(waitUntil([&] { return detail->taskNodeProgressController->recordList.size() == 3; }));
}

// The item information shows what the tree does to the open item: a tick marks it done at
// once, a rename shows the new name.
TEST_F(TaskDetailTest, TheItemInformationFollowsTheTreesTickAndRename) {
    const ZorvTask t = storeTask(QStringLiteral("两项任务"));
    storeItems(t, 2);
    openDetail(t.uuid);
    TaskNodeListController *tree = detail->taskNodeListController();
    ASSERT_TRUE(waitUntil([&] { return tree->selectedNode && detail->taskNodeInfoController->taskNode; }));
    TaskTreeNode *open = tree->selectedNodeInTree();
    ASSERT_TRUE(open);
    auto *info = page->findChild<TaskNodeInfoView *>();
    ASSERT_TRUE(info);
    window->settle();
    ASSERT_TRUE(info->statusBadge());
    EXPECT_EQ(info->statusBadge()->text(), QStringLiteral("未完成"));

    run(tree->changeTaskCompleted(open));
    window->settle();
    ASSERT_TRUE(detail->taskNodeInfoController->taskNode);
    EXPECT_TRUE(detail->taskNodeInfoController->taskNode->isCompleted.value_or(false));
    EXPECT_EQ(info->statusBadge()->text(), QStringLiteral("已完成"));

    open = tree->selectedNodeInTree();
    ASSERT_TRUE(open);
    run(tree->rename(open, QStringLiteral("改过的名字")));
    ASSERT_TRUE(waitUntil([&] {
        window->settle();
        return detail->taskNodeInfoController->taskNode &&
               detail->taskNodeInfoController->taskNode->name == QStringLiteral("改过的名字");
    }, 5s));
    // Still done: the rename did not bring back an older state.
    EXPECT_EQ(info->statusBadge()->text(), QStringLiteral("已完成"));
}

TEST_F(TaskDetailTest, AMissingTaskShowsItsStateAndStoresAndCompletesNothing) {
    openDetail(new TaskDetailController(QStringLiteral("00000000-0000-4000-8000-000000000000")));
    // Set at the start and again when the load ended.
    ASSERT_TRUE(waitUntil([&] { return contextCalls.size() >= 2; }));
    EXPECT_FALSE(detail->task);
    EXPECT_TRUE(detail->taskNotFound);
    EXPECT_EQ(page->crumbTitles(), (QStringList{"任务", ""}));
    ASSERT_FALSE(contextCalls.isEmpty());
    EXPECT_EQ(contextCalls.last().title, QStringLiteral("任务详情"));
    // The panes give way to the state that leads back to the list.
    window->settle();
    ASSERT_TRUE(page->missingState());
    EXPECT_TRUE(page->missingState()->isVisible());
    EXPECT_FALSE(page->contentSplit()->isVisible());
    EXPECT_TRUE(page->missingState()->findChild<DesktopButton *>(QStringLiteral("TaskDetailMissingBack")));
    run(detail->setTaskCompleted(true));
    EXPECT_TRUE(eventTypes(QStringLiteral("00000000-0000-4000-8000-000000000000")).isEmpty());
    // An item typed for it is not stored without a task.
    TaskNodeListController *tree = detail->taskNodeListController();
    run(tree->createTaskNodeFromInput(QStringLiteral("无主任务项一")));
    run(tree->createTaskNodeAsChild(QStringLiteral("无主任务项二")));
    run(tree->createTaskNode(nullptr, QStringLiteral("无主任务项三")));
    EXPECT_TRUE(run(tasks().queryTaskNodeList(QStringLiteral("无主任务项"), QString())).isEmpty());
}

TEST_F(TaskDetailTest, TheItemOfTheRouteIsJumpedToOnceAndShownInTheTree) {
    const ZorvTask t = storeTask(QStringLiteral("三十项"));
    const QList<ZorvTaskNode> items = storeItems(t, 30);
    const ZorvTaskNode &target = items[23]; // under the fifth root, collapsed at first
    auto *c = new TaskDetailController(t.uuid, target.uuid);
    openDetail(c);
    ASSERT_TRUE(waitUntil([&] { return !c->initialTaskItemId; }));
    TaskNodeListController *tree = c->taskNodeListController();
    ASSERT_TRUE(waitUntil([&] { return tree->selectedNode && tree->selectedNode->uuid() == target.uuid; }));
    EXPECT_EQ(c->taskNodeNoteController->taskNodeId, target.uuid);
    bool visible = false;
    for (TaskTreeNode *n : tree->expandedNodes)
        visible = visible || n->uuid() == target.uuid;
    EXPECT_TRUE(visible);

    // Later loads do not jump again.
    tree->setSelectedNode(tree->findNode(items[0].uuid));
    run(c->refresh());
    pump(50ms);
    EXPECT_EQ(tree->selectedNode->uuid(), items[0].uuid);
}

TEST_F(TaskDetailTest, CompletingWhileTheTasksCountdownRunsAsksFirst) {
    struct Case {
        const char *answer;
        bool taskCompleted;
        bool timerRunning;
        bool stopRecorded;
    };
    const std::vector<Case> cases = {
        {"取消", false, true, false},
        {"停止计时", true, false, true},
        {"继续计时", true, true, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.answer);
        const ZorvTask t = storeTask(QStringLiteral("计时中"));
        openDetail(t.uuid);
        ZorvTaskTimerController(t.uuid).startTimer();
        auto completing = detail->setTaskCompleted(true);
        ASSERT_TRUE(waitUntil([] { return dialogShows(QStringLiteral("任务正在计时，是否停止计时并标记为完成？")) &&
                                          dialogButton(QStringLiteral("继续计时")); }));
        window->click(dialogButton(QString::fromUtf8(k.answer)));
        run(std::move(completing));
        EXPECT_EQ(stored(t.uuid)->isCompleted, k.taskCompleted);
        EXPECT_EQ(stored(t.uuid)->completeDate.has_value(), k.taskCompleted);
        EXPECT_EQ(timerRunning(), k.timerRunning);
        EXPECT_EQ(eventTypes(t.uuid).count(QStringLiteral("stopTimer")), k.stopRecorded ? 1 : 0);
        EXPECT_EQ(detail->task->isCompleted, k.taskCompleted);
        setTimerKeys(false, std::nullopt);
        closePopups();
        window.reset();
    }
}

TEST_F(TaskDetailTest, AnotherTasksCountdownOrNoneCompletesWithoutAskingAndReopeningClearsTheDate) {
    const ZorvTask other = storeTask(QStringLiteral("别的任务"));
    const ZorvTask t = storeTask(QStringLiteral("这个任务"));
    openDetail(t.uuid);
    ZorvTaskTimerController(other.uuid).startTimer();
    run(detail->setTaskCompleted(true));
    EXPECT_FALSE(dialogShows(QStringLiteral("停止计时")));
    EXPECT_TRUE(stored(t.uuid)->isCompleted);
    EXPECT_TRUE(timerRunning());

    setTimerKeys(false, std::nullopt);
    run(detail->setTaskCompleted(false));
    EXPECT_FALSE(stored(t.uuid)->isCompleted);
    EXPECT_FALSE(stored(t.uuid)->completeDate);
    run(detail->setTaskCompleted(true));
    EXPECT_TRUE(stored(t.uuid)->isCompleted);
    EXPECT_TRUE(eventTypes(t.uuid).isEmpty());
}

TEST_F(TaskDetailTest, AFailedStoreKeepsTheTaskAsStored) {
    const ZorvTask t = storeTask(QStringLiteral("写不进去"));
    openDetail(t.uuid);
    refuseTaskUpdates();
    EXPECT_ANY_THROW(run(detail->setTaskCompleted(true)));
    EXPECT_FALSE(detail->task->isCompleted);
    EXPECT_FALSE(detail->task->completeDate);
    EXPECT_FALSE(stored(t.uuid)->isCompleted);
}

// Fault: "标记已完成" in the information pane completed a task whose countdown ran and left
// the countdown running; it goes through the detail, which asks.
TEST_F(TaskDetailTest, TheInformationMenuCompletesThroughTheDetailWhichAsks) {
    const ZorvTask t = storeTask(QStringLiteral("菜单完成"));
    openDetail(t.uuid);
    ZorvTaskTimerController(t.uuid).startTimer();
    TaskInfoPage *info = page->infoPage();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->menuEntries()[1].label, QStringLiteral("标记已完成"));
    info->runMenuAction(QStringLiteral("toggle"));
    ASSERT_TRUE(waitUntil([] { return dialogButton(QStringLiteral("停止计时")) != nullptr; }));
    window->click(dialogButton(QStringLiteral("停止计时")));
    ASSERT_TRUE(waitUntil([&] { return stored(t.uuid)->isCompleted && detail->task && detail->task->isCompleted; }));
    EXPECT_FALSE(timerRunning());
    EXPECT_EQ(eventTypes(t.uuid), (QStringList{"stopTimer"}));
    ASSERT_TRUE(waitUntil([&] { return info->menuEntries()[1].label == QStringLiteral("标记未完成") &&
                                       info->statusBadge()->text() == QStringLiteral("已完成"); }));
}

// Fault: refresh had no guard, so of two overlapping loads the older could win.
TEST_F(TaskDetailTest, OfTwoOverlappingLoadsTheNewestWins) {
    const ZorvTask t = storeTask(QStringLiteral("重叠加载"));
    auto *c = new TaskDetailSlowFirstLoad(t.uuid);
    openDetail(c);
    // The first load holds the task as it was; meanwhile the task is completed and loaded again.
    ZorvTask done = t;
    done.isCompleted = true;
    run(tasks().updateTaskStatus(done));
    run(c->refresh());
    ASSERT_TRUE(c->task);
    EXPECT_TRUE(c->task->isCompleted);
    EXPECT_EQ(c->loads, 2);
    c->released = true;
    ASSERT_TRUE(waitUntil([&] { return c->firstDone; }));
    pump(50ms);
    EXPECT_TRUE(c->task->isCompleted);
    EXPECT_TRUE(c->taskInfoController->isCompleted());
}

// The detail is open while another device renames or deletes the task, and the task is
// completed from the detail at once: only the completion is written, a deleted task stays
// deleted (the user is told), and the page follows what the other device stored.
TEST_F(TaskDetailTest, CompletingAfterAnotherDeviceRenamedOrDeletedTheTaskKeepsItsChange) {
    struct Case {
        const char *name;
        bool deleted;
    };
    for (const Case c : {Case{"renamed", false}, Case{"deleted", true}}) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        const ZorvTask t = storeTask(QStringLiteral("原来的名字"));
        storeItems(t, 2);
        openDetail(t.uuid);
        ASSERT_TRUE(detail->task);
        if (c.deleted)
            deleteOnAnotherDevice(t.uuid);
        else
            renameOnAnotherDevice(t.uuid, QStringLiteral("另一台设备的名字"));
        run(detail->setTaskCompleted(true));
        if (c.deleted) {
            EXPECT_FALSE(stored(t.uuid));
            EXPECT_TRUE(storedDeleted(t.uuid));
            // The page says the task is gone.
            EXPECT_TRUE(waitUntil([&] { return detail->taskNotFound; }));
            window->settle();
            EXPECT_TRUE(page->missingState()->isVisible());
        } else {
            ASSERT_TRUE(stored(t.uuid));
            EXPECT_EQ(stored(t.uuid)->name, QStringLiteral("另一台设备的名字"));
            EXPECT_TRUE(stored(t.uuid)->isCompleted);
            EXPECT_TRUE(waitUntil([&] { return page->crumbTitles().value(1) == QStringLiteral("另一台设备的名字"); }))
                << page->crumbTitles().join(u'|').toStdString();
            EXPECT_TRUE(detail->task->isCompleted);
            EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
        }
    }
}

// The open detail takes what another writer stores of its task, while nothing is done on it.
TEST_F(TaskDetailTest, TheOpenDetailFollowsAnotherDevicesChangesOfItsTaskAndItems) {
    const ZorvTask t = storeTask(QStringLiteral("跟随"));
    const QList<ZorvTaskNode> items = storeItems(t, 1);
    openDetail(t.uuid);
    changeOnAnotherDevice(t.uuid, [](ZorvTask &task) {
        task.name = QStringLiteral("改过的名字");
        task.difficulty = 5;
    });
    ASSERT_TRUE(waitUntil([&] { return detail->task && detail->task->name == QStringLiteral("改过的名字"); }));
    EXPECT_EQ(detail->taskInfoController->shownDifficulty(), 5);
    EXPECT_EQ(contextCalls.last().title, QStringLiteral("改过的名字"));
    // An item another device added shows in the tree.
    ZorvTaskNode added;
    added.taskId = t.uuid;
    added.name = QStringLiteral("另一台设备加的项");
    added.orderIndex = 1;
    added.createTime = Moment::now();
    added.updateTime = added.createTime;
    outside::mergeFromAnotherDevice(spaceId, QStringLiteral("taskNode"), {added.toJson()});
    TaskNodeListController *tree = detail->taskNodeListController();
    ASSERT_TRUE(waitUntil([&] { return tree->findNode(added.uuid) != nullptr; }));
    Q_UNUSED(items);
}

// The open detail's tree follows the items the MCP tools add, rename, complete and delete on
// this device, as it follows another device's: they are written beside the tree, not by it.
TEST_F(TaskDetailTest, TheOpenTreeFollowsTheItemsTheMcpToolsChange) {
    outside::McpTools mcp;
    const ZorvTask t = storeTask(QStringLiteral("工具改的项"));
    const QList<ZorvTaskNode> items = storeItems(t, 2);
    openDetail(t.uuid);
    TaskNodeListController *tree = detail->taskNodeListController();
    ASSERT_TRUE(tree->findNode(items[1].uuid));
    const auto nameOf = [&](const QString &uuid) {
        TaskTreeNode *node = tree->findNode(uuid);
        return node ? node->item().name.value_or(QString()) : QStringLiteral("<none>");
    };

    Json added = mcp.call("create_task_item", Json{{"taskId", t.uuid}, {"title", "工具加的项 😀"}});
    ASSERT_EQ(added.value("success", false), true) << added.dump();
    ASSERT_TRUE(waitUntil([&] {
        for (TaskTreeNode *node : tree->tree() ? tree->tree()->roots : QList<TaskTreeNode *>())
            if (node->item().name == QStringLiteral("工具加的项 😀"))
                return true;
        return false;
    })) << "an item the tool added";

    Json renamed = mcp.call("update_task_item", Json{{"itemId", items[1].uuid}, {"title", "工具改的名"}});
    ASSERT_EQ(renamed.value("success", false), true) << renamed.dump();
    EXPECT_TRUE(waitUntil([&] { return nameOf(items[1].uuid) == QStringLiteral("工具改的名"); }))
        << "renamed: " << nameOf(items[1].uuid).toStdString();

    Json done = mcp.call("complete_task_item", Json{{"itemId", items[1].uuid}});
    ASSERT_EQ(done.value("success", false), true) << done.dump();
    EXPECT_TRUE(waitUntil([&] { return tree->findNode(items[1].uuid) && tree->findNode(items[1].uuid)->isItemCompleted(); }))
        << "completed";

    Json gone = mcp.call("delete_task_item", Json{{"itemId", items[1].uuid}});
    ASSERT_EQ(gone.value("success", false), true) << gone.dump();
    EXPECT_TRUE(waitUntil([&] { return tree->findNode(items[1].uuid) == nullptr; })) << "deleted";
}

// The tree's own add from its input line, after the selected item: the add's own announcement
// (which the open detail follows, as it follows the tools') reloads the tree meanwhile, and the
// new item still lands after the selected one, selected, its siblings numbered in that order.
TEST_F(TaskDetailTest, AnItemAddedFromTheInputLineGoesAfterTheSelectedOneWhileTheTreeFollowsItsOwnAnnouncement) {
    const ZorvTask t = storeTask(QStringLiteral("输入行加项"));
    const QList<ZorvTaskNode> items = storeItems(t, 3); // a root with two children
    openDetail(t.uuid);
    TaskNodeListController *tree = detail->taskNodeListController();
    ASSERT_TRUE(tree->findNode(items[1].uuid));
    tree->setSelectedNode(tree->findNode(items[1].uuid));
    run(tree->createTaskNodeFromInput(QStringLiteral("新加的项 😀")));
    window->settle();
    ASSERT_TRUE(tree->selectedNode);
    EXPECT_EQ(tree->selectedNode->item().name, QStringLiteral("新加的项 😀")) << "the new item is not the selected one";
    QList<ZorvTaskNode> children;
    for (const ZorvTaskNode &n : run(tasks().queryTaskNodeListByTaskId(t.uuid)))
        if (n.puuid == items[0].uuid)
            children << n;
    std::stable_sort(children.begin(), children.end(),
                     [](const ZorvTaskNode &a, const ZorvTaskNode &b) { return a.orderIndex.value_or(-1) < b.orderIndex.value_or(-1); });
    QStringList order;
    QList<std::int64_t> places;
    for (const ZorvTaskNode &n : children) {
        order << n.name.value_or(QString());
        places << n.orderIndex.value_or(-1);
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("任务项 2"), QStringLiteral("新加的项 😀"), QStringLiteral("任务项 3")}));
    EXPECT_EQ(places, (QList<std::int64_t>{0, 1, 2})) << "the siblings' places were not written";
}

TEST_F(TaskDetailTest, TheTitleBarAndTheItemInformationFoldTheSameLeftPane) {
    const ZorvTask t = storeTask(QStringLiteral("折叠"));
    storeItems(t, 3);
    openDetail(t.uuid);
    ZorvAppBar *bar = page->appBar();
    ASSERT_TRUE(bar && bar->sidebarButton());
    EXPECT_TRUE(detail->isLeftPaneOpen());
    EXPECT_EQ(bar->sidebarButton()->toolTip(), QStringLiteral("折叠任务详情"));
    window->click(bar->sidebarButton());
    ASSERT_TRUE(waitUntil([&] { return !detail->isLeftPaneOpen() && page->appBar() &&
                                       page->appBar()->sidebarButton()->toolTip() == QStringLiteral("展开任务详情"); }));
    // The item information's toggle reaches the same split (once the pane has moved).
    ASSERT_TRUE(page->nodeInfoView() && page->nodeInfoView()->toggleButton());
    ASSERT_TRUE(waitUntil([&] { return page->nodeInfoView()->mapTo(&window->window, QPoint(0, 0)).x() < 4; }));
    pump(200ms);
    window->click(page->nodeInfoView()->toggleButton());
    ASSERT_TRUE(waitUntil([&] { return detail->isLeftPaneOpen() && page->appBar()->sidebarButton()->toolTip() ==
                                                                      QStringLiteral("折叠任务详情"); }));
    // Dragging the divider to the edge shows the pane as folded.
    ui::SplitLayoutController *split = detail->contentSplitController;
    split->panStart();
    split->panUpdate(-1000, 0);
    split->panEnd(*page->contentSplit());
    ASSERT_TRUE(waitUntil([&] { return page->appBar()->sidebarButton()->toolTip() == QStringLiteral("展开任务详情"); }));
    EXPECT_FALSE(detail->isLeftPaneOpen());
}

TEST_F(TaskDetailTest, TheCountdownButtonWritesOneStartAndOneStopRecord) {
    const ZorvTask t = storeTask(QStringLiteral("倒计时"));
    openDetail(t.uuid);
    ZorvTaskTimerView *timer = page->timerView();
    ASSERT_TRUE(timer && timer->toggleButton());
    window->click(timer->toggleButton());
    ASSERT_TRUE(waitUntil([&] { return eventTypes(t.uuid) == QStringList{"startTimer"}; }));
    EXPECT_TRUE(timerRunning());
    window->click(timer->toggleButton());
    ASSERT_TRUE(waitUntil([&] { return eventTypes(t.uuid) == (QStringList{"startTimer", "stopTimer"}); }));
    EXPECT_FALSE(timerRunning());
}

TEST_F(TaskDetailTest, TheTabBarShowsTheItemPagesInOrder) {
    const ZorvTask t = storeTask(QStringLiteral("标签页"));
    storeItems(t, 2);
    openDetail(t.uuid);
    TaskTabBar *tabs = page->tabBar();
    ASSERT_TRUE(tabs);
    EXPECT_EQ(TaskDetailController::tabLabels(), (QStringList{"笔记", "问题", "资料", "文件", "终端", "进展"}));
    window->clickAt(tabs->mapTo(&window->window, tabs->tabRect(5).center().toPoint()));
    ASSERT_TRUE(waitUntil([&] { return page->itemPages()->currentIndex() == 5 && tabs->selected() == 5; }));
    EXPECT_EQ(detail->tabController->index(), 5);
    // The tree shows an item's terminal through the same tabs.
    detail->taskNodeListController()->openTerminal();
    ASSERT_TRUE(waitUntil([&] { return page->itemPages()->currentIndex() == 4; }));
}

TEST_F(TaskDetailTest, TheSameRouteAgainKeepsTabTreeSplitsAndCountdownAndLeavingClearsTheContext) {
    const ZorvTask t = storeTask(QStringLiteral("再次打开"));
    const QList<ZorvTaskNode> items = storeItems(t, 10);
    // The routes' pages are the process's: put back as they were when the case ends, so that a
    // later test of the process builds no task page without an open space.
    std::map<QString, Routes::Builder> keptBuilders;
    for (const QString &pattern : {QStringLiteral("/task/detail/:taskId"), QStringLiteral("/task")}) {
        const Routes::Builder *b = Routes::builder(pattern);
        keptBuilders[pattern] = b ? *b : Routes::Builder();
    }
    const auto putBack = qScopeGuard([&] {
        for (const auto &[pattern, builder] : keptBuilders)
            Routes::setBuilder(pattern, builder);
    });
    TaskDetailPage::registerRoutes();
    TaskPage::registerRoutes();
    Router router(QStringLiteral("/task/detail/") + t.uuid);
    router.setCurrentSpaceIdProvider([this] { return spaceId; });
    window = std::make_unique<kit_test::KitWindow>(QSize(1200, 800));
    auto *layout = new QVBoxLayout(&window->window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router.view(&window->window));
    TaskDetailPage *shown = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        shown = qobject_cast<TaskDetailPage *>(router.view()->currentPage());
        return shown && shown->detailController()->task && shown->detailController()->taskNodeListController()->tree() &&
               shown->contentSplit();
    }));
    TaskDetailController *first = shown->detailController();
    TaskNodeListController *tree = first->taskNodeListController();
    tree->setSelectedNode(tree->findNode(items[7].uuid));
    first->animateItemTabTo(2);
    ASSERT_TRUE(waitUntil([&] { return first->tabController->index() == 2; }));
    ui::SplitLayoutController *split = first->contentSplitController;
    ASSERT_TRUE(waitUntil([&] { return split->position > 0; }));
    split->panStart();
    split->panUpdate(-60, 0);
    split->panEnd(*shown->contentSplit());
    const double width = split->position;
    ZorvTaskTimerController *timer = first->taskTimerController();
    timer->startTimer();

    QPointer<TaskDetailController> firstGuard(first);
    router.go(QStringLiteral("/task/detail/") + t.uuid + QStringLiteral("?taskItemId=") + items[2].uuid);
    pump(100ms);
    EXPECT_EQ(router.view()->currentPage(), shown);
    TaskDetailController *second = shown->detailController();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->tabController->index(), 2);
    EXPECT_EQ(second->taskNodeListController(), tree);
    EXPECT_EQ(second->contentSplitController, split);
    EXPECT_DOUBLE_EQ(split->position, width);
    EXPECT_EQ(second->taskTimerController(), timer);
    EXPECT_TRUE(timer->isRunning);
    EXPECT_TRUE(second->task);
    EXPECT_TRUE(second->activityRecords.isEmpty());
    // Nothing jumps: the item chosen before stays.
    pump(100ms);
    EXPECT_EQ(tree->selectedNode->uuid(), items[7].uuid);
    EXPECT_EQ(second->taskNodeNoteController->taskNodeId, items[7].uuid);
    EXPECT_EQ(contextCalls.last().kind, QStringLiteral("set"));
    // The tree and the log reach the controller now shown.
    EXPECT_EQ(tree->detailHost(), static_cast<TaskDetailHost *>(second));
    // Deleted later (the test runs outside an event loop, so the deletion is run here).
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !firstGuard;
    }));

    router.go(QStringLiteral("/task"));
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !contextCalls.isEmpty() && contextCalls.last().kind == QStringLiteral("clear");
    }));
}

TEST_F(TaskDetailTest, TheAssistantsPromptNamesTheOpenTaskUntilThePageGoes) {
    ZorvTask t = storeTask(QStringLiteral("季度复盘"));
    t.description = QStringLiteral("整理三个月的数据");
    run(tasks().updateTask(t));
    openDetail(t.uuid);
    const std::optional<ChatContext> current = ContextService::instance().currentContext();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->type, ChatContextType::task);
    EXPECT_EQ(current->entityId, t.uuid);
    const QString prompt = current->buildSystemPrompt();
    EXPECT_TRUE(prompt.contains(QStringLiteral("季度复盘"))) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(QStringLiteral("整理三个月的数据"))) << prompt.toStdString();
    window.reset();
    EXPECT_FALSE(ContextService::instance().currentContext());
}


// The title bar names the place: "任务", whose press leads back to the task list, then the
// task's name (both were only the status bar's plain crumbs, and nothing led to "/task").
TEST_F(TaskDetailTest, TheTitleBarsFirstCrumbLeadsBackToTheTaskList) {
    const ZorvTask t = storeTask(QStringLiteral("周报 Weekly"));
    openDetail(t.uuid);
    ASSERT_TRUE(waitUntil([&] {
        auto *title = page->appBar() ? page->appBar()->findChild<DesktopText *>(QStringLiteral("ModuleBreadcrumbTitle")) : nullptr;
        return title && title->isVisible() && title->text() == QStringLiteral("周报 Weekly");
    }));
    auto *crumb = page->appBar()->findChild<BreadcrumbNavigationButton *>();
    ASSERT_TRUE(crumb && crumb->isVisible());
    EXPECT_EQ(crumb->label(), QStringLiteral("任务"));
    QTest::mouseClick(crumb, Qt::LeftButton);
    ASSERT_TRUE(GlobalRouteHistoryService::instance().currentItem());
    EXPECT_EQ(GlobalRouteHistoryService::instance().currentItem()->key, QStringLiteral("/task"));
}

} // namespace zorv::test::taskdetail
