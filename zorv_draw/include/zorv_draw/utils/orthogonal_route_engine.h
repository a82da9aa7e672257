#pragma once
// Orthogonal routes for connectors: every segment horizontal or vertical, leaving and
// entering the end shapes in their preferred directions, clear of obstacles, with few
// bends and, when there was a route before, close to it. Pure geometry; no state.
#include "zorv_draw/utils/geometry.h"

#include <QList>

#include <optional>

namespace zorv::draw {

struct OrthogonalRouteRequest {
    QPointF start;
    QPointF end;
    // Bounds of the elements to avoid.
    QList<Rect> obstacles;
    // The shapes at the ends, not inflated.
    std::optional<Rect> startRect;
    std::optional<Rect> endRect;
    // Outward directions at the ends.
    std::optional<QPointF> startDirection;
    std::optional<QPointF> endDirection;
    QPointF preferredStartPoint;
    QPointF preferredEndPoint;
    // Empty when the connector had no route.
    QList<QPointF> previousRoute;
    double searchMargin = 320;
    int maxObstacles = 64;
    int maxLanesPerAxis = 32;
};

class OrthogonalRouteEngine {
public:
    // From start to end; [start, end] when no route has a finite score or an end is not a
    // finite point.
    static QList<QPointF> route(const OrthogonalRouteRequest &request);
    static double distanceToSegment(QPointF point, QPointF a, QPointF b);
};

} // namespace zorv::draw
