// The statistics page: the year filter from the clock, the three independent
// periods, tab switches, year changes reaching every chart, and tiles that follow
// the charts' loads.
#include "statistic_fixture.h"

#include "../desktop_kit/kit_test_window.h"
#include "features/task/desktop/statistic/charts/statistic_charts.h"
#include "features/task/desktop/statistic/task_statistic_controller.h"
#include "features/task/desktop/statistic/task_statistic_page.h"
#include "core/navigation/global_route_history_service.h"
#include "kit/desktop/desktop_common.h"
#include "parts/nav/breadcrumb_menus.h"
#include "parts/nav/breadcrumb_navigation_button.h"
#include "zorv_ui/popup_overlay.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::statistictest;
using namespace std::chrono_literals;

namespace {

// Runs the page against a clock fixed at 2026, so the offered years and the expected request
// strings don't change with the real date. Tests either install canned answers or leave the
// override unset.
class TaskStatisticPageTest : public StatisticSpaceTest {
protected:
    void SetUp() override {
        StatisticSpaceTest::SetUp();
        TaskStatisticController::setCurrentYearForTests([] { return 2026; });
    }
    void TearDown() override {
        // The year source is static like the query override, so it must be reset here or later
        // tests would still see 2026.
        TaskStatisticController::setCurrentYearForTests({});
        StatisticSpaceTest::TearDown();
    }
    // The fixture year's rows for every operation, the asked years recorded.
    void answerFixture() {
        // The outer function is asked once per operation and returns the query to run; that query
        // takes the year. Years other than 2024 and 2026 get a successful response with an empty
        // list, which is different from a failed load.
        StatisticChartController::setQueryOverrideForTests(
            [this](const QString &operation) -> std::optional<StatisticChartController::Query> {
                return [this, operation](int year) -> QCoro::Task<ZorvResponse> {
                    // Logged before the answer is built, so a request for a year without rows is
                    // counted too. An entry reads like "queryTaskDailyCountStatistics:2026".
                    asked << QStringLiteral("%1:%2").arg(operation).arg(year);
                    ZorvResponse r;
                    r.code = 200;
                    r.data = Json{{"totalList", year == 2026 || year == 2024 ? TaskStatisticDebugPage::fixtureRows(operation, year)
                                                                               : Json::array()}};
                    co_return r;
                };
            });
    }
    TaskStatisticPage *open(kit_test::KitWindow &w) {
        auto *controller = new TaskStatisticController;
        auto *page = new TaskStatisticPage(controller, &w.window);
        // The page needs the controller in its constructor, so the controller exists first and is
        // handed over afterwards. From here the page deletes it, and tests must not use it once
        // the page is gone.
        controller->setParent(page);
        page->resize(w.window.size());
        page->show();
        w.settle();
        return page;
    }
    // True when none of these five charts is loading, which is also the case before a load has
    // begun. The weekly and monthly duration charts are left out, so a test that shows one of them
    // has to wait for its points separately.
    static bool settled(TaskStatisticPage *page) {
        TaskStatisticController *c = page->statisticController();
        for (StatisticChartController *chart : std::initializer_list<StatisticChartController *>{
                 c->top5TaskChartController, c->top5TaskItemChartController, c->dailyDurationChartController,
                 c->taskCountChartController, c->taskItemCountChartController})
            if (chart->isLoading())
                return false;
        return true;
    }
    // One "operation:year" entry per request, in the order the requests ran. Tests clear it to
    // look at a single action alone.
    QStringList asked;
};

} // namespace

