/*
 * Turns the controllers' points into chart models and shows them. The base view's build asks its
 * subclass for a model and puts either a canvas or an empty message into the layout, reusing the
 * widget when the kind stays the same. Each subclass checks its controller's points, then hands
 * them with titles, series kind and colour to a shared helper. Dated points share one helper for
 * day, week and month; named points with hours use another.
 */
#include "view/desktop/task/statistic/charts/statistic_charts.h"

#include "view/desktop/task/statistic/charts/statistic_chart_canvas.h"
#include "view/desktop/task/statistic/charts/statistic_chart_controllers.h"
#include "view/desktop/task/statistic/charts/statistic_chart_style.h"

#include <QVBoxLayout>

namespace zorv {

namespace {

using ChartAxis = StatisticChartModel::AxisKind;
using ChartSeries = StatisticChartModel::SeriesKind;

// A duration point's place across: its day, else its week, else its month, else "".
void statisticPlacePoint(StatisticChartModel &m, const DurationData &d) {
    // A point without a day still adds an invalid date. Days, categories and values thus grow by
    // one entry per point, and an index means the same point in all three.
    m.days << d.day.value_or(QDate());
    // The day label drops the year: 5 March 2024 becomes "03-05".
    m.categories << (d.day ? d.day->toString(QStringLiteral("MM-dd"))
                           : !d.weekKey.isEmpty() ? d.weekKey
                                                  : d.monthKey);
    m.values << d.value;
}

// Points are placed in list order; nothing is sorted or summed here.
StatisticChartModel statisticDatedModel(const QList<DurationData> &points, ChartAxis axis, QString xTitle,
                                        QString yTitle, ChartSeries kind, QString name, QColor color) {
    StatisticChartModel m;
    m.xKind = axis;
    m.xTitle = std::move(xTitle);
    m.yTitle = std::move(yTitle);
    m.seriesKind = kind;
    m.seriesName = std::move(name);
    m.seriesColor = color;
    for (const DurationData &d : points) {
        // Skipping can leave the model empty although there were points, which is why build checks
        // the model's size as well.
        if (axis == ChartAxis::date && !d.day)
            continue; // a date axis places only days
        statisticPlacePoint(m, d);
    }
    return m;
}

// The count charts' axis across, chosen by the first point.
StatisticChartModel statisticCountModel(const QList<DurationData> &points, QString yTitle, QString name, QColor color) {
    // The list must not be empty. Both callers return no model for an empty list before they come
    // here.
    const DurationData &first = points.first();
    // The first point speaks for the whole list: if it has a day, later points without one are
    // left off the date axis.
    if (first.day)
        return statisticDatedModel(points, ChartAxis::date, QStringLiteral("日期"), yTitle, ChartSeries::column, name,
                                   color);
    // Only the axis title depends on the first point here; each label still comes from its own
    // point.
    const QString title = !first.weekKey.isEmpty() ? QStringLiteral("周") : QStringLiteral("月份");
    return statisticDatedModel(points, ChartAxis::category, title, yTitle, ChartSeries::column, name, color);
}

// Works for any point type with a name and hours, so both top lists share it. The points' order is
// kept, and nothing here cuts the list to five.
template <typename Point>
StatisticChartModel statisticTopFiveModel(const QList<Point> &points, QString name, QColor color) {
    StatisticChartModel m;
    m.xKind = ChartAxis::category;
    m.yTitle = QStringLiteral("耗时（小时）");
    m.seriesKind = ChartSeries::column;
    m.seriesName = std::move(name);
    m.seriesColor = color;
    for (const Point &p : points) {
        m.categories << p.name;
        // These points have no day; the invalid date only keeps the lists equally long.
        m.days << QDate();
        m.values << p.hours;
    }
    return m;
}

} // namespace

// Can run repeatedly on the same view. Only a change between chart and message swaps the widget;
// otherwise the current one stays.
void StatisticChartView::build() {
    // The layout is made once, on the first build, and used by all later ones.
    if (!layout()) {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    // The controller is tested first because the chartModel overrides use it without a null check.
    // With no controller the empty message shows.
    const std::optional<StatisticChartModel> model = controller() ? chartModel() : std::nullopt;
    QWidget *next = nullptr;
    if (model && model->size() > 0) {
        if (_canvas) {
            // The existing canvas takes the new model, so fresh data does not replace the widget.
            _canvas->setModel(*model);
            return;
        }
        _canvas = new StatisticChartCanvas(*model);
        next = _canvas;
    } else {
        // A message already on screen needs no update.
        if (_empty)
            return;
        _empty = new StatisticChartEmptyState(emptyMessage());
        next = _empty;
    }
    if (_shown) {
        layout()->removeWidget(_shown);
        _shown->hide();
        _shown->deleteLater();
    }
    layout()->addWidget(next);
    _shown = next;
}

DailyDurationChart::DailyDurationChart(DailyDurationChartController *controller, QWidget *parent)
    : StatisticChartView(controller, parent) {}
QString DailyDurationChart::emptyMessage() const { return QStringLiteral("暂无每日耗时数据"); }
std::optional<StatisticChartModel> DailyDurationChart::chartModel() const {
    // The unchecked cast relies on the constructor, which accepts only this controller type. The
    // other charts do the same.
    auto *c = static_cast<DailyDurationChartController *>(controller());
    if (c->points.isEmpty())
        return std::nullopt;
    // A date axis places points by their day, so gaps between days can show; points without a day
    // are dropped.
    return statisticDatedModel(c->points, ChartAxis::date, QStringLiteral("日期"), QStringLiteral("耗时（小时）"),
                               ChartSeries::line, QStringLiteral("每日耗时"), StatisticChartStyle::orange());
}

WeeklyDurationChart::WeeklyDurationChart(WeeklyDurationChartController *controller, QWidget *parent)
    : StatisticChartView(controller, parent) {}
QString WeeklyDurationChart::emptyMessage() const { return QStringLiteral("暂无每周耗时数据"); }
std::optional<StatisticChartModel> WeeklyDurationChart::chartModel() const {
    auto *c = static_cast<WeeklyDurationChartController *>(controller());
    if (c->points.isEmpty())
        return std::nullopt;
    // Labels come from the week key as long as the points carry no day, since a day would take
    // precedence.
    return statisticDatedModel(c->points, ChartAxis::category, QStringLiteral("周"), QStringLiteral("耗时（小时）"),
                               ChartSeries::line, QStringLiteral("每周耗时"), StatisticChartStyle::purple());
}

MonthlyDurationChart::MonthlyDurationChart(MonthlyDurationChartController *controller, QWidget *parent)
    : StatisticChartView(controller, parent) {}
QString MonthlyDurationChart::emptyMessage() const { return QStringLiteral("暂无每月耗时数据"); }
std::optional<StatisticChartModel> MonthlyDurationChart::chartModel() const {
    auto *c = static_cast<MonthlyDurationChartController *>(controller());
    if (c->points.isEmpty())
        return std::nullopt;
    // The month key becomes the label only when a point has neither a day nor a week key.
    return statisticDatedModel(c->points, ChartAxis::category, QStringLiteral("月份"), QStringLiteral("耗时（小时）"),
                               ChartSeries::line, QStringLiteral("每月耗时"), StatisticChartStyle::red());
}

TaskCountChart::TaskCountChart(TaskCountChartController *controller, QWidget *parent)
    : StatisticChartView(controller, parent) {}
QString TaskCountChart::emptyMessage() const { return QStringLiteral("暂无任务数量数据"); }
std::optional<StatisticChartModel> TaskCountChart::chartModel() const {
    auto *c = static_cast<TaskCountChartController *>(controller());
    if (c->points.isEmpty())
        return std::nullopt;
    // The same text serves as the value axis title and as the series name.
    return statisticCountModel(c->points, QStringLiteral("任务数量"), QStringLiteral("任务数量"),
                               StatisticChartStyle::blue());
}

TaskItemCountChart::TaskItemCountChart(TaskItemCountChartController *controller, QWidget *parent)
    : StatisticChartView(controller, parent) {}
QString TaskItemCountChart::emptyMessage() const { return QStringLiteral("暂无任务项数量数据"); }
std::optional<StatisticChartModel> TaskItemCountChart::chartModel() const {
    auto *c = static_cast<TaskItemCountChartController *>(controller());
    if (c->points.isEmpty())
        return std::nullopt;
    // As with the task counts, the first point chooses between a day, week or month axis.
    return statisticCountModel(c->points, QStringLiteral("任务项数量"), QStringLiteral("任务项数量"),
                               StatisticChartStyle::green());
}

Top5TaskChart::Top5TaskChart(Top5TaskChartController *controller, QWidget *parent)
    : StatisticChartView(controller, parent) {}
QString Top5TaskChart::emptyMessage() const { return QStringLiteral("暂无 Top 5 耗时任务数据"); }
std::optional<StatisticChartModel> Top5TaskChart::chartModel() const {
    auto *c = static_cast<Top5TaskChartController *>(controller());
    if (c->points.isEmpty())
        return std::nullopt;
    // One column per point, with the task's name below it and its hours as the height.
    return statisticTopFiveModel(c->points, QStringLiteral("任务耗时"), StatisticChartStyle::blue());
}

Top5TaskItemChart::Top5TaskItemChart(Top5TaskItemChartController *controller, QWidget *parent)
    : StatisticChartView(controller, parent) {}
QString Top5TaskItemChart::emptyMessage() const { return QStringLiteral("暂无 Top 5 耗时任务项数据"); }
std::optional<StatisticChartModel> Top5TaskItemChart::chartModel() const {
    auto *c = static_cast<Top5TaskItemChartController *>(controller());
    if (c->points.isEmpty())
        return std::nullopt;
    // Same shape as the task list above; only series name and colour differ.
    return statisticTopFiveModel(c->points, QStringLiteral("任务项耗时"), StatisticChartStyle::green());
}

} // namespace zorv
