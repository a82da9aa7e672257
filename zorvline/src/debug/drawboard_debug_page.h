#pragma once
// The screenshot mode's drawboard editor page, "/debug/drawboard" and
// "/debug/drawboard/<brightness>": the desktop drawboard page over a board with shapes, a
// sticky note, three kinds of note cards and a mind map, with both side panels open, the
// minimap and the zoom pill; Chinese texts. Nothing it shows is written anywhere.
#include <QString>

class QWidget;

namespace zorv {

class DrawboardDebugPage {
public:
    static inline const QString route = QStringLiteral("/debug/drawboard");
    static inline const QString sceneRoute = QStringLiteral("/debug/drawboard/:scene");
    // The note preview of a card whose note is a board: "/debug/drawboard/preview" and
    // "/debug/drawboard/preview/<brightness>".
    static inline const QString previewRoute = QStringLiteral("/debug/drawboard/preview");
    static inline const QString previewSceneRoute = QStringLiteral("/debug/drawboard/preview/:scene");
    // The phone's text dialog: "/debug/drawboard/text/<brightness>".
    static inline const QString textRoute = QStringLiteral("/debug/drawboard/text/:scene");
    // The phone page: "/mobile/debug/drawboard" and "/mobile/debug/drawboard/<scene>[-<brightness>]"
    // with the scenes "color", "inspector", "tools" and "shapes".
    static inline const QString mobileRoute = QStringLiteral("/mobile/debug/drawboard");
    static inline const QString mobileSceneRoute = QStringLiteral("/mobile/debug/drawboard/:scene");
    static void registerRoutes();
    static QWidget *makeMobilePage(const QString &scene);
    static QWidget *makeTextPage(const QString &scene);
    static QWidget *makePage(const QString &scene);
    static QWidget *makePreviewPage(const QString &scene);
};

} // namespace zorv
