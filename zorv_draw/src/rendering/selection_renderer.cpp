/*
 * Paints the marks that belong to selecting and snapping: outlines with a stem, knob and handles,
 * the marquee, and the snap preview. For each selected element render asks selectionGeometryFor
 * for the outline and then handlePoints for the places of the squares. Everything is given in
 * world units and lengths are divided by the scale, so they keep their size on screen. render
 * applies no view transform itself, so the painter must already map world to view.
 */
#include "zorv_draw/rendering/selection_renderer.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/canvas/paint_style.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorv_draw/tools/select_tool.h"
#include "zorv_draw/viewport/canvas_transform.h"

#include <QPainter>

namespace zorv::draw {

namespace {

// Side of a handle square as seen on screen; users divide it by the scale.
constexpr double kSelectionHandleSide = 7;

QPen selectionPen(quint32 color, double opacity, double width) {
    QPen pen(colorWithOpacity(color, opacity), width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

// A rotated box gets its own rectangle turned about its centre, so the outline hugs it at an
// angle. Everything else, connectors included, gets an upright outline from bounds().
SelectionRenderer::Geometry SelectionRenderer::selectionGeometryFor(const CanvasElement &element,
                                                                    const CanvasTransform &transform) {
    const double s = transform.scale();
    double pad = 4 / s;
    Geometry g;
    const double r = SelectTool::rotationOf(element);
    const bool box = SelectTool::isBoxElement(element);
    if (box && r != 0) {
        // This is the rectangle before rotation, because the padded corners are turned as a whole
        // further down.
        Rect local;
        if (const auto *t = element.as<TextElement>())
            local = t->localBounds();
        else if (const auto *i = element.as<ImageElement>())
            local = i->rect();
        else if (const auto *rect = element.as<RectElement>()) {
            local = rect->rect();
            // Half of a stroke centred on the edge lies outside the rectangle: at scale 2 a stroke
            // 6 wide gives a padding of 2 + 3 = 5 world units.
            pad += rect->strokeStyle().strokeWidth / 2;
        } else if (const auto *el = element.as<EllipseElement>()) {
            local = el->rect();
            pad += el->strokeStyle().strokeWidth / 2;
        } else if (const auto *d = element.as<DrawioShapeElement>()) {
            local = d->rect();
            pad += d->strokeStyle().strokeWidth / 2;
        }
        const Rect R = local.inflate(pad);
        // Padding is equal on all sides and leaves the centre in place, so it can serve as the
        // pivot.
        const QPointF c = local.center();
        g.corners = {rotatePoint(R.topLeft(), c, r), rotatePoint(R.topRight(), c, r), rotatePoint(R.bottomRight(), c, r),
                     rotatePoint(R.bottomLeft(), c, r)};
        g.stemBase = rotatePoint({R.center().x(), R.top}, c, r);
        const double length = pointLength(g.stemBase - c);
        // The stem points from the centre out through the middle of the top edge. When the two
        // nearly coincide there is no direction to divide out, and straight up is used.
        const QPointF direction = length <= 1e-4 ? QPointF(0, -1) : (g.stemBase - c) / length;
        g.knobCenter = g.stemBase + direction * (24 / s);
        // Order is top, bottom, left, right, the same as in the unrotated case below.
        g.edgeHandles = std::array<QPointF, 4>{rotatePoint({R.center().x(), R.top}, c, r),
                                               rotatePoint({R.center().x(), R.bottom}, c, r),
                                               rotatePoint({R.left, R.center().y()}, c, r),
                                               rotatePoint({R.right, R.center().y()}, c, r)};
        return g;
    }
    // No half stroke is added here, unlike in the rotated case: the outline rests on bounds() plus
    // the plain padding.
    const Rect R = element.bounds().inflate(pad);
    g.corners = {R.topLeft(), R.topRight(), R.bottomRight(), R.bottomLeft()};
    g.stemBase = {R.center().x(), R.top};
    g.knobCenter = g.stemBase - QPointF(0, 24 / s);
    // For elements that are not boxes edgeHandles stays unset, and handlePoints then adds no edge
    // points.
    if (box)
        g.edgeHandles = std::array<QPointF, 4>{QPointF(R.center().x(), R.top), QPointF(R.center().x(), R.bottom),
                                               QPointF(R.left, R.center().y()), QPointF(R.right, R.center().y())};
    return g;
}

// Connectors offer their own defining points, other elements the four outline corners, followed by
// the edge middles if the geometry has them. Widgets get an empty list.
QList<QPointF> SelectionRenderer::handlePoints(const CanvasElement &element, const Geometry &g) {
    QList<QPointF> points;
    if (element.as<CanvasWidgetElement>())
        return points;
    if (const auto *polyline = element.as<PolylineElement>()) {
        points = polyline->points();
    } else if (const auto *line = element.as<LineElement>()) {
        points = {line->start(), line->end()};
    } else if (const auto *arrow = element.as<ArrowElement>()) {
        points = {arrow->start(), arrow->end()};
    } else if (const auto *curve = element.as<CurveElement>()) {
        // The control point comes last, after both ends.
        points = {curve->start(), curve->end(), curve->control()};
    } else {
        points = {g.corners[0], g.corners[1], g.corners[2], g.corners[3]};
    }
    if (g.edgeHandles)
        for (const QPointF &p : *g.edgeHandles)
            points.append(p);
    return points;
}

void SelectionRenderer::render(QPainter &painter, const CanvasController &controller, const CanvasTransform &transform) {
    const double s = transform.scale();
    const CanvasState &state = controller.state();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!state.selectedIds.isEmpty()) {
        const QPen outline = selectionPen(kSelectionBlue, 1, 1.2 / s);
        QPen handleStroke = selectionPen(kSelectionBlue, 1, 1 / s);
        // A miter join keeps the corners of the small squares sharp, where selectionPen would
        // round them.
        handleStroke.setJoinStyle(Qt::MiterJoin);
        const QBrush handleFill{QColor::fromRgba(kHandleFill)};
        const double half = kSelectionHandleSide / 2 / s;
        // Walking the elements instead of the selected ids paints in element order and passes over
        // ids that no longer match an element. An element whose text or label is being edited
        // shows no selection marks.
        for (const ElementPtr &e : state.elements) {
            if (!state.selectedIds.contains(e->id()) || controller.editingTextElementId() == e->id() ||
                controller.editingShapeLabelElementId() == e->id())
                continue;
            const Geometry g = selectionGeometryFor(*e, transform);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(outline);
            painter.drawPolygon(g.path());
            // Widgets show the bare outline, with no stem, knob or handles.
            if (e->as<CanvasWidgetElement>())
                continue;
            painter.drawLine(g.stemBase, g.knobCenter);
            painter.setBrush(handleFill);
            painter.setPen(handleStroke);
            // A radius, not a side: 7 * 0.62 = 4.34 on screen, a little more than the 3.5 from a
            // handle's centre to its edge.
            const double knob = kSelectionHandleSide / s * 0.62;
            painter.drawEllipse(g.knobCenter, knob, knob);
            for (const QPointF &p : handlePoints(*e, g))
                painter.drawRect(QRectF(p.x() - half, p.y() - half, 2 * half, 2 * half));
        }
    }
    // An empty marquee paints nothing, not even its border.
    if (const std::optional<Rect> &marquee = state.selectionRect; marquee && !marquee->isEmpty()) {
        painter.setPen(selectionPen(kSelectionBlue, 0.8, 1 / s));
        painter.setBrush(colorWithOpacity(kSelectionBlue, 0.08));
        painter.drawRect(marquee->toQRectF());
    }
    // The const reference keeps the optional alive for the whole block even if snapPreview returns
    // it by value.
    if (const std::optional<SnapResult> &snap = controller.snapPreview()) {
        const QPointF p = snap->position();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorWithOpacity(kSnapRed, 0.12));
        painter.drawEllipse(p, 9 / s, 9 / s);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(selectionPen(kSnapRed, 1, 1.5 / s));
        painter.drawEllipse(p, 5 / s, 5 / s);
        painter.setPen(selectionPen(kSnapRed, 0.45, 1 / s));
        // The cross reaches 12 on screen each way, past the ring of radius 5 and the faint disc of
        // radius 9, so it shows outside both.
        painter.drawLine(p - QPointF(12 / s, 0), p + QPointF(12 / s, 0));
        painter.drawLine(p - QPointF(0, 12 / s), p + QPointF(0, 12 / s));
    }
    painter.restore();
}

} // namespace zorv::draw
