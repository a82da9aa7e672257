/*
 * Speaks JSON-RPC with an MCP server over a child process's pipes or over HTTP. McpProtocolClient
 * gives each request an id, an entry in _pending and a timer, and hands the message to its
 * transport; the transport passes what arrives to receive(), which settles the entry. Whichever of
 * answer, time-out, send failure or close comes first removes the entry, and the others then find
 * nothing. A transport calls onClose for an end it was not asked for, while its close() stays
 * silent. Ending a running child process is left to McpProcessReaper, which can outlive the
 * transport.
 */
#include "mcp_protocol.h"

#include "../../agent/tool/builtin/web_exchange.h"
#include "../../agent/tool/tool_completion.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/skill/mcp/mcp_client_impl.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <memory>
#include <utility>
#include <set>

#include <sys/types.h>
#include <unistd.h>

namespace zorv::pilot {
namespace {

// A line or an event of more than this many bytes ends the connection.
constexpr qsizetype kMaxMcpMessageBytes = 64 * 1024 * 1024;
// How long a closed stdio server's process group has after SIGTERM before SIGKILL.
constexpr int kMcpStdioKillDelay = 2000;
// How long the leader may take to be reaped after SIGKILL before nothing waits for it.
constexpr int kMcpStdioReapDelay = 1000;

// Runs f from the application's event loop, so that a callback does not run inside the call that
// caused it.
void mcpLater(std::function<void()> f) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

void mcpFailLater(const std::function<void(std::exception_ptr)> &onFailed, const QString &why) {
    // Messages sent without a failure callback, such as notifications, fail silently.
    if (!onFailed)
        return;
    const std::exception_ptr error = std::make_exception_ptr(McpTransportError(why.toStdString()));
    mcpLater([onFailed, error] { onFailed(error); });
}

std::optional<std::int64_t> mcpMessageId(const Json &message) {
    const auto it = message.find("id");
    // request() sends integer ids, so a text or missing id cannot match one of them.
    if (it == message.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<std::int64_t>();
}

// ---- stdio ---------------------------------------------------------------------------

// Ends a server and whatever it started: its process group gets SIGTERM now and SIGKILL
// 2 s later (at once when the application quits first). The reaper owns the process
// object until then; one the application tears down first kills the group and reaps the
// leader there, so no child and no process object outlives the application.
class McpProcessReaper final : public QObject {
public:
    // The process must be running. Its pid is copied because QProcess reports 0 once the process
    // has ended, while the group may still need SIGKILL.
    McpProcessReaper(QProcess *process, QObject *parent) : QObject(parent), _process(process), _pid(process->processId()) {
        // As a child, the process object is deleted after the destructor's body has run, so that
        // body can still use it.
        process->setParent(this);
        QObject::connect(process, &QProcess::finished, this, [this] { leaderEnded(); });
        ::kill(-pid_t(_pid), SIGTERM);
        // What the leader started may outlive it: the group is killed either way.
        QTimer::singleShot(kMcpStdioKillDelay, this, [this] {
            killGroup();
            // The reaper goes once the group has been killed and the leader has ended, whichever
            // comes second. A leader that quits after 100 ms releases its waiter then, yet the
            // reaper stays until 2000 ms for the rest of the group.
            if (_leaderEnded)
                deleteLater();
        });
        // A leader that even SIGKILL does not end at once no longer holds its waiter.
        QTimer::singleShot(kMcpStdioKillDelay + kMcpStdioReapDelay, this, [this] { _ended.complete(true); });
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { killGroup(); });
    }
    ~McpProcessReaper() override {
        // waitForFinished() can emit finished(), which would call leaderEnded() on an object being
        // destroyed.
        QObject::disconnect(_process, nullptr, this, nullptr);
        killGroup();
        // Blocks for up to 1000 ms so that the leader is reaped and leaves no zombie.
        if (_process->state() != QProcess::NotRunning)
            _process->waitForFinished(kMcpStdioReapDelay);
    }

    // endProcessGroup() hands out a copy. Copies share one state, so a waiter does not depend on
    // the reaper's lifetime.
    ToolCompletion<bool> &endedCompletion() { return _ended; }

private:
    // Signals once at most. A negative pid addresses a whole group, whose id is the leader's pid
    // because start() has the child call setpgid(0, 0).
    void killGroup() {
        if (!std::exchange(_killed, true))
            ::kill(-pid_t(_pid), SIGKILL);
    }
    void leaderEnded() {
        _leaderEnded = true;
        _ended.complete(true);
        if (_killed)
            deleteLater();
    }

    QProcess *_process;
    qint64 _pid;
    bool _killed = false;
    bool _leaderEnded = false;
    ToolCompletion<bool> _ended;
};

// Starts ending a running process; the completion is met once it has ended (or its
// wait has passed its bound).
ToolCompletion<bool> endProcessGroup(QProcess *process) {
    const qint64 pid = process->processId();
    QCoreApplication *app = QCoreApplication::instance();
    // Without a loop to come (no application, or one being torn down) it ends here.
    if (pid <= 0 || !app || QCoreApplication::closingDown()) {
        // A pid of 0 must not reach this call: kill() with 0 signals the application's own process
        // group.
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process->kill();
        process->waitForFinished(kMcpStdioReapDelay);
        delete process;
        // Already met, so that callers can wait on it just as on the other path.
        ToolCompletion<bool> done;
        done.complete(true);
        return done;
    }
    return (new McpProcessReaper(process, app))->endedCompletion();
}

// _process is set while a server is starting or running. close(), ended() and a failed start()
// each clear it when they give the object up, so that no two of them delete it.
class McpStdioTransport final : public McpTransport {
public:
    explicit McpStdioTransport(McpServerConfig config) : _config(std::move(config)) {}
    ~McpStdioTransport() override { close(); }

