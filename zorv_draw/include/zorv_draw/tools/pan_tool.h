#pragma once
// Leaves pointer drags to the view, which pans while this tool is active.
#include "zorv_draw/tools/canvas_tool.h"

namespace zorv::draw {

class PanTool final : public CanvasTool {
public:
    QString id() const override { return QStringLiteral("pan"); }
    QString name() const override { return QStringLiteral("Pan"); }
    // Consumed for every event; changes nothing.
    ToolResult handleEvent(const CanvasEvent &event, CanvasController &controller) override;
};

} // namespace zorv::draw
