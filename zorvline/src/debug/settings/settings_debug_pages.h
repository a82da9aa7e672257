#pragma once
// Screenshot mode only: the settings window over a fixture space ("/debug/settings/<scene>",
// "-dark" after the scene for the dark theme). Scenes: one per category (appearance,
// general, ai, mcp, sync, space, files, lan, devices, privacy, logs, about), "search" (the
// sidebar filtered), and the dialogs "ai-dialog", "mcp-dialog", "theme-picker" and
// "file-manager".
#include <QString>

namespace zorv {

struct SettingsDebugPages {
    static inline const QString route = QStringLiteral("/debug/settings/:scene");
    static void registerRoutes();
};

} // namespace zorv
