/*
 * Builds the rectangle for a box drag from the current brush. Preview and finished element share
 * one factory, which gives the preview a fixed id and a fainter outline.
 */
#include "zorv_draw/tools/rect_tool.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/utils/uuid_generator.h"

namespace zorv::draw {

namespace {
ElementPtr makeRect(const QString &id, const Rect &rect, const BrushSettings &brush, bool preview) {
    RectElement::Fields f;
    f.rect = rect;
    f.strokeStyle = brush.strokeStyle();
    if (preview)
        f.strokeStyle.opacity = BoxTool::kPreviewOpacity;
    // Not touched by the preview flag, so the fill looks the same before and after the release.
    f.fillStyle = brush.fillStyle();
    return RectElement::create(id, std::move(f));
}
} // namespace

ElementPtr RectTool::buildPreview(const CanvasController &controller, QPointF start, QPointF current) const {
    return makeRect(QStringLiteral("__preview_rect__"), normalizedRectFromPoints(start, current), controller.brushSettings(), true);
}

ElementPtr RectTool::buildElement(const CanvasController &controller, const Rect &rect) const {
    return makeRect(UuidGenerator::create(), rect, controller.brushSettings(), false);
}

} // namespace zorv::draw
