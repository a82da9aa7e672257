#pragma once
// Checks that an outside MCP server, as the user configured it for an AI employee, can be
// reached: connects as "zorvline-test" "1.0.0", initialises, lists the tools and reports
// the outcome. Every test builds its own client and closes it (a stdio server's process
// group ends with it); nothing is kept between tests.
#include "zorvpilot/skill/mcp/mcp_client_impl.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorv {

namespace pilot {
class AgentClock;
}

using McpTestTextMap = std::vector<std::pair<QString, QString>>;

struct McpTestResult {
    bool success = false;
    std::optional<QString> server;
    std::optional<QString> version;
    std::optional<QString> protocol; // HTTP only
    QList<pilot::McpToolDefinition> tools;
    std::optional<QString> error;
    qint64 elapsed = 0; // milliseconds

    QString toString() const;
};

class McpTestService {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{15000};
    static constexpr std::chrono::milliseconds kListTimeout{10000};

    // The clock measures the test and runs its time limits (tests drive it by hand).
    explicit McpTestService(std::shared_ptr<pilot::AgentClock> clock = {});

    // "sse" and "http" reach the URL over streamable HTTP; anything else, none included, runs
    // the command over stdio.
    QCoro::Task<McpTestResult> testFromConfig(std::optional<QStringList> args = std::nullopt,
                                              std::optional<QString> command = std::nullopt,
                                              std::optional<McpTestTextMap> env = std::nullopt,
                                              std::optional<McpTestTextMap> headers = std::nullopt,
                                              std::optional<QString> transportType = std::nullopt,
                                              std::optional<QString> url = std::nullopt);
    QCoro::Task<McpTestResult> testHttp(std::optional<McpTestTextMap> headers, QString url);
    QCoro::Task<McpTestResult> testSse(std::optional<McpTestTextMap> headers, QString url);
    QCoro::Task<McpTestResult> testStdio(std::optional<QStringList> args, QString command,
                                         std::optional<McpTestTextMap> env);

    // Drops a leading "Exception: " or, failing that, "McpError: ".
    static QString _formatError(const QString &text);

private:
    QCoro::Task<McpTestResult> run(pilot::McpServerConfig config, QString timeoutMessage, bool recordsProtocol);

    std::shared_ptr<pilot::AgentClock> _clock;
};

} // namespace zorv
