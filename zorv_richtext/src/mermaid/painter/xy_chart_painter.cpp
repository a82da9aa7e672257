#include "mermaid/painter/xy_chart_painter.h"

#include "mermaid/parser/pie_chart_parser.h"
#include "mermaid/parser/radar_parser.h"
#include "mermaid/parser/xy_chart_parser.h"

#include <QTransform>

#include <cmath>

namespace zorv::richtext::mermaid {

XYChartPainter::XYChartPainter(std::shared_ptr<const MermaidDiagramData> data, std::shared_ptr<const XYChartData> chart,
                               MermaidStylePtr style, QSizeF layoutSize)
    : ChartPainter(std::move(data), std::move(style), layoutSize), _chart(std::move(chart)) {}

QString XYChartPainter::tickText(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15)
        return QString::number((long long)value);
    return mermaidFixed(value, 1);
}

MermaidDrawList XYChartPainter::build(const QSizeF &size) const {
    MermaidDrawList list;
    const XYChartData &c = *_chart;
    if (c.series.empty())
        return list;
    // Texts on the diagram's background take an ink that reads on it (0xFF212121 when light).
    const QRgb ink = backgroundTextColor();
    const double left = 70, right = size.width() - 20;
    const double top = c.title ? 65 : 20, bottom = size.height() - 70;
    const double plotWidth = right - left, plotHeight = bottom - top;
    if (c.title) {
        const MermaidTextStyle style{16, ink, 700};
        const QSizeF t = estimateTextSize(*c.title, style);
        list.text(QStringLiteral("title"), *c.title, QPointF(size.width() / 2, 20 + t.height() / 2), style);
    }
    const double lo = c.effectiveYMin(), hi = c.effectiveYMax();
    const qsizetype n = c.dataPointCount();
    if (plotWidth <= 0 || plotHeight <= 0 || hi == lo || n == 0)
        return list;
    const double slot = plotWidth / double(n);
    const auto slotCentre = [&](qsizetype k) { return left + slot * (double(k) + 0.5); };
    const auto valueY = [&](double v) {
        double t = (v - lo) / (hi - lo);
        t = std::isnan(t) ? 1 : std::clamp(t, 0.0, 1.0);
        return bottom - t * plotHeight;
    };
    const MermaidTextStyle tickStyle{11, ink, 400};
    for (int i = 0; i <= 5; ++i) {
        const double y = bottom - plotHeight * i / 5;
        list.line(QStringLiteral("tick"), QLineF(left, y, left - 5, y), 0xFFE0E0E0, 0.5);
        if (i >= 1)
            list.line(QStringLiteral("grid"), QLineF(left, y, right, y), 0xFFE0E0E0, 0.3);
        const QString text = tickText(lo + double(i) / 5 * (hi - lo));
        const QSizeF t = estimateTextSize(text, tickStyle);
        list.text(QStringLiteral("tickLabel"), text, QPointF(left - 8 - t.width() / 2, y), tickStyle);
    }
    if (c.yAxisTitle) {
        const MermaidTextStyle style{12, ink, 500};
        const QSizeF t = estimateTextSize(*c.yAxisTitle, style);
        // Turned a quarter counter-clockwise: drawn as a path so that its bounds follow the turn.
        QPainterPath text;
        text.addText(0, 0, fontFor(style), *c.yAxisTitle);
        const QRectF r = text.boundingRect();
        QTransform turn;
        turn.translate(15 + t.height() / 2, (top + bottom) / 2);
        turn.rotate(-90);
        turn.translate(-r.center().x(), -r.center().y());
        list.path(QStringLiteral("yAxisTitle"), turn.map(text), ink, std::nullopt);
    }
    // Category labels; one that would run into the label before it is left out, so
    // thousands of categories in a few hundred pixels show a readable selection.
    double lastRight = -1e300;
    for (qsizetype k = 0; k < n; ++k) {
        const QString text = k < c.categories.size() ? c.categories[k] : QString::number(k + 1);
        const QSizeF t = estimateTextSize(text, tickStyle);
        if (slotCentre(k) - t.width() / 2 < lastRight + 2)
            continue;
        lastRight = slotCentre(k) + t.width() / 2;
        list.text(QStringLiteral("xLabel"), text, QPointF(slotCentre(k), bottom + 8 + t.height() / 2), tickStyle);
    }
    if (c.xAxisTitle) {
        const MermaidTextStyle style{12, ink, 500};
        const QSizeF t = estimateTextSize(*c.xAxisTitle, style);
        list.text(QStringLiteral("xAxisTitle"), *c.xAxisTitle, QPointF((left + right) / 2, bottom + 30 + t.height() / 2), style);
    }
    list.line(QStringLiteral("axisLine"), QLineF(left, top, left, bottom), 0xFF616161, 1.5);
    list.line(QStringLiteral("axisLine"), QLineF(left, bottom, right, bottom), 0xFF616161, 1.5);

    int barCount = 0;
    for (const XYChartSeries &s : c.series)
        barCount += s.type == XYSeriesType::bar;
    int barIndex = 0;
    for (std::size_t i = 0; i < c.series.size(); ++i) {
        const XYChartSeries &s = c.series[i];
        const QRgb colour = mermaidSeriesColor(i);
        const qsizetype points = std::min(qsizetype(s.values.size()), n);
        if (s.type == XYSeriesType::bar) {
            const double group = slot * 0.7;
            const double barWidth = barCount < 2 ? group : group / barCount;
            const double offset = barCount < 2 ? -barWidth / 2 : -group / 2 + barIndex * barWidth;
            // Bars under half a pixel wide are drawn per half-pixel column as one bar of the
            // column's tallest (the same look; thousands of overlapping slivers cost seconds).
            const bool dense = barWidth < 0.5;
            for (qsizetype k = 0; k < points;) {
                double left = slotCentre(k) + offset;
                double y = valueY(s.values[size_t(k)]);
                double right = left + barWidth;
                ++k;
                if (dense) {
                    const double column = std::floor(left * 2);
                    for (; k < points && std::floor((slotCentre(k) + offset) * 2) == column; ++k)
                        y = std::min(y, valueY(s.values[size_t(k)]));
                    // The whole column: bars this dense leave no gaps between them.
                    left = column / 2;
                    right = left + 0.5;
                }
                list.rect(QStringLiteral("bar"), QRectF(left, y, right - left, bottom - y), colour,
                          mermaidColorWithOpacity(colour, 0.8), 1, 2);
            }
            ++barIndex;
        } else {
            if (points == 0)
                continue;
            if (slot >= 0.5) {
                QPainterPath path(QPointF(slotCentre(0), valueY(s.values[0])));
                for (qsizetype k = 1; k < points; ++k)
                    path.lineTo(slotCentre(k), valueY(s.values[size_t(k)]));
                list.path(QStringLiteral("line"), path, std::nullopt, colour, 2.5).cap = Qt::RoundCap;
            } else {
                // More points than half-pixels: the line covers, in each half-pixel column,
                // the span from its lowest to its highest point, so it is drawn as those
                // spans (a stroke of ten thousand overlapping zigzags costs a second to fill).
                for (qsizetype k = 0; k < points;) {
                    const double column = std::floor(slotCentre(k) * 2);
                    double high = valueY(s.values[size_t(k)]);
                    double low = high;
                    for (; k < points && std::floor(slotCentre(k) * 2) == column; ++k) {
                        high = std::min(high, valueY(s.values[size_t(k)]));
                        low = std::max(low, valueY(s.values[size_t(k)]));
                    }
                    list.rect(QStringLiteral("line"), QRectF(column / 2, high - 1.25, 0.5, low - high + 2.5), colour);
                }
            }
            // The dots, then their rings, where they stand apart: points closer than a dot's
            // width show as the line alone (ten thousand dots in 700 pixels are one smear).
            if (slot < 8)
                continue;
            for (qsizetype k = 0; k < points; ++k)
                list.ellipse(QStringLiteral("dot"), QRectF(slotCentre(k) - 4, valueY(s.values[size_t(k)]) - 4, 8, 8), colour);
            for (qsizetype k = 0; k < points; ++k)
                list.ellipse(QStringLiteral("dotRing"), QRectF(slotCentre(k) - 4, valueY(s.values[size_t(k)]) - 4, 8, 8),
                             std::nullopt, 0xFFFFFFFF, 2);
        }
    }
    return list;
}

} // namespace zorv::richtext::mermaid
