// The task segment's running-timer view over a real space on an injected clock: it follows the
// "taskTimer." keys whoever writes them (another task's start replaces the timer controller and
// the item tree, a stop drops them), waits on a task id that names no task, and adds items only
// with a name, as children only while an item is selected.
#include "mobile_note_task_fixture.h"

#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/ui/detail/task_tree_node.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/mobile/note_task/task_time_view.h"
#include "features/task/mobile/detail/task_node_row.h"
#include "features/task/mobile/timer/mobile_task_timer_view.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_pager.h"
#include "kit/desktop/desktop_text_field.h"

using namespace zorv;
using namespace zorv::test;
using namespace zorv::test::mobilenotetask;

namespace {

// Every start time in these tests is written relative to this instant, so the time left on the
// view is an exact number.
constexpr qint64 kTimerViewNow = 1'750'000'000'000;

class MobileNoteTaskTimeViewTest : public MobileNoteTaskTest {
protected:
    void SetUp() override {
        MobileNoteTaskTest::SetUp();
        // The clock stands still: however long a wait below takes, no countdown ticks on between
        // writing the keys and reading the view.
        TaskCountdown::setClockForTests([] { return kTimerViewNow; });
    }
    // Each test writes the countdown before calling this, so the view meets the keys already set
    // when it is built. A page of another type would make the cast, and so the result, null.
    TaskTimeView *openView() {
        startTasks();
        // A local copy lets the page factory capture the pointer by value instead of the fixture.
        MobileTaskController *c = taskCtl;
        view = qobject_cast<TaskTimeView *>(openPage([c] { return new TaskTimeView(c); }));
        return view;
    }
    // The controller's id and the loaded task are checked separately, since an id may be present
    // with no task behind it. The null checks let waitUntil poll this at any stage of a switch.
    bool showsTask(const QString &uuid) {
        return view && view->timerController() && view->timerController()->taskId == uuid && view->timerTask() &&
               view->timerTask()->uuid == uuid && !view->showsSpinner();
    }
    // Turns null if the page is destroyed, so showsTask() then answers false instead of reading a
    // dead view.
    QPointer<TaskTimeView> view;
};

TEST_F(MobileNoteTaskTimeViewTest, TheViewFollowsTheCountdownKeysFromStartToAnotherTaskToStop) {
    const ZorvTask a = storeTask(QStringLiteral("写周报"));
    // Only the first task gets items; the second stays empty, so rows left over from the first
    // would show after the switch.
    for (const QString &item : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")})
        storeNode(a, item);
    const ZorvTask b = storeTask(QStringLiteral("读书"));
    // 25 * 60'000 = 1'500'000 ms in all, begun 60'000 ms ago, leaves 1'440'000 ms, which reads
    // 24:00.
    writeCountdown(true, a.uuid, 25 * 60'000, kTimerViewNow - 60'000);
    ASSERT_NE(openView(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return showsTask(a.uuid); }));
    window->settle();
    ASSERT_NE(view->timerView(), nullptr);
    EXPECT_TRUE(view->timerView()->isVisible());
    EXPECT_EQ(view->timerView()->timeText()->text(), QStringLiteral("24:00")) << "a minute of 25 gone";
    // The result is dropped on purpose: on a timeout the assertion below fails and prints the node
    // count and header.
    waitUntil([&] { return view->taskNodeListController()->task && view->rows().size() == 3; });
    ASSERT_EQ(view->rows().size(), 3) << view->taskNodeListController()->expandedNodes.size() << " " << view->itemsHeader().toStdString();
    EXPECT_EQ(view->taskName(), QStringLiteral("写周报"));
    EXPECT_EQ(view->itemsHeader(), QStringLiteral("3 项"));
    // Kept only to compare addresses after the switch, never to be dereferenced there.
    ZorvTaskTimerController *first = view->timerController();

    // Another view stops it and starts another task's countdown: the controller and the tree follow.
    ZorvTaskTimerController(a.uuid).stopTimer();
    ZorvTaskTimerController(b.uuid).startTimer();
    ASSERT_TRUE(waitUntil([&] { return showsTask(b.uuid); }));
    EXPECT_NE(view->timerController(), first);
    // The item tree is awaited apart from the timer; reading header and rows earlier could still
    // find the first task's items.
    ASSERT_TRUE(waitUntil([&] { return view->taskNodeListController()->task &&
                                       view->taskNodeListController()->task->uuid == b.uuid; }));
    window->settle();
    EXPECT_EQ(view->taskName(), QStringLiteral("读书"));
    EXPECT_EQ(view->itemsHeader(), QStringLiteral("暂无任务项"));
    EXPECT_TRUE(view->rows().isEmpty());

    // The timer page's own stop: recorded for the task that ran, and the view lets go.
    view->pager()->setCurrentIndex(0, false);
    window->settle();
    view->timerView()->pressAction();
    ASSERT_TRUE(waitUntil([&] { return !view->timerController() && view->showsSpinner(); }));
    EXPECT_FALSE(timerRunning());
    // The whole list is compared, so a second event recorded for this task would fail as well.
    ASSERT_TRUE(waitUntil([&] { return eventTypes(b.uuid) == QStringList{QStringLiteral("stopTimer")}; }));
    EXPECT_FALSE(view->timerTask().has_value());
}

TEST_F(MobileNoteTaskTimeViewTest, AnIdNamingNoTaskKeepsTheSpinnerUntilTheKeysChange) {
    writeCountdown(true, QStringLiteral("no-such-task"), 25 * 60'000, kTimerViewNow);
    openView();
    // A fixed wait, because a state that must not change offers no condition to wait for.
    pump(300ms);
    EXPECT_TRUE(view->showsSpinner());
    EXPECT_FALSE(view->timerTask().has_value());
    // Stored before the keys name it, so the lookup they set off can find it. Duration and start
    // stay the same; only the id differs.
    const ZorvTask real = storeTask(QStringLiteral("真的"));
    writeCountdown(true, real.uuid, 25 * 60'000, kTimerViewNow);
    EXPECT_TRUE(waitUntil([&] { return showsTask(real.uuid); }));
}

TEST_F(MobileNoteTaskTimeViewTest, ItemsNeedANameAndChildrenASelectedItem) {
    const ZorvTask task = storeTask(QStringLiteral("计时"));
    writeCountdown(true, task.uuid, 25 * 60'000, kTimerViewNow);
    openView();
    ASSERT_TRUE(waitUntil([&] { return showsTask(task.uuid) && view->taskNodeListController()->task; }));
    view->pager()->setCurrentIndex(1, false);
    window->settle();
    EXPECT_EQ(view->itemsHeader(), QStringLiteral("暂无任务项"));
    EXPECT_TRUE(view->sendButton()->isVisible());
    EXPECT_FALSE(view->childButton()->isVisible()) << "no item to add under";

    view->addInput()->setText(QStringLiteral("   "));
    view->sendButton()->press();
    pump(200ms);
    // Storage is asked rather than the rows, so a blank item that was saved but not shown would
    // still be caught.
    EXPECT_TRUE(run(tasks().queryTaskNodeListByTaskId(task.uuid)).isEmpty());

    view->addInput()->setText(QStringLiteral("根项"));
    // Raises the field's own signal, so this add goes in by a different way than the send button
    // pressed above.
    Q_EMIT view->addInput()->submitted(view->addInput()->text());
    ASSERT_TRUE(waitUntil([&] { return view->rows().size() == 1; }));
    const QList<ZorvTaskNode> stored = run(tasks().queryTaskNodeListByTaskId(task.uuid));
    ASSERT_EQ(stored.size(), 1);
    // The new item is the selected one: the child button offers to add under it.
    ASSERT_TRUE(waitUntil([&] { window->settle(); return view->childButton()->isVisible(); }));
    TaskNodeListController *tree = view->taskNodeListController();
    ASSERT_NE(tree->selectedNodeInTree(), nullptr);
    EXPECT_EQ(tree->selectedNodeInTree()->uuid(), stored.first().uuid);
    view->addInput()->setText(QStringLiteral("子项"));
    view->childButton()->press();
    ASSERT_TRUE(waitUntil([&] { return run(tasks().queryTaskNodeListByTaskId(task.uuid)).size() == 2; }));
    bool underRoot = false;
    // The query returns root and child in one list, so the parent id decides: an item added beside
    // the root instead of under it leaves the flag false.
    for (const ZorvTaskNode &n : run(tasks().queryTaskNodeListByTaskId(task.uuid)))
        underRoot |= n.name == QStringLiteral("子项") && n.puuid == stored.first().uuid;
    EXPECT_TRUE(underRoot);
}

} // namespace
