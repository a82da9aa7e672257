#pragma once
// Screenshot mode only: the terminal pages over running shells ("/debug/terminal/<scene>",
// scenes start, running, list and fullscreen, each also with "-dark").
#include <QString>

namespace zorv {

struct TerminalDebugPages {
    static inline const QString route = QStringLiteral("/debug/terminal/:variant");
    static void registerRoutes();
};

} // namespace zorv
