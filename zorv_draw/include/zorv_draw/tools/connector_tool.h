#pragma once
// The gesture of the line, arrow, curve and polyline tools: a drag whose ends snap to the snap
// points of shapes (within 12 screen pixels) and bind to them.
#include "zorv_draw/canvas/paint_style.h"
#include "zorv_draw/snap/snap_resolver.h"
#include "zorv_draw/tools/canvas_tool.h"

#include <QPointF>

#include <optional>

namespace zorv::draw {

class ConnectorTool : public CanvasTool {
public:
    // Ends closer than this make nothing.
    static constexpr double kMinLength = 1.0;
    static constexpr double kPreviewOpacity = 0.72;

    ToolResult handleEvent(const CanvasEvent &event, CanvasController &controller) override;
    void cancel(CanvasController &controller) override;

    // The snap at a world point, at a zoom factor.
    static std::optional<SnapResult> resolveSnap(const CanvasController &controller, QPointF point, double scale);

protected:
    static std::optional<SnapBinding> bindingOf(const std::optional<SnapResult> &snap);
    // The brush's stroke at the preview opacity.
    static PaintStyle previewStyle(const CanvasController &controller);
    // start, or (0, 0) before a press.
    QPointF previewStart() const { return _start.value_or(QPointF()); }
    // current, or the start.
    QPointF previewEnd() const { return _current.value_or(previewStart()); }
    const std::optional<SnapResult> &startSnap() const { return _startSnap; }
    const std::optional<SnapResult> &currentSnap() const { return _currentSnap; }

    virtual ElementPtr buildPreview(CanvasController &controller) const = 0;
    virtual ElementPtr buildElement(CanvasController &controller, QPointF start, QPointF end,
                                    const std::optional<SnapBinding> &startBinding,
                                    const std::optional<SnapBinding> &endBinding) const = 0;

private:
    void reset(CanvasController &controller);

    std::optional<QPointF> _start;
    std::optional<QPointF> _current;
    std::optional<SnapResult> _startSnap;
    std::optional<SnapResult> _currentSnap;
};

} // namespace zorv::draw
