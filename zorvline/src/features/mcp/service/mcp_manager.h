#pragma once
// Starts, restarts and stops the program's MCP endpoint. One per process; restart and
// stop run one at a time under its lock.
#include "features/mcp/service/mcp_config.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

class McpHttpServer;
class McpServer;

class MCPManager {
public:
    using ToolRegistrar = std::function<void(McpServer &server)>;

    static MCPManager &instance();
    ~MCPManager();

    // Reads the stored configuration of the current space and restarts with it; starts
    // nothing while the key that is set cannot be read.
    QCoro::Task<> startServer();
    // Stops, then starts with config; throws "MCP配置无效: ...", the binding error, or (for a
    // configuration without a key) why the key that is set cannot be read, and stays stopped.
    QCoro::Task<> restart(MCPConfig config);
    QCoro::Task<> stopServer();

    bool isRunning() const { return _httpServer != nullptr; }
    // The bound port while running, else 0.
    quint16 port() const;
    const MCPConfig &runningConfig() const { return _config; }

    // The port the launch start uses instead of the stored one (a per-run port for tests
    // that run copies of the program side by side); none: the stored port.
    void setStartupPort(std::optional<int> port) { _startupPort = port; }

    // The tool groups in the order they are announced (note, document, task, screenshot).
    void setToolRegistrars(std::vector<ToolRegistrar> registrars) { _registrars = std::move(registrars); }

private:
    MCPManager() = default;
    void stopServerInternal();
    void _startHttpServer(const MCPConfig &config);

    std::shared_ptr<McpServer> _mcpServer;
    std::unique_ptr<McpHttpServer> _httpServer;
    MCPConfig _config;
    AsyncMutex _lock;
    std::vector<ToolRegistrar> _registrars;
    std::optional<int> _startupPort;
};

} // namespace zorv
