#pragma once
// Readers and writers of the small value objects inside element objects.
#include "zorv_draw/elements/element_values.h"
#include "zorvline_shared/json.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

namespace zorv::draw::values {

// {"x", "y"}: a missing coordinate is 0, a value that is not an object the origin.
QPointF pointFromJson(const Json *value);
Json pointToJson(QPointF p);
// {"left", "top", "right", "bottom"}: a missing side is 0, not an object the zero rectangle.
Rect rectFromJson(const Json *value);
Json rectToJson(const Rect &r);
// {"width", "height"}: a size only when both are present.
std::optional<QSizeF> sizeFromJson(const Json *value);
Json sizeToJson(QSizeF s);
// {"dx", "dy"}
QPointF offsetFromJson(const Json *value);
Json offsetToJson(QPointF o);
// {"left", "top", "right", "bottom"}: a missing side is 8, not an object 8 everywhere.
EdgeInsets paddingFromJson(const Json *value);
Json paddingToJson(const EdgeInsets &p);

// The nearest of 100 .. 900 to the number cut to an integer, the lighter on a tie;
// anything but a number gives 400.
int fontWeightFromJson(const Json *value);
int nearestFontWeight(qint64 value);
// {"color", "fontSize", "fontWeight", "height", "fontFamily"?} with the given default size.
TextStyle textStyleFromJson(const Json *value, double defaultFontSize);
Json textStyleToJson(const TextStyle &style, double defaultFontSize);

} // namespace zorv::draw::values
