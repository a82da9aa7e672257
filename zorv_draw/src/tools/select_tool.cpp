/*
 * Handles selecting, moving, resizing, rotating and connector editing. A press asks findTarget
 * what lies under the pointer, keeps a snapshot of the elements concerned and raises a mode flag;
 * moves follow that flag and change the elements live; the release compares them with the
 * snapshot, records at most one command and clears the gesture through cancel. Scaling,
 * stretching, rotating and polyline point or segment drags are recomputed from the snapshot on
 * each move, so rounding errors do not add up.
 */
#include "zorv_draw/tools/select_tool.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorv_draw/history/canvas_command.h"
#include "zorv_draw/layers/layer_manager.h"

#include <algorithm>
#include <cmath>

namespace zorv::draw {

QPointF resizeHandlePoint(ResizeHandle h, const Rect &r) {
    const QPointF c = r.center();
    switch (h) {
    case ResizeHandle::topLeft: return r.topLeft();
    case ResizeHandle::topRight: return r.topRight();
    case ResizeHandle::bottomLeft: return r.bottomLeft();
    case ResizeHandle::bottomRight: return r.bottomRight();
    case ResizeHandle::top: return {c.x(), r.top};
    case ResizeHandle::bottom: return {c.x(), r.bottom};
    case ResizeHandle::left: return {r.left, c.y()};
    case ResizeHandle::right: return {r.right, c.y()};
    }
    return c;
}

// Gives the point opposite the handle, which is the one that has to stay put while the handle is
// dragged. For an edge handle it is the middle of the opposite edge.
QPointF resizeHandleAnchor(ResizeHandle h, const Rect &r) {
    const QPointF c = r.center();
    switch (h) {
    case ResizeHandle::topLeft: return r.bottomRight();
    case ResizeHandle::topRight: return r.bottomLeft();
    case ResizeHandle::bottomLeft: return r.topRight();
    case ResizeHandle::bottomRight: return r.topLeft();
    case ResizeHandle::top: return {c.x(), r.bottom};
    case ResizeHandle::bottom: return {c.x(), r.top};
    case ResizeHandle::left: return {r.right, c.y()};
    case ResizeHandle::right: return {r.left, c.y()};
    }
    return c;
}

namespace {

// World units. Coordinates closer than this count as equal, so that rounding does not make a
// straight segment look slanted.
constexpr double kSelectEpsilon = 1e-4;

double selectDistance(QPointF a, QPointF b) { return pointLength(a - b); }
double selectDot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }
bool selectHorizontal(QPointF a, QPointF b) { return std::abs(a.y() - b.y()) < kSelectEpsilon; }
bool selectVertical(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < kSelectEpsilon; }

// The rectangle of a box element before its rotation.
Rect selectOwnRect(const CanvasElement &e) {
    if (const auto *t = e.as<TextElement>())
        return t->localBounds();
    if (const auto *r = e.as<RectElement>())
        return r->rect();
    if (const auto *i = e.as<ImageElement>())
        return i->rect();
    if (const auto *el = e.as<EllipseElement>())
        return el->rect();
    if (const auto *d = e.as<DrawioShapeElement>())
        return d->rect();
    // Kinds outside the five box kinds have no rectangle of their own, so their bounds stand in
    // for it.
    return e.bounds();
}

// A local point of a text element in the world: turned about its box centre.
QPointF selectTextLocalToWorld(const TextElement &t, QPointF p) {
    return t.rotation() != 0 ? rotatePoint(p, t.localBounds().center(), t.rotation()) : p;
}

// Shifts the resized text so that its anchor is where it was in the world. Text turns about the
// centre of its box, and a new size moves that centre, so a rotated text would otherwise wander
// while it is resized. Needs a non-null after.
std::shared_ptr<const TextElement> selectPinTextAnchor(const TextElement &before, const std::shared_ptr<const TextElement> &after,
                                                       ResizeHandle h) {
    const QPointF wa = selectTextLocalToWorld(before, resizeHandleAnchor(h, before.localBounds()));
    const QPointF wb = selectTextLocalToWorld(*after, resizeHandleAnchor(h, after->localBounds()));
    return elementCast<TextElement>(after->translate(wa - wb));
}

// Compares the serialized form, which catches changes that leave the bounds alone, such as a new
// control point. Both pointers must be set.
bool selectSameJson(const ElementPtr &a, const ElementPtr &b) { return a->toJson().dump() == b->toJson().dump(); }

// False when either is null, so one call covers both an element that has gone and one replaced by
// another type during the drag.
bool selectSameKind(const ElementPtr &a, const ElementPtr &b) { return a && b && typeid(*a) == typeid(*b); }

// The two ends and the points of a connector kind.
struct SelectConnectorEnds {
    QPointF start;
    QPointF end;
};
std::optional<SelectConnectorEnds> selectConnectorEnds(const CanvasElement &e) {
    if (const auto *l = e.as<LineElement>())
        return SelectConnectorEnds{l->start(), l->end()};
    if (const auto *c = e.as<CurveElement>())
        return SelectConnectorEnds{c->start(), c->end()};
    if (const auto *p = e.as<PolylineElement>())
        return SelectConnectorEnds{p->start(), p->end()};
    if (const auto *a = e.as<ArrowElement>())
        return SelectConnectorEnds{a->start(), a->end()};
    return std::nullopt;
}

Nullable<SnapBinding> selectBindingChange(const std::optional<SnapBinding> &binding) {
    // An absent binding becomes an explicit clear instead of an unset field, so an end dragged
    // away from its target loses the old binding.
    return binding ? Nullable<SnapBinding>(*binding) : cleared<SnapBinding>();
}

QList<QPointF> selectReplaceDraggedEndpoint(LineEndpoint endpoint, const PolylineElement &polyline, QPointF q) {
    QList<QPointF> points = polyline.points();
    if (points.isEmpty())
        return points;
    if (endpoint == LineEndpoint::start)
        points.first() = q;
    else
        points.last() = q;
    return SelectTool::simplifyPolylinePoints(points);
}

// Moves one end of a polyline and keeps its first or last segment orthogonal.
std::shared_ptr<const PolylineElement> selectApplyToPolylineLocally(LineEndpoint endpoint, const PolylineElement &polyline,
                                                                    QPointF q, const std::optional<SnapBinding> &binding) {
    QList<QPointF> points = polyline.points();
    if (points.size() < 2)
        return elementCast<PolylineElement>(polyline.self());
    if (endpoint == LineEndpoint::start) {
        const QPointF first = points[0];
        const QPointF n = points[1];
        points[0] = q;
        // The neighbour follows the moved end on one axis. With (0, 0), (10, 0), (10, 10) and the
        // start dragged to (0, 5), the first segment is horizontal, so the neighbour becomes (10,
        // 5). A first segment that is not horizontal comes out vertical.
        points[1] = selectHorizontal(n, first) ? QPointF(n.x(), q.y()) : QPointF(q.x(), n.y());
    } else {
        const qsizetype last = points.size() - 1;
        const QPointF end = points[last];
        const QPointF n = points[last - 1];
        points[last] = q;
        points[last - 1] = selectHorizontal(n, end) ? QPointF(n.x(), q.y()) : QPointF(q.x(), n.y());
    }
    points = SelectTool::simplifyPolylinePoints(points);
    PolylineElement::Changes c{.points = points};
    if (endpoint == LineEndpoint::start)
        c.startBinding = selectBindingChange(binding);
    else
        c.endBinding = selectBindingChange(binding);
    return polyline.copyWith(c);
}

} // namespace

