/*
 * Builds curve connectors whose control point is derived from the two ends. Preview and finished
 * curve share one factory, so the bend seen while dragging is the bend that is kept.
 */
#include "zorv_draw/tools/curve_tool.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/utils/geometry.h"
#include "zorv_draw/utils/uuid_generator.h"

namespace zorv::draw {

// Puts the control point beside the middle of the chord, at 30 percent of its length along the
// perpendicular. From (0, 0) to (10, 0) the middle is (5, 0) and the offset (0, 3), which gives
// (5, 3). Swapping the ends moves the point to the other side.
QPointF CurveTool::computeControlPoint(QPointF start, QPointF end) {
    const QPointF m = (start + end) / 2;
    const QPointF d = end - start;
    const double length = pointLength(d);
    // Avoids dividing by a length near zero when the ends coincide.
    if (length < 0.001)
        return m;
    return m + QPointF(-d.y(), d.x()) / length * (0.3 * length);
}

namespace {
ElementPtr makeCurve(const QString &id, QPointF start, QPointF end, const PaintStyle &style,
                     const std::optional<SnapBinding> &startBinding, const std::optional<SnapBinding> &endBinding) {
    CurveElement::Fields f;
    f.start = start;
    f.end = end;
    f.control = CurveTool::computeControlPoint(start, end);
    f.style = style;
    f.startBinding = startBinding;
    f.endBinding = endBinding;
    return CurveElement::create(id, std::move(f));
}
} // namespace

ElementPtr CurveTool::buildPreview(CanvasController &controller) const {
    return makeCurve(QStringLiteral("__preview_curve__"), previewStart(), previewEnd(), previewStyle(controller),
                     bindingOf(startSnap()), bindingOf(currentSnap()));
}

ElementPtr CurveTool::buildElement(CanvasController &controller, QPointF start, QPointF end,
                                   const std::optional<SnapBinding> &startBinding,
                                   const std::optional<SnapBinding> &endBinding) const {
    return makeCurve(UuidGenerator::create(), start, end, controller.brushSettings().strokeStyle(), startBinding, endBinding);
}

} // namespace zorv::draw
