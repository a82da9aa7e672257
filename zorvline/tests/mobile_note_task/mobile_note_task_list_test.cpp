// The notes tab's task segment over a real space, driven by touch: the rows' progress, scope and
// day rules, the dashboard's figures ("50%", "0%" on an empty tab), the status tabs in step with
// the status switched from outside, opening a task, completing one whose countdown runs, the
// menu's timer rows and actions, and the create-task sheet.
#include "mobile_note_task_fixture.h"
#include "../shell/kept_app_look.h"
#include "../task_items/outside_writers.h"

#include "features/task/service/task_service.h"
#include "features/note/mobile/mobile_note_task_slots.h"
#include "features/task/mobile/note_task/create_task_sheet.h"
#include "features/task/mobile/note_task/mobile_note_task_views.h"
#include "features/task/mobile/note_task/note_task_item.h"
#include "features/task/mobile/note_task/task_list_view_with_segmented_control.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/theme/text_scale.h"
#include "zorv_ui/scroll_controller.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace zorv;
using namespace zorv::test;
using namespace zorv::test::mobilenotetask;

namespace {

// Builds the smallest row the rules are tried on. The key under test is written last, so it would
// win over the two default fields if it named one of them.
Json taskRowWith(const char *key, Json value, bool completed = false) {
    Json row = Json::object();
    row["uuid"] = "t";
    row["isCompleted"] = completed;
    row[key] = std::move(value);
    return row;
}

// The cases fix the rounding and the limits: 1 of 8 is 12.5 and gives 13, 0 of 0 gives 0 instead
// of dividing by zero, 250% is cut to 100, and a number too long for an integer gives 0. A
// completed task is 100 whatever its text says, even "(0/5)".
TEST(NoteTaskRules, ProgressTextsGiveWholePercentages) {
    struct Case {
        QString text;
        bool completed;
        int percent;
    } cases[] = {
        {QStringLiteral("(1/3)"), false, 33}, {QStringLiteral("(2/3)"), false, 67}, {QStringLiteral("(1/8)"), false, 13},
        {QStringLiteral("(1/2)"), false, 50}, {QStringLiteral("(0/0)"), false, 0},  {QStringLiteral("-"), false, 0},
        {QStringLiteral("0/1"), false, 0},    {QStringLiteral("-"), true, 100},     {QStringLiteral("(0/5)"), true, 100},
        {QStringLiteral("45 %"), false, 45},  {QStringLiteral("250%"), false, 100}, {QStringLiteral("3 / 4"), false, 75},
        {QStringLiteral("99999999999999999999%"), false, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(taskProgressPercent(c.text, c.completed), c.percent) << c.text.toStdString() << " " << c.completed;
}

// Tags may arrive as a JSON array written in a string, as a comma-separated string or as a real
// array. In each form blank entries are skipped, so the label is the first tag with text in it.
TEST(NoteTaskRules, TheScopeIsTheFirstTagOfAnyForm) {
    const QString work = QStringLiteral("工作");
    EXPECT_EQ(taskScopeLabel(taskRowWith("tags", "[\"工作\",\"读书\"]")), work);
    EXPECT_EQ(taskScopeLabel(taskRowWith("tags", "[\"\", \"工作\"]")), work);
    EXPECT_EQ(taskScopeLabel(taskRowWith("tags", " , 工作,读书")), work);
    EXPECT_EQ(taskScopeLabel(taskRowWith("tags", Json::array({"工作", "读书"}))), work);
    // Blank strings, lists of blanks, null and a number hold no usable tag, and all give the
    // general label instead of an empty one.
    for (const Json &none : {Json(""), Json("  "), Json(" , ,"), Json("[]"), Json("[\"\",\" \"]"), Json(), Json(12), Json::array()})
        EXPECT_EQ(taskScopeLabel(taskRowWith("tags", none)), QStringLiteral("任务")) << none.dump();
    EXPECT_EQ(taskScopeLabel(Json::object()), QStringLiteral("任务"));
}

// Today is passed in as a fixed date, so the expected labels do not depend on the day the test
// runs.
TEST(NoteTaskRules, TheDayLabelComparesCalendarDays) {
    const QDate today(2025, 6, 10);
    auto at = [](int y, int m, int d, int h) { return Moment::local(y, m, d, h).toRecordString().toStdString(); };
    EXPECT_EQ(taskDateLabel(taskRowWith("createTime", at(2025, 6, 10, 0)), today), QStringLiteral("今天"));
    EXPECT_EQ(taskDateLabel(taskRowWith("createTime", at(2025, 6, 10, 23)), today), QStringLiteral("今天"));
    // 23:00 on the 9th is one hour before the 10th begins and still counts as yesterday. A rule
    // based on elapsed hours would go wrong at such times.
    EXPECT_EQ(taskDateLabel(taskRowWith("createTime", at(2025, 6, 9, 23)), today), QStringLiteral("昨天"));
    EXPECT_EQ(taskDateLabel(taskRowWith("createTime", at(2025, 6, 11, 1)), today), QStringLiteral("明天"));
    EXPECT_EQ(taskDateLabel(taskRowWith("createTime", at(2025, 3, 7, 9)), today), QStringLiteral("3 月 7 日"));
    EXPECT_EQ(taskDateLabel(taskRowWith("createTime", at(2019, 12, 25, 9)), today), QStringLiteral("12 月 25 日")) << "no year";
    // Milliseconds since the epoch, and no date at all.
    EXPECT_EQ(taskDateLabel(taskRowWith("createTime", Moment::local(2025, 6, 9, 12).millisecondsSinceEpoch()), today),
              QStringLiteral("昨天"));
    // A missing or unreadable creation time falls back to today, so the row still has a day to
    // show.
    EXPECT_EQ(taskDateLabel(taskRowWith("createTime", Json()), today), QStringLiteral("今天"));
    EXPECT_EQ(taskDateLabel(taskRowWith("createTime", "not a date"), today), QStringLiteral("今天"));
    // A completed task shows its completion day; a reopened one its creation day.
    Json done = taskRowWith("createTime", at(2025, 3, 7, 9), true);
    done["completeDate"] = at(2025, 6, 9, 8);
    EXPECT_EQ(taskDateLabel(done, today), QStringLiteral("昨天"));
    // The completion date is left in the row on purpose: the label must follow the completed flag,
    // not the mere presence of that date.
    done["isCompleted"] = false;
    EXPECT_EQ(taskDateLabel(done, today), QStringLiteral("3 月 7 日"));
}

// Adds the segment itself to the task fixture. Tests store their tasks before openSegment, so that
// the controller's first load already finds them, and look rows up by name afterwards.
class MobileNoteTaskListTest : public MobileNoteTaskTest {
protected:
    TaskListViewWithSegmentedControl *openSegment(Brightness brightness = Brightness::light, QSize size = QSize(390, 844)) {
        // Opening a task then records its path and arguments and shows a plain label, so the tests
        // need no real detail page.
        standIn({QStringLiteral("/mobile/task/detail/:taskId")});
        // A test that must alter the controller before the segment is built calls startTasks
        // itself, and its controller is kept here.
        if (!taskCtl)
            startTasks();
        MobileTaskController *c = taskCtl;
        QWidget *page = openPage([c] { return new TaskListViewWithSegmentedControl(c->listController, c); }, brightness, size);
        segment = qobject_cast<TaskListViewWithSegmentedControl *>(page);
        pump(30ms);
        window->settle();
        return segment;
    }
    // Rows are built anew on a reload, so a pointer from an earlier call may be stale; tests call
    // this again after each change. The first row with the name is returned, or null.
    NoteTaskItem *row(int status, const QString &name) const {
        for (NoteTaskItem *r : segment->rows(status))
            if (r->nameText() == name)
                return r;
        return nullptr;
    }
    // A task with `done` of `total` root items completed.
    ZorvTask storeWithItems(const QString &name, int done, int total) {
        const ZorvTask task = storeTask(name);
        for (int i = 0; i < total; ++i) {
            ZorvTaskNode n = storeNode(task, QStringLiteral("项%1").arg(i));
            // Items are stored open and the first ones are then completed through the service, so
            // the progress text comes from stored data. With 1 of 3 the row reads 33 percent.
            if (i < done) {
                n.isCompleted = true;
                run(tasks().updateTaskNodeStatus(n));
            }
        }
        return task;
    }
    QPointer<TaskListViewWithSegmentedControl> segment;
};

TEST_F(MobileNoteTaskListTest, TheDashboardAveragesTheShownTabAndCountsAllLoadedTasks) {
    storeWithItems(QStringLiteral("三分之一"), 1, 3);
    storeWithItems(QStringLiteral("三分之二"), 2, 3);
    openSegment();
    ASSERT_TRUE(segment);
    EXPECT_FALSE(segment->showsSpinner());
    EXPECT_EQ(segment->currentPage(), 1) << "待完成 is the first status";
    // The rows show 33 and 67 percent, and (33 + 67) / 2 is 50.
    EXPECT_EQ(segment->metric(QStringLiteral("平均进度")), QStringLiteral("50%"));
    EXPECT_EQ(segment->metric(QStringLiteral("待处理")), QStringLiteral("2"));
    EXPECT_EQ(segment->metric(QStringLiteral("已完成")), QStringLiteral("0"));
    ASSERT_NE(row(1, QStringLiteral("三分之一")), nullptr);
    EXPECT_EQ(row(1, QStringLiteral("三分之一"))->percentage(), 33);
    EXPECT_EQ(row(1, QStringLiteral("三分之二"))->percentage(), 67);

    // The 已完成 tab, tapped with a finger: empty, so 0%, while the counts still count every task.
    const QRect third = segment->tabBar()->tabRect(2);
    // The tab's rectangle is in the tab bar's own coordinates, while touches are sent in the
    // window's.
    const QPoint at = inWindow(segment->tabBar(), third.center());
    touchPress(at);
    touchRelease(at);
    ASSERT_TRUE(waitUntil([&] { return taskCtl->completedStatus == 2 && segment->currentPage() == 2; }));
    // The tab can change before its list has loaded, so the figures are read only after the load
    // has ended and the window has settled.
    waitUntil([&] { return !taskCtl->listController->isLoading(); });
    pump(30ms);
    window->settle();
    EXPECT_EQ(segment->metric(QStringLiteral("平均进度")), QStringLiteral("0%"));
    EXPECT_EQ(segment->metric(QStringLiteral("待处理")), QStringLiteral("2"));
    ASSERT_NE(segment->emptyBox(2), nullptr);
    EXPECT_TRUE(segment->emptyBox(2)->isVisible());
    EXPECT_TRUE(segment->rows(2).isEmpty());
}

TEST_F(MobileNoteTaskListTest, RowsShowScopeDayAndAnUnloadedProgressCountsZero) {
    const ZorvTask eighth = storeWithItems(QStringLiteral("八分之一"), 1, 8);
    storeFull(QStringLiteral("带标签"), QStringLiteral("[\"周报\",\"工作\"]"));
    storeTask(QStringLiteral("无进度"));
    startTasks();
    // The progress of one task is not known yet: it counts 0 in the mean.
    taskCtl->listController->progressMap.remove(eighth.uuid);
    // The segment is built after the progress entry was removed, so its rows are made without it.
    // Removing it later would leave rows that already show the progress.
    openSegment();
    NoteTaskItem *e = row(1, QStringLiteral("八分之一"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->progressText(), QStringLiteral("-"));
    EXPECT_EQ(e->percentage(), 0);
    // The reload reads the progress again and replaces the rows, which is why the row is looked up
    // once more below.
    reloadTasks();
    e = row(1, QStringLiteral("八分之一"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->progressText(), QStringLiteral("(1/8)"));
    EXPECT_EQ(e->percentage(), 13);
    EXPECT_EQ(e->scopeText(), QStringLiteral("任务"));
    EXPECT_EQ(e->dateText(), QStringLiteral("今天"));
    EXPECT_EQ(row(1, QStringLiteral("带标签"))->scopeText(), QStringLiteral("周报"));
    // (1/8), 0/1 and 0/1: 13 / 3 rounds to 4.
    EXPECT_EQ(segment->metric(QStringLiteral("平均进度")), QStringLiteral("4%"));
}

TEST_F(MobileNoteTaskListTest, AStatusSwitchedElsewhereMovesTheTabsAndATouchOnARowOpensItsTask) {
    const ZorvTask task = storeTask(QStringLiteral("打开我"));
    openSegment();
    // The notes tab's menu switches to 全部: the tab bar follows at the next redraw.
    taskCtl->switchCompletedStatus(0);
    // The change starts in the controller and not in the tab bar, so the test waits until the bar
    // has both reached the index and ended its movement.
    ASSERT_TRUE(waitUntil([&] { return segment->tabBar()->index() == 0 && !segment->tabBar()->isChanging(); }));
    EXPECT_EQ(segment->currentPage(), 0);
    EXPECT_EQ(taskCtl->completedStatus, 0);
    EXPECT_EQ(taskCtl->listController->completedStatus, 0);
    // Out of range statuses clamp.
    EXPECT_EQ(TaskListViewWithSegmentedControl::statusToIndex(-3), 0);
    EXPECT_EQ(TaskListViewWithSegmentedControl::statusToIndex(7), 2);

    waitUntil([&] { return !taskCtl->listController->isLoading(); });
    pump(30ms);
    NoteTaskItem *r = row(0, QStringLiteral("打开我"));
    ASSERT_NE(r, nullptr);
    // The name, away from the buttons.
    const QPoint at = inWindow(r, QPoint(r->width() / 2, r->height() / 2));
    touchPress(at);
    touchRelease(at);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // Comparing the whole list also shows that one touch opened one page and not two.
    EXPECT_EQ(opened, QStringList{QStringLiteral("/mobile/task/detail/") + task.uuid});
    EXPECT_EQ(openedArguments.first().value(QStringLiteral("taskId")).toString(), task.uuid);
}

TEST_F(MobileNoteTaskListTest, TheFirstLoadShowsOnlyASpinnerAndLaterLoadsKeepTheRows) {
    storeTask(QStringLiteral("一"));
    startTasks();
    TaskListController *list = taskCtl->listController;
    // An empty list that is loading is the state of a first load. It is set up before the segment
    // is built, so the first thing drawn is the spinner.
    list->taskList.clear();
    list->setIsLoading(true);
    openSegment();
    EXPECT_TRUE(segment->showsSpinner());
    list->setIsLoading(false);
    reloadTasks();
    EXPECT_FALSE(segment->showsSpinner());
    ASSERT_EQ(segment->rows(1).size(), 1);
    // The same flag is set again, but now a row exists, and that alone makes the difference: the
    // spinner stays away.
    list->setIsLoading(true);
    list->updateView();
    pump(30ms);
    EXPECT_FALSE(segment->showsSpinner()) << "rows stay during a later load";
    // No real load is running, so the flag has to be cleared by hand; TearDown would otherwise
    // wait for it up to its limit of five seconds.
    list->setIsLoading(false);
}

// The list reloads while it is scrolled (a pull, a task written here) and is built anew: it
// stays where the user left it, and so does the controller's offset.
TEST_F(MobileNoteTaskListTest, AReloadKeepsTheScroll) {
    // Thirty rows make the list long enough to scroll past 300 pixels, which is checked below
    // before the bar is moved.
    for (int i = 0; i < 30; ++i)
        storeTask(QStringLiteral("任务 %1").arg(i));
    startTasks();
    openSegment();
    QScrollArea *shown = nullptr;
    // There is one scroll area per status, and the visible one belongs to the status being shown.
    for (int s = 0; s < 3; ++s)
        if (segment->page(s)->isVisible())
            shown = segment->page(s);
    ASSERT_TRUE(shown);
    QScrollBar *bar = shown->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(300);
    window->settle();
    ui::ScrollController *scroll = taskCtl->listController->scrollController;
    EXPECT_DOUBLE_EQ(scroll->offset(), 300);
    const QList<NoteTaskItem *> before = segment->rows(0) + segment->rows(1) + segment->rows(2);
    reloadTasks();
    // The rows must be different objects. If the reload had kept the old ones, an unchanged scroll
    // position would prove nothing.
    ASSERT_NE(segment->rows(0) + segment->rows(1) + segment->rows(2), before) << "built anew";
    EXPECT_EQ(bar->value(), 300) << "max " << bar->maximum();
    EXPECT_DOUBLE_EQ(scroll->offset(), 300);
}

TEST_F(MobileNoteTaskListTest, CompletingATaskWhoseCountdownRunsAsksFirst) {
    const ZorvTask task = storeTask(QStringLiteral("计时中"));
    openSegment();
    // The controller is a temporary and is gone after this line, yet the countdown runs on.
    // Started this way it leaves no timer event for the task, so the events checked below come
    // from the completion alone.
    ZorvTaskTimerController(task.uuid).startTimer();
    ASSERT_TRUE(timerRunning());
    NoteTaskItem *r = row(1, QStringLiteral("计时中"));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->menuActions().contains(QStringLiteral("stop_timer")));

    // Cancelled: the countdown runs on, the task stays open.
    tap(r->checkButton());
    ASSERT_TRUE(pressDialogButton(QStringLiteral("取消")));
    pump(100ms);
    EXPECT_TRUE(timerRunning());
    EXPECT_FALSE(stored(task.uuid)->isCompleted);
    // Cancelling must write nothing: neither the completion nor a stop event.
    EXPECT_TRUE(eventTypes(task.uuid).isEmpty());

    r = row(1, QStringLiteral("计时中"));
    ASSERT_NE(r, nullptr);
    tap(r->checkButton());
    ASSERT_TRUE(pressDialogButton(QStringLiteral("停止计时并完成")));
    ASSERT_TRUE(waitUntil([&] { return stored(task.uuid)->isCompleted; }));
    EXPECT_FALSE(timerRunning());
    EXPECT_EQ(eventTypes(task.uuid), QStringList{QStringLiteral("stopTimer")});
    // Waits for the segment as well as the store, since the row leaves the tab only after the list
    // has been read again.
    ASSERT_TRUE(waitUntil([&] { return segment->rows(1).isEmpty() && taskCtl->listController->completedCount == 1; }));

    // Reopened from the 已完成 tab: back under 待完成, dated by its creation day.
    taskCtl->switchCompletedStatus(2);
    ASSERT_TRUE(waitUntil([&] { return row(2, QStringLiteral("计时中")) != nullptr; }));
    run(row(2, QStringLiteral("计时中"))->toggleTaskCompleted(false));
    ASSERT_TRUE(waitUntil([&] { return !stored(task.uuid)->isCompleted; }));
    taskCtl->switchCompletedStatus(1);
    ASSERT_TRUE(waitUntil([&] { return row(1, QStringLiteral("计时中")) != nullptr; }));
    EXPECT_EQ(row(1, QStringLiteral("计时中"))->dateText(), QStringLiteral("今天"));
    // Reopening also removes the stored completion date, so no old date remains with an open task.
    EXPECT_FALSE(stored(task.uuid)->completeDate);
}

// A row shows a task; before its completion is written, another device renames or deletes the
// task. Only the completion is written over the task as stored, so the rename stays; a deleted
// task stays deleted and a toast says so. With nothing in between, as before.
TEST_F(MobileNoteTaskListTest, CompletingARowWritesOnlyTheCompletionAndNeverRevivesADeletedTask) {
    using Change = outside::ChangeBeforeNextWrite::Change;
    const QString otherName = QStringLiteral("另一台设备的名字 😀");
    // The values 0, 1 and 2 serve as task name suffixes and as indexes into the stored tasks, so
    // the list of cases below must keep this order.
    enum class Between { nothing, renamed, deleted };
    const std::vector<Between> cases{Between::nothing, Between::renamed, Between::deleted};
    QList<ZorvTask> shown;
    for (const Between between : cases)
        shown << storeTask(QStringLiteral("手机上的任务 %1").arg(int(between)));
    openSegment();
    for (const Between between : cases) {
        SCOPED_TRACE(int(between));
        const ZorvTask task = shown[int(between)];
        const QString name = *task.name;
        // The completion in the pass before rebuilt the list, so the next task's row may take a
        // moment to appear.
        ASSERT_TRUE(waitUntil([&] { return row(1, name) != nullptr; }));
        // Left empty when nothing happens in between. Otherwise it changes this task just before
        // the next write reaches it, which is the moment between reading the task and storing its
        // completion.
        std::optional<outside::ChangeBeforeNextWrite> elsewhere;
        if (between != Between::nothing)
            elsewhere.emplace(spaceId, QStringLiteral("task"), task.uuid,
                              between == Between::deleted ? Change::remove : Change::rename, otherName);
        run(row(1, name)->toggleTaskCompleted(true));
        // If the outside change had not taken place, the checks below could pass without testing
        // anything.
        if (elsewhere) {
            EXPECT_TRUE(elsewhere->landed());
        }
        const std::optional<ZorvTask> now = stored(task.uuid);
        if (between == Between::deleted) {
            EXPECT_FALSE(now);
            EXPECT_TRUE(waitUntil([&] { return toastTexts().contains(QStringLiteral("任务已被删除，修改没有写入")); }));
            continue;
        }
        ASSERT_TRUE(now);
        EXPECT_TRUE(now->isCompleted);
        EXPECT_TRUE(now->completeDate);
        EXPECT_EQ(now->name, between == Between::renamed ? otherName : name);
        // This holds only because the deleted case comes last; once its toast has been raised, it
        // could still be showing in a later pass.
        EXPECT_FALSE(toastTexts().contains(QStringLiteral("任务已被删除，修改没有写入")));
    }
}

TEST_F(MobileNoteTaskListTest, TheMenuOffersTimerRowsByTheCountdownAndItsActionsReachTheStore) {
    const ZorvTask a = storeTask(QStringLiteral("甲"));
    const ZorvTask b = storeTask(QStringLiteral("乙"));
    openSegment();
    NoteTaskItem *ra = row(1, QStringLiteral("甲"));
    ASSERT_NE(ra, nullptr);
    const QStringList idle{QStringLiteral("edit"), QStringLiteral("start_timer"), QStringLiteral("copy"), QStringLiteral("delete")};
    EXPECT_EQ(ra->menuActions(), idle);

    // run waits for the action to end, which works here because starting a timer asks nothing.
    run(ra->handleMenuAction(QStringLiteral("start_timer")));
    EXPECT_TRUE(timerRunning());
    EXPECT_EQ(configService().readConfig<QString>(TaskTimerKeys::taskId), std::optional<QString>(a.uuid));
    EXPECT_EQ(eventTypes(a.uuid), QStringList{QStringLiteral("startTimer")});
    waitUntil([&] { return !taskCtl->listController->isLoading(); });
    pump(30ms);
    NoteTaskItem *rb = row(1, QStringLiteral("乙"));
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->menuActions(), (QStringList{QStringLiteral("edit"), QStringLiteral("copy"), QStringLiteral("delete")}))
        << "no timer row while another task's countdown runs";
    // And a start from it changes nothing.
    run(rb->handleMenuAction(QStringLiteral("start_timer")));
    // The menu hides the row for the second task, but the action can still be called directly. It
    // must leave the first task's countdown in place and write no event.
    EXPECT_EQ(configService().readConfig<QString>(TaskTimerKeys::taskId), std::optional<QString>(a.uuid));
    EXPECT_TRUE(eventTypes(b.uuid).isEmpty());
    ra = row(1, QStringLiteral("甲"));
    run(ra->handleMenuAction(QStringLiteral("stop_timer")));
    EXPECT_FALSE(timerRunning());
    EXPECT_EQ(eventTypes(a.uuid), (QStringList{QStringLiteral("startTimer"), QStringLiteral("stopTimer")}));

    // Copy: a second task of the name.
    waitUntil([&] { return !taskCtl->listController->isLoading(); });
    pump(30ms);
    run(row(1, QStringLiteral("乙"))->handleMenuAction(QStringLiteral("copy")));
    // The names are compared by their start, so the copy is counted even if its name has something
    // added. The original and its copy make 2.
    ASSERT_TRUE(waitUntil([&] {
        int n = 0;
        for (NoteTaskItem *r : segment->rows(1))
            n += r->nameText().startsWith(QStringLiteral("乙")) ? 1 : 0;
        return n == 2;
    }));

    // Delete asks; declining keeps the task, confirming removes it.
    pump(30ms);
    NoteTaskItem *victim = row(1, QStringLiteral("甲"));
    ASSERT_NE(victim, nullptr);
    // The action waits for an answer to its dialog. Waiting for it with run would never get as far
    // as the button press on the next line, so it is started and left running.
    fireAndForget(victim->handleMenuAction(QStringLiteral("delete")));
    ASSERT_TRUE(pressDialogButton(QStringLiteral("取消")));
    pump(100ms);
    EXPECT_TRUE(stored(a.uuid).has_value());
    // Looked up again, as the list may have been rebuilt since the first attempt.
    victim = row(1, QStringLiteral("甲"));
    fireAndForget(victim->handleMenuAction(QStringLiteral("delete")));
    ASSERT_TRUE(pressDialogButton(QStringLiteral("删除")));
    ASSERT_TRUE(waitUntil([&] { return row(1, QStringLiteral("甲")) == nullptr; }));
    EXPECT_FALSE(stored(a.uuid).has_value());
}

// ---- the create-task sheet ----

class MobileNoteCreateTaskSheetTest : public MobileNoteTaskTest {
protected:
    // Fixture for the create-task sheet. The sheet is opened over an empty page and reports
    // through a callback: true after a task was created, false after it was closed. The sheet
    // pointer is a QPointer because the sheet can be deleted when it closes.
    void SetUp() override {
        MobileNoteTaskTest::SetUp();
        installMobileNoteTaskViews();
    }
    void openSheet(QSize size = QSize(390, 844)) {
        // Each call opens a new window in place of the last one, so a test can open the sheet
        // twice.
        host = openPage([] { return new QWidget; }, Brightness::light, size);
        // Emptied on each opening, so an answer found later belongs to the sheet now shown.
        answers.clear();
        showMobileNoteCreateTaskSheet(host, &tasks(), [this](bool created) { answers << created; });
        sheet = waitShown<CreateTaskSheet>();
        ASSERT_NE(sheet, nullptr);
        pump(30ms);
    }
    void type(const QString &text) {
        sheet->nameField()->setText(text);
        pump(10ms);
    }
    int storedNamed(const QString &name) {
        int n = 0;
        // Names are compared exactly, so a task stored with its outer blanks would not be counted.
        for (const ZorvTask &t : run(tasks().queryTaskList(QString(), {}, QString())))
            n += t.name == name ? 1 : 0;
        return n;
    }
    QPointer<QWidget> host;
    QPointer<CreateTaskSheet> sheet;
    QList<bool> answers;
};

TEST_F(MobileNoteCreateTaskSheetTest, BlanksKeepTheButtonDisabledAndANameIsStoredTrimmedOnce) {
    openSheet();
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    EXPECT_FALSE(sheet->clearButton()->isVisible());
    type(QStringLiteral("   "));
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    EXPECT_TRUE(sheet->clearButton()->isVisible()) << "any character shows the clear button";
    // The done key is sent as the field's signal and so goes past the disabled button. The sheet
    // must refuse a blank name on this path too.
    Q_EMIT sheet->nameField()->submitted(sheet->nameField()->text());
    pump(50ms);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(answers.isEmpty());

    type(QStringLiteral("  写 周报  "));
    EXPECT_TRUE(sheet->createButton()->isEnabled());
    // Two presses and the done key while the first creation runs: one task.
    sheet->createButton()->press();
    // The three attempts follow each other without an event turn, so the first creation cannot
    // have finished when the other two arrive.
    sheet->createButton()->press();
    Q_EMIT sheet->nameField()->submitted(sheet->nameField()->text());
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }));
    pump(100ms);
    EXPECT_EQ(answers, QList<bool>{true});
    // The outer blanks are gone and the one inside the name is kept.
    EXPECT_EQ(storedNamed(QStringLiteral("写 周报")), 1);
    EXPECT_FALSE(sheet && sheet->isVisible());
}

