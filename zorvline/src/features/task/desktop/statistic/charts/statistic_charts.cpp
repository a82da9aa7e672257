/*
 * Turns a controller's points into a StatisticChartModel and shows it as a chart, or as an empty
 * state when there are no points. The overloads of statisticChartKind pair a controller type with
 * its empty message and a function that makes the model. StatisticChartView::build calls that
 * function on the controller and then updates the canvas in place or swaps the widget on show.
 */
#include "features/task/desktop/statistic/charts/statistic_charts.h"
#include "moc_statistic_charts.cpp"

#include "features/task/desktop/statistic/charts/statistic_chart_canvas.h"
#include "features/task/desktop/statistic/charts/statistic_chart_controllers.h"
#include "features/task/desktop/statistic/charts/statistic_chart_style.h"

#include <QVBoxLayout>

namespace zorv {

namespace {

using ChartAxis = StatisticChartModel::AxisKind;
using ChartSeries = StatisticChartModel::SeriesKind;

// A duration point's place across: its day, else its week, else its month, else "".
void statisticPlacePoint(StatisticChartModel &m, const DurationData &d) {
    // The three lists grow together, so one index finds the day, the label and the value of a
    // point. A point without a day gets a null QDate to keep the places aligned. The day
    // 2024-03-05 is labelled "03-05".
    m.days << d.day.value_or(QDate());
    m.categories << (d.day ? d.day->toString(QStringLiteral("MM-dd"))
                           : !d.weekKey.isEmpty() ? d.weekKey
                                                  : d.monthKey);
    m.values << d.value;
}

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
        // The point is left out whole, value included, so the lists stay equally long. On a
        // category axis a point without a day is kept under its week or month.
        if (axis == ChartAxis::date && !d.day)
            continue; // a date axis places only days
        statisticPlacePoint(m, d);
    }
    return m;
}

// The count charts' axis across, chosen by the first point; the series is named as the axis up.
StatisticChartModel statisticCountModel(const QList<DurationData> &points, QString name, QColor color) {
    // The default model has size 0, which leads build to the empty state; first() below also needs
    // at least one point.
    if (points.isEmpty())
        return {};
    const QString yTitle = name;
    // Chosen from the points and not from the controller's period: after a change of period the
    // old points stay on show until the new load ends, and their axis must still fit them. One
    // load fills the same kind of key for its points, so the first can speak for the rest.
    const DurationData &first = points.first();
    if (first.day)
        return statisticDatedModel(points, ChartAxis::date, QStringLiteral("日期"), yTitle, ChartSeries::column, name,
                                   color);
    const QString title = !first.weekKey.isEmpty() ? QStringLiteral("周") : QStringLiteral("月份");
    return statisticDatedModel(points, ChartAxis::category, title, yTitle, ChartSeries::column, name, color);
}

template <typename Point>
StatisticChartModel statisticTopFiveModel(const QList<Point> &points, QString name, QColor color) {
    // xTitle stays empty, so no title shows under the names.
    StatisticChartModel m;
    m.xKind = ChartAxis::category;
    m.yTitle = QStringLiteral("耗时（小时）");
    m.hourValues = true;
    m.seriesKind = ChartSeries::column;
    m.seriesName = std::move(name);
    m.seriesColor = color;
    for (const Point &p : points) {
        m.categories << p.name;
        // A null day for each name keeps days as long as categories and values. Two tasks with the
        // same name stay two entries.
        m.days << QDate();
        m.values << p.hours;
    }
    return m;
}

} // namespace

StatisticChartView::StatisticChartView(ui::MvcController *controller, StatisticChartKind kind, QWidget *parent)
    : ui::MvcView(controller, parent), _kind(std::move(kind)) {}

