/*
 * Keeps the registered tools, the active one and the brush settings, and routes canvas events to
 * the active tool. Changes to this state are announced through changed().
 */
#include "zorv_draw/tools/tool_manager.h"

#include "zorv_draw/tools/shape_tool.h"

namespace zorv::draw {

ToolManager::ToolManager(QObject *parent) : QObject(parent) {}
ToolManager::~ToolManager() = default;

// Ids stay unique: a tool with a known id takes over the old one's slot, so list order holds. The
// first tool registered becomes active.
void ToolManager::registerTool(const CanvasToolPtr &tool) {
    if (!tool)
        return;
    const QString id = tool->id();
    bool replaced = false;
    for (CanvasToolPtr &t : _tools) {
        if (t->id() == id) {
            t = tool;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        _tools.append(tool);
    if (!_active)
        _active = tool;
    Q_EMIT changed();
}

CanvasToolPtr ToolManager::tool(const QString &id) const {
    for (const CanvasToolPtr &t : _tools) {
        if (t->id() == id)
            return t;
    }
    return nullptr;
}

void ToolManager::setActiveTool(const QString &id, CanvasController &controller) {
    CanvasToolPtr found = tool(id);
    // Shape tools are made on demand: "shape:star" gives the key "star", which also serves as the
    // name. If nothing was active, registerTool already activates the new tool, and the check
    // below then returns early.
    if (!found && id.startsWith(QLatin1String("shape:"))) {
        const QString key = id.mid(6);
        found = std::make_shared<ShapeTool>(key, key);
        registerTool(found);
    }
    // An unknown id keeps the current tool, and reselecting the active one does not deactivate it.
    if (!found || found == _active)
        return;
    // Held while it is told, so a tool replaced meanwhile stays alive for the call.
    const CanvasToolPtr previous = _active;
    if (previous)
        previous->onDeactivate(controller);
    _active = found;
    Q_EMIT changed();
}

ToolResult ToolManager::dispatch(const CanvasEvent &event, CanvasController &controller) {
    if (!_active)
        return ToolResultNone{};
    // The local copy keeps the tool alive even if its handler causes _active to change.
    const CanvasToolPtr active = _active;
    return active->handleEvent(event, controller);
}

void ToolManager::cancelActiveTool(CanvasController &controller) {
    if (const CanvasToolPtr active = _active)
        active->cancel(controller);
}

void ToolManager::updateBrushSettings(const BrushSettings &settings) {
    _brush = settings;
    Q_EMIT changed();
}

} // namespace zorv::draw
