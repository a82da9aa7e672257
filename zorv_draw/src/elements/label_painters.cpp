/*
 * Places and paints text labels on lines and inside shapes. For a line, pointAlongPath finds a
 * point and a direction, labelCenter shifts that point by the offset, and both the bounds and the
 * painting start from this centre, so they agree. For a shape, the text is aligned inside the
 * padded rect and clipped only when it overflows. Each kind of label uses one default font size
 * for painting and for its style JSON.
 */
#include "zorv_draw/elements/label_painters.h"

#include "../utils/json_access.h"
#include "value_json.h"
#include "zorv_draw/canvas/paint_style.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zorv::draw {

namespace LineLabelPainter {

bool hasLabel(const std::optional<QString> &label) { return label && !label->isEmpty(); }

// Here t is a fraction of the path's length, not of its point count. For (0,0), (10,0), (10,30)
// and t = 0.5 the total is 40 and the target 20; the first segment covers 10, so the second is
// entered by 10/30 and the result is (10,10) with direction (0,1).
LineLabelPlacement pointAlongPath(std::span<const QPointF> points, double t) {
    if (points.empty())
        return {QPointF(), QPointF(1, 0)};
    if (points.size() == 1)
        return {points[0], QPointF(1, 0)};
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += pointLength(points[i] - points[i - 1]);
    // Coincident points or non-finite coordinates leave no usable length to divide by, so the
    // label sits on the first point and faces along x.
    if (total == 0 || !std::isfinite(total))
        return {points[0], QPointF(1, 0)};
    // NaN needs its own test because clamp compares, and no comparison with NaN would pull it into
    // range.
    const double target = total * (std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0));
    double accumulated = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        const double length = pointLength(b - a);
        // Skipping repeated points avoids a division by zero below.
        if (length == 0)
            continue;
        // The last segment is accepted even if rounding leaves the running sum just short of the
        // target, and the clamp keeps the point on the segment.
        if (accumulated + length >= target || i == points.size() - 1) {
            const double s = std::clamp((target - accumulated) / length, 0.0, 1.0);
            return {a + (b - a) * s, (b - a) / length};
        }
        accumulated += length;
    }
    // Reached only when the last segment has zero length and no earlier one met the target. The
    // floor of 0.0001 keeps the division defined.
    const QPointF last = points.back();
    const QPointF d = last - points[points.size() - 2];
    return {last, d / std::max(pointLength(d), 0.0001)};
}

// The offset is read in the path's own frame: x runs along the direction, y across it. On a path
// going right the normal is (0,1), so offset (5,-10) moves the label 5 forward and 10 up on
// screen.
QPointF labelCenter(std::span<const QPointF> points, QPointF offset, double t) {
    const LineLabelPlacement p = pointAlongPath(points, t);
    const QPointF normal(-p.direction.y(), p.direction.x());
    return p.point + p.direction * offset.x() + normal * offset.y();
}

// The margin of 4 has to equal the one paint adds around the background box, or the bounds stop
// matching what is drawn.
Rect labelBoundsForSize(QSizeF size, bool hasBackground, QPointF offset, std::span<const QPointF> points, double t) {
    if (points.empty())
        return {};
    const Rect r = Rect::fromCenter(labelCenter(points, offset, t), size.width(), size.height());
    return hasBackground ? r.inflate(4) : r;
}

Rect labelBounds(const std::optional<QString> &label, std::optional<Argb> background, QPointF offset,
                 std::span<const QPointF> points, const TextStyle &style, double t) {
    if (!hasLabel(label) || points.empty())
        return {};
    return labelBoundsForSize(textPainter(*label, style, 1.0).size(), background.has_value(), offset, points, t);
}

TextPainter textPainter(const QString &label, const TextStyle &style, double opacity) {
    // An unset style colour takes the canvas ink at this moment, so the intended ink scope must be
    // open when the painter is built.
    return TextPainter(label, style, kConnectorLabelFontSize, colorWithOpacity(style.color.value_or(canvasInk()), opacity),
                       TextAlign::left, std::nullopt);
}

