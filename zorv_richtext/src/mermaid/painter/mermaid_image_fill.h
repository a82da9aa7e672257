#pragma once
// Filling and stroking outlines straight into an image, pixel for pixel as Qt's raster engine
// does it (the same 1/64 points, the same 1/256 cells, coverage and blending), without the
// few kilobytes of cells Qt keeps per fill: outlines crossed by hundreds of edges per row
// (spiky curves, their strokes) overflow that pool and are walked again band after band.
#include <QRgb>
#include <Qt>

class QPainter;
class QPainterPath;
class QPen;
class QTransform;

namespace zorv::richtext::mermaid {

// Whether the painter draws into an image this road can paint as Qt would: a premultiplied
// ARGB or RGB32 image, no clip, source-over at full opacity, anti-aliased, under a uniform
// scale and offset.
bool mermaidImageFillApplies(const QPainter &canvas);

// Fill or stroke the polygonal path (no curves) as the painter would, with its transform.
// False (nothing drawn) where the road does not apply: the caller draws it with the painter.
bool mermaidFillPathOnImage(QPainter &canvas, const QPainterPath &path, QRgb colour);
bool mermaidStrokePathOnImage(QPainter &canvas, const QPainterPath &path, const QPen &pen);

} // namespace zorv::richtext::mermaid
