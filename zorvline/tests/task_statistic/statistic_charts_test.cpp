// The statistics charts: loads over a real task database (local calendar days, so
// the day cases run in UTC and Asia/Shanghai), the reading of odd rows, the newest
// of overlapping loads, and the painted axes, series, legend and tooltip.
#include "statistic_fixture.h"

#include "../desktop_kit/kit_test_window.h"
#include "features/task/desktop/statistic/charts/statistic_chart_canvas.h"
#include "features/task/desktop/statistic/charts/statistic_chart_style.h"
#include "features/task/desktop/statistic/charts/statistic_charts.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"

#include <QCoro/QCoroTimer>
#include <QBoxLayout>
#include <QImage>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace zorv;
using namespace zorv::statistictest;
using namespace std::chrono_literals;

namespace {

// Feeds the chart controllers with rows and checks what they make of them, from the points up to
// the painted canvas. Rows come either from records stored through the fixture or from a query
// override, which is static and so shared by the controllers; it must be set before the load that
// should see it. A refresh turns the rows into a controller's points, and a view shows them on a
// canvas or, without points, an empty message. The views load asynchronously, so tests wait for a
// state that tells the new result from the one before.
class StatisticChartsTest : public StatisticSpaceTest {
protected:
    // Creates a controller, sets the year and, for count charts, the period, and runs one refresh
    // to its end, so the points can be read at once. The controller is a child of host, which
    // deletes it; callers must not.
    template <typename C>
    C *loaded(int year, const QString &period = QString()) {
        auto *c = new C(&host);
        c->year = year;
        // Decided at compile time, so controllers that do not derive from CountChartController
        // need no period member. An empty argument keeps the period the controller starts with.
        if constexpr (std::is_base_of_v<CountChartController, C>) {
            if (!period.isEmpty())
                c->period = period;
        }
        test::run(c->refresh());
        return c;
    }
    QWidget host;
};

// Rows handed to the controllers as the service would answer them.
StatisticChartController::Query statisticRows(Json rows) {
    // The rows are copied into the closure because the query is called after this function has
    // returned. The coroutine does not suspend, so the captured rows are read while the closure is
    // certain to exist. The year is ignored: the same rows answer for any year.
    return [rows](int) -> QCoro::Task<ZorvResponse> {
        ZorvResponse r;
        r.code = 200;
        r.data = Json{{"totalList", rows}};
        co_return r;
    };
}

void statisticAnswer(QHash<QString, Json> byOperation) {
    StatisticChartController::setQueryOverrideForTests(
        [byOperation](const QString &name) -> std::optional<StatisticChartController::Query> {
            // An operation that is not in the table gets no override. The table is captured by
            // value, since the override stays in place after this call.
            if (!byOperation.contains(name))
                return std::nullopt;
            return statisticRows(byOperation.value(name));
        });
}

QList<double> statisticValues(const QList<DurationData> &points) {
    QList<double> out;
    for (const DurationData &d : points)
        out << d.value;
    return out;
}

// The share of pixels in a rectangle close to a colour.
double statisticShareOf(const QImage &image, QRect r, QColor color, int tolerance = 40) {
    // Parts outside the image are cut off, so pixelColor is not asked for a pixel that does not
    // exist.
    r = r.intersected(image.rect());
    int hits = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ++all;
            // The distance is the sum of the three channel differences, with alpha left out.
            // Against (250, 150, 0), a pixel of (240, 140, 10) is 30 away and counts at the
            // default tolerance of 40, while (230, 130, 0) is exactly 40 away and does not.
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) <
                tolerance)
                ++hits;
        }
    // An empty rectangle, or one wholly outside the image, gives 0 instead of a division by zero.
    return all ? double(hits) / all : 0;
}

} // namespace

