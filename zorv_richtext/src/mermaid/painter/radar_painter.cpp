/*
 * Lays out a radar chart inside the given size and records it as a draw list, from the rings at
 * the back through axes and curves to the legend. One pair of helpers, angle and at, turns an axis
 * index and a radius into a point, and polygonal rings, axes, label anchors and curve corners all
 * use it, so they stay aligned. Curve values are scaled to the range from centre to outer ring
 * before they reach it. Curve and legend colours both come from the curve's index.
 */
#include "mermaid/painter/radar_painter.h"

#include "mermaid/parser/radar_parser.h"

#include <cmath>

namespace zorv::richtext::mermaid {

RadarPainter::RadarPainter(std::shared_ptr<const MermaidDiagramData> data, std::shared_ptr<const RadarChartData> chart,
                           MermaidStylePtr style, QSizeF layoutSize)
    : ChartPainter(std::move(data), std::move(style), layoutSize), _chart(std::move(chart)) {}

long long RadarPainter::ringCount(long long ticks, double radius) {
    if (ticks <= 0)
        return 0;
    // The radius is raised to zero before the cast and the result to one, so a chart with ticks
    // keeps at least one ring. With 1000 ticks a radius of 80.7 gives 80 rings; with 5 ticks it
    // gives 5.
    const long long perPixel = std::max<long long>(1, (long long)std::floor(std::max(0.0, radius)));
    return std::min(ticks, perPixel);
}

MermaidDrawList RadarPainter::build(const QSizeF &size) const {
    MermaidDrawList list;
    const RadarChartData &c = *_chart;
    // Without an axis or without a curve nothing is drawn, not even the title; the angle formula
    // below also relies on n being above zero.
    if (c.axes.empty() || c.curves.empty())
        return list;
    double top = 20;
    if (c.title) {
        const MermaidTextStyle style{16, titleColor(), 700};
        const QSizeF t = estimateTextSize(*c.title, style);
        list.text(QStringLiteral("title"), *c.title, QPointF(size.width() / 2, 20 + t.height() / 2), style);
        top = 70;
    }
    const double legendReserve = c.showLegend ? 60 : 0;
    // The chart takes the largest square left over. For 400 by 500 with a legend and no title, d
    // is 360, the centre (200, 200) and R 153; the 15% kept back leaves some space for axis
    // labels.
    const double d = std::min(size.width() - 40, size.height() - top - 20 - legendReserve);
    const QPointF centre(size.width() / 2, top + d / 2);
    const double R = d / 2 * 0.85;
    const std::size_t n = c.axes.size();
    // The first axis points up and the others follow clockwise on the screen: four axes point up,
    // right, down and left.
    const auto angle = [n](std::size_t k) { return double(k) * 2 * M_PI / double(n) - M_PI / 2; };
    const auto at = [&](std::size_t k, double r) {
        return QPointF(centre.x() + r * std::cos(angle(k)), centre.y() + r * std::sin(angle(k)));
    };

    // Rings: closer than a pixel they would only fill the disc, so at most one per pixel is drawn.
    const long long rings = ringCount(c.ticks, R);
    for (long long i = 1; i <= rings; ++i) {
        // Dividing by the rings drawn, not by the ticks, keeps the outermost ring at R even when
        // the count was reduced.
        const double r = double(i) / double(rings) * R;
        if (c.graticule == RadarGraticule::circle) {
            list.ellipse(QStringLiteral("ring"), QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), std::nullopt,
                         0xFFE0E0E0, 1);
        } else {
            // The corners lie on the axes, so this ring has the shape of a curve whose values are
            // all equal.
            QPainterPath ring(at(0, r));
            for (std::size_t k = 1; k < n; ++k)
                ring.lineTo(at(k, r));
            ring.closeSubpath();
            list.path(QStringLiteral("ring"), ring, std::nullopt, 0xFFE0E0E0, 1);
        }
    }
    // Texts on the diagram's background take an ink that reads on it (0xFF212121 when light).
    const MermaidTextStyle labelStyle{12, backgroundTextColor(), 500};
    for (std::size_t k = 0; k < n; ++k) {
        list.line(QStringLiteral("axis"), QLineF(centre, at(k, R)), 0xFF9E9E9E, 1.5);
        const QPointF anchor = at(k, R + 20);
        const QSizeF t = estimateTextSize(c.axes[k].label, labelStyle);
        const double cosA = std::cos(angle(k)), sinA = std::sin(angle(k));
        QPointF centreOfLabel;
        // The cosine of a right angle comes out as a tiny nonzero number, so an exact comparison
        // with zero would push the vertical labels sideways.
        if (std::fabs(cosA) < 1e-9 && sinA < 0)
            centreOfLabel = QPointF(anchor.x(), anchor.y() - 5 - t.height() / 2); // the upward axis: above
        else if (std::fabs(cosA) < 1e-9)
            centreOfLabel = QPointF(anchor.x(), anchor.y() + 5 + t.height() / 2); // the downward one: below
        else if (cosA > 0)
            centreOfLabel = QPointF(anchor.x() + 5 + t.width() / 2, anchor.y());
        else
            centreOfLabel = QPointF(anchor.x() - 5 - t.width() / 2, anchor.y());
        list.text(QStringLiteral("axisLabel"), c.axes[k].label, centreOfLabel, labelStyle);
    }
    const double lo = c.min.value_or(0), hi = c.effectiveMax();
    for (std::size_t i = 0; i < c.curves.size(); ++i) {
        const RadarCurve &curve = c.curves[i];
        const QRgb colour = mermaidSeriesColor(i);
        // Values beyond the last axis are ignored; a curve with fewer values closes after its last
        // one.
        const std::size_t corners = std::min(curve.values.size(), n);
        std::vector<QPointF> points;
        for (std::size_t k = 0; k < corners; ++k) {
            double t = (curve.values[k] - lo) / (hi - lo);
            // Equal limits can give 0/0, which is not a number and which clamp would pass through,
            // so it is caught first and put on the outer ring. Other values outside the limits are
            // held to the centre or the outer ring. With limits 0 and 5, a value of 3 lies at 0.6
            // R.
            t = std::isnan(t) ? 1 : std::clamp(t, 0.0, 1.0);
            points.push_back(at(k, t * R));
        }
        // points.front() below needs at least one point. The skipped curve keeps its index, so the
        // colours of the others do not shift.
        if (points.empty())
            continue;
        QPainterPath polygon(points.front());
        for (std::size_t k = 1; k < points.size(); ++k)
            polygon.lineTo(points[k]);
        polygon.closeSubpath();
        list.path(QStringLiteral("curve"), polygon, mermaidColorWithOpacity(colour, 0.2), colour, 2).cap = Qt::RoundCap;
        // The dots, then their rings: each a run of one paint.
        for (const QPointF &p : points)
            list.ellipse(QStringLiteral("dot"), QRectF(p.x() - 4, p.y() - 4, 8, 8), colour);
        for (const QPointF &p : points)
            list.ellipse(QStringLiteral("dotRing"), QRectF(p.x() - 4, p.y() - 4, 8, 8), std::nullopt, 0xFFFFFFFF, 1.5);
    }
    if (c.showLegend && c.curves.size() >= 2) {
        const MermaidTextStyle legendStyle{12, backgroundTextColor(), 400};
        // Each entry adds a trailing gap of 20, and the start of -20 cancels the last one: labels
        // 40 and 60 wide make 84 + 104 - 20 = 168.
        double width = -20;
        for (const RadarCurve &curve : c.curves)
            width += estimateTextSize(curve.label, legendStyle).width() + 24 + 20;
        const double y = top + d + 20;
        double x = size.width() / 2 - width / 2;
        for (std::size_t i = 0; i < c.curves.size(); ++i) {
            const QSizeF t = estimateTextSize(c.curves[i].label, legendStyle);
            // The swatch is 16 wide and the text starts 8 after it, the 24 used in the sums; y is
            // the middle line of both.
            list.rect(QStringLiteral("legendSwatch"), QRectF(x, y - 6, 16, 12), mermaidSeriesColor(i), std::nullopt, 1, 2);
            list.text(QStringLiteral("legend"), c.curves[i].label, QPointF(x + 24 + t.width() / 2, y), legendStyle);
            // Must advance by the same amounts as the width sum above, or the row is no longer
            // centred.
            x += 24 + t.width() + 20;
        }
    }
    return list;
}

} // namespace zorv::richtext::mermaid
