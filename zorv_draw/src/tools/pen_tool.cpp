/*
 * Draws with the brush's stroke style as it is and stamps samples with wall-clock milliseconds
 * since the epoch.
 */
#include "zorv_draw/tools/pen_tool.h"

#include "zorv_draw/canvas/canvas_controller.h"

#include <QDateTime>

namespace zorv::draw {

double PenTool::sampleTime() const { return double(QDateTime::currentMSecsSinceEpoch()); }

PaintStyle PenTool::style(const CanvasController &controller) const { return controller.brushSettings().strokeStyle(); }

} // namespace zorv::draw
