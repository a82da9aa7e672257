// The status bar's task timer: the countdown keys, the to-do lists and the to-do
// popup's actions on a real task table.
#include "status_bar_fixture.h"

#include "../desktop_kit/kit_test_window.h"
#include "../task_items/outside_writers.h"
#include "features/task/ui/detail/pages/task_info_controller.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "core/config/memory_config_service.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "features/task/desktop/app_bar_timer/app_bar_timer_view.h"
#include "features/task/desktop/app_bar_timer/todo_list_popup.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "features/task/ui/timer/circle_timer.h"
#include "core/utils/small_utils.h"
#include "kit/slots/desktop_shell_slots.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/toast_overlay.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QPainter>

using namespace zorv;
using namespace zorv::statusbartest;

namespace {

// Start times are written as kTimerNow minus an elapsed time, so a countdown's text follows from
// the numbers alone, without waiting for real time to pass.
constexpr std::int64_t kTimerNow = 1767225600000; // a fixed clock

// Runs the countdown and to-do code on a clock the test holds still. The clock and the two
// intervals are static settings of AppBarTimerController, so whatever a test sets there lasts
// until TearDown puts it back.
class AppBarTimerTest : public StatusBarTest {
protected:
    bool withSyncServer() const override { return false; }
    void SetUp() override {
        StatusBarTest::SetUp();
        // The lambda reads the member at each call, so the controller sees its current value. It
        // also holds this fixture's pointer, which is why TearDown must take it out again.
        AppBarTimerController::setClockForTests([this] { return clock; });
    }
    void TearDown() override {
        // An empty function replaces the lambda before the fixture is gone. Left in place, it
        // would read the clock member of a destroyed fixture in the next test.
        AppBarTimerController::setClockForTests({});
        // The change-event test shortens both intervals to 100 ms. They are reset here so that
        // even a test that stops early at an ASSERT does not pass them on.
        AppBarTimerController::setIntervalsForTests(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        StatusBarTest::TearDown();
    }
    // Writes the four countdown keys exactly as given, with std::nullopt handed through for the
    // length or the start. It does not touch the taskId key, so a test that needs a task behind
    // the countdown writes that one itself.
    void writeTimer(std::optional<qint64> max, bool running, std::optional<qint64> last, qint64 total = 0) {
        configService().writeConfig<qint64>(TaskTimerKeys::maxDuration, max);
        configService().writeConfig<qint64>(TaskTimerKeys::totalDuration, total);
        configService().writeConfig<bool>(TaskTimerKeys::isRunning, running);
        configService().writeConfig<qint64>(TaskTimerKeys::lastTime, last);
    }
    TaskServiceImpl &tasks() { return TaskServiceImpl::getInstance(space); }
    // Returns the task as createTask hands it back, which is where callers get the uuid. A task
    // made with completed = true has no completeDate; a test that needs one sets it separately.
    ZorvTask addTask(const QString &name, bool urgent = false, bool important = false, int difficulty = 1,
                     bool completed = false) {
        ZorvTask t;
        t.name = name;
        t.urgency = urgent;
        t.importance = important;
        t.difficulty = difficulty;
        t.isCompleted = completed;
        t.createTime = Moment::now();
        return test::run(tasks().createTask(t));
    }
    // Reads the task afresh from the table, so a check does not rest on a copy in memory. The
    // result is dereferenced unchecked: call it only for a task that queryTask still returns, and
    // use queryTask itself where the task may be deleted.
    ZorvTask stored(const QString &uuid) { return *test::run(tasks().queryTask(uuid)); }
    // The to-do popup's content over the loaded lists, shown 500 x 520 in the window.
    static QWidget *shownPopupContent(kit_test::KitWindow &w, AppBarTimerController &c) {
        // The lists are loaded before the content is built, so the rows are there for its first
        // layout.
        test::run(c.loadTodoTasks());
        QWidget *content = TodoListPopup::buildContent(&c, {});
        // setParent() hides a widget, so show() has to come after it. From here on the window owns
        // the content, unless the test deletes it earlier.
        content->setParent(&w.window);
        content->resize(500, 520);
        content->show();
        w.settle();
        return content;
    }
    std::int64_t clock = kTimerNow;
};

// Keeps the list's order, since some tests check exactly that, and turns a missing name into an
// empty string.
QStringList timerTaskNames(const QList<ZorvTask> &list) {
    QStringList out;
    for (const ZorvTask &t : list)
        out << t.name.value_or(QString());
    return out;
}

// Builds an item in memory only. A parent of std::nullopt makes it a top-level item.
ZorvTaskNode timerItem(const QString &uuid, std::optional<QString> parent, bool done) {
    ZorvTaskNode n;
    n.uuid = uuid;
    n.puuid = parent;
    n.isCompleted = done;
    return n;
}

} // namespace

// Each row writes the keys, reads them through a new controller and compares what it reports. The
// length, text, timeout and progress are checked together because they all derive from the same
// two numbers, length and elapsed time.
TEST_F(AppBarTimerTest, TheCountdownKeysReadAsTheTableSays) {
    struct Case {
        const char *name;
        std::optional<qint64> max;
        bool running;
        // Milliseconds between the start and the fixed clock. std::nullopt means no start is
        // stored, which differs from 0, a start at this very moment.
        std::optional<qint64> startedAgo;
        const char *text;
        bool timeout;
        double progress;
        std::int64_t length;
    };
    // The text is length minus elapsed: 1500000 - 1800000 = -300000 ms, shown as -05:00. Part
    // seconds are dropped: 1500000 - 1440500 = 59500 ms shows 00:59. Minutes do not roll over into
    // hours, so 7503000 ms is 125:03. Lengths under a minute, negative ones included, fall back to
    // 1500000. Reaching the length exactly is not yet a timeout, and progress stops at 1.0 in
    // overtime.
    const std::vector<Case> cases = {
        {"no keys", std::nullopt, false, std::nullopt, "25:00", false, 0.0, 1500000},
        {"30 s is under a minute", 30000, false, std::nullopt, "25:00", false, 0.0, 1500000},
        {"-59,999 ms", -59999, false, std::nullopt, "25:00", false, 0.0, 1500000},
        {"ten minutes", 600000, false, std::nullopt, "10:00", false, 0.0, 600000},
        {"30 min into 25", 1500000, true, 1800000, "-05:00", true, 1.0, 1500000},
        {"24 min 0.5 s into 25", 1500000, true, 1440500, "00:59", false, 1440500.0 / 1500000, 1500000},
        {"exactly at the length", 1500000, true, 1500000, "00:00", false, 1.0, 1500000},
        {"28:12 into 25", 1500000, true, 1692000, "-03:12", true, 1.0, 1500000},
        {"125 minutes", 7503000, true, 0, "125:03", false, 0.0, 7503000},
        {"a start stored while stopped", 1500000, false, 60000, "24:00", false, 0.04, 1500000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The condition asks whether a start is present, not whether it is nonzero, so the "125
        // minutes" row with 0 does store a start, equal to the clock.
        writeTimer(c.max, c.running, c.startedAgo ? std::optional<qint64>(kTimerNow - *c.startedAgo) : std::nullopt);
        // A new controller for each row keeps one row's state from leaking into the next.
        AppBarTimerController t;
        t.readTimerState();
        EXPECT_EQ(t.isRunning, c.running);
        EXPECT_EQ(t.maxDurationMs, c.length);
        EXPECT_EQ(t.getTimeTotal(), QString::fromUtf8(c.text));
        EXPECT_EQ(t.isTimeout(), c.timeout);
        EXPECT_NEAR(t.getProgress(), c.progress, 1e-9);
        // The tick timer needs both a running countdown and a start. The last row has a start but
        // is stopped: its text still counts the 60000 ms gone, yet nothing ticks.
        EXPECT_EQ(t.hasTickTimer(), c.running && c.startedAgo.has_value());
    }
}

TEST_F(AppBarTimerTest, AChangeEventAndTheOneSecondCheckBothSwitchTheView) {
    // Set before the controller and the view are made, and short enough that the waits below end
    // quickly.
    AppBarTimerController::setIntervalsForTests(std::chrono::milliseconds(100), std::chrono::milliseconds(100));
    kit_test::KitWindow w(QSize(300, 60));
    auto *controller = new AppBarTimerController(&w.window);
    auto *view = new AppBarTimerView(controller, &w.window);
    view->show();
    // Waits for the first load as well as for mounting, so the checks below meet a settled view
    // and not one still loading.
    ASSERT_TRUE(test::waitUntil([&] { return view->isMounted() && !controller->isLoadingTasks; }));
    EXPECT_TRUE(view->todoButton()->isVisible());
    EXPECT_EQ(view->todoButton()->toolTip(), QStringLiteral("任务列表"));

    // Nothing here calls readTimerState(); the view has to pick the new keys up by itself. The
    // start lies 1692000 ms back, 192000 ms past the length, hence -03:12.
    writeTimer(1500000, true, kTimerNow - 1692000);
    ASSERT_TRUE(test::waitUntil([&] { return view->countdownChip()->isVisible(); }));
    EXPECT_EQ(view->countdownText()->text(), QStringLiteral("-03:12"));
    // The ring's own progress is 0.0 here, although getProgress() gives 1.0 for the same keys in
    // the countdown table: overtime is shown by the colour and not by the arc's length.
    EXPECT_EQ(view->ring()->progress(), 0.0); // overtime: a full rose ring
    EXPECT_EQ(view->ring()->effectiveArcColor(), DesktopLayoutTokens::roseColor(currentDesktopTheme()));

    // With the change event missed, the 1 s check still notices.
    controller->dropConfigSubscriptionForTests();
    writeTimer(1500000, false, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return view->todoButton()->isVisible(); }));
    EXPECT_FALSE(controller->isRunning);
    // After dispose() the repeating check must be gone, or it would go on reading the keys for a
    // view no longer in use.
    view->dispose();
    EXPECT_FALSE(controller->hasCheckTimer());
}

