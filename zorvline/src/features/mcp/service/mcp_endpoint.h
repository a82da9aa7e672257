#pragma once
// The program's MCP endpoint as the settings page drives it: restart with a
// configuration, stop, and whether it runs. The MCP server fills these in; while it
// is not there, starting fails with "MCP服务不可用" and nothing listens; nor does it listen
// without a key while a key is set that cannot be read. Also the rule
// the page and its dialog apply before anything listens: an address other than this
// machine's needs a key, and the port lies in 1 to 65535.
#include "features/mcp/service/mcp_config.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zorv {

struct MCPEndpoint {
    std::function<QCoro::Task<>(MCPConfig config)> restart;
    std::function<QCoro::Task<>()> stopServer;
    std::function<bool()> running;

    static MCPEndpoint &instance();

    QCoro::Task<> restartWith(MCPConfig config);
    QCoro::Task<> stop();
    bool isRunning() const { return running && running(); }

    // "localhost" (any case), 127.0.0.0/8 and ::1 (also in brackets).
    static bool isLoopbackHost(const QString &host);
    // None when the configuration may listen; else the message why not.
    static std::optional<QString> refusal(const MCPConfig &config);
};

} // namespace zorv
