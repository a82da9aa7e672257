#include "features/mcp/service/mcp_test_service.h"

#include "zorvline_shared/fire_and_forget.h"

#include "zorvline_shared/error_report.h"
#include "zorvpilot/skill/mcp/mcp_command_approval.h"
#include "zorvpilot/utils/agent_clock.h"

#include <stdexcept>

namespace zorv {
namespace {

// A limit that ran out: its text form is "TimeoutException: " + the message.
class McpTestTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool mcpTestTimedOut(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const pilot::McpTransportError &e) {
        return QString::fromUtf8(e.what()).startsWith(QStringLiteral("MCP 请求超时"));
    } catch (...) {
        return false;
    }
}

QString mcpTestErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const McpTestTimeout &e) {
        return QStringLiteral("TimeoutException: ") + QString::fromUtf8(e.what());
    } catch (const pilot::McpRpcError &e) {
        return QStringLiteral("McpError: ") + QString::fromUtf8(e.what());
    } catch (...) {
        return describeException(std::current_exception()).text;
    }
}

QString mcpTestOptionalText(const std::optional<QString> &text) { return text ? *text : QStringLiteral("null"); }

} // namespace

QString McpTestResult::toString() const {
    if (!success)
        return QStringLiteral("McpTestResult(success: false, error: ") + mcpTestOptionalText(error) +
               QStringLiteral(", elapsed: ") + QString::number(elapsed) + QStringLiteral("ms)");
    return QStringLiteral("McpTestResult(success: true, server: ") + mcpTestOptionalText(server) + u' ' +
           mcpTestOptionalText(version) + QStringLiteral(", protocol: ") + mcpTestOptionalText(protocol) +
           QStringLiteral(", tools: ") + QString::number(tools.size()) + QStringLiteral(", elapsed: ") +
           QString::number(elapsed) + QStringLiteral("ms)");
}

McpTestService::McpTestService(std::shared_ptr<pilot::AgentClock> clock)
    : _clock(clock ? std::move(clock) : pilot::AgentClock::system()) {}

QString McpTestService::_formatError(const QString &text) {
    if (text.startsWith(QStringLiteral("Exception: ")))
        return text.mid(11);
    if (text.startsWith(QStringLiteral("McpError: ")))
        return text.mid(10);
    return text;
}

QCoro::Task<McpTestResult> McpTestService::testFromConfig(std::optional<QStringList> args, std::optional<QString> command,
                                                          std::optional<McpTestTextMap> env,
                                                          std::optional<McpTestTextMap> headers,
                                                          std::optional<QString> transportType,
                                                          std::optional<QString> url) {
    if (transportType == QStringLiteral("sse")) {
        auto testing = testSse(std::move(headers), url.value_or(QString()));
        McpTestResult result = co_await std::move(testing);
        co_return result;
    }
    if (transportType == QStringLiteral("http")) {
        auto testing = testHttp(std::move(headers), url.value_or(QString()));
        McpTestResult result = co_await std::move(testing);
        co_return result;
    }
    auto testing = testStdio(std::move(args), command.value_or(QString()), std::move(env));
    McpTestResult result = co_await std::move(testing);
    co_return result;
}

QCoro::Task<McpTestResult> McpTestService::testHttp(std::optional<McpTestTextMap> headers, QString url) {
    pilot::McpServerConfig config = pilot::McpServerConfig::http(QStringLiteral("test"), url, std::move(headers));
    auto running = run(std::move(config), QStringLiteral("连接超时（15秒），请检查 URL 是否正确"), true);
    McpTestResult result = co_await std::move(running);
    co_return result;
}

QCoro::Task<McpTestResult> McpTestService::testSse(std::optional<McpTestTextMap> headers, QString url) {
    // A server configured as "sse" is reached over streamable HTTP all the same.
    auto running = testHttp(std::move(headers), std::move(url));
    McpTestResult result = co_await std::move(running);
    co_return result;
}