void paint(QPainter &painter, const std::optional<QString> &label, std::optional<Argb> background, QPointF offset,
           std::span<const QPointF> points, const TextStyle &style, double t, double opacity) {
    if (!hasLabel(label) || points.empty())
        return;
    const TextPainter text = textPainter(*label, style, opacity);
    const QPointF topLeft = labelCenter(points, offset, t) - QPointF(text.width() / 2, text.height() / 2);
    if (background) {
        // Opacity multiplies the background's own alpha: a half-transparent fill at opacity 0.5
        // ends at 0.25. NaN counts as 0, which hides the box.
        const double o = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
        QColor fill = QColor::fromRgba(*background);
        fill.setAlphaF(static_cast<float>(fill.alphaF() * o));
        QPainterPath box;
        box.addRoundedRect(QRectF(topLeft, text.size()).adjusted(-4, -4, 4, 4), 3, 3);
        painter.fillPath(box, fill);
    }
    text.paint(painter, topLeft);
}

Json styleToJson(const TextStyle &style) { return values::textStyleToJson(style, kConnectorLabelFontSize); }
Json offsetToJson(QPointF offset) { return values::offsetToJson(offset); }
TextStyle styleFromJson(const Json *value) { return values::textStyleFromJson(value, kConnectorLabelFontSize); }
QPointF offsetFromJson(const Json *value) { return values::offsetFromJson(value); }

} // namespace LineLabelPainter

namespace ShapeLabelPainter {

void paint(QPainter &painter, const std::optional<QString> &label, const EdgeInsets &padding, const Rect &rect,
           const TextStyle &style, TextAlign align, double opacity, const std::optional<QString> &labelPosition,
           const std::optional<QString> &verticalAlign, const std::optional<QString> &verticalLabelPosition) {
    // The negated comparisons also turn away NaN sizes, which a test for <= 0 would let through.
    if (!label || label->isEmpty() || !(rect.width() > 0) || !(rect.height() > 0))
        return;
    const Rect inner = padding.deflateRect(rect);
    if (!(inner.width() > 0) || !(inner.height() > 0))
        return;
    const TextPainter text(*label, style, kShapeLabelFontSize, colorWithOpacity(style.color.value_or(canvasInk()), opacity),
                           align, inner.width(), true);
    // Only "left" and "right" decide by themselves. Another labelPosition falls through to align,
    // so "center" with TextAlign::right still ends at the right edge.
    const QString horizontal = labelPosition.value_or(nameOf(align));
    double x;
    if (horizontal == QLatin1String("right")) {
        x = inner.right - text.width();
    } else if (horizontal == QLatin1String("left")) {
        x = inner.left;
    } else if (align == TextAlign::right || align == TextAlign::end) {
        x = inner.right - text.width();
    } else if (align == TextAlign::left || align == TextAlign::start) {
        x = inner.left;
    } else {
        x = inner.left + (inner.width() - text.width()) / 2;
    }
    // verticalAlign wins whenever it is set, even with a value not handled below: "middle" beside
    // a verticalLabelPosition of "top" centres the text.
    const std::optional<QString> vertical = verticalAlign ? verticalAlign : verticalLabelPosition;
    double y;
    if (vertical == QLatin1String("top"))
        y = inner.top;
    else if (vertical == QLatin1String("bottom"))
        y = inner.bottom - text.height();
    else
        y = inner.top + (inner.height() - text.height()) / 2;
    // Cut at the inner box; text that fits needs no clip.
    const bool fits = x >= inner.left && y >= inner.top && x + text.width() <= inner.right && y + text.height() <= inner.bottom;
    if (fits) {
        text.paint(painter, QPointF(x, y));
        return;
    }
    // Intersecting keeps a clip the caller has already set, and save with restore stops this one
    // from affecting later drawing.
    painter.save();
    painter.setClipRect(inner.toQRectF(), Qt::IntersectClip);
    text.paint(painter, QPointF(x, y));
    painter.restore();
}

Json styleToJson(const TextStyle &style) { return values::textStyleToJson(style, kShapeLabelFontSize); }
Json paddingToJson(const EdgeInsets &padding) { return values::paddingToJson(padding); }
TextStyle styleFromJson(const Json *value) { return values::textStyleFromJson(value, kShapeLabelFontSize); }
EdgeInsets paddingFromJson(const Json *value) { return values::paddingFromJson(value); }

// Absent, null and unknown names all mean centre, while a value that is not a string is reported
// as a type error.
TextAlign textAlignFromString(const Json *value) {
    if (!value || value->is_null())
        return TextAlign::center;
    if (!value->is_string())
        json::typeError("labelAlign", "a string");
    return textAlignFromName(json::qstring(*value)).value_or(TextAlign::center);
}

} // namespace ShapeLabelPainter
} // namespace zorv::draw
