#pragma once
// The gesture of the rectangle, ellipse and shape tools: a box dragged from one corner to the
// other, with no snapping, no size for a click and no aspect constraint.
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/utils/geometry.h"

#include <QPointF>

#include <optional>

namespace zorv::draw {

class BoxTool : public CanvasTool {
public:
    // Corners closer than this make nothing.
    static constexpr double kMinSize = 1.0;
    static constexpr double kPreviewOpacity = 0.72;

    ToolResult handleEvent(const CanvasEvent &event, CanvasController &controller) override;
    void cancel(CanvasController &controller) override;

protected:
    // The preview of the box between the two corners.
    virtual ElementPtr buildPreview(const CanvasController &controller, QPointF start, QPointF current) const = 0;
    // The element for the normalised box.
    virtual ElementPtr buildElement(const CanvasController &controller, const Rect &rect) const = 0;

private:
    std::optional<QPointF> _start;
    std::optional<QPointF> _current;
};

} // namespace zorv::draw
