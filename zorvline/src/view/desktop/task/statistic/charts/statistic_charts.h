/*
 * Declares a shared base view and one subclass per chart. The base owns the switching between
 * canvas and empty message, while a subclass only supplies its message and its model. A new chart
 * therefore needs a constructor for its controller type and these two overrides.
 */
#pragma once
// The seven statistics charts: each is the view of its chart controller and
// shows the controller's points as one chart, or its empty message.
#include "view/desktop/task/statistic/charts/statistic_chart_canvas.h"
#include "view/desktop/task/statistic/charts/statistic_chart_style.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>

#include <optional>

namespace zorv {

// Forward declarations suffice for the constructors' pointers. The casts in the implementation
// need the full types, which are included there.
class DailyDurationChartController;
class WeeklyDurationChartController;
class MonthlyDurationChartController;
class TaskCountChartController;
class TaskItemCountChartController;
class Top5TaskChartController;
class Top5TaskItemChartController;
class CountChartController;

// Base of the charts. Its build calls the two pure virtual methods, and calls chartModel only when
// a controller is set.
class StatisticChartView : public ui::MvcView {
    Q_OBJECT
public:
    using ui::MvcView::MvcView;
    // The chart shown now; null while the empty state shows.
    StatisticChartCanvas *canvas() const { return _canvas; }
    // Null until a build finds nothing to chart.
    StatisticChartEmptyState *emptyState() const { return _empty; }
    // Read when the empty state is made; a message already shown is not refreshed by later builds.
    virtual QString emptyMessage() const = 0;
    // The chart of the controller's points; none without points.
    virtual std::optional<StatisticChartModel> chartModel() const = 0;

protected:
    // Picks canvas or message from the current model.
    void build() override;

private:
    // Non-owning: the layout makes the view the parent of both widgets.
    QPointer<StatisticChartCanvas> _canvas;
    QPointer<StatisticChartEmptyState> _empty;
    // Whichever of the two is in the layout now, so that a swap knows what to remove.
    QPointer<QWidget> _shown;
};

// A line over real dates; only points with a day appear.
class DailyDurationChart : public StatisticChartView {
    Q_OBJECT
public:
    explicit DailyDurationChart(DailyDurationChartController *controller, QWidget *parent = nullptr);
    QString emptyMessage() const override;
    std::optional<StatisticChartModel> chartModel() const override;
};

// A line over evenly treated week labels, not dates.
class WeeklyDurationChart : public StatisticChartView {
    Q_OBJECT
public:
    explicit WeeklyDurationChart(WeeklyDurationChartController *controller, QWidget *parent = nullptr);
    QString emptyMessage() const override;
    std::optional<StatisticChartModel> chartModel() const override;
};

// A line over month labels.
class MonthlyDurationChart : public StatisticChartView {
    Q_OBJECT
public:
    explicit MonthlyDurationChart(MonthlyDurationChartController *controller, QWidget *parent = nullptr);
    QString emptyMessage() const override;
    std::optional<StatisticChartModel> chartModel() const override;
};

// Columns whose axis follows the first point: day, week or month.
class TaskCountChart : public StatisticChartView {
    Q_OBJECT
public:
    explicit TaskCountChart(TaskCountChartController *controller, QWidget *parent = nullptr);
    QString emptyMessage() const override;
    std::optional<StatisticChartModel> chartModel() const override;
};

// Built like the task count chart, from its own controller's points.
class TaskItemCountChart : public StatisticChartView {
    Q_OBJECT
public:
    explicit TaskItemCountChart(TaskItemCountChartController *controller, QWidget *parent = nullptr);
    QString emptyMessage() const override;
    std::optional<StatisticChartModel> chartModel() const override;
};

// Columns labelled with names instead of times.
class Top5TaskChart : public StatisticChartView {
    Q_OBJECT
public:
    explicit Top5TaskChart(Top5TaskChartController *controller, QWidget *parent = nullptr);
    QString emptyMessage() const override;
    std::optional<StatisticChartModel> chartModel() const override;
};

// The same column form, for task items.
class Top5TaskItemChart : public StatisticChartView {
    Q_OBJECT
public:
    explicit Top5TaskItemChart(Top5TaskItemChartController *controller, QWidget *parent = nullptr);
    QString emptyMessage() const override;
    std::optional<StatisticChartModel> chartModel() const override;
};

} // namespace zorv