QCoro::Task<McpTestResult> McpTestService::testStdio(std::optional<QStringList> args, QString command,
                                                     std::optional<McpTestTextMap> env) {
    pilot::McpServerConfig config = pilot::McpServerConfig::stdio(QStringLiteral("test"), command,
                                                                  args.value_or(QStringList()), std::move(env));
    auto running = run(std::move(config), QStringLiteral("连接超时（15秒），请检查命令是否正确"), false);
    McpTestResult result = co_await std::move(running);
    co_return result;
}

QCoro::Task<McpTestResult> McpTestService::run(pilot::McpServerConfig config, QString timeoutMessage,
                                               bool recordsProtocol) {
    const std::shared_ptr<pilot::AgentClock> clock = _clock;
    const std::int64_t started = clock->elapsedMicroseconds();
    auto elapsedMs = [clock, started] { return (clock->elapsedMicroseconds() - started) / 1000; };
    // One attempt: the user waits for this answer.
    config.retryConfig = pilot::McpRetryConfig{0, 0, false};
    McpTestResult result;
    std::shared_ptr<pilot::McpClientImpl> client;
    std::exception_ptr failure;
    try {
        // The user runs this test of a command line from this device's own screen.
        if (config.transportType == QStringLiteral("stdio") && !config.command.value_or(QString()).isEmpty())
            pilot::McpCommandApproval::instance().approve(config);
        client = std::make_shared<pilot::McpClientImpl>(config, clock);
        client->setClientInfo(QStringLiteral("zorvline-test"), QStringLiteral("1.0.0"));
        client->setRequestTimeout(kConnectTimeout);
        std::exception_ptr connectFailure;
        try {
            auto connecting = client->connect();
            co_await std::move(connecting);
        } catch (...) {
            connectFailure = std::current_exception();
        }
        if (connectFailure) {
            if (mcpTestTimedOut(connectFailure))
                throw McpTestTimeout(timeoutMessage.toStdString());
            std::rethrow_exception(connectFailure);
        }
        const Json init = client->serverInitializeResult();
        const Json info = init.is_object() ? init.value("serverInfo", Json::object()) : Json::object();
        if (info.is_object() && info.contains("name") && info["name"].is_string())
            result.server = info["name"].get<QString>();
        if (info.is_object() && info.contains("version") && info["version"].is_string())
            result.version = info["version"].get<QString>();
        if (recordsProtocol && init.is_object() && init.contains("protocolVersion") && init["protocolVersion"].is_string())
            result.protocol = init["protocolVersion"].get<QString>();
        const bool hasTools = init.is_object() && init.contains("capabilities") && init["capabilities"].is_object() &&
                              init["capabilities"].contains("tools") && !init["capabilities"]["tools"].is_null();
        if (hasTools) {
            // The listing as a whole gets its time: the client's own retry after a failed
            // request would otherwise start the wait again.
            client->setRequestTimeout(kListTimeout);
            std::unique_ptr<pilot::AgentTimer> limit =
                clock->startTimer(kListTimeout, false, [weak = std::weak_ptr<pilot::McpClientImpl>(client)] {
                    if (std::shared_ptr<pilot::McpClientImpl> c = weak.lock())
                        fireAndForget(c->disconnect());
                });
            try {
                auto listing = client->listTools();
                result.tools = co_await std::move(listing);
            } catch (...) {
                result.tools.clear(); // a listing that fails or runs out of time leaves the list empty
            }
            limit.reset();
        }
        result.success = true;
    } catch (...) {
        failure = std::current_exception();
    }
    result.elapsed = elapsedMs();
    if (failure) {
        result.success = false;
        result.tools.clear();
        result.error = _formatError(mcpTestErrorText(failure));
    }
    if (client) {
        try {
            auto closing = client->disconnect();
            co_await std::move(closing);
        } catch (...) {
        }
    }
    co_return result;
}

} // namespace zorv
