// The phone import progress page over the coordinator's published snapshots: the elapsed
// text, the percentage, the running and ended looks, one toast per ending, the log's open and
// closed states, and a page opened for a task that already ended or that matches none.
#include "mobile_import_fixture.h"

#include "parts/import/widgets/import_widgets.h"
#include "features/import_export/mobile/import/progress/import_progress_page.h"
#include "kit/desktop/desktop_button.h"

#include <cmath>
#include <limits>

namespace zorv::mobile_import_test {
namespace {

// Drives the progress page with hand-built task snapshots instead of a running import. publish()
// puts a snapshot into the coordinator's currentTask, and the tests then read the page's texts,
// icons and button visibility and the fixture's toasts list. The coordinator is reached through
// instance(), so pages that are open together see the same snapshot. The order of publish() and
// push() matters: a page pushed first sees the end arrive and toasts it, while a page pushed
// afterwards opens on the ended look without a toast.
class MobileImportProgressTest : public MobileImportTest {
protected:
    void publish(ImportStatus status, double progress, int logs = 0, std::chrono::seconds elapsed = std::chrono::seconds(0)) {
        auto task = std::make_shared<ImportTask>();
        task->id = QStringLiteral("import_42");
        task->status = status;
        task->progress = progress;
        task->total = 10;
        task->current = 7;
        task->failed = 1;
        task->elapsed = elapsed;
        // Moves the start back by the same span, so start time and elapsed agree: 61 seconds
        // elapsed means a start 61 seconds ago.
        task->startTime = Moment::now().addSeconds(-elapsed.count());
        // A running snapshot keeps the default end time.
        if (status == ImportStatus::completed || status == ImportStatus::failed || status == ImportStatus::cancelled)
            task->endTime = Moment::now();
        for (int i = 0; i < logs; ++i) {
            ImportLog log;
            // Cycles through the level values 0 to 3, so a fifth line would take 0 again.
            log.level = ImportLogLevel(i % 4);
            log.message = QStringLiteral("第 %1 行").arg(i);
            task->logs.append(log);
        }
        // Sets a fresh, fully filled object each time; a snapshot the page already holds is not
        // changed under it.
        DataImportCoordinator::instance().currentTask.setValue(task);
        if (window)
            window->settle();
    }
};

} // namespace

TEST_F(MobileImportProgressTest, TheElapsedTextCountsWholeSecondsMinutesAndHours) {
    // From one hour on the seconds are dropped but zero minutes stay. 90061 is 25 × 3600 + 61, so
    // it reads 25 hours 1 minute: hours do not roll over into days.
    const struct {
        int seconds;
        const char *text;
    } cases[] = {{0, "0秒"}, {59, "59秒"}, {61, "1分钟1秒"}, {3600, "1小时0分钟"}, {3661, "1小时1分钟"}, {90061, "25小时1分钟"}};
    for (const auto &k : cases)
        EXPECT_EQ(DesktopImportProgressController::formatDuration(std::chrono::seconds(k.seconds)), QString::fromUtf8(k.text)) << k.seconds;
    // Part seconds are cut off: 59999 ms rounded would be 60 seconds and read as a minute.
    EXPECT_EQ(DesktopImportProgressController::formatDuration(std::chrono::milliseconds(59999)), QStringLiteral("59秒"));
    EXPECT_EQ(DesktopImportProgressController::formatElapsedTime(std::chrono::seconds(61)), QStringLiteral("已耗时：1分钟1秒"));
}

TEST_F(MobileImportProgressTest, WithoutAnImportThePageSaysSoAndLeadsBack) {
    // Nothing was published in this test, yet the page still takes its task id from the route.
    auto *page = push<ImportProgressPage>(QStringLiteral("/mobile/import/progress/import_42"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->progress()->taskId, QStringLiteral("import_42"));
    EXPECT_TRUE(page->isTaskMissing());
    EXPECT_FALSE(page->barFinish()->isVisibleTo(page));
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("ImportProgressBody"))->isVisibleTo(page));
    auto *back = page->findChild<DesktopButton *>(QStringLiteral("MobileMissingItemButton"));
    ASSERT_TRUE(back);
    press(back);
    ASSERT_TRUE(test::waitUntil([&] { return shownPath() == u"/mobile"; }));
}

