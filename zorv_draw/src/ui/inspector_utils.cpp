/*
 * Answers questions about an element without the caller needing to know its kind. Each function
 * tries the concrete types in turn and reads the matching field. A null pointer or a kind without
 * that field gives an empty or neutral answer, so callers can pass the current selection
 * unchecked.
 */
#include "zorv_draw/ui/inspector_utils.h"

#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"

#include <cmath>
#include <numbers>

namespace zorv::draw {

std::optional<LineArrowStyle> lineArrowStyleOf(const ElementPtr &e) {
    if (!e)
        return std::nullopt;
    if (const auto *l = e->as<LineElement>())
        return l->fields().arrowStyle;
    if (const auto *p = e->as<PolylineElement>())
        return p->fields().arrowStyle;
    if (const auto *c = e->as<CurveElement>())
        return c->fields().arrowStyle;
    return std::nullopt;
}

bool isShapeKind(const ElementPtr &e) { return e && (e->as<RectElement>() || e->as<EllipseElement>() || e->as<DrawioShapeElement>()); }

bool isRotatableKind(const ElementPtr &e) {
    return e && (e->as<TextElement>() || e->as<RectElement>() || e->as<ImageElement>() || e->as<EllipseElement>() ||
                 e->as<DrawioShapeElement>());
}

// Turns radians into degrees from -180 up to 180. Three quarters of a turn is 270; adding 180
// gives 450, the remainder is 90, and taking 180 off gives -90. Null and kinds that do not rotate
// give 0.
double rotationDegreesOf(const ElementPtr &e) {
    const double r = isRotatableKind(e) ? e->rotation() : 0;
    const double d = std::fmod(r * 180 / std::numbers::pi + 180, 360.0);
    // fmod keeps the sign of its input, so angles below -180 need one more turn.
    return (d < 0 ? d + 360 : d) - 180;
}

// Covers the same seven kinds as textOf, so that an element's text and its style are found
// together.
std::optional<TextStyle> textStyleOf(const ElementPtr &e) {
    if (!e)
        return std::nullopt;
    if (const auto *t = e->as<TextElement>())
        return t->fields().style;
    if (const auto *r = e->as<RectElement>())
        return r->label().labelStyle;
    if (const auto *el = e->as<EllipseElement>())
        return el->label().labelStyle;
    if (const auto *d = e->as<DrawioShapeElement>())
        return d->label().labelStyle;
    if (const auto *l = e->as<LineElement>())
        return l->label().labelStyle;
    if (const auto *p = e->as<PolylineElement>())
        return p->label().labelStyle;
    if (const auto *a = e->as<ArrowElement>())
        return a->label().labelStyle;
    return std::nullopt;
}

// An empty string can mean no element, no label or a label without text.
QString textOf(const ElementPtr &e) {
    if (!e)
        return {};
    if (const auto *t = e->as<TextElement>())
        return t->text();
    if (const auto *r = e->as<RectElement>())
        return r->label().label.value_or(QString());
    if (const auto *el = e->as<EllipseElement>())
        return el->label().label.value_or(QString());
    if (const auto *d = e->as<DrawioShapeElement>())
        return d->label().label.value_or(QString());
    if (const auto *l = e->as<LineElement>())
        return l->label().label.value_or(QString());
    if (const auto *p = e->as<PolylineElement>())
        return p->label().label.value_or(QString());
    if (const auto *a = e->as<ArrowElement>())
        return a->label().label.value_or(QString());
    return {};
}

} // namespace zorv::draw
