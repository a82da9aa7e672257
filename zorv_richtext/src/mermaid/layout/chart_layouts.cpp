/*
 * Computes the canvas size for each chart kind from its data and the space available. Nothing is
 * placed or stored here: the functions are independent of each other, and text widths are
 * estimated from string lengths instead of being measured with a font.
 */
#include "mermaid/layout/chart_layouts.h"

#include "mermaid/parser/gantt_parser.h"
#include "mermaid/parser/kanban_parser.h"
#include "mermaid/parser/pie_chart_parser.h"
#include "mermaid/parser/radar_parser.h"
#include "mermaid/parser/timeline_parser.h"
#include "mermaid/parser/xy_chart_parser.h"

#include <algorithm>
#include <cmath>

namespace zorv::richtext::mermaid {

// Each UTF-16 unit counts 11 x 0.6 = 6.6, so a row of 10 gives 66 + 18.1 = 84.1; without slices
// the result is 0.
double PieChartLayout::legendTextWidth(const PieChartData &data) {
    double widest = 0;
    const double total = data.totalValue();
    for (const PieSlice &s : data.slices)
        widest = std::max(widest, double(data.legendText(s, total).size()) * 11 * 0.6 + 18.1);
    return widest;
}

QSizeF PieChartLayout::computeLayout(const PieChartData &data, const QSizeF &available) {
    const double legendWidth = legendTextWidth(data) + 20;
    const double legendHeight = 22.0 * double(data.slices.size());
    // The content sets the minimum, the capped available size may enlarge it. Three slices with a
    // title need 50 + 180 + 60 = 290 in height; 600 available raises that to 450.
    const double width = std::max(legendWidth + 180 + 100, std::min(available.width(), 700.0));
    const double height =
        std::max((data.title ? 50.0 : 0.0) + std::max(legendHeight, 180.0) + 60, std::min(available.height(), 450.0));
    return {width, height};
}

QSizeF RadarChartLayout::computeLayout(const RadarChartData &data, const QSizeF &available) {
    if (data.axes.empty())
        return {0, 0};
    const double titleBand = data.title ? 50 : 0;
    const double legendBand = data.showLegend && data.curves.size() >= 2 ? 60 : 0;
    // The side of the square left for the chart: 600 x 400 with a title and no legend gives
    // min(560, 310) = 310, so the result is 350 x 400.
    const double c = std::min(std::min(available.width() - 40, available.height() - titleBand - legendBand - 40), 500.0);
    return {c + 40, titleBand + c + legendBand + 40};
}

QSizeF XYChartLayout::computeLayout(const XYChartData &data, const QSizeF &available) {
    if (data.series.empty())
        return {0, 0};
    // The height does not depend on the space available: 490, or 535 with a title.
    return {std::min(available.width(), 700.0), (data.title ? 45.0 : 0.0) + 400 + 50 + 40};
}

double GanttChartLayout::labelWidthEstimate(const GanttChartData &data) {
    qsizetype longest = 0;
    for (const GanttTask &t : data.tasks)
        longest = std::max(longest, t.name.size());
    return double(longest) * 12 * 0.6 + 20;
}

QSizeF GanttChartLayout::computeLayout(const GanttChartData &data, const QSizeF &available) {
    const double label = std::clamp(labelWidthEstimate(data), 100.0, 250.0);
    // A chart without a positive day span counts one day.
    const double days = double(std::max<long long>(1, data.totalDays()));
    // Ten characters estimate 92, raised to 100; with 30 days the chart needs 100 + 450 + 40 = 590
    // and grows to at most 1200 if there is room.
    const double width = std::max(label + 15 * days + 40, std::min(available.width(), 1200.0));
    const double height = (data.title ? 50.0 : 0.0) + 50 + 32.0 * double(data.tasks.size()) + 40;
    return {width, height};
}

namespace {

// The boards and timelines take the width they are given; a width that is not a finite
// positive number (an unbounded view) reads as the code block's 960.
double chartsGivenWidth(const QSizeF &available) {
    const double w = available.width();
    return std::isfinite(w) && w > 0 ? w : 960.0;
}

} // namespace

QSizeF TimelineChartLayout::computeLayout(const TimelineChartData &data, const QSizeF &available) {
    std::size_t most = 0;
    for (const TimelineSection &s : data.sections)
        most = std::max(most, s.events.size());
    // The section with the most events sets the height: two events under a title give 180 + 120 +
    // 20 = 320.
    return {chartsGivenWidth(available), (data.title ? 60.0 : 20.0) + 20 + 40 + 20 + 40 + 60.0 * double(most) + 20};
}

QSizeF KanbanChartLayout::computeLayout(const KanbanChartData &data, const QSizeF &available) {
    if (data.columns.empty())
        return {0, 0};
    std::size_t most = 0;
    for (const KanbanColumn &column : data.columns)
        most = std::max(most, column.tasks.size());
    const double m = double(most);
    // The fullest column sets the height; m tasks have m + 1 gaps of 12. Two tasks without a title
    // give 100 + 220 + 36 + 20 = 376.
    return {chartsGivenWidth(available), (data.title ? 60.0 : 20.0) + 20 + 60 + 110 * m + 12 * (m + 1) + 20};
}

} // namespace zorv::richtext::mermaid
