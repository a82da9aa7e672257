/*
 * Builds arrow elements for a connector drag. The preview and the finished arrow pass through the
 * same factory and differ only in id, style and bindings: the preview has a fixed id, the preview
 * style and no bindings, while the finished one gets a new UUID, the brush's stroke style and the
 * bindings found by the drag.
 */
#include "zorv_draw/tools/arrow_tool.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/utils/uuid_generator.h"

namespace zorv::draw {

namespace {
ElementPtr makeArrow(const QString &id, QPointF start, QPointF end, const PaintStyle &style,
                     const std::optional<SnapBinding> &startBinding, const std::optional<SnapBinding> &endBinding) {
    ArrowElement::Fields f;
    f.start = start;
    f.end = end;
    f.style = style;
    // The default head size serves both callers, so the head stays the same when the finished
    // arrow replaces the preview.
    f.headSize = LineArrowStyle::kDefaultHeadSize;
    f.startBinding = startBinding;
    f.endBinding = endBinding;
    return ArrowElement::create(id, std::move(f));
}
} // namespace

ElementPtr ArrowTool::buildPreview(CanvasController &controller) const {
    return makeArrow(QStringLiteral("__preview_arrow__"), previewStart(), previewEnd(), previewStyle(controller),
                     std::nullopt, std::nullopt);
}

ElementPtr ArrowTool::buildElement(CanvasController &controller, QPointF start, QPointF end,
                                   const std::optional<SnapBinding> &startBinding,
                                   const std::optional<SnapBinding> &endBinding) const {
    return makeArrow(UuidGenerator::create(), start, end, controller.brushSettings().strokeStyle(), startBinding, endBinding);
}

} // namespace zorv::draw