// Makes 27 open tasks, 25 plain and two flagged, so the cut at twenty has something to drop, and
// two completed ones that differ in the time they are sorted by.
TEST_F(AppBarTimerTest, TheToDoListsAreOrderedAndCutAtTwenty) {
    // Difficulties run 1, 2, 3, 1 and so on, giving nine tasks of 1 and eight each of 2 and 3. By
    // falling difficulty, the 18 places after the two flagged tasks hold eight 3s, eight 2s and
    // two 1s.
    for (int i = 0; i < 25; ++i)
        addTask(QStringLiteral("普通 %1").arg(i, 2, 10, QLatin1Char('0')), false, false, 1 + i % 3);
    // The difficulties are set against the flags on purpose: the urgent task has 1 and the
    // important one 5, so the expected order shows urgency before importance, and both before
    // difficulty.
    addTask(QStringLiteral("紧急不重要 d1"), true, false, 1);
    addTask(QStringLiteral("重要不紧急 d5"), false, true, 5);
    ZorvTask byUpdate;
    byUpdate.name = QStringLiteral("按更新时间");
    byUpdate.isCompleted = true;
    // Both completed tasks get the same age, so the creation time cannot be what puts them in
    // order. This one has no completeDate and is placed by its updateTime.
    byUpdate.createTime = Moment::now().addDays(-10);
    byUpdate = test::run(tasks().createTask(byUpdate));
    ZorvTask byDate;
    byDate.name = QStringLiteral("按完成时间");
    byDate.isCompleted = true;
    // This task is stored second, so its updateTime is no earlier than the other's. It still has
    // to come last, which shows that a completeDate, where there is one, counts before the
    // updateTime.
    byDate.completeDate = Moment::now().addDays(-3);
    byDate.createTime = Moment::now().addDays(-10);
    byDate = test::run(tasks().createTask(byDate));

    AppBarTimerController t;
    test::run(t.loadTodoTasks());
    // An ASSERT, because the lines below index into the list and would run past the end of a
    // shorter one.
    ASSERT_EQ(t.todoTasks.size(), 20);
    EXPECT_EQ(t.todoTasks[0].name, QStringLiteral("紧急不重要 d1"));
    EXPECT_EQ(t.todoTasks[1].name, QStringLiteral("重要不紧急 d5"));
    // Starts by comparing places 2 and 3. The first two places are ordered by their flags, and
    // their difficulties, 1 then 5, would break the falling order.
    for (int i = 3; i < 20; ++i)
        EXPECT_GE(t.todoTasks[i - 1].difficulty.value_or(1), t.todoTasks[i].difficulty.value_or(1));
    // updateTime (stamped now) is later than the completion three days ago.
    EXPECT_EQ(timerTaskNames(t.completedTasks), (QStringList{QStringLiteral("按更新时间"), QStringLiteral("按完成时间")}));
    EXPECT_FALSE(t.isLoadingTasks);
    // A task without any items has the text "-", not "(0/0)".
    EXPECT_EQ(t.taskProgress.value(t.todoTasks[0].uuid), QStringLiteral("-"));
}

// Works on item lists in memory, so it needs no database and no fixture.
TEST(AppBarTimerProgress, ItemTreesCountDoneItemsUnderDoneAncestors) {
    EXPECT_EQ(AppBarTimerController::calculateTaskProgress({}), QStringLiteral("-"));
    // A is done. B is not marked done itself but lies under A, so it counts as done; C does not.
    // That makes two of three.
    EXPECT_EQ(AppBarTimerController::calculateTaskProgress({timerItem("A", std::nullopt, true), timerItem("B", QStringLiteral("A"), false),
                                                            timerItem("C", std::nullopt, false)}),
              QStringLiteral("(2/3)"));
    // An item whose parent is not in the list is treated as top-level, so it is still counted:
    // none of one done.
    EXPECT_EQ(AppBarTimerController::calculateTaskProgress({timerItem("X", QStringLiteral("missing"), false)}), QStringLiteral("(0/1)"));
    // A parent cycle is reached from no top-level item.
    EXPECT_EQ(AppBarTimerController::calculateTaskProgress({timerItem("P", QStringLiteral("Q"), false), timerItem("Q", QStringLiteral("P"), true)}),
              QStringLiteral("-"));
}

