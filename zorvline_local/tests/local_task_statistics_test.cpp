/*
 * Checks the figures behind the task charts: time and completion counts per day, week and month,
 * the top five lists, the summary counters and the heat map. Rows are written by plain SQL rather
 * than through the task services, so each test sets dates, flags and owner exactly. The chart
 * queries take a year and answer with a list of rows, which the helpers flatten to "key=value"
 * strings for comparison. Most inserted rows are there to be left out, and differ from a counted
 * one in a single respect such as deletion, owner, year or event type.
 */
#include "store_fixture.h"
#include "zorvline_local/local_task_statistics.h"

#include <QDate>

using namespace zorv;

// The cases whose names hold "Day" or "Date" run a second time under
// TZ=Asia/Shanghai, where local midnight lies on the previous UTC day.
namespace {
class TaskStatisticsTest : public StoreTest {
protected:
    LocalZorvTaskStatisticService &stats() { return LocalZorvTaskStatisticService::getInstance(path); }
    static long long ms(const Moment &m) { return m.millisecondsSinceEpoch(); }
    // The defaults give a completed, live task of user 0 created at the epoch, so created has to
    // be set wherever creation time matters. A missing completeDate is stored as NULL, and an
    // empty name falls back to the uuid.
    void task(const QString &uuid, std::optional<long long> completeDate, long long created = 0, int completed = 1,
              int deleted = 0, int userId = 0, const QString &name = {}) {
        test::run(db()->execute(QStringLiteral("INSERT INTO zorv_task (uuid, userId, name, isCompleted, completeDate, "
                                               "createTime, deleted) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                                sqlArgs(uuid, userId, name.isEmpty() ? uuid : name, completed, completeDate, created,
                                        deleted)));
    }
    // Mind the argument order: deleted comes before completed here, the reverse of task(). The
    // trailing "0, 0" in a node call means live and open.
    void node(const QString &uuid, const QString &taskId, std::optional<long long> completeDate, int deleted = 0,
              int completed = 1) {
        test::run(db()->execute(QStringLiteral("INSERT INTO zorv_task_node (uuid, userId, taskId, name, isCompleted, "
                                               "completeDate, deleted) VALUES (?, 0, ?, ?, ?, ?, ?)"),
                                sqlArgs(uuid, taskId, uuid, completed, completeDate, deleted)));
    }
    // Each call gets a fresh uuid, so records with otherwise equal values add up instead of
    // replacing each other.
    void record(const QString &taskId, std::optional<QString> nodeId, long long eventTime,
                std::optional<long long> actual, const QString &type = QStringLiteral("progress"), int deleted = 0) {
        test::run(db()->execute(QStringLiteral("INSERT INTO zorv_task_node_record (uuid, userId, taskId, taskNodeId, "
                                               "eventType, eventTime, actualTime, deleted) VALUES (?, 0, ?, ?, ?, ?, "
                                               "?, ?)"),
                                sqlArgs(newUuidText(), taskId, nodeId, type, eventTime, actual, deleted)));
    }
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns Json. An answer without data gives a default Json.
    static Json list(const ZorvResponse &r) {
        EXPECT_EQ(r.code, 200);
        return r.data ? (*r.data)["totalList"] : Json();
    }
    // A day row with day_total 1500 becomes "2024-01-01=1500", so one comparison covers keys,
    // values and row order.
    static QStringList pairs(const Json &rows, const char *key, const char *value) {
        QStringList out;
        for (const Json &row : rows)
            out << row[key].get<QString>() + u'=' + QString::number(row[value].get<long long>());
        return out;
    }
};
} // namespace