    QCoro::Task<> start() override {
        auto *process = new QProcess();
        _process = process;
        process->setProgram(_config.command.value_or(QString()));
        process->setArguments(_config.args.value_or(QStringList()));
        // The server's own environment plus exactly the configured names.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (_config.env)
            for (const auto &[name, value] : *_config.env)
                environment.insert(name, value);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        // Its own process group, so that closing ends whatever it started too.
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        ToolCompletion<bool> started;
        // close() completes this copy, which wakes start() when the process is given up while
        // starting.
        _starting = started;
        QObject::connect(process, &QProcess::started, process, [started]() mutable { started.complete(true); });
        // errorOccurred also reports crashes and write errors; those do not decide the start.
        QObject::connect(process, &QProcess::errorOccurred, process, [started](QProcess::ProcessError error) mutable {
            if (error == QProcess::FailedToStart)
                started.complete(false);
        });
        process->start(QIODevice::ReadWrite);
        auto waitForStart = started.wait();
        const bool ok = co_await waitForStart;
        _starting.reset();
        // Tested before process is used again, because after a close() the pointer may dangle.
        if (_process != process)
            throw McpTransportError("MCP 连接已关闭"); // closed while starting; close() deleted it
        if (!ok) {
            const QString reason = process->errorString();
            _process = nullptr;
            // Deleted later, since this code may be running inside one of the process's own
            // signals.
            process->deleteLater();
            throw McpTransportError(
                QStringLiteral("MCP 服务器进程启动失败: %1, %2").arg(_config.command.value_or(QString()), reason).toStdString());
        }
        QObject::connect(process, &QProcess::readyReadStandardOutput, process, [this] { readOutput(); });
        // What the server writes on its error stream may hold anything; it is not kept.
        QObject::connect(process, &QProcess::readyReadStandardError, process,
                         [process] { process->readAllStandardError(); });
        QObject::connect(process, &QProcess::finished, process, [this] { ended(); });
    }

    void send(const Json &message, std::function<void(std::exception_ptr)> onFailed) override {
        if (!_process || _process->state() != QProcess::Running) {
            mcpFailLater(onFailed, QStringLiteral("MCP 连接已断开"));
            return;
        }
        // dump() escapes line breaks inside strings and adds none of its own here, so one message
        // is one line.
        QByteArray line = QByteArray::fromStdString(message.dump());
        line += '\n';
        // write() just queues the bytes. A server lost after this shows itself through onClose or
        // the request's timer, not through onFailed.
        _process->write(line);
    }

    void close() override {
        // Wakes a start() still waiting, which would otherwise hang: the disconnect below cuts the
        // signals that complete it.
        if (_starting)
            std::exchange(_starting, std::nullopt)->complete(false);
        QProcess *process = std::exchange(_process, nullptr);
        if (!process)
            return;
        // The signals are cut first, so that ended() does not run and report a requested close
        // through onClose.
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        if (process->state() == QProcess::NotRunning) {
            delete process;
            return;
        }
        _ending = endProcessGroup(process);
    }