TEST_F(MobileNoteCreateTaskSheetTest, ClosingCreatesNothingAndAFailureKeepsTheNameWithAToast) {
    openSheet();
    type(QStringLiteral("不要"));
    tap(sheet->closeButton());
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }));
    EXPECT_EQ(answers, QList<bool>{false});
    EXPECT_EQ(storedNamed(QStringLiteral("不要")), 0);

    // The trigger makes SQLite itself refuse the insert, so the failure passes through the real
    // storage code.
    executeDirectly(QStringLiteral("CREATE TRIGGER refuse_task_insert BEFORE INSERT ON zorv_task "
                                   "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    openSheet();
    type(QStringLiteral("存不下"));
    tap(sheet->createButton());
    ASSERT_TRUE(waitUntil([&] { return toastTexts().contains(QStringLiteral("创建任务失败，请重试")); }));
    EXPECT_TRUE(sheet->isVisible());
    // The sheet must leave its submitting state after a failure, or the kept name could not be
    // sent again.
    EXPECT_FALSE(sheet->isSubmitting());
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("存不下"));
    EXPECT_TRUE(sheet->createButton()->isEnabled());
    EXPECT_TRUE(answers.isEmpty());
}

// The part of a widget its window shows: its rectangle cut by every parent's.
QRect createTaskSheetShownRect(const QWidget *w) {
    // Works in window coordinates throughout. A control from y 300 to 340 in a window 320 high
    // comes out 20 high instead of 40, which the test reads as cut.
    const QWidget *top = w->window();
    QRect shown(w->mapTo(top, QPoint(0, 0)), w->size());
    // Each parent can clip its children, above all the scroll area's viewport, so every parent up
    // to the window cuts the rectangle further. The window's own rectangle is applied at the end.
    for (const QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget())
        shown &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    return shown & top->rect();
}

