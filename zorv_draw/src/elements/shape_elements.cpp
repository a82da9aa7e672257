/*
 * Implements the boxed shapes: rectangles, ellipses and shapes drawn by a registered definition.
 * Each stores an unrotated rect plus a rotation about its centre, and hit tests turn the query
 * point back into that frame instead of turning the shape. Edits return a new element with the
 * same id: moves and rotations pass through copyWith and applyShapeChanges, while scaling rewrites
 * the fields itself and calls create. The label is part of the fields, so it scales and is saved
 * along with its shape.
 */
#include "zorv_draw/elements/shape_elements.h"

#include "../utils/json_access.h"
#include "value_json.h"
#include "zorv_draw/elements/label_painters.h"
#include "zorv_draw/elements/shape_definition.h"

#include <cmath>

namespace zorv::draw {

namespace {

// Scaling two opposite corners and normalising the result keeps left below right for a negative
// factor: 10 to 20 scaled by -1 about 0 becomes -20 to -10.
Rect scaledBox(const Rect &r, QPointF anchor, double factor) {
    return normalizedRectFromPoints(scalePoint(r.topLeft(), anchor, factor), scalePoint(r.bottomRight(), anchor, factor));
}

// Only the centre travels around the pivot; width and height stay, and the caller adds the angle
// to the stored rotation. A turn about the box's own centre thus leaves the rect as it was.
Rect rotatedBox(const Rect &r, QPointF center, double angle) {
    return Rect::fromCenter(rotatePoint(r.center(), center, angle), r.width(), r.height());
}

QPointF turnedBack(QPointF p, const Rect &r, double rotation) {
    return rotation != 0 ? inverseRotatePoint(p, r.center(), rotation) : p;
}

PaintStyle scaledOutline(PaintStyle s, double factor) {
    s.strokeWidth *= std::abs(factor);
    return s;
}

void writeShapeTail(Json &j, const ShapeLabel &label, double rotation) {
    label.writeTo(j);
    if (rotation != 0)
        json::put(j, "rotation", json::real(rotation));
}

// The shared part of the box shapes' copies.
template <typename F>
void applyShapeChanges(F &f, const ShapeChanges &c) {
    if (c.rect)
        f.rect = *c.rect;
    if (c.strokeStyle)
        f.strokeStyle = *c.strokeStyle;
    // Fill and label can themselves be absent, so their changes must tell leaving the value alone
    // from clearing it; the plain fields need just a set or unset change.
    detail::applyNullable(f.fillStyle, c.fillStyle);
    detail::applyNullable(f.label.label, c.label);
    if (c.labelStyle)
        f.label.labelStyle = *c.labelStyle;
    if (c.labelAlign)
        f.label.labelAlign = *c.labelAlign;
    if (c.labelPadding)
        f.label.labelPadding = *c.labelPadding;
    if (c.rotation)
        f.rotation = *c.rotation;
}

const std::shared_ptr<const Json> &emptyProperties() {
    static const auto empty = std::make_shared<const Json>(Json::object());
    return empty;
}

} // namespace

ShapeLabel ShapeLabel::scaled(double factor) const {
    ShapeLabel l = *this;
    // An unset size first becomes the default, since leaving it unset would keep the label from
    // growing with its shape. At factor 2 it ends up as twice kShapeLabelFontSize.
    l.labelStyle.fontSize = labelStyle.fontSize.value_or(kShapeLabelFontSize) * std::abs(factor);
    l.labelPadding = labelPadding.scaled(std::abs(factor));
    return l;
}

void ShapeLabel::writeTo(Json &j) const {
    if (label)
        json::put(j, "label", json::text(*label));
    json::put(j, "labelStyle", ShapeLabelPainter::styleToJson(labelStyle));
    json::put(j, "labelAlign", json::text(nameOf(labelAlign)));
    json::put(j, "labelPadding", ShapeLabelPainter::paddingToJson(labelPadding));
}

bool shapePropertyFlag(const Json &properties, const char *key) {
    const Json *v = json::member(properties, key);
    if (!v)
        return false;
    if (v->is_boolean())
        return v->get<bool>();
    // Other types are compared by their JSON text: the integer 1 counts as true, while 2 and 1.0
    // do not.
    const QString text = v->is_string() ? json::qstring(*v) : QString::fromStdString(v->dump());
    const QString lower = text.toLower();
    return lower == QLatin1String("1") || lower == QLatin1String("true");
}

// ---- rect

RectElement::RectElement(QString id, Fields fields, ElementCommon common)
    : CanvasElement(std::move(id), std::move(common)), _f(std::move(fields)) {}

// The stroke is added before rotating because it widens the unrotated box; the rotated bounds then
// cover the stroked corners as well.
Rect RectElement::bounds() const { return rotatedRectBounds(_f.rect.inflate(_f.strokeStyle.strokeWidth / 2), _f.rotation); }

bool RectElement::hitTest(QPointF point, double tolerance) const {
    const QPointF p = turnedBack(point, _f.rect, _f.rotation);
    if (_f.fillStyle && _f.rect.contains(p))
        return true;
    const double t = tolerance + _f.strokeStyle.strokeWidth / 2;
    // A band around the edge reacts with or without a fill: stroke width 4 and tolerance 3 give t
    // = 5, so it runs from 5 outside to 5 inside the rect.
    return _f.rect.inflate(t).contains(p) && !_f.rect.deflate(t).contains(p);
}

ElementPtr RectElement::translate(QPointF o) const {
    Changes c;
    c.rect = _f.rect.translate(o);
    return copyWith(c);
}

ElementPtr RectElement::scaleElement(QPointF anchor, double factor) const {
    Fields f = _f;
    f.rect = scaledBox(_f.rect, anchor, factor);
    f.strokeStyle = scaledOutline(_f.strokeStyle, factor);
    f.label = _f.label.scaled(factor);
    return create(id(), std::move(f), common());
}

ElementPtr RectElement::rotateElement(QPointF center, double angle) const {
    Changes c;
    c.rect = rotatedBox(_f.rect, center, angle);
    c.rotation = _f.rotation + angle;
    return copyWith(c);
}

Json RectElement::toJson() const {
    Json j = headerJson();
    json::put(j, "rect", values::rectToJson(_f.rect));
    json::put(j, "borderRadius", json::real(_f.borderRadius));
    json::put(j, "strokeStyle", _f.strokeStyle.toJson());
    // A missing fill is written as an explicit null, unlike a missing label or a zero rotation,
    // which are left out.
    json::put(j, "fillStyle", _f.fillStyle ? _f.fillStyle->toJson() : Json(nullptr));
    writeShapeTail(j, _f.label, _f.rotation);
    return j;
}

std::shared_ptr<const RectElement> RectElement::copyWith(const Changes &c) const {
    Fields f = _f;
    applyShapeChanges(f, c);
    if (c.borderRadius)
        f.borderRadius = *c.borderRadius;
    return create(id(), std::move(f), changedCommon({c.layerId, c.zIndex, c.groupId}));
}

ElementPtr RectElement::copyWithCommon(const CommonChanges &cc) const {
    Changes c;
    c.layerId = cc.layerId;
    c.zIndex = cc.zIndex;
    c.groupId = cc.groupId;
    return copyWith(c);
}

// ---- ellipse

EllipseElement::EllipseElement(QString id, Fields fields, ElementCommon common)
    : CanvasElement(std::move(id), std::move(common)), _f(std::move(fields)) {}

Rect EllipseElement::bounds() const {
    return rotatedRectBounds(_f.rect.inflate(_f.strokeStyle.strokeWidth / 2), _f.rotation);
}

bool EllipseElement::hitTest(QPointF point, double tolerance) const {
    const QPointF p = turnedBack(point, _f.rect, _f.rotation);
    if (!_f.rect.inflate(tolerance).contains(p))
        return false;
    // The lower bound keeps a flat ellipse from causing a division by zero below.
    const double a = std::max(_f.rect.width() / 2, 0.0001);
    const double b = std::max(_f.rect.height() / 2, 0.0001);
    const QPointF c = _f.rect.center();
    const double nx = (p.x() - c.x()) / a;
    const double ny = (p.y() - c.y()) / b;
    // n is the squared distance from the centre in units of the radii: 1 on the outline, less
    // inside. With radii 50 and 20, a point 25 to the right of the centre gives 0.25.
    const double n = nx * nx + ny * ny;
    if (_f.fillStyle)
        return n <= 1;
    const double t = tolerance + _f.strokeStyle.strokeWidth / 2;
    // The distance from the outline is in units of the radii, so t is divided by the mean radius
    // to match. With radii 50 and 30 and t of 4, sqrt(n) may lie from 0.9 to 1.1. This is exact
    // for a circle and approximate for a stretched ellipse.
    return std::abs(std::sqrt(n) - 1) <= t / std::max((a + b) / 2, 0.0001);
}

ElementPtr EllipseElement::translate(QPointF o) const {
    Changes c;
    c.rect = _f.rect.translate(o);
    return copyWith(c);
}

ElementPtr EllipseElement::scaleElement(QPointF anchor, double factor) const {
    Fields f = _f;
    f.rect = scaledBox(_f.rect, anchor, factor);
    f.strokeStyle = scaledOutline(_f.strokeStyle, factor);
    f.label = _f.label.scaled(factor);
    return create(id(), std::move(f), common());
}

ElementPtr EllipseElement::rotateElement(QPointF center, double angle) const {
    Changes c;
    c.rect = rotatedBox(_f.rect, center, angle);
    c.rotation = _f.rotation + angle;
    return copyWith(c);
}

Json EllipseElement::toJson() const {
    Json j = headerJson();
    json::put(j, "rect", values::rectToJson(_f.rect));
    json::put(j, "strokeStyle", _f.strokeStyle.toJson());
    json::put(j, "fillStyle", _f.fillStyle ? _f.fillStyle->toJson() : Json(nullptr));
    writeShapeTail(j, _f.label, _f.rotation);
    return j;
}

std::shared_ptr<const EllipseElement> EllipseElement::copyWith(const Changes &c) const {
    Fields f = _f;
    applyShapeChanges(f, c);
    return create(id(), std::move(f), changedCommon({c.layerId, c.zIndex, c.groupId}));
}

ElementPtr EllipseElement::copyWithCommon(const CommonChanges &cc) const {
    Changes c;
    c.layerId = cc.layerId;
    c.zIndex = cc.zIndex;
    c.groupId = cc.groupId;
    return copyWith(c);
}

// ---- drawioShape

DrawioShapeElement::DrawioShapeElement(QString id, Fields fields, ElementCommon common)
    : CanvasElement(std::move(id), std::move(common)), _f(std::move(fields)) {
    // After this the pointer is not null and holds an object, which the unchecked dereferences in
    // the other methods depend on.
    if (!_f.properties || !_f.properties->is_object())
        _f.properties = emptyProperties();
}

bool DrawioShapeElement::flipH() const { return shapePropertyFlag(*_f.properties, "flipH"); }
bool DrawioShapeElement::flipV() const { return shapePropertyFlag(*_f.properties, "flipV"); }

std::optional<QString> DrawioShapeElement::stringProperty(const char *key) const {
    const Json *v = json::member(*_f.properties, key);
    // Unlike the flags, a value of another type is not converted but treated as missing.
    if (!v || !v->is_string())
        return std::nullopt;
    return json::qstring(*v);
}

Rect DrawioShapeElement::bounds() const {
    return rotatedRectBounds(_f.rect.inflate(_f.strokeStyle.strokeWidth / 2), _f.rotation);
}

bool DrawioShapeElement::hitTest(QPointF point, double tolerance) const {
    // Registration must come before the lookup, or a known key would resolve to the default
    // rectangle.
    ensureDrawioShapeDefinitionsRegistered();
    QPointF p = inverseRotatePoint(point, _f.rect.center(), _f.rotation);
    // The mirror works in the unrotated frame, so it has to follow the inverse rotation. With left
    // 10 and right 50, x = 15 becomes 45.
    if (flipH())
        p.setX(_f.rect.left + _f.rect.right - p.x());
    if (flipV())
        p.setY(_f.rect.top + _f.rect.bottom - p.y());
    return ShapeDefinitionRegistry::definitionFor(_f.shapeKey)
        ->hitTest(_f.rect, *_f.properties, p, _f.fillStyle, _f.strokeStyle, tolerance);
}

ElementPtr DrawioShapeElement::translate(QPointF o) const {
    Changes c;
    c.rect = _f.rect.translate(o);
    return copyWith(c);
}

ElementPtr DrawioShapeElement::scaleElement(QPointF anchor, double factor) const {
    Fields f = _f;
    f.rect = scaledBox(_f.rect, anchor, factor);
    f.strokeStyle = scaledOutline(_f.strokeStyle, factor);
    f.label = _f.label.scaled(factor);
    if (!_f.properties->empty()) {
        Json scaled = *_f.properties;
        // Just these properties follow the box, and only when stored as numbers; the others are
        // copied unchanged.
        for (const char *key : {"radius", "capHeight", "inset"}) {
            const auto it = scaled.find(key);
            if (it != scaled.end() && it->is_number())
                *it = it->get<double>() * std::abs(factor);
        }
        // The properties are const and shared between copies, so the edited set goes into a new
        // object.
        f.properties = std::make_shared<const Json>(std::move(scaled));
    }
    return create(id(), std::move(f), common());
}

ElementPtr DrawioShapeElement::rotateElement(QPointF center, double angle) const {
    Changes c;
    c.rect = rotatedBox(_f.rect, center, angle);
    c.rotation = _f.rotation + angle;
    return copyWith(c);
}

Json DrawioShapeElement::toJson() const {
    Json j = headerJson();
    json::put(j, "shapeKey", json::text(_f.shapeKey));
    json::put(j, "rect", values::rectToJson(_f.rect));
    json::put(j, "strokeStyle", _f.strokeStyle.toJson());
    json::put(j, "fillStyle", _f.fillStyle ? _f.fillStyle->toJson() : Json(nullptr));
    if (!_f.properties->empty())
        json::put(j, "properties", *_f.properties);
    writeShapeTail(j, _f.label, _f.rotation);
    return j;
}

std::shared_ptr<const DrawioShapeElement> DrawioShapeElement::copyWith(const Changes &c) const {
    Fields f = _f;
    applyShapeChanges(f, c);
    // The change replaces the whole set of properties; keys are not merged with the old ones.
    if (c.properties)
        f.properties = std::make_shared<const Json>(*c.properties);
    return create(id(), std::move(f), changedCommon({c.layerId, c.zIndex, c.groupId}));
}

ElementPtr DrawioShapeElement::copyWithCommon(const CommonChanges &cc) const {
    Changes c;
    c.layerId = cc.layerId;
    c.zIndex = cc.zIndex;
    c.groupId = cc.groupId;
    return copyWith(c);
}

} // namespace zorv::draw
