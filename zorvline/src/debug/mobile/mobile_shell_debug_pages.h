#pragma once
// Screenshot mode only: the phone main page on each tab, its drawer per tab, the settings page
// and the global search over a fixture (CJK and long names, tags, a mind map, tasks done and
// open), as routes "/debug/mobile/<group>/<scene>" ("-dark" after the scene shows it dark without
// storing it) and as screenshot components of 390 × 844.
#include <QString>
#include <QStringList>

class QWidget;

namespace zorv {

struct MobileShellDebugPages {
    // The scenes, in order: "main/" and "drawer/" with "notes", "docs", "messages", "me" (and
    // "drawer/tasks": the notes tab in its task segment), "settings/page", "search/results",
    // "search/tasks", "search/filter".
    static const QStringList &scenes();
    static void registerRoutes();
    // The scenes as components named "mobile_" + the scene with "/" as "_"; the "_dark" ones too.
    static void registerComponents();
    // `child` in a frame that shows the app theme dark while it lives, when `dark`, without storing it.
    static QWidget *themedFrame(QWidget *child, bool dark);
};

} // namespace zorv