TEST_F(TaskStatisticPageTest, TheYearFilterOffersFiveYearsUpToTheCurrentOne) {
    answerFixture();
    kit_test::KitWindow w(QSize(1200, 800));
    TaskStatisticPage *page = open(w);
    // The range ends at the fixed year and starts four years earlier: 2026 - 4 = 2022.
    EXPECT_EQ(page->yearFilter(0)->choices(),
              (QStringList{"2022 年", "2023 年", "2024 年", "2025 年", "2026 年"}));
    EXPECT_EQ(page->yearFilter(0)->current(), QStringLiteral("2026 年"));
    EXPECT_EQ(page->shownTab(), 0);
    // Opening loads the five charts that show, for the current year; weekly and monthly wait.
    ASSERT_TRUE(test::waitUntil([&] { return settled(page) && asked.size() >= 5; }, 5s));
    // Sorting takes the order in which the charts start their loads out of the comparison.
    asked.sort();
    EXPECT_EQ(asked, (QStringList{"queryTaskDailyCountStatistics:2026", "queryTaskDailyDurationStatistics:2026",
                                  "queryTaskItemDailyCountStatistics:2026", "queryTaskTop5TaskDurationStatistics:2026",
                                  "queryTaskTop5TaskNodeDurationStatistics:2026"}));

    // A year chosen in the filter reaches all seven charts, shown or not.
    asked.clear();
    page->yearFilter(0)->choose(QStringLiteral("2024 年"));
    ASSERT_TRUE(test::waitUntil([&] { return asked.size() >= 7; }, 5s));
    for (const QString &a : asked)
        EXPECT_TRUE(a.endsWith(QStringLiteral(":2024"))) << a.toStdString();
    // The wait above accepts seven or more; this exact count fails if a chart had already asked
    // twice for the new year.
    EXPECT_EQ(asked.size(), 7);
    w.settle();
    EXPECT_EQ(page->yearFilter(0)->current(), QStringLiteral("2024 年"));
    // Each tab has its own year filter widget, so the hidden tab's filter is checked as well as
    // the one that was used.
    EXPECT_EQ(page->yearFilter(1)->current(), QStringLiteral("2024 年"));
    EXPECT_EQ(page->tileValues(1).last(), QStringLiteral("2024"));
}

TEST_F(TaskStatisticPageTest, AWeeklyPeriodRenamesTheThirdTileAndLeavesTheCountPeriodsAlone) {
    answerFixture();
    kit_test::KitWindow w(QSize(1200, 800));
    TaskStatisticPage *page = open(w);
    ASSERT_TRUE(test::waitUntil([&] { return settled(page); }, 5s));
    w.settle();
    TaskStatisticController *c = page->statisticController();
    EXPECT_EQ(page->tileLabels(0), (QStringList{"任务 Top 5", "任务项 Top 5", "日维度明细"}));
    EXPECT_TRUE(dynamic_cast<DailyDurationChart *>(page->periodChart()));

    page->periodFilter()->choose(QStringLiteral("周"));
    // The chart widget is replaced some time after the choice. A dynamic_cast of a null pointer
    // gives null, so the condition also holds up while there is no chart.
    ASSERT_TRUE(test::waitUntil([&] { return dynamic_cast<WeeklyDurationChart *>(page->periodChart()) != nullptr; }, 3s));
    EXPECT_EQ(page->tileLabels(0).last(), QStringLiteral("周维度明细"));
    EXPECT_EQ(page->periodFilter()->current(), QStringLiteral("周"));
    // The weekly chart loads as it shows; the tile follows its load.
    ASSERT_TRUE(test::waitUntil([&] { return c->weeklyDurationChartController->pointCount() > 40; }, 5s));
    // Compared with the controller's own count instead of a fixed number, so the check is that
    // tile and chart agree, whatever number of weeks the rows produce.
    ASSERT_TRUE(test::waitUntil(
        [&] { return page->tileValues(0).last() == QString::number(c->weeklyDurationChartController->pointCount()); }, 3s));
    EXPECT_EQ(c->taskCountChartController->period, QStringLiteral("日"));
    EXPECT_EQ(page->taskCountFilter()->current(), QStringLiteral("日"));
    EXPECT_EQ(page->tileLabels(1), (QStringList{"日任务", "日任务项", "统计年份"}));

    // The item count's own period changes only its card and tile.
    page->taskItemCountFilter()->choose(QStringLiteral("月"));
    ASSERT_TRUE(test::waitUntil([&] { return page->tileLabels(1).at(1) == QStringLiteral("月任务项"); }, 3s));
    // One point per month gives 12. Checking the count as well as the loading state keeps the old
    // daily points from passing.
    ASSERT_TRUE(test::waitUntil([&] { return c->taskItemCountChartController->pointCount() == 12 && settled(page); }, 5s));
    ASSERT_TRUE(test::waitUntil([&] { return page->tileValues(1).at(1) == QStringLiteral("12"); }, 3s));
    EXPECT_EQ(page->tileLabels(1).at(0), QStringLiteral("日任务"));
    // The controller's own period belongs to the duration tab, so it must still be the weekly one
    // chosen earlier.
    EXPECT_EQ(c->period, QStringLiteral("周"));
    auto *items = page->chart(QStringLiteral("dailyTaskItemCount"));
    ASSERT_NE(items, nullptr);
    // The canvas may not exist yet while the chart rebuilds, hence the null check before its model
    // is read.
    ASSERT_TRUE(test::waitUntil([&] { return items->canvas() && items->canvas()->model().xTitle == QStringLiteral("月份"); }, 3s));
}

