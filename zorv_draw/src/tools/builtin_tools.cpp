#include "zorv_draw/tools/builtin_tools.h"

#include "zorv_draw/tools/pan_tool.h"
#include "zorv_draw/tools/select_tool.h"
#include "zorv_draw/tools/shape_tool.h"
#include "zorv_draw/tools/tool_manager.h"

namespace zorv::draw {

void registerBuiltInCanvasTools(ToolManager &manager) {
    // The one list, in tool-bar order. The pen, highlighter, line, curve, polyline,
    // rectangle, ellipse, arrow, text and eraser tools take their places in it when they
    // exist: "select", "pen", "highlighter", "line", "curve", "polyline", "polyline_arrow",
    // "rect", "ellipse", the seventeen shapes, "arrow", "text", "eraser", "pan".
    static const struct {
        const char *key;
        const char *name;
    } shapes[] = {
        {"rhombus", "Rhombus"},   {"triangle", "Triangle"},   {"hexagon", "Hexagon"},
        {"parallelogram", "Parallelogram"}, {"trapezoid", "Trapezoid"}, {"cylinder", "Cylinder"},
        {"doubleEllipse", "Double Ellipse"}, {"actor", "Actor"}, {"cloud", "Cloud"},
        {"swimlane", "Swimlane"}, {"document", "Document"}, {"note", "Note"},
        {"callout", "Callout"},   {"plus", "Plus"},           {"cross", "Cross"},
        {"step", "Step"},         {"cube", "Cube"},
    };
    manager.registerTool(std::make_shared<SelectTool>());
    for (const auto &shape : shapes)
        manager.registerTool(std::make_shared<ShapeTool>(QString::fromLatin1(shape.key), QString::fromLatin1(shape.name)));
    manager.registerTool(std::make_shared<PanTool>());
}

} // namespace zorv::draw