    QCoro::Task<> closeAndWait() override {
        // If an earlier close() already began the ending, this one finds no process, but the
        // _ending it left is still waited for.
        close();
        if (std::optional<ToolCompletion<bool>> ending = std::exchange(_ending, std::nullopt)) {
            auto waitForEnd = ending->wait();
            co_await waitForEnd;
        }
    }

private:
    void readOutput() {
        if (!_process)
            return;
        // Chunks need not end at a line break: after {"a":1}, a line break and {"b" the first
        // message is delivered and {"b" stays in the buffer until the rest comes.
        _buffer += _process->readAllStandardOutput();
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = _buffer.indexOf('\n', start);
            if (end < 0)
                break;
            QByteArray line = _buffer.mid(start, end - start);
            start = end + 1;
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.trimmed().isEmpty())
                continue;
            std::string error;
            std::optional<Json> message = tryParseOutsideJson(line, &error);
            // A line that does not parse is reported and skipped; the connection stays up.
            if (!message) {
                if (onError)
                    onError(QStringLiteral("服务器输出不是 JSON: ") + QString::fromStdString(error));
                continue;
            }
            if (onMessage)
                onMessage(*message);
            if (!_process)
                return; // closed by what the message started
        }
        // Cut once for all the lines taken, so the buffer is not moved for each of them.
        _buffer.remove(0, start);
        // What is left is one unfinished line, and more than 64 MiB of it ends the connection.
        // close() does not call onClose, hence the call after it.
        if (_buffer.size() > kMaxMcpMessageBytes) {
            _buffer.clear();
            if (onError)
                onError(QStringLiteral("服务器消息过长"));
            close();
            if (onClose)
                onClose();
        }
    }

    void ended() {
        // Cleared before onClose, so that a close() made in response finds nothing to end.
        QProcess *process = std::exchange(_process, nullptr);
        if (!process)
            return;
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        process->deleteLater();
        if (onClose)
            onClose();
    }

    McpServerConfig _config;
    QProcess *_process = nullptr;
    std::optional<ToolCompletion<bool>> _starting;
    std::optional<ToolCompletion<bool>> _ending;
    QByteArray _buffer;
};

// ---- streamable HTTP -----------------------------------------------------------------

class McpHttpTransport final : public McpTransport {
public:
    explicit McpHttpTransport(McpServerConfig config) : _config(std::move(config)) {}
    ~McpHttpTransport() override { *_alive = false; }

    QCoro::Task<> start() override {
        // Opens nothing; it just lets send() through, also after an earlier close().
        _closed = false;
        co_return;
    }

    // Each message is one POST on a connection of its own, never sent twice by the
    // HTTP layer (a repeated tools/call could do its work twice).
    void send(const Json &message, std::function<void(std::exception_ptr)> onFailed) override {
        if (_closed) {
            mcpFailLater(onFailed, QStringLiteral("MCP 连接已断开"));
            return;
        }
        web::Request request;
        request.method = "POST";
        request.url = QUrl(_config.url.value_or(QString()));
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json, text/event-stream")));
        if (_config.headers)
            for (const auto &[name, value] : *_config.headers)
                request.headers.append(qMakePair(name.toUtf8(), value.toUtf8()));
        // finished() takes the id from a reply, and it goes with each later request until the
        // session ends or the transport is closed.
        if (!_session.isEmpty())
            request.headers.append(qMakePair(QByteArray("Mcp-Session-Id"), _session));
        request.body = QByteArray::fromStdString(message.dump());
        // The request's own time-out is the protocol client's; this only bounds a dead peer.
        request.timeout = std::chrono::minutes(10);
        // Here the limit covers a whole reply body; finished() turns a cut one into a failure.
        request.maxBodyBytes = kMaxMcpMessageBytes;
        ReplyState state;
        // Empty for notifications, whose reply need not hold an answer.
        state.awaitedId = mcpMessageId(message);
        state.hadSession = !_session.isEmpty();
        state.generation = _generation;
        // post() is static and gets _alive, because this transport can be destroyed while the
        // exchange runs.
        fireAndForget(post(_alive, this, std::move(request), state, std::move(onFailed)));
    }

    void close() override {
        _closed = true;
        _session.clear();
        ++_generation; // answers still on their way are dropped
    }

private:
    struct ReplyState {
        std::optional<std::int64_t> awaitedId;
        // Tells a 404 for an ended session from a 404 for a request that carried no session id.
        bool hadSession = false;
        bool answered = false;
        // The value of _generation when the message was sent; close() raises the transport's own,
        // so the two differ afterwards.
        int generation = 0;
    };

