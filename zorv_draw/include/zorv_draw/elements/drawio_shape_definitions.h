#pragma once
// The twenty shapes whose geometry is computed in code: boxes, ellipses, polygons and a few
// composite shapes. Numeric properties ("radius", "inset", "depth" ...) tune them; each has
// a default proportional to the rectangle and is clamped to keep the shape well formed.
#include "zorv_draw/elements/shape_definition.h"

namespace zorv::draw::DrawioShapeDefinitions {

// Registers the twenty in their order with their aliases: "rectangle" ("rect", "process"),
// "roundedRectangle" ("rounded"), "ellipse" ("circle"), "rhombus" ("diamond"), "triangle",
// "hexagon", "parallelogram" ("manualInput"), "trapezoid", "cylinder" ("cylinder3"),
// "doubleEllipse", "actor", "cloud", "swimlane", "document", "note", "callout", "plus",
// "cross", "step", "cube" ("isoRectangle").
void registerAll();
// The twenty definitions in that order, made at the first call.
const QList<ShapeDefinitionPtr> &definitions();
// The one of the twenty with that key, else none; found here also when a stencil has taken
// its key in the registry.
ShapeDefinitionPtr definitionFor(const QString &key);

} // namespace zorv::draw::DrawioShapeDefinitions