// ---- geometry ----

bool SelectTool::isBoxElement(const CanvasElement &e) {
    // These kinds have a rectangle and a rotation. They get edge handles as well as corners; for
    // all others only the corner handles are tested and the rotation counts as 0.
    return e.as<TextElement>() || e.as<RectElement>() || e.as<ImageElement>() || e.as<EllipseElement>() ||
           e.as<DrawioShapeElement>();
}

double SelectTool::rotationOf(const CanvasElement &e) { return isBoxElement(e) ? e.rotation() : 0; }

QPointF SelectTool::centerOf(const CanvasElement &e) { return selectOwnRect(e).center(); }

Rect SelectTool::localRectPadded(const CanvasElement &e, double amount) {
    if (const auto *t = e.as<TextElement>())
        return t->localBounds().inflate(amount);
    if (const auto *i = e.as<ImageElement>())
        return i->rect().inflate(amount);
    // Half the stroke lies outside the rectangle, so outlined shapes grow by that much and the
    // handles sit on the visible edge.
    if (const auto *r = e.as<RectElement>())
        return r->rect().inflate(amount + r->strokeStyle().strokeWidth / 2);
    if (const auto *el = e.as<EllipseElement>())
        return el->rect().inflate(amount + el->strokeStyle().strokeWidth / 2);
    if (const auto *d = e.as<DrawioShapeElement>())
        return d->rect().inflate(amount + d->strokeStyle().strokeWidth / 2);
    return e.bounds().inflate(amount);
}

// Drops repeated points and then the middle one of three in a row on the same horizontal or
// vertical. (0, 0), (5, 0), (10, 0), (10, 5) becomes (0, 0), (10, 0), (10, 5). Slanted runs are
// left alone. Indexes into the old list do not hold for the result.
QList<QPointF> SelectTool::simplifyPolylinePoints(const QList<QPointF> &points) {
    QList<QPointF> kept;
    for (const QPointF &p : points) {
        if (kept.isEmpty() || selectDistance(p, kept.last()) > kSelectEpsilon)
            kept.append(p);
    }
    if (kept.size() < 3)
        return kept;
    QList<QPointF> out;
    for (const QPointF &p : kept) {
        out.append(p);
        // Loops because removing the middle point puts a new triple at the end of the list, which
        // may be straight as well.
        while (out.size() >= 3) {
            const QPointF a = out[out.size() - 3];
            const QPointF b = out[out.size() - 2];
            const QPointF c = out[out.size() - 1];
            const bool vertical = selectVertical(a, b) && selectVertical(b, c);
            const bool horizontal = selectHorizontal(a, b) && selectHorizontal(b, c);
            if (!vertical && !horizontal)
                break;
            out.removeAt(out.size() - 2);
        }
    }
    return out;
}

// Finds the pivot, stem and knob of the rotate handle, or nothing when the selection is empty or
// holds only canvas widgets. A single rotated element has its stem turned with it; any other
// selection has it upright above the common bounds. Sizes are divided by the scale s to stay
// constant on screen.
std::optional<SelectTool::RotateHandleGeometry> SelectTool::rotateHandleGeometry(const CanvasController &controller, double s) {
    const QList<ElementPtr> selected = controller.selectedElements();
    if (selected.isEmpty())
        return std::nullopt;
    if (std::all_of(selected.begin(), selected.end(), [](const ElementPtr &e) { return e->as<CanvasWidgetElement>(); }))
        return std::nullopt;
    if (selected.size() == 1 && rotationOf(*selected.first()) != 0) {
        const CanvasElement &e = *selected.first();
        const Rect r = localRectPadded(e, kOutlinePad / s);
        const QPointF center = centerOf(e);
        const QPointF base = rotatePoint({r.center().x(), r.top}, center, rotationOf(e));
        const double length = selectDistance(base, center);
        // A base that falls on the centre gives no direction, so the stem points straight up.
        const QPointF direction = length <= kSelectEpsilon ? QPointF(0, -1) : (base - center) / length;
        return RotateHandleGeometry{center, base, base + direction * (kKnobDistance / s)};
    }
    std::optional<Rect> bounds;
    for (const ElementPtr &e : selected)
        bounds = bounds ? bounds->expandToInclude(e->bounds()) : e->bounds();
    const Rect r = bounds->inflate(kOutlinePad / s);
    const QPointF base(r.center().x(), r.top);
    return RotateHandleGeometry{r.center(), base, base - QPointF(0, kKnobDistance / s)};
}

