/*
 * Keeps a text block as a top-left position, an optional wrap width and box size, and a rotation
 * about the centre of its local box. Measured sizes come from laidOutSize, which lays the text out
 * once per instance; the cache stays valid because edits build a new element through copyWith
 * instead of changing the fields. Bounds, hit tests and rotation all start from localBounds, so
 * they agree on the centre.
 */
#include "zorv_draw/elements/text_element.h"

#include "../utils/json_access.h"
#include "value_json.h"
#include "zorv_draw/canvas/paint_style.h"

#include <cmath>

namespace zorv::draw {

TextElement::TextElement(QString id, Fields fields, ElementCommon common)
    : CanvasElement(std::move(id), std::move(common)), _f(std::move(fields)) {}

std::optional<double> TextElement::layoutMaxWidth() const {
    // An explicit wrap width wins over the width of the box; with neither, no limit is passed to
    // the layout.
    if (_f.maxWidth)
        return _f.maxWidth;
    if (_f.boxSize)
        return _f.boxSize->width();
    return std::nullopt;
}

TextPainter TextElement::createTextPainter(double opacity, std::optional<Argb> color) const {
    const Argb c = color ? *color : _f.style.color.value_or(canvasInk());
    return TextPainter(_f.text, _f.style, kTextFontSize, colorWithOpacity(c, opacity), _f.textAlign, layoutMaxWidth());
}

QSizeF TextElement::laidOutSize() const {
    // Const callers may ask for the size from several threads; call_once lets one of them measure
    // while the others wait for the result.
    std::call_once(_layoutOnce, [this] {
        // Empty text is not measured; it gets the wrap width, or 1, by one font size, so the box
        // still has an area to hit.
        if (_f.text.isEmpty())
            _laidOutSize = QSizeF(layoutMaxWidth().value_or(1), fontSize());
        else
            _laidOutSize = createTextPainter(1.0).size();
    });
    return _laidOutSize;
}

Rect TextElement::localBounds() const {
    const QSizeF size = _f.boxSize ? *_f.boxSize : laidOutSize();
    // std::max keeps a width that is not a number out of the box.
    const double width = std::max(1.0, size.width());
    // The box is at least one font size high: a stored height of 5 at font size 16 gives 16.
    const double height = std::max(fontSize(), size.height());
    return {_f.position.x(), _f.position.y(), _f.position.x() + width, _f.position.y() + height};
}

bool TextElement::hasContentSizedBox() const {
    if (!_f.boxSize)
        return false;
    // Without a maxWidth, the box's own width is the wrap limit for this measurement. The 0.01
    // margin absorbs rounding: 120.005 against 120 still matches.
    const QSizeF laid = laidOutSize();
    return std::abs(_f.boxSize->width() - laid.width()) <= 0.01 && std::abs(_f.boxSize->height() - laid.height()) <= 0.01;
}

std::shared_ptr<const TextElement> TextElement::fitToRenderedText() const { return copyWith({.boxSize = laidOutSize()}); }

Rect TextElement::bounds() const {
    const Rect local = localBounds();
    return _f.rotation != 0 ? rotatedRectBounds(local, _f.rotation) : local;
}

bool TextElement::hitTest(QPointF point, double tolerance) const {
    const Rect local = localBounds();
    const QPointF p = _f.rotation != 0 ? inverseRotatePoint(point, local.center(), _f.rotation) : point;
    return local.inflate(tolerance).contains(p);
}

ElementPtr TextElement::translate(QPointF o) const { return copyWith({.position = _f.position + o}); }

ElementPtr TextElement::scaleElement(QPointF anchor, double factor) const {
    const double f = std::abs(factor);
    Changes c;
    // The position takes the signed factor and can cross the anchor, while the sizes below take
    // the absolute one and do not change sign.
    c.position = scalePoint(_f.position, anchor, factor);
    c.style = _f.style.withFontSize(fontSize() * f);
    if (_f.maxWidth)
        c.maxWidth = std::optional<double>(*_f.maxWidth * f);
    if (_f.boxSize)
        c.boxSize = std::optional<QSizeF>(*_f.boxSize * f);
    return copyWith(c);
}

ElementPtr TextElement::rotateElement(QPointF center, double angle) const {
    const Rect local = localBounds();
    const QPointF c = rotatePoint(local.center(), center, angle);
    // The position is the unrotated top-left corner, so it is found by stepping back from the
    // turned centre: a 40 by 20 box whose centre lands on (100, 50) gets (80, 40).
    return copyWith({.position = c - QPointF(local.width() / 2, local.height() / 2), .rotation = _f.rotation + angle});
}

Json TextElement::toJson() const {
    Json j = headerJson();
    json::put(j, "position", values::pointToJson(_f.position));
    json::put(j, "text", json::text(_f.text));
    if (_f.maxWidth)
        json::put(j, "maxWidth", json::real(*_f.maxWidth));
    if (_f.boxSize)
        json::put(j, "boxSize", values::sizeToJson(*_f.boxSize));
    json::put(j, "textAlign", json::text(nameOf(_f.textAlign)));
    if (_f.rotation != 0)
        json::put(j, "rotation", json::real(_f.rotation));
    json::put(j, "style", values::textStyleToJson(_f.style, kTextFontSize));
    return j;
}

std::shared_ptr<const TextElement> TextElement::copyWith(const Changes &c) const {
    Fields f = _f;
    if (c.position)
        f.position = *c.position;
    if (c.text)
        f.text = *c.text;
    if (c.style)
        f.style = *c.style;
    detail::applyNullable(f.maxWidth, c.maxWidth);
    detail::applyNullable(f.boxSize, c.boxSize);
    if (c.textAlign)
        f.textAlign = *c.textAlign;
    if (c.rotation)
        f.rotation = *c.rotation;
    return create(id(), std::move(f), changedCommon({c.layerId, c.zIndex, c.groupId}));
}

ElementPtr TextElement::copyWithCommon(const CommonChanges &c) const {
    return copyWith({.layerId = c.layerId, .zIndex = c.zIndex, .groupId = c.groupId});
}

} // namespace zorv::draw
