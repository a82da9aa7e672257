#pragma once
// Wide translucent strokes in the brush colour (width 6, opacity 0.35), pressure 0.5 throughout.
#include "zorv_draw/tools/freehand_tool.h"

namespace zorv::draw {

// Supplies only the timing, pressure and look that the freehand gesture asks for; sampling,
// preview and release stay in the base class.
class HighlighterTool final : public FreehandTool {
public:
    static constexpr double kWidth = 6.0;
    static constexpr double kOpacity = 0.35;

    QString id() const override { return QStringLiteral("highlighter"); }
    QString name() const override { return QStringLiteral("Highlighter"); }

protected:
    double sampleTime() const override { return 0; }
    // The last sample's pressure is ignored, so 0.9 is stored as 0.5 too.
    double storedPressure(double) const override { return 0.5; }
    PaintStyle style(const CanvasController &controller) const override;
    QString previewId() const override { return QStringLiteral("__preview_highlighter__"); }
    double previewOpacity() const override { return 0.25; }
};

} // namespace zorv::draw
