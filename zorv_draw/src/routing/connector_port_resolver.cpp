/*
 * Decides where a connector end meets its element: the point, the side, and the direction in which
 * the line leaves. resolve takes the side from the snap anchor if that names one, otherwise from
 * where the other end lies, and then either keeps the stored point or asks ZorvPerimeter for one
 * on the outline. Normals are unit vectors along an axis, with y growing downwards, or zero when
 * there is no direction.
 */
#include "zorv_draw/routing/connector_port_resolver.h"

#include "zorv_draw/routing/zorv_perimeter.h"

#include <cmath>

namespace zorv::draw {

namespace {

constexpr double kPortEpsilon = 0.0001;

// Any other name gives center, which covers the "center" that nearestSide returns for a point on
// the middle.
ConnectorSide sideNamed(const QString &name) {
    if (name == u"left")
        return ConnectorSide::left;
    if (name == u"right")
        return ConnectorSide::right;
    if (name == u"top")
        return ConnectorSide::top;
    if (name == u"bottom")
        return ConnectorSide::bottom;
    return ConnectorSide::center;
}

ConnectorSide nearestPortSide(const std::optional<Rect> &rect, QPointF otherPoint) {
    if (!rect)
        return ConnectorSide::free;
    return sideNamed(ZorvPerimeter::nearestSide(*rect, otherPoint));
}

// The corner's horizontal side when the other end lies at least as far away horizontally.
ConnectorSide cornerSide(const QString &anchor, QPointF endPoint, QPointF otherPoint) {
    const QPointF d = otherPoint - endPoint;
    // Distance picks only the axis; the corner picks the side on it. For topLeft with the other
    // end 100 to the right and 10 down, the result is left.
    const bool horizontal = std::abs(d.x()) >= std::abs(d.y());
    const bool left = anchor.endsWith(u"Left");
    const bool top = anchor.startsWith(u"top");
    if (horizontal)
        return left ? ConnectorSide::left : ConnectorSide::right;
    return top ? ConnectorSide::top : ConnectorSide::bottom;
}

// An anchor id that matches none of these names is treated like no anchor, and the nearest side is
// used.
ConnectorSide sideForAnchor(const std::optional<QString> &anchor, const std::optional<Rect> &rect, QPointF endPoint,
                            QPointF otherPoint) {
    if (anchor) {
        const QString &a = *anchor;
        if (a == u"left" || a == u"right" || a == u"top" || a == u"bottom")
            return sideNamed(a);
        if (a == u"topLeft" || a == u"bottomLeft" || a == u"topRight" || a == u"bottomRight")
            return cornerSide(a, endPoint, otherPoint);
        if (a == u"center")
            return ConnectorSide::center;
    }
    return nearestPortSide(rect, otherPoint);
}

// Points along the longer axis towards the other end, measured from the element's centre or,
// without a rectangle, from the port: a difference of (30, -40) gives (0, -1). A tie goes to the
// horizontal.
QPointF freeNormal(const std::optional<Rect> &rect, QPointF portPoint, QPointF otherPoint) {
    const QPointF origin = rect ? rect->center() : portPoint;
    const QPointF v = otherPoint - origin;
    if (std::sqrt(v.x() * v.x() + v.y() * v.y()) <= kPortEpsilon)
        return {0, 0};
    if (std::abs(v.x()) >= std::abs(v.y()))
        return {v.x() >= 0 ? 1.0 : -1.0, 0};
    return {0, v.y() >= 0 ? 1.0 : -1.0};
}

bool portRectHasArea(const Rect &r) {
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom) &&
           r.width() > 0 && r.height() > 0;
}

} // namespace

QPointF ConnectorPortResolver::normalForSide(ConnectorSide side, const std::optional<Rect> &rect, QPointF portPoint,
                                             QPointF otherPoint) {
    switch (side) {
    case ConnectorSide::left:
        return {-1, 0};
    case ConnectorSide::right:
        return {1, 0};
    case ConnectorSide::top:
        return {0, -1};
    case ConnectorSide::bottom:
        return {0, 1};
    case ConnectorSide::center:
    case ConnectorSide::free:
        break;
    }
    return freeNormal(rect, portPoint, otherPoint);
}

ConnectorPort ConnectorPortResolver::resolve(const std::optional<SnapBinding> &binding,
                                             const std::optional<Rect> &elementRect, const QString &direction,
                                             QPointF endPoint, const QString &shapeKind, QPointF otherPoint) const {
    // The projections divide by the half-width and half-height: no area, no outline.
    const std::optional<Rect> rect = elementRect && portRectHasArea(*elementRect) ? elementRect : std::nullopt;
    const std::optional<QString> anchor = binding ? std::optional<QString>(binding->anchorId) : std::nullopt;
    const bool centerAnchor = anchor && *anchor == u"center";
    ConnectorSide side = sideForAnchor(anchor, rect, endPoint, otherPoint);
    // A centre anchor on a rectangle keeps side center, and with it the stored point. Other shapes
    // get a real side, so the point moves to their outline.
    if (centerAnchor && rect && shapeKind != u"rectangle")
        side = nearestPortSide(rect, otherPoint);
    // A bound end with a side keeps its stored point exactly; only the normal is worked out.
    if (binding && side != ConnectorSide::center && !centerAnchor)
        return {endPoint, side, normalForSide(side, rect, endPoint, otherPoint), true};
    QPointF point = endPoint;
    // The outline is used only with a rectangle and a named side. Otherwise, for example when the
    // other end sits on the centre, the stored point stands.
    if (rect && side != ConnectorSide::center && side != ConnectorSide::free)
        point = ZorvPerimeter::computePerimeter(*rect, otherPoint, direction, shapeKind);
    return {point, side, normalForSide(side, rect, point, otherPoint), binding.has_value()};
}

} // namespace zorv::draw