// ---- targets ----

struct SelectTool::Target {
    // Kind decides which other fields count: index for polyline points and segments, endpoint for
    // line ends, handle for resizing and pivot for rotating. The rotate target has no element,
    // since it concerns the whole selection.
    enum class Kind { none, curveControl, polylinePoint, lineEndpoint, polylineSegment, rotate, resize } kind = Kind::none;
    ElementPtr element;
    int index = 0;
    LineEndpoint endpoint = LineEndpoint::start;
    ResizeHandle handle = ResizeHandle::topLeft;
    QPointF pivot;
};

// Tests the handles of the selected elements from most to least specific: curve control, inner
// polyline point, connector end, polyline segment, rotate handle, resize handle. The first match
// wins, so the order settles overlaps; a press on the body of a selected polyline drags a segment
// instead of moving the element. Each pass walks the selection from its last element back.
SelectTool::Target SelectTool::findTarget(CanvasController &controller, QPointF p, double s) const {
    const QList<ElementPtr> selected = controller.selectedElements();
    // Tolerances are screen distances turned into world units, so at scale 2 the same handle
    // covers half the world distance.
    const double handleTolerance = kHandleTolerance / s;
    Target found;
    // Curve control points and polyline inner points are both looked for; the curve wins.
    Target innerPoint;
    for (auto it = selected.rbegin(); it != selected.rend() && found.kind == Target::Kind::none; ++it) {
        if (const auto *curve = (*it)->as<CurveElement>(); curve && selectDistance(curve->control(), p) <= handleTolerance)
            found = {Target::Kind::curveControl, *it};
    }
    for (auto it = selected.rbegin(); it != selected.rend() && innerPoint.kind == Target::Kind::none; ++it) {
        const auto *polyline = (*it)->as<PolylineElement>();
        // Two points are only ends, which the endpoint pass below deals with.
        if (!polyline || polyline->points().size() <= 2)
            continue;
        const QList<QPointF> &pts = polyline->points();
        for (int i = 1; i + 1 < pts.size(); ++i) {
            if (selectDistance(pts[i], p) <= handleTolerance) {
                innerPoint = {Target::Kind::polylinePoint, *it, i};
                break;
            }
        }
    }
    if (found.kind != Target::Kind::none)
        return found;
    if (innerPoint.kind != Target::Kind::none)
        return innerPoint;
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const auto ends = selectConnectorEnds(**it);
        if (!ends)
            continue;
        if (selectDistance(ends->start, p) <= handleTolerance)
            return {Target::Kind::lineEndpoint, *it, 0, LineEndpoint::start};
        if (selectDistance(ends->end, p) <= handleTolerance)
            return {Target::Kind::lineEndpoint, *it, 0, LineEndpoint::end};
    }
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const auto *polyline = (*it)->as<PolylineElement>();
        if (!polyline || polyline->points().size() < 2)
            continue;
        const QList<QPointF> &pts = polyline->points();
        for (int i = 0; i + 1 < pts.size(); ++i) {
            // A segment without length has no direction to drag it across.
            if (selectDistance(pts[i], pts[i + 1]) <= kSelectEpsilon)
                continue;
            if (distanceToSegment(p, pts[i], pts[i + 1]) <= kSegmentTolerance / s)
                return {Target::Kind::polylineSegment, *it, i};
        }
    }
    if (const auto geometry = rotateHandleGeometry(controller, s)) {
        const auto inSquare = [&](QPointF center, double side) {
            return std::abs(p.x() - center.x()) <= side / 2 && std::abs(p.y() - center.y()) <= side / 2;
        };
        // The base square is left to the resize handles.
        if (!inSquare(geometry->stemBase, kStemBaseSquare / s) &&
            (inSquare(geometry->knobCenter, kKnobSquare / s) ||
             distanceToSegment(p, geometry->stemBase, geometry->knobCenter) <= kStemTolerance / s)) {
            Target t{Target::Kind::rotate};
            t.pivot = geometry->pivot;
            return t;
        }
    }
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const CanvasElement &e = **it;
        const bool box = isBoxElement(e);
        const Rect r = localRectPadded(e, 0);
        const double rotation = rotationOf(e);
        const QPointF center = centerOf(e);
        for (ResizeHandle h : kResizeHandles) {
            if (!box && !isCornerHandle(h))
                continue;
            QPointF point = resizeHandlePoint(h, r);
            // Handles are computed on the unrotated rectangle and then turned to where they
            // appear.
            if (rotation != 0)
                point = rotatePoint(point, center, rotation);
            if (selectDistance(point, p) <= handleTolerance) {
                Target t{Target::Kind::resize, *it};
                t.handle = h;
                return t;
            }
        }
    }
    return {};
}

// ---- events ----

ToolResult SelectTool::handleEvent(const CanvasEvent &event, CanvasController &controller) {
    if (const auto *down = event.as<CanvasPointerDownEvent>()) {
        onPress(*down, controller);
        return ToolResultConsumed{};
    }
    if (const auto *move = event.as<CanvasPointerMoveEvent>())
        return onMove(*move, controller);
    if (event.as<CanvasPointerUpEvent>()) {
        onRelease(controller);
        return ToolResultConsumed{};
    }
    if (const auto *tap = event.as<CanvasDoubleTapEvent>())
        return onDoubleTap(*tap, controller);
    return ToolResultNone{};
}

