/*
 * Implements the four connectors: line, polyline, curve and arrow. Each keeps its data in one
 * Fields value that is settled in the constructor; bounds, hit tests and JSON are worked out from
 * it on demand. A change never touches the element itself: the fields are copied, altered and
 * passed to create with the same id. Moves and changes of the common fields go through copyWith,
 * while scaling edits the copied fields directly. All but the curve carry a label, whose text is
 * measured once and then shared by bounds() and labelBounds().
 */
#include "zorv_draw/elements/connector_elements.h"

#include "../utils/json_access.h"
#include "value_json.h"
#include "zorv_draw/elements/label_painters.h"

#include <cmath>

namespace zorv::draw {

namespace {

// An absent binding leaves its key out of the JSON, unlike the group id in the header, which is
// written as null.
void writeBinding(Json &j, const char *key, const std::optional<SnapBinding> &b) {
    if (b)
        json::put(j, key, b->toJson());
}

// The absolute value keeps the width from turning negative: a width of 2 scaled by -1.5 becomes 3.
PaintStyle scaledStroke(PaintStyle style, double factor) {
    style.strokeWidth *= std::abs(factor);
    return style;
}

// Style and offset are replaced whole, not merged: a new style without a font size drops the old
// size. Position and background have no parameter here and so stay as they were.
void applyLabelChanges(ConnectorLabel &label, const Nullable<QString> &text, const std::optional<TextStyle> &style,
                       const std::optional<QPointF> &offset) {
    detail::applyNullable(label.label, text);
    if (style)
        label.labelStyle = *style;
    if (offset)
        label.labelOffset = *offset;
}

} // namespace

// An unset font size is resolved to the default before it is multiplied, so the scaled label has
// an explicit size; left unset, it would fall back to the unscaled default. The offset uses the
// absolute factor, so a negative one does not flip it to the other side. Position and background
// are copied unscaled.
ConnectorLabel ConnectorLabel::scaled(double factor) const {
    ConnectorLabel l = *this;
    l.labelStyle.fontSize = labelStyle.fontSize.value_or(kConnectorLabelFontSize) * std::abs(factor);
    l.labelOffset = labelOffset * std::abs(factor);
    return l;
}

// Text and background are left out when unset, but style, position and offset are written even for
// a connector that has no label text.
void ConnectorLabel::writeTo(Json &j) const {
    if (label)
        json::put(j, "label", json::text(*label));
    json::put(j, "labelStyle", LineLabelPainter::styleToJson(labelStyle));
    json::put(j, "labelPosition", json::real(labelPosition));
    json::put(j, "labelOffset", LineLabelPainter::offsetToJson(labelOffset));
    if (labelBackground)
        json::put(j, "labelBackground", *labelBackground);
}

// The first call measures the text and later calls, from other threads too, return the stored
// size. The argument therefore counts only once: a cache must serve a single label that does not
// change, or it would keep returning the size of the first one.
QSizeF LabelSizeCache::sizeOf(const ConnectorLabel &label) const {
    std::call_once(_once, [&] {
        // The text is dereferenced only after this check; without a label the size keeps its
        // initial value, and that too is final.
        if (LineLabelPainter::hasLabel(label.label))
            _size = LineLabelPainter::textPainter(*label.label, label.labelStyle, 1.0).size();
    });
    return _size;
}

namespace detail {
// Takes the box around the points, grows it by the given margin for heads and stroke, and then
// widens it to take in the label, which may lie well off the path.
Rect connectorBounds(std::span<const QPointF> points, double inflate, const ConnectorLabel &label,
                     const LabelSizeCache &cache) {
    Rect r = boundsForPoints(points).inflate(inflate);
    if (LineLabelPainter::hasLabel(label.label)) {
        const Rect l = LineLabelPainter::labelBoundsForSize(cache.sizeOf(label), label.labelBackground.has_value(),
                                                            label.labelOffset, points, label.labelPosition);
        // A label box without width or height is left out, since joining it could stretch the
        // bounds towards a spot where nothing is drawn.
        if (!(l.left >= l.right || l.top >= l.bottom))
            r = r.expandToInclude(l);
    }
    return r;
}
} // namespace detail

namespace {
// Gives the label's box alone, computed from the same inputs as in connectorBounds so that the two
// agree. No label or no points gives an empty rectangle.
Rect connectorLabelRect(std::span<const QPointF> points, const ConnectorLabel &label, const LabelSizeCache &cache) {
    if (!LineLabelPainter::hasLabel(label.label) || points.empty())
        return {};
    return LineLabelPainter::labelBoundsForSize(cache.sizeOf(label), label.labelBackground.has_value(), label.labelOffset,
                                                points, label.labelPosition);
}
} // namespace

// ---- line

LineElement::LineElement(QString id, Fields fields, ElementCommon common)
    : CanvasElement(std::move(id), std::move(common)), _f(std::move(fields)) {
    // Done once here so that bounds, hit test, scaling and JSON can all read the style in
    // normalized form, whatever the caller passed in.
    _f.arrowStyle = _f.arrowStyle.normalized();
}

Rect LineElement::labelBounds() const {
    const QPointF pts[2] = {_f.start, _f.end};
    return connectorLabelRect(pts, _f.label, _labelSize);
}

Rect LineElement::bounds() const {
    const QPointF pts[2] = {_f.start, _f.end};
    // The margin depends on stroke width as well as arrow style, so a change to either one changes
    // the box.
    return detail::connectorBounds(pts, LineArrowGeometryUtils::boundsInflate(_f.arrowStyle, _f.style.strokeWidth),
                                   _f.label, _labelSize);
}

// Half the stroke width is added because the stroke is centred on the segment: tolerance 4 and
// width 6 accept points up to 7 away. The heads are tried only when the segment itself is missed.
// The label takes no part.
bool LineElement::hitTest(QPointF point, double tolerance) const {
    const double t = tolerance + _f.style.strokeWidth / 2;
    if (distanceToSegment(point, _f.start, _f.end) <= t)
        return true;
    const QPointF pts[2] = {_f.start, _f.end};
    return LineArrowGeometryUtils::hitTestAnyArrowForPoints(pts, _f.arrowStyle, point, t);
}

// Both ends move by the same offset, so length and direction stay; bindings and label are carried
// over by copyWith.
ElementPtr LineElement::translate(QPointF o) const { return copyWith({.start = _f.start + o, .end = _f.end + o}); }

// Ends, stroke, heads and label are scaled together to keep the proportions of the drawing. The
// bindings come along unchanged with the copied fields.
ElementPtr LineElement::scaleElement(QPointF anchor, double factor) const {
    Fields f = _f;
    f.start = scalePoint(_f.start, anchor, factor);
    f.end = scalePoint(_f.end, anchor, factor);
    f.style = scaledStroke(_f.style, factor);
    f.arrowStyle = _f.arrowStyle.scale(factor);
    f.label = _f.label.scaled(factor);
    return create(id(), std::move(f), common());
}

Json LineElement::toJson() const {
    Json j = headerJson();
    json::put(j, "start", values::pointToJson(_f.start));
    json::put(j, "end", values::pointToJson(_f.end));
    json::put(j, "style", _f.style.toJson());
    json::put(j, "arrowStyle", _f.arrowStyle.toJson());
    writeBinding(j, "startBinding", _f.startBinding);
    writeBinding(j, "endBinding", _f.endBinding);
    _f.label.writeTo(j);
    return j;
}

// Starts from the current fields and overwrites those that are set in the changes, so empty
// changes give an equal element with the same id. The measured label size is not passed on, which
// lets a new text or style be measured afresh.
std::shared_ptr<const LineElement> LineElement::copyWith(const Changes &c) const {
    Fields f = _f;
    if (c.start)
        f.start = *c.start;
    if (c.end)
        f.end = *c.end;
    if (c.style)
        f.style = *c.style;
    if (c.arrowStyle)
        f.arrowStyle = *c.arrowStyle;
    detail::applyNullable(f.startBinding, c.startBinding);
    detail::applyNullable(f.endBinding, c.endBinding);
    applyLabelChanges(f.label, c.label, c.labelStyle, c.labelOffset);
    return create(id(), std::move(f), changedCommon({c.layerId, c.zIndex, c.groupId}));
}

// The geometry and style members are not named here and stay unset, so copyWith keeps their
// current values.
ElementPtr LineElement::copyWithCommon(const CommonChanges &c) const {
    return copyWith({.layerId = c.layerId, .zIndex = c.zIndex, .groupId = c.groupId});
}

// ---- polyline

PolylineElement::PolylineElement(QString id, Fields fields, ElementCommon common)
    : CanvasElement(std::move(id), std::move(common)), _f(std::move(fields)) {
    _f.arrowStyle = _f.arrowStyle.normalized();
}

Rect PolylineElement::labelBounds() const { return connectorLabelRect(_f.points, _f.label, _labelSize); }

Rect PolylineElement::bounds() const {
    // With no points there is no path to enclose and nowhere to put a label, so the result is an
    // empty rectangle.
    if (_f.points.isEmpty())
        return {};
    return detail::connectorBounds(_f.points, LineArrowGeometryUtils::boundsInflate(_f.arrowStyle, _f.style.strokeWidth),
                                   _f.label, _labelSize);
}

bool PolylineElement::hitTest(QPointF point, double tolerance) const {
    // A single point makes no segment, so such a polyline can't be hit, although bounds() still
    // gives it a box.
    if (_f.points.size() < 2)
        return false;
    const double t = tolerance + _f.style.strokeWidth / 2;
    // Tests each pair of neighbours and stops at the first hit; four points give three segments.
    // The path is not closed, so the last point isn't joined to the first.
    for (qsizetype i = 1; i < _f.points.size(); ++i) {
        if (isNearSegment(point, _f.points[i - 1], _f.points[i], t))
            return true;
    }
    return LineArrowGeometryUtils::hitTestAnyArrowForPoints(_f.points, _f.arrowStyle, point, t);
}

// The loop works on a copy of the list. QList shares its data until it is written to, so the first
// write detaches the copy and the points of this element stay put.
ElementPtr PolylineElement::translate(QPointF o) const {
    QList<QPointF> moved = _f.points;
    for (QPointF &p : moved)
        p += o;
    return copyWith({.points = std::move(moved)});
}

// Changes the points in place within the copied fields, not in this element; the rest follows the
// same pattern as for the line.
ElementPtr PolylineElement::scaleElement(QPointF anchor, double factor) const {
    Fields f = _f;
    for (QPointF &p : f.points)
        p = scalePoint(p, anchor, factor);
    f.style = scaledStroke(_f.style, factor);
    f.arrowStyle = _f.arrowStyle.scale(factor);
    f.label = _f.label.scaled(factor);
    return create(id(), std::move(f), common());
}

Json PolylineElement::toJson() const {
    Json j = headerJson();
    Json points = Json::array();
    for (const QPointF &p : _f.points)
        points.push_back(values::pointToJson(p));
    json::put(j, "points", std::move(points));
    json::put(j, "style", _f.style.toJson());
    json::put(j, "arrowStyle", _f.arrowStyle.toJson());
    // These two keys stand beside arrowStyle. The head size written is the stored one, not the
    // effectiveHeadSize() that the curve's hit test uses.
    json::put(j, "endArrow", endArrow());
    json::put(j, "headSize", json::real(_f.arrowStyle.headSize));
    writeBinding(j, "startBinding", _f.startBinding);
    writeBinding(j, "endBinding", _f.endBinding);
    _f.label.writeTo(j);
    return j;
}

// The point list is replaced as a whole and may be empty or hold a single point, which is why
// bounds() and hitTest() check its size.
std::shared_ptr<const PolylineElement> PolylineElement::copyWith(const Changes &c) const {
    Fields f = _f;
    if (c.points)
        f.points = *c.points;
    if (c.style)
        f.style = *c.style;
    if (c.arrowStyle)
        f.arrowStyle = *c.arrowStyle;
    detail::applyNullable(f.startBinding, c.startBinding);
    detail::applyNullable(f.endBinding, c.endBinding);
    applyLabelChanges(f.label, c.label, c.labelStyle, c.labelOffset);
    return create(id(), std::move(f), changedCommon({c.layerId, c.zIndex, c.groupId}));
}

ElementPtr PolylineElement::copyWithCommon(const CommonChanges &c) const {
    return copyWith({.layerId = c.layerId, .zIndex = c.zIndex, .groupId = c.groupId});
}

// ---- curve

CurveElement::CurveElement(QString id, Fields fields, ElementCommon common)
    : CanvasElement(std::move(id), std::move(common)), _f(std::move(fields)) {
    _f.arrowStyle = _f.arrowStyle.normalized();
}

// Evaluates a quadratic Bezier curve. The three weights add up to 1: t = 0 gives the start, t = 1
// the end, and t = 0.5 mixes them 0.25, 0.5 and 0.25. The curve is generally pulled towards the
// control point without passing through it.
QPointF CurveElement::pointAt(double t) const {
    const double u = 1 - t;
    return _f.start * (u * u) + _f.control * (2 * u * t) + _f.end * (t * t);
}

// Finds the direction in which a head at this end points: from the curve out towards the tip. The
// vector is not normalized. Normally it runs from the control point, which is the exact tangent at
// an end of the curve.
std::optional<QPointF> CurveElement::tangentDirection(LineArrowEndpoint endpoint) const {
    const QPointF tip = endpoint == LineArrowEndpoint::start ? _f.start : _f.end;
    const QPointF direct = tip - _f.control;
    if (pointLength(direct) >= 0.1)
        return direct;
    // When the control point is within 0.1 of the tip, that vector is too short to give a steady
    // direction. The loop then walks along the curve away from the tip, at t = 1/32, 2/32 and so
    // on for the start and 31/32, 30/32 and so on for the end, until a point lies at least 0.1
    // away. The last step reaches the opposite end.
    for (int k = 1; k <= 32; ++k) {
        const double t = endpoint == LineArrowEndpoint::start ? k / 32.0 : (32 - k) / 32.0;
        const QPointF d = tip - pointAt(t);
        if (pointLength(d) >= 0.1)
            return d;
    }
    // All samples lie within 0.1 of the tip, so the curve is practically a dot and has no
    // direction to report.
    return std::nullopt;
}

// The curve can't leave the triangle of its three points, so their box encloses it but may be
// larger than needed: with ends (0,0) and (100,0) and control (50,100) the box reaches y = 100,
// the curve only y = 50.
Rect CurveElement::bounds() const {
    const QPointF pts[3] = {_f.start, _f.control, _f.end};
    return LineArrowGeometryUtils::expandBounds(boundsForPoints(pts), _f.arrowStyle, _f.style.strokeWidth);
}

bool CurveElement::hitTest(QPointF point, double tolerance) const {
    const double t = tolerance + _f.style.strokeWidth / 2;
    const double size = _f.arrowStyle.effectiveHeadSize();
    // The curve and its heads lie within the hull of its three points, grown by the heads.
    const QPointF hull[3] = {_f.start, _f.control, _f.end};
    // The head size is added only if there is a head, which keeps this box tight for plain curves.
    const Rect reach = boundsForPoints(hull).inflate(t + (_f.arrowStyle.hasAnyArrow() ? size : 0));
    // Spares distant points the 32 segment tests below. As a negated inside test it also turns
    // away NaN coordinates, for which every comparison is false.
    if (!(point.x() >= reach.left && point.x() <= reach.right && point.y() >= reach.top && point.y() <= reach.bottom))
        return false;
    // The curve is tested as 32 straight chords. The end of one chord becomes the start of the
    // next, so each sample is computed once and no gap opens between chords.
    QPointF previous = pointAt(0);
    for (int i = 1; i <= 32; ++i) {
        const QPointF next = pointAt(i / 32.0);
        if (isNearSegment(point, previous, next, t))
            return true;
        previous = next;
    }
    // Each end is tested with its own direction and its own head kind, and only after all chords
    // have missed.
    return LineArrowGeometryUtils::hitTestArrow(tangentDirection(LineArrowEndpoint::start), _f.start, _f.arrowStyle.start,
                                                point, size, t) ||
           LineArrowGeometryUtils::hitTestArrow(tangentDirection(LineArrowEndpoint::end), _f.end, _f.arrowStyle.end, point,
                                                size, t);
}

// The control point must move along with the ends, or the curve would change its shape.
ElementPtr CurveElement::translate(QPointF o) const {
    return copyWith({.start = _f.start + o, .end = _f.end + o, .control = _f.control + o});
}

ElementPtr CurveElement::scaleElement(QPointF anchor, double factor) const {
    Fields f = _f;
    f.start = scalePoint(_f.start, anchor, factor);
    f.end = scalePoint(_f.end, anchor, factor);
    f.control = scalePoint(_f.control, anchor, factor);
    f.style = scaledStroke(_f.style, factor);
    f.arrowStyle = _f.arrowStyle.scale(factor);
    return create(id(), std::move(f), common());
}

Json CurveElement::toJson() const {
    Json j = headerJson();
    json::put(j, "start", values::pointToJson(_f.start));
    json::put(j, "end", values::pointToJson(_f.end));
    json::put(j, "control", values::pointToJson(_f.control));
    json::put(j, "style", _f.style.toJson());
    json::put(j, "arrowStyle", _f.arrowStyle.toJson());
    json::put(j, "endArrow", endArrow());
    json::put(j, "headSize", json::real(_f.arrowStyle.headSize));
    writeBinding(j, "startBinding", _f.startBinding);
    writeBinding(j, "endBinding", _f.endBinding);
    return j;
}

// The control point is independent of the ends: changing only start or end leaves it in place, so
// the curve bends differently.
std::shared_ptr<const CurveElement> CurveElement::copyWith(const Changes &c) const {
    Fields f = _f;
    if (c.start)
        f.start = *c.start;
    if (c.end)
        f.end = *c.end;
    if (c.control)
        f.control = *c.control;
    if (c.style)
        f.style = *c.style;
    if (c.arrowStyle)
        f.arrowStyle = *c.arrowStyle;
    detail::applyNullable(f.startBinding, c.startBinding);
    detail::applyNullable(f.endBinding, c.endBinding);
    return create(id(), std::move(f), changedCommon({c.layerId, c.zIndex, c.groupId}));
}

ElementPtr CurveElement::copyWithCommon(const CommonChanges &c) const {
    return copyWith({.layerId = c.layerId, .zIndex = c.zIndex, .groupId = c.groupId});
}

// ---- arrow

ArrowElement::ArrowElement(QString id, Fields fields, ElementCommon common)
    : CanvasElement(std::move(id), std::move(common)), _f(std::move(fields)) {}

Rect ArrowElement::labelBounds() const {
    const QPointF pts[2] = {_f.start, _f.end};
    return connectorLabelRect(pts, _f.label, _labelSize);
}

Rect ArrowElement::bounds() const {
    const QPointF pts[2] = {_f.start, _f.end};
    // The full head size serves as the margin on all four sides, whichever way the arrow points.
    return detail::connectorBounds(pts, _f.headSize, _f.label, _labelSize);
}

bool ArrowElement::hitTest(QPointF point, double tolerance) const {
    // With tolerance 3 and stroke width 4, points up to 5 from the segment are hits.
    return distanceToSegment(point, _f.start, _f.end) <= tolerance + _f.style.strokeWidth / 2;
}

ElementPtr ArrowElement::translate(QPointF o) const { return copyWith({.start = _f.start + o, .end = _f.end + o}); }

ElementPtr ArrowElement::scaleElement(QPointF anchor, double factor) const {
    Fields f = _f;
    f.start = scalePoint(_f.start, anchor, factor);
    f.end = scalePoint(_f.end, anchor, factor);
    f.style = scaledStroke(_f.style, factor);
    // The head size is a plain number here, so it needs the absolute factor itself; the other
    // connectors leave that to their arrow style's scale().
    f.headSize = _f.headSize * std::abs(factor);
    f.label = _f.label.scaled(factor);
    return create(id(), std::move(f), common());
}

Json ArrowElement::toJson() const {
    Json j = headerJson();
    json::put(j, "start", values::pointToJson(_f.start));
    json::put(j, "end", values::pointToJson(_f.end));
    json::put(j, "headSize", json::real(_f.headSize));
    json::put(j, "style", _f.style.toJson());
    writeBinding(j, "startBinding", _f.startBinding);
    writeBinding(j, "endBinding", _f.endBinding);
    _f.label.writeTo(j);
    return j;
}

std::shared_ptr<const ArrowElement> ArrowElement::copyWith(const Changes &c) const {
    Fields f = _f;
    if (c.start)
        f.start = *c.start;
    if (c.end)
        f.end = *c.end;
    if (c.style)
        f.style = *c.style;
    // The head size also feeds bounds(), so a new value changes the box as well as the head.
    if (c.headSize)
        f.headSize = *c.headSize;
    detail::applyNullable(f.startBinding, c.startBinding);
    detail::applyNullable(f.endBinding, c.endBinding);
    applyLabelChanges(f.label, c.label, c.labelStyle, c.labelOffset);
    return create(id(), std::move(f), changedCommon({c.layerId, c.zIndex, c.groupId}));
}

ElementPtr ArrowElement::copyWithCommon(const CommonChanges &c) const {
    return copyWith({.layerId = c.layerId, .zIndex = c.zIndex, .groupId = c.groupId});
}

} // namespace zorv::draw
