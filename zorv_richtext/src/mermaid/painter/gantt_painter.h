#pragma once
// A title, a time-axis header on a day, week or month scale, one banded row per task with
// its name, bar or milestone diamond, and the current-day marker.
#include "mermaid/painter/chart_painter.h"

namespace zorv::richtext::mermaid {

struct GanttChartData;

class GanttPainter final : public ChartPainter {
public:
    enum class Scale { none, day, week, month };

    GanttPainter(std::shared_ptr<const MermaidDiagramData> data, std::shared_ptr<const GanttChartData> chart,
                 MermaidStylePtr style, QSizeF layoutSize);
    const GanttChartData &chart() const { return *_chart; }

    // Draws the list, then the scale marks that fall in the canvas's clip and are at least a
    // device pixel apart.
    void paint(QPainter &canvas, const QSizeF &size) const override;

    struct Geometry {
        double labelWidth = 0;
        double headerTop = 0;
        double chartWidth = 0;
        double gridTop = 0;
        double dayWidth = 0;
        long long days = 1;
        Scale scale = Scale::none;
    };
    Geometry geometry(const QSizeF &size) const;
    static QRgb statusColor(int status);
    // The header's marks in the x range [fromX, toX], none closer than minApart apart.
    MermaidDrawList scaleMarks(const QSizeF &size, double fromX, double toX, double minApart) const;

protected:
    MermaidDrawList build(const QSizeF &size) const override;

private:
    std::shared_ptr<const GanttChartData> _chart;
};

} // namespace zorv::richtext::mermaid
