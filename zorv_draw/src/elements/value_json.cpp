/*
 * Converts points, rectangles, sizes, offsets, padding and text styles to and from JSON objects.
 * The readers accept a null pointer or a value of the wrong kind and answer with a fallback, so a
 * caller can pass on a member without checking it first. The style reader and writer share the
 * fallbacks weight 400 and height 1.2, which have to be changed together.
 */
#include "value_json.h"

#include "../utils/json_access.h"

#include <cstdlib>
#include <algorithm>

namespace zorv::draw::values {

QPointF pointFromJson(const Json *v) {
    if (!v || !v->is_object())
        return {};
    return {json::number(*v, "x", 0), json::number(*v, "y", 0)};
}

Json pointToJson(QPointF p) {
    Json j = json::objectWithRoom(2);
    json::put(j, "x", json::real(p.x()));
    json::put(j, "y", json::real(p.y()));
    return j;
}

Rect rectFromJson(const Json *v) {
    if (!v || !v->is_object())
        return {};
    return {json::number(*v, "left", 0), json::number(*v, "top", 0), json::number(*v, "right", 0),
            json::number(*v, "bottom", 0)};
}

Json rectToJson(const Rect &r) {
    Json j = json::objectWithRoom(4);
    json::put(j, "left", json::real(r.left));
    json::put(j, "top", json::real(r.top));
    json::put(j, "right", json::real(r.right));
    json::put(j, "bottom", json::real(r.bottom));
    return j;
}

std::optional<QSizeF> sizeFromJson(const Json *v) {
    if (!v || !v->is_object())
        return std::nullopt;
    const auto w = json::optNumber(*v, "width");
    const auto h = json::optNumber(*v, "height");
    // The test is for presence, not for value: a width and height of 0 still give a size, which
    // differs from no size at all.
    if (!w || !h)
        return std::nullopt;
    return QSizeF(*w, *h);
}

Json sizeToJson(QSizeF s) {
    Json j = json::objectWithRoom(2);
    json::put(j, "width", json::real(s.width()));
    json::put(j, "height", json::real(s.height()));
    return j;
}

QPointF offsetFromJson(const Json *v) {
    if (!v || !v->is_object())
        return {};
    return {json::number(*v, "dx", 0), json::number(*v, "dy", 0)};
}

Json offsetToJson(QPointF o) {
    Json j = json::objectWithRoom(2);
    json::put(j, "dx", json::real(o.x()));
    json::put(j, "dy", json::real(o.y()));
    return j;
}

EdgeInsets paddingFromJson(const Json *v) {
    if (!v || !v->is_object())
        return EdgeInsets::all(8);
    // Each side falls back on its own: {"left": 2} gives 2 on the left and 8 on the other three.
    return {json::number(*v, "left", 8), json::number(*v, "top", 8), json::number(*v, "right", 8),
            json::number(*v, "bottom", 8)};
}

Json paddingToJson(const EdgeInsets &p) {
    Json j = json::objectWithRoom(4);
    json::put(j, "left", json::real(p.left));
    json::put(j, "top", json::real(p.top));
    json::put(j, "right", json::real(p.right));
    json::put(j, "bottom", json::real(p.bottom));
    return j;
}

// Steps through the hundreds and keeps the closest so far. For 450, 400 is 50 away and becomes the
// best; 500 is also 50 away and does not replace it. 451 gives 500, and 1000 is first cut to 900.
int nearestFontWeight(qint64 value) {
    // Outside 100..900 the nearest weight is the end of the range; inside, no difference overflows.
    const int v = static_cast<int>(std::clamp<qint64>(value, 100, 900));
    int best = 100;
    for (int w = 200; w <= 900; w += 100) {
        if (std::abs(v - w) < std::abs(v - best)) // scanning upwards keeps the lighter weight on a tie
            best = w;
    }
    return best;
}

int fontWeightFromJson(const Json *v) {
    if (!v || !v->is_number())
        return 400;
    return nearestFontWeight(json::integerOf(*v));
}

TextStyle textStyleFromJson(const Json *v, double defaultFontSize) {
    if (!v || !v->is_object())
        return TextStyle::withDefaults(defaultFontSize);
    TextStyle s;
    // No "color": the style has none, and the text is painted in the canvas's ink.
    s.color = json::optColor(*v, "color");
    s.fontSize = json::number(*v, "fontSize", defaultFontSize);
    // The member goes in unchecked, since fontWeightFromJson gives 400 for null as well as for a
    // value that is not a number.
    s.fontWeight = fontWeightFromJson(json::member(*v, "fontWeight"));
    s.height = json::number(*v, "height", 1.2);
    s.fontFamily = json::optString(*v, "fontFamily");
    return s;
}

// Unset size, weight and height are written out as the values the reader would assume, so the
// result does not depend on a later reader's default size. Colour and family are left out when
// unset, because only their absence reads back as unset.
Json textStyleToJson(const TextStyle &s, double defaultFontSize) {
    Json j = json::objectWithRoom(5);
    if (s.color)
        json::put(j, "color", *s.color);
    json::put(j, "fontSize", json::real(s.fontSize.value_or(defaultFontSize)));
    json::put(j, "fontWeight", s.fontWeight.value_or(400));
    json::put(j, "height", json::real(s.height.value_or(1.2)));
    if (s.fontFamily)
        json::put(j, "fontFamily", json::text(*s.fontFamily));
    return j;
}

} // namespace zorv::draw::values