TEST_F(MobileImportProgressTest, ARunningImportThenItsEndGiveOneToastAndBothFinishButtons) {
    publish(ImportStatus::processing, 0.999, 0, std::chrono::seconds(61));
    auto *page = push<ImportProgressPage>(QStringLiteral("/mobile/import/progress/import_42"));
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isTaskMissing());
    // 0.999 is cut to 99, not rounded to 100, so a running import does not look finished.
    EXPECT_EQ(page->percentText(), QStringLiteral("99%"));
    EXPECT_EQ(page->countsText(), QStringLiteral("正在导入 7/10"));
    EXPECT_EQ(page->statusTitle(), QStringLiteral("正在处理数据..."));
    // Tests the minutes alone, because the clock may move on from 61 seconds while the test runs.
    EXPECT_TRUE(page->elapsedText().startsWith(QStringLiteral("1分钟"))) << page->elapsedText().toStdString();
    EXPECT_TRUE(page->isSpinnerShown());
    EXPECT_FALSE(page->barFinish()->isVisibleTo(page));
    EXPECT_FALSE(page->bodyFinish()->isVisibleTo(page));
    EXPECT_EQ(page->figures(), (QList<int>{7, 1}));
    EXPECT_TRUE(page->isEmptyLogShown());
    EXPECT_EQ(page->logToggleIcon(), QStringLiteral("chevron-up"));
    // A progress that is no number reads 0%.
    publish(ImportStatus::processing, std::numeric_limits<double>::quiet_NaN(), 3);
    EXPECT_EQ(page->percentText(), QStringLiteral("0%"));
    EXPECT_TRUE(page->isLogShown());
    EXPECT_EQ(page->logList()->rowCount(), 3);
    // Two running snapshots have gone by without a toast, so the one expected below comes from the
    // end.
    EXPECT_TRUE(toasts.isEmpty());
    publish(ImportStatus::completed, 1.0, 3);
    publish(ImportStatus::completed, 1.0, 4); // a later snapshot of the same end
    // Comparing the whole list also catches a second toast from the repeated end.
    EXPECT_EQ(toasts, QStringList{QStringLiteral("导入完成！成功 7 条，失败 1 条")});
    EXPECT_EQ(page->statusTitle(), QStringLiteral("导入完成"));
    EXPECT_FALSE(page->isSpinnerShown());
    EXPECT_TRUE(page->barFinish()->isVisibleTo(page));
    EXPECT_TRUE(page->bodyFinish()->isVisibleTo(page));
    // Closing the log leaves its header with "chevron-down".
    press(page->findChild<DesktopButton *>(QStringLiteral("ImportProgressLogToggle")));
    EXPECT_EQ(page->logToggleIcon(), QStringLiteral("chevron-down"));
    EXPECT_FALSE(page->isLogShown());
    // A closed log hides its placeholder as well as its list.
    EXPECT_FALSE(page->isEmptyLogShown());
    press(page->barFinish());
    ASSERT_TRUE(test::waitUntil([this] { return shownPath() == u"/mobile"; }));
}

TEST_F(MobileImportProgressTest, EndingsToastTheirOwnTextAndAnEndedImportOpensWithoutOne) {
    const struct {
        ImportStatus status;
        const char *toast;
    } endings[] = {{ImportStatus::failed, "导入失败"}, {ImportStatus::cancelled, "已取消导入"}};
    for (const auto &e : endings) {
        // Starts each round with a running task, so the page sees the change to the ending.
        publish(ImportStatus::downloading, 0.2);
        auto *page = push<ImportProgressPage>(QStringLiteral("/mobile/import/progress/import_42"));
        ASSERT_TRUE(page);
        toasts.clear();
        publish(e.status, 0.2);
        EXPECT_EQ(toasts, QStringList{QString::fromUtf8(e.toast)});
        router->pop();
        window->settle();
        // Runs pending deferred deletions now; a popped page left alive would still follow
        // import_42 and could add a toast to the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Opened after the end: the ended look, "完成", no toast.
    toasts.clear();
    publish(ImportStatus::completed, 1.0);
    auto *again = push<ImportProgressPage>(QStringLiteral("/mobile/import/progress/import_42"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->progress()->isCompleted());
    EXPECT_TRUE(again->bodyFinish()->isVisibleTo(again));
    EXPECT_TRUE(toasts.isEmpty());
    // A page for another id follows nothing, but shows the coordinator's task.
    auto *stranger = push<ImportProgressPage>(QStringLiteral("/mobile/import/progress/import_1"));
    ASSERT_TRUE(stranger);
    // No task is attached because the ids differ, so the title checked next comes from the
    // coordinator's snapshot.
    EXPECT_FALSE(stranger->progress()->task);
    EXPECT_EQ(stranger->statusTitle(), QStringLiteral("导入完成"));
    publish(ImportStatus::failed, 1.0);
    // Only the page of import_42 below toasts.
    EXPECT_EQ(toasts, QStringList{QStringLiteral("导入失败")});
}

} // namespace zorv::mobile_import_test
