#pragma once
// A press places a new text "Text" (16 px, in the brush colour, a 240-wide box) with its
// top-left corner at the press; the controller fits it and opens it for editing.
#include "zorv_draw/tools/canvas_tool.h"

namespace zorv::draw {

class TextTool final : public CanvasTool {
public:
    static constexpr double kFontSize = 16;
    static constexpr double kWidth = 240;
    static constexpr double kHeight = 96;

    QString id() const override { return QStringLiteral("text"); }
    QString name() const override { return QStringLiteral("Text"); }
    ToolResult handleEvent(const CanvasEvent &event, CanvasController &controller) override;
};

} // namespace zorv::draw
