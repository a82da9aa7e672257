/*
 * Loads the points behind the statistics charts: a controller gets a Query for a named operation
 * of the task records service, runs it for its year and turns the rows of "totalList" into points.
 * refresh raises _generation, sets the loading flag and awaits the controller's load, which hands
 * the work to one of two shared coroutines, one for dated points and one for the top lists. When
 * the response arrives, these check that the controller still exists and that the load is still
 * the newest before they store anything. Points read before a bad row are still shown, and the
 * failure goes to the log, not to the caller.
 */
#include "features/task/desktop/statistic/charts/statistic_chart_controllers.h"
#include "moc_statistic_chart_controllers.cpp"

#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QDateTime>
#include <QPointer>

#include <stdexcept>

namespace zorv {

namespace {

using StatisticQueryOverride = std::function<std::optional<StatisticChartController::Query>(const QString &name)>;

// A function-local static: one override serves every controller in the process, and it is ready at
// the first call whatever the order of static initialisation.
StatisticQueryOverride &statisticQueryOverride() {
    static StatisticQueryOverride override;
    return override;
}

using StatisticOperation = QCoro::Task<ZorvResponse> (TaskRecordsServiceImpl::*)(int);

// Names reach this table as plain text, some of them joined from parts in
// CountChartController::load, so a mismatch shows up only when the query runs. An unknown name
// gives a null pointer, which query turns into a failure of the load.
StatisticOperation statisticOperation(const QString &name) {
    static const QHash<QString, StatisticOperation> operations = {
        {QStringLiteral("queryTaskDailyDurationStatistics"), &TaskRecordsServiceImpl::queryTaskDailyDurationStatistics},
        {QStringLiteral("queryTaskWeeklyDurationStatistics"), &TaskRecordsServiceImpl::queryTaskWeeklyDurationStatistics},
        {QStringLiteral("queryTaskMonthlyDurationStatistics"),
         &TaskRecordsServiceImpl::queryTaskMonthlyDurationStatistics},
        {QStringLiteral("queryTaskDailyCountStatistics"), &TaskRecordsServiceImpl::queryTaskDailyCountStatistics},
        {QStringLiteral("queryTaskWeeklyCountStatistics"), &TaskRecordsServiceImpl::queryTaskWeeklyCountStatistics},
        {QStringLiteral("queryTaskMonthlyCountStatistics"), &TaskRecordsServiceImpl::queryTaskMonthlyCountStatistics},
        {QStringLiteral("queryTaskItemDailyCountStatistics"), &TaskRecordsServiceImpl::queryTaskItemDailyCountStatistics},
        {QStringLiteral("queryTaskItemWeeklyCountStatistics"),
         &TaskRecordsServiceImpl::queryTaskItemWeeklyCountStatistics},
        {QStringLiteral("queryTaskItemMonthlyCountStatistics"),
         &TaskRecordsServiceImpl::queryTaskItemMonthlyCountStatistics},
        {QStringLiteral("queryTaskTop5TaskDurationStatistics"),
         &TaskRecordsServiceImpl::queryTaskTop5TaskDurationStatistics},
        {QStringLiteral("queryTaskTop5TaskNodeDurationStatistics"),
         &TaskRecordsServiceImpl::queryTaskTop5TaskNodeDurationStatistics},
    };
    return operations.value(name, nullptr);
}

// "totalList" of the response's data map; none when there is no list.
std::optional<Json> statisticTotalList(const ZorvResponse &response) {
    // No list is not the same as an empty list: none makes the loads return with the old points in
    // place, while an empty array goes on and clears them.
    if (!response.data || !response.data->is_object())
        return std::nullopt;
    const auto it = response.data->find("totalList");
    if (it == response.data->end() || !it->is_array())
        return std::nullopt;
    return *it;
}

// A missing key and a value that is not text both give an empty string, so a daily row whose date
// is a number is skipped like one without a date.
QString statisticText(const Json &row, const char *key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

// A count: a whole number, or nothing for 0; any other value fails the load.
double statisticCount(const Json &row, const char *key) {
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return 0;
    // Stricter than statisticWholeNumber: 3 passes, while 3.0 and the text "3" throw, which ends
    // the reading of rows in statisticDatedPoints.
    if (!it->is_number_integer())
        throw std::runtime_error(std::string("\"") + key + "\" is not a whole number: " + it->dump());
    return double(it->get<std::int64_t>());
}

constexpr double kMillisecondsPerHour = 3600000.0;

QString statisticErrorText(std::exception_ptr e) { return describeException(e).text; }

} // namespace

// Text is trimmed before parsing, so " 7200000 " gives 7200000. The text "12.5", text beyond the
// 64-bit range, a fraction and null give 0, so an odd total becomes a zero point and does not stop
// the load.
std::int64_t statisticWholeNumber(const Json &value) {
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_string()) {
        bool ok = false;
        const qlonglong parsed = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

// The year is taken once, at construction; a controller that lives past the turn of the year keeps
// it until updateYear.
StatisticChartController::StatisticChartController(QObject *parent)
    : ui::MvcController(parent), year(QDate::currentDate().year()) {}

// Takes effect for later calls of query; an empty function removes the override. A Query already
// built keeps what it captured.
void StatisticChartController::setQueryOverrideForTests(StatisticQueryOverride override) {
    statisticQueryOverride() = std::move(override);
}

StatisticChartController::Query StatisticChartController::query(const QString &name) {
    // An override may answer for some names only: where it returns none, the service is used. When
    // it does answer, the current space is not looked up.
    if (const auto &override = statisticQueryOverride())
        if (std::optional<Query> q = override(name))
            return *q;
    // Only an empty id is looked up again. Once set, it stays for the controller's life, so a
    // later change of the current space does not move this chart to other data.
    if (_spaceId.isEmpty())
        _spaceId = SpaceUtil::getCurrentSpaceId();
    const QString spaceId = _spaceId;
    const StatisticOperation operation = statisticOperation(name);
    // The closure holds copies and no pointer to the controller, so a query can outlive it. The
    // coroutine body reads these captures through the closure object, so whoever runs a Query must
    // keep it until the task ends; the shared loads do so by taking it by value into their own
    // frame.
    return [spaceId, operation, name](int year) -> QCoro::Task<ZorvResponse> {
        // Thrown inside the coroutine, so it surfaces at co_await query(year), within the try
        // block that logs it, and not while the load is being set up.
        if (!operation)
            throw std::runtime_error("no statistics operation " + name.toStdString());
        // An empty space id fails in the service with its own error.
        return (TaskRecordsServiceImpl::getInstance(spaceId).*operation)(year);
    };
}

void StatisticChartController::onInitState(QWidget *context, ui::MvcView *view) {
    // The base goes first because refresh calls setIsLoading and updateView before its first wait.
    ui::MvcController::onInitState(context, view);
    fireAndForget(refresh());
}

QCoro::Task<> StatisticChartController::refresh() {
    QPointer<StatisticChartController> self(this);
    // With two overlapping refreshes, the first holds 1 and the second raises _generation to 2.
    // When the first resumes, 1 is no longer the newest, so it leaves the loading flag for the
    // second to clear.
    const int generation = ++_generation;
    setIsLoading(true);
    updateView();
    co_await load(generation);
    // The controller may have been destroyed during the wait, so self is tested before any member
    // is touched.
    if (!self || !self->isNewestLoad(generation))
        co_return;
    self->setIsLoading(false);
    self->updateView();
}

// The points of the previous year stay until the new load stores its own, and also when that load
// fails before it has rows.
void StatisticChartController::updateYear(int value) {
    year = value;
    fireAndForget(refresh());
}

void CountChartController::updatePeriod(const QString &value) {
    period = value;
    fireAndForget(refresh());
}

std::function<void(const QString &)> CountChartController::updatePeriodCallback() {
    QPointer<CountChartController> self(this);
    // The callback may be kept longer than the controller; after that a call does nothing.
    return [self](const QString &value) {
        if (self)
            self->updatePeriod(value);
    };
}

namespace {

enum class StatisticKeyKind { day, week, month };

// One load of dated points. Rows are read in order; a daily row without a day is
// skipped, a weekly or monthly one kept with an empty key. A failure keeps the points
// read before it.
struct DatedLoad {
    StatisticKeyKind kind;
    // Kept as a bare pointer across the wait for the response, so it must point to a string
    // literal or something that lives as long.
    const char *keyName;
    std::function<double(const Json &row)> value;
};

// The failure is handed out beside the points, since throwing it would lose the rows already read.
// With three good rows and a fourth that is not a map, three points come back and failure is set;
// rows after the fourth are not read.
QList<DurationData> statisticDatedPoints(const Json &rows, const DatedLoad &load, std::exception_ptr &failure) {
    QList<DurationData> points;
    try {
        for (const Json &row : rows) {
            if (!row.is_object())
                throw std::runtime_error("a row is not a map: " + row.dump());
            const QString key = statisticText(row, load.keyName);
            DurationData point;
            if (load.kind == StatisticKeyKind::day) {
                if (key.isEmpty())
                    continue;
                point.day = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
                // A date that does not exist, such as "2024-02-30", parses to an invalid QDate and
                // ends the reading here.
                if (!point.day->isValid())
                    throw std::runtime_error("not a day: " + key.toStdString());
            } else if (load.kind == StatisticKeyKind::week) {
                point.weekKey = key;
            } else {
                point.monthKey = key;
            }
            point.value = load.value(row);
            // Appended last, so a row that throws on its key or value leaves no half-filled point.
            points.append(point);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    return points;
}

// Shared by the dated loads: query, then the points of the newest load, then the view.
QCoro::Task<> statisticRunDatedLoad(QPointer<DurationChartController> self, int generation,
                                    StatisticChartController::Query query, int year, DatedLoad load,
                                    QString failureLine) {
    try {
        const ZorvResponse response = co_await query(year);
        // A newer load may have started during the wait; storing this response would then put an
        // older year or period over the newer choice.
        if (!self || !self->isNewestLoad(generation))
            co_return;
        const std::optional<Json> rows = statisticTotalList(response);
        if (!rows)
            co_return;
        std::exception_ptr failure;
        QList<DurationData> points = statisticDatedPoints(*rows, load, failure);
        // Stored and shown before the rethrow, so the points that were read appear even when a
        // later row failed. The rethrow only leads to the log line below.
        self->points = points;
        self->updateView();
        if (failure)
            std::rethrow_exception(failure);
    } catch (...) {
        LogUtil::print(failureLine + statisticErrorText(std::current_exception()));
    }
}

// Totals are divided as milliseconds: 5400000 gives 1.5 hours. A missing key gives 0.
double statisticHours(const Json &row, const char *key) {
    const auto it = row.find(key);
    return double(it == row.end() ? 0 : statisticWholeNumber(*it)) / kMillisecondsPerHour;
}

// A time load: the named query's rows, their totals in hours.
QCoro::Task<> statisticRunDurationLoad(DurationChartController *controller, int generation,
                                       StatisticChartController::Query query, StatisticKeyKind kind,
                                       const char *keyName, const char *totalKey, QString failureLine) {
    DatedLoad load{kind, keyName, [totalKey](const Json &row) { return statisticHours(row, totalKey); }};
    // The controller's year is read now, before the wait, so a later updateYear cannot change the
    // year of this load.
    return statisticRunDatedLoad(controller, generation, std::move(query), controller->year, load, failureLine);
}

} // namespace

QCoro::Task<> DailyDurationChartController::load(int generation) {
    return statisticRunDurationLoad(this, generation, query(QStringLiteral("queryTaskDailyDurationStatistics")),
                                    StatisticKeyKind::day, "day_date", "day_total",
                                    QStringLiteral("获取每日耗时统计数据失败: "));
}

QCoro::Task<> WeeklyDurationChartController::load(int generation) {
    return statisticRunDurationLoad(this, generation, query(QStringLiteral("queryTaskWeeklyDurationStatistics")),
                                    StatisticKeyKind::week, "week_date", "week_total",
                                    QStringLiteral("获取每周耗时统计数据失败: "));
}

QCoro::Task<> MonthlyDurationChartController::load(int generation) {
    return statisticRunDurationLoad(this, generation, query(QStringLiteral("queryTaskMonthlyDurationStatistics")),
                                    StatisticKeyKind::month, "month_date", "month_total",
                                    QStringLiteral("获取每月耗时统计数据失败: "));
}

QCoro::Task<> CountChartController::load(int generation) {
    StatisticKeyKind kind;
    const char *keyName;
    QString operation;
    // The prefix and the ending must join to a name in statisticOperation's table: "queryTaskItem"
    // with the weekly ending gives "queryTaskItemWeeklyCountStatistics".
    if (period == QStringLiteral("日")) {
        kind = StatisticKeyKind::day;
        keyName = "day_date";
        operation = operationPrefix() + QStringLiteral("DailyCountStatistics");
    } else if (period == QStringLiteral("周")) {
        kind = StatisticKeyKind::week;
        keyName = "week_date";
        operation = operationPrefix() + QStringLiteral("WeeklyCountStatistics");
    } else if (period == QStringLiteral("月")) {
        kind = StatisticKeyKind::month;
        keyName = "month_date";
        operation = operationPrefix() + QStringLiteral("MonthlyCountStatistics");
    } else {
        // An unknown period runs no query and keeps the old points; refresh then clears the
        // loading flag as usual.
        co_return;
    }
    const char *count = countKey();
    DatedLoad load{kind, keyName, [count](const Json &row) { return statisticCount(row, count); }};
    // year and failureLine() are evaluated before the wait. Nothing after it uses this, which may
    // be gone by then.
    co_await statisticRunDatedLoad(this, generation, query(operation), year, load, failureLine());
}

namespace {

template <typename Point>
QCoro::Task<> statisticRunTopFiveLoad(QPointer<StatisticChartController> self, int generation, QList<Point> *target,
                                      StatisticChartController::Query query, int year, const char *nameKey,
                                      QString unknownName, QString failureLine) {
    try {
        const ZorvResponse response = co_await query(year);
        // target points into the controller, so it may be written only after this test of self. It
        // is passed separately because the base class that self refers to has no points member.
        if (!self || !self->isNewestLoad(generation))
            co_return;
        const std::optional<Json> rows = statisticTotalList(response);
        if (!rows)
            co_return;
        QList<Point> points;
        std::exception_ptr failure;
        try {
            for (const Json &row : *rows) {
                if (!row.is_object())
                    throw std::runtime_error("a row is not a map: " + row.dump());
                Point point;
                const auto name = row.find(nameKey);
                point.name = name == row.end() || !name->is_string() ? unknownName
                                                                     : QString::fromStdString(name->get<std::string>());
                point.hours = statisticHours(row, "total_time");
                points.append(point);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        *target = points;
        self->updateView();
        if (failure)
            std::rethrow_exception(failure);
    } catch (...) {
        LogUtil::print(failureLine + statisticErrorText(std::current_exception()));
    }
}

} // namespace

// The row type and the name key are what differ between the two top lists. The number of points is
// whatever the response holds, as nothing here cuts it to five.
QCoro::Task<> Top5TaskChartController::load(int generation) {
    return statisticRunTopFiveLoad<TaskData>(this, generation, &points,
                                             query(QStringLiteral("queryTaskTop5TaskDurationStatistics")), year,
                                             "task_name", QStringLiteral("未知任务"),
                                             QStringLiteral("获取Top5任务数据失败: "));
}

QCoro::Task<> Top5TaskItemChartController::load(int generation) {
    return statisticRunTopFiveLoad<TaskItemData>(this, generation, &points,
                                                 query(QStringLiteral("queryTaskTop5TaskNodeDurationStatistics")), year,
                                                 "task_node_name", QStringLiteral("未知任务项"),
                                                 QStringLiteral("获取Top5任务项数据失败: "));
}

} // namespace zorv
