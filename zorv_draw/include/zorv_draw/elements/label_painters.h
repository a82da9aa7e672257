#pragma once
// Labels of connectors (placed along the path) and of shapes (laid out inside the box).
#include "zorv_draw/elements/element_values.h"
#include "zorv_draw/utils/text_painter.h"
#include "zorvline_shared/json.h"

#include <optional>
#include <span>

class QPainter;

namespace zorv::draw {

// A point on a path and the unit direction of the path there.
struct LineLabelPlacement {
    QPointF point;
    QPointF direction;
};

namespace LineLabelPainter {
bool hasLabel(const std::optional<QString> &label);
LineLabelPlacement pointAlongPath(std::span<const QPointF> points, double t);
// The placement moved by offset.x along the path and offset.y along its normal (−dy, dx).
QPointF labelCenter(std::span<const QPointF> points, QPointF offset, double t);
// The laid-out label centred on its place, grown by 4 with a background; the zero
// rectangle without a label or without points.
Rect labelBounds(const std::optional<QString> &label, std::optional<Argb> background, QPointF offset,
                 std::span<const QPointF> points, const TextStyle &style, double t);
// The same from a label size already laid out.
Rect labelBoundsForSize(QSizeF size, bool hasBackground, QPointF offset, std::span<const QPointF> points, double t);
TextPainter textPainter(const QString &label, const TextStyle &style, double opacity);
void paint(QPainter &painter, const std::optional<QString> &label, std::optional<Argb> background, QPointF offset,
           std::span<const QPointF> points, const TextStyle &style, double t, double opacity);
Json styleToJson(const TextStyle &style);
Json offsetToJson(QPointF offset);
// Not an object: black, size 14, line height 1.2.
TextStyle styleFromJson(const Json *value);
QPointF offsetFromJson(const Json *value);
} // namespace LineLabelPainter

namespace ShapeLabelPainter {
// Draws the label in the rectangle shrunk by the padding, clipped to it. labelPosition
// ("left", "right") and verticalAlign / verticalLabelPosition ("top", "bottom") come
// from a shape's properties.
void paint(QPainter &painter, const std::optional<QString> &label, const EdgeInsets &padding, const Rect &rect,
           const TextStyle &style, TextAlign align, double opacity,
           const std::optional<QString> &labelPosition = std::nullopt,
           const std::optional<QString> &verticalAlign = std::nullopt,
           const std::optional<QString> &verticalLabelPosition = std::nullopt);
Json styleToJson(const TextStyle &style);
Json paddingToJson(const EdgeInsets &padding);
// Not an object: black, size 16, line height 1.2.
TextStyle styleFromJson(const Json *value);
EdgeInsets paddingFromJson(const Json *value);
// An alignment name, else center; a value present that is not a string throws JsonTypeError.
TextAlign textAlignFromString(const Json *value);
} // namespace ShapeLabelPainter

} // namespace zorv::draw