// The same three-item tree as in the test above, this time stored and read back through
// loadTodoTasks(), which fills taskProgress by task uuid.
TEST_F(AppBarTimerTest, ProgressTextsComeFromTheStoredItems) {
    const ZorvTask t = addTask(QStringLiteral("有子项"));
    ZorvTaskNode a;
    a.taskId = t.uuid;
    a.name = QStringLiteral("A");
    a.isCompleted = true;
    // The created node replaces the local one, because B's puuid below needs the uuid of A as
    // stored.
    a = test::run(tasks().createTaskNode(a));
    ZorvTaskNode b;
    b.taskId = t.uuid;
    b.puuid = a.uuid;
    b.name = QStringLiteral("B");
    test::run(tasks().createTaskNode(b));
    ZorvTaskNode c;
    c.taskId = t.uuid;
    c.name = QStringLiteral("C");
    test::run(tasks().createTaskNode(c));
    AppBarTimerController controller;
    test::run(controller.loadTodoTasks());
    EXPECT_EQ(controller.taskProgress.value(t.uuid), QStringLiteral("(2/3)"));
}

TEST_F(AppBarTimerTest, ChipTogglesAndDifficultySaveACopyAndReload) {
    ZorvTask task = addTask(QStringLiteral("切换"), false, false, 7);
    AppBarTimerController c;
    test::run(c.loadTodoTasks());
    // The nullptr is the widget for toasts; these actions run without one.
    EXPECT_TRUE(test::run(TodoTaskActions::toggleUrgency(&c, task, nullptr)));
    EXPECT_EQ(stored(task.uuid).urgency, true);
    EXPECT_EQ(task.urgency, false); // the row's task is untouched
    // The test does not load the list again: the new value is here because the action reloaded it
    // after saving.
    EXPECT_EQ(c.todoTasks.first().urgency, true);
    EXPECT_TRUE(test::run(TodoTaskActions::toggleImportance(&c, c.todoTasks.first(), nullptr)));
    EXPECT_EQ(stored(task.uuid).importance, true);

    // Difficulty 7 shows 5 on the slider: confirming 5 unchanged saves nothing.
    const Moment before = *stored(task.uuid).updateTime;
    // The result false means that nothing was saved, here because there was nothing to change.
    // Without this rule, opening the slider and confirming would silently turn a stored 7 into 5.
    EXPECT_FALSE(test::run(TodoTaskActions::confirmDifficulty(&c, stored(task.uuid), 5, nullptr)));
    EXPECT_EQ(stored(task.uuid).difficulty, 7);
    // An unchanged updateTime shows that the row was not written at all, not merely written with
    // the same difficulty.
    EXPECT_EQ(*stored(task.uuid).updateTime, before);
    EXPECT_TRUE(test::run(TodoTaskActions::confirmDifficulty(&c, stored(task.uuid), 2, nullptr)));
    EXPECT_EQ(stored(task.uuid).difficulty, 2);
}

// Makes the database refuse the update and checks three things: the action reports false, the list
// is read again from the table, and the database's message reaches the user.
TEST_F(AppBarTimerTest, AFailedSaveReloadsTheListAndShowsTheError) {
    const ZorvTask task = addTask(QStringLiteral("保存失败"));
    kit_test::KitWindow w;
    ui::ToastOverlay overlay(&w.window);
    AppBarTimerController c;
    test::run(c.loadTodoTasks());
    // The trigger refuses updates only, and is made after the task was inserted. RAISE(ABORT)
    // undoes the statement and passes its message on as the error text, which the toast is
    // searched for below.
    test::run(db(space)->execute(QStringLiteral(
        "CREATE TRIGGER zorv_task_refuse BEFORE UPDATE ON zorv_task BEGIN SELECT RAISE(ABORT, '磁盘已满'); END")));
    // The row in memory changes only through the reload.
    c.todoTasks.first().name = QStringLiteral("改过的内存副本");
    EXPECT_FALSE(test::run(TodoTaskActions::toggleUrgency(&c, c.todoTasks.first(), &w.window)));
    ASSERT_EQ(c.todoTasks.size(), 1);
    EXPECT_EQ(c.todoTasks.first().urgency, false);
    // The altered name is gone, which proves a real reload. An action that merely put the urgency
    // back in memory would leave the altered name standing.
    EXPECT_EQ(c.todoTasks.first().name, QStringLiteral("保存失败"));
    ASSERT_EQ(overlay.toasts().size(), 1);
    EXPECT_TRUE(qobject_cast<QLabel *>(overlay.toasts().first())->text().contains(QStringLiteral("磁盘已满")));
}

