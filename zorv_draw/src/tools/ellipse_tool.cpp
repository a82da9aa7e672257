/*
 * Builds the ellipse for a box drag from the current brush. The preview is made from two raw
 * corners under a fixed id, the finished element from a ready rectangle under a new UUID.
 */
#include "zorv_draw/tools/ellipse_tool.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/utils/uuid_generator.h"

namespace zorv::draw {

namespace {
ElementPtr makeEllipse(const QString &id, const Rect &rect, const BrushSettings &brush, bool preview) {
    EllipseElement::Fields f;
    f.rect = rect;
    f.strokeStyle = brush.strokeStyle();
    // Fades only the outline of the preview; the fill keeps the opacity of the brush.
    if (preview)
        f.strokeStyle.opacity = BoxTool::kPreviewOpacity;
    f.fillStyle = brush.fillStyle();
    return EllipseElement::create(id, std::move(f));
}
} // namespace

ElementPtr EllipseTool::buildPreview(const CanvasController &controller, QPointF start, QPointF current) const {
    return makeEllipse(QStringLiteral("__preview_ellipse__"), normalizedRectFromPoints(start, current), controller.brushSettings(), true);
}

ElementPtr EllipseTool::buildElement(const CanvasController &controller, const Rect &rect) const {
    return makeEllipse(UuidGenerator::create(), rect, controller.brushSettings(), false);
}

} // namespace zorv::draw
