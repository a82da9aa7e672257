#include "features/mcp/service/mcp_manager.h"

#include "features/ai/service/impl/ai_config_service.h"
#include "features/mcp/service/mcp_http_server.h"
#include "features/mcp/service/mcp_server.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/tls_back_end.h"

#include <stdexcept>

namespace zorv {

MCPManager &MCPManager::instance() {
    static MCPManager manager;
    return manager;
}

MCPManager::~MCPManager() = default;

quint16 MCPManager::port() const { return _httpServer ? _httpServer->port() : 0; }

QCoro::Task<> MCPManager::startServer() {
    auto reading = AIConfigServiceImpl::instance().getMcpConfig();
    std::optional<MCPConfig> config = co_await std::move(reading);
    if (!config)
        co_return;
    if (const std::optional<QString> problem = AIConfigServiceImpl::mcpKeyProblem()) {
        LogUtil::print(QStringLiteral("MCP服务器未启动: ") + *problem);
        co_return;
    }
    if (_startupPort)
        config->port = *_startupPort;
    auto restarting = restart(*config);
    co_await std::move(restarting);
}

QCoro::Task<> MCPManager::restart(MCPConfig config) {
    auto locking = _lock.lock();
    AsyncMutex::Guard guard = co_await std::move(locking);
    stopServerInternal();
    if (!config.isValid())
        throw std::runtime_error(("MCP配置无效: " + config.summary()).toStdString());
    // A key is set that cannot be read or is left out: not open to every local program meanwhile.
    if (const std::optional<QString> why = AIConfigServiceImpl::mcpKeylessRefusal(config))
        throw std::runtime_error(why->toStdString());
    // Every note and task would be open to the network without a key.
    if (!MCPConfig::isLoopbackHost(config.host) && (!config.key || config.key->isEmpty()))
        throw std::runtime_error("MCP配置无效: 非本机地址需要设置访问密钥");
    if (config.key && !MCPConfig::isUsableKey(*config.key))
        throw std::runtime_error("MCP配置无效: 访问密钥只能包含可见的ASCII字符");
    co_await loadTlsBackEndAside();
    _startHttpServer(config);
}

QCoro::Task<> MCPManager::stopServer() {
    auto locking = _lock.lock();
    AsyncMutex::Guard guard = co_await std::move(locking);
    stopServerInternal();
}

void MCPManager::stopServerInternal() {
    if (_mcpServer)
        _mcpServer->close();
    if (_httpServer)
        _httpServer->close();
    _mcpServer.reset();
    _httpServer.reset();
}

void MCPManager::_startHttpServer(const MCPConfig &config) {
    auto mcp = std::make_shared<McpServer>(QStringLiteral("zorvline"), QStringLiteral("1.0.0"));
    for (const ToolRegistrar &registrar : _registrars)
        registrar(*mcp);
    auto http = std::make_unique<McpHttpServer>(mcp, config);
    // A failed bind keeps neither server.
    http->listen();
    _mcpServer = std::move(mcp);
    _httpServer = std::move(http);
    _config = config;
    LogUtil::print(QStringLiteral("MCP Server listening on http://") + config.host + u':' +
                   QString::number(config.port) + QStringLiteral("/mcp"));
    LogUtil::print(QStringLiteral("Registered tools: Note, Document, Task, Screenshot"));
}

} // namespace zorv