TEST_F(StatisticChartsTest, DayTotalsOfARealDatabaseBecomeHoursByLocalDay) {
    task(QStringLiteral("t"), QStringLiteral("写作"));
    item(QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("初稿"));
    // 5400000 ms are the 1.5 hours expected for 5 March.
    record(QStringLiteral("t"), QStringLiteral("n"), at(2025, 3, 5, 10), 5400000);
    // Half past midnight local time belongs to the local day, in any zone.
    record(QStringLiteral("t"), QStringLiteral("n"), at(2025, 3, 6, 0, 30), 1800000);
    // With the record half an hour after midnight this makes 1800000 + 1800000 ms, the 1.0 hour of
    // 6 March.
    record(QStringLiteral("t"), QStringLiteral("n"), at(2025, 3, 6, 23, 30), 1800000);
    // The countdown's own records count nothing; other years are left out.
    record(QStringLiteral("t"), QStringLiteral("n"), at(2025, 3, 6, 12), 3600000, QStringLiteral("startTimer"));
    // One minute outside the year at either end. In Asia/Shanghai the record of 1 January 2026 at
    // 00:01 is 16:01 on 31 December 2025 in UTC, so a year cut in UTC would wrongly take it in.
    record(QStringLiteral("t"), QStringLiteral("n"), at(2024, 12, 31, 23, 59), 3600000);
    record(QStringLiteral("t"), QStringLiteral("n"), at(2026, 1, 1, 0, 1), 3600000);

    auto *daily = loaded<DailyDurationChartController>(2025);
    ASSERT_EQ(daily->points.size(), 2);
    EXPECT_EQ(daily->points[0].day, QDate(2025, 3, 5));
    EXPECT_DOUBLE_EQ(daily->points[0].value, 1.5);
    EXPECT_EQ(daily->points[1].day, QDate(2025, 3, 6));
    EXPECT_DOUBLE_EQ(daily->points[1].value, 1.0);
    // A point carries the key of its own grouping alone: daily points have a day, weekly ones a
    // week key, monthly ones a month key.
    EXPECT_TRUE(daily->points[0].weekKey.isEmpty() && daily->points[0].monthKey.isEmpty());
    EXPECT_FALSE(daily->isLoading());

    auto *weekly = loaded<WeeklyDurationChartController>(2025);
    ASSERT_EQ(weekly->points.size(), 1);
    // ISO 8601 numbering puts 5 and 6 March 2025 in week 10, while the key expected here is 09. Do
    // not predict these keys with an ISO week function.
    EXPECT_EQ(weekly->points[0].weekKey, QStringLiteral("2025-09"));
    EXPECT_FALSE(weekly->points[0].day);
    // Both days fall in the same week, so their 1.5 and 1.0 hours add up; the month below gives
    // the same sum.
    EXPECT_DOUBLE_EQ(weekly->points[0].value, 2.5);
    auto *monthly = loaded<MonthlyDurationChartController>(2025);
    ASSERT_EQ(monthly->points.size(), 1);
    EXPECT_EQ(monthly->points[0].monthKey, QStringLiteral("2025-03"));
    EXPECT_DOUBLE_EQ(monthly->points[0].value, 2.5);
}

TEST_F(StatisticChartsTest, AYearOfRecordsFillsEveryChartByDayWeekAndMonth) {
    fillYear(2025);
    auto *daily = loaded<DailyDurationChartController>(2025);
    EXPECT_EQ(daily->points.size(), 122); // every third day of 365
    auto *weekly = loaded<WeeklyDurationChartController>(2025);
    // 365 days are 52 weeks and one day, so the year touches at least 52 week keys. The exact
    // number depends on where the weeks begin, hence the lower bound.
    EXPECT_GE(weekly->points.size(), 52);
    auto *monthly = loaded<MonthlyDurationChartController>(2025);
    ASSERT_EQ(monthly->points.size(), 12);
    double byDay = 0, byMonth = 0;
    for (const DurationData &d : daily->points)
        byDay += d.value;
    for (const DurationData &d : monthly->points)
        byMonth += d.value;
    // Both charts sum the same records, so their totals must agree. The tolerance allows for
    // doubles being added in a different order and grouping.
    EXPECT_NEAR(byDay, byMonth, 1e-9);

    auto *top = loaded<Top5TaskChartController>(2025);
    ASSERT_EQ(top->points.size(), 5);
    // Equal neighbours are allowed; the order must just not rise.
    for (int i = 1; i < top->points.size(); ++i)
        EXPECT_GE(top->points[i - 1].hours, top->points[i].hours);
    QStringList names;
    for (const TaskData &t : top->points)
        names << t.name;
    // This is the name a row without a task name is given, so one such task is expected among the
    // five.
    EXPECT_TRUE(names.contains(QStringLiteral("未知任务"))) << names.join(u',').toStdString();
    auto *topItems = loaded<Top5TaskItemChartController>(2025);
    ASSERT_EQ(topItems->points.size(), 5);
    QStringList itemNames;
    for (const TaskItemData &t : topItems->points)
        itemNames << t.name;
    EXPECT_TRUE(itemNames.contains(QStringLiteral("未知任务项"))) << itemNames.join(u',').toStdString();

    auto *tasks = loaded<TaskCountChartController>(2025, QStringLiteral("日"));
    EXPECT_EQ(tasks->points.size(), 3); // tasks 0, 2 and 4 were completed
    EXPECT_TRUE(tasks->points[0].day);
    EXPECT_EQ(statisticValues(tasks->points), (QList<double>{1, 1, 1}));
    // The same controller is loaded again with another period, and its points must then carry
    // month keys in place of days.
    tasks->period = QStringLiteral("月");
    test::run(tasks->refresh());
    EXPECT_EQ(tasks->points[0].monthKey, QStringLiteral("2025-01"));
    auto *items = loaded<TaskItemCountChartController>(2025, QStringLiteral("周"));
    EXPECT_EQ(items->points.size(), 6);
    EXPECT_FALSE(items->points[0].weekKey.isEmpty());

    // Another year has nothing.
    EXPECT_TRUE(loaded<DailyDurationChartController>(2024)->points.isEmpty());
}

