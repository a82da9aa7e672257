#pragma once
// The screenshot mode's whiteboard page, "/debug/whiteboard" and "/debug/whiteboard/<zoom>-<brightness>"
// ("0.3-dark", "3-light"): the canvas view over a sample board (shapes with Chinese labels,
// routed and bound connectors, a turned text, a picture, two embedded test views, a selection
// with its handles, a marquee and a snap marker) with the minimap and the zoom bar;
// "/debug/whiteboard/panels…" shows the editor's side panels (WhiteboardPanelsDebugPage).
#include <QString>

class QWidget;

namespace zorv {

class WhiteboardDebugPage {
public:
    static inline const QString route = QStringLiteral("/debug/whiteboard");
    static inline const QString sceneRoute = QStringLiteral("/debug/whiteboard/:scene");
    static void registerRoutes();
    static QWidget *makePage(const QString &scene);
};

} // namespace zorv
