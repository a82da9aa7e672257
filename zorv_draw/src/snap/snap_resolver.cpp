/*
 * Finds the anchor point of a board's elements that lies nearest to a world position, within a
 * threshold that shrinks in world units as the zoom grows. ElementAnchors gives an element a
 * bounding box and a walk over its points, so that resolve can drop distant elements by the box
 * before it measures points. Visitors return false to stop, and that answer is passed up through
 * the nested walks. LayerStates remembers the last layer's answer within one pass, while stencil
 * shapes keep their points on the element until the registry's generation changes.
 */
#include "zorv_draw/snap/snap_resolver.h"

#include "zorv_draw/canvas/canvas_board.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_definition.h"
#include "zorv_draw/elements/shape_elements.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace zorv::draw {

namespace {

using AnchorVisitor = FunctionRef<bool(const QString &anchorId, QPointF position)>;

// Walks half of the total length along the segments and interpolates inside the one that reaches
// it. For (0,0), (10,0), (10,30) the total is 40 and half is 20; the first segment covers 10, so
// the result lies (20 - 10) / 30 along the second, at (10,10). The list must not be empty.
QPointF polylineMidpoint(const QList<QPointF> &points) {
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        total += pointLength(points[i] - points[i - 1]);
    // Written as a negation so that a total that is not a number leaves here too. With all points
    // in one place the loop below would divide zero by zero.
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

// Stops at the first refusal, since && skips the calls after it. The ids are built once and shared
// by all later calls.
bool visitConnector(QPointF start, QPointF end, QPointF midpoint, AnchorVisitor visit) {
    static const QString startId = QStringLiteral("start");
    static const QString endId = QStringLiteral("end");
    static const QString midpointId = QStringLiteral("midpoint");
    return visit(startId, start) && visit(endId, end) && visit(midpointId, midpoint);
}

// A box without area offers no anchors but still answers true, because false would tell the caller
// to end its whole walk.
bool visitBoxAnchors(const Rect &b, AnchorVisitor visit) {
    if (b.width() <= 0 || b.height() <= 0)
        return true;
    static const QString names[9] = {QStringLiteral("center"),   QStringLiteral("top"),         QStringLiteral("right"),
                                     QStringLiteral("bottom"),   QStringLiteral("left"),        QStringLiteral("topLeft"),
                                     QStringLiteral("topRight"), QStringLiteral("bottomRight"), QStringLiteral("bottomLeft")};
    const QPointF c = b.center();
    // Runs parallel to names, so an entry moved in one array must move in the other. A box from
    // (0,0) to (10,4) has its center at (5,2), top at (5,0) and right at (10,2).
    const QPointF positions[9] = {c,           {c.x(), b.top},  {b.right, c.y()}, {c.x(), b.bottom}, {b.left, c.y()},
                                  b.topLeft(), b.topRight(),    b.bottomRight(),  b.bottomLeft()};
    for (int i = 0; i < 9; ++i) {
        if (!visit(names[i], positions[i]))
            return false;
    }
    return true;
}

// A stencil shape's connection points as snap points, kept on the immutable element (read
// on the UI thread, like every element cache) until the shape registry changes.
struct ShapeSnapPoints {
    // The registry's generation when the points were made; any other current value makes them
    // stale.
    quint64 generation = 0;
    QList<ShapeConnectionPoint> points;
    Rect box; // holds every point
};

// The definition answers in the unrotated, unflipped rectangle: the points are mirrored
// and turned about its centre as the shape is painted.
const ShapeSnapPoints &shapeSnapPoints(const DrawioShapeElement &shape) {
    // Comes before the generation is read and the definition looked up, so that both see the
    // registered shapes.
    ensureDrawioShapeDefinitionsRegistered();
    // The slot has no type of its own, and the cast below relies on a ShapeSnapPoints being the
    // one thing stored in it.
    std::shared_ptr<void> &slot = shape.snapCacheSlot().value;
    const quint64 generation = ShapeDefinitionRegistry::generation();
    if (const auto *cached = static_cast<const ShapeSnapPoints *>(slot.get()); cached && cached->generation == generation)
        return *cached;
    auto made = std::make_shared<ShapeSnapPoints>();
    made->generation = generation;
    const ShapeDefinitionPtr definition = ShapeDefinitionRegistry::definitionFor(shape.shapeKey());
    const Rect &rect = shape.rect();
    const QPointF c = rect.center();
    const bool flipH = shape.flipH();
    const bool flipV = shape.flipV();
    const double rotation = shape.rotation();
    made->points = definition->connectionPointsFor(rect, shape.properties());
    std::vector<QPointF> positions;
    positions.reserve(std::size_t(made->points.size()));
    for (ShapeConnectionPoint &p : made->points) {
        // Mirrors about the centre: with the centre at x = 50, a point at 20 goes to 80. Both
        // flips must come before the turn; done after it, one flip alone would make the shape's
        // points turn the opposite way.
        if (flipH)
            p.position.setX(2 * c.x() - p.position.x());
        if (flipV)
            p.position.setY(2 * c.y() - p.position.y());
        if (rotation != 0)
            p.position = rotatePoint(p.position, c, rotation);
        positions.push_back(p.position);
    }
    // Taken from the final positions and not from the rectangle, so that distanceFrom holds for
    // points that were flipped and turned.
    made->box = boundsForPoints(positions);
    // The slot now owns the points. The returned reference lasts until a later call replaces them
    // for a new generation.
    slot = made;
    return *made;
}

// An element's snap points and a box that holds them all, so that an element far from the
// pointer is passed over without making its points.
class ElementAnchors {
public:
    // By the type key rather than dynamic_cast, which compares type names here; the type
    // check after it is cheap for the kind itself and keeps an unknown element that carries
    // such a key from being taken for one.
    explicit ElementAnchors(const CanvasElement &element) {
        const QString type = element.type();
        if (type == u"polyline" && typeid(element) == typeid(PolylineElement)) {
            _polyline = static_cast<const PolylineElement *>(&element);
            const QList<QPointF> &points = _polyline->points();
            // Fewer than two points make no line. This also guards the first() and last() calls in
            // visit.
            _empty = points.size() < 2;
            if (!_empty)
                _box = boundsForPoints(std::span(points.constData(), std::size_t(points.size())));
        } else if (type == u"line" && typeid(element) == typeid(LineElement)) {
            const auto &line = static_cast<const LineElement &>(element);
            setEnds(line.start(), line.end());
        } else if (type == u"arrow" && typeid(element) == typeid(ArrowElement)) {
            const auto &arrow = static_cast<const ArrowElement &>(element);
            setEnds(arrow.start(), arrow.end());
        } else if (type == u"drawioShape" && typeid(element) == typeid(DrawioShapeElement)) {
            _shape = &shapeSnapPoints(static_cast<const DrawioShapeElement &>(element));
            _empty = _shape->points.isEmpty();
            _box = _shape->box;
        } else {
            // An element of any other kind is treated as its bounds, with the nine box anchors.
            _box = element.bounds();
            _isBox = true;
            _empty = _box.width() <= 0 || _box.height() <= 0;
        }
    }

    bool empty() const { return _empty; }
    // Every point lies at least this far from p.
    double distanceFrom(QPointF p) const {
        // Zero when p is within the box's horizontal span, else the gap to the nearer side. For a
        // box from 0 to 10 and p at 13 this is max(-13, 0, 3) = 3.
        const double dx = std::max({_box.left - p.x(), 0.0, p.x() - _box.right});
        const double dy = std::max({_box.top - p.y(), 0.0, p.y() - _box.bottom});
        return std::sqrt(dx * dx + dy * dy);
    }

    // False means that the visitor stopped the walk; an element without points answers true, so
    // the next one still gets its turn.
    bool visit(AnchorVisitor visit) const {
        if (_empty)
            return true;
        if (_polyline) {
            const QList<QPointF> &points = _polyline->points();
            return visitConnector(points.first(), points.last(), polylineMidpoint(points), visit);
        }
        if (_shape) {
            for (const ShapeConnectionPoint &p : _shape->points) {
                if (!visit(p.name, p.position))
                    return false;
            }
            return true;
        }
        if (_isBox)
            return visitBoxAnchors(_box, visit);
        return visitConnector(_start, _end, (_start + _end) / 2, visit);
    }

private:
    // Sets _empty by hand instead of judging it by the box: a horizontal line has a box of no
    // height and still has three anchors.
    void setEnds(QPointF a, QPointF b) {
        _start = a;
        _end = b;
        _box = normalizedRectFromPoints(a, b);
        _empty = false;
    }

    // Borrowed from the element, like _shape, which points into its cache slot; this object must
    // not outlive the element.
    const PolylineElement *_polyline = nullptr;
    const ShapeSnapPoints *_shape = nullptr;
    QPointF _start;
    QPointF _end;
    Rect _box;
    bool _isBox = false;
    bool _empty = true;
};

bool visitAnchors(const CanvasElement &element, AnchorVisitor visit) { return ElementAnchors(element).visit(visit); }

// The layer answers of the last layer asked about: neighbouring elements mostly share one.
class LayerStates {
public:
    explicit LayerStates(const CanvasBoard &board) : _board(board) {}
    bool offersPoints(const QString &layerId) {
        // Without _known, a first id equal to the initial _layerId would be answered without
        // asking the board.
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

// Walks the visible, unlocked and not excluded elements in board order until the visitor returns
// false.
template <typename Visit>
void forEachOfferingElement(const CanvasBoard &board, const QSet<QString> &excluded, Visit &&visit) {
    // A list of its own, so that the loop does not depend on the board's list staying unchanged
    // while the visitor runs.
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

// A threshold of 8 is 4 world units at zoom 2, and 80000 at zoom 0. The constant must stay the
// first argument: std::max returns the first one when the comparison with a NaN fails.
double SnapSettings::worldThreshold(double zoom) const {
    // A zoom that is not a number counts as the smallest.
    return threshold / std::max(0.0001, std::abs(zoom));
}

// Asks neither for visibility nor for the layer; the two board-wide methods do that.
void SnapResolver::pointsForElement(const CanvasElement &element, FunctionRef<bool(const SnapPoint &)> visit) {
    visitAnchors(element, [&](const QString &anchorId, QPointF position) {
        return visit(SnapPoint{element.id(), anchorId, position});
    });
}

// A false from visit ends the element's points and then the walk over the board, since the inner
// answer is returned to the outer loop.
void SnapResolver::snapPoints(const CanvasBoard &board, const QSet<QString> &excludeElementIds,
                              FunctionRef<bool(const SnapPoint &)> visit) const {
    forEachOfferingElement(board, excludeElementIds, [&](const CanvasElement &e) {
        return visitAnchors(e, [&](const QString &anchorId, QPointF position) {
            return visit(SnapPoint{e.id(), anchorId, position});
        });
    });
}

// Gives the nearest point at a distance of at most r, or none. Of equally near points the first
// met wins, in board order and then in the element's anchor order.
std::optional<SnapResult> SnapResolver::resolve(const CanvasBoard &board, QPointF worldPoint, double zoom,
                                                const QSet<QString> &excludeElementIds) const {
    const double r = _settings.worldThreshold(zoom);
    // A box farther than this holds no point within reach, whatever the rounding.
    const double reach = r * (1 + 1e-12) + 1e-9;
    bool found = false;
    QString bestElementId;
    QString bestAnchor;
    QPointF bestPosition;
    double bestDistance = 0;
    const QList<ElementPtr> elements = board.elements();
    LayerStates layers(board);
    for (const ElementPtr &e : elements) {
        if (!e->visible() || !layers.offersPoints(e->layerId()))
            continue;
        const ElementAnchors anchors(*e);
        if (anchors.empty() || anchors.distanceFrom(worldPoint) > reach)
            continue;
        // Asked after the box test, so that the set is searched just for elements near the
        // pointer.
        if (!excludeElementIds.isEmpty() && excludeElementIds.contains(e->id()))
            continue;
        anchors.visit([&](const QString &anchorId, QPointF position) {
            const double d = pointLength(position - worldPoint);
            // Also passes over distances that are not numbers.
            if (!(d <= r))
                return true;
            // The strict comparison keeps the earlier of two equal distances.
            if (!found || d < bestDistance) {
                found = true;
                bestElementId = e->id();
                bestAnchor = anchorId;
                bestPosition = position;
                bestDistance = d;
            }
            // Goes on even after a hit, because a later anchor may be nearer.
            return true;
        });
    }
    if (!found)
        return std::nullopt;
    return SnapResult{SnapPoint{bestElementId, bestAnchor, bestPosition}, bestDistance};
}

} // namespace zorv::draw
