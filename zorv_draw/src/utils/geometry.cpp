/*
 * Provides stateless helpers for points, segments and rectangles. isNearSegment is a cheap test in
 * front of distanceToSegment, and rotatedRectBounds turns the four corners with rotatePoint and
 * takes their bounds with boundsForPoints.
 */
#include "zorv_draw/utils/geometry.h"

#include <algorithm>
#include <cmath>

namespace zorv::draw {

Rect Rect::expandToInclude(const Rect &o) const {
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

// The angle is in radians. With y growing downwards a positive angle turns clockwise on screen:
// (1, 0) turned by a quarter around the origin becomes (0, 1).
QPointF rotatePoint(QPointF point, QPointF center, double angle) {
    const double dx = point.x() - center.x();
    const double dy = point.y() - center.y();
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {center.x() + dx * c - dy * s, center.y() + dx * s + dy * c};
}

QPointF inverseRotatePoint(QPointF point, QPointF center, double angle) { return rotatePoint(point, center, -angle); }

QPointF scalePoint(QPointF point, QPointF anchor, double factor) { return anchor + (point - anchor) * factor; }

// sqrt rather than hypot: hit tests call this in loops, and a square that overflows to
// infinity still compares as far away.
double pointLength(QPointF p) { return std::sqrt(p.x() * p.x() + p.y() * p.y()); }

bool isNearSegment(QPointF point, QPointF a, QPointF b, double tolerance) {
    // Outside the segment's box grown by the tolerance: too far, without a square root.
    if (point.x() < std::min(a.x(), b.x()) - tolerance || point.x() > std::max(a.x(), b.x()) + tolerance ||
        point.y() < std::min(a.y(), b.y()) - tolerance || point.y() > std::max(a.y(), b.y()) + tolerance)
        return false;
    return distanceToSegment(point, a, b) <= tolerance;
}

double distanceToSegment(QPointF point, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double dd = d.x() * d.x() + d.y() * d.y();
    // Both ends coincide, so the division below would be 0 / 0; the distance to that one point is
    // the answer.
    if (dd == 0)
        return pointLength(point - a);
    const QPointF ap = point - a;
    // s is how far along the segment the nearest point lies, 0 at a and 1 at b. Clamping makes a
    // point past an end measure to that end: for a segment from (0, 0) to (10, 0) and the point
    // (13, 4), s drops from 1.3 to 1 and the distance is 5.
    const double s = std::clamp((ap.x() * d.x() + ap.y() * d.y()) / dd, 0.0, 1.0);
    return pointLength(point - (a + d * s));
}

Rect normalizedRectFromPoints(QPointF a, QPointF b) {
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y())};
}

Rect boundsForPoints(std::span<const QPointF> points) {
    // The bounds start from the first point, so an empty list has to leave before it is read.
    if (points.empty())
        return {};
    Rect r{points[0].x(), points[0].y(), points[0].x(), points[0].y()};
    for (const QPointF &p : points.subspan(1)) {
        r.left = std::min(r.left, p.x());
        r.top = std::min(r.top, p.y());
        r.right = std::max(r.right, p.x());
        r.bottom = std::max(r.bottom, p.y());
    }
    return r;
}

// Gives the upright box around the turned rectangle, not the turned rectangle itself: one 4 wide
// and 2 high, turned by a quarter, gives a box 2 wide and 4 high around the same centre.
Rect rotatedRectBounds(const Rect &rect, double angle) {
    // Without a turn the sides come back exactly as they were, free of rounding from sine and
    // cosine.
    if (angle == 0)
        return rect;
    const QPointF c = rect.center();
    const QPointF corners[4] = {rotatePoint(rect.topLeft(), c, angle), rotatePoint(rect.topRight(), c, angle),
                                rotatePoint(rect.bottomRight(), c, angle), rotatePoint(rect.bottomLeft(), c, angle)};
    return boundsForPoints(corners);
}

} // namespace zorv::draw
