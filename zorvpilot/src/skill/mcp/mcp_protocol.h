#pragma once
// The MCP protocol under McpClientImpl: JSON-RPC 2.0 requests matched to their
// answers by id, the initialize handshake, and two transports: newline-delimited
// messages on a child process's standard streams, and streamable HTTP (each message
// POSTed, answered with JSON or an event stream, the session in "Mcp-Session-Id").
#include "zorvline_shared/json.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>

namespace zorv::pilot {

class AgentClock;
class AgentTimer;

// Hands messages to a server and messages of the server to `onMessage`.
class McpTransport {
public:
    virtual ~McpTransport() = default;
    // Starts the transport (the child process); fails with McpTransportError.
    virtual QCoro::Task<> start() = 0;
    // Sends one message; a failure to deliver it, or to get its answer over HTTP, is
    // reported through `onFailed` from the event loop, never inside the call.
    virtual void send(const Json &message, std::function<void(std::exception_ptr)> onFailed) = 0;
    // Ends the transport without calling onClose.
    virtual void close() = 0;
    // Ends it as close() does and returns once what it ran has ended (a stdio server's
    // process, within the kill's bound).
    virtual QCoro::Task<> closeAndWait() {
        close();
        co_return;
    }

    std::function<void(const Json &)> onMessage;
    std::function<void()> onClose;
    std::function<void(const QString &)> onError;
};

std::unique_ptr<McpTransport> makeMcpStdioTransport(const McpServerConfig &config);
std::unique_ptr<McpTransport> makeMcpHttpTransport(const McpServerConfig &config);

// One connection to one server, like an MCP library's client object.
class McpProtocolClient : public std::enable_shared_from_this<McpProtocolClient> {
public:
    static constexpr const char *kProtocolVersion = "2025-03-26";

    McpProtocolClient(std::unique_ptr<McpTransport> transport, std::shared_ptr<AgentClock> clock,
                      std::chrono::milliseconds requestTimeout);
    ~McpProtocolClient();

    // Called once when the transport closes by itself (not after close()).
    std::function<void()> onClose;
    std::function<void(const QString &)> onError;

    // Starts the transport and runs the handshake ("initialize", then
    // "notifications/initialized").
    QCoro::Task<> connect(QString clientName, QString clientVersion);
    // One request; answers its "result", fails with McpRpcError for an error answer and
    // McpTransportError when the transport fails or no answer comes in time.
    QCoro::Task<Json> request(QString method, Json params);
    void notify(const QString &method, Json params);
    // Ends the transport; pending requests fail.
    void close();
    // The same, returning once the transport's process has ended.
    QCoro::Task<> closeAndWait();

    bool isOpen() const { return !_closed; }
    // The time limit of requests started from now on.
    void setRequestTimeout(std::chrono::milliseconds timeout) { _requestTimeout = timeout; }
    // The server's answer to "initialize" (serverInfo, capabilities, protocolVersion); null before.
    const Json &initializeResult() const { return _initializeResult; }

private:
    struct Pending;
    void receive(const Json &message);
    void failPending(std::int64_t id, std::exception_ptr error);
    void failAll(const QString &why);
    void transportClosed();

    std::unique_ptr<McpTransport> _transport;
    std::shared_ptr<AgentClock> _clock;
    std::chrono::milliseconds _requestTimeout;
    std::int64_t _nextId = 1;
    std::map<std::int64_t, std::shared_ptr<Pending>> _pending;
    bool _closed = false;
    Json _initializeResult;
};

} // namespace zorv::pilot
