#pragma once
// Draws above the elements: each selected element's outline with its handles and rotation
// knob, the marquee and the snap marker. The painter arrives in world coordinates (moved and
// scaled by the view transform); sizes meant on screen are divided by the scale.
#include "zorv_draw/elements/canvas_element.h"

#include <QList>
#include <QPolygonF>

#include <array>

class QPainter;

namespace zorv::draw {

class CanvasController;
class CanvasTransform;

namespace SelectionRenderer {

constexpr quint32 kSelectionBlue = 0xFF2563EB;
constexpr quint32 kHandleFill = 0xFFFFFFFF;
constexpr quint32 kSnapRed = 0xFFEF4444;

struct Geometry {
    // Top-left, top-right, bottom-right, bottom-left; turned with a rotated box.
    std::array<QPointF, 4> corners;
    QPointF stemBase;
    QPointF knobCenter;
    // Top, bottom, left, right middles: box elements only.
    std::optional<std::array<QPointF, 4>> edgeHandles;

    QPolygonF path() const { return QPolygonF({corners[0], corners[1], corners[2], corners[3], corners[0]}); }
};

// The element's outline 4 screen pixels outside its handles.
Geometry selectionGeometryFor(const CanvasElement &element, const CanvasTransform &transform);
// The centres of the handle squares drawn for the element (none for embedded views).
QList<QPointF> handlePoints(const CanvasElement &element, const Geometry &geometry);
void render(QPainter &painter, const CanvasController &controller, const CanvasTransform &transform);

} // namespace SelectionRenderer

} // namespace zorv::draw
