#pragma once
// The client of one outside MCP server an employee configured: it picks and checks
// the transport, connects with retries and back-off, reconnects by itself when the
// transport closes, and lists and calls the server's tools. Only failures of the
// transport (a lost connection, no answer in time) are retried; an error the server
// answers fails the call at once.
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zorv::pilot {

class AgentClock;
class McpProtocolClient;

struct McpToolDefinition {
    QString name;
    QString description; // empty when the server gives none
    Json inputSchema = Json::object();
    friend bool operator==(const McpToolDefinition &, const McpToolDefinition &) = default;
};

struct McpToolCallResult {
    QString text;
    bool isError = false;
};

struct McpReconnectEvent {
    QString state; // "reconnecting", "reconnected", "reconnect_failed"
};

// The transport failed: the connection is gone, the server process did not start or
// ended, no answer came within the request time-out. Such failures are retried.
class McpTransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server answered a request with a JSON-RPC error. Never retried.
class McpRpcError : public std::runtime_error {
public:
    McpRpcError(int code, const std::string &message) : std::runtime_error(message), _code(code) {}
    int code() const { return _code; }

private:
    int _code;
};

class McpClientImpl : public std::enable_shared_from_this<McpClientImpl> {
public:
    // Request time-out of every MCP request (handshake, list, call).
    static constexpr std::chrono::milliseconds kDefaultRequestTimeout{60000};

    explicit McpClientImpl(McpServerConfig config, std::shared_ptr<AgentClock> clock = {});
    virtual ~McpClientImpl();
    McpClientImpl(const McpClientImpl &) = delete;
    McpClientImpl &operator=(const McpClientImpl &) = delete;

    const McpServerConfig &config() const { return _config; }
    bool isConnected() const { return _connected; }
    bool isDisposed() const { return _disposed; }
    bool isReconnecting() const { return _reconnecting; }
    // The time limit of requests started from now on, also on the current connection.
    void setRequestTimeout(std::chrono::milliseconds timeout);
    // The implementation name and version the handshake announces ("zorvpilot" "1.0.0").
    void setClientInfo(QString name, QString version);
    // The server's answer to "initialize" of the current connection; null when not connected.
    Json serverInitializeResult() const;

    // Connects with retries; fails with the last connection error. Errors of the
    // configuration fail at once (std::invalid_argument).
    virtual QCoro::Task<> connect();
    // Stops every automatic reconnect and closes the connection (a stdio server is
    // killed with its process group).
    virtual QCoro::Task<> disconnect();
    virtual QCoro::Task<> reconnect();
    // The first page of the server's tools, in its order.
    virtual QCoro::Task<QList<McpToolDefinition>> listTools();
    virtual QCoro::Task<McpToolCallResult> callTool(QString name, Json arguments);

    Broadcast<McpReconnectEvent> &reconnectEvents() { return _reconnectEvents; }

    // Checks a configuration as a connection run does; throws std::invalid_argument.
    static void checkConfig(const McpServerConfig &config);
    // The flattened text of a tools/call result's "content".
    static QString flattenContent(const Json &content);

private:
    QCoro::Task<> connectOnce();
    QCoro::Task<> dropConnection();
    QCoro::Task<> connectWithRetries();
    QCoro::Task<> ensureConnected();
    template <typename T>
    QCoro::Task<T> withCallRetry(QString label, std::function<QCoro::Task<T>()> operation);
    QCoro::Task<QList<McpToolDefinition>> listToolsOnce();
    QCoro::Task<McpToolCallResult> callToolOnce(QString name, Json arguments);
    void scheduleReconnect();
    QCoro::Task<> reconnectLoop();
    std::int64_t backoff(int exponent) const;
    std::int64_t maxRetries() const;
    std::int64_t retryDelay() const;
    // The pause before another attempt; disconnect() ends it at once.
    QCoro::Task<> waitBeforeRetry(std::int64_t ms);
    void endRetryWaits();

    McpServerConfig _config;
    std::shared_ptr<AgentClock> _clock;
    std::chrono::milliseconds _requestTimeout = kDefaultRequestTimeout;
    QString _clientName = QStringLiteral("zorvpilot");
    QString _clientVersion = QStringLiteral("1.0.0");
    std::shared_ptr<McpProtocolClient> _client;
    bool _connected = false;
    bool _disposed = false;
    bool _reconnecting = false;
    AsyncMutex _lock;
    Broadcast<McpReconnectEvent> _reconnectEvents;
    struct RetryWait;
    std::vector<std::weak_ptr<RetryWait>> _retryWaits;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zorv::pilot
