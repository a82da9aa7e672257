/*
 * Turns stored paint styles into Qt pens and brushes, and reads and writes them as JSON.
 * PaintStyle holds the values as given; toPaint resolves its colour and opacity into a Paint,
 * which then sets up the painter. Out-of-range opacities and widths are accepted in the style and
 * brought into range only on the way to Qt.
 */
#include "zorv_draw/canvas/paint_style.h"

#include "../utils/json_access.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zorv::draw {

// Opacity replaces the colour's own alpha instead of multiplying it: 0x80FF0000 at opacity 1 comes
// out fully opaque. NaN is tested apart, because clamp would pass it through.
QColor colorWithOpacity(Argb color, double opacity) {
    QColor c = QColor::fromRgba(color);
    const double a = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
    c.setAlphaF(static_cast<float>(a));
    return c;
}

namespace {
Qt::PenJoinStyle qtJoin(StrokeJoin j) {
    switch (j) {
    case StrokeJoin::miter: return Qt::MiterJoin;
    case StrokeJoin::bevel: return Qt::BevelJoin;
    case StrokeJoin::round: break;
    }
    return Qt::RoundJoin;
}
} // namespace

QPen Paint::pen() const {
    QPen p(color);
    // Negative, infinite and NaN widths become 0, which Qt draws as a one-pixel line and not as
    // nothing.
    p.setWidthF(std::isfinite(strokeWidth) ? std::max(0.0, strokeWidth) : 0.0);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(qtJoin(strokeJoin));
    return p;
}

QBrush Paint::brush() const { return QBrush(color); }

// Pen and brush are both set in either case, so nothing of an earlier paint carries over.
void Paint::applyTo(QPainter &painter) const {
    if (paintingStyle == PaintingStyle::fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush());
    } else {
        painter.setPen(pen());
        painter.setBrush(Qt::NoBrush);
    }
}

PaintStyle PaintStyle::copyWith(const Changes &c) const {
    PaintStyle s = *this;
    if (c.color)
        s.color = *c.color;
    if (c.strokeWidth)
        s.strokeWidth = *c.strokeWidth;
    if (c.opacity)
        s.opacity = *c.opacity;
    if (c.strokeJoin)
        s.strokeJoin = *c.strokeJoin;
    if (c.paintingStyle)
        s.paintingStyle = *c.paintingStyle;
    return s;
}

// The product is not clamped here: 0.8 with a factor of 0.5 gives 0.4, and a result above 1 is cut
// in toPaint.
PaintStyle PaintStyle::withOpacityFactor(double factor) const {
    PaintStyle s = *this;
    s.opacity = opacity * factor;
    return s;
}

PaintStyle PaintStyle::withPaintingStyle(PaintingStyle style) const {
    PaintStyle s = *this;
    s.paintingStyle = style;
    return s;
}

Paint PaintStyle::toPaint() const {
    return Paint{colorWithOpacity(color.resolved(), opacity), strokeWidth, strokeJoin, paintingStyle};
}

Json PaintStyle::toJson() const {
    Json j = json::objectWithRoom(4);
    // An unset colour is left out: readers of every version take a missing one as their default.
    if (color.isSet())
        json::put(j, "color", Argb(color));
    json::put(j, "strokeWidth", json::real(strokeWidth));
    json::put(j, "opacity", json::real(opacity));
    json::put(j, "paintingStyle", paintingStyle == PaintingStyle::fill ? "fill" : "stroke");
    return j;
}

PaintStyle PaintStyle::fromJson(const Json &o) {
    PaintStyle s;
    if (const std::optional<Argb> stored = json::optColor(o, "color"))
        s.color = *stored;
    s.strokeWidth = json::number(o, "strokeWidth", 2.0);
    s.opacity = json::number(o, "opacity", 1.0);
    const Json *ps = json::member(o, "paintingStyle");
    // Anything but the string "fill" means stroke; the type is tested first because get_ref throws
    // on a mismatch.
    s.paintingStyle = ps && ps->is_string() && ps->get_ref<const std::string &>() == "fill" ? PaintingStyle::fill
                                                                                            : PaintingStyle::stroke;
    return s;
}

} // namespace zorv::draw