// Just after local midnight on New Year's Day east of UTC it is still the old
// year in UTC; the charts go by the user's calendar.
TEST_F(TaskStatisticsTest, DurationBucketsFollowTheLocalDayWeekAndMonth) {
    // In Shanghai, eight hours ahead, this is 16:30 UTC on 31 December 2023. Grouping by UTC would
    // move the 1000 into the old year; by local day it joins the 500 below to make 1500.
    record("t", "n", ms(Moment::local(2024, 1, 1, 0, 30)), 1000);
    record("t", "n", ms(Moment::local(2023, 12, 31, 23, 30)), 7);
    record("t", "n", ms(Moment::local(2024, 1, 1, 23, 59)), 500);
    record("t", "n", ms(Moment::local(2024, 2, 10, 12, 0)), 20);
    record("t", std::nullopt, ms(Moment::local(2024, 2, 10, 12, 0)), 9999, QStringLiteral("stopTimer"));
    // A record without an actual time adds nothing, so 10 February stays at 20.
    record("t", "n", ms(Moment::local(2024, 2, 10, 12, 0)), std::nullopt);
    // This is the only record of its day, so counting it would show up as an extra bucket for 11
    // February.
    record("t", "n", ms(Moment::local(2024, 2, 11, 12, 0)), 3000, QStringLiteral("progress"), 1);

    EXPECT_EQ(pairs(list(test::run(stats().queryTaskDailyDurationStatistics(2024))), "day_date", "day_total"),
              (QStringList{"2024-01-01=1500", "2024-02-10=20"}));
    // In the weekly check that follows, 10 February lies in the week starting Monday 5 February,
    // five weeks after 1 January, hence week 06.
    EXPECT_EQ(pairs(list(test::run(stats().queryTaskMonthlyDurationStatistics(2024))), "month_date", "month_total"),
              (QStringList{"2024-01=1500", "2024-02=20"}));
    // 1 January 2024 is a Monday: week 01.
    EXPECT_EQ(pairs(list(test::run(stats().queryTaskWeeklyDurationStatistics(2024))), "week_date", "week_total"),
              (QStringList{"2024-01=1500", "2024-06=20"}));
    EXPECT_EQ(pairs(list(test::run(stats().queryTaskDailyDurationStatistics(2023))), "day_date", "day_total"),
              (QStringList{"2023-12-31=7"}));
    // A year without records is still a success: list() checks for code 200, and the list is
    // merely empty.
    EXPECT_TRUE(list(test::run(stats().queryTaskDailyDurationStatistics(2030))).empty());
}

TEST_F(TaskStatisticsTest, CompletionCountsByLocalDayAndWeek) {
    // 1 January 2023 is a Sunday (week 00), the 2nd a Monday (week 01).
    task("sun", ms(Moment::local(2023, 1, 1, 0, 15)));
    // This and the next task sit at both ends of the same local Monday and must share a bucket. In
    // Shanghai the early one is still Sunday in UTC.
    task("mon", ms(Moment::local(2023, 1, 2, 0, 15)));
    task("mon2", ms(Moment::local(2023, 1, 2, 23, 45)));
    // Completed but undated, so there is no bucket it could fall into.
    task("no-date", std::nullopt);
    // The completion date alone is not enough: with isCompleted 0 the task stays out of the
    // counts.
    task("open", ms(Moment::local(2023, 1, 2, 9)), 0, 0);
    task("deleted", ms(Moment::local(2023, 1, 2, 9)), 0, 1, 1);
    task("foreign", ms(Moment::local(2023, 1, 2, 9)), 0, 1, 0, 42);
    task("new-year-eve", ms(Moment::local(2022, 12, 31, 23, 59)));

    EXPECT_EQ(pairs(list(test::run(stats().queryTaskDailyCountStatistics(2023))), "day_date", "task_count"),
              (QStringList{"2023-01-01=1", "2023-01-02=2"}));
    // The same rows at every bucket size: the foreign user's row counts nowhere.
    EXPECT_EQ(pairs(list(test::run(stats().queryTaskWeeklyCountStatistics(2023))), "week_date", "task_count"),
              (QStringList{"2023-00=1", "2023-01=2"}));
    // The three are sun, mon and mon2.
    EXPECT_EQ(pairs(list(test::run(stats().queryTaskMonthlyCountStatistics(2023))), "month_date", "task_count"),
              (QStringList{"2023-01=3"}));

    node("n-sun", "sun", ms(Moment::local(2023, 1, 1, 0, 15)));
    node("n-open", "sun", ms(Moment::local(2023, 1, 1, 0, 15)), 0, 0);
    node("n-gone", "sun", ms(Moment::local(2023, 1, 1, 0, 15)), 1);
    node("n-feb", "sun", ms(Moment::local(2023, 2, 28, 23, 59)));
    EXPECT_EQ(pairs(list(test::run(stats().queryTaskItemDailyCountStatistics(2023))), "day_date", "task_node_count"),
              (QStringList{"2023-01-01=1", "2023-02-28=1"}));
    // 28 February 2023 is a Tuesday in the week of Monday the 27th, eight weeks after 2 January,
    // which gives week 09.
    EXPECT_EQ(pairs(list(test::run(stats().queryTaskItemWeeklyCountStatistics(2023))), "week_date", "task_node_count"),
              (QStringList{"2023-00=1", "2023-09=1"}));
    EXPECT_EQ(pairs(list(test::run(stats().queryTaskItemMonthlyCountStatistics(2023))), "month_date",
                    "task_node_count"),
              (QStringList{"2023-01=1", "2023-02=1"}));
}

