#include "features/mcp/service/mcp_startup.h"

#include "core/hooks/app_startup_hooks.h"
#include "features/mcp/service/mcp_manager.h"
#include "features/mcp/service/tools/note_tools.h"
#include "features/mcp/service/tools/screenshot_tools.h"
#include "features/mcp/service/tools/task_tools.h"
#include "features/mcp/service/mcp_endpoint.h"

#include <QtGlobal>

namespace zorv {

void installMcpServerStartup() {
    MCPManager &manager = MCPManager::instance();
    manager.setToolRegistrars({registerNoteTools, registerDocumentTools, registerTaskTools, registerScreenshotTools});
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("ZORVLINE_MCP_PORT", &ok);
    manager.setStartupPort(ok && port > 0 ? std::optional<int>(port) : std::nullopt);
    AppStartupHooks::instance().startMcpServer = [] { return MCPManager::instance().startServer(); };
    MCPEndpoint &endpoint = MCPEndpoint::instance();
    endpoint.restart = [](MCPConfig config) { return MCPManager::instance().restart(std::move(config)); };
    endpoint.stopServer = [] { return MCPManager::instance().stopServer(); };
    endpoint.running = [] { return MCPManager::instance().isRunning(); };
}

} // namespace zorv
