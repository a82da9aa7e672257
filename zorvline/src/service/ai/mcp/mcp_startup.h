#pragma once
// Wires the launch slot and the settings page's endpoint to the MCP manager.
namespace zorv {
void installMcpServerStartup();
}
