#pragma once
namespace zorv::draw {

class ToolManager;

// Registers the built-in tools in their fixed order; the canvas controller calls it while
// its tool manager holds no tool.
void registerBuiltInCanvasTools(ToolManager &manager);

} // namespace zorv::draw
