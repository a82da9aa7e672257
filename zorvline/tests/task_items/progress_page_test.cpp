// The progress log: activity records newest first, new notes, spent-time corrections, deletion.
#include "pages_fixture.h"

#include "features/task/ui/detail/pages/task_node_progress_controller.h"
#include "features/task/desktop/detail/pages/task_node_progress_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"

#include "zorvline_shared/fire_and_forget.h"

#include <QLineEdit>

namespace zorv::test::taskpages {
namespace {

// One stored task with one item is the ground for each test. The controller pointer stays null
// until showProgress() has run, so listed() must not be called before that.
class ProgressPageTest : public TaskPagesTest {
protected:
    // The base set-up has to come first: storing goes through the service of spaceId, which the
    // base makes the current space.
    void SetUp() override {
        TaskPagesTest::SetUp();
        task = storeTask(QStringLiteral("进展任务"));
        item = storeNode(task, QStringLiteral("子项 一"));
    }
    // Tests store their records before calling this, so that the first load finds them. The
    // refresh callback is in place before showItem() starts loading, so a refresh during the load
    // would be counted too.
    TaskNodeProgressView *showProgress() {
        controller = new TaskNodeProgressController;
        controller->refreshActualTime = [this] { ++refreshes; };
        controller->showItem(task.uuid, item.uuid);
        auto *view = show(new TaskNodeProgressView(controller));
        // The view owns the controller from here on, and both go when the window is reset in
        // TearDown.
        controller->setParent(view);
        // The result of the wait is not checked. A load that takes longer than a second shows up
        // as a failed expectation in the test itself.
        waitUntil([&] { return !controller->isLoading(); }, 1s);
        pump(100ms);
        return view;
    }
    // A record without data ends in a bare colon, for example "cancel:".
    QStringList listed() const {
        QStringList out;
        for (const ZorvTaskNodeRecord &r : controller->recordList)
            out << r.eventType.value_or(QString()) + QStringLiteral(":") + r.eventData.value_or(QString());
        return out;
    }
    TaskNodeProgressController::SpentTime dialogTime(TaskNodeSpentTimeDialog *d) {
        return {d->hoursWheel()->value(), d->minutesWheel()->value(), d->secondsWheel()->value()};
    }
    ZorvTask task;
    ZorvTaskNode item;
    TaskNodeProgressController *controller = nullptr;
    // Back at 0 for each test, since gtest makes a new fixture object per test.
    int refreshes = 0;
};

// The six records lie ten seconds apart. Those at 0, 20 and 40 seconds are listed, the latest
// first; the timer events at 10, 30 and 50 are left out.
TEST_F(ProgressPageTest, OnlyActivityRecordsNewestFirstAndANewNoteOnTop) {
    const Moment base = Moment::local(2026, 3, 1, 9);
    storeRecord(task, item.uuid, QStringLiteral("completed"), 1'000, base);
    storeRecord(task, item.uuid, QStringLiteral("startTimer"), 1'000, base.addSeconds(10));
    storeRecord(task, item.uuid, QStringLiteral("progress"), 1'000, base.addSeconds(20), QStringLiteral("写完接口"));
    storeRecord(task, std::nullopt, QStringLiteral("stopTimer"), 1'000, base.addSeconds(30));
    storeRecord(task, item.uuid, QStringLiteral("cancel"), 1'000, base.addSeconds(40));
    storeRecord(task, item.uuid, QStringLiteral("pauseTimer"), 1'000, base.addSeconds(50));
    TaskNodeProgressView *view = showProgress();
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("cancel:"), QStringLiteral("progress:写完接口"),
                                     QStringLiteral("completed:")}));
    EXPECT_EQ(view->rows().size(), 3);

    // Enter on an empty field adds nothing.
    view->inputField()->edit()->setFocus();
    QTest::keyClick(view->inputField()->edit(), Qt::Key_Return);
    pump(100ms);
    EXPECT_EQ(controller->recordList.size(), 3);
    EXPECT_EQ(refreshes, 0);

    kit_test::typeText(view->inputField()->edit(), QStringLiteral("完成 第一步 ✅"));
    QTest::keyClick(view->inputField()->edit(), Qt::Key_Return);
    // The note is stored asynchronously, so the test waits for the fourth row before it reads the
    // first one.
    ASSERT_TRUE(waitUntil([&] { return controller->recordList.size() == 4; }));
    EXPECT_EQ(controller->recordList.first().eventData, QStringLiteral("完成 第一步 ✅"));
    EXPECT_EQ(controller->recordList.first().taskNodeId, item.uuid);
    EXPECT_EQ(view->inputField()->text(), QString());
    EXPECT_EQ(refreshes, 1);

    // Another item selected: the list stays the task's.
    controller->setTaskNodeId(QStringLiteral("another"));
    // Gives a possible reload time to finish. A list filtered by the selected item would then no
    // longer have four rows.
    pump(50ms);
    EXPECT_EQ(controller->recordList.size(), 4);
}

TEST_F(ProgressPageTest, TheSpentTimeDialogShowsRealHoursAndACorrectionReloadsTheTotals) {
    storeRecord(task, item.uuid, QStringLiteral("progress"), 3'725'000, Moment::local(2026, 3, 1, 9));
    storeRecord(task, item.uuid, QStringLiteral("completed"), 13 * 3'600'000, Moment::local(2026, 3, 1, 10));
    TaskNodeProgressView *view = showProgress();
    ASSERT_EQ(view->rows().size(), 2);
    // These are copies, so they stay valid when a correction makes the controller reload its list.
    // The 10 o'clock record is at index 0 because the newest comes first.
    const ZorvTaskNodeRecord thirteen = controller->recordList.at(0);
    const ZorvTaskNodeRecord short_ = controller->recordList.at(1);
    EXPECT_EQ(thirteen.actualTime, 13 * 3'600'000);

    // 13 hours: the hours wheel reads 13 (not 01); confirming unchanged keeps 13 hours.
    fireAndForget(view->showActualTimeDialog(thirteen));
    // The dialog call above is started without waiting for its end, which leaves the test free to
    // find the dialog and click in it.
    auto *dialog = openDialog<TaskNodeSpentTimeDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->hoursWheel()->text(), QStringLiteral("13"));
    EXPECT_EQ(dialogTime(dialog), (TaskNodeProgressController::SpentTime{13, 0, 0}));
    window->click(dialog->confirmButton());
    // Confirming counts as a correction even with the time unchanged, so the totals are refreshed
    // once here and a second time below.
    ASSERT_TRUE(waitUntil([&] { return refreshes == 1; }));

    // 3,725,000 ms opens at 01 : 02 : 05.
    fireAndForget(view->showActualTimeDialog(short_));
    dialog = openDialog<TaskNodeSpentTimeDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->hoursWheel()->text(), QStringLiteral("01"));
    EXPECT_EQ(dialog->minutesWheel()->text(), QStringLiteral("02"));
    EXPECT_EQ(dialog->secondsWheel()->text(), QStringLiteral("05"));
    // Only the minutes move, from 01:02:05 to 01:30:05, which is 5,405,000 ms.
    dialog->minutesWheel()->setValue(30);
    window->click(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return refreshes == 2; }));

