/*
 * Fills a ToolManager with one instance of each built-in tool. Selection, freehand, connector and
 * box tools come first, then the shapes from a table, and last arrow, text, eraser and pan. The
 * shapes share a single class, ShapeTool, which is told its key and name, so a shape is added here
 * as a table row, while a tool with a class of its own needs its own registration call.
 */
#include "zorv_draw/tools/builtin_tools.h"

#include "zorv_draw/tools/arrow_tool.h"
#include "zorv_draw/tools/curve_tool.h"
#include "zorv_draw/tools/ellipse_tool.h"
#include "zorv_draw/tools/eraser_tool.h"
#include "zorv_draw/tools/highlighter_tool.h"
#include "zorv_draw/tools/line_tool.h"
#include "zorv_draw/tools/pan_tool.h"
#include "zorv_draw/tools/pen_tool.h"
#include "zorv_draw/tools/polyline_arrow_tool.h"
#include "zorv_draw/tools/rect_tool.h"
#include "zorv_draw/tools/select_tool.h"
#include "zorv_draw/tools/shape_tool.h"
#include "zorv_draw/tools/text_tool.h"
#include "zorv_draw/tools/tool_manager.h"

namespace zorv::draw {

void registerBuiltInCanvasTools(ToolManager &manager) {
    // The one list, in tool-bar order: "select" first, so that it is active until the
    // controller asks for "pen".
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
    manager.registerTool(std::make_shared<PenTool>());
    manager.registerTool(std::make_shared<HighlighterTool>());
    manager.registerTool(std::make_shared<LineTool>());
    manager.registerTool(std::make_shared<CurveTool>());
    manager.registerTool(std::make_shared<PolylineTool>());
    manager.registerTool(std::make_shared<PolylineArrowTool>());
    manager.registerTool(std::make_shared<RectTool>());
    manager.registerTool(std::make_shared<EllipseTool>());
    // Row order decides where a shape lands between the ellipse and the arrow. The strings are
    // plain ASCII, which fromLatin1 converts unchanged, and they are turned into QString only
    // here, so the static table itself needs no Qt objects.
    for (const auto &shape : shapes)
        manager.registerTool(std::make_shared<ShapeTool>(QString::fromLatin1(shape.key), QString::fromLatin1(shape.name)));
    manager.registerTool(std::make_shared<ArrowTool>());
    manager.registerTool(std::make_shared<TextTool>());
    manager.registerTool(std::make_shared<EraserTool>());
    manager.registerTool(std::make_shared<PanTool>());
}

} // namespace zorv::draw