// The popup lists a task; before its change is written, another device renames or deletes the
// task. Each change writes only its own field over the task as stored, so the rename stays; a
// deleted task stays deleted, nothing is written for it, and the toast says so. With nothing in
// between, each change is stored as before.
TEST_F(AppBarTimerTest, EachChangeWritesItsOwnFieldOverAnOutsideChangeAndNeverRevivesADeletedTask) {
    using Act = std::function<QCoro::Task<bool>(AppBarTimerController &, const ZorvTask &, QWidget *)>;
    // One way of changing a task from the popup. act starts the change, and expectOwnField checks
    // just the field this change is meant to write; the name, the difficulty and the toasts are
    // checked alike for all writers in the loop.
    struct Writer {
        const char *name;
        bool startsCompleted;
        Act act;
        std::function<void(const ZorvTask &)> expectOwnField;
    };
    // The difficulty writer goes from 2 to 4, while the other writers must leave the stored 2
    // alone. Completing and reopening each have to move isCompleted and completeDate together.
    const std::vector<Writer> writers = {
        {"urgency chip", false,
         [](AppBarTimerController &c, const ZorvTask &t, QWidget *w) { return TodoTaskActions::toggleUrgency(&c, t, w); },
         [](const ZorvTask &s) { EXPECT_EQ(s.urgency, true); }},
        {"importance chip", false,
         [](AppBarTimerController &c, const ZorvTask &t, QWidget *w) { return TodoTaskActions::toggleImportance(&c, t, w); },
         [](const ZorvTask &s) { EXPECT_EQ(s.importance, true); }},
        {"difficulty", false,
         [](AppBarTimerController &c, const ZorvTask &t, QWidget *w) {
             return TodoTaskActions::confirmDifficulty(&c, t, 4, w);
         },
         [](const ZorvTask &s) { EXPECT_EQ(s.difficulty, 4); }},
        {"mark complete", false,
         [](AppBarTimerController &c, const ZorvTask &t, QWidget *w) {
             return TodoTaskActions::runMenuAction(&c, t, QStringLiteral("mark_complete"), w);
         },
         [](const ZorvTask &s) {
             EXPECT_TRUE(s.isCompleted);
             EXPECT_TRUE(s.completeDate);
         }},
        {"mark incomplete", true,
         [](AppBarTimerController &c, const ZorvTask &t, QWidget *w) {
             return TodoTaskActions::runMenuAction(&c, t, QStringLiteral("mark_incomplete"), w);
         },
         [](const ZorvTask &s) {
             EXPECT_FALSE(s.isCompleted);
             EXPECT_FALSE(s.completeDate);
         }},
    };
    // The trace below prints this as a number: 0 for nothing, 1 for renamed, 2 for deleted.
    enum class Between { nothing, renamed, deleted };
    const QString otherName = QStringLiteral("另一台设备的名字 😀");
    for (const Writer &writer : writers) {
        for (const Between between : {Between::nothing, Between::renamed, Between::deleted}) {
            SCOPED_TRACE(std::string(writer.name) + " / " + std::to_string(int(between)));
            // A new window and overlay for each run, so that toasts from one combination are not
            // counted in the next.
            kit_test::KitWindow w;
            ui::ToastOverlay overlay(&w.window);
            ZorvTask task = addTask(QStringLiteral("弹窗里的任务"), false, false, 2, writer.startsCompleted);
            // addTask() leaves completeDate empty. It is stored here so that "mark incomplete" has
            // a date to clear; otherwise its check for no date would pass without proving
            // anything.
            if (writer.startsCompleted) {
                task.completeDate = Moment::now();
                test::run(tasks().updateTaskStatus(task));
            }
            AppBarTimerController c;
            test::run(c.loadTodoTasks());
            // Read before the outside change is set up, so the action is handed a row with the old
            // name, just as an open popup would hold it.
            const ZorvTask listed = stored(task.uuid); // the row the popup shows
            // Filled only when there is an outside change to make, and kept alive across the
            // action, since the change has to land just before the action's own write.
            std::optional<test::outside::ChangeBeforeNextWrite> elsewhere;
            if (between != Between::nothing)
                elsewhere.emplace(space, QStringLiteral("task"), task.uuid,
                                  between == Between::deleted ? test::outside::ChangeBeforeNextWrite::Change::remove
                                                              : test::outside::ChangeBeforeNextWrite::Change::rename,
                                  otherName);
            const bool ok = test::run(writer.act(c, listed, &w.window));
            if (elsewhere) {
                // Makes sure the outside change really took place. If it had not, the run would be
                // the same as "nothing" and say nothing about a conflict.
                EXPECT_TRUE(elsewhere->landed());
            }
            QStringList toasts;
            for (QWidget *t : overlay.toasts())
                if (auto *label = qobject_cast<QLabel *>(t))
                    toasts << label->text();
            // Asks queryTask directly, because a deleted task gives no value and stored() would
            // dereference it.
            const std::optional<ZorvTask> now = test::run(tasks().queryTask(task.uuid));
            if (between == Between::deleted) {
                EXPECT_FALSE(ok);
                EXPECT_FALSE(now);
                // queryTask no longer returns a deleted task, so the flag is read by plain SQL. It
                // shows that the row is still in the table and still marked deleted, not revived
                // by the action's write.
                const SqlRows rows = test::run(db(space)->query(
                    QStringLiteral("SELECT deleted FROM zorv_task WHERE uuid = ?"), sqlArgs(task.uuid)));
                ASSERT_EQ(rows.size(), 1);
                EXPECT_EQ(rows.first().at(0).toInt(), 1);
                EXPECT_EQ(toasts, QStringList{TaskInfoController::deletedNotice()});
                for (const ZorvTask &t : c.todoTasks + c.completedTasks)
                    EXPECT_NE(t.uuid, task.uuid);
                // The checks below dereference the task, which has no value in the deleted case.
                continue;
            }
            EXPECT_TRUE(ok);
            ASSERT_TRUE(now);
            EXPECT_EQ(now->name, between == Between::renamed ? otherName : QStringLiteral("弹窗里的任务"));
            // Wrapped in std::string so that the text is compared; two const char pointers would
            // be compared by address.
            EXPECT_EQ(now->difficulty, writer.name == std::string("difficulty") ? 4 : 2);
            writer.expectOwnField(*now);
            EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
        }
    }
}

TEST_F(AppBarTimerTest, MenuEntriesFollowTheRowState) {
    // Turns each menu into a list of labels, with "(off)" added to disabled entries, so one
    // comparison covers wording, order and enabled state.
    auto labels = [](const TodoRowFlags &f) {
        QStringList out;
        for (const auto &e : TodoTaskActions::menuEntries(f))
            out << e.label + (e.enabled ? QString() : QStringLiteral("(off)"));
        return out;
    };
    // The default flags stand for an open task while no countdown runs; the other cases each
    // change one flag.
    TodoRowFlags open;
    EXPECT_EQ(labels(open), (QStringList{"编辑任务", "标记已完成", "开始计时", "复制任务", "删除任务"}));
    TodoRowFlags here = open;
    here.runningHere = true;
    EXPECT_EQ(labels(here), (QStringList{"编辑任务", "标记已完成", "停止计时", "复制任务", "删除任务"}));
    TodoRowFlags other = open;
    // While another task's countdown runs, the start entry stays in the menu but is disabled, so
    // the entries keep their places.
    other.otherRunning = true;
    EXPECT_EQ(labels(other), (QStringList{"编辑任务", "标记已完成", "开始计时(off)", "复制任务", "删除任务"}));
    TodoRowFlags done;
    done.completed = true;
    // A completed task has no timer entry at all, neither start nor stop.
    EXPECT_EQ(labels(done), (QStringList{"编辑任务", "标记未完成", "复制任务", "删除任务"}));
}

// A debug page's bar shows its countdown from a store of its own: starting and stopping it
// there once wrote the user's countdown keys.
TEST_F(AppBarTimerTest, ACountdownInAStoreOfItsOwnIsStartedAndStoppedThereOnly) {
    const ZorvTask a = addTask(QStringLiteral("甲"));
    // The controller writes into this very object, as the reads from it below show, so it is
    // declared first and outlives the controller.
    MemoryConfigService own;
    AppBarTimerController c(space, own);
    test::run(c.loadTodoTasks());
    EXPECT_TRUE(test::run(TodoTaskActions::runMenuAction(&c, a, QStringLiteral("start_timer"), nullptr)));
    EXPECT_EQ(own.readConfig<QString>(TaskTimerKeys::taskId), a.uuid);
    EXPECT_EQ(own.readConfig<bool>(TaskTimerKeys::isRunning), true);
    EXPECT_TRUE(TodoRowFlags::of(a, &c).runningHere);
    // readRaw tells a key that was never written from one that holds a value. A stored false would
    // be a write to the user's keys too, and readRaw catches that as well.
    EXPECT_FALSE(configService().readRaw(TaskTimerKeys::taskId).has_value());
    EXPECT_FALSE(configService().readRaw(TaskTimerKeys::isRunning).has_value());
    EXPECT_TRUE(test::run(TodoTaskActions::runMenuAction(&c, a, QStringLiteral("stop_timer"), nullptr)));
    EXPECT_EQ(own.readConfig<bool>(TaskTimerKeys::isRunning), false);
    EXPECT_FALSE(configService().readRaw(TaskTimerKeys::isRunning).has_value());
    EXPECT_FALSE(configService().readRaw(TaskTimerKeys::lastTime).has_value());
}

