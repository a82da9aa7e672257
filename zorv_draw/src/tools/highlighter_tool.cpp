/*
 * Takes the brush's stroke style but replaces width and opacity with fixed values of its own.
 */
#include "zorv_draw/tools/highlighter_tool.h"

#include "zorv_draw/canvas/canvas_controller.h"

namespace zorv::draw {

PaintStyle HighlighterTool::style(const CanvasController &controller) const {
    PaintStyle s = controller.brushSettings().strokeStyle();
    s.strokeWidth = kWidth;
    s.opacity = kOpacity;
    return s;
}

} // namespace zorv::draw
