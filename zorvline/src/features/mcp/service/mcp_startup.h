#pragma once
// Wires the launch slot and the settings page's endpoint to the MCP manager, with the
// endpoint's tools. ZORVLINE_MCP_PORT, read here once, gives the launch start a port of
// its own (tests that run copies of the program side by side).
namespace zorv {
void installMcpServerStartup();
}