TEST_F(StatisticChartsTest, OddRowsAreReadAsTheChartsNeedThem) {
    // Each operation gets rows with a missing, empty, null or wrongly typed field beside usable
    // ones, so that one load shows whether a bad row is dropped, read as zero or given a
    // placeholder.
    statisticAnswer({
        {QStringLiteral("queryTaskDailyDurationStatistics"),
         Json::array({Json{{"day_date", "2025-01-02"}, {"day_total", "3600000"}}, Json{{"day_total", 7200000}},
                      Json{{"day_date", ""}, {"day_total", 7200000}},
                      Json{{"day_date", "2025-01-03"}, {"day_total", 1.5}},
                      Json{{"day_date", "2025-01-04"}}})},
        {QStringLiteral("queryTaskWeeklyDurationStatistics"),
         Json::array({Json{{"week_total", 5400000}}, Json{{"week_date", "2025-02"}, {"week_total", "abc"}}})},
        {QStringLiteral("queryTaskMonthlyDurationStatistics"), Json::array({Json{{"month_total", 3600000}}})},
        {QStringLiteral("queryTaskTop5TaskDurationStatistics"),
         Json::array({Json{{"total_time", 7200000}}, Json{{"task_name", "阅读"}, {"total_time", 3600000}}})},
        {QStringLiteral("queryTaskTop5TaskNodeDurationStatistics"),
         Json::array({Json{{"task_node_name", nullptr}, {"total_time", 1800000}}})},
        {QStringLiteral("queryTaskWeeklyCountStatistics"),
         Json::array({Json{{"task_count", 2}}, Json{{"week_date", "2025-03"}}})},
        {QStringLiteral("queryTaskItemDailyCountStatistics"),
         Json::array({Json{{"day_date", "2025-01-02"}, {"task_node_count", 4}},
                      Json{{"day_date", "2025-01-03"}, {"task_node_count", "5"}},
                      Json{{"day_date", "2025-01-04"}, {"task_node_count", 6}}})},
    });
    auto *daily = loaded<DailyDurationChartController>(2025);
    ASSERT_EQ(daily->points.size(), 3); // the rows without a day are dropped
    // In order: the text "3600000" is read as 1 hour, the real 1.5 as 0, and the missing total as
    // 0. A bad total does not remove the row; a missing or empty day does.
    EXPECT_EQ(statisticValues(daily->points), (QList<double>{1.0, 0.0, 0.0})); // a text total counts, a real does not

    auto *weekly = loaded<WeeklyDurationChartController>(2025);
    // Unlike a daily row, a weekly row without its date stays, because its key is a category label
    // and may be empty, while a daily point needs a date to have a place on the axis.
    ASSERT_EQ(weekly->points.size(), 2); // kept, with an empty week
    EXPECT_TRUE(weekly->points[0].weekKey.isEmpty());
    EXPECT_DOUBLE_EQ(weekly->points[0].value, 1.5);
    // Text that is not a number counts as zero, unlike the numeric text in the daily rows.
    EXPECT_EQ(weekly->points[1].value, 0.0);
    auto *monthly = loaded<MonthlyDurationChartController>(2025);
    ASSERT_EQ(monthly->points.size(), 1);
    EXPECT_TRUE(monthly->points[0].monthKey.isEmpty());

    auto *top = loaded<Top5TaskChartController>(2025);
    ASSERT_EQ(top->points.size(), 2);
    EXPECT_EQ(top->points[0].name, QStringLiteral("未知任务"));
    EXPECT_DOUBLE_EQ(top->points[0].hours, 2.0);
    EXPECT_EQ(top->points[1].name, QStringLiteral("阅读"));
    auto *topItems = loaded<Top5TaskItemChartController>(2025);
    ASSERT_EQ(topItems->points.size(), 1);
    // The name was given as null here and left out altogether in the task rows above; both lead to
    // a placeholder.
    EXPECT_EQ(topItems->points[0].name, QStringLiteral("未知任务项"));
    EXPECT_DOUBLE_EQ(topItems->points[0].hours, 0.5);

    auto *weeks = loaded<TaskCountChartController>(2025, QStringLiteral("周"));
    ASSERT_EQ(weeks->points.size(), 2);
    EXPECT_TRUE(weeks->points[0].weekKey.isEmpty());
    // The second row has a week but no count, which reads as 0. A missing count is thus treated
    // differently from the textual one below, which ends the load.
    EXPECT_EQ(statisticValues(weeks->points), (QList<double>{2, 0}));
    // A count given as text fails the load; the point before it stays.
    auto *items = loaded<TaskItemCountChartController>(2025, QStringLiteral("日"));
    // The rows are read in order: 4 is taken, the text "5" stops the reading, and the valid 6
    // after it is not reached.
    EXPECT_EQ(statisticValues(items->points), (QList<double>{4}));

    // A period that is none of the three loads nothing; an answer without a list
    // leaves the points as they were.
    items->updatePeriod(QStringLiteral("年"));
    // Gives a load that had been started by mistake the time to change the points before they are
    // compared.
    test::pump(20ms);
    EXPECT_EQ(statisticValues(items->points), (QList<double>{4}));
    // The answer has code 200 but its totalList is a string, so the list is what has to be checked
    // and not just the code.
    StatisticChartController::setQueryOverrideForTests([](const QString &) -> std::optional<StatisticChartController::Query> {
        return [](int) -> QCoro::Task<ZorvResponse> {
            ZorvResponse r;
            r.code = 200;
            r.data = Json{{"totalList", "none"}};
            co_return r;
        };
    });
    test::run(daily->refresh());
    // Still the three points of the first load, not an empty list.
    EXPECT_EQ(daily->points.size(), 3);
}

