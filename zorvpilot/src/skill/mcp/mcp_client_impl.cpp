/*
 * Keeps a connection to an MCP server and runs tool listings and calls over it, repeating them
 * when the transport fails. connect(), ensureConnected() and reconnect() go through
 * connectWithRetries(), which checks the configuration and the approval and then tries
 * connectOnce(); a connection lost on its own starts reconnectLoop(). _client and _connected tell
 * which connection counts, and both can change while a coroutine is suspended. _lock keeps the
 * reconnect runs apart. disconnect() is final: it sets _disposed, which waiting runs check when
 * they wake.
 */
#include "zorvpilot/skill/mcp/mcp_client_impl.h"

#include "mcp_protocol.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/adapter/retry_util.h"
#include "zorvpilot/skill/mcp/mcp_command_approval.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QTimer>

#include <coroutine>
#include <utility>

namespace zorv::pilot {
namespace {

const Logger &mcpLog() {
    static const Logger logger(QStringLiteral("McpClientImpl"));
    return logger;
}

QString mcpErrorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Only a failing transport is worth repeating a call for; an error the server
// answered would come again, and the call may already have done its work.
bool mcpIsTransportFailure(const std::exception_ptr &error) {
    // The protocol client throws its request time-outs as McpTransportError as well, so a call
    // without an answer in time counts as a transport failure.
    try {
        std::rethrow_exception(error);
    } catch (const McpTransportError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Resumes a waiting retry from the event loop, once: its timer and a disconnect may both ask.
template <typename Wait>
void mcpResumeLater(const std::weak_ptr<Wait> &weak) {
    // Going through the event loop lets the timer's callback return first; await_resume() destroys
    // that timer, which must not happen inside its own call. The weak pointer lets the wait vanish
    // with its coroutine.
    QTimer::singleShot(0, [weak] {
        const std::shared_ptr<Wait> wait = weak.lock();
        if (!wait || wait->resumed || !wait->handle)
            return;
        // Set before resume(), because the coroutine may run on, even to its end, before resume()
        // returns.
        wait->resumed = true;
        wait->handle.resume();
    });
}

bool mcpUnsafeHeaderText(const QString &text) {
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

} // namespace

// One pause of a retry. The coroutine's frame owns it and _retryWaits holds it weakly, so a
// finished pause expires by itself. handle stays null until the coroutine is suspended.
struct McpClientImpl::RetryWait {
    std::coroutine_handle<> handle;
    std::unique_ptr<AgentTimer> timer;
    bool resumed = false;
};

namespace {

template <typename Wait>
class McpRetryWaitAwaiter {
public:
    McpRetryWaitAwaiter(std::shared_ptr<Wait> wait, AgentClock &clock, std::int64_t ms, bool ended)
        : _wait(std::move(wait)), _clock(clock), _ms(ms), _ended(ended) {}
    // There is no pause when the client is already disposed: endRetryWaits() has run by then and
    // would not cut a new pause short.
    bool await_ready() const noexcept { return _ms <= 0 || _ended; }
    void await_suspend(std::coroutine_handle<> handle) {
        _wait->handle = handle;
        // The wait owns the timer, so a strong pointer in the timer's callback would keep both
        // alive in a cycle.
        std::weak_ptr<Wait> weak = _wait;
        _wait->timer = _clock.startTimer(std::chrono::milliseconds(_ms), false, [weak] { mcpResumeLater(weak); });
    }
    void await_resume() noexcept { _wait->timer.reset(); }

private:
    std::shared_ptr<Wait> _wait;
    AgentClock &_clock;
    std::int64_t _ms;
    bool _ended;
};

} // namespace

QCoro::Task<> McpClientImpl::waitBeforeRetry(std::int64_t ms) {
    // The awaiter holds the clock by reference, so this frame keeps a share of it.
    const std::shared_ptr<AgentClock> clock = _clock;
    const auto wait = std::make_shared<RetryWait>();
    // Drops finished pauses, or the list would grow with each retry.
    std::erase_if(_retryWaits, [](const std::weak_ptr<RetryWait> &w) { return w.expired(); });
    _retryWaits.push_back(wait);
    McpRetryWaitAwaiter<RetryWait> waiting(wait, *clock, ms, _disposed);
    co_await waiting;
}

void McpClientImpl::endRetryWaits() {
    // The list is taken out first, so pauses added later are not touched. Should a timer have
    // fired already, two resumptions are queued and the resumed flag lets one through.
    for (const std::weak_ptr<RetryWait> &weak : std::exchange(_retryWaits, {}))
        if (const std::shared_ptr<RetryWait> wait = weak.lock()) {
            wait->timer.reset();
            mcpResumeLater(weak);
        }
}

McpClientImpl::McpClientImpl(McpServerConfig config, std::shared_ptr<AgentClock> clock)
    : _config(std::move(config)), _clock(clock ? std::move(clock) : AgentClock::system()) {}

McpClientImpl::~McpClientImpl() {
    *_alive = false;
    // A destructor cannot co_await, so this uses close() and not closeAndWait().
    if (_client)
        _client->close();
}

// Counts retries, not tries: 2 allows three tries in connectWithRetries() but two in
// reconnectLoop(), which has no free first one. A negative setting counts as 0.
std::int64_t McpClientImpl::maxRetries() const {
    return std::max<std::int64_t>(0, _config.retryConfig.value_or(McpRetryConfig{}).maxRetries);
}

std::int64_t McpClientImpl::retryDelay() const {
    return std::max<std::int64_t>(0, _config.retryConfig.value_or(McpRetryConfig{}).retryDelay);
}

// With a delay of 1000 ms the exponents 0, 1 and 2 give 1000, 2000 and 4000 ms; without
// exponentialBackoff each pause is 1000 ms.
std::int64_t McpClientImpl::backoff(int exponent) const {
    const std::int64_t d = retryDelay();
    if (!_config.retryConfig.value_or(McpRetryConfig{}).exponentialBackoff)
        return d;
    // A shift beyond 40 would overflow long before anyone waits that long.
    return d << std::min(std::max(exponent, 0), 40);
}

// Throws std::invalid_argument for a configuration that no retry could mend, so
// connectWithRetries() calls it ahead of its loop. Headers are looked at for sse and http alone;
// an empty value passes, an empty name does not.
void McpClientImpl::checkConfig(const McpServerConfig &config) {
    const QString &type = config.transportType;
    if (type == QLatin1String("stdio")) {
        if (config.command.value_or(QString()).isEmpty())
            throw std::invalid_argument("stdio 传输类型需要配置 command");
    } else if (type == QLatin1String("sse")) {
        if (config.url.value_or(QString()).isEmpty())
            throw std::invalid_argument("SSE 传输类型需要配置 url");
    } else if (type == QLatin1String("http")) {
        if (config.url.value_or(QString()).isEmpty())
            throw std::invalid_argument("HTTP 传输类型需要配置 url");
    } else {
        throw std::invalid_argument(
            (QStringLiteral("不支持的传输类型: ") + type + QStringLiteral("，支持的类型: stdio, sse, http")).toStdString());
    }
    // A line break in a header would start another header or the body; the value is
    // never repeated in the error, it may be a key.
    if (type != QLatin1String("stdio") && config.headers)
        for (const auto &[name, value] : *config.headers)
            if (name.isEmpty() || mcpUnsafeHeaderText(name) || mcpUnsafeHeaderText(value))
                throw std::invalid_argument((QStringLiteral("MCP 请求头无效: ") + name.simplified()).toStdString());
}

// Turns a tool's content list into plain text. A text item "a" followed by a PNG image gives "a",
// a line break and "[Image: image/png]", with the last line break trimmed. Items of another type
// add nothing, and content that is no array gives an empty text.
QString McpClientImpl::flattenContent(const Json &content) {
    QString text;
    if (!content.is_array())
        return text;
    for (const Json &item : content) {
        if (!item.is_object())
            continue;
        const std::string type = item.value("type", std::string());
        if (type == "text") {
            // Taken as Json and then tested, so a value of the wrong type adds just the line
            // break.
            const Json value = item.value("text", Json(""));
            if (value.is_string())
                text += QString::fromStdString(value.get<std::string>());
            text += u'\n';
        } else if (type == "image") {
            const Json mime = item.value("mimeType", Json(""));
            text += QStringLiteral("[Image: ") + (mime.is_string() ? QString::fromStdString(mime.get<std::string>()) : QString()) +
                    QStringLiteral("]\n");
        } else if (type == "resource") {
            const Json resource = item.value("resource", Json::object());
            const Json uri = resource.is_object() ? resource.value("uri", Json("")) : Json("");
            text += QStringLiteral("[Resource: ") + (uri.is_string() ? QString::fromStdString(uri.get<std::string>()) : QString()) +
                    QStringLiteral("]\n");
        }
    }
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

// Applies to the present client and is stored for those connectOnce() builds later.
void McpClientImpl::setRequestTimeout(std::chrono::milliseconds timeout) {
    _requestTimeout = timeout;
    if (_client)
        _client->setRequestTimeout(timeout);
}

QCoro::Task<> McpClientImpl::dropConnection() {
    // Flag and pointer are cleared before the wait, so that calls made meanwhile see no connection
    // and the old client's onClose no longer matches _client.
    _connected = false;
    if (std::shared_ptr<McpProtocolClient> client = std::exchange(_client, nullptr)) {
        try {
            // A stdio server has ended (or been killed) when this returns.
            co_await client->closeAndWait();
        } catch (const std::exception &e) {
            mcpLog().debug(QStringLiteral("关闭客户端连接失败: ") + QString::fromStdString(e.what()));
        }
    }
}

QCoro::Task<> McpClientImpl::connectOnce() {
    // Holds the object while the coroutine is suspended. If no shared_ptr owns it, lock() gives
    // null where shared_from_this() would throw.
    auto keep = weak_from_this().lock();
    co_await dropConnection();
    std::unique_ptr<McpTransport> transport = _config.transportType == QLatin1String("stdio")
                                                  ? makeMcpStdioTransport(_config)
                                                  : makeMcpHttpTransport(_config);
    auto client = std::make_shared<McpProtocolClient>(std::move(transport), _clock, _requestTimeout);
    std::weak_ptr<bool> alive = _alive;
    // Kept for comparing alone: a shared_ptr in the client's own callback would be a cycle, and
    // the client would never be freed.
    McpProtocolClient *raw = client.get();
    client->onClose = [this, alive, raw] {
        if (!alive.lock() || _client.get() != raw)
            return;
        // A close during the handshake is left to connectOnce(), whose connect() call then fails;
        // only an established connection starts the automatic loop.
        if (_connected && !_disposed) {
            _connected = false;
            mcpLog().warn(QStringLiteral("传输层断开，触发自动重连"));
            scheduleReconnect();
        }
    };
    client->onError = [alive](const QString &error) {
        if (alive.lock())
            mcpLog().warn(QStringLiteral("transport error: ") + error);
    };
    // Set before the handshake, so that disconnect() can reach and close a half-made connection.
    _client = client;
    // co_await is not allowed inside a catch block, so the exception is carried out and handled
    // below. Other coroutines here do the same.
    std::exception_ptr failure;
    try {
        co_await client->connect(_clientName, _clientVersion);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A half-started server is not left running until the next attempt.
        if (_client == client)
            co_await dropConnection();
        std::rethrow_exception(failure);
    }
    // The client was dropped during the handshake, so it no longer counts although the handshake
    // succeeded.
    if (_client != client)
        throw McpTransportError("MCP 连接已被替换");
    _connected = true;
}

QCoro::Task<> McpClientImpl::connectWithRetries() {
    auto keep = weak_from_this().lock();
    if (_disposed)
        throw std::logic_error("MCP 客户端已释放");
    checkConfig(_config);
    // Asked once, before the loop: a refusal goes straight to the caller and is not retried.
    if (_config.transportType == QLatin1String("stdio"))
        co_await McpCommandApproval::instance().ensureApproved(_config);
    const std::int64_t n = maxRetries();
    std::exception_ptr last;
    // With maxRetries 2 and an exponential delay of 1000 ms: try, wait 1000, try, wait 2000, try,
    // then throw the last error.
    for (std::int64_t k = 0; k <= n; ++k) {
        if (k >= 1) {
            const std::int64_t w = backoff(int(k - 1));
            mcpLog().info(QStringLiteral("连接重试 %1/%2，等待 %3ms...").arg(k).arg(n).arg(w));
            co_await waitBeforeRetry(w);
            if (_disposed)
                throw std::logic_error("MCP 客户端已释放");
        }
        std::exception_ptr failure;
        try {
            co_await connectOnce();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            // disconnect() may have come while connectOnce() was still dropping the old client,
            // with no new one to close yet; the new connection is then taken down here.
            if (_disposed) {
                co_await dropConnection();
                throw std::logic_error("MCP 客户端已释放");
            }
            co_return;
        }
        last = failure;
        mcpLog().warn(QStringLiteral("连接失败 (尝试 %1/%2): %3").arg(k).arg(n).arg(mcpErrorText(failure)));
    }
    if (last)
        std::rethrow_exception(last);
    throw McpTransportError("MCP 连接失败");
}

// Sends no reconnect events, unlike reconnect().
QCoro::Task<> McpClientImpl::connect() {
    auto keep = weak_from_this().lock();
    co_await connectWithRetries();
}

QCoro::Task<> McpClientImpl::ensureConnected() {
    if (_connected)
        co_return;
    // A reconnect in progress is waited for rather than raced: two connection runs
    // would each drop the other's half-made connection.
    if (_lock.isLocked()) {
        // The guard is released at the end of this block; the lock serves here just to wait.
        auto guard = co_await _lock.lock();
    }
    // The run waited for may have restored the connection.
    if (_connected)
        co_return;
    mcpLog().info(QStringLiteral("调用时检测到连接断开，尝试恢复..."));
    std::exception_ptr failure;
    try {
        co_await connectWithRetries();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        mcpLog().warn(QStringLiteral("连接恢复失败: ") + mcpErrorText(failure));
        std::rethrow_exception(failure);
    }
    mcpLog().info(QStringLiteral("连接恢复成功"));
}

// Repeats operation while it fails on the transport, up to maxRetries() + 1 tries, then reconnects
// and tries once more. With maxRetries 2 the operation can run four times, so it must be callable
// repeatedly.
template <typename T>
QCoro::Task<T> McpClientImpl::withCallRetry(QString label, std::function<QCoro::Task<T>()> operation) {
    auto keep = weak_from_this().lock();
    const std::int64_t n = maxRetries();
    std::exception_ptr last;
    for (std::int64_t k = 0; k <= n; ++k) {
        // Outside the try block: when the connection cannot be restored, that error goes straight
        // to the caller, as ensureConnected() has done its own retries.
        if (!_connected)
            co_await ensureConnected();
        std::exception_ptr failure;
        try {
            T result = co_await operation();
            co_return result;
        } catch (...) {
            failure = std::current_exception();
        }
        last = failure;
        if (!mcpIsTransportFailure(failure))
            std::rethrow_exception(failure);
        if (k < n) {
            const std::int64_t w = backoff(int(k));
            mcpLog().warn(QStringLiteral("%1 调用失败 (尝试 %2/%3)，%4 次重试后重连，等待 %5ms...")
                              .arg(label)
                              .arg(k + 1)
                              .arg(n + 1)
                              .arg(n - k)
                              .arg(w));
            co_await waitBeforeRetry(w);
            if (_disposed)
                throw std::logic_error("MCP 客户端已释放");
        } else {
            mcpLog().warn(label + QStringLiteral(" 调用失败，所有重试已耗尽，尝试重连..."));
        }
    }
    // Sends concurrent calls to ensureConnected(), and keeps the old client's onClose from
    // starting reconnectLoop() beside reconnect().
    _connected = false;
    std::exception_ptr afterReconnect;
    try {
        co_await reconnect();
        mcpLog().info(QStringLiteral("重连成功，重新调用 ") + label);
        T result = co_await operation();
        co_return result;
    } catch (...) {
        afterReconnect = std::current_exception();
    }
    mcpLog().error(QStringLiteral("重连后调用 ") + label + QStringLiteral(" 仍失败"), afterReconnect);
    // The caller gets the failure from the loop; the one after the reconnect goes to the log.
    std::rethrow_exception(last);
}

QCoro::Task<QList<McpToolDefinition>> McpClientImpl::listToolsOnce() {
    // A share of its own keeps the client alive should dropConnection() clear _client during the
    // request.
    std::shared_ptr<McpProtocolClient> client = _client;
    // Thrown as a transport error so that withCallRetry() goes on trying.
    if (!client || !_connected)
        throw McpTransportError("MCP 客户端未连接");
    Json params = Json::object();
    const Json result = co_await client->request(QStringLiteral("tools/list"), params);
    // An answer without a tools array yields an empty list. An entry without a string name is left
    // out, and a schema that is no object becomes an empty one.
    QList<McpToolDefinition> tools;
    const auto list = result.is_object() ? result.find("tools") : result.end();
    if (list == result.end() || !list->is_array())
        co_return tools;
    for (const Json &item : *list) {
        if (!item.is_object())
            continue;
        const Json name = item.value("name", Json());
        if (!name.is_string())
            continue;
        McpToolDefinition tool;
        tool.name = QString::fromStdString(name.get<std::string>());
        const Json description = item.value("description", Json());
        if (description.is_string())
            tool.description = QString::fromStdString(description.get<std::string>());
        const Json schema = item.value("inputSchema", Json());
        tool.inputSchema = schema.is_object() ? schema : Json::object();
        tools.append(std::move(tool));
    }
    co_return tools;
}

QCoro::Task<McpToolCallResult> McpClientImpl::callToolOnce(QString name, Json arguments) {
    std::shared_ptr<McpProtocolClient> client = _client;
    if (!client || !_connected)
        throw McpTransportError("MCP 客户端未连接");
    Json params{{"name", name.toStdString()}, {"arguments", arguments.is_object() ? arguments : Json::object()}};
    const Json result = co_await client->request(QStringLiteral("tools/call"), params);
    // A tool that reports failure comes back through isError and not as an exception, so
    // withCallRetry() does not repeat it.
    McpToolCallResult out;
    if (result.is_object()) {
        out.text = flattenContent(result.value("content", Json::array()));
        const Json flag = result.value("isError", Json(false));
        out.isError = flag.is_boolean() && flag.get<bool>();
    }
    co_return out;
}

void McpClientImpl::setClientInfo(QString name, QString version) {
    _clientName = std::move(name);
    _clientVersion = std::move(version);
}

Json McpClientImpl::serverInitializeResult() const { return _client && _connected ? _client->initializeResult() : Json(); }

QCoro::Task<QList<McpToolDefinition>> McpClientImpl::listTools() {
    auto keep = weak_from_this().lock();
    std::function<QCoro::Task<QList<McpToolDefinition>>()> operation = [this] { return listToolsOnce(); };
    QList<McpToolDefinition> tools = co_await withCallRetry<QList<McpToolDefinition>>(QStringLiteral("listTools"), operation);
    co_return tools;
}

QCoro::Task<McpToolCallResult> McpClientImpl::callTool(QString name, Json arguments) {
    auto keep = weak_from_this().lock();
    // name and arguments are copied into the closure, because each try builds its request from
    // them anew.
    std::function<QCoro::Task<McpToolCallResult>()> operation = [this, name, arguments] {
        return callToolOnce(name, arguments);
    };
    const QString label = QStringLiteral("callTool(") + name + u')';
    McpToolCallResult result = co_await withCallRetry<McpToolCallResult>(label, operation);
    co_return result;
}

QCoro::Task<> McpClientImpl::disconnect() {
    auto keep = weak_from_this().lock();
    // Set first: the pauses ended below lead to a test of it on waking, and nothing here clears it
    // again.
    _disposed = true;
    // A connection run waiting to try again ends now, not after its pause.
    endRetryWaits();
    co_await dropConnection();
}

void McpClientImpl::scheduleReconnect() {
    if (_disposed || _reconnecting)
        return;
    // The loop needs a share of the object to keep it alive; without an owner it is not started.
    auto self = weak_from_this().lock();
    if (!self)
        return;
    fireAndForget([self]() -> QCoro::Task<> { co_await self->reconnectLoop(); });
}

// Unlike connectWithRetries() it pauses before its first try too: with maxRetries 3 and an
// exponential delay of 1000 ms the pauses are 1000, 2000 and 4000 ms. With maxRetries 0 it makes
// no try and reports reconnect_failed.
QCoro::Task<> McpClientImpl::reconnectLoop() {
    auto guard = co_await _lock.lock();
    // Tested under the lock, since another run may have connected while this one waited for it.
    if (_disposed || _connected || _reconnecting)
        co_return;
    _reconnecting = true;
    _reconnectEvents.send(McpReconnectEvent{QStringLiteral("reconnecting")});
    const std::int64_t n = maxRetries();
    for (std::int64_t k = 1; k <= n; ++k) {
        if (_disposed || _connected)
            break;
        const std::int64_t w = backoff(int(k - 1));
        mcpLog().info(QStringLiteral("自动重连 %1/%2，等待 %3ms...").arg(k).arg(n).arg(w));
        co_await waitBeforeRetry(w);
        // connect() does not take _lock, so the connection may have come back during the pause.
        if (_disposed || _connected)
            break;
        std::exception_ptr failure;
        try {
            co_await connectOnce();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure && _disposed) {
            co_await dropConnection();
            break;
        }
        if (!failure) {
            _reconnecting = false;
            _reconnectEvents.send(McpReconnectEvent{QStringLiteral("reconnected")});
            mcpLog().info(QStringLiteral("自动重连成功"));
            co_return;
        }
        mcpLog().warn(QStringLiteral("自动重连失败 (尝试 %1/%2): %3").arg(k).arg(n).arg(mcpErrorText(failure)));
    }
    _reconnecting = false;
    if (!_connected) {
        _reconnectEvents.send(McpReconnectEvent{QStringLiteral("reconnect_failed")});
        mcpLog().error(QStringLiteral("自动重连失败，所有重试已耗尽"));
    }
}

QCoro::Task<> McpClientImpl::reconnect() {
    auto keep = weak_from_this().lock();
    if (_disposed)
        throw std::logic_error("MCP 客户端已释放");
    mcpLog().info(QStringLiteral("手动触发重连..."));
    // A disconnect() during this wait is caught by connectWithRetries(), which tests _disposed
    // again.
    auto guard = co_await _lock.lock();
    // While this is set, scheduleReconnect() starts no loop.
    _reconnecting = true;
    _reconnectEvents.send(McpReconnectEvent{QStringLiteral("reconnecting")});
    std::exception_ptr failure;
    try {
        co_await connectWithRetries();
    } catch (...) {
        failure = std::current_exception();
    }
    _reconnecting = false;
    if (!failure) {
        _reconnectEvents.send(McpReconnectEvent{QStringLiteral("reconnected")});
        mcpLog().info(QStringLiteral("手动重连成功"));
        co_return;
    }
    _reconnectEvents.send(McpReconnectEvent{QStringLiteral("reconnect_failed")});
    mcpLog().error(QStringLiteral("手动重连失败"), failure);
    std::rethrow_exception(failure);
}

} // namespace zorv::pilot
