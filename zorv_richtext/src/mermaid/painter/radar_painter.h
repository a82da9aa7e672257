#pragma once
// Reference rings, axes with their labels, translucent curve polygons with dots, a legend.
#include "mermaid/painter/chart_painter.h"

namespace zorv::richtext::mermaid {

struct RadarChartData;

class RadarPainter final : public ChartPainter {
public:
    RadarPainter(std::shared_ptr<const MermaidDiagramData> data, std::shared_ptr<const RadarChartData> chart,
                 MermaidStylePtr style, QSizeF layoutSize);
    const RadarChartData &chart() const { return *_chart; }
    // Rings actually drawn for a radius: the tick count, or one per logical pixel when the
    // rings would be closer than that.
    static long long ringCount(long long ticks, double radius);

protected:
    MermaidDrawList build(const QSizeF &size) const override;

private:
    std::shared_ptr<const RadarChartData> _chart;
};

} // namespace zorv::richtext::mermaid
