#pragma once
// Turns a parsed stencil into a shape definition: stencil units mapped into the element
// rectangle (stretched, or kept square for a fixed aspect, and turned by the element's
// "direction"), the outline from the background, connection points from the constraints,
// and the foreground painted by a small painting-state machine.
#include "zorv_draw/canvas/paint_style.h"
#include "zorv_draw/elements/shape_definition.h"
#include "zorv_draw/stencils/stencil_definition.h"

#include <QColor>

#include <optional>

class QPainter;

namespace zorv::draw::StencilRenderer {

// Key = the stencil's name; outline = buildPath; foreground paths and painter; connection
// points; no label rectangle and no hit outline.
ShapeDefinitionPtr shapeDefinitionFor(const StencilDefinitionPtr &stencil);

// The background commands' paths, then with includeForeground those of the foreground.
QPainterPath buildPath(const StencilDefinition &stencil, const Rect &rect, const Json &properties,
                       bool includeForeground = false);
// The foreground commands' paths that have an area.
QList<QPainterPath> buildForegroundPaths(const StencilDefinition &stencil, const Rect &rect, const Json &properties);
// "center", then one point per constraint (named "connection<i>" when it has no name; edge
// on the perimeter, body inside); the nine defaults without constraints or for an empty rect.
QList<ShapeConnectionPoint> connectionPointsFor(const StencilDefinition &stencil, const Rect &rect,
                                                const Json &properties);
// Runs the foreground commands. The styles arrive with the element's opacity already in
// them, and `opacity` is that element opacity.
void paintForeground(QPainter &painter, const StencilDefinition &stencil, const Rect &rect, const Json &properties,
                     const std::optional<PaintStyle> &fillStyle, const PaintStyle &strokeStyle, double opacity);

// "#rgb", "#rrggbb", "#aarrggbb" or a colour name (black, white, red, green, blue, yellow,
// orange, gray, grey; any case); nothing for "none" and everything else.
std::optional<QColor> colorFromString(const QString &text);
// The command's colour unless it is empty, "none" or "default", else the default; then
// read as above (nothing for an empty text or "none").
std::optional<QColor> parseColor(const QString &color, const std::optional<QString> &defaultColor);
// Numbers split at blanks and commas; fewer than two give no dashing.
std::optional<QList<double>> parseDashPattern(const QString &pattern);
// Where a stencil point lands in the element rectangle.
QPointF mapPoint(const StencilDefinition &stencil, QPointF point, const Rect &rect, const Json &properties);

} // namespace zorv::draw::StencilRenderer
