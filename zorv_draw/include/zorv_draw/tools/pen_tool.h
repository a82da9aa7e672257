#pragma once
// Free-hand strokes in the brush's style; the stored points carry the last sample's pressure.
#include "zorv_draw/tools/freehand_tool.h"

namespace zorv::draw {

class PenTool final : public FreehandTool {
public:
    QString id() const override { return QStringLiteral("pen"); }
    QString name() const override { return QStringLiteral("Pen"); }

protected:
    double sampleTime() const override;
    double storedPressure(double lastPressure) const override { return lastPressure; }
    PaintStyle style(const CanvasController &controller) const override;
    QString previewId() const override { return QStringLiteral("__preview_path__"); }
    double previewOpacity() const override { return 0.72; }
};

} // namespace zorv::draw