// Picks the mode for the gesture. It relies on release or cancel having cleared the flags and
// snapshots of the previous one, since the branches set only their own.
void SelectTool::onPress(const CanvasPointerDownEvent &event, CanvasController &controller) {
    const double s = event.transform.scale();
    const QPointF p = event.worldPosition;
    const Target target = findTarget(controller, p, s);
    _pressPoint = p;
    // Kept in screen units for the marquee threshold, which must not depend on the zoom.
    _pressScreenPoint = event.screenPosition;
    _lastPoint = p;
    _pressKind = event.kind;
    _marqueeStarted = false;
    switch (target.kind) {
    case Target::Kind::curveControl:
        controller.select(target.element->id());
        _moving = _scaling = _endpointDrag = false;
        _controlDrag = true;
        _connectorStart = target.element;
        return;
    case Target::Kind::polylinePoint:
        controller.select(target.element->id());
        _pointDrag = true;
        _pointIndex = target.index;
        _connectorStart = target.element;
        return;
    case Target::Kind::lineEndpoint:
        controller.select(target.element->id());
        _endpointDrag = true;
        _lineEndpoint = target.endpoint;
        _connectorStart = target.element;
        return;
    case Target::Kind::polylineSegment:
        controller.select(target.element->id());
        _segmentDrag = true;
        _segmentIndex = target.index;
        _connectorStart = target.element;
        return;
    case Target::Kind::rotate:
        _rotating = true;
        _rotationPivot = target.pivot;
        // Later angles are measured against this one, so the selection does not jump when the knob
        // is grabbed off its centre.
        _startAngle = std::atan2(p.y() - target.pivot.y(), p.x() - target.pivot.x());
        _rotationStarts = controller.selectedElements();
        for (const ElementPtr &e : _rotationStarts)
            _rotationStartById.insert(e->id(), e);
        return;
    case Target::Kind::resize:
        controller.select(target.element->id());
        _resizeHandle = target.handle;
        // Lies in the element's unrotated frame; the resize methods convert between that frame and
        // the pointer.
        _resizeAnchor = resizeHandleAnchor(target.handle, localRectPadded(*target.element, 0));
        // Corners keep the proportions by scaling, and edges stretch one dimension. Kinds without
        // a rectangle can only be scaled.
        if (isCornerHandle(target.handle) || !isBoxElement(*target.element)) {
            _scaling = true;
            _scaleStart = target.element;
        } else {
            _stretching = true;
            _stretchStart = target.element;
        }
        return;
    case Target::Kind::none:
        break;
    }
    std::optional<Rect> bounds;
    for (const ElementPtr &e : controller.selectedElements())
        bounds = bounds ? bounds->expandToInclude(e->bounds()) : e->bounds();
    // A press anywhere inside the common bounds keeps the selection and starts a move, even in a
    // gap between elements. Outside them a hit may change the selection, and a miss clears it and
    // leaves the way open for a marquee.
    if (!(bounds && bounds->contains(p))) {
        const ElementPtr hit = controller.hitTest(p);
        if (!hit) {
            controller.deselectAll();
            _marqueeRect.reset();
            controller.setSelectionRect(std::nullopt);
            return;
        }
        if (!controller.state().selectedIds.contains(hit->id()))
            controller.select(hit->id());
    }
    _moving = true;
    _moveStarts.clear();
    // Taken after the selection has settled, so the snapshot matches the elements that will move.
    for (const ElementPtr &e : controller.selectedElements())
        _moveStarts.insert(e->id(), e);
}

ToolResult SelectTool::onMove(const CanvasPointerMoveEvent &event, CanvasController &controller) {
    if (!_pressPoint || !_lastPoint)
        return ToolResultNone{};
    const QPointF p = event.worldPosition;
    // Tested before _moving, so a handle drag takes precedence over moving the selection.
    const bool mode = _rotating || _stretching || _scaling || _pointDrag || _segmentDrag || _endpointDrag || _controlDrag;
    if (_rotating)
        rotateSelection(controller, p);
    else if (_stretching)
        stretchElement(controller, p);
    else if (_scaling)
        scaleElement(controller, p);
    else if (_pointDrag)
        dragPolylinePoint(controller, p);
    else if (_segmentDrag)
        dragPolylineSegment(controller, p);
    else if (_endpointDrag)
        dragLineEndpoint(controller, p, event.transform.scale());
    else if (_controlDrag)
        dragCurveControl(controller, p);
    if (mode) {
        _lastPoint = p;
        return ToolResultConsumed{};
    }
    if (_moving) {
        // The step since the last event, not since the press, because moveSelected shifts the
        // elements from where they are now.
        const QPointF offset = p - *_lastPoint;
        _lastPoint = p;
        controller.moveSelected(offset, false);
        return ToolResultConsumed{};
    }
    if (!_marqueeStarted) {
        const PointerDeviceKind kind = _pressKind.value_or(event.kind);
        const double threshold = kind == PointerDeviceKind::touch ? kTouchMarqueeThreshold : kMouseMarqueeThreshold;
        // Small jitters do not open a marquee, and the limit depends on the device that pressed.
        // Once passed it is not checked again, so the rectangle can shrink back to almost nothing.
        if (selectDistance(event.screenPosition, *_pressScreenPoint) < threshold)
            return ToolResultConsumed{};
        _marqueeStarted = true;
    }
    _marqueeRect = normalizedRectFromPoints(*_pressPoint, p);
    controller.setSelectionRect(_marqueeRect);
    return ToolResultConsumed{};
}

