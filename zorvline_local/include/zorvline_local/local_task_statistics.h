#pragma once
// Read-only statistics over the tasks, task nodes and event records of one
// space database: completions and recorded time per day, week and month of a
// year, the five tasks and nodes with the most time, the task counters and the
// task heat map. Days, weeks, months and years are the user's local ones.
#include "zorvline_client/records/protocol_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zorv {

class SqliteDatabase;

class LocalZorvTaskStatisticService {
public:
    static LocalZorvTaskStatisticService &getInstance(const QString &path);

    // Each answers 200 with data {"totalList": rows}, buckets ascending.
    QCoro::Task<ZorvResponse> queryTaskDailyDurationStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskWeeklyDurationStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskMonthlyDurationStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskDailyCountStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskWeeklyCountStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskMonthlyCountStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskItemDailyCountStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskItemWeeklyCountStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskItemMonthlyCountStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskTop5TaskDurationStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskTop5TaskNodeDurationStatistics(int year);

    // The task counters: data {weekCount, todayCount, waitCount,
    // weekCompleteCount, todayCompleteCount, todayUseTime}.
    QCoro::Task<ZorvResponse> queryTaskStatistics();
    // Tasks per local day of the last 365 days: data {"list": [{date, count}]}.
    QCoro::Task<ZorvResponse> queryHeartMap();

    enum class Bucket { day, week, month };

private:
    explicit LocalZorvTaskStatisticService(QString path) : _path(std::move(path)) {}
    QCoro::Task<std::shared_ptr<SqliteDatabase>> db();
    QCoro::Task<ZorvResponse> duration(Bucket bucket, int year);
    QCoro::Task<ZorvResponse> completions(bool nodes, Bucket bucket, int year);
    QCoro::Task<ZorvResponse> topFive(bool nodes, int year);
    QString _path;
};

} // namespace zorv
