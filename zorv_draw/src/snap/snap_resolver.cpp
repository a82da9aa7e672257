#include "zorv_draw/snap/snap_resolver.h"

#include "zorv_draw/canvas/canvas_board.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_definition.h"
#include "zorv_draw/elements/shape_elements.h"

#include <algorithm>
#include <cmath>

namespace zorv::draw {

namespace {

using AnchorVisitor = FunctionRef<bool(const QString &anchorId, QPointF position)>;

QPointF polylineMidpoint(const QList<QPointF> &points) {
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        total += pointLength(points[i] - points[i - 1]);
    if (!(total > 0))
        return points.first();
    const double half = total / 2;
    double covered = 0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const double d = pointLength(points[i] - points[i - 1]);
        if (covered + d >= half)
            return points[i - 1] + (points[i] - points[i - 1]) * ((half - covered) / d);
        covered += d;
    }
    return points.last();
}

bool visitConnector(QPointF start, QPointF end, QPointF midpoint, AnchorVisitor visit) {
    static const QString startId = QStringLiteral("start");
    static const QString endId = QStringLiteral("end");
    static const QString midpointId = QStringLiteral("midpoint");
    return visit(startId, start) && visit(endId, end) && visit(midpointId, midpoint);
}

bool visitBoxAnchors(const Rect &b, AnchorVisitor visit) {
    if (b.width() <= 0 || b.height() <= 0)
        return true;
    static const QString names[9] = {QStringLiteral("center"),   QStringLiteral("top"),         QStringLiteral("right"),
                                     QStringLiteral("bottom"),   QStringLiteral("left"),        QStringLiteral("topLeft"),
                                     QStringLiteral("topRight"), QStringLiteral("bottomRight"), QStringLiteral("bottomLeft")};
    const QPointF c = b.center();
    const QPointF positions[9] = {c,           {c.x(), b.top},  {b.right, c.y()}, {c.x(), b.bottom}, {b.left, c.y()},
                                  b.topLeft(), b.topRight(),    b.bottomRight(),  b.bottomLeft()};
    for (int i = 0; i < 9; ++i) {
        if (!visit(names[i], positions[i]))
            return false;
    }
    return true;
}

// The definition answers in the unrotated, unflipped rectangle: the points are mirrored
// and turned about its centre as the shape is painted.
bool visitShapeConnectionPoints(const DrawioShapeElement &shape, AnchorVisitor visit) {
    ensureDrawioShapeDefinitionsRegistered();
    const ShapeDefinitionPtr definition = ShapeDefinitionRegistry::definitionFor(shape.shapeKey());
    const Rect &rect = shape.rect();
    const QPointF c = rect.center();
    const bool flipH = shape.flipH();
    const bool flipV = shape.flipV();
    const double rotation = shape.rotation();
    for (const ShapeConnectionPoint &p : definition->connectionPointsFor(rect, shape.properties())) {
        QPointF position = p.position;
        if (flipH)
            position.setX(2 * c.x() - position.x());
        if (flipV)
            position.setY(2 * c.y() - position.y());
        if (rotation != 0)
            position = rotatePoint(position, c, rotation);
        if (!visit(p.name, position))
            return false;
    }
    return true;
}

bool visitAnchors(const CanvasElement &element, AnchorVisitor visit) {
    if (const auto *polyline = element.as<PolylineElement>()) {
        const QList<QPointF> &points = polyline->points();
        if (points.size() < 2)
            return true;
        return visitConnector(points.first(), points.last(), polylineMidpoint(points), visit);
    }
    if (const auto *line = element.as<LineElement>())
        return visitConnector(line->start(), line->end(), (line->start() + line->end()) / 2, visit);
    if (const auto *arrow = element.as<ArrowElement>())
        return visitConnector(arrow->start(), arrow->end(), (arrow->start() + arrow->end()) / 2, visit);
    if (const auto *shape = element.as<DrawioShapeElement>())
        return visitShapeConnectionPoints(*shape, visit);
    return visitBoxAnchors(element.bounds(), visit);
}

// The layer answers of the last layer asked about: neighbouring elements mostly share one.
class LayerStates {
public:
    explicit LayerStates(const CanvasBoard &board) : _board(board) {}
    bool offersPoints(const QString &layerId) {
        if (!_known || layerId != _layerId) {
            _layerId = layerId;
            _offers = _board.isLayerVisible(layerId) && !_board.isLayerLocked(layerId);
            _known = true;
        }
        return _offers;
    }

private:
    const CanvasBoard &_board;
    QString _layerId;
    bool _offers = false;
    bool _known = false;
};

template <typename Visit>
void forEachOfferingElement(const CanvasBoard &board, const QSet<QString> &excluded, Visit &&visit) {
    const QList<ElementPtr> elements = board.elements();
    LayerStates layers(board);
    for (const ElementPtr &e : elements) {
        if (!e->visible() || !layers.offersPoints(e->layerId()) || (!excluded.isEmpty() && excluded.contains(e->id())))
            continue;
        if (!visit(*e))
            return;
    }
}

} // namespace

double SnapSettings::worldThreshold(double zoom) const {
    // A zoom that is not a number counts as the smallest.
    return threshold / std::max(0.0001, std::abs(zoom));
}

void SnapResolver::pointsForElement(const CanvasElement &element, FunctionRef<bool(const SnapPoint &)> visit) {
    visitAnchors(element, [&](const QString &anchorId, QPointF position) {
        return visit(SnapPoint{element.id(), anchorId, position});
    });
}

void SnapResolver::snapPoints(const CanvasBoard &board, const QSet<QString> &excludeElementIds,
                              FunctionRef<bool(const SnapPoint &)> visit) const {
    forEachOfferingElement(board, excludeElementIds, [&](const CanvasElement &e) {
        return visitAnchors(e, [&](const QString &anchorId, QPointF position) {
            return visit(SnapPoint{e.id(), anchorId, position});
        });
    });
}

std::optional<SnapResult> SnapResolver::resolve(const CanvasBoard &board, QPointF worldPoint, double zoom,
                                                const QSet<QString> &excludeElementIds) const {
    const double r = _settings.worldThreshold(zoom);
    bool found = false;
    QString bestElementId;
    QString bestAnchor;
    QPointF bestPosition;
    double bestDistance = 0;
    forEachOfferingElement(board, excludeElementIds, [&](const CanvasElement &e) {
        visitAnchors(e, [&](const QString &anchorId, QPointF position) {
            const double d = pointLength(position - worldPoint);
            // Also passes over distances that are not numbers.
            if (!(d <= r))
                return true;
            if (!found || d < bestDistance) {
                found = true;
                bestElementId = e.id();
                bestAnchor = anchorId;
                bestPosition = position;
                bestDistance = d;
            }
            return true;
        });
        return true;
    });
    if (!found)
        return std::nullopt;
    return SnapResult{SnapPoint{bestElementId, bestAnchor, bestPosition}, bestDistance};
}

} // namespace zorv::draw