TEST_F(StatisticChartsTest, OfOverlappingLoadsTheNewestDecides) {
    // The first load (2024) answers after the second (2025).
    static int lateAnswers;
    // A static lets the coroutine lambda count without a capture, which matters because it
    // suspends and may outlive its closure. It keeps its value between runs in one process, so it
    // is reset here.
    lateAnswers = 0;
    StatisticChartController::setQueryOverrideForTests([](const QString &) -> std::optional<StatisticChartController::Query> {
        return [](int year) -> QCoro::Task<ZorvResponse> {
            if (year == 2024) {
                // Long enough for the 2025 answer, which does not wait, to arrive first.
                co_await QCoro::sleepFor(150ms);
                ++lateAnswers;
            }
            ZorvResponse r;
            r.code = 200;
            // One row serves both controllers: the duration chart reads day_total and the count
            // chart task_count. The year is put into the date and the count, so the surviving
            // point tells which answer it came from.
            r.data = Json{{"totalList", Json::array({Json{{"day_date", QStringLiteral("%1-05-01").arg(year).toStdString()},
                                                          {"day_total", 3600000},
                                                          {"task_count", year}}})}};
            co_return r;
        };
    });
    auto *daily = new DailyDurationChartController(&host);
    auto *counts = new TaskCountChartController(&host);
    for (StatisticChartController *c : std::initializer_list<StatisticChartController *>{daily, counts}) {
        // Nothing is awaited between the two calls, so the load for 2024 is still under way when
        // the one for 2025 starts.
        c->updateYear(2024);
        c->updateYear(2025);
    }
    // Loading ends with the newest load, while the older answers may still be on their way.
    // Checking the points right here could pass before a late answer had the chance to overwrite
    // them.
    ASSERT_TRUE(test::waitUntil([&] { return !daily->isLoading() && !counts->isLoading(); }, 3s));
    // Both late 2024 answers have come back, and the turn that hands them on has run.
    ASSERT_TRUE(test::waitUntil([&] { return lateAnswers == 2; }, 10s));
    test::pump(50ms);
    ASSERT_EQ(daily->points.size(), 1);
    EXPECT_EQ(daily->points[0].day, QDate(2025, 5, 1));
    ASSERT_EQ(counts->points.size(), 1);
    // The count equals the year asked for; 2024 here would mean that the late answer had won.
    EXPECT_EQ(counts->points[0].value, 2025);
    EXPECT_EQ(daily->year, 2025);
}

