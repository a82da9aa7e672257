#pragma once
// The controllers of the seven statistics charts. Each runs one statistics query
// of the current space's task records for its year and turns the rows into a
// list of points; the count controllers choose the query by period ("日", "周",
// "月"). Of overlapping loads the newest one decides the points.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zorv {

struct DurationData {
    std::optional<QDate> day;
    QString weekKey;
    QString monthKey;
    double value = 0; // hours for time charts, a count for count charts
};

struct TaskData {
    QString name;
    double hours = 0;
};

struct TaskItemData {
    QString name;
    double hours = 0;
};

class StatisticChartController : public ui::MvcController {
    Q_OBJECT
public:
    // One statistics query of the task records for a year.
    using Query = std::function<QCoro::Task<ZorvResponse>(int year)>;

    explicit StatisticChartController(QObject *parent = nullptr);

    int year;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    // Loads the points of the year (under the loading flag).
    QCoro::Task<> refresh();
    void updateYear(int year);

    virtual int pointCount() const = 0;
    // True while no newer load has started.
    bool isNewestLoad(int generation) const { return generation == _generation; }
    // The current space's task records; a test gives queries of its own.
    static void setQueryOverrideForTests(std::function<std::optional<Query>(const QString &name)> override);

protected:
    // The named operation of the task records service of the space that was current at
    // the first query.
    Query query(const QString &name);
    virtual QCoro::Task<> load(int generation) = 0;

private:
    int _generation = 0;
    QString _spaceId;
};

// A stored total read leniently: a whole number unchanged, a text parsed as one, else 0.
std::int64_t statisticWholeNumber(const Json &value);

class DurationChartController : public StatisticChartController {
    Q_OBJECT
public:
    using StatisticChartController::StatisticChartController;
    QList<DurationData> points;
    int pointCount() const override { return int(points.size()); }
};

class DailyDurationChartController : public DurationChartController {
    Q_OBJECT
public:
    using DurationChartController::DurationChartController;

protected:
    QCoro::Task<> load(int generation) override;
};

class WeeklyDurationChartController : public DurationChartController {
    Q_OBJECT
public:
    using DurationChartController::DurationChartController;

protected:
    QCoro::Task<> load(int generation) override;
};

class MonthlyDurationChartController : public DurationChartController {
    Q_OBJECT
public:
    using DurationChartController::DurationChartController;

protected:
    QCoro::Task<> load(int generation) override;
};

class CountChartController : public DurationChartController {
    Q_OBJECT
public:
    using DurationChartController::DurationChartController;
    QString period = QStringLiteral("日");
    void updatePeriod(const QString &period);
    // The bound operation handed to a period filter.
    std::function<void(const QString &)> updatePeriodCallback();

protected:
    QCoro::Task<> load(int generation) override;
    virtual QString operationPrefix() const = 0;
    virtual const char *countKey() const = 0;
    virtual QString failureLine() const = 0;
};

class TaskCountChartController : public CountChartController {
    Q_OBJECT
public:
    using CountChartController::CountChartController;

protected:
    QString operationPrefix() const override { return QStringLiteral("queryTask"); }
    const char *countKey() const override { return "task_count"; }
    QString failureLine() const override { return QStringLiteral("获取任务数量统计数据失败: "); }
};

class TaskItemCountChartController : public CountChartController {
    Q_OBJECT
public:
    using CountChartController::CountChartController;

protected:
    QString operationPrefix() const override { return QStringLiteral("queryTaskItem"); }
    const char *countKey() const override { return "task_node_count"; }
    QString failureLine() const override { return QStringLiteral("获取任务项数量统计数据失败: "); }
};

class Top5TaskChartController : public StatisticChartController {
    Q_OBJECT
public:
    using StatisticChartController::StatisticChartController;
    QList<TaskData> points;
    int pointCount() const override { return int(points.size()); }

protected:
    QCoro::Task<> load(int generation) override;
};

class Top5TaskItemChartController : public StatisticChartController {
    Q_OBJECT
public:
    using StatisticChartController::StatisticChartController;
    QList<TaskItemData> points;
    int pointCount() const override { return int(points.size()); }

protected:
    QCoro::Task<> load(int generation) override;
};

} // namespace zorv
