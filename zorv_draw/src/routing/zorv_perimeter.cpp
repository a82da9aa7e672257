/*
 * Finds the point on a shape's outline that faces a given point. computePerimeter turns away
 * rectangles without area and then picks a formula by shape name; the formulas divide by widths,
 * heights or their halves and rely on that check. Where the point lies beside the rectangle they
 * mostly project straight across, elsewhere they aim at the centre. nearestSide splits the plane
 * by the same angles as the rectangle formula. No state is kept, and y grows downwards.
 */
#include "zorv_draw/routing/zorv_perimeter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorv::draw {

namespace {

constexpr double kPerimeterEpsilon = 0.0001;
constexpr double kPi = std::numbers::pi;

bool perimeterHasOutline(const Rect &r) {
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom) &&
           r.width() > 0 && r.height() > 0;
}

// Both ends count as inside.
bool withinRange(double lo, double v, double hi) { return lo <= v && v <= hi; }

} // namespace

// Treats both pairs as endless lines, and u measures along the first. For (0,0)-(10,0) and
// (4,-5)-(4,5), den is 100 and u is 40 / 100, giving (4,0). Nearly parallel lines have no usable
// crossing, so the middle of the first pair is returned.
QPointF ZorvPerimeter::lineIntersection(QPointF p1, QPointF p2, QPointF p3, QPointF p4) {
    const double den = (p1.x() - p2.x()) * (p3.y() - p4.y()) - (p1.y() - p2.y()) * (p3.x() - p4.x());
    if (std::abs(den) < 1e-7)
        return (p1 + p2) / 2;
    const double u = ((p1.x() - p3.x()) * (p3.y() - p4.y()) - (p1.y() - p3.y()) * (p3.x() - p4.x())) / den;
    return p1 + (p2 - p1) * u;
}

QPointF ZorvPerimeter::computePerimeter(const Rect &rect, QPointF next, const QString &direction,
                                        const QString &shapeKind) {
    if (!perimeterHasOutline(rect)) {
        // No outline: the nearest point of what there is of the rectangle.
        if (!(rect.left <= rect.right) || !(rect.top <= rect.bottom))
            return next;
        // std::clamp needs its lower bound not above the upper one, which the test above ensures;
        // its negated form also catches NaN edges. A rectangle of zero width at x = 10, from y = 0
        // to 20, gives (10, 5) for the point (50, 5).
        return {std::clamp(next.x(), rect.left, rect.right), std::clamp(next.y(), rect.top, rect.bottom)};
    }
    if (shapeKind == u"ellipse" || shapeKind == u"circle" || shapeKind == u"doubleEllipse")
        return ellipsePerimeter(rect, next);
    if (shapeKind == u"diamond" || shapeKind == u"rhombus")
        return diamondPerimeter(rect, next);
    if (shapeKind == u"triangle")
        return trianglePerimeter(rect, next, direction);
    if (shapeKind == u"hexagon")
        return hexagonPerimeter(rect, next);
    if (shapeKind == u"cylinder" || shapeKind == u"cylinder3")
        return cylinderPerimeter(rect, next);
    // Names not listed above are treated as rectangles.
    return rectanglePerimeter(rect, next);
}

