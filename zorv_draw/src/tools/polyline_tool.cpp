/*
 * Builds polylines whose points come from the controller's connector router instead of from the
 * pointer path. A drag supplies two ends and their bindings, the router returns the points, and
 * one factory wraps them for both the preview and the finished element.
 */
#include "zorv_draw/tools/polyline_tool.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/utils/uuid_generator.h"

namespace zorv::draw {

QList<QPointF> PolylineTool::route(CanvasController &controller, QPointF start, QPointF end,
                                   const std::optional<SnapBinding> &startBinding,
                                   const std::optional<SnapBinding> &endBinding) const {
    // Uses the preview id for the finished element too, so equal ends and bindings give the router
    // the same arguments on release as in the last preview.
    return controller.routeConnector(previewId(), start, startBinding, end, endBinding);
}

ElementPtr PolylineTool::make(const QString &id, QList<QPointF> points, const PaintStyle &style,
                              const std::optional<SnapBinding> &startBinding,
                              const std::optional<SnapBinding> &endBinding) const {
    PolylineElement::Fields f;
    f.points = std::move(points);
    f.style = style;
    f.startBinding = startBinding;
    f.endBinding = endBinding;
    // The flag is the only difference between the plain and the arrow-headed variant; routing and
    // bindings are the same.
    f.arrowStyle.end = _endArrow ? LineArrowType::normal : LineArrowType::none;
    return PolylineElement::create(id, std::move(f));
}

ElementPtr PolylineTool::buildPreview(CanvasController &controller) const {
    const std::optional<SnapBinding> startBinding = bindingOf(startSnap());
    const std::optional<SnapBinding> endBinding = bindingOf(currentSnap());
    return make(previewId(), route(controller, previewStart(), previewEnd(), startBinding, endBinding),
                previewStyle(controller), startBinding, endBinding);
}

ElementPtr PolylineTool::buildElement(CanvasController &controller, QPointF start, QPointF end,
                                      const std::optional<SnapBinding> &startBinding,
                                      const std::optional<SnapBinding> &endBinding) const {
    return make(UuidGenerator::create(), route(controller, start, end, startBinding, endBinding),
                controller.brushSettings().strokeStyle(), startBinding, endBinding);
}

} // namespace zorv::draw