// Works for the first build and for later ones, since it creates only what is not there yet. The
// model is made anew from the controller's current points on each call.
void StatisticChartView::build() {
    if (!layout()) {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    // Without a controller there is no model, and the view falls to the empty state.
    const std::optional<StatisticChartModel> model =
        controller() ? std::optional<StatisticChartModel>(_kind.model(*controller())) : std::nullopt;
    QWidget *next = nullptr;
    if (model && model->size() > 0) {
        if (_canvas) {
            // The canvas on show takes the new model, so a reload with points needs no new widget
            // and leaves the layout alone.
            _canvas->setModel(*model);
            return;
        }
        _canvas = new StatisticChartCanvas(*model);
        next = _canvas;
    } else {
        if (_empty)
            return;
        _empty = new StatisticChartEmptyState(_kind.emptyMessage);
        next = _empty;
    }
    // Reached only when the kind of widget changes. The old one is hidden at once because
    // deleteLater keeps it alive until control returns to the event loop, and until then it would
    // still be a visible child.
    if (_shown) {
        layout()->removeWidget(_shown);
        _shown->hide();
        _shown->deleteLater();
    }
    // next was created without a parent; adding it to the layout makes it a child of this view.
    layout()->addWidget(next);
    _shown = next;
}

namespace {

// The cast is not checked at run time: the controller must be of the type whose statisticChartKind
// overload made the kind, or the points are read from the wrong object.
template <typename Controller>
const QList<DurationData> &statisticPointsOf(const ui::MvcController &c) {
    return static_cast<const Controller &>(c).points;
}

const QString kHoursTitle = QStringLiteral("耗时（小时）");

// Marks the values as hours, so the canvas may pick a smaller unit; a largest value of 0.5 can
// then show in minutes. Count models do not go through here.
StatisticChartModel statisticHoursModel(StatisticChartModel m) {
    m.hourValues = true;
    return m;
}

} // namespace

// The pointer only selects the overload by its type and is never read, so a null pointer of that
// type will do. The lambda captures nothing and gets the controller at each call.
StatisticChartKind statisticChartKind(const DailyDurationChartController *) {
    return {QStringLiteral("暂无每日耗时数据"), [](const ui::MvcController &c) {
                return statisticHoursModel(statisticDatedModel(statisticPointsOf<DailyDurationChartController>(c), ChartAxis::date,
                                           QStringLiteral("日期"), kHoursTitle, ChartSeries::line,
                                           QStringLiteral("每日耗时"), StatisticChartStyle::orange()));
            }};
}

// Weeks carry a text key and no day, so they need the category axis; a date axis would drop every
// point.
StatisticChartKind statisticChartKind(const WeeklyDurationChartController *) {
    return {QStringLiteral("暂无每周耗时数据"), [](const ui::MvcController &c) {
                return statisticHoursModel(statisticDatedModel(statisticPointsOf<WeeklyDurationChartController>(c), ChartAxis::category,
                                           QStringLiteral("周"), kHoursTitle, ChartSeries::line,
                                           QStringLiteral("每周耗时"), StatisticChartStyle::purple()));
            }};
}

StatisticChartKind statisticChartKind(const MonthlyDurationChartController *) {
    return {QStringLiteral("暂无每月耗时数据"), [](const ui::MvcController &c) {
                return statisticHoursModel(statisticDatedModel(statisticPointsOf<MonthlyDurationChartController>(c), ChartAxis::category,
                                           QStringLiteral("月份"), kHoursTitle, ChartSeries::line,
                                           QStringLiteral("每月耗时"), StatisticChartStyle::red()));
            }};
}

// No fixed axis here, unlike the duration charts: the same chart shows days, weeks or months as
// its period changes, and statisticCountModel decides from the points.
StatisticChartKind statisticChartKind(const TaskCountChartController *) {
    return {QStringLiteral("暂无任务数量数据"), [](const ui::MvcController &c) {
                return statisticCountModel(statisticPointsOf<TaskCountChartController>(c), QStringLiteral("任务数量"),
                                           StatisticChartStyle::blue());
            }};
}

StatisticChartKind statisticChartKind(const TaskItemCountChartController *) {
    return {QStringLiteral("暂无任务项数量数据"), [](const ui::MvcController &c) {
                return statisticCountModel(statisticPointsOf<TaskItemCountChartController>(c),
                                           QStringLiteral("任务项数量"), StatisticChartStyle::green());
            }};
}

// These points are TaskData and not DurationData, so statisticPointsOf does not fit and the cast
// is written out.
StatisticChartKind statisticChartKind(const Top5TaskChartController *) {
    return {QStringLiteral("暂无 Top 5 耗时任务数据"), [](const ui::MvcController &c) {
                return statisticTopFiveModel(static_cast<const Top5TaskChartController &>(c).points,
                                             QStringLiteral("任务耗时"), StatisticChartStyle::blue());
            }};
}

StatisticChartKind statisticChartKind(const Top5TaskItemChartController *) {
    return {QStringLiteral("暂无 Top 5 耗时任务项数据"), [](const ui::MvcController &c) {
                return statisticTopFiveModel(static_cast<const Top5TaskItemChartController &>(c).points,
                                             QStringLiteral("任务项耗时"), StatisticChartStyle::green());
            }};
}

} // namespace zorv