QPointF ZorvPerimeter::rectanglePerimeter(const Rect &r, QPointF p) {
    const QPointF c = r.center();
    const double w = r.width();
    const double h = r.height();
    // alpha is the angle of the point seen from the centre, t that of the bottom right corner.
    // Comparing them tells which side the ray leaves through.
    const double alpha = std::atan2(p.y() - c.y(), p.x() - c.x());
    const double t = std::atan2(h, w);
    double x;
    double y;
    // The left side straddles the jump from pi to -pi, hence two tests joined by "or".
    if (alpha < -kPi + t || alpha > kPi - t) {
        x = r.left;
        y = c.y() - w * std::tan(alpha) / 2;
    } else if (alpha < -t) {
        x = c.x() - h * std::tan(kPi / 2 - alpha) / 2;
        y = r.top;
    } else if (alpha < t) {
        x = r.right;
        y = c.y() + w * std::tan(alpha) / 2;
    } else {
        x = c.x() + h * std::tan(kPi / 2 - alpha) / 2;
        y = r.bottom;
    }
    // A next point beside the rectangle gets a port straight across from it.
    if (withinRange(r.left, p.x(), r.right))
        x = p.x();
    else if (withinRange(r.top, p.y(), r.bottom))
        y = p.y();
    // These tests pull the result to the sides that the point lies beyond. For a 100 by 50
    // rectangle at the origin, the point (150, 35) gives (100, 35). The point (200, 75) first
    // gives y = 41.7 on the right side, then y is pulled to 50, the corner.
    if (p.x() < r.left)
        x = r.left;
    if (p.x() > r.right)
        x = r.right;
    if (p.y() < r.top)
        y = r.top;
    if (p.y() > r.bottom)
        y = r.bottom;
    return {x, y};
}

QPointF ZorvPerimeter::ellipsePerimeter(const Rect &r, QPointF p) {
    const QPointF c = r.center();
    const double a = r.width() / 2;
    const double b = r.height() / 2;
    const double dx = p.x() - c.x();
    const double dy = p.y() - c.y();
    if (dx == 0 && dy != 0)
        return {c.x(), dy > 0 ? c.y() + b : c.y() - b};
    // From the centre no direction leads out, so the point itself comes back.
    if (dx == 0 && dy == 0)
        return p;
    // max(0, …): rounding must not take a root of a tiny negative number.
    if (withinRange(r.top, p.y(), r.bottom)) {
        // Solves the ellipse for x at the point's own height. With a 100 by 50 rectangle at the
        // origin and the point (-20, 40), dy is 15, the root is 40 and the result (10, 40). A
        // point inside the rectangle takes the right half.
        const double s = p.x() <= r.left ? -1 : 1;
        return {c.x() + s * std::sqrt(std::max(0.0, a * a * (1 - dy * dy / (b * b)))), p.y()};
    }
    if (withinRange(r.left, p.x(), r.right)) {
        const double s = p.y() <= r.top ? -1 : 1;
        return {p.x(), c.y() + s * std::sqrt(std::max(0.0, b * b * (1 - dx * dx / (a * a))))};
    }
    // The line through the next point and the centre: y = d·x + k, put into the ellipse's
    // equation, gives x = cx ± a·b / √(a²d² + b²) (the two roots of the quadratic, written
    // so that large coordinates lose no precision).
    const double d = dy / dx;
    const double k = c.y() - d * c.x();
    const double e = a * a * d * d + b * b;
    const double offset = a * b / std::sqrt(e);
    const QPointF minus(c.x() - offset, d * (c.x() - offset) + k);
    const QPointF plus(c.x() + offset, d * (c.x() + offset) + k);
    const double toMinus = std::hypot(minus.x() - p.x(), minus.y() - p.y());
    const double toPlus = std::hypot(plus.x() - p.x(), plus.y() - p.y());
    // The line crosses the ellipse twice; the crossing nearer to the point is the one that faces
    // it.
    return toPlus < toMinus ? plus : minus;
}

QPointF ZorvPerimeter::diamondPerimeter(const Rect &r, QPointF p) {
    const QPointF c = r.center();
    // Straight above, below or beside the centre the answer is a vertex. The centre itself gives
    // the bottom one, as the comparison is strict.
    if (std::abs(c.x() - p.x()) < kPerimeterEpsilon)
        return c.y() > p.y() ? QPointF(c.x(), r.top) : QPointF(c.x(), r.bottom);
    if (std::abs(c.y() - p.y()) < kPerimeterEpsilon)
        return c.x() > p.x() ? QPointF(r.left, c.y()) : QPointF(r.right, c.y());
    // Beside the rectangle the line runs straight across instead of to the centre. In a 100 by 50
    // diamond at the origin, the point (25, -30) aims at (25, 25) and meets the edge (50, 0)-(0,
    // 25) at (25, 12.5).
    QPointF aim = c;
    if (withinRange(r.left, p.x(), r.right))
        aim = {p.x(), c.y()};
    else if (withinRange(r.top, p.y(), r.bottom))
        aim = {c.x(), p.y()};
    const QPointF from = p.y() >= c.y() ? QPointF(c.x(), r.bottom) : QPointF(c.x(), r.top);
    const QPointF to = p.x() >= c.x() ? QPointF(r.right, c.y()) : QPointF(r.left, c.y());
    return lineIntersection(p, aim, from, to);
}

