/*
 * Holds a stroke as a list of points plus one paint style, and answers bounds, hit and JSON
 * queries from them. The stored fields are not changed in place: moving and scaling edit a copy of
 * the point list and hand it to copyWith, which creates a new element under the same id. Each
 * point also carries pressure and timestamp, which geometry edits leave as they were.
 */
#include "zorv_draw/elements/path_element.h"

#include "../utils/json_access.h"

#include <cmath>

namespace zorv::draw {

Json PathPoint::toJson() const {
    Json j = json::objectWithRoom(4);
    json::put(j, "x", json::real(position.x()));
    json::put(j, "y", json::real(position.y()));
    json::put(j, "pressure", json::real(pressure));
    json::put(j, "timestamp", json::real(timestamp));
    return j;
}

PathElement::PathElement(QString id, Fields fields, ElementCommon common)
    : CanvasElement(std::move(id), std::move(common)), _f(std::move(fields)) {}

Rect PathElement::bounds() const {
    if (_f.points.isEmpty())
        return {};
    Rect r{_f.points[0].position.x(), _f.points[0].position.y(), _f.points[0].position.x(), _f.points[0].position.y()};
    for (const PathPoint &p : _f.points)
        r = r.expandToInclude({p.position.x(), p.position.y(), p.position.x(), p.position.y()});
    // Points describe the centre line, so half the stroke width is added: one point at (10, 10)
    // with width 4 gives 8 to 12 on both axes.
    return r.inflate(_f.style.strokeWidth / 2);
}

bool PathElement::hitTest(QPointF point, double tolerance) const {
    const double t = tolerance + _f.style.strokeWidth / 2;
    if (_f.points.isEmpty())
        return false;
    // A lone point has no segment, so the loop below would not run and a dot could not be hit.
    if (_f.points.size() == 1)
        return pointLength(point - _f.points[0].position) <= t;
    for (qsizetype i = 1; i < _f.points.size(); ++i) {
        if (isNearSegment(point, _f.points[i - 1].position, _f.points[i].position, t))
            return true;
    }
    return false;
}

ElementPtr PathElement::translate(QPointF offset) const {
    QList<PathPoint> moved = _f.points;
    for (PathPoint &p : moved)
        p.position += offset;
    return copyWith({.points = std::move(moved)});
}

ElementPtr PathElement::scaleElement(QPointF anchor, double factor) const {
    QList<PathPoint> scaled = _f.points;
    for (PathPoint &p : scaled)
        p.position = scalePoint(p.position, anchor, factor);
    PaintStyle style = _f.style;
    // The absolute value keeps the width from turning negative under a negative factor: width 2 at
    // factor -3 becomes 6.
    style.strokeWidth *= std::abs(factor);
    return copyWith({.points = std::move(scaled), .style = style});
}

Json PathElement::toJson() const {
    Json j = headerJson();
    Json points = Json::array();
    for (const PathPoint &p : _f.points)
        points.push_back(p.toJson());
    json::put(j, "points", std::move(points));
    json::put(j, "style", _f.style.toJson());
    return j;
}

std::shared_ptr<const PathElement> PathElement::copyWith(const Changes &c) const {
    Fields f = _f;
    if (c.points)
        f.points = *c.points;
    if (c.style)
        f.style = *c.style;
    return create(id(), std::move(f), changedCommon({c.layerId, c.zIndex, c.groupId}));
}

ElementPtr PathElement::copyWithCommon(const CommonChanges &c) const {
    return copyWith({.layerId = c.layerId, .zIndex = c.zIndex, .groupId = c.groupId});
}

} // namespace zorv::draw
