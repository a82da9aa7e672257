#pragma once
// Connection points that the shape sets share: polygon vertices and edge midpoints, the
// four sides of an ellipse, the header and body lines of a swimlane.
#include "zorv_draw/elements/shape_definition.h"

#include <span>

namespace zorv::draw::ShapeConnectionPoints {

// "center" at the centre of the vertices' bounds, then per vertex i "vertex<i>" (corner)
// and "edge<i>" (edge) halfway to the next vertex, the last edge closing the polygon.
QList<ShapeConnectionPoint> polygon(std::span<const QPointF> points);
// "center", then "top", "right", "bottom", "left" at the middles of the sides; none for
// an empty rectangle.
QList<ShapeConnectionPoint> ellipse(const Rect &rect);
// The nine default points, then "headerCenter", "headerLeft", "headerRight" on the middle
// line of the header and "bodyCenter", "bodyLeft", "bodyRight" on that of the body (the
// header height clamped to the rectangle); none for an empty rectangle.
QList<ShapeConnectionPoint> swimlane(const Rect &rect, double headerHeight);

} // namespace zorv::draw::ShapeConnectionPoints
