#pragma once
// Debug pages of the screenshot mode: a sample page in the desktop page frame.
// "/debug/page-frame" (title bar, crumbs, status bar, pattern background),
// "/debug/page-frame/drawer" (the drawer open), "/debug/page-frame/pinned"
// (a pinned view), "/debug/page-frame/breadcrumb-menu" (both menu levels of
// the breadcrumb button open) and "/debug/page-frame/login" (an auth route).
#include <QString>
#include <QWidget>

namespace zorv {

class PageFrameDebugPages {
public:
    static inline const QString route = QStringLiteral("/debug/page-frame");
    static inline const QString variantRoute = QStringLiteral("/debug/page-frame/:variant");
    // Adds the routes and their pages (screenshot mode only).
    static void registerRoutes();
    // variant: "", "drawer", "pinned", "breadcrumb-menu" or "login".
    static QWidget *makePage(const QString &variant);
};

} // namespace zorv