    static QCoro::Task<> post(std::shared_ptr<bool> alive, McpHttpTransport *self, web::Request request,
                              ReplyState state, std::function<void(std::exception_ptr)> onFailed) {
        web::Reply reply;
        QString failure;
        try {
            const QList<QHostAddress> addresses = co_await web::systemResolve(request.url.host());
            if (addresses.isEmpty())
                throw web::Failure(web::Failure::connection, QStringLiteral("no address for the host"));
            request.address = addresses.first();
            reply = co_await web::exchange(request);
        } catch (const web::Failure &e) {
            failure = e.text;
        } catch (const std::exception &e) {
            failure = QString::fromStdString(e.what());
        }
        // alive is read first, as self may be gone. onFailed is not called for a dropped answer:
        // the protocol client's close() settles its requests through failAll().
        if (!*alive || self->_generation != state.generation)
            co_return;
        if (!failure.isEmpty()) {
            mcpFailLater(onFailed, QStringLiteral("MCP HTTP 连接失败: ") + failure);
            co_return;
        }
        self->finished(reply, state, onFailed);
    }

    void deliver(const Json &message, ReplyState &state) {
        // Notifications and server requests in the same reply are delivered too, but they do not
        // count as the answer.
        if (state.awaitedId && mcpMessageId(message) == state.awaitedId &&
            (message.contains("result") || message.contains("error")))
            state.answered = true;
        if (onMessage)
            onMessage(message);
    }

    void deliverText(const QByteArray &text, ReplyState &state) {
        std::string error;
        std::optional<Json> parsed = tryParseOutsideJson(text, &error);
        if (!parsed) {
            if (onError)
                onError(QStringLiteral("服务器答复不是 JSON: ") + QString::fromStdString(error));
            return;
        }
        // A batch is an array of messages, delivered one by one in its order.
        if (parsed->is_array()) {
            for (const Json &message : *parsed)
                deliver(message, state);
        } else {
            deliver(*parsed, state);
        }
    }

    // Server-sent events: the "data:" lines of an event joined, one message per event.
    void deliverEvents(const QByteArray &body, ReplyState &state) {
        QByteArray text = body;
        // A blank line ends an event, so CR LF pairs are reduced first for splitEvents() to find
        // it.
        text.replace("\r\n", "\n");
        for (const QByteArray &event : splitEvents(text)) {
            QByteArray data;
            QByteArray type;
            for (const QByteArray &line : event.split('\n')) {
                if (line.startsWith("data:")) {
                    // One space after the colon belongs to the syntax; further ones are data. The
                    // lines data: {"a": and data: 1} join with a line break between them and parse
                    // as the single message {"a":1}.
                    QByteArray piece = line.mid(5);
                    if (piece.startsWith(' '))
                        piece.remove(0, 1);
                    if (!data.isEmpty())
                        data += '\n';
                    data += piece;
                } else if (line.startsWith("event:")) {
                    type = line.mid(6).trimmed();
                }
            }
            // An event without data, or with a named type other than message, is skipped.
            if (!data.isEmpty() && (type.isEmpty() || type == "message"))
                deliverText(data, state);
            // A delivered message may have led to close(); the remaining events are then dropped.
            if (_closed)
                return;
        }
    }

    // A blank line separates events, and an unfinished last one counts: "a\n\nb" gives a and b,
    // while "a\n\n" gives a alone.
    static QList<QByteArray> splitEvents(const QByteArray &text) {
        QList<QByteArray> events;
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = text.indexOf("\n\n", start);
            if (end < 0) {
                if (start < text.size())
                    events.append(text.mid(start));
                break;
            }
            events.append(text.mid(start, end - start));
            start = end + 2;
        }
        return events;
    }

    void finished(const web::Reply &reply, ReplyState &state, const std::function<void(std::exception_ptr)> &onFailed) {
        const int code = reply.status;
        if (code == 404 && state.hadSession) {
            // The server ended the session: this connection is over.
            mcpFailLater(onFailed, QStringLiteral("MCP 会话已结束"));
            _closed = true;
            _session.clear();
            // Queued after the failure, so the request's error is handed over before the owner
            // hears of the close. onClose is copied because the queued call runs after this one
            // has returned.
            if (onClose)
                mcpLater([close = onClose] { close(); });
            return;
        }
        // 202 / 100 is 2, so an accepted notification with an empty body passes.
        if (code / 100 != 2) {
            mcpFailLater(onFailed, QStringLiteral("MCP 服务器答复 HTTP %1").arg(code));
            return;
        }
        if (reply.bodyCut) {
            mcpFailLater(onFailed, QStringLiteral("服务器消息过长"));
            return;
        }
        // Stored before the body is delivered, since a message may lead to another send() that
        // needs the header, as the answer to initialize leads to notifications/initialized.
        const QByteArray session = reply.header("mcp-session-id");
        if (!session.isEmpty())
            _session = session;
        if (reply.header("content-type").startsWith("text/event-stream"))
            deliverEvents(reply.body, state);
        else if (!reply.body.trimmed().isEmpty())
            deliverText(reply.body, state);
        // Fails the request now rather than leaving it to its time-out.
        if (state.awaitedId && !state.answered)
            mcpFailLater(onFailed, QStringLiteral("MCP 服务器未答复请求"));
    }

    McpServerConfig _config;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    QByteArray _session;
    int _generation = 0;
    bool _closed = false;
};

} // namespace

