#pragma once
// The screenshot mode's mind-map page, "/debug/mindmap": the canvas over a sample map
// with a selected node and its toolbar. Also the screenshot component "mind_map".
#include <QString>

class QWidget;

namespace zorv {

class MindMapDebugPage {
public:
    static inline const QString route = QStringLiteral("/debug/mindmap");
    // Adds the route and the component (screenshot mode only).
    static void registerRoutes();
    static QWidget *makePage();
};

} // namespace zorv
