#pragma once
// Filling and stroking outlines straight into an image, pixel for pixel as Qt's raster engine
// does it (the same 1/64 points, the same 1/256 cells, coverage and blending), without the
// few kilobytes of cells Qt keeps per fill: outlines crossed by hundreds of edges per row
// (spiky curves, their strokes) overflow that pool and are walked again band after band.
#include <QRgb>
#include <Qt>

#include <optional>

class QPainter;
class QPainterPath;
class QPen;
class QRectF;
class QTransform;

namespace zorv::richtext::mermaid {

// Whether the painter draws into an image this road can paint as Qt would: a premultiplied
// ARGB or RGB32 image, no clip, source-over at full opacity, anti-aliased, under a uniform
// scale and offset.
bool mermaidImageFillApplies(const QPainter &canvas);

// Fill or stroke the path as the painter would, with its transform (the stroke's outline and
// curves flattened as Qt flattens them). False (nothing drawn) where the road does not apply:
// the caller draws it with the painter.
bool mermaidFillPathOnImage(QPainter &canvas, const QPainterPath &path, QRgb colour);
bool mermaidStrokePathOnImage(QPainter &canvas, const QPainterPath &path, const QPen &pen);
// A rounded rectangle filled and then outlined as the painter's drawRoundedRect draws it
// (absolute radii). False (nothing drawn) where the road does not take it: a clip or another
// device as above, a pen it does not take, or corners that meet (a side shorter than two
// radii).
bool mermaidRoundedRectOnImage(QPainter &canvas, const QRectF &rect, double radius, std::optional<QRgb> fill,
                               const QPen *pen);
bool mermaidRoundedRectApplies(const QPainter &canvas, const QRectF &rect, double radius, const QPen *pen);
// A filled ellipse (no pen) as the painter's drawEllipse fills it. False (nothing drawn) where
// the road does not apply or the box is empty.
bool mermaidEllipseOnImage(QPainter &canvas, const QRectF &rect, QRgb fill);
bool mermaidEllipseApplies(const QPainter &canvas, const QRectF &rect);
// Whether the stroke road takes the pen on this painter: solid, not cosmetic and over a device
// pixel wide (Qt draws thinner pens with its cosmetic stroker).
bool mermaidImageStrokeApplies(const QPainter &canvas, const QPen &pen);

} // namespace zorv::richtext::mermaid