void SelectTool::onRelease(CanvasController &controller) {
    // Checks the flags in the same order as onMove, so the recorder fits the edit that was made.
    // The cancel at the end must come last, because the recorders read the snapshots it clears.
    if (_rotating)
        recordRotation(controller);
    else if (_stretching)
        recordSingle(controller, _stretchStart, QStringLiteral("Stretch "));
    else if (_scaling)
        recordSingle(controller, _scaleStart, QStringLiteral("Scale "));
    else if (_pointDrag || _segmentDrag || _endpointDrag || _controlDrag)
        recordLineEndpointDrag(controller);
    else if (_moving)
        recordMove(controller);
    else if (_marqueeStarted && _marqueeRect)
        controller.selectInRect(*_marqueeRect);
    cancel(controller);
}

ToolResult SelectTool::onDoubleTap(const CanvasDoubleTapEvent &event, CanvasController &controller) {
    const QPointF p = event.worldPosition;
    ElementPtr target = controller.hitTest(p);
    if (!target) {
        // Inside an unfilled shape the outline test misses; its label is still reachable.
        const QList<ElementPtr> ordered = controller.orderedElements();
        for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
            const CanvasElement &e = **it;
            // Keeps the fallback from reaching labels on hidden elements or on hidden or locked
            // layers.
            if (!e.visible() || !controller.isLayerVisible(e.layerId()) || controller.isLayerLocked(e.layerId()))
                continue;
            if ((e.as<DrawioShapeElement>() || e.as<RectElement>() || e.as<EllipseElement>()) && selectOwnRect(e).contains(p)) {
                target = *it;
                break;
            }
        }
    }
    if (!target)
        return ToolResultNone{};
    if (target->as<TextElement>()) {
        controller.beginTextEditing(target->id());
        return ToolResultConsumed{};
    }
    if (target->as<RectElement>() || target->as<PolylineElement>() || target->as<LineElement>() ||
        target->as<EllipseElement>() || target->as<DrawioShapeElement>() || target->as<ArrowElement>()) {
        controller.beginShapeLabelEditing(target->id());
        return ToolResultConsumed{};
    }
    return ToolResultNone{};
}

void SelectTool::cancel(CanvasController &controller) {
    // Clears only the state of the gesture. Elements keep what the last move gave them, which
    // onRelease relies on when it ends through this method.
    _pressPoint.reset();
    _pressScreenPoint.reset();
    _lastPoint.reset();
    _marqueeRect.reset();
    _pressKind.reset();
    _marqueeStarted = _moving = _scaling = _stretching = _rotating = false;
    _endpointDrag = _pointDrag = _segmentDrag = _controlDrag = false;
    _resizeHandle.reset();
    _lineEndpoint.reset();
    _pointIndex.reset();
    _segmentIndex.reset();
    _scaleStart.reset();
    _stretchStart.reset();
    _connectorStart.reset();
    _resizeAnchor.reset();
    _moveStarts.clear();
    _rotationStarts.clear();
    _rotationStartById.clear();
    _rotationPivot.reset();
    _startAngle.reset();
    controller.setSelectionRect(std::nullopt);
    if (controller.snapPreview())
        controller.setSnapPreview(std::nullopt);
}

// ---- live changes ----

void SelectTool::scaleElement(CanvasController &controller, QPointF p) {
    if (!_scaleStart || !_resizeHandle || !_resizeAnchor)
        return;
    // The element may have been removed or replaced during the drag; then there is nothing to
    // update.
    if (!selectSameKind(controller.elementById(_scaleStart->id()), _scaleStart))
        return;
    if (_scaleStart->as<TextElement>()) {
        scaleText(controller, p);
        return;
    }
    const CanvasElement &e = *_scaleStart;
    const QPointF a = *_resizeAnchor;
    // Turns the pointer back into the unrotated frame, where the handle and the anchor are.
    if (const double r = rotationOf(e); r != 0)
        p = inverseRotatePoint(p, centerOf(e), r);
    const double base = selectDistance(resizeHandlePoint(*_resizeHandle, localRectPadded(e, 0)), a);
    if (!(base > kSelectEpsilon))
        return;
    // Ratio of the distances to the anchor. With the anchor at (0, 0) and the handle at (100,
    // 100), a pointer at (150, 150) gives 1.5.
    const double factor = selectDistance(p, a) / base;
    if (!std::isfinite(factor))
        return;
    // Scales the press snapshot, so the factor is absolute and repeated moves do not multiply.
    const ElementPtr candidate = e.scaleElement(a, std::clamp(factor, 0.05, 100.0));
    const Rect b = candidate->bounds();
    // Smaller than 24 in either direction: the last accepted size stays.
    if (!(b.width() >= 24) || !(b.height() >= 24))
        return;
    controller.updateElement(e.id(), candidate, false);
}

