#pragma once
// In screenshot mode, "/debug/ai-employee-config/<scene>" (a "-dark" or "-light" suffix sets
// the brightness) shows the AI team page's employees tab over a fixture of its own: 8
// employees with long names and descriptions, 5 MCP servers, 15 model configurations. Scenes:
// "config", "skills", "mcp", "permission" (the detail on that tab), "create" (the create
// dialog), "mcp-dialog" (the MCP server dialog), "bind" (the bind dialog), "empty"; the phone
// pages: "phone-list", "phone-create", "phone-detail" ("-skills", "-mcp", "-permission" for
// the other tabs), "phone-model-config", "phone-model-new", "phone-model-edit",
// "phone-mcp-edit", "phone-skill-edit".
namespace zorv {

class EmployeeTabDebugPage {
public:
    static void registerRoutes();
};

} // namespace zorv
