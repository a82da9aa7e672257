/*
 * Implements an image placed in a rectangle and turned about that rectangle's centre. The stored
 * rect stays unrotated, and bounds and hitTest apply the angle when asked. Edits leave the element
 * as it is: moving, scaling, rotating and common-field changes go through copyWith, which builds
 * another element with the same id.
 */
#include "zorv_draw/elements/image_element.h"

#include "../utils/json_access.h"
#include "value_json.h"

namespace zorv::draw {

ImageElement::ImageElement(QString id, Fields fields, ElementCommon common)
    : CanvasElement(std::move(id), std::move(common)), _f(std::move(fields)) {}

Rect ImageElement::bounds() const { return _f.rotation != 0 ? rotatedRectBounds(_f.rect, _f.rotation) : _f.rect; }

bool ImageElement::hitTest(QPointF point, double tolerance) const {
    // Turning the point back into the unrotated frame allows a plain rectangle test, with the
    // tolerance measured along the image's own sides.
    const QPointF p = _f.rotation != 0 ? inverseRotatePoint(point, _f.rect.center(), _f.rotation) : point;
    return _f.rect.inflate(tolerance).contains(p);
}

ElementPtr ImageElement::translate(QPointF o) const { return copyWith({.rect = _f.rect.translate(o)}); }

// A negative factor swaps the two corners, so they are normalised into a proper rect again. The
// rotation is kept.
ElementPtr ImageElement::scaleElement(QPointF anchor, double factor) const {
    return copyWith({.rect = normalizedRectFromPoints(scalePoint(_f.rect.topLeft(), anchor, factor),
                                                      scalePoint(_f.rect.bottomRight(), anchor, factor))});
}

// The centre travels around the pivot while width and height stay put, and the same angle is added
// to the image's own rotation.
ElementPtr ImageElement::rotateElement(QPointF center, double angle) const {
    return copyWith({.rect = Rect::fromCenter(rotatePoint(_f.rect.center(), center, angle), _f.rect.width(), _f.rect.height()),
                     .rotation = _f.rotation + angle});
}

Json ImageElement::toJson() const {
    Json j = headerJson();
    json::put(j, "rect", values::rectToJson(_f.rect));
    json::put(j, "fit", json::text(nameOf(_f.fit)));
    if (_f.rotation != 0)
        json::put(j, "rotation", json::real(_f.rotation));
    if (_f.imageData)
        json::put(j, "imageData", json::text(*_f.imageData));
    if (_f.url)
        json::put(j, "url", json::text(*_f.url));
    if (_f.filePath)
        json::put(j, "filePath", json::text(*_f.filePath));
    return j;
}

// An unset change keeps the current value.
std::shared_ptr<const ImageElement> ImageElement::copyWith(const Changes &c) const {
    Fields f = _f;
    if (c.rect)
        f.rect = *c.rect;
    if (c.image)
        f.image = *c.image;
    if (c.rotation)
        f.rotation = *c.rotation;
    return create(id(), std::move(f), changedCommon({c.layerId, c.zIndex, c.groupId}));
}

ElementPtr ImageElement::copyWithCommon(const CommonChanges &c) const {
    return copyWith({.layerId = c.layerId, .zIndex = c.zIndex, .groupId = c.groupId});
}

} // namespace zorv::draw