TEST_F(TaskStatisticPageTest, TabSwitchesKeepTheYearAndAllThreePeriods) {
    answerFixture();
    kit_test::KitWindow w(QSize(1200, 800));
    TaskStatisticPage *page = open(w);
    ASSERT_TRUE(test::waitUntil([&] { return settled(page); }, 5s));
    TaskStatisticController *c = page->statisticController();
    // All four choices are made while the first tab shows, so the two count filters are set before
    // their tab has been opened. The task count gets a different period from the other two, which
    // would expose a value copied between them.
    page->yearFilter(0)->choose(QStringLiteral("2024 年"));
    page->periodFilter()->choose(QStringLiteral("月"));
    page->taskCountFilter()->choose(QStringLiteral("周"));
    page->taskItemCountFilter()->choose(QStringLiteral("月"));
    w.settle();
    // A click on the "数量" segment of the switch.
    const QList<QWidget *> segments = page->tabSwitch(0)->segments();
    // Must be an ASSERT, since the next line indexes the second segment.
    ASSERT_EQ(segments.size(), 2);
    w.click(segments[1]);
    ASSERT_TRUE(test::waitUntil([&] { return page->shownTab() == 1; }, 3s));
    EXPECT_EQ(c->year, 2024);
    EXPECT_EQ(c->period, QStringLiteral("月"));
    EXPECT_EQ(c->taskCountChartController->period, QStringLiteral("周"));
    EXPECT_EQ(c->taskItemCountChartController->period, QStringLiteral("月"));
    EXPECT_EQ(page->yearFilter(1)->current(), QStringLiteral("2024 年"));
    EXPECT_EQ(page->taskCountFilter()->current(), QStringLiteral("周"));
    w.settle();
    // The way back uses the second tab's own switch, as each tab carries one.
    w.click(page->tabSwitch(1)->segments()[0]);
    ASSERT_TRUE(test::waitUntil([&] { return page->shownTab() == 0; }, 3s));
    EXPECT_EQ(page->periodFilter()->current(), QStringLiteral("月"));
    // Checks the chart type too, because a filter could show the right label above a chart of
    // another period.
    EXPECT_TRUE(dynamic_cast<MonthlyDurationChart *>(page->periodChart()));
    EXPECT_EQ(c->year, 2024);
}

// No override is installed and no rows are added, so the loads take the ordinary query path
// instead of canned answers.
TEST_F(TaskStatisticPageTest, ASpaceWithoutRecordsShowsEmptyChartsAndZeroTiles) {
    kit_test::KitWindow w(QSize(1200, 800));
    TaskStatisticPage *page = open(w);
    ASSERT_TRUE(test::waitUntil([&] { return settled(page); }, 5s));
    w.settle();
    for (const QString &key : {QStringLiteral("top5Task"), QStringLiteral("top5TaskItem")}) {
        StatisticChartView *chart = page->chart(key);
        ASSERT_NE(chart, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return chart->emptyState() != nullptr; }, 3s));
    }
    // The period chart is fetched anew on each poll and may be null, so both pointers are tested
    // before the message is read.
    ASSERT_TRUE(test::waitUntil([&] { return page->periodChart() && page->periodChart()->emptyState(); }, 3s));
    EXPECT_EQ(page->periodChart()->emptyState()->message(), QStringLiteral("暂无每日耗时数据"));
    EXPECT_EQ(page->tileValues(0), (QStringList{"0", "0", "0"}));
}

