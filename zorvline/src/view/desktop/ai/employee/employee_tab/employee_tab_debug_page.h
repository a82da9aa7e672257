#pragma once
// In screenshot mode, "/debug/ai-employee-config/<scene>" (a "-dark" or "-light" suffix sets
// the brightness) shows the AI team page's employees tab over a fixture of its own: 8
// employees with long names and descriptions, 5 MCP servers, 15 model configurations. Scenes:
// "config", "skills", "mcp", "permission" (the detail on that tab), "create" (the create
// dialog), "mcp-dialog" (the MCP server dialog), "bind" (the bind dialog), "empty".
namespace zorv {

class EmployeeTabDebugPage {
public:
    static void registerRoutes();
};

} // namespace zorv
