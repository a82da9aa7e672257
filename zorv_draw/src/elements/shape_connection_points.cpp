/*
 * Computes named connection points from plain geometry: polygon corners and edge midpoints, the
 * extremes of an ellipse, and the header and body of a swimlane. The functions keep no state and
 * return an empty list for empty input. Ids come from fixed names or from the vertex index, so
 * they do not depend on where the shape lies or how large it is.
 */
#include "zorv_draw/elements/shape_connection_points.h"

#include <algorithm>

namespace zorv::draw::ShapeConnectionPoints {

using Kind = ShapeConnectionPointKind;

QList<ShapeConnectionPoint> polygon(std::span<const QPointF> points) {
    if (points.empty())
        return {};
    double left = points[0].x();
    double right = left;
    double top = points[0].y();
    double bottom = top;
    for (const QPointF &p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    QList<ShapeConnectionPoint> out;
    out.reserve(qsizetype(points.size()) * 2 + 1);
    // This is the middle of the bounding box, not the centroid: for (0, 0), (10, 0), (0, 10) it is
    // (5, 5).
    out.append({QStringLiteral("center"), QPointF((left + right) / 2, (top + bottom) / 2), Kind::center});
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF &a = points[i];
        // The modulo joins the last vertex to the first, so the closing edge gets a midpoint too.
        const QPointF &b = points[(i + 1) % points.size()];
        out.append({QStringLiteral("vertex%1").arg(i), a, Kind::corner});
        out.append({QStringLiteral("edge%1").arg(i), (a + b) / 2, Kind::edge});
    }
    return out;
}

QList<ShapeConnectionPoint> ellipse(const Rect &r) {
    if (r.isEmpty())
        return {};
    const QPointF c = r.center();
    return {
        {QStringLiteral("center"), c, Kind::center},
        {QStringLiteral("top"), {c.x(), r.top}, Kind::edge},
        {QStringLiteral("right"), {r.right, c.y()}, Kind::edge},
        {QStringLiteral("bottom"), {c.x(), r.bottom}, Kind::edge},
        {QStringLiteral("left"), {r.left, c.y()}, Kind::edge},
    };
}

QList<ShapeConnectionPoint> swimlane(const Rect &r, double headerHeight) {
    if (r.isEmpty())
        return {};
    // Clamping keeps both lines inside the box. With top 0, height 100 and header 30, the header
    // line is at 15 and the body line at 65; a header of 150 counts as 100.
    const double header = std::clamp(headerHeight, 0.0, r.height());
    const double headerLine = r.top + header / 2;
    const double bodyLine = r.top + header + (r.height() - header) / 2;
    const double cx = r.center().x();
    QList<ShapeConnectionPoint> out = ShapeDefinition::defaultConnectionPoints(r);
    out.append({QStringLiteral("headerCenter"), {cx, headerLine}, Kind::body});
    out.append({QStringLiteral("headerLeft"), {r.left, headerLine}, Kind::edge});
    out.append({QStringLiteral("headerRight"), {r.right, headerLine}, Kind::edge});
    out.append({QStringLiteral("bodyCenter"), {cx, bodyLine}, Kind::body});
    out.append({QStringLiteral("bodyLeft"), {r.left, bodyLine}, Kind::edge});
    out.append({QStringLiteral("bodyRight"), {r.right, bodyLine}, Kind::edge});
    return out;
}

} // namespace zorv::draw::ShapeConnectionPoints
