#pragma once
// Where a shape's outline meets the way towards another point, per shape kind.
#include "zorv_draw/utils/geometry.h"

#include <QString>

namespace zorv::draw {

class ZorvPerimeter {
public:
    // By shape kind: ellipse ("ellipse", "circle", "doubleEllipse"), diamond ("diamond",
    // "rhombus"), triangle, hexagon, cylinder ("cylinder", "cylinder3"), else the rectangle.
    // A rectangle without width or height (or with sides that are not numbers) has no
    // outline to project onto: the next point is clamped into it instead.
    static QPointF computePerimeter(const Rect &rect, QPointF next, const QString &direction, const QString &shapeKind);

    // The projections divide by the half-width and half-height: the rectangle must have area.
    static QPointF rectanglePerimeter(const Rect &rect, QPointF next);
    static QPointF ellipsePerimeter(const Rect &rect, QPointF next);
    static QPointF diamondPerimeter(const Rect &rect, QPointF next);
    // Direction "north", "south", "west" or anything else (east): where the apex points.
    static QPointF trianglePerimeter(const Rect &rect, QPointF next, const QString &direction);
    // The flat-topped hexagon.
    static QPointF hexagonPerimeter(const Rect &rect, QPointF next);
    static QPointF cylinderPerimeter(const Rect &rect, QPointF next);

    // "left", "right", "top", "bottom", or "center" for a point at the centre.
    static QString nearestSide(const Rect &rect, QPointF point);
    // The unbounded lines p1–p2 and p3–p4 meet here; the middle of p1 and p2 when parallel.
    static QPointF lineIntersection(QPointF p1, QPointF p2, QPointF p3, QPointF p4);
};

} // namespace zorv::draw
