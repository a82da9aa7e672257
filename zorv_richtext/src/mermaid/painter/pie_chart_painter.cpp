/*
 * Lays out a pie chart inside the given size and records it as a draw list. The title and the
 * legend reserve their space first, and the circle takes what remains. Wedges, swatches and legend
 * rows go through the slices in the same order and take colours by index, which is what ties a row
 * to its wedge.
 */
#include "mermaid/painter/pie_chart_painter.h"

#include "mermaid/layout/chart_layouts.h"
#include "mermaid/parser/pie_chart_parser.h"

#include <cmath>

namespace zorv::richtext::mermaid {

QRgb PieChartPainter::sliceColor(std::size_t index) {
    static const QRgb palette[12] = {0xFF2196F3, 0xFF4CAF50, 0xFFFF9800, 0xFFE91E63, 0xFF9C27B0, 0xFF00BCD4,
                                     0xFFFFEB3B, 0xFF795548, 0xFF607D8B, 0xFFF44336, 0xFF3F51B5, 0xFF009688};
    // Colours repeat after twelve slices: index 12 gets the colour of index 0.
    return palette[index % 12];
}

PieChartPainter::PieChartPainter(std::shared_ptr<const MermaidDiagramData> data, std::shared_ptr<const PieChartData> chart,
                                 MermaidStylePtr style, QSizeF layoutSize)
    : ChartPainter(std::move(data), std::move(style), layoutSize), _chart(std::move(chart)) {}

MermaidDrawList PieChartPainter::build(const QSizeF &size) const {
    MermaidDrawList list;
    const PieChartData &c = *_chart;
    if (c.slices.empty())
        return list;
    const QRgb ink = titleColor();
    const double titleHeight = c.title ? 40 : 0;
    const double legendWidth = PieChartLayout::legendTextWidth(c) + 10;
    const double legendHeight = 22.0 * double(c.slices.size());
    const double w = size.width() - legendWidth - 80;
    const double h = size.height() - titleHeight - 40;
    // For a size of 500 by 340 with a title and a legendWidth of 130, w is 290 and h is 260, so
    // the radius is 120 and the centre (150, 190). The minimum of 54 wins in small boxes, where
    // the chart may then exceed the size.
    const double radius = std::max(54.0, std::min(w, h) / 2 - 10);
    const QPointF centre(radius + 30, h / 2 + titleHeight + 20);
    if (c.title) {
        const MermaidTextStyle style{16, ink, 700};
        const QSizeF t = estimateTextSize(*c.title, style);
        list.text(QStringLiteral("title"), *c.title, QPointF(centre.x(), 20 + t.height() / 2), style);
    }
    const double total = c.totalValue();
    // A zero total would make the division below meaningless, so no wedge is drawn; the legend
    // still is.
    if (total > 0) {
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // With y growing downwards, -pi/2 points up.
        double start = -M_PI / 2;
        for (std::size_t i = 0; i < c.slices.size(); ++i) {
            // A quarter of the total sweeps pi/2: the first such wedge runs from 90 to 0 degrees
            // in Qt's terms.
            const double sweep = c.slices[i].value / total * 2 * M_PI;
            QPainterPath wedge(centre);
            // Qt counts degrees counter-clockwise: clockwise on the screen is negative.
            wedge.arcTo(circle, -start * 180 / M_PI, -sweep * 180 / M_PI);
            wedge.closeSubpath();
            list.path(QStringLiteral("slice"), wedge, sliceColor(i), _style->backgroundColor, 2);
            // 0.3 radians is about 4.8% of the circle; narrower wedges have no room for a label.
            if (sweep > 0.3) {
                const double mid = start + sweep / 2;
                const QPointF at(centre.x() + 0.65 * radius * std::cos(mid), centre.y() + 0.65 * radius * std::sin(mid));
                const QString text = mermaidFixed(PieChartData::getPercentage(c.slices[i], total), 1) + u'%';
                // The shadow is added before the white label, so that the label lies over it.
                list.text(QStringLiteral("sliceShadow"), text, at + QPointF(1, 1), MermaidTextStyle{12, 0x8A000000, 700});
                list.text(QStringLiteral("sliceLabel"), text, at, MermaidTextStyle{12, 0xFFFFFFFF, 700});
            }
            start += sweep;
        }
    }
    const double lx = centre.x() + radius + 40;
    // Centres the legend on the chart area, but a legend taller than that area starts at its top
    // instead of running up into the title.
    double ly = std::max((h - legendHeight) / 2 + titleHeight + 20, titleHeight + 20);
    const MermaidTextStyle legendStyle{11, ink, 400};
    for (std::size_t i = 0; i < c.slices.size(); ++i, ly += 22) {
        // 4.95 above and below the 12.1 swatch fill the row height of 22.
        list.rect(QStringLiteral("swatch"), QRectF(lx, ly + 4.95, 12.1, 12.1), sliceColor(i), _style->edgeStyle.lineColor, 1, 2);
        const QString text = c.legendText(c.slices[i], total);
        const QSizeF t = estimateTextSize(text, legendStyle);
        // Texts are placed by their centre, so half the estimated width is added to line the rows
        // up on the left.
        list.text(QStringLiteral("legend"), text, QPointF(lx + 12.1 + 6 + t.width() / 2, ly + 11), legendStyle);
    }
    return list;
}

} // namespace zorv::richtext::mermaid
