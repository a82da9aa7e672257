#pragma once
// A connector end as routing sees it: a point on the bound element's outline with an
// outward direction.
#include "zorv_draw/elements/snap_binding.h"
#include "zorv_draw/utils/geometry.h"

#include <optional>

namespace zorv::draw {

// free: an end with no element rectangle.
enum class ConnectorSide { left, right, top, bottom, center, free };

struct ConnectorPort {
    QPointF point;
    ConnectorSide side = ConnectorSide::free;
    // (−1, 0), (1, 0), (0, −1), (0, 1), or (0, 0) when no direction can be derived.
    QPointF normal;
    // Only the normals of bound ends reach the route engine.
    bool isBound = false;
};

class ConnectorPortResolver {
public:
    // A rectangle without area (or with sides that are not numbers) counts as none.
    ConnectorPort resolve(const std::optional<SnapBinding> &binding, const std::optional<Rect> &rect,
                          const QString &direction, QPointF endPoint, const QString &shapeKind, QPointF otherPoint) const;

    static QPointF normalForSide(ConnectorSide side, const std::optional<Rect> &rect, QPointF portPoint, QPointF otherPoint);
};

} // namespace zorv::draw
