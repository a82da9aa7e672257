/*
 * Turns a press, drag and release into an element that fills the dragged rectangle. The press sets
 * both corners, moves update the second one and return a fresh preview, and the release builds the
 * element. An empty _start means that no drag is running, so stray moves and releases do nothing.
 */
#include "zorv_draw/tools/box_tool.h"

#include "zorv_draw/canvas/canvas_events.h"

namespace zorv::draw {

ToolResult BoxTool::handleEvent(const CanvasEvent &event, CanvasController &controller) {
    switch (event.type) {
    case CanvasEventType::pointerDown:
        _start = _current = event.worldPosition;
        return ToolResultPreview{buildPreview(controller, *_start, *_current)};
    case CanvasEventType::pointerMove:
        if (!_start)
            return ToolResultNone{};
        _current = event.worldPosition;
        return ToolResultPreview{buildPreview(controller, *_start, *_current)};
    case CanvasEventType::pointerUp: {
        const std::optional<QPointF> start = _start;
        _start.reset();
        _current.reset();
        if (!start)
            return ToolResultNone{};
        const QPointF end = event.worldPosition;
        // Measures the diagonal, not the sides: 3 across and 4 down counts as 5. Shorter drags
        // yield no element.
        if (pointLength(end - *start) < kMinSize)
            return ToolResultNone{};
        return ToolResultElement{buildElement(controller, normalizedRectFromPoints(*start, end)), true};
    }
    case CanvasEventType::doubleTap:
        break;
    }
    return ToolResultNone{};
}

void BoxTool::cancel(CanvasController &) {
    _start.reset();
    _current.reset();
}

} // namespace zorv::draw