    QList<qint64> stored;
    for (const ZorvTaskNodeRecord &r : run(records().queryTaskNodeRecordList(task.uuid)))
        stored << r.actualTime.value_or(-1);
    // Sorting makes the comparison independent of the order the query returns. A record without a
    // time would appear as -1 in front and fail the test.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (QList<qint64>{3'600'000 + 30 * 60'000 + 5'000, 13 * 3'600'000}));
    // The item's total includes the correction.
    EXPECT_EQ(run(records().queryTaskNodeActualTime(task.uuid, item.uuid)), 3'600'000 + 30 * 60'000 + 5'000 + 13 * 3'600'000);
}

TEST_F(ProgressPageTest, DeletingARecordRemovesItAfterTheReload) {
    storeRecord(task, item.uuid, QStringLiteral("progress"), 1'000, Moment::local(2026, 3, 1, 9), QStringLiteral("甲"));
    storeRecord(task, item.uuid, QStringLiteral("progress"), 1'000, Moment::local(2026, 3, 1, 10), QStringLiteral("乙"));
    showProgress();
    ASSERT_EQ(controller->recordList.size(), 2);
    // run() waits until the deletion has finished, so the list can be checked at once. The first
    // record is the one from 10 o'clock, which leaves the 9 o'clock one.
    run(controller->deleteTaskNodeRecord(controller->recordList.first()));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("progress:甲")});
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ProgressPageTest, TheSpentTimeSplitsIntoHoursMinutesAndSeconds) {
    EXPECT_EQ(TaskNodeProgressController::spentTimeOf(3'725'000), (TaskNodeProgressController::SpentTime{1, 2, 5}));
    EXPECT_EQ(TaskNodeProgressController::spentTimeOf(std::nullopt), (TaskNodeProgressController::SpentTime{0, 0, 0}));
    // Hours do not wrap at a day, and the rest below a second is cut, not rounded: 59,999 ms gives
    // 59 seconds and no extra minute.
    EXPECT_EQ(TaskNodeProgressController::spentTimeOf(100 * 3'600'000 + 59'999),
              (TaskNodeProgressController::SpentTime{100, 0, 59}));
    // The way back: 3,600,000 + 120,000 + 5,000 ms.
    EXPECT_EQ(TaskNodeProgressController::millisecondsOf({1, 2, 5}), 3'725'000);
}

} // namespace
} // namespace zorv::test::taskpages
