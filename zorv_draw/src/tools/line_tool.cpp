/*
 * Builds line connectors for the shared connector drag. Preview and finished line use one factory,
 * and both carry the bindings of the snapped ends. The preview reads ends and snaps from the
 * running drag, while the finished line gets them as arguments.
 */
#include "zorv_draw/tools/line_tool.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/utils/uuid_generator.h"

namespace zorv::draw {

namespace {
ElementPtr makeLine(const QString &id, QPointF start, QPointF end, const PaintStyle &style,
                    const std::optional<SnapBinding> &startBinding, const std::optional<SnapBinding> &endBinding) {
    LineElement::Fields f;
    f.start = start;
    f.end = end;
    f.style = style;
    f.startBinding = startBinding;
    f.endBinding = endBinding;
    return LineElement::create(id, std::move(f));
}
} // namespace

// The id is the same on each move, so successive previews stand for one element; the finished line
// gets a new UUID.
ElementPtr LineTool::buildPreview(CanvasController &controller) const {
    return makeLine(QStringLiteral("__preview_line__"), previewStart(), previewEnd(), previewStyle(controller),
                    bindingOf(startSnap()), bindingOf(currentSnap()));
}

ElementPtr LineTool::buildElement(CanvasController &controller, QPointF start, QPointF end,
                                  const std::optional<SnapBinding> &startBinding,
                                  const std::optional<SnapBinding> &endBinding) const {
    return makeLine(UuidGenerator::create(), start, end, controller.brushSettings().strokeStyle(), startBinding, endBinding);
}

} // namespace zorv::draw