// One sequence on two tasks, where each step builds on the state the last one left: start, refused
// start, complete while running, reopen, copy, delete.
TEST_F(AppBarTimerTest, MenuActionsOnARealTaskTable) {
    const ZorvTask a = addTask(QStringLiteral("甲"));
    const ZorvTask b = addTask(QStringLiteral("乙"));
    AppBarTimerController c;
    test::run(c.loadTodoTasks());

    EXPECT_TRUE(test::run(TodoTaskActions::runMenuAction(&c, a, QStringLiteral("start_timer"), nullptr)));
    EXPECT_EQ(configService().readConfig<QString>(TaskTimerKeys::taskId), a.uuid);
    EXPECT_EQ(configService().readConfig<bool>(TaskTimerKeys::isRunning), true);
    EXPECT_TRUE(TodoRowFlags::of(a, &c).runningHere);
    // The flags are worked out per task from the same countdown: for the task named in the taskId
    // key it runs here, for the other one it runs elsewhere.
    EXPECT_TRUE(TodoRowFlags::of(b, &c).otherRunning);
    // Another task's start is refused while this one runs.
    EXPECT_FALSE(test::run(TodoTaskActions::runMenuAction(&c, b, QStringLiteral("start_timer"), nullptr)));
    EXPECT_EQ(configService().readConfig<QString>(TaskTimerKeys::taskId), a.uuid);

    // Completing the running task stops the countdown first, with its record.
    EXPECT_TRUE(test::run(TodoTaskActions::runMenuAction(&c, a, QStringLiteral("mark_complete"), nullptr)));
    EXPECT_EQ(configService().readConfig<bool>(TaskTimerKeys::isRunning), false);
    // Stopping leaves isRunning stored as false but takes the taskId away, so no task is tied to
    // the countdown any more.
    EXPECT_FALSE(configService().readConfig<QString>(TaskTimerKeys::taskId).has_value());
    EXPECT_TRUE(stored(a.uuid).isCompleted);
    EXPECT_TRUE(stored(a.uuid).completeDate.has_value());
    QStringList events;
    for (const auto &r : test::run(TaskRecordsServiceImpl::getInstance(space).queryTaskNodeRecordList(a.uuid)))
        events << r.eventType.value_or(QString());
    // Sorted because only the set of records matters here, not the order the query returns them
    // in. Exactly one start and one stop are expected.
    events.sort();
    EXPECT_EQ(events, (QStringList{"startTimer", "stopTimer"}));
    EXPECT_EQ(timerTaskNames(c.completedTasks), QStringList{"甲"});

    // The task is read again, since the local copy dates from before it was completed and still
    // says that it is open.
    EXPECT_TRUE(test::run(TodoTaskActions::runMenuAction(&c, stored(a.uuid), QStringLiteral("mark_incomplete"), nullptr)));
    EXPECT_FALSE(stored(a.uuid).isCompleted);
    EXPECT_TRUE(test::run(TodoTaskActions::runMenuAction(&c, b, QStringLiteral("copy"), nullptr)));
    // The first task, open again, the second one and its copy make three. The delete below takes
    // the second one away and leaves two.
    EXPECT_EQ(c.todoTasks.size(), 3);
    EXPECT_TRUE(test::run(TodoTaskActions::runMenuAction(&c, b, QStringLiteral("delete"), nullptr)));
    EXPECT_EQ(c.todoTasks.size(), 2);
    // Accepts both outcomes of a delete: the query returns no task, or it returns one marked
    // deleted. The && matters, since stored() may be called only when there is a task.
    EXPECT_FALSE(test::run(tasks().queryTask(b.uuid)).has_value() && !stored(b.uuid).deleted);
}

// A name of nothing but spaces is refused. Otherwise the spaces around the name go and the rest
// stays, emoji included.
TEST_F(AppBarTimerTest, QuickCreateTrimsAndUsesTheDefaults) {
    AppBarTimerController c;
    EXPECT_FALSE(test::run(TodoTaskActions::quickCreate(&c, QStringLiteral("   "))));
    EXPECT_TRUE(test::run(TodoTaskActions::quickCreate(&c, QStringLiteral("  写周报 📝  "))));
    test::run(c.loadTodoTasks());
    // A size of one also shows that the refused attempt above stored nothing.
    ASSERT_EQ(c.todoTasks.size(), 1);
    const ZorvTask t = c.todoTasks.first();
    EXPECT_EQ(t.name, QStringLiteral("写周报 📝"));
    EXPECT_EQ(t.difficulty, 3);
    EXPECT_EQ(t.estimatedTime, 600000);
    EXPECT_EQ(t.urgency, false);
    EXPECT_EQ(t.importance, false);
    EXPECT_FALSE(t.isCompleted);
}

// Two loads run at once and the older one finishes being awaited last. The list must still hold
// the result of the load that began last.
TEST_F(AppBarTimerTest, OverlappingLoadsKeepTheNewest) {
    addTask(QStringLiteral("一"));
    AppBarTimerController c;
    // A QCoro task starts running when it is called, so this load begins while the table has one
    // task. It is awaited only after the newer load is done.
    auto first = c.loadTodoTasks();
    addTask(QStringLiteral("二"));
    test::run(c.loadTodoTasks());
    test::run(std::move(first));
    EXPECT_EQ(c.todoTasks.size(), 2);
    // Both loads share this flag, so it must be clear once the two have ended, whichever ended
    // first.
    EXPECT_FALSE(c.isLoadingTasks);
}

