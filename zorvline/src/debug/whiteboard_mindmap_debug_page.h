#pragma once
// The screenshot mode's whiteboard mind-map page, "/debug/whiteboard/mindmap" and
// "/debug/whiteboard/mindmap/<brightness>": two maps ("minimal" and "business") with Chinese
// texts, a collapsed side with its count, to-do and link nodes, one node being edited and a
// drag under way with its origin ghost and drop preview.
#include <QString>

class QWidget;

namespace zorv {

class WhiteboardMindmapDebugPage {
public:
    static inline const QString route = QStringLiteral("/debug/whiteboard/mindmap");
    static inline const QString sceneRoute = QStringLiteral("/debug/whiteboard/mindmap/:scene");
    // Before the whiteboard page's own scene route, which would take "mindmap" as a zoom.
    static void registerRoutes();
    static QWidget *makePage(const QString &scene);
};

} // namespace zorv