// direction names the way the apex points; anything unknown means east. The point either faces the
// base, which is handled first, or one of the two legs.
QPointF ZorvPerimeter::trianglePerimeter(const Rect &r, QPointF p, const QString &direction) {
    enum class Points { north, south, west, east };
    const Points dir = direction == u"north" ? Points::north
                       : direction == u"south" ? Points::south
                       : direction == u"west"  ? Points::west
                                               : Points::east;
    const QPointF c = r.center();
    const double w = r.width();
    const double h = r.height();
    const bool vertical = dir == Points::north || dir == Points::south;
    // start is the upper or left end of the base and end the other; the choice of leg at the
    // bottom depends on this order.
    QPointF start, apex, end;
    switch (dir) {
    case Points::east:
        start = {r.left, r.top}, apex = {r.right, c.y()}, end = {r.left, r.bottom};
        break;
    case Points::west:
        start = {r.right, r.top}, apex = {r.left, c.y()}, end = {r.right, r.bottom};
        break;
    case Points::south:
        start = {r.left, r.top}, apex = {c.x(), r.bottom}, end = {r.right, r.top};
        break;
    case Points::north:
        start = {r.left, r.bottom}, apex = {c.x(), r.top}, end = {r.right, r.bottom};
        break;
    }
    // For north and south the axes are swapped, so alpha is 0 straight below the centre. The base
    // then lies around 0 for north and west, and around pi for south and east.
    const double alpha = vertical ? std::atan2(p.x() - c.x(), p.y() - c.y()) : std::atan2(p.y() - c.y(), p.x() - c.x());
    const double t = vertical ? std::atan2(w, h) : std::atan2(h, w);
    const bool facesBase = (dir == Points::north || dir == Points::west) ? (-t < alpha && alpha < t)
                                                                         : (alpha < -kPi + t || alpha > kPi - t);
    if (facesBase) {
        if (vertical && withinRange(start.x(), p.x(), end.x()))
            return {p.x(), start.y()};
        if (!vertical && withinRange(start.y(), p.y(), end.y()))
            return {start.x(), p.y()};
        // Diagonally off the base the ray from the centre is followed to the base line: for north
        // it drops h / 2 and so moves sideways by h * tan(alpha) / 2.
        switch (dir) {
        case Points::north:
            return {c.x() + h * std::tan(alpha) / 2, r.bottom};
        case Points::south:
            return {c.x() - h * std::tan(alpha) / 2, r.top};
        case Points::west:
            return {r.right, c.y() + w * std::tan(alpha) / 2};
        case Points::east:
            break;
        }
        return {r.left, c.y() - w * std::tan(alpha) / 2};
    }
    QPointF aim = c;
    if (withinRange(r.top, p.y(), r.bottom)) {
        if (vertical)
            aim = {c.x(), p.y()};
        else
            aim = {dir == Points::west ? r.right : r.left, p.y()};
    } else if (withinRange(r.left, p.x(), r.right)) {
        if (dir == Points::north)
            aim = {p.x(), r.bottom};
        else if (dir == Points::south)
            aim = {p.x(), r.top};
        else
            aim = {p.x(), c.y()};
    }
    // Past the centre means the right or lower leg, which joins apex and end. For an east triangle
    // of 100 by 50 at the origin, the point (120, 40) aims at (0, 40) and meets the leg (100,
    // 25)-(0, 50) at (40, 40).
    const bool pastCentre = vertical ? p.x() > c.x() : p.y() > c.y();
    return pastCentre ? lineIntersection(p, aim, apex, end) : lineIntersection(p, aim, start, apex);
}