TEST_F(AppBarTimerTest, ThePopupShowsTabsRowsAndTheQuickCreateBarOnlyForToDo) {
    // The empty name has to show as a placeholder, and 7 lies above the slider's highest value, so
    // both values need special handling on screen.
    addTask(QString(), false, false, 7);
    addTask(QStringLiteral("已做完"), false, false, 1, true);
    kit_test::KitWindow w(QSize(700, 700));
    AppBarTimerController c;
    QWidget *content = shownPopupContent(w, c);
    auto tabs = content->findChildren<QWidget *>(QStringLiteral("TodoTabButton"));
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0]->property("tabLabel").toString(), QStringLiteral("待办"));
    EXPECT_TRUE(tabs[0]->property("tabSelected").toBool());
    EXPECT_EQ(tabs[1]->property("tabCount").toInt(), 1);
    auto *name = content->findChild<DesktopText *>(QStringLiteral("TodoTaskName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("未命名任务"));
    QStringList chips;
    QColor difficultyColour;
    for (QWidget *chip : content->findChildren<QWidget *>(QStringLiteral("TodoAttributeChip")))
        chips << chip->property("chipLabel").toString();
    // One row's chips in order: urgency, importance, difficulty and item progress. The difficulty
    // chip shows the stored 7, not the 5 the slider would show, and "-" means the task has no
    // items.
    EXPECT_EQ(chips, (QStringList{"不紧急", "不重要", "难度 7", "-"}));
    EXPECT_EQ(ZorvTaskUtils::difficultyColor(7), ZorvTaskUtils::difficultyColor(2));
    EXPECT_TRUE(content->findChild<QWidget *>(QStringLiteral("TodoQuickCreate"))->isVisible());

    // Switches the tab through the controller and not by a click, so the popup has to follow a
    // change it did not make itself.
    c.setTaskPopupTab(AppBarTaskPopupTab::completed);
    ASSERT_TRUE(test::waitUntil([&] {
        // The buttons are looked up again on each try, since the content may have been rebuilt and
        // the pointers found earlier may be stale. The size check comes first to guard the index.
        auto t = content->findChildren<QWidget *>(QStringLiteral("TodoTabButton"));
        return t.size() == 2 && t[1]->property("tabSelected").toBool();
    }));
    // In the completed tab the bar is hidden but still exists, so findChild has to find it.
    EXPECT_FALSE(content->findChild<QWidget *>(QStringLiteral("TodoQuickCreate"))->isVisible());
    chips.clear();
    for (QWidget *chip : content->findChildren<QWidget *>(QStringLiteral("TodoAttributeChip")))
        chips << chip->property("chipLabel").toString();
    EXPECT_TRUE(chips.contains(QStringLiteral("已完成")));
    // The controller is declared after the window and so is destroyed before it. Deleting the
    // content here keeps it from outliving the controller it was built on.
    delete content;
}

TEST_F(AppBarTimerTest, TheChipOpensTheRunningTasksItemsOnlyWithATaskId) {
    const ZorvTask task = addTask(QStringLiteral("倒计时中"));
    int built = 0;
    // A QPointer becomes null when the page is deleted, so the test does not keep a dangling
    // pointer to a widget that the popup may delete.
    QPointer<QWidget> page;
    auto &slots = DesktopShellSlots::instance();
    slots.makeTaskNodeListPage = [&](QWidget *, ZorvTask t, DesktopShellSlots::TaskNodeListActions actions) -> QWidget * {
        ++built;
        EXPECT_EQ(t.uuid, task.uuid);
        page = new QWidget;
        page->setObjectName(QStringLiteral("FakeTaskNodeListPage"));
        return page.data();
    };
    // The countdown runs without a taskId, as writeTimer() does not write that key. The chip
    // shows, but there is no task whose items could open.
    writeTimer(1500000, true, kTimerNow - 1000);
    kit_test::KitWindow w(QSize(600, 700));
    auto *controller = new AppBarTimerController(&w.window);
    auto *view = new AppBarTimerView(controller, &w.window);
    view->move(300, 600);
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return view->isMounted() && view->countdownChip()->isVisible() && !controller->isLoadingTasks; }));
    test::run(view->showTaskNodeListPopup()); // no "taskTimer.taskId": nothing opens
    EXPECT_EQ(built, 0);
    configService().writeConfig<QString>(TaskTimerKeys::taskId, task.uuid);
    // The returned task is kept and not awaited at once. The test first waits for the page, closes
    // the popup, and only then awaits the end of the call.
    auto opening = view->showTaskNodeListPopup();
    ASSERT_TRUE(test::waitUntil([&] { return built == 1 && page; }));
    ui::hideDropMenu(page);
    test::run(std::move(opening));
    // Emptied before built, page and task are destroyed, since the slots outlive this test.
    slots.makeTaskNodeListPage = {};
    view->dispose();
}

namespace {
// The rows of an image that hold ink: pixels far from its corner's colour.
std::pair<int, int> timerInkRows(const QImage &image) {
    // The bottom right pixel is taken as the background, so an image must have no text in that
    // corner.
    const QColor back = image.pixelColor(image.width() - 1, image.height() - 1);
    // Both stay at -1 when no pixel differs enough, so a caller must check for that before it uses
    // the difference.
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(image.pixelColor(x, y).lightness() - back.lightness()) > 80) {
                // The first inked row sets top once, while bottom moves down with each further
                // one. A single inked pixel is enough for a row, and the break then leaves just
                // the inner loop.
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}
} // namespace