std::unique_ptr<McpTransport> makeMcpStdioTransport(const McpServerConfig &config) {
    return std::make_unique<McpStdioTransport>(config);
}

std::unique_ptr<McpTransport> makeMcpHttpTransport(const McpServerConfig &config) {
    return std::make_unique<McpHttpTransport>(config);
}

// ---- the protocol client -------------------------------------------------------------

struct McpProtocolClient::Pending {
    QString method;
    // request() holds the entry as well, so the completion outlives its removal from _pending.
    ToolCompletion<Json> completion;
    std::unique_ptr<AgentTimer> timer;
};

McpProtocolClient::McpProtocolClient(std::unique_ptr<McpTransport> transport, std::shared_ptr<AgentClock> clock,
                                     std::chrono::milliseconds requestTimeout)
    : _transport(std::move(transport)), _clock(std::move(clock)), _requestTimeout(requestTimeout) {}

McpProtocolClient::~McpProtocolClient() { close(); }

QCoro::Task<> McpProtocolClient::connect(QString clientName, QString clientVersion) {
    auto keep = shared_from_this();
    std::weak_ptr<McpProtocolClient> weak = keep;
    // The callbacks are set before start(), so that no report of the transport is missed. They
    // hold the client weakly, because it owns the transport and a strong pointer would be a cycle.
    _transport->onMessage = [weak](const Json &message) {
        if (auto self = weak.lock())
            self->receive(message);
    };
    _transport->onClose = [weak] {
        if (auto self = weak.lock())
            self->transportClosed();
    };
    _transport->onError = [weak](const QString &error) {
        if (auto self = weak.lock(); self && self->onError)
            self->onError(error);
    };
    co_await _transport->start();
    Json clientInfo{{"name", clientName.toStdString()}, {"version", clientVersion.toStdString()}};
    Json params{{"protocolVersion", kProtocolVersion}, {"capabilities", Json::object()}, {"clientInfo", clientInfo}};
    // The order is fixed: initialize, its answer, then the initialized notice. A failure on the
    // way leaves as an exception, and connectOnce() then drops the client.
    const Json result = co_await request(QStringLiteral("initialize"), params);
    if (!result.is_object())
        throw McpTransportError("MCP 握手答复无效");
    _initializeResult = result;
    notify(QStringLiteral("notifications/initialized"), Json::object());
}

QCoro::Task<Json> McpProtocolClient::request(QString method, Json params) {
    auto keep = shared_from_this();
    // After a close failAll() has already run, so a new entry would have only its own timer to
    // settle it.
    if (_closed)
        throw McpTransportError("MCP 连接已断开");
    const std::int64_t id = _nextId++;
    auto pending = std::make_shared<Pending>();
    pending->method = method;
    // Entered before send(), so that an answer or a failure finds it however early it comes.
    _pending[id] = pending;
    std::weak_ptr<McpProtocolClient> weak = keep;
    const auto timeoutMs = _requestTimeout.count();
    // A time-out fails this request alone; the connection stays up and receive() ignores a late
    // answer.
    pending->timer = _clock->startTimer(_requestTimeout, false, [weak, id, method, timeoutMs] {
        if (auto self = weak.lock())
            self->failPending(id, std::make_exception_ptr(McpTransportError(
                                      QStringLiteral("MCP 请求超时: %1 (%2ms)").arg(method).arg(timeoutMs).toStdString())));
    });
    Json message{{"jsonrpc", "2.0"}, {"id", id}, {"method", method.toStdString()}, {"params", std::move(params)}};
    _transport->send(message, [weak, id](std::exception_ptr error) {
        if (auto self = weak.lock())
            self->failPending(id, error);
    });
    auto waitForAnswer = pending->completion.wait();
    Json result = co_await waitForAnswer;
    co_return result;
}

