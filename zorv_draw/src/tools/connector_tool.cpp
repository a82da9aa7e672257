/*
 * Runs the press, drag and release gesture shared by connector tools. Both ends go through the
 * snap resolver: a hit replaces the pointer position and later supplies the binding, and it is
 * shown as the controller's snap preview. Subclasses supply only buildPreview, which reads the
 * stored ends and snaps, and buildElement, which gets its values as arguments because the state is
 * already cleared by then.
 */
#include "zorv_draw/tools/connector_tool.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/canvas/canvas_events.h"
#include "zorv_draw/utils/geometry.h"

namespace zorv::draw {

std::optional<SnapResult> ConnectorTool::resolveSnap(const CanvasController &controller, QPointF point, double scale) {
    return controller.snapResolver().resolve(controller, point, scale);
}

std::optional<SnapBinding> ConnectorTool::bindingOf(const std::optional<SnapResult> &snap) {
    if (!snap)
        return std::nullopt;
    return snap->binding();
}

PaintStyle ConnectorTool::previewStyle(const CanvasController &controller) {
    PaintStyle s = controller.brushSettings().strokeStyle();
    s.opacity = kPreviewOpacity;
    return s;
}

ToolResult ConnectorTool::handleEvent(const CanvasEvent &event, CanvasController &controller) {
    const double scale = event.transform.scale();
    switch (event.type) {
    case CanvasEventType::pointerDown: {
        _startSnap = _currentSnap = resolveSnap(controller, event.worldPosition, scale);
        // Must be set before buildPreview runs, since the preview takes its ends from these
        // fields.
        _start = _current = _startSnap ? _startSnap->position() : event.worldPosition;
        controller.setSnapPreview(_startSnap);
        return ToolResultPreview{buildPreview(controller)};
    }
    case CanvasEventType::pointerMove: {
        if (!_start)
            return ToolResultNone{};
        _currentSnap = resolveSnap(controller, event.worldPosition, scale);
        _current = _currentSnap ? _currentSnap->position() : event.worldPosition;
        controller.setSnapPreview(_currentSnap);
        return ToolResultPreview{buildPreview(controller)};
    }
    case CanvasEventType::pointerUp: {
        // Resolved again at the release position, which may differ from that of the last move.
        const std::optional<SnapResult> endSnap = resolveSnap(controller, event.worldPosition, scale);
        const QPointF end = endSnap ? endSnap->position() : event.worldPosition;
        // Bindings and start are copied out before reset clears them. Resetting ahead of the
        // checks below also removes the snap marker when the drag is too short or never had a
        // press.
        const std::optional<SnapBinding> startBinding = bindingOf(_startSnap);
        const std::optional<SnapBinding> endBinding = bindingOf(endSnap);
        const std::optional<QPointF> start = _start;
        reset(controller);
        if (!start)
            return ToolResultNone{};
        if (pointLength(end - *start) < kMinLength)
            return ToolResultNone{};
        return ToolResultElement{buildElement(controller, *start, end, startBinding, endBinding), true};
    }
    case CanvasEventType::doubleTap:
        break;
    }
    return ToolResultNone{};
}

void ConnectorTool::reset(CanvasController &controller) {
    _start.reset();
    _current.reset();
    _startSnap.reset();
    _currentSnap.reset();
    controller.setSnapPreview(std::nullopt);
}

void ConnectorTool::cancel(CanvasController &controller) { reset(controller); }

} // namespace zorv::draw