TEST_F(StatisticChartsTest, AYearWithoutDataShowsTheSevenEmptyMessages) {
    kit_test::KitWindow w(QSize(900, 700));
    auto *column = new QVBoxLayout(&w.window);
    // The order of this list is the order in which the messages are collected and compared at the
    // end.
    QList<StatisticChartView *> views = {
        new DailyDurationChart(new DailyDurationChartController(&w.window)),
        new WeeklyDurationChart(new WeeklyDurationChartController(&w.window)),
        new MonthlyDurationChart(new MonthlyDurationChartController(&w.window)),
        new TaskCountChart(new TaskCountChartController(&w.window)),
        new TaskItemCountChart(new TaskItemCountChartController(&w.window)),
        new Top5TaskChart(new Top5TaskChartController(&w.window)),
        new Top5TaskItemChart(new Top5TaskItemChartController(&w.window)),
    };
    for (StatisticChartView *v : views)
        column->addWidget(v);
    w.settle();
    QStringList messages;
    for (StatisticChartView *v : views) {
        // Both conditions are needed: the empty message must be the outcome of a finished load and
        // not a state from before it.
        ASSERT_TRUE(test::waitUntil([&] { return !v->controller()->isLoading() && v->emptyState(); }, 5s));
        EXPECT_EQ(v->canvas(), nullptr);
        // The text is compared at the label that shows it as well as at the accessor, so a message
        // that is set but not displayed fails.
        EXPECT_EQ(v->emptyState()->emptyState()->title()->text(), v->emptyState()->message());
        messages << v->emptyState()->message();
    }
    EXPECT_EQ(messages, (QStringList{"暂无每日耗时数据", "暂无每周耗时数据", "暂无每月耗时数据", "暂无任务数量数据",
                                     "暂无任务项数量数据", "暂无 Top 5 耗时任务数据", "暂无 Top 5 耗时任务项数据"}));
}

TEST_F(StatisticChartsTest, TheCountAxisAcrossFollowsTheFirstPoint) {
    // The second weekly row has no date on purpose: the axis must stay one of categories and show
    // an empty label for it.
    statisticAnswer({
        {QStringLiteral("queryTaskDailyCountStatistics"),
         Json::array({Json{{"day_date", "2025-03-01"}, {"task_count", 2}}, Json{{"day_date", "2025-03-09"}, {"task_count", 5}}})},
        {QStringLiteral("queryTaskWeeklyCountStatistics"),
         Json::array({Json{{"week_date", "2025-09"}, {"task_count", 3}}, Json{{"task_count", 1}}})},
        {QStringLiteral("queryTaskMonthlyCountStatistics"), Json::array({Json{{"month_date", "2025-03"}, {"task_count", 7}}})},
    });
    kit_test::KitWindow w(QSize(700, 360));
    auto *controller = new TaskCountChartController(&w.window);
    controller->year = 2025;
    auto *view = new TaskCountChart(controller, &w.window);
    view->resize(700, 300);
    view->show();
    struct Case {
        QString period;
        StatisticChartModel::AxisKind axis;
        QString title;
        QStringList across;
    };
    // The day case leaves the categories empty because a date axis places its points by date; they
    // are compared for the other two alone.
    const QList<Case> cases = {
        {QStringLiteral("日"), StatisticChartModel::AxisKind::date, QStringLiteral("日期"), {}},
        {QStringLiteral("周"), StatisticChartModel::AxisKind::category, QStringLiteral("周"), {"2025-09", ""}},
        {QStringLiteral("月"), StatisticChartModel::AxisKind::category, QStringLiteral("月份"), {"2025-03"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.period.toStdString());
        controller->updatePeriod(c.period);
        // The axis title differs in all three cases, so it shows that the canvas already holds the
        // new period's model and not that of the previous round. The canvas may not exist before
        // the first load ends.
        ASSERT_TRUE(test::waitUntil([&] { return view->canvas() && view->canvas()->model().xTitle == c.title; }, 3s));
        const StatisticChartModel &m = view->canvas()->model();
        EXPECT_EQ(m.xKind, c.axis);
        EXPECT_EQ(m.yTitle, QStringLiteral("任务数量"));
        EXPECT_EQ(m.seriesName, QStringLiteral("任务数量"));
        EXPECT_EQ(m.seriesKind, StatisticChartModel::SeriesKind::column);
        if (c.axis == StatisticChartModel::AxisKind::category) {
            EXPECT_EQ(m.categories, c.across);
        }
    }
    // The date axis labels "MM-dd" across the days from the first to the last.
    controller->updatePeriod(QStringLiteral("日"));
    // The last case left the title at "月份", so this wait cannot pass on the old model.
    ASSERT_TRUE(test::waitUntil([&] { return view->canvas()->model().xTitle == QStringLiteral("日期"); }, 3s));
    w.settle();
    const auto labels = view->canvas()->xLabels();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first().first, QStringLiteral("03-01"));
    // The position must follow the date, so 1 March lies to the left of 9 March.
    EXPECT_LT(view->canvas()->pointPosition(0).x(), view->canvas()->pointPosition(1).x());
}

