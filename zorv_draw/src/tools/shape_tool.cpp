#include "zorv_draw/tools/shape_tool.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/canvas/canvas_events.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/tools/pan_tool.h"
#include "zorv_draw/utils/uuid_generator.h"

#include <cmath>

namespace zorv::draw {

ShapeTool::ShapeTool(QString shapeKey, QString name, Json properties)
    : _shapeKey(std::move(shapeKey)), _name(std::move(name)),
      _properties(std::make_shared<const Json>(properties.is_object() ? std::move(properties) : Json::object())) {}

std::shared_ptr<const DrawioShapeElement> ShapeTool::buildElement(const CanvasController &controller, const QString &id,
                                                                  QPointF start, QPointF end, bool preview) const {
    const BrushSettings &brush = controller.brushSettings();
    DrawioShapeElement::Fields f;
    f.shapeKey = _shapeKey;
    f.rect = normalizedRectFromPoints(start, end);
    f.strokeStyle = brush.strokeStyle();
    if (preview)
        f.strokeStyle.opacity *= 0.72;
    f.fillStyle = brush.fillStyle();
    f.properties = _properties;
    return DrawioShapeElement::create(id, std::move(f));
}

ToolResult ShapeTool::handleEvent(const CanvasEvent &event, CanvasController &controller) {
    const QString previewId = QStringLiteral("__preview_") + _shapeKey + QStringLiteral("_shape__");
    switch (event.type) {
    case CanvasEventType::pointerDown:
        _start = _current = event.worldPosition;
        return ToolResultPreview{buildElement(controller, previewId, *_start, *_current, true)};
    case CanvasEventType::pointerMove:
        if (!_start)
            return ToolResultNone{};
        _current = event.worldPosition;
        return ToolResultPreview{buildElement(controller, previewId, *_start, *_current, true)};
    case CanvasEventType::pointerUp: {
        const std::optional<QPointF> start = _start;
        _start.reset();
        _current.reset();
        if (!start)
            return ToolResultNone{};
        const QPointF end = event.worldPosition;
        if (pointLength(end - *start) < 1.0)
            return ToolResultNone{};
        return ToolResultElement{buildElement(controller, UuidGenerator::create(), *start, end), true};
    }
    case CanvasEventType::doubleTap:
        break;
    }
    return ToolResultNone{};
}

void ShapeTool::cancel(CanvasController &) {
    _start.reset();
    _current.reset();
}

ToolResult PanTool::handleEvent(const CanvasEvent &, CanvasController &) { return ToolResultConsumed{}; }

} // namespace zorv::draw
