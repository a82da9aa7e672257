#include "features/mcp/service/mcp_endpoint.h"

#include "features/ai/service/impl/ai_config_service.h"

#include <stdexcept>

namespace zorv {

MCPEndpoint &MCPEndpoint::instance() {
    static MCPEndpoint endpoint;
    return endpoint;
}

bool MCPEndpoint::isLoopbackHost(const QString &host) { return MCPConfig::isLoopbackHost(host); }

std::optional<QString> MCPEndpoint::refusal(const MCPConfig &config) {
    if (config.host.trimmed().isEmpty() || config.port < 1 || config.port > 65535)
        return QStringLiteral("配置验证失败，请检查必填项");
    // Every note and task would be open to the network without a key.
    if (!isLoopbackHost(config.host) && (!config.key || config.key->trimmed().isEmpty()))
        return QStringLiteral("非本机地址需要设置密钥");
    // A standard client sends no other bytes in the Authorization header.
    if (config.key && !MCPConfig::isUsableKey(*config.key))
        return QStringLiteral("密钥只能包含可见的ASCII字符（字母、数字和符号，不含空格）");
    return std::nullopt;
}

QCoro::Task<> MCPEndpoint::restartWith(MCPConfig config) {
    if (const std::optional<QString> why = refusal(config))
        throw std::runtime_error(why->toStdString());
    // A key is set that cannot be read or is left out: not open to every local program meanwhile.
    if (const std::optional<QString> why = AIConfigServiceImpl::mcpKeylessRefusal(config))
        throw std::runtime_error(why->toStdString());
    if (!restart)
        throw std::runtime_error("MCP服务不可用");
    auto restarting = restart(config);
    co_await std::move(restarting);
}

QCoro::Task<> MCPEndpoint::stop() {
    if (!stopServer)
        co_return;
    auto stopping = stopServer();
    co_await std::move(stopping);
}

} // namespace zorv
