#pragma once
// The seven statistics charts: each is the view of its chart controller and
// shows the controller's points as one chart, or its empty message.
#include "features/task/desktop/statistic/charts/statistic_chart_canvas.h"
#include "features/task/desktop/statistic/charts/statistic_chart_style.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>

#include <functional>

namespace zorv {

class DailyDurationChartController;
class WeeklyDurationChartController;
class MonthlyDurationChartController;
class TaskCountChartController;
class TaskItemCountChartController;
class Top5TaskChartController;
class Top5TaskItemChartController;

// What tells the charts apart: the empty message and how the controller's points
// become a chart (one without points shows the empty state).
struct StatisticChartKind {
    QString emptyMessage;
    std::function<StatisticChartModel(const ui::MvcController &controller)> model;
};

StatisticChartKind statisticChartKind(const DailyDurationChartController *);
StatisticChartKind statisticChartKind(const WeeklyDurationChartController *);
StatisticChartKind statisticChartKind(const MonthlyDurationChartController *);
StatisticChartKind statisticChartKind(const TaskCountChartController *);
StatisticChartKind statisticChartKind(const TaskItemCountChartController *);
StatisticChartKind statisticChartKind(const Top5TaskChartController *);
StatisticChartKind statisticChartKind(const Top5TaskItemChartController *);

class StatisticChartView : public ui::MvcView {
    Q_OBJECT
public:
    StatisticChartView(ui::MvcController *controller, StatisticChartKind kind, QWidget *parent = nullptr);
    // The chart shown now; null while the empty state shows.
    StatisticChartCanvas *canvas() const { return _canvas; }
    StatisticChartEmptyState *emptyState() const { return _empty; }
    const QString &emptyMessage() const { return _kind.emptyMessage; }

protected:
    void build() override;

private:
    StatisticChartKind _kind;
    QPointer<StatisticChartCanvas> _canvas;
    QPointer<StatisticChartEmptyState> _empty;
    QPointer<QWidget> _shown;
};

// The chart of one controller type: DailyDurationChart and the six others below.
template <typename Controller>
class StatisticChartOf : public StatisticChartView {
public:
    explicit StatisticChartOf(Controller *controller, QWidget *parent = nullptr)
        : StatisticChartView(controller, statisticChartKind(controller), parent) {}
};

using DailyDurationChart = StatisticChartOf<DailyDurationChartController>;
using WeeklyDurationChart = StatisticChartOf<WeeklyDurationChartController>;
using MonthlyDurationChart = StatisticChartOf<MonthlyDurationChartController>;
using TaskCountChart = StatisticChartOf<TaskCountChartController>;
using TaskItemCountChart = StatisticChartOf<TaskItemCountChartController>;
using Top5TaskChart = StatisticChartOf<Top5TaskChartController>;
using Top5TaskItemChart = StatisticChartOf<Top5TaskItemChartController>;

} // namespace zorv
