#pragma once
// The registered tools of one canvas, the active one and the brush. Notifies through changed().
#include "zorv_draw/tools/brush_settings.h"
#include "zorv_draw/tools/canvas_tool.h"

#include <QList>
#include <QObject>

namespace zorv::draw {

class ToolManager : public QObject {
    Q_OBJECT
public:
    explicit ToolManager(QObject *parent = nullptr);
    ~ToolManager() override;

    // Adds the tool, or puts it in the place of the tool with its id. The first tool
    // registered becomes active.
    void registerTool(const CanvasToolPtr &tool);
    // Activates the tool with the id; an unregistered "shape:" id first registers a shape
    // tool for the rest of the id. Any other unknown id, and the active tool's own, change
    // nothing and notify nobody.
    void setActiveTool(const QString &id, CanvasController &controller);
    // In registration order.
    QList<CanvasToolPtr> tools() const { return _tools; }
    CanvasToolPtr tool(const QString &id) const;
    CanvasTool *activeTool() const { return _active.get(); }
    const BrushSettings &brushSettings() const { return _brush; }

    // ToolResultNone without an active tool.
    ToolResult dispatch(const CanvasEvent &event, CanvasController &controller);
    void cancelActiveTool(CanvasController &controller);
    // Notifies also for equal settings.
    void updateBrushSettings(const BrushSettings &settings);

Q_SIGNALS:
    void changed();

private:
    QList<CanvasToolPtr> _tools;
    CanvasToolPtr _active;
    BrushSettings _brush;
};

} // namespace zorv::draw
