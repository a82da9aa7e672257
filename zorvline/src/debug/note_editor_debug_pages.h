#pragma once
// The note editors on a fixture space, debug pages of the screenshot mode:
// "/debug/note/richtext" shows the desktop rich-text view of a note with Chinese headings,
// 300 blocks and tags, the outline open, in the fixed toolbar mode ("/floating" for the
// selection-floating mode); "/debug/note/richtext/mobile" the phone view of that note;
// "/debug/note/mindmap" the mind-map view of a note. A last "/dark" or "/light" shows the
// page in that brightness without storing it.
#include <QString>

namespace zorv {

class NoteEditorDebugPages {
public:
    static inline const QString richTextRoute = QStringLiteral("/debug/note/richtext");
    static inline const QString richTextVariantRoute = QStringLiteral("/debug/note/richtext/:variant");
    static inline const QString richTextVariantBrightnessRoute =
        QStringLiteral("/debug/note/richtext/:variant/:brightness");
    static inline const QString mindMapRoute = QStringLiteral("/debug/note/mindmap");
    static inline const QString mindMapBrightnessRoute = QStringLiteral("/debug/note/mindmap/:brightness");
    // Adds the routes and their pages (screenshot mode only).
    static void registerRoutes();
};

} // namespace zorv
