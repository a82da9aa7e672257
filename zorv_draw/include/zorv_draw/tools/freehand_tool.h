#pragma once
// The gesture of the pen and the highlighter: samples at least 0.5 world units apart while the
// pointer is down, thinned once at release into a path element.
#include "zorv_draw/elements/path_element.h"
#include "zorv_draw/tools/canvas_tool.h"

namespace zorv::draw {

class FreehandTool : public CanvasTool {
public:
    static constexpr double kMinSampleDistance = 0.5;

    ToolResult handleEvent(const CanvasEvent &event, CanvasController &controller) override;
    void cancel(CanvasController &controller) override;

    // The samples of the stroke being drawn; the preview holds this list itself.
    const QList<PathPoint> &points() const { return _points; }

protected:
    // The timestamp of a new sample.
    virtual double sampleTime() const = 0;
    // The pressure of the stored points, given the last sample's.
    virtual double storedPressure(double lastPressure) const = 0;
    // The style of the stored stroke.
    virtual PaintStyle style(const CanvasController &controller) const = 0;
    virtual QString previewId() const = 0;
    virtual double previewOpacity() const = 0;
    std::shared_ptr<const PathElement> preview(const CanvasController &controller) const;

private:
    QList<PathPoint> _points;
};

} // namespace zorv::draw
