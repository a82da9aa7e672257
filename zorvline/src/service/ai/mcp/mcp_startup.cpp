/*
 * Fills the launch slot and the settings endpoint's callbacks with lambdas that fetch the MCP
 * manager singleton only when called, so installing them starts no server; run it before anything
 * uses those slots.
 */
#include "service/ai/mcp/mcp_startup.h"

#include "app/app_startup_hooks.h"
#include "service/ai/mcp/mcp_manager.h"
#include "view/desktop/settings/mcp/mcp_endpoint.h"

namespace zorv {

void installMcpServerStartup() {
    AppStartupHooks::instance().startMcpServer = [] { return MCPManager::instance().startServer(); };
    MCPEndpoint &endpoint = MCPEndpoint::instance();
    endpoint.restart = [](MCPConfig config) { return MCPManager::instance().restart(std::move(config)); };
    endpoint.stopServer = [] { return MCPManager::instance().stopServer(); };
    endpoint.running = [] { return MCPManager::instance().isRunning(); };
}

} // namespace zorv