TEST_F(TaskStatisticsTest, TopFiveTasksAndNodesByRecordedTime) {
    const long long at = ms(Moment::local(2024, 6, 1, 12));
    // Six tasks for five places, with 100 to 600 recorded. They are all open and undated, so the
    // ranking cannot depend on completion.
    for (int i = 1; i <= 6; ++i) {
        const QString t = QStringLiteral("t%1").arg(i);
        task(t, std::nullopt, 0, 0);
        node(t + QStringLiteral("-n"), t, std::nullopt, 0, 0);
        record(t, t + QStringLiteral("-n"), at, i * 100);
    }
    // A deleted node of a live task still counts; a deleted task does not;
    // timer events and other years do not.
    node("t1-gone", "t1", std::nullopt, 1, 0);
    // Lifts t1 from 100, the lowest total, to 1100, the highest. That pushes t2 with its 200 out
    // of the top five.
    record("t1", QStringLiteral("t1-gone"), at, 1000);
    task("dead", std::nullopt, 0, 0, 1);
    node("dead-n", "dead", std::nullopt, 0, 0);
    record("dead", QStringLiteral("dead-n"), at, 100000);
    record("t2", QStringLiteral("t2-n"), at, 100000, QStringLiteral("stopTimer"));
    record("t2", QStringLiteral("t2-n"), ms(Moment::local(2023, 6, 1)), 100000);

    const Json tasks = list(test::run(stats().queryTaskTop5TaskDurationStatistics(2024)));
    EXPECT_EQ(pairs(tasks, "task_id", "total_time"), (QStringList{"t1=1100", "t6=600", "t5=500", "t4=400", "t3=300"}));
    EXPECT_EQ(tasks[0]["task_name"], "t1");
    // Nodes are ranked on their own totals, so t1-gone leads with 1000 while t1-n, with only 100,
    // drops out along with t2-n.
    const Json nodes = list(test::run(stats().queryTaskTop5TaskNodeDurationStatistics(2024)));
    EXPECT_EQ(pairs(nodes, "node_id", "total_time"),
              (QStringList{"t1-gone=1000", "t6-n=600", "t5-n=500", "t4-n=400", "t3-n=300"}));
    EXPECT_EQ(nodes[1]["task_node_name"], "t6-n");

    EXPECT_EQ(pairs(list(test::run(stats().queryTaskTop5TaskDurationStatistics(2023))), "task_id", "total_time"),
              QStringList{"t2=100000"});
}