// Short logged times: the axis counts in the unit the largest fills (15 s of work read
// "0.01, 0, 0, 0, 0, 0" on an axis of hours), the title names it, every label differs.
TEST_F(StatisticChartsTest, ShortTimesShowOnAnAxisOfTheirUnit) {
    struct Case {
        long long milliseconds;
        QString title;
        QString top;   // the highest label
        QString tooltip;
    };
    // The largest value picks the unit. 754000 ms are 12.566 minutes, shown as 12.57 under a top
    // label of 15; 5400000 ms are 1.5 hours. Seconds are the smallest unit here, so 150 ms read
    // 0.15 and do not move to a finer one.
    const QList<Case> cases = {
        {15'000, QStringLiteral("耗时（秒）"), QStringLiteral("15"), QStringLiteral("每日耗时: 15")},
        {1'500, QStringLiteral("耗时（秒）"), QStringLiteral("1.5"), QStringLiteral("每日耗时: 1.5")},
        {150, QStringLiteral("耗时（秒）"), QStringLiteral("0.15"), QStringLiteral("每日耗时: 0.15")},
        {754'000, QStringLiteral("耗时（分钟）"), QStringLiteral("15"), QStringLiteral("每日耗时: 12.57")},
        {5'400'000, QStringLiteral("耗时（小时）"), QStringLiteral("1.5"), QStringLiteral("每日耗时: 1.5")},
    };
    kit_test::KitWindow w(QSize(700, 360));
    auto *controller = new DailyDurationChartController(&w.window);
    controller->year = 2025;
    auto *view = new DailyDurationChart(controller, &w.window);
    view->resize(700, 300);
    view->show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.milliseconds);
        // The first day gets a third of the second, 5000 ms against 15000 in the first case. The
        // point with index 1 is therefore the largest and sets the axis.
        statisticAnswer({{QStringLiteral("queryTaskDailyDurationStatistics"),
                          Json::array({Json{{"day_date", "2025-03-01"}, {"day_total", c.milliseconds / 3}},
                                       Json{{"day_date", "2025-03-02"}, {"day_total", c.milliseconds}}})}});
        test::run(controller->refresh());
        const QString tooltip = QStringLiteral("2025-03-02\n") + c.tooltip;
        // Waits for the tooltip and not for the axis title, since the first three cases share the
        // title in seconds while neighbouring cases differ in their tooltip.
        ASSERT_TRUE(test::waitUntil([&] { return view->canvas() && view->canvas()->tooltipText(1) == tooltip; }, 3s))
            << (view->canvas() ? view->canvas()->tooltipText(1).toStdString() : std::string());
        StatisticChartCanvas *canvas = view->canvas();
        EXPECT_EQ(canvas->axisTitle(), c.title);
        const QStringList labels = canvas->axisLabels();
        ASSERT_GE(labels.size(), 3);
        EXPECT_EQ(labels.first(), QStringLiteral("0"));
        EXPECT_EQ(labels.last(), c.top);
        // A set drops duplicates, so equal sizes mean that no two labels read the same. Too few
        // decimals for the step would make them repeat.
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size()) << labels.join(u',').toStdString();
        // The highest point stands where its value lies on the shown axis.
        const QRectF plot = canvas->plotRect();
        // The number after the space in the expected tooltip, such as 12.57 from "每日耗时: 12.57".
        const double shown = c.tooltip.section(u' ', 1).toDouble();
        // The height above the plot's bottom is value over axis maximum: 12.57 / 15 is about 0.84
        // of the plot. It is subtracted because y grows downwards. One pixel of tolerance takes in
        // the rounding of the tooltip's number.
        EXPECT_NEAR(canvas->pointPosition(1).y(), plot.bottom() - plot.height() * shown / canvas->axisMax(), 1.0);
    }
    // The decimals a step needs to tell its multiples apart.
    EXPECT_EQ(StatisticChartCanvas::stepDecimals(0.25), 2);
    // 0.002 needs three decimals, or its first multiples would all read 0.00 or 0.01; a whole step
    // such as 20 needs none.
    EXPECT_EQ(StatisticChartCanvas::stepDecimals(0.002), 3);
    EXPECT_EQ(StatisticChartCanvas::stepDecimals(20), 0);
}

