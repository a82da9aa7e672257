/*
 * Builds chart data for the local user's tasks from SQLite and answers each request as a
 * ZorvResponse with code 200 and JSON. The public queries over a year go through three shared
 * builders, for time spent, completions and the five longest, which assemble SQL from fixed name
 * fragments and bind the values. Their rows reach the caller as a "totalList" whose keys are the
 * SQL column aliases, so renaming an alias changes the JSON. The summary and the heat map have no
 * year and build their replies themselves. Stored times are milliseconds, while days, weeks,
 * months and years follow the local calendar.
 */
#include "zorvline_local/local_task_statistics.h"

#include "zorvline_local/local_database.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"

#include <QDate>


namespace zorv {
namespace {

// The bucket of a stored millisecond time, taken in the local calendar.
QString statisticBucketOf(LocalZorvTaskStatisticService::Bucket bucket, const QString &column) {
    using B = LocalZorvTaskStatisticService::Bucket;
    // %W counts weeks from the first Monday of the year, and the days before it are week 00. A
    // week across New Year is therefore split in two: Monday 30 December 2024 gives 2024-53, and
    // Wednesday 1 January 2025 gives 2025-00.
    const char *format = bucket == B::day ? "%Y-%m-%d" : bucket == B::week ? "%Y-%W" : "%Y-%m";
    return QStringLiteral("strftime('") + QLatin1String(format) + QStringLiteral("', ") + column +
           QStringLiteral(" / 1000, 'unixepoch', 'localtime')");
}

// The prefix of the result columns: Bucket::week makes week_date, and in duration() also
// week_total. Readers of the JSON see these names.
QString statisticAliasOf(LocalZorvTaskStatisticService::Bucket bucket) {
    using B = LocalZorvTaskStatisticService::Bucket;
    return bucket == B::day ? QStringLiteral("day") : bucket == B::week ? QStringLiteral("week") : QStringLiteral("month");
}

// The local year as a half-open millisecond range, so that the time column's
// own order can be used.
std::pair<long long, long long> statisticYearRange(int year) {
    return {Moment::local(year, 1, 1).millisecondsSinceEpoch(), Moment::local(year + 1, 1, 1).millisecondsSinceEpoch()};
}

// Going through a calendar date lets the caller step by days; adding 24 hours to a time would miss
// midnight when the clocks change.
long long statisticLocalMidnight(const QDate &d) { return Moment::local(d.year(), d.month(), d.day()).millisecondsSinceEpoch(); }

// No rows still give code 200 with an empty "totalList" array, because the list is made as an
// array before the loop.
ZorvResponse statisticTotalList(const SqlRows &rows) {
    Json list = Json::array();
    for (const SqlRow &r : rows)
        list.push_back(rowToJson(r));
    ZorvResponse response;
    response.code = 200;
    response.data = Json{{"totalList", list}};
    return response;
}

// SQL text placed straight after NOT IN, so the brackets and quotes belong to it. A record with a
// NULL eventType is left out as well, since NULL NOT IN (...) is not true.
const QString kStatisticTimerEvents = QStringLiteral("('startTimer', 'stopTimer', 'pauseTimer')");

} // namespace

// The map is a function static, so callers share it, and the path is part of the key: services of
// different databases stay apart.
LocalZorvTaskStatisticService &LocalZorvTaskStatisticService::getInstance(const QString &path) {
    static InstanceMap<LocalZorvTaskStatisticService> instances;
    return instances.get(QStringLiteral("0_") + path, [&] { return new LocalZorvTaskStatisticService(path); });
}

// The handle is fetched per query, not kept in a member. Callers hold the shared_ptr in a local,
// which keeps the database alive across their awaits.
QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalZorvTaskStatisticService::db() {
    auto handle = co_await LocalDatabase::getInstance(_path);
    co_return handle;
}

// Sums actualTime per bucket over one local year. Timer events are left out of the sum, and a
// bucket without records has no row, so a reader has to fill the gaps.
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::duration(Bucket bucket, int year) {
    const QString alias = statisticAliasOf(bucket);
    const auto range = statisticYearRange(year);
    const long long start = range.first, end = range.second;
    const QString sql = QStringLiteral("SELECT ") + statisticBucketOf(bucket, QStringLiteral("eventTime")) +
                        QStringLiteral(" AS ") + alias + QStringLiteral("_date, SUM(actualTime) AS ") + alias +
                        QStringLiteral("_total FROM zorv_task_node_record WHERE deleted = 0 AND userId = ? AND "
                                       "eventType NOT IN ") +
                        kStatisticTimerEvents +
                        QStringLiteral(" AND actualTime IS NOT NULL AND eventTime >= ? AND eventTime < ? GROUP BY ") +
                        alias + QStringLiteral("_date ORDER BY ") + alias + QStringLiteral("_date");
    auto database = co_await db();
    // The arguments follow the order of the question marks: user id 0, then the start and the end
    // of the year.
    const SqlRows rows = co_await database->query(sql, sqlArgs(0, start, end));
    co_return statisticTotalList(rows);
}

// The flag picks both the table and the name of the count column: completions(true, Bucket::week,
// 2024) reads zorv_task_node and returns week_date with task_node_count. Both come from fixed
// literals, as SQLite can't bind a table or column name.
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::completions(bool nodes, Bucket bucket, int year) {
    const QString alias = statisticAliasOf(bucket);
    const auto range = statisticYearRange(year);
    const long long start = range.first, end = range.second;
    // Every bucket size counts the same rows (the local user's), so that the
    // days of a week add up to the week.
    const QString sql = QStringLiteral("SELECT ") + statisticBucketOf(bucket, QStringLiteral("completeDate")) +
                        QStringLiteral(" AS ") + alias + QStringLiteral("_date, COUNT(*) AS ") +
                        (nodes ? QStringLiteral("task_node_count") : QStringLiteral("task_count")) +
                        QStringLiteral(" FROM ") + (nodes ? QStringLiteral("zorv_task_node") : QStringLiteral("zorv_task")) +
                        QStringLiteral(" WHERE deleted = 0 AND userId = ? AND isCompleted = 1 AND completeDate IS NOT "
                                       "NULL AND completeDate >= ? AND completeDate < ? GROUP BY ") +
                        alias + QStringLiteral("_date ORDER BY ") + alias + QStringLiteral("_date");
    auto database = co_await db();
    const SqlRows rows = co_await database->query(sql, sqlArgs(0, start, end));
    co_return statisticTotalList(rows);
}

// Ranks by summed actualTime within the year, with the same record filter as duration(). The inner
// joins drop records whose node or task row no longer exists, and records of a deleted task are
// left out too.
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::topFive(bool nodes, int year) {
    const auto range = statisticYearRange(year);
    const long long start = range.first, end = range.second;
    const QString select = nodes ? QStringLiteral("tn.uuid AS node_id, tn.name AS task_node_name")
                                 : QStringLiteral("t.uuid AS task_id, t.name AS task_name");
    // Grouping by uuid as well as name keeps two tasks of the same name apart. The group has to
    // match the columns chosen in select.
    const QString group = nodes ? QStringLiteral("tn.uuid, tn.name") : QStringLiteral("t.uuid, t.name");
    const QString sql = QStringLiteral("SELECT ") + select +
                        QStringLiteral(", SUM(r.actualTime) AS total_time FROM zorv_task_node_record r "
                                       "JOIN zorv_task_node tn ON r.taskNodeId = tn.uuid "
                                       "JOIN zorv_task t ON tn.taskId = t.uuid "
                                       "WHERE r.deleted = 0 AND r.userId = ? AND r.eventType NOT IN ") +
                        kStatisticTimerEvents +
                        QStringLiteral(" AND r.actualTime IS NOT NULL AND t.deleted = 0 AND t.userId = ? AND "
                                       "r.eventTime >= ? AND r.eventTime < ? GROUP BY ") +
                        group + QStringLiteral(" ORDER BY total_time DESC LIMIT 5");
    auto database = co_await db();
    // Two zeros, because the user id is tested on the record and again on the task.
    const SqlRows rows = co_await database->query(sql, sqlArgs(0, 0, start, end));
    co_return statisticTotalList(rows);
}

// This and the wrappers below only fix the bucket and the table; the filters live in the shared
// builders.
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::queryTaskDailyDurationStatistics(int year) {
    return duration(Bucket::day, year);
}
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::queryTaskWeeklyDurationStatistics(int year) {
    return duration(Bucket::week, year);
}
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::queryTaskMonthlyDurationStatistics(int year) {
    return duration(Bucket::month, year);
}
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::queryTaskDailyCountStatistics(int year) {
    return completions(false, Bucket::day, year);
}
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::queryTaskWeeklyCountStatistics(int year) {
    return completions(false, Bucket::week, year);
}
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::queryTaskMonthlyCountStatistics(int year) {
    return completions(false, Bucket::month, year);
}
// "Item" in these three names means rows of zorv_task_node, hence the true.
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::queryTaskItemDailyCountStatistics(int year) {
    return completions(true, Bucket::day, year);
}
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::queryTaskItemWeeklyCountStatistics(int year) {
    return completions(true, Bucket::week, year);
}
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::queryTaskItemMonthlyCountStatistics(int year) {
    return completions(true, Bucket::month, year);
}
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::queryTaskTop5TaskDurationStatistics(int year) {
    return topFive(false, year);
}
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::queryTaskTop5TaskNodeDurationStatistics(int year) {
    return topFive(true, year);
}

// Five counts come from one pass over the tasks, and a second query sums today's time. waitCount
// has no date test, so it covers open tasks of whatever age.
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::queryTaskStatistics() {
    const QDate today = QDate::currentDate();
    const long long todayStart = statisticLocalMidnight(today);
    // Midnight of the next date, not todayStart plus 24 hours, so a day of 23 or 25 hours is still
    // covered exactly.
    const long long todayEnd = statisticLocalMidnight(today.addDays(1));
    // dayOfWeek runs from 1 for Monday to 7 for Sunday: a Wednesday steps back 1 - 3 = -2 days, a
    // Sunday -6, a Monday none.
    const long long weekStart = statisticLocalMidnight(today.addDays(1 - today.dayOfWeek())); // Monday
    auto database = co_await db();
    // A task counts on its completion day when it has one, else on its creation day.
    const SqlRows counts = co_await database->query(
        QStringLiteral(
            "SELECT "
            "SUM(CASE WHEN COALESCE(completeDate, createTime) >= ? THEN 1 ELSE 0 END) AS weekCount, "
            "SUM(CASE WHEN COALESCE(completeDate, createTime) >= ? AND COALESCE(completeDate, createTime) < ? "
            "THEN 1 ELSE 0 END) AS todayCount, "
            "SUM(CASE WHEN isCompleted = 0 THEN 1 ELSE 0 END) AS waitCount, "
            "SUM(CASE WHEN isCompleted = 1 AND completeDate >= ? THEN 1 ELSE 0 END) AS weekCompleteCount, "
            "SUM(CASE WHEN isCompleted = 1 AND completeDate >= ? AND completeDate < ? THEN 1 ELSE 0 END) "
            "AS todayCompleteCount "
            "FROM zorv_task WHERE deleted = 0 AND userId = ?"),
        sqlArgs(weekStart, todayStart, todayEnd, weekStart, todayStart, todayEnd, 0));
    const SqlRows used = co_await database->query(
        QStringLiteral("SELECT SUM(actualTime) FROM zorv_task_node_record WHERE deleted = 0 AND userId = ? AND "
                       "eventType NOT IN ") +
            kStatisticTimerEvents + QStringLiteral(" AND eventTime >= ? AND eventTime < ?"),
        sqlArgs(0, todayStart, todayEnd));
    // An aggregate without GROUP BY yields one row even over an empty table, but its SUMs are then
    // NULL; the 0 given to toInt below is for that case. The keys must equal the aliases in the
    // SQL.
    const SqlRow row = counts.value(0);
    Json data = Json::object();
    for (const char *key : {"weekCount", "todayCount", "waitCount", "weekCompleteCount", "todayCompleteCount"})
        data[key] = row.value(QString::fromLatin1(key)).toInt(0);
    data["todayUseTime"] = used.isEmpty() ? 0 : used.first().at(0).toInt(0);
    ZorvResponse response;
    response.code = 200;
    response.data = data;
    co_return response;
}

// Counts tasks per local day, on the completion day or else the creation day, as the summary above
// does. Days without a task have no entry.
QCoro::Task<ZorvResponse> LocalZorvTaskStatisticService::queryHeartMap() {
    // 365 days are 31,536,000,000 ms, more than 32 bits hold, hence the LL. The window starts at
    // the present time of day, not at midnight.
    const long long since = Moment::now().millisecondsSinceEpoch() - 365LL * 86400000LL;
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT date(COALESCE(completeDate, createTime) / 1000, 'unixepoch', 'localtime') AS date, "
                       "COUNT(*) AS count FROM zorv_task WHERE deleted = 0 AND userId = ? AND "
                       "COALESCE(completeDate, createTime) >= ? GROUP BY date ORDER BY date"),
        sqlArgs(0, since));
    Json list = Json::array();
    for (const SqlRow &r : rows)
        list.push_back(Json{{"date", r.value(QStringLiteral("date")).toText()},
                            {"count", r.value(QStringLiteral("count")).toInt()}});
    ZorvResponse response;
    response.code = 200;
    response.data = Json{{"list", list}};
    co_return response;
}

} // namespace zorv