// The completion counters are counts of completed tasks, and "today" is the
// user's local day.
TEST_F(TaskStatisticsTest, CountersCountCompletedTasksOfTheLocalDayAndWeek) {
    const QDate today = QDate::currentDate();
    const long long midnight = ms(Moment::local(today.year(), today.month(), today.day()));
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday steps back 2 days, a Sunday
    // 6 and a Monday none.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const long long weekStart = ms(Moment::local(monday.year(), monday.month(), monday.day()));

    task("open-today", std::nullopt, midnight + 1, 0);
    // Created ten days ago, so it reaches the counts for today through its completion date.
    task("done-today", midnight + 1, midnight - 10LL * 86400000);
    task("done-last-hour-of-yesterday", midnight - 3600000, midnight - 3600000);
    // One millisecond before Monday's midnight, the last instant that must stay out of the week's
    // counts.
    task("done-last-week", weekStart - 1, weekStart - 1);
    // Old but still open: it adds to waitCount and to none of the day or week counts.
    task("open-old", std::nullopt, weekStart - 30LL * 86400000, 0);
    task("deleted", midnight + 1, midnight + 1, 1, 1);

    record("done-today", QStringLiteral("n"), midnight + 1, 5000);
    record("done-today", std::nullopt, midnight + 2, 700, QStringLiteral("stopTimer"));
    // One millisecond before midnight by event time, so its 9000 stays out of todayUseTime, as do
    // the 700 of the timer event above.
    record("done-today", QStringLiteral("n"), midnight - 1, 9000);

    const ZorvResponse r = test::run(stats().queryTaskStatistics());
    ASSERT_EQ(r.code, 200);
    const Json &d = *r.data;
    // On a Monday, yesterday belongs to the previous week, so the two week counters expect one
    // task less on that weekday.
    const bool yesterdayInWeek = midnight - 3600000 >= weekStart;
    // The two are open-today, by its creation, and done-today, by its completion.
    EXPECT_EQ(d["weekCount"], 2 + (yesterdayInWeek ? 1 : 0));
    EXPECT_EQ(d["todayCount"], 2);
    EXPECT_EQ(d["waitCount"], 2);
    EXPECT_EQ(d["weekCompleteCount"], 1 + (yesterdayInWeek ? 1 : 0));
    EXPECT_EQ(d["todayCompleteCount"], 1);
    EXPECT_EQ(d["todayUseTime"], 5000);
    // Comparing the keys as a list fixes their order as well as their names; the expected order is
    // not alphabetical.
    QStringList keys;
    for (auto it = d.begin(); it != d.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"weekCount", "todayCount", "waitCount", "weekCompleteCount", "todayCompleteCount",
                                 "todayUseTime"}));
}

TEST_F(TaskStatisticsTest, HeatMapListsTasksOnTheirLocalDate) {
    const QDate today = QDate::currentDate();
    const long long midnight = ms(Moment::local(today.year(), today.month(), today.day()));
    task("open-made-today", std::nullopt, midnight + 1, 0);
    // Counted on the day it was completed; the day it was created, 100 days back, gets no entry.
    task("done-today-made-long-ago", midnight + 2, midnight - 100LL * 86400000);
    task("made-yesterday-late", std::nullopt, midnight - 60000, 0);
    // Lies beyond the period the map covers, so neither its completion date nor its creation date
    // is listed.
    task("done-366-days-ago", midnight - 366LL * 86400000, midnight - 400LL * 86400000);
    task("deleted", std::nullopt, midnight + 1, 0, 1);

    const ZorvResponse r = test::run(stats().queryHeartMap());
    ASSERT_EQ(r.code, 200);
    const QString todayText = today.toString(Qt::ISODate);
    const QString yesterdayText = today.addDays(-1).toString(Qt::ISODate);
    // Days come oldest first, and days without tasks are not listed. Today's 2 are the task
    // created today and the one completed today.
    EXPECT_EQ(pairs((*r.data)["list"], "date", "count"), (QStringList{yesterdayText + "=1", todayText + "=2"}));
}