// The quick-create field cut the lower half of its text; the tab labels sat at the top of their pills.
TEST_F(AppBarTimerTest, TheQuickCreateTextIsWholeAndTabLabelsSitInTheMiddleOfTheirPills) {
    kit_test::KitWindow w(QSize(700, 700));
    AppBarTimerController c;
    QWidget *content = shownPopupContent(w, c);
    for (QWidget *tab : content->findChildren<QWidget *>(QStringLiteral("TodoTabButton"))) {
        const QList<DesktopText *> texts = tab->findChildren<DesktopText *>();
        ASSERT_FALSE(texts.isEmpty());
        // The middle of each label may lie at most one pixel from the middle of its pill, which
        // leaves room for rounding when the heights differ by an odd number.
        for (DesktopText *t : texts)
            EXPECT_NEAR(t->geometry().center().y(), tab->rect().center().y(), 1.0) << t->text().toStdString();
    }
    auto *field = content->findChild<DesktopTextField *>(QStringLiteral("TodoQuickCreateField"));
    ASSERT_TRUE(field);
    // The sample mixes descenders, which a low field cuts first, with Chinese characters and a
    // capital, so the ink spans the font's height well.
    const QString sample = QStringLiteral("gjpqy 快速创建 Ag");
    field->setText(sample);
    // With the cursor at the front the field shows the start of the text, the part that is
    // comparable to the drawn sample.
    field->edit()->setCursorPosition(0);
    // Black on white gives timerInkRows() a clear contrast whatever the theme. The rule is
    // appended so that the field keeps the rest of its style, which its height and padding may
    // depend on.
    field->edit()->setStyleSheet(field->edit()->styleSheet() + QStringLiteral(" QLineEdit { color: black; }"));
    w.settle();
    EXPECT_GE(field->edit()->height(), field->edit()->sizeHint().height());
    // The same text drawn freely in the same font: its ink is as tall as in the field.
    QImage free(QSize(600, 200), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be filled before drawing.
    free.fill(Qt::white);
    {
        // The painter lives in a block of its own, so it has finished with the image before the
        // pixels are read.
        QPainter p(&free);
        p.setFont(field->edit()->font());
        p.setPen(Qt::black);
        // The y value is the text's baseline. At 100 in an image 200 high there is room for the
        // ink both above and below.
        p.drawText(QPoint(10, 100), sample);
    }
    QImage shot(field->edit()->size(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    // DrawChildren without DrawWindowBackground leaves the window background out, so the white
    // fill is not painted over by it.
    field->edit()->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const auto [freeTop, freeBottom] = timerInkRows(free);
    const auto [top, bottom] = timerInkRows(shot);
    // Both images must hold ink. With -1 for all four values the comparison below would read 0 >=
    // -1 and pass on empty pictures.
    ASSERT_GE(freeTop, 0);
    ASSERT_GE(top, 0);
    // One pixel less is accepted, for rounding at the edges. If the free text spans 16 rows from
    // first to last, the field must show at least 15.
    EXPECT_GE(bottom - top, freeBottom - freeTop - 1) << "the text is cut";
    delete content;
}

// Keys typed right after Enter, while the task is still being stored, stay in the field for the
// next task (the disabled field dropped them), and an Enter meanwhile stores that text as a task
// of its own, after the first.
TEST_F(AppBarTimerTest, KeysTypedWhileAQuickCreatedTaskIsStoredStayInTheField) {
    kit_test::KitWindow w(QSize(700, 700));
    AppBarTimerController c;
    QWidget *content = shownPopupContent(w, c);
    auto *field = content->findChild<DesktopTextField *>(QStringLiteral("TodoQuickCreateField"));
    ASSERT_TRUE(field);
    // A real click gives the field the keyboard, and the focus check at the end relies on it not
    // having moved since.
    w.click(field->edit());
    ASSERT_TRUE(field->edit()->hasFocus());
    // Keys sent with no event processing between them, as a fast typist's arrive.
    kit_test::typeText(field->edit(), QStringLiteral("甲"));
    QTest::keyClick(field->edit(), Qt::Key_Return);
    kit_test::typeText(field->edit(), QStringLiteral("乙😀"));
    QTest::keyClick(field->edit(), Qt::Key_Return);
    kit_test::typeText(field->edit(), QStringLiteral("丙x"));
    // Two texts were followed by Enter, so two tasks are expected; the third must not become one.
    // The hidden progress bar shows that storing has ended, not just that both rows are in the
    // list.
    ASSERT_TRUE(test::waitUntil([&] {
        w.settle();
        return c.todoTasks.size() == 2 && content->findChild<QProgressBar *>()->isHidden();
    })) << c.todoTasks.size();
    QStringList names = timerTaskNames(c.todoTasks);
    // Both sides are sorted, because the place of a new task in the list is not what is tested
    // here.
    names.sort();
    QStringList expected{QStringLiteral("甲"), QStringLiteral("乙😀")};
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(field->text(), QStringLiteral("丙x"));
    EXPECT_TRUE(field->edit()->hasFocus());
    delete content;
}

// What another device changes while the to-do popup shows (rows merged and announced as the sync
// receiver does) shows in it: a renamed task, a new one, a deleted one gone. A task deleted after
// the list was read gets no countdown and no record: "开始计时" says so and reads the list again.
TEST_F(AppBarTimerTest, TheOpenPopupFollowsOtherDevicesAndADeletedTaskGetsNoCountdown) {
    // Four tasks, one for each fate: left alone, renamed elsewhere, deleted elsewhere with an
    // announcement, and deleted in the table without one.
    addTask(QStringLiteral("留下的"));
    const ZorvTask renamed = addTask(QStringLiteral("要改名的"));
    const ZorvTask removed = addTask(QStringLiteral("那边删的"));
    const ZorvTask quiet = addTask(QStringLiteral("悄悄删的"));
    kit_test::KitWindow w(QSize(700, 700));
    ui::ToastOverlay overlay(&w.window);
    AppBarTimerController c;
    auto *bar = new AppBarTimerView(&c, &w.window);
    bar->show();
    w.settle();
    // The list follows outside changes through a controller that is in use, and showing the bar is
    // what makes it active. If this failed, the waits below would fail for a reason unrelated to
    // the popup.
    ASSERT_TRUE(c.isActive);
    QWidget *content = shownPopupContent(w, c);
    auto names = [&] {
        QStringList out;
        // Collects just the names that can be seen within the content, so labels of hidden parts
        // do not count. Sorting keeps the comparison free of the list's order.
        for (DesktopText *t : content->findChildren<DesktopText *>(QStringLiteral("TodoTaskName")))
            if (t->isVisibleTo(content))
                out << t->text();
        out.sort();
        return out;
    };
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    ASSERT_EQ(names(), sorted({QStringLiteral("留下的"), QStringLiteral("要改名的"), QStringLiteral("那边删的"), QStringLiteral("悄悄删的")}));

    // Thirty seconds ahead, so the rows from the other device are clearly newer than the stored
    // ones they are merged with.
    const Moment later = Moment::now().addSeconds(30);
    ZorvTask newName = stored(renamed.uuid);
    newName.name = QStringLiteral("另一台设备改的名 😀");
    newName.updateTime = later;
    ZorvTask gone = stored(removed.uuid);
    // A deletion arrives as an ordinary row with its deleted flag and times set, and goes through
    // the same merge as the rename.
    gone.deleted = true;
    gone.deleteTime = later;
    gone.updateTime = later;
    ZorvTask added;
    added.name = QStringLiteral("那边新建的");
    added.createTime = later;
    added.updateTime = later;
    test::outside::mergeFromAnotherDevice(space, QStringLiteral("task"), {newName.toJson(), gone.toJson(), added.toJson()});
    const QStringList followed =
        sorted({QStringLiteral("留下的"), QStringLiteral("另一台设备改的名 😀"), QStringLiteral("悄悄删的"), QStringLiteral("那边新建的")});
    EXPECT_TRUE(test::waitUntil([&] {
        w.settle();
        return names() == followed;
    })) << names().join(u'|').toStdString();

    // Deleted without a word to the popup: no countdown starts, no record is written.
    test::run(db(space)->execute(QStringLiteral("UPDATE zorv_task SET deleted = 1 WHERE uuid = ?"), {quiet.uuid}));
    // The action is given the copy from before the deletion, which still looks like an open task.
    // It has to ask the table itself before it starts anything.
    EXPECT_FALSE(test::run(TodoTaskActions::runMenuAction(&c, quiet, QStringLiteral("start_timer"), &w.window)));
    EXPECT_FALSE(configService().readConfig<QString>(TaskTimerKeys::taskId).has_value());
    // Compared with true rather than false, since the key may be missing altogether, which is just
    // as right here.
    EXPECT_NE(configService().readConfig<bool>(TaskTimerKeys::isRunning), true);
    EXPECT_TRUE(test::run(TaskRecordsServiceImpl::getInstance(space).queryTaskNodeRecordList(quiet.uuid)).isEmpty());
    ASSERT_EQ(overlay.toasts().size(), 1);
    EXPECT_EQ(qobject_cast<QLabel *>(overlay.toasts().first())->text(), TaskInfoController::deletedNotice());
    // No change was announced for this task, so its row can go only because the refused start read
    // the list again.
    EXPECT_TRUE(test::waitUntil([&] {
        w.settle();
        return !names().contains(QStringLiteral("悄悄删的"));
    })) << names().join(u'|').toStdString();
    // The content and the bar were both built on the controller of this test, so both are deleted
    // while it still exists.
    delete content;
    delete bar;
}

// The popup as the status bar opens it, by the keyboard alone: Tab reaches the tabs, each row,
// its menu and its chips; Space or Enter toggles a chip and the keyboard stays on it as the list
// is made again; the row's menu marks the task done by keys; Escape closes the popup and the
// keyboard is back where it was.
TEST_F(AppBarTimerTest, ThePopupsRowsAndChipsTakeTheKeyboardAndKeepItAcrossTheRebuild) {
    const ZorvTask first = addTask(QStringLiteral("第一个"));
    const ZorvTask second = addTask(QStringLiteral("第二个"));
    kit_test::KitWindow w(QSize(800, 700));
    AppBarTimerController c;
    // This field has the keyboard before the popup opens and is also the widget the popup is
    // opened from. The last step checks that the keyboard comes back to it.
    auto *before = new QLineEdit(&w.window);
    before->setGeometry(10, 650, 200, 30);
    before->show();
    w.settle();
    before->setFocus(Qt::OtherFocusReason);
    TodoListPopup::show(before, &c);
    const auto focused = [] { return QApplication::focusWidget(); };
    // Names the focused widget by a property and not by its pointer, because the rows are rebuilt
    // after each change and a new widget then stands for the same chip.
    const auto focusKey = [&] { return focused() ? focused()->property("todoFocusKey").toString() : QString(); };
    // Waits for both parts: the keyboard has moved into a popup, and the rows are there. Tabbing
    // before the rows exist would not reach them.
    ASSERT_TRUE(test::waitUntil([&] {
        w.settle();
        return focused() && ui::PopupWindowWidget::enclosing(focused()) &&
               !focused()->window()->findChildren<QWidget *>(QStringLiteral("TodoTaskRow")).isEmpty();
    }));
    ui::PopupWindowWidget *popup = ui::PopupWindowWidget::enclosing(focused());
    // Tells after Escape whether the popup was deleted, without touching a widget that may be
    // gone.
    QPointer<ui::PopupWindowWidget> guard(popup);
    // Sends each key to whichever widget has the focus now, looked up anew because the last key
    // may have moved it. An ASSERT in a lambda leaves only the lambda, so the test itself goes on
    // after a failure here.
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget *to = focused();
        ASSERT_TRUE(to);
        QTest::keyClick(to, k, mods);
        w.settle();
    };
    // Tab reaches every row, both tabs and every chip one can tap.
    QStringList reached;
    // Forty steps is a bound large enough to go through the popup's widgets. Places seen again on
    // a further round are not added twice.
    for (int i = 0; i < 40; ++i) {
        key(Qt::Key_Tab);
        if (!reached.contains(focusKey()))
            reached << focusKey();
    }
    // A key is made of the kind of widget, the task's uuid and, for chips, the position. Position
    // 0 is the urgency chip used below.
    for (const QString &k : {QStringLiteral("tab:待办"), QStringLiteral("tab:已完成"), "row:" + first.uuid, "row:" + second.uuid,
                             "menu:" + first.uuid, "chip:" + first.uuid + ":0", "chip:" + first.uuid + ":1",
                             "chip:" + first.uuid + ":2", "chip:" + second.uuid + ":0"})
        EXPECT_TRUE(reached.contains(k)) << k.toStdString() << " not reached: " << reached.join(u' ').toStdString();
    const auto tabTo = [&](const QString &want) {
        // Stops at once when the focus is already there and gives up after forty steps, so a
        // missing target fails the test instead of hanging it.
        for (int i = 0; i < 40 && focusKey() != want; ++i)
            key(Qt::Key_Tab);
        return focusKey() == want;
    };

    // Space, then Enter on the urgency chip: stored each time, the keyboard still on that chip.
    const QString urgency = "chip:" + first.uuid + ":0";
    ASSERT_TRUE(tabTo(urgency));
    struct Toggle {
        Qt::Key key;
        bool urgent;
    };
    // The task starts as not urgent, so Space makes it urgent and Enter takes that back. The two
    // keys are thus tested in opposite directions.
    for (const Toggle &t : {Toggle{Qt::Key_Space, true}, Toggle{Qt::Key_Return, false}}) {
        key(t.key);
        EXPECT_TRUE(test::waitUntil([&] {
            w.settle();
            // Waits for the stored value and also for the label of the focused chip, since the row
            // is rebuilt only after the save.
            return stored(first.uuid).urgency == t.urgent && focused() &&
                   focused()->property("chipLabel").toString() == (t.urgent ? QStringLiteral("紧急") : QStringLiteral("不紧急"));
        })) << "on " << focusKey().toStdString();
        EXPECT_EQ(focusKey(), urgency);
    }
    // The tab "已完成" by Space, back to "待办" by Enter.
    ASSERT_TRUE(tabTo(QStringLiteral("tab:已完成")));
    key(Qt::Key_Space);
    EXPECT_TRUE(test::waitUntil([&] { return c.taskPopupTab == AppBarTaskPopupTab::completed; }));
    EXPECT_EQ(focusKey(), QStringLiteral("tab:已完成"));
    // The to-do tab comes just before the completed one, so one step back with Shift reaches it.
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusKey(), QStringLiteral("tab:待办"));
    key(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return c.taskPopupTab == AppBarTaskPopupTab::todo; }));

    // The row's menu by Enter, its second entry "标记已完成" by Down and Enter.
    ASSERT_TRUE(tabTo("menu:" + first.uuid));
    key(Qt::Key_Return);
    key(Qt::Key_Down);
    // The first Down lands on the first entry, "编辑任务", and this second one on "标记已完成".
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] {
        w.settle();
        return stored(first.uuid).isCompleted;
    }));
    // The keyboard is still in the popup, on the row that took the done one's place.
    EXPECT_TRUE(test::waitUntil([&] {
        w.settle();
        return focusKey() == "row:" + second.uuid;
    })) << focusKey().toStdString();

    // Escape: closed, nothing else changed, the keyboard back in the field.
    key(Qt::Key_Escape);
    // The popup may be closed and still exist or be deleted already; both count as closed.
    EXPECT_TRUE(test::waitUntil([&] { return !guard || guard->isClosed(); }));
    EXPECT_EQ(focused(), before);
    // The second task took over the keyboard after the first was done. These checks show that none
    // of the keys since then changed it; a missing urgency counts as not urgent.
    EXPECT_FALSE(stored(second.uuid).isCompleted);
    EXPECT_FALSE(stored(second.uuid).urgency.value_or(false));
}
