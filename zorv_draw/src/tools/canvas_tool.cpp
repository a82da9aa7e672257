/*
 * Gives tools empty defaults, so each overrides only the hooks it needs.
 */
#include "zorv_draw/tools/canvas_tool.h"

namespace zorv::draw {

CanvasTool::~CanvasTool() = default;
void CanvasTool::cancel(CanvasController &) {}
void CanvasTool::onDeactivate(CanvasController &) {}
void CanvasTool::commitPendingChanges(CanvasController &) {}

} // namespace zorv::draw