QPointF ZorvPerimeter::hexagonPerimeter(const Rect &r, QPointF p) {
    const QPointF c = r.center();
    const double x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
    // The slanted edges each take a quarter of the width, leaving a flat top and bottom of half
    // the width.
    const double k = 0.25 * r.width();
    if (withinRange(y0, p.y(), y1)) {
        double x;
        // Slides along the slanted edge at the point's height: with width 100, height 50 and the
        // point (-20, 10), x is 25 * (1 - 10 / 25) = 15.
        if (p.x() <= c.x())
            x = p.y() <= c.y() ? x0 + k * (1 - (p.y() - y0) / (c.y() - y0)) : x0 + k * (p.y() - c.y()) / (y1 - c.y());
        else
            x = p.y() <= c.y() ? (x1 - k) + k * (p.y() - y0) / (c.y() - y0) : x1 - k * (p.y() - c.y()) / (y1 - c.y());
        return {x, p.y()};
    }
    // Clamping keeps the result on the flat part: at width 100, a point above at x = 10 gets the
    // corner at x = 25.
    if (withinRange(x0, p.x(), x1))
        return {std::clamp(p.x(), x0 + k, x1 - k), p.y() <= c.y() ? y0 : y1};
    // Diagonally outside, the point's quadrant picks the slanted edge that the line to the centre
    // is crossed with.
    QPointF from, to;
    if (p.y() <= c.y()) {
        from = p.x() >= c.x() ? QPointF(x1 - k, y0) : QPointF(x0 + k, y0);
        to = p.x() >= c.x() ? QPointF(x1, c.y()) : QPointF(x0, c.y());
    } else {
        from = p.x() >= c.x() ? QPointF(x1, c.y()) : QPointF(x0 + k, y1);
        to = p.x() >= c.x() ? QPointF(x1 - k, y1) : QPointF(x0, c.y());
    }
    return lineIntersection(p, c, from, to);
}

QPointF ZorvPerimeter::cylinderPerimeter(const Rect &r, QPointF p) {
    // Half the height of each cap's ellipse, limited by the width: 100 by 50 gives 9, and 100 by
    // 200 gives 33.3 instead of 36.
    const double a = std::min(0.18 * r.height(), r.width() / 3);
    if (p.y() < r.top + a)
        return ellipsePerimeter(Rect{r.left, r.top, r.right, r.top + 2 * a}, p);
    if (p.y() > r.bottom - a)
        return ellipsePerimeter(Rect{r.left, r.bottom - 2 * a, r.right, r.bottom}, p);
    // Between the caps the sides are straight. At the height where a cap ends its ellipse is at
    // its widest, so the two parts join without a step.
    return {p.x() < r.center().x() ? r.left : r.right, std::clamp(p.y(), r.top + a, r.bottom - a)};
}

// Sides are split along the diagonals, not by distance to the edges. Around a 100 by 50 rectangle,
// a point 60 right of and 40 below the centre has angle 0.59 against a corner angle of 0.46, and
// so belongs to the bottom.
QString ZorvPerimeter::nearestSide(const Rect &r, QPointF p) {
    const QPointF c = r.center();
    if (std::abs(p.x() - c.x()) < kPerimeterEpsilon && std::abs(p.y() - c.y()) < kPerimeterEpsilon)
        return QStringLiteral("center");
    const double alpha = std::atan2(p.y() - c.y(), p.x() - c.x());
    const double t = std::atan2(r.height(), r.width());
    if (alpha < -kPi + t || alpha > kPi - t)
        return QStringLiteral("left");
    if (alpha < -t)
        return QStringLiteral("top");
    if (alpha < t)
        return QStringLiteral("right");
    return QStringLiteral("bottom");
}

} // namespace zorv::draw