// Scales text by projecting the drag onto the line from anchor to handle, so movement across that
// line has no effect. With the handle 100 right and 50 below the anchor, a drag of (20, 10) gives
// (120 * 100 + 60 * 50) / 12500 = 1.2.
void SelectTool::scaleText(CanvasController &controller, QPointF p) {
    const auto text = elementCast<TextElement>(_scaleStart);
    const ResizeHandle h = *_resizeHandle;
    const Rect local = text->localBounds();
    const QPointF a = *_resizeAnchor;
    const QPointF anchor = selectTextLocalToWorld(*text, a);
    const QPointF handle = selectTextLocalToWorld(*text, resizeHandlePoint(h, local));
    const QPointF v = handle - anchor;
    const double vv = selectDot(v, v);
    if (!(vv > kSelectEpsilon))
        return;
    // Applies the pointer's offset since the press to the handle, so the text does not jump when
    // the handle was grabbed off centre.
    const QPointF dragged = _pressPoint ? handle + (p - *_pressPoint) : handle;
    double factor = selectDot(dragged - anchor, v) / vv;
    if (!std::isfinite(factor))
        return;
    const double fontSize = std::max(std::abs(text->style().fontSize.value_or(kTextFontSize)), 1e-4);
    // Keeps both sides at 24 or more and the font size at 1 or more. A text 100 wide and 50 high
    // with font size 16 gets max(0.05, 0.48, 0.24, 0.0625) = 0.48. The cap at 100 keeps the lower
    // limit from passing the upper one, which std::clamp requires.
    const double lower = std::min(100.0, std::max({0.05, 24 / local.height(), 24 / local.width(), 1 / fontSize}));
    factor = std::clamp(factor, lower, 100.0);
    const auto candidate = elementCast<TextElement>(text->scaleElement(a, factor));
    if (!candidate)
        return;
    controller.updateElement(text->id(), selectPinTextAnchor(*text, candidate, h), false);
}

void SelectTool::stretchElement(CanvasController &controller, QPointF p) {
    if (!_stretchStart || !_resizeHandle || !_resizeAnchor || isCornerHandle(*_resizeHandle))
        return;
    const ElementPtr current = controller.elementById(_stretchStart->id());
    if (!selectSameKind(current, _stretchStart))
        return;
    const CanvasElement &e = *_stretchStart;
    const ResizeHandle h = *_resizeHandle;
    const QPointF a = *_resizeAnchor;
    const double r = rotationOf(e);
    const auto text = elementCast<TextElement>(_stretchStart);
    QPointF q;
    if (text) {
        const QPointF anchor = selectTextLocalToWorld(*text, a);
        QPointF target = selectTextLocalToWorld(*text, resizeHandlePoint(h, text->localBounds()));
        if (_pressPoint)
            target += p - *_pressPoint;
        // Turning the target back about the world anchor gives the drag in the text's own axes;
        // adding it to the local anchor puts it in the frame of the box.
        if (r != 0)
            target = inverseRotatePoint(target, anchor, r);
        q = a + (target - anchor);
    } else {
        q = r != 0 ? inverseRotatePoint(p, centerOf(e), r) : p;
    }
    if (!std::isfinite(q.x()) || !std::isfinite(q.y()))
        return;
    Rect frame = selectOwnRect(e);
    const double m = text ? 24 : 1;
    constexpr double largest = 10000;
    switch (h) {
    // Only the dragged edge moves, and it cannot cross the opposite one. Text with its left edge
    // at 10 accepts a right edge from 34 to 10010; other kinds accept one from 11.
    case ResizeHandle::left: frame.left = std::clamp(q.x(), frame.right - largest, frame.right - m); break;
    case ResizeHandle::right: frame.right = std::clamp(q.x(), frame.left + m, frame.left + largest); break;
    case ResizeHandle::top: frame.top = std::clamp(q.y(), frame.bottom - largest, frame.bottom - m); break;
    case ResizeHandle::bottom: frame.bottom = std::clamp(q.y(), frame.top + m, frame.top + largest); break;
    default: return;
    }
    if (!(frame.width() >= 1) || !(frame.height() >= 1))
        return;
    ElementPtr next;
    if (text) {
        // Width limit and box size are set together, so that the text wraps to the box it is
        // given.
        const auto sized = text->copyWith({.position = frame.topLeft(),
                                           .maxWidth = Nullable<double>(frame.width()),
                                           .boxSize = Nullable<QSizeF>(frame.size())});
        next = selectPinTextAnchor(*text, sized, h);
    } else if (const auto *rect = e.as<RectElement>()) {
        RectElement::Changes c;
        c.rect = frame;
        next = rect->copyWith(c);
    } else if (const auto *image = e.as<ImageElement>()) {
        next = image->copyWith({.rect = frame});
    } else if (const auto *ellipse = e.as<EllipseElement>()) {
        ShapeChanges c;
        c.rect = frame;
        next = ellipse->copyWith(c);
    } else if (const auto *shape = e.as<DrawioShapeElement>()) {
        DrawioShapeElement::Changes c;
        c.rect = frame;
        next = shape->copyWith(c);
    }
    if (next)
        controller.updateElement(e.id(), next, false);
}

void SelectTool::rotateSelection(CanvasController &controller, QPointF p) {
    // Needs the pivot, angle and snapshots stored by the press on the rotate handle.
    if (!_rotationPivot || !_startAngle || _rotationStarts.isEmpty())
        return;
    const QPointF pivot = *_rotationPivot;
    // The angle since the press, applied to the snapshots. Crossing the line where atan2 wraps
    // only shifts it by a full turn: from 170 to -170 degrees gives -340, the same orientation as
    // 20.
    const double delta = std::atan2(p.y() - pivot.y(), p.x() - pivot.x()) - *_startAngle;
    for (const ElementPtr &start : _rotationStarts) {
        // Elements deleted since the press are skipped.
        if (controller.elementById(start->id()))
            controller.applyElementUpdated(start->id(), start->rotateElement(pivot, delta));
    }
}