// In a window too low for the sheet (320 x 320, at the font sizes 16 and 20) its form keeps its
// height and scrolls: the name field stays as high as its line and padding, and every control
// Tab reaches comes into view whole.
TEST_F(MobileNoteCreateTaskSheetTest, InALowWindowTheFormKeepsItsHeightAndShowsEachTabStopWhole) {
    for (const int fontSize : {16, 20}) {
        SCOPED_TRACE(fontSize);
        // As the root view sets a font size: the application's font and the kit's text scale.
        const KeptAppLook look;
        QFont font = QApplication::font();
        // Size 16 gives 14 pixels, and size 20 gives 17.5, rounded to 18. The kit's text scale is
        // 1.0 and 1.25 in the same two passes.
        font.setPixelSize(qRound(14.0 * fontSize / 16));
        QApplication::setFont(font);
        setTextScale(fontSize / 16.0);
        openSheet(QSize(320, 320));
        // A name makes the clear and create buttons stops too.
        type(QStringLiteral("写周报"));
        window->settle();
        DesktopTextField *field = sheet->nameField();
        EXPECT_GE(field->height(), field->sizeHint().height());
        EXPECT_GE(field->edit()->height(), field->edit()->sizeHint().height());
        EXPECT_GE(field->edit()->height(), field->edit()->fontMetrics().height());
        field->setFocus(Qt::TabFocusReason);
        QList<QWidget *> stops;
        for (int step = 0; step < 10; ++step) {
            QWidget *now = QApplication::focusWidget();
            // The walk ends when the focus is lost, leaves the sheet or returns to a control
            // already seen. The limit of ten steps bounds it in other cases.
            if (!now || stops.contains(now) || !sheet->isAncestorOf(now))
                break;
            stops << now;
            // Gives the form time to scroll to the focused control before its rectangle is
            // measured.
            window->settle();
            const QRect whole(now->mapTo(now->window(), QPoint(0, 0)), now->size());
            EXPECT_EQ(createTaskSheetShownRect(now), whole) << now->metaObject()->className() << ' ' << now->toolTip().toStdString()
                                                            << " is cut when it has the keyboard";
            QTest::keyClick(now, Qt::Key_Tab);
            pump(5ms);
        }
        const QList<QWidget *> expected = {field->edit(), sheet->clearButton(), sheet->createButton(), sheet->closeButton()};
        // Without this check the walk could end early and pass with few controls measured.
        for (QWidget *control : expected)
            EXPECT_TRUE(stops.contains(control)) << control->metaObject()->className() << ' ' << control->toolTip().toStdString()
                                                 << " is not reached by Tab";
        // The sheet is closed and its window destroyed while this pass's font and scale still
        // apply, so the next pass starts with a new window.
        closePopups();
        window.reset();
    }
}

} // namespace

