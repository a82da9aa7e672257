#pragma once
// Wedges from twelve o'clock clockwise, percentage labels on the wider ones, the title
// above and the legend to the right.
#include "mermaid/painter/chart_painter.h"

namespace zorv::richtext::mermaid {

struct PieChartData;

class PieChartPainter final : public ChartPainter {
public:
    PieChartPainter(std::shared_ptr<const MermaidDiagramData> data, std::shared_ptr<const PieChartData> chart,
                    MermaidStylePtr style, QSizeF layoutSize);
    static QRgb sliceColor(std::size_t index);
    const PieChartData &chart() const { return *_chart; }

protected:
    MermaidDrawList build(const QSizeF &size) const override;

private:
    std::shared_ptr<const PieChartData> _chart;
};

} // namespace zorv::richtext::mermaid
