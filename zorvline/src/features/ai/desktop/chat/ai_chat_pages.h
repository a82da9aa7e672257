#pragma once
// The assistant screen at "/ai/chat" and in the page frame's side panel; in screenshot mode
// "/debug/ai-chat/<scene>" shows it over a fixture conversation set.
#include <QString>

namespace zorv {

void installAIChatPages();

struct AIChatDebugPages {
    static inline const QString route = QStringLiteral("/debug/ai-chat/:scene");
    static void registerRoutes();
};

} // namespace zorv