void SelectTool::dragLineEndpoint(CanvasController &controller, QPointF p, double s) {
    if (!_connectorStart || !_lineEndpoint)
        return;
    const ElementPtr current = controller.elementById(_connectorStart->id());
    if (!selectSameKind(current, _connectorStart))
        return;
    // Leaves the dragged connector out of the search, so that it cannot snap to itself.
    const std::optional<SnapResult> snap = controller.snapResolver().resolve(controller, p, s, {current->id()});
    controller.setSnapPreview(snap);
    const QPointF q = snap ? snap->position() : p;
    const std::optional<SnapBinding> binding = snap ? std::optional<SnapBinding>(snap->binding()) : std::nullopt;
    const bool atStart = *_lineEndpoint == LineEndpoint::start;
    ElementPtr next;
    if (const auto *line = current->as<LineElement>()) {
        // Position and binding change together; without a snap the binding is cleared, so the end
        // follows the pointer freely.
        next = atStart ? line->copyWith({.start = q, .startBinding = selectBindingChange(binding)})
                       : line->copyWith({.end = q, .endBinding = selectBindingChange(binding)});
    } else if (const auto *curve = current->as<CurveElement>()) {
        next = atStart ? curve->copyWith({.start = q, .startBinding = selectBindingChange(binding)})
                       : curve->copyWith({.end = q, .endBinding = selectBindingChange(binding)});
    } else if (const auto *arrow = current->as<ArrowElement>()) {
        next = atStart ? arrow->copyWith({.start = q, .startBinding = selectBindingChange(binding)})
                       : arrow->copyWith({.end = q, .endBinding = selectBindingChange(binding)});
    } else if (const auto *polyline = current->as<PolylineElement>()) {
        // Adjusts only the dragged end and its neighbour during the drag; the release does the
        // final routing.
        next = selectApplyToPolylineLocally(*_lineEndpoint, *polyline, q, binding);
    }
    if (next)
        controller.updateElement(current->id(), next, false);
}

void SelectTool::dragPolylinePoint(CanvasController &controller, QPointF p) {
    // From the polyline as it was at the press: simplification may drop points on the way, and
    // the index names the pressed point only in that list.
    const auto start = elementCast<PolylineElement>(_connectorStart);
    const auto current = start ? elementCast<PolylineElement>(controller.elementById(start->id())) : nullptr;
    if (!current || !_pointIndex)
        return;
    QList<QPointF> pts = start->points();
    const int i = *_pointIndex;
    const int n = int(pts.size());
    // Only inner points can be dragged here, so both neighbours exist.
    if (i < 1 || i > n - 2)
        return;
    const QPointF P = pts[i - 1], C = pts[i], N = pts[i + 1];
    const bool h1 = selectHorizontal(P, C), v1 = selectVertical(P, C);
    const bool h2 = selectHorizontal(C, N), v2 = selectVertical(C, N);
    const bool nIsLast = i + 1 == n - 1;
    if (h1 && v2) {
        // A corner between a horizontal and a vertical side. When the point before it is the
        // first, that end must stay, so y stays too. Dragging the corner of (0, 0), (10, 0), (10,
        // 10) to (14, 3) gives (14, 0), and as the next point is the last, (14, 10) is inserted to
        // reach it: (0, 0), (14, 0), (14, 10), (10, 10).
        const double y = i == 1 ? P.y() : p.y();
        if (i > 1)
            pts[i - 1] = {P.x(), y};
        pts[i] = {p.x(), y};
        if (nIsLast)
            pts.insert(i + 1, QPointF(p.x(), N.y()));
        else
            pts[i + 1] = {p.x(), N.y()};
    } else if (v1 && h2) {
        // The same with the axes swapped: x is held when the point before the corner is the first.
        const double x = i == 1 ? P.x() : p.x();
        if (i > 1)
            pts[i - 1] = {x, P.y()};
        pts[i] = {x, p.y()};
        if (nIsLast)
            pts.insert(i + 1, QPointF(N.x(), p.y()));
        else
            pts[i + 1] = {N.x(), p.y()};
    } else if (h1 && h2) {
        // On a straight run both neighbours shift along with the point, so the run stays straight.
        pts[i - 1] = {P.x(), p.y()};
        pts[i] = p;
        pts[i + 1] = {N.x(), p.y()};
    } else if (v1 && v2) {
        pts[i - 1] = {p.x(), P.y()};
        pts[i] = p;
        pts[i + 1] = {p.x(), N.y()};
    } else if (h1) {
        pts[i] = {p.x(), P.y()};
        pts[i + 1] = {p.x(), N.y()};
    } else if (h2) {
        pts[i - 1] = {p.x(), P.y()};
        pts[i] = {p.x(), N.y()};
    } else {
        pts[i] = p;
    }
    // The branches may have written to an end, for example to entry 0 when the first of two
    // horizontal sides is dragged. An inner point drag leaves both ends where they were at the
    // press.
    pts.first() = start->points().first();
    pts.last() = start->points().last();
    controller.updateElement(current->id(), current->copyWith({.points = simplifyPolylinePoints(pts)}), false);
}