// Settles a request with an error. An id already settled is passed over, so the time-out and the
// send failure need not know of each other.
void McpProtocolClient::failPending(std::int64_t id, std::exception_ptr error) {
    const auto it = _pending.find(id);
    if (it == _pending.end())
        return;
    std::shared_ptr<Pending> pending = it->second;
    // Removed before fail(), so that code resumed by it no longer finds this entry.
    _pending.erase(it);
    // Its timer may be ending its own call.
    releaseTimerLater(std::move(pending->timer));
    pending->completion.fail(error);
}

void McpProtocolClient::notify(const QString &method, Json params) {
    if (_closed)
        return;
    Json message{{"jsonrpc", "2.0"}, {"method", method.toStdString()}, {"params", std::move(params)}};
    _transport->send(message, {});
}

void McpProtocolClient::receive(const Json &message) {
    if (!message.is_object())
        return;
    // A method marks a request or a notification, not an answer. Notifications are dropped; a
    // request other than ping gets an error, so the server is not left waiting.
    if (message.contains("method")) {
        // A request of the server: only ping is served.
        if (const auto it = message.find("id"); it != message.end() && !it->is_null()) {
            Json answer{{"jsonrpc", "2.0"}, {"id", *it}};
            if (message.value("method", std::string()) == "ping")
                answer["result"] = Json::object();
            else
                answer["error"] = Json{{"code", -32601}, {"message", "Method not found"}};
            _transport->send(answer, {});
        }
        return;
    }
    const std::optional<std::int64_t> id = mcpMessageId(message);
    if (!id)
        return;
    const auto it = _pending.find(*id);
    if (it == _pending.end())
        return; // answered after its time-out, or never asked
    std::shared_ptr<Pending> pending = it->second;
    _pending.erase(it);
    // The timer can go at once here, because an answer does not arrive from inside the timer's own
    // call as a time-out does in failPending().
    pending->timer.reset();
    // A null error is not taken as a failure; the result then counts.
    if (const auto error = message.find("error"); error != message.end() && error->is_object()) {
        const Json code = error->value("code", Json(0));
        const Json text = error->value("message", Json(""));
        QString why = text.is_string() ? QString::fromStdString(text.get<std::string>()) : QStringLiteral("MCP error");
        // Bounds how much of the server's text can reach errors and logs.
        if (why.size() > 2000)
            why.truncate(2000);
        pending->completion.fail(std::make_exception_ptr(
            McpRpcError(code.is_number_integer() ? int(code.get<std::int64_t>()) : 0, why.toStdString())));
        return;
    }
    const auto result = message.find("result");
    // An answer with neither member completes with null, which connect() rejects for initialize.
    pending->completion.complete(result == message.end() ? Json() : *result);
}

void McpProtocolClient::failAll(const QString &why) {
    // The map is taken out whole, so that resumed code touching _pending cannot disturb the loop.
    auto pending = std::exchange(_pending, {});
    for (auto &[id, p] : pending) {
        p->timer.reset();
        p->completion.fail(std::make_exception_ptr(McpTransportError(why.toStdString())));
    }
}

// Handles an end that was not requested through close(). Requests are failed before onClose, so
// that they are settled before the owner starts a new connection.
void McpProtocolClient::transportClosed() {
    if (_closed)
        return;
    _closed = true;
    failAll(QStringLiteral("MCP 连接已断开"));
    if (onClose)
        onClose();
}

void McpProtocolClient::close() {
    if (_closed && _pending.empty())
        return;
    // Set before the transport is closed, so that transportClosed() ignores any report from it and
    // request() takes nothing new.
    _closed = true;
    if (_transport)
        _transport->close();
    failAll(QStringLiteral("MCP 连接已关闭"));
}

QCoro::Task<> McpProtocolClient::closeAndWait() {
    auto keep = shared_from_this();
    close();
    // close() returns early for a client closed before, but the transport may still have an ending
    // to wait for.
    if (_transport)
        co_await _transport->closeAndWait();
}

} // namespace zorv::pilot
