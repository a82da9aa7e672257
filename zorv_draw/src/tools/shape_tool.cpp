/*
 * Turns two corner points into a shape element styled from the controller's current brush. Preview
 * and final shapes both go through one private builder, so they differ only in id and stroke
 * opacity. The tool itself keeps just the shape key, name and properties; brush settings are read
 * afresh on each build.
 */
#include "zorv_draw/tools/shape_tool.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/utils/uuid_generator.h"

namespace zorv::draw {

// Anything but a JSON object, such as an array or null, becomes an empty object.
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
        f.strokeStyle.opacity *= kPreviewOpacity;
    f.fillStyle = brush.fillStyle();
    f.properties = _properties;
    return DrawioShapeElement::create(id, std::move(f));
}

ElementPtr ShapeTool::buildPreview(const CanvasController &controller, QPointF start, QPointF current) const {
    // The id depends only on the shape key, so successive previews of one shape share it.
    return buildElement(controller, QStringLiteral("__preview_") + _shapeKey + QStringLiteral("_shape__"), start, current, true);
}

ElementPtr ShapeTool::buildElement(const CanvasController &controller, const Rect &rect) const {
    return buildElement(controller, UuidGenerator::create(), rect.topLeft(), rect.bottomRight());
}

} // namespace zorv::draw
