#pragma once
// World geometry of the whiteboard: doubles, x to the right, y downwards, angles in
// radians turning from +x towards +y.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <span>

namespace zorv::draw {

// A rectangle held by its four sides, so that what is read is written back unchanged.
struct Rect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    static Rect fromLTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
    static Rect fromCenter(QPointF c, double width, double height) {
        return {c.x() - width / 2, c.y() - height / 2, c.x() + width / 2, c.y() + height / 2};
    }
    static Rect fromQRectF(const QRectF &r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    QSizeF size() const { return {width(), height()}; }
    QPointF center() const { return {left + width() / 2, top + height() / 2}; }
    QPointF topLeft() const { return {left, top}; }
    QPointF topRight() const { return {right, top}; }
    QPointF bottomLeft() const { return {left, bottom}; }
    QPointF bottomRight() const { return {right, bottom}; }

    // True when a side does not lie beyond its opposite (also for a side that is not a number).
    bool isEmpty() const { return !(left < right) || !(top < bottom); }
    // Left and top edges inside, right and bottom edges outside.
    bool contains(QPointF p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    bool isZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }

    Rect inflate(double d) const { return {left - d, top - d, right + d, bottom + d}; }
    Rect deflate(double d) const { return inflate(-d); }
    Rect translate(QPointF o) const { return {left + o.x(), top + o.y(), right + o.x(), bottom + o.y()}; }
    Rect expandToInclude(const Rect &o) const;
    // Overlap with some area in common: touching edges do not count.
    bool overlaps(const Rect &o) const { return right > o.left && left < o.right && bottom > o.top && top < o.bottom; }

    QRectF toQRectF() const { return QRectF(QPointF(left, top), QPointF(right, bottom)); }

    bool operator==(const Rect &) const = default;
};

struct EdgeInsets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    static EdgeInsets all(double v) { return {v, v, v, v}; }
    EdgeInsets scaled(double f) const { return {left * f, top * f, right * f, bottom * f}; }
    Rect deflateRect(const Rect &r) const { return {r.left + left, r.top + top, r.right - right, r.bottom - bottom}; }
    bool operator==(const EdgeInsets &) const = default;
};

QPointF rotatePoint(QPointF point, QPointF center, double angle);
QPointF inverseRotatePoint(QPointF point, QPointF center, double angle);
QPointF scalePoint(QPointF point, QPointF anchor, double factor);
double distanceToSegment(QPointF point, QPointF a, QPointF b);
Rect normalizedRectFromPoints(QPointF a, QPointF b);
// The zero rectangle for no points.
Rect boundsForPoints(std::span<const QPointF> points);
// The rectangle itself for an angle of exactly 0, else the bounds of its turned corners.
Rect rotatedRectBounds(const Rect &rect, double angle);

double pointLength(QPointF p);
// distanceToSegment(point, a, b) <= tolerance, with a cheap rejection first.
bool isNearSegment(QPointF point, QPointF a, QPointF b, double tolerance);

} // namespace zorv::draw
