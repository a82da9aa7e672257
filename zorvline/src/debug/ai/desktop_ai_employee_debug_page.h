#pragma once
// In screenshot mode only: "/debug/ai-employee/<scene>" shows the AI team page
// over a fixture agent database of its own (six employees with long CJK
// names, forty conversations with pinned ones and unread counts up to 120).
// Scenes: "list" (a conversation selected), "dialog" (the new-session dialog),
// "narrow" (the sidebar folded) and "detail" (the detail panel with tabs);
// "-dark" or "-light" after the scene sets the brightness.
namespace zorv {

struct DesktopAiEmployeeDebugPage {
    static void registerRoutes();
};

} // namespace zorv