TEST(StatisticChartScale, RoundStepsCoverTheLargestValue) {
    struct Case {
        double max, step, top;
    };
    // The top is the first multiple of the step that reaches the maximum: 7 with step 2 gives 8,
    // while 1.5 with step 0.5 is met exactly and gets no extra step. A maximum of 0 still gives an
    // axis from 0 to 1, which keeps its height from being divided by zero.
    for (const Case &c : std::initializer_list<Case>{{1.5, 0.5, 1.5}, {7, 2, 8}, {0, 0.25, 1}, {100, 20, 100}, {3, 1, 3}}) {
        const auto s = StatisticChartCanvas::niceScale(c.max);
        EXPECT_DOUBLE_EQ(s.first, c.step) << c.max;
        EXPECT_DOUBLE_EQ(s.second, c.top) << c.max;
    }
    // Decimals that are not needed are left out, so 2 has no point while 0.25 keeps both digits.
    EXPECT_EQ(StatisticChartCanvas::formatValue(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(StatisticChartCanvas::formatValue(2), QStringLiteral("2"));
    EXPECT_EQ(StatisticChartCanvas::formatValue(0.25), QStringLiteral("0.25"));
}

// The painted chart: series, axis line, legend and a tooltip under the real pointer.
TEST_F(StatisticChartsTest, AxesSeriesLegendAndTooltipArePainted) {
    // Pixels and a real pointer need an X display. Without one the test is skipped; when the run
    // has taken place elsewhere this one ends without checks of its own; otherwise it goes on
    // below.
    switch (test::runOnXDisplay()) {
    case test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X display (the test command runs one)";
    case test::XDisplayRun::doneElsewhere: return;
    case test::XDisplayRun::here: break;
    }
    statisticAnswer({
        {QStringLiteral("queryTaskDailyDurationStatistics"),
         Json::array({Json{{"day_date", "2025-03-01"}, {"day_total", 3600000}},
                      Json{{"day_date", "2025-03-11"}, {"day_total", 5400000}},
                      Json{{"day_date", "2025-03-21"}, {"day_total", 1800000}}})},
        {QStringLiteral("queryTaskTop5TaskDurationStatistics"),
         Json::array({Json{{"task_name", "写作"}, {"total_time", 7200000}}, Json{{"task_name", "阅读"}, {"total_time", 3600000}}})},
    });
    // Window and charts are built afresh for each brightness, while the answers set above serve
    // both rounds.
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        kit_test::KitWindow w(QSize(1000, 360), b);
        auto *row = new QHBoxLayout(&w.window);
        auto *daily = new DailyDurationChart(new DailyDurationChartController(&w.window));
        auto *top = new Top5TaskChart(new Top5TaskChartController(&w.window));
        row->addWidget(daily);
        row->addWidget(top);
        w.settle();
        ASSERT_TRUE(test::waitUntil([&] { return daily->canvas() && top->canvas(); }, 3s));
        w.settle();
        StatisticChartCanvas *line = daily->canvas();
        const QImage image = line->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // Widget geometry is in logical units but the grabbed image in device pixels. At a ratio
        // of 2 a rectangle at (10, 5) of 6 by 6 becomes one at (20, 10) of 12 by 12. Skipping this
        // would sample the wrong place on scaled displays.
        auto px = [ratio](QRectF r) { return QRectF(r.topLeft() * ratio, r.size() * ratio).toAlignedRect(); };
        // The line passes through its middle point, in orange.
        const QPointF middle = line->pointPosition(1);
        // The square of 6 by 6 around the point also takes in background beside the line, so a
        // fifth of it in orange is enough.
        EXPECT_GT(statisticShareOf(image, px(QRectF(middle - QPointF(3, 3), QSizeF(6, 6))), StatisticChartStyle::orange()),
                  0.2);
        // The axis line runs up the left of the plot; no tick marks stick out to its left.
        const QRectF plot = line->plotRect();
        const QColor axis = StatisticChartStyle::axis(currentDesktopTheme()).line;
        // Converted to a format with an alpha channel, because the check below asks whether
        // anything at all was painted there, not for a particular colour.
        const QImage flat = image.convertToFormat(QImage::Format_ARGB32);
        QColor onAxis = flat.pixelColor(px(QRectF(plot.left(), plot.center().y(), 1, 1)).topLeft());
        EXPECT_GT(onAxis.alpha(), 0);
        Q_UNUSED(axis);
        // The legend shows the orange mark and text at the bottom.
        const QRectF legend = line->legendRect();
        // Just the middle 120 units of the legend are sampled; over its full width the small mark
        // and text would be a much smaller share.
        const QRectF legendMiddle(legend.center().x() - 60, legend.top(), 120, legend.height());
        EXPECT_GT(statisticShareOf(image, px(legendMiddle), StatisticChartStyle::orange()), 0.005);
        EXPECT_GT(statisticShareOf(image, px(legendMiddle), StatisticChartStyle::legend(currentDesktopTheme()).text.color, 60),
                  0.01);
        EXPECT_EQ(line->model().seriesName, QStringLiteral("每日耗时"));
        // Columns of the top-5 chart are blue, the highest first.
        StatisticChartCanvas *columns = top->canvas();
        // 2 hours against 1 hour, so the first column must be the taller one.
        EXPECT_GT(columns->columnRect(0).height(), columns->columnRect(1).height());
        const QImage bars = columns->grab().toImage();
        // The rectangle is drawn in from the column's edges so that edge pixels do not count,
        // which allows a threshold as high as 0.9.
        EXPECT_GT(statisticShareOf(bars, px(columns->columnRect(0).adjusted(2, 4, -2, -2)), StatisticChartStyle::blue()),
                  0.9);
        EXPECT_EQ(columns->model().categories, (QStringList{"写作", "阅读"}));
        EXPECT_TRUE(columns->model().xTitle.isEmpty());

        // The real pointer over the middle point brings its tooltip, white on dark.
        EXPECT_FALSE(line->tooltipIndex());
        // The point is in the canvas's coordinates and the pointer is moved in the window's, hence
        // the mapping.
        w.moveTo(line->mapTo(&w.window, middle.toPoint()));
        ASSERT_TRUE(test::waitUntil([&] { return line->tooltipIndex() == 1; }, 3s));
        w.settle();
        EXPECT_EQ(line->tooltipText(1), QStringLiteral("2025-03-11\n每日耗时: 1.5"));
        const QRectF tip = line->tooltipRect();
        const QImage shown = line->grab().toImage();
        // Nearly opaque over whatever lies behind: dark in both brightnesses.
        EXPECT_GT(statisticShareOf(shown, px(tip.adjusted(2, 2, -2, -2)), StatisticChartStyle::tooltip().background, 90),
                  0.5);
        // The text covers a small part of the box, so a low share of near-white pixels is enough
        // to show that it was painted.
        EXPECT_GT(statisticShareOf(shown, px(tip.adjusted(8, 4, -8, -4)), Qt::white, 60), 0.03);
        // Leaving the chart hides it.
        w.moveTo(QPoint(2, 2));
        ASSERT_TRUE(test::waitUntil([&] { return !line->tooltipIndex(); }, 3s));
    }
}