void SelectTool::dragPolylineSegment(CanvasController &controller, QPointF p) {
    const auto start = elementCast<PolylineElement>(_connectorStart);
    const auto current = start ? elementCast<PolylineElement>(controller.elementById(start->id())) : nullptr;
    if (!current || !_segmentIndex || !_pressPoint)
        return;
    // Works on the points at the press, because the segment index refers to that list and the
    // offset is measured from the press.
    const QList<QPointF> &from = start->points();
    const int k = *_segmentIndex;
    const int n = int(from.size());
    if (k < 0 || k >= n - 1)
        return;
    const QPointF d = p - *_pressPoint;
    const QPointF A = from[k], B = from[k + 1], F = from.first(), Z = from.last();
    QList<QPointF> pts = from;
    if (selectHorizontal(A, B)) {
        const double dy = d.y();
        if (k == 0) {
            // The first point stays and a new corner joins it to the shifted segment. Dragging the
            // first side of (0, 0), (10, 0), (10, 10) by (3, 4) uses only the 4 and gives (0, 0),
            // (0, 4), (10, 4), (10, 10).
            pts = {F, QPointF(F.x(), B.y() + dy), QPointF(B.x(), B.y() + dy)};
            pts.append(from.mid(2));
        } else if (k == n - 2) {
            pts[k] = {A.x(), A.y() + dy};
            // Mirrors this at the far end: the last side of (0, 0), (0, 10), (10, 10) moved down
            // by 5 gives (0, 0), (0, 15), (10, 15), (10, 10).
            pts.insert(n - 1, QPointF(Z.x(), A.y() + dy));
        } else {
            pts[k] = {A.x(), A.y() + dy};
            pts[k + 1] = {B.x(), B.y() + dy};
        }
    } else if (selectVertical(A, B)) {
        const double dx = d.x();
        if (k == 0) {
            pts = {F, QPointF(B.x() + dx, F.y()), QPointF(B.x() + dx, B.y())};
            pts.append(from.mid(2));
        } else if (k == n - 2) {
            pts[k] = {A.x() + dx, A.y()};
            pts.insert(n - 1, QPointF(A.x() + dx, Z.y()));
        } else {
            pts[k] = {A.x() + dx, A.y()};
            pts[k + 1] = {B.x() + dx, B.y()};
        }
    } else {
        // A slanted segment follows the pointer in both directions, and the ends are then put
        // back.
        pts[k] = A + d;
        pts[k + 1] = B + d;
        pts.first() = F;
        pts.last() = Z;
    }
    controller.updateElement(current->id(), current->copyWith({.points = simplifyPolylinePoints(pts)}), false);
}

void SelectTool::dragCurveControl(CanvasController &controller, QPointF p) {
    const auto start = elementCast<CurveElement>(_connectorStart);
    const auto current = start ? elementCast<CurveElement>(controller.elementById(start->id())) : nullptr;
    // Changes the current element, not the snapshot; the control point is simply the pointer
    // position, so nothing accumulates.
    if (current)
        controller.updateElement(current->id(), current->copyWith({.control = p}), false);
}

// ---- recording ----

void SelectTool::recordMove(CanvasController &controller) {
    QList<CanvasCommandPtr> commands;
    for (const ElementPtr &e : controller.selectedElements()) {
        const ElementPtr start = _moveStarts.value(e->id());
        // Elements whose bounds are unchanged are left out, so a click without movement adds
        // nothing to the history. Ids missing from the snapshot give a null start and are skipped
        // too.
        if (start && !(start->bounds() == e->bounds()))
            commands.append(std::make_shared<UpdateElementCommand>(start, e, QStringLiteral("Move ") + e->type()));
    }
    if (!commands.isEmpty())
        controller.recordCommand(std::make_shared<BatchCommand>(commands, QStringLiteral("Move selection")));
}

void SelectTool::recordSingle(CanvasController &controller, const ElementPtr &start, const QString &description) {
    if (!start)
        return;
    const ElementPtr current = controller.elementById(start->id());
    // Skips elements deleted during the drag and gestures that ended where they began.
    if (!current || selectSameJson(current, start))
        return;
    controller.recordCommand(std::make_shared<UpdateElementCommand>(start, current, description + current->type()));
}

void SelectTool::recordRotation(CanvasController &controller) {
    QList<CanvasCommandPtr> commands;
    for (const ElementPtr &e : controller.selectedElements()) {
        const ElementPtr start = _rotationStartById.value(e->id());
        // Compares the full content, because a turn can leave the bounds as they were, for example
        // a square turned by 90 degrees.
        if (start && !selectSameJson(start, e))
            commands.append(std::make_shared<UpdateElementCommand>(start, e, QStringLiteral("Rotate ") + e->type()));
    }
    if (!commands.isEmpty())
        controller.recordCommand(std::make_shared<BatchCommand>(commands, QStringLiteral("Rotate selection")));
}

void SelectTool::recordLineEndpointDrag(CanvasController &controller) {
    // Serves all four connector drags. For a polyline end it first replaces the locally adjusted
    // points with the final ones and only then compares with the snapshot, so that a single undo
    // step covers both the drag and the new route.
    if (!_connectorStart)
        return;
    if (_endpointDrag && _lineEndpoint) {
        if (const auto polyline = elementCast<PolylineElement>(controller.elementById(_connectorStart->id()))) {
            if (!polyline->points().isEmpty()) {
                const bool atStart = *_lineEndpoint == LineEndpoint::start;
                const QPointF q = atStart ? polyline->start() : polyline->end();
                const std::optional<SnapBinding> binding = atStart ? polyline->startBinding() : polyline->endBinding();
                QList<QPointF> points;
                if (!binding) {
                    points = selectReplaceDraggedEndpoint(*_lineEndpoint, *polyline, q);
                } else {
                    // A bound end gets a fresh route between both ends, with the present points
                    // passed along. A free end keeps its shape and is only simplified.
                    points = controller.routeConnector(polyline->id(), atStart ? q : polyline->start(),
                                                       polyline->startBinding(), atStart ? polyline->end() : q,
                                                       polyline->endBinding(), nullptr, polyline->points());
                }
                PolylineElement::Changes c{.points = points};
                if (atStart)
                    c.startBinding = selectBindingChange(binding);
                else
                    c.endBinding = selectBindingChange(binding);
                controller.updateElement(polyline->id(), polyline->copyWith(c), false);
            }
        }
    }
    // Looked up again, because the update above may have replaced the element.
    const ElementPtr current = controller.elementById(_connectorStart->id());
    if (current && !selectSameJson(current, _connectorStart))
        controller.recordCommand(std::make_shared<UpdateElementCommand>(
            _connectorStart, current, QStringLiteral("Edit ") + current->type() + QStringLiteral(" endpoint")));
}

} // namespace zorv::draw
