#pragma once
// Small reads of the inspected element shared by the inspector and its fields.
#include "zorv_draw/elements/canvas_element.h"
#include "zorv_draw/elements/line_arrow.h"

#include <QList>

#include <optional>

namespace zorv::draw {

// The first element, or none for an empty list.
template <typename T>
std::optional<T> firstOrNull(const QList<T> &list) {
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

// The arrow style of a line, polyline or curve; none for any other kind (arrows included).
std::optional<LineArrowStyle> lineArrowStyleOf(const ElementPtr &element);
// The rotation of a text, rectangle, image, ellipse or stencil shape in degrees in
// [-180, 180); 0 for other kinds and none.
double rotationDegreesOf(const ElementPtr &element);

// The text style of a text element, or the label style of a label-bearing kind.
std::optional<TextStyle> textStyleOf(const ElementPtr &element);
// The text of a text element, or the label of a label-bearing kind; empty otherwise.
QString textOf(const ElementPtr &element);
// Rectangles, ellipses and stencil shapes.
bool isShapeKind(const ElementPtr &element);
bool isRotatableKind(const ElementPtr &element);

} // namespace zorv::draw