TEST_F(TaskStatisticPageTest, TilesFollowTheNewestLoadOfAYearChosenQuickly) {
    // 2024 answers late; 2025 (nothing recorded) answers at once and must stay.
    StatisticChartController::setQueryOverrideForTests([](const QString &operation) -> std::optional<StatisticChartController::Query> {
        return [operation](int year) -> QCoro::Task<ZorvResponse> {
            if (year == 2024)
                co_await QCoro::sleepFor(200ms);
            ZorvResponse r;
            r.code = 200;
            r.data = Json{{"totalList", year == 2025 ? Json::array() : TaskStatisticDebugPage::fixtureRows(operation, year)}};
            co_return r;
        };
    });
    kit_test::KitWindow w(QSize(1200, 800));
    TaskStatisticPage *page = open(w);
    ASSERT_TRUE(test::waitUntil([&] { return settled(page); }, 5s));
    // Five is the starting value that makes the later zeros meaningful: they can then only come
    // from the year change, not from tiles that were never filled.
    ASSERT_TRUE(test::waitUntil([&] { return page->tileValues(0).at(0) == QStringLiteral("5"); }, 3s));
    page->yearFilter(0)->choose(QStringLiteral("2024 年"));
    // Chosen with no wait in between, so the 2024 load is still sleeping when 2025 is requested
    // and answered.
    page->yearFilter(0)->choose(QStringLiteral("2025 年"));
    // The tiles follow the loads without another page build.
    ASSERT_TRUE(test::waitUntil([&] { return page->tileValues(0) == QStringList({"0", "0", "0"}); }, 3s));
    // Pumps for 400 ms, twice the delay of the 2024 answer, so that answer has had time to arrive.
    // If it were accepted, the zeros checked next would be replaced.
    test::pump(400ms);
    EXPECT_EQ(page->tileValues(0), (QStringList{"0", "0", "0"}));
    // Looks at the chart's data as well, since a stale load could fill the points without touching
    // the tiles.
    EXPECT_TRUE(page->statisticController()->dailyDurationChartController->points.isEmpty());
    EXPECT_EQ(page->tileValues(1), (QStringList{"0", "0", "2025"}));
}

TEST_F(TaskStatisticPageTest, ANarrowWindowStacksTheToolbarTilesAndTopFiveCharts) {
    answerFixture();
    kit_test::KitWindow w(QSize(320, 320));
    TaskStatisticPage *page = open(w);
    ASSERT_TRUE(test::waitUntil([&] { return settled(page); }, 5s));
    w.settle();
    StatisticChartView *tasks = page->chart(QStringLiteral("top5Task"));
    StatisticChartView *items = page->chart(QStringLiteral("top5TaskItem"));
    ASSERT_TRUE(tasks && items);
    // Both positions are mapped into the page, as the charts may sit in different parents. Charts
    // side by side would have nearly equal y values; a gap above 100 pixels means one lies below
    // the other.
    EXPECT_GT(items->mapTo(page, QPoint()).y(), tasks->mapTo(page, QPoint()).y() + 100);
    // Nothing sticks out to the right of the window.
    for (QWidget *wdg : {static_cast<QWidget *>(page->yearFilter(0)), static_cast<QWidget *>(page->tabSwitch(0))})
        EXPECT_LE(wdg->mapTo(page, QPoint(wdg->width(), 0)).x(), page->width()) << wdg->objectName().toStdString();
}

// The title bar's breadcrumb "任务 / 任务统计": its first crumb leads back to the task list.
TEST_F(TaskStatisticPageTest, TheTitleBarsFirstCrumbLeadsBackToTheTaskList) {
    answerFixture();
    kit_test::KitWindow w(QSize(1200, 800));
    TaskStatisticPage *page = open(w);
    BreadcrumbNavigationButton *crumb = nullptr;
    // The lambda assigns the outer pointer on every poll, so after the wait it holds the button
    // that was found visible. The label check then confirms that it is the first crumb.
    ASSERT_TRUE(test::waitUntil([&] {
        crumb = page->findChild<BreadcrumbNavigationButton *>();
        return crumb && crumb->isVisible();
    }));
    EXPECT_EQ(crumb->label(), QStringLiteral("任务"));
    QTest::mouseClick(crumb, Qt::LeftButton);
    // Read straight after the click without polling, so the navigation has to be recorded while
    // the click is being handled. The item is asserted first because the next line dereferences
    // it.
    ASSERT_TRUE(GlobalRouteHistoryService::instance().currentItem());
    EXPECT_EQ(GlobalRouteHistoryService::instance().currentItem()->key, QStringLiteral("/task"));
}
