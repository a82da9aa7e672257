/*
 * Consumes each event and leaves the canvas as it is.
 */
#include "zorv_draw/tools/pan_tool.h"

namespace zorv::draw {

ToolResult PanTool::handleEvent(const CanvasEvent &, CanvasController &) { return ToolResultConsumed{}; }

} // namespace zorv::draw
