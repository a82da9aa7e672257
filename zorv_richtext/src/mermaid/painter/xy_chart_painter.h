#pragma once
// A value axis with six ticks, category labels, bars side by side in each slot and lines
// with dots, always drawn upright.
#include "mermaid/painter/chart_painter.h"

namespace zorv::richtext::mermaid {

struct XYChartData;

class XYChartPainter final : public ChartPainter {
public:
    XYChartPainter(std::shared_ptr<const MermaidDiagramData> data, std::shared_ptr<const XYChartData> chart,
                   MermaidStylePtr style, QSizeF layoutSize);
    const XYChartData &chart() const { return *_chart; }
    // A whole number without decimals, else one decimal.
    static QString tickText(double value);

protected:
    MermaidDrawList build(const QSizeF &size) const override;

private:
    std::shared_ptr<const XYChartData> _chart;
};

} // namespace zorv::richtext::mermaid
