#pragma once
// Periods as columns along one axis: the name above, a dot on the axis and the events
// stacked below as tinted boxes, their descriptions in italics under them.
#include "mermaid/painter/chart_painter.h"

namespace zorv::richtext::mermaid {

struct TimelineChartData;

class TimelinePainter final : public ChartPainter {
public:
    TimelinePainter(std::shared_ptr<const MermaidDiagramData> data, std::shared_ptr<const TimelineChartData> chart,
                    MermaidStylePtr style, QSizeF layoutSize);
    static QRgb sectionColor(std::size_t index);
    // The event boxes' text width for a column width.
    static double eventTextWidth(double columnWidth);
    const TimelineChartData &chart() const { return *_chart; }

protected:
    MermaidDrawList build(const QSizeF &size) const override;

private:
    std::shared_ptr<const TimelineChartData> _chart;
};

} // namespace zorv::richtext::mermaid
