#include "features/mcp/service/mcp_http_server.h"

#include "features/mcp/service/mcp_server.h"
#include "core/utils/signal_wait.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorv {
namespace {

// What callers may hold: a request body, event streams (per calling address and in all),
// connections, and the time a request may take to arrive whole.
constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr int kMaxStreamsPerCaller = 8;
constexpr int kMaxStreams = 16;
constexpr int kMaxConnections = 64;
constexpr std::chrono::seconds kRequestTime{30};
// How long a refused caller still sending its body is read (and dropped) so that the refusal
// reaches it before the connection ends.
constexpr std::chrono::seconds kRefusalLinger{2};
const char *const kRequestTimerName = "mcpRequestTimer";
// An answer goes out in chunks of about this size; no more of it is worked out while the
// caller has more than kUnreadBytes of it to read, and a caller that reads none of it for
// kRequestTime is cut off.
constexpr qsizetype kChunkBytes = 64 * 1024;
constexpr qint64 kUnreadBytes = 1024 * 1024;
// Bytes of answers written and not yet read, in all connections: past this the answers whose
// callers have read nothing for longest are cut off (one answer may be written whole, so the
// bound per connection alone let callers that read nothing hold gigabytes).
constexpr qint64 kUnreadTotalBytes = qint64(128) << 20;

QByteArray headerValue(const QHttpServerRequest &request, const QByteArray &name) {
    for (const auto &[key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool hasHeader(const QHttpServerRequest &request, const QByteArray &name) {
    for (const auto &[key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// Writes a whole answer and closes the connection once it is sent.
void writeAnswer(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body,
                 const QByteArray &extraHeaders = {}) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

QByteArray rpcErrorBody(int code, const QString &message) {
    Json e = Json::object();
    e["code"] = code;
    e["message"] = message;
    Json r = Json::object();
    r["jsonrpc"] = "2.0";
    r["id"] = Json();
    r["error"] = std::move(e);
    return QByteArray::fromStdString(r.dump());
}

// Answers a request the HTTP server has not finished reading: it reads no more of it, the
// answer goes out, and what the caller still sends is dropped until it hangs up (for a
// short time at most), so that the answer is not lost to a reset.
void refuseUnreadRequest(QTcpSocket *socket, int status, const QByteArray &body) {
    QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
    if (QTimer *timer = socket->findChild<QTimer *>(QLatin1String(kRequestTimerName), Qt::FindDirectChildrenOnly))
        timer->stop();
    if (socket->isTransactionStarted())
        socket->commitTransaction();
    socket->readAll();
    const QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                              "\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(answer);
    socket->flush();
    auto endWriting = [socket] {
        if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    };
    endWriting();
    QObject::connect(socket, &QIODevice::bytesWritten, socket, endWriting);
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket] { socket->readAll(); });
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kRefusalLinger, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

// Refuses a request whose body (declared, or read so far) is past the bound, before the
// HTTP server has read it all. It reads everything the socket has on each turn, so each
// turn's bytes are new.
void watchRequestSize(QTcpSocket *socket) {
    struct Seen {
        QByteArray head;
        bool headDone = false;
        qint64 body = 0;
    };
    auto seen = std::make_shared<Seen>();
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket, seen] {
        const qint64 fresh = socket->bytesAvailable();
        if (!seen->headDone) {
            const QByteArray part = socket->peek(std::min<qint64>(fresh, kMaxHeadBytes));
            const qsizetype before = seen->head.size();
            seen->head += part;
            const qsizetype end = seen->head.indexOf("\r\n\r\n");
            if (end < 0 && seen->head.size() <= kMaxHeadBytes)
                return;
            // A head past the bound is the HTTP server's to refuse; from here on all counts.
            seen->headDone = true;
            seen->body = end < 0 ? fresh : fresh - (end + 4 - before);
            if (end >= 0) {
                for (const QByteArray &line : seen->head.left(end).split('\n')) {
                    const qsizetype colon = line.indexOf(':');
                    if (colon > 0 && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0) {
                        bool ok = false;
                        const qint64 declared = line.mid(colon + 1).trimmed().toLongLong(&ok);
                        if (ok && declared > kMaxBodyBytes)
                            seen->body = declared;
                    }
                }
            }
            seen->head.clear();
        } else {
            seen->body += fresh;
        }
        if (seen->body <= kMaxBodyBytes)
            return;
        LogUtil::warn(QStringLiteral("MCP request refused: its body is larger than %1 MiB").arg(kMaxBodyBytes >> 20));
        refuseUnreadRequest(socket, 413,
                            rpcErrorBody(-32000, QStringLiteral("Payload Too Large: the body exceeds %1 MiB")
                                                     .arg(kMaxBodyBytes >> 20)));
    });
}

// What a connection's caller reads of its answer: one that reads none of it for kRequestTime
// is cut off, so that an unread answer holds neither memory nor a place for ever.
class McpProgressWatch final : public QObject {
public:
    explicit McpProgressWatch(QTcpSocket *socket) : QObject(socket), _socket(socket) {
        _moved.start();
        connect(socket, &QIODevice::bytesWritten, this, [this] { _moved.start(); });
        _check.setInterval(kCheckEvery);
        connect(&_check, &QTimer::timeout, this, &McpProgressWatch::check);
        _check.start();
    }
    static McpProgressWatch *of(QTcpSocket *socket) {
        if (!socket)
            return nullptr;
        for (QObject *child : socket->children())
            if (auto *watch = dynamic_cast<McpProgressWatch *>(child))
                return watch;
        return nullptr;
    }
    // Its answer is made (or waits for the caller to read on) and bytes of it wait unread.
    bool waitsForReader() const {
        return _socket->bytesToWrite() > 0 &&
               (_socket->state() == QAbstractSocket::ClosingState || _socket->property(kAwaitsReader).toBool());
    }
    // Since the caller last read any of it.
    qint64 quietMs() const { return _moved.elapsed(); }
    static constexpr const char *kAwaitsReader = "mcpAwaitsReader";

private:
    void check() {
        if (_socket->bytesToWrite() == 0) {
            _waiting = false;
            return;
        }
        if (!_waiting) { // the wait is counted from here, or from the last bytes read if later
            _waiting = true;
            _since.start();
            return;
        }
        if (std::min(_since.elapsed(), _moved.elapsed()) < std::chrono::milliseconds(kRequestTime).count())
            return;
        LogUtil::warn(QStringLiteral("MCP connection closed: the caller read none of its answer within %1 s")
                          .arg(kRequestTime.count()));
        _socket->abort();
    }
    static constexpr std::chrono::milliseconds kCheckEvery{2000};
    QTcpSocket *_socket;
    QTimer _check;
    QElapsedTimer _moved; // the last bytes the caller read
    QElapsedTimer _since; // bytes wait since
    bool _waiting = false;
};

// The connections of an endpoint, oldest first.
struct McpOpenConnections {
    std::vector<QPointer<QTcpSocket>> sockets;
    qint64 unreadBound = kUnreadTotalBytes;
    int count() {
        std::erase_if(sockets, [](const QPointer<QTcpSocket> &s) { return !s; });
        return int(sockets.size());
    }
    // Bytes of answers written that their callers have not read yet, in all.
    qint64 unreadBytes() const {
        qint64 total = 0;
        for (const QPointer<QTcpSocket> &socket : sockets)
            if (socket)
                total += socket->bytesToWrite();
        return total;
    }
    // Past the bound, cuts off the answers whose callers have read nothing for longest.
    void holdUnreadBound() {
        qint64 total = unreadBytes();
        while (total > unreadBound) {
            auto oldest = sockets.end();
            qint64 quiet = -1;
            for (auto it = sockets.begin(); it != sockets.end(); ++it) {
                const McpProgressWatch *watch = McpProgressWatch::of(*it);
                if (watch && (*it)->bytesToWrite() > 0 && watch->quietMs() > quiet) {
                    oldest = it;
                    quiet = watch->quietMs();
                }
            }
            if (oldest == sockets.end())
                return;
            QTcpSocket *socket = *oldest;
            total -= socket->bytesToWrite();
            sockets.erase(oldest);
            LogUtil::warn(QStringLiteral("MCP connection closed: answers left unread hold more than %1 MiB in all, "
                                         "and its caller has read none of its answer for %2 ms")
                              .arg(unreadBound >> 20)
                              .arg(quiet));
            socket->abort();
        }
    }
};

// The listener: it bounds the connections open at once, closes one whose request has not
// arrived whole in time, and watches each request's size ahead of the HTTP server, which
// reads a body whole, of any size, before it hands the request on. Over the bound the oldest
// connection that has not sent a whole request makes way, then the one whose answer waits
// longest for its caller to read it, so that connections that send or read nothing cannot
// keep a caller out; only when every one is being worked on is the newcomer refused.
class McpListener final : public QTcpServer {
public:
    // Listeners of one endpoint share its open connections.
    explicit McpListener(QObject *parent,
                         std::shared_ptr<McpOpenConnections> open = std::make_shared<McpOpenConnections>())
        : QTcpServer(parent), _open(std::move(open)) {}
    const std::shared_ptr<McpOpenConnections> &openConnections() const { return _open; }

protected:
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (_open->count() >= kMaxConnections && !makeWay()) {
            // Never handed to the HTTP server: this listener ends it.
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            LogUtil::warn(QStringLiteral("MCP connection refused: %1 connections are open").arg(_open->count()));
            writeAnswer(socket, 503, "application/json",
                        rpcErrorBody(-32000, QStringLiteral("Service Unavailable: too many connections")));
            return;
        }
        _open->sockets.emplace_back(socket);
        auto *timer = new QTimer(socket);
        timer->setObjectName(QLatin1String(kRequestTimerName));
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, socket, [socket] {
            LogUtil::warn(
                QStringLiteral("MCP connection closed: no whole request within %1 s").arg(kRequestTime.count()));
            socket->abort();
        });
        timer->start(kRequestTime);
        new McpProgressWatch(socket);
        // Connected before the HTTP server's own reading, so it sees each turn's bytes first.
        watchRequestSize(socket);
        addPendingConnection(socket);
    }

private:
    // Closes the oldest connection still waiting for its whole request, else the one whose
    // answer waits longest unread; false when there is none.
    bool makeWay() {
        auto unread = _open->sockets.end();
        qint64 quiet = -1;
        for (auto it = _open->sockets.begin(); it != _open->sockets.end(); ++it) {
            const McpProgressWatch *watch = McpProgressWatch::of(*it);
            if (watch && watch->waitsForReader() && watch->quietMs() > quiet) {
                unread = it;
                quiet = watch->quietMs();
            }
        }
        for (auto it = _open->sockets.begin(); it != _open->sockets.end(); ++it) {
            QTcpSocket *old = *it;
            if (!old)
                continue;
            const QTimer *timer = old->findChild<QTimer *>(QLatin1String(kRequestTimerName), Qt::FindDirectChildrenOnly);
            if (!timer || !timer->isActive())
                continue;
            _open->sockets.erase(it);
            LogUtil::warn(QStringLiteral("MCP connection closed: %1 connections are open and it has sent no whole "
                                         "request; a newer one needs its place")
                              .arg(kMaxConnections));
            old->abort();
            return true;
        }
        if (unread == _open->sockets.end())
            return false;
        QTcpSocket *old = *unread;
        _open->sockets.erase(unread);
        LogUtil::warn(QStringLiteral("MCP connection closed: %1 connections are open and its caller has read none of "
                                     "its answer for %2 ms; a newer one needs its place")
                          .arg(kMaxConnections)
                          .arg(quiet));
        old->abort();
        return true;
    }

    std::shared_ptr<McpOpenConnections> _open;
};

// The answer to one POST: an event stream of one message, sent in chunks while the answers
// of a batch are worked out, so that neither the text nor the event is ever whole in memory.
class McpEventStreamWriter final : public McpReplyWriter {
public:
    McpEventStreamWriter(QTcpSocket *socket, std::shared_ptr<McpOpenConnections> open)
        : _socket(socket), _open(std::move(open)) {}

    void write(const char *text, std::size_t size) override {
        if (!connected())
            return;
        if (!_started) {
            _started = true;
            _socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                           "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
            _chunk = "event: message\ndata: ";
        }
        _chunk.append(text, qsizetype(size));
        if (_chunk.size() >= kChunkBytes)
            flush();
    }

    QCoro::Task<bool> ready() override {
        while (connected() && _socket->bytesToWrite() > kUnreadBytes) {
            _socket->setProperty(McpProgressWatch::kAwaitsReader, true);
            SignalWait wait(kRequestTime);
            wait.endOn(_socket.data(), &QIODevice::bytesWritten, true);
            wait.endOn(_socket.data(), &QAbstractSocket::disconnected, false);
            auto waiting = wait.wait();
            const bool read = co_await std::move(waiting);
            if (!read && connected()) {
                LogUtil::warn(QStringLiteral("MCP connection closed: the caller read none of its answer within %1 s")
                                  .arg(kRequestTime.count()));
                _socket->abort();
            }
            if (_socket)
                _socket->setProperty(McpProgressWatch::kAwaitsReader, false);
        }
        co_return connected();
    }

    // Ends the answer: 202 when there was none, a cut connection when it broke off.
    void finish(bool answered, bool failed) {
        if (!connected())
            return;
        if (failed && _started) {
            _socket->abort();
            return;
        }
        if (!_started) {
            if (failed)
                writeAnswer(_socket, 500, "application/json", rpcErrorBody(-32603, QStringLiteral("Internal error")));
            else if (!answered)
                writeAnswer(_socket, 202, {}, {});
            return;
        }
        _chunk += "\n\n";
        flush();
        if (!connected())
            return;
        _socket->write("0\r\n\r\n");
        _socket->disconnectFromHost();
    }

private:
    bool connected() const { return _socket && _socket->state() == QAbstractSocket::ConnectedState; }
    void flush() {
        if (_chunk.isEmpty() || !connected())
            return;
        _socket->write(QByteArray::number(_chunk.size(), 16) + "\r\n");
        _chunk += "\r\n";
        _socket->write(_chunk);
        _chunk.clear();
        if (_open)
            _open->holdUnreadBound();
    }

    QPointer<QTcpSocket> _socket;
    std::shared_ptr<McpOpenConnections> _open;
    QByteArray _chunk;
    bool _started = false;
};

// A body of more than this is parsed on a worker.
constexpr qsizetype kInlineParseBytes = 64 * 1024;

struct McpParsed {
    std::optional<Json> message;
    std::string failure;
};

McpParsed mcpParse(const QByteArray &body) {
    McpParsed out;
    out.message = tryParseOutsideJson(body, &out.failure);
    return out;
}

bool isNotificationOrResponse(const Json &m) {
    return m.is_object() && ((m.contains("method") && !m.contains("id")) ||
                             (!m.contains("method") && (m.contains("result") || m.contains("error"))));
}

// Whether a message (or batch) needs an answer; anything malformed gets one.
bool containsRequest(const Json &message) {
    if (message.is_array() && !message.empty())
        return std::any_of(message.begin(), message.end(), [](const Json &m) { return !isNotificationOrResponse(m); });
    return !isNotificationOrResponse(message);
}

QString hostOfHeader(QString host) {
    host = host.trimmed();
    if (host.startsWith(u'[')) {
        const qsizetype end = host.indexOf(u']');
        return end < 0 ? QString() : host.mid(1, end - 1);
    }
    if (host.count(u':') == 1)
        host = host.left(host.indexOf(u':'));
    return host;
}

QHostAddress bindAddress(const QString &host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    QString literal = host;
    if (literal.startsWith(u'[') && literal.endsWith(u']'))
        literal = literal.mid(1, literal.size() - 2);
    QHostAddress address;
    if (address.setAddress(literal))
        return address;
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        throw std::runtime_error(("无法解析MCP服务器地址 " + host + ": " + info.errorString()).toStdString());
    return info.addresses().first();
}

} // namespace

struct McpHttpServer::Pending {
    std::unique_ptr<QHttpServerResponder> responder;
    QPointer<QTcpSocket> socket;
    bool stream = false; // an open GET stream, not an answer to come
    QHostAddress caller;
};

McpHttpServer::McpHttpServer(std::shared_ptr<McpServer> mcp, MCPConfig config)
    : _mcp(std::move(mcp)), _config(std::move(config)), _server(std::make_unique<QHttpServer>()) {
    _server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        handle(request, std::move(responder));
    });
}

McpHttpServer::~McpHttpServer() { close(); }

void McpHttpServer::listen() {
    if (_config.port < 0 || _config.port > 65535)
        throw std::runtime_error(("MCP服务器端口无效: " + QString::number(_config.port)).toStdString());
    const QHostAddress address = bindAddress(_config.host);
    auto *listener = new McpListener(_server.get());
    listener->setListenBacklogSize(256);
    if (!listener->listen(address, quint16(_config.port))) {
        const QString why = listener->errorString();
        delete listener;
        throw std::runtime_error(("MCP服务器无法监听 " + _config.host + ':' + QString::number(_config.port) + ": " + why)
                                     .toStdString());
    }
    _listener = listener;
    _server->bind(listener);
    // "localhost" is ::1 as well for clients that try that first; a machine that cannot bind
    // it keeps the IPv4 listener.
    if (_config.host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        auto *ipv6 = new McpListener(_server.get(), listener->openConnections());
        ipv6->setListenBacklogSize(256);
        if (ipv6->listen(QHostAddress(QHostAddress::LocalHostIPv6), listener->serverPort())) {
            _ipv6Listener = ipv6;
            _server->bind(ipv6);
        } else {
            LogUtil::print(QStringLiteral("MCP服务器未能监听 [::1]:") + QString::number(listener->serverPort()) +
                           QStringLiteral(": ") + ipv6->errorString());
            delete ipv6;
        }
    }
}

quint16 McpHttpServer::port() const { return _listener ? _listener->serverPort() : 0; }

void McpHttpServer::setUnreadBound(qint64 bytes) {
    if (_listener)
        static_cast<McpListener *>(_listener)->openConnections()->unreadBound = bytes;
}

qint64 McpHttpServer::unreadBytes() const {
    return _listener ? static_cast<McpListener *>(_listener)->openConnections()->unreadBytes() : 0;
}

void McpHttpServer::close() {
    for (const auto &p : _pending)
        if (p->socket)
            p->socket->abort();
    _pending.clear();
    for (QTcpServer *listener : {_listener, _ipv6Listener})
        if (listener)
            listener->close();
    _listener = nullptr;
    _ipv6Listener = nullptr;
    _server.reset();
}

bool McpHttpServer::authorizationMatches(const QByteArray &header, const QString &key) {
    const QByteArray expected = "Bearer " + key.toUtf8();
    // Every byte is looked at whatever the first difference, so timing tells nothing of the key.
    unsigned diff = unsigned(header.size() ^ expected.size());
    const qsizetype n = std::max(header.size(), expected.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char a = i < header.size() ? uchar(header[i]) : 0;
        const unsigned char b = i < expected.size() ? uchar(expected[i]) : 0;
        diff |= unsigned(a ^ b);
    }
    return diff == 0;
}

bool McpHttpServer::nameAllowed(QString host) const {
    host = host.toLower();
    if (host.isEmpty())
        return false;
    if (host == QStringLiteral("localhost") || host == QStringLiteral("127.0.0.1") || host == QStringLiteral("::1"))
        return true;
    QString configured = _config.host.trimmed().toLower();
    if (configured.startsWith(u'[') && configured.endsWith(u']'))
        configured = configured.mid(1, configured.size() - 2);
    return host == configured;
}

bool McpHttpServer::hostAllowed(const QByteArray &hostHeader) const {
    return nameAllowed(hostOfHeader(QString::fromUtf8(hostHeader)));
}

bool McpHttpServer::originAllowed(const QByteArray &origin) const {
    const QUrl url(QString::fromUtf8(origin));
    return url.isValid() && nameAllowed(url.host());
}

std::shared_ptr<McpHttpServer::Pending> McpHttpServer::keep(QHttpServerResponder &&responder) {
    forgetClosed();
    auto pending = std::make_shared<Pending>();
    pending->socket = responder.socket();
    pending->caller = responder.socket()->peerAddress();
    pending->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    _pending.push_back(pending);
    return pending;
}

void McpHttpServer::forgetClosed() {
    std::erase_if(_pending, [](const auto &p) {
        return !p->socket || p->socket->state() != QAbstractSocket::ConnectedState;
    });
}

void McpHttpServer::handle(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    QTcpSocket *socket = responder.socket();
    if (QTimer *timer = socket->findChild<QTimer *>(QLatin1String(kRequestTimerName), Qt::FindDirectChildrenOnly))
        timer->stop();
    if (_config.key && !_config.key->isEmpty() &&
        !authorizationMatches(headerValue(request, "Authorization"), *_config.key)) {
        writeAnswer(socket, 401, {}, {});
        return;
    }
    if (request.url().path() != QStringLiteral("/mcp")) {
        writeAnswer(socket, 404, {}, {});
        return;
    }
    serveTransport(request, std::move(responder));
}

void McpHttpServer::serveTransport(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    QTcpSocket *socket = responder.socket();
    const QByteArray json = "application/json";
    if (!hostAllowed(headerValue(request, "Host")) ||
        (hasHeader(request, "Origin") && !originAllowed(headerValue(request, "Origin")))) {
        writeAnswer(socket, 403, "text/plain; charset=utf-8", "Forbidden: blocked by DNS rebinding protection");
        return;
    }
    const auto method = request.method();
    if (method != QHttpServerRequest::Method::Post && method != QHttpServerRequest::Method::Get &&
        method != QHttpServerRequest::Method::Delete) {
        writeAnswer(socket, 405, json, rpcErrorBody(-32000, QStringLiteral("Method not allowed.")),
                    "Allow: GET, POST, DELETE\r\n");
        return;
    }
    if (hasHeader(request, "mcp-protocol-version") &&
        !McpServer::supportedProtocolVersions().contains(
            QString::fromUtf8(headerValue(request, "mcp-protocol-version")).trimmed())) {
        writeAnswer(socket, 400, json, rpcErrorBody(-32000, QStringLiteral("Invalid MCP-Protocol-Version header")));
        return;
    }
    const QByteArray accept = headerValue(request, "Accept");
    if (method == QHttpServerRequest::Method::Delete) {
        writeAnswer(socket, 200, {}, {});
        return;
    }
    if (method == QHttpServerRequest::Method::Get) {
        if (!accept.contains("text/event-stream")) {
            writeAnswer(socket, 406, json,
                        rpcErrorBody(-32000, QStringLiteral("Not Acceptable: Client must accept text/event-stream")));
            return;
        }
        forgetClosed();
        const QHostAddress caller = socket->peerAddress();
        int open = 0;
        int ofCaller = 0;
        for (const auto &p : _pending)
            if (p->stream) {
                ++open;
                ofCaller += p->caller == caller ? 1 : 0;
            }
        if (ofCaller >= kMaxStreamsPerCaller || open >= kMaxStreams) {
            LogUtil::warn(QStringLiteral("MCP event stream refused: %1 are open, %2 of them by this caller")
                              .arg(open)
                              .arg(ofCaller));
            writeAnswer(socket, 429, json,
                        rpcErrorBody(-32000, QStringLiteral("Too Many Requests: too many open event streams")));
            return;
        }
        // A stream for messages of the server's own; this server sends none, so it only stays open.
        std::shared_ptr<Pending> stream = keep(std::move(responder));
        stream->stream = true;
        if (stream->socket)
            stream->socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                                  "Connection: keep-alive\r\n\r\n");
        return;
    }
    if (!accept.contains("application/json") || !accept.contains("text/event-stream")) {
        writeAnswer(socket, 406, json,
                    rpcErrorBody(-32000, QStringLiteral("Not Acceptable: Client must accept both application/json "
                                                        "and text/event-stream")));
        return;
    }
    if (!headerValue(request, "Content-Type").contains("application/json")) {
        writeAnswer(socket, 415, json,
                    rpcErrorBody(-32000, QStringLiteral("Unsupported Media Type: Content-Type must be "
                                                        "application/json")));
        return;
    }
    std::weak_ptr<Pending> pending = keep(std::move(responder));
    std::shared_ptr<McpServer> mcp = _mcp;
    std::shared_ptr<McpOpenConnections> open;
    if (_listener)
        open = static_cast<McpListener *>(_listener)->openConnections();
    auto writer = std::make_shared<McpEventStreamWriter>(socket, std::move(open));
    auto answer = [](std::shared_ptr<McpServer> mcp, QByteArray body, std::shared_ptr<McpEventStreamWriter> writer,
                     std::weak_ptr<Pending> pending) -> QCoro::Task<> {
        McpParsed parsed;
        if (body.size() <= kInlineParseBytes) {
            parsed = mcpParse(body);
        } else {
            // A large body is read on a worker: other callers and the window go on meanwhile.
            std::function<McpParsed()> parse = [body] { return mcpParse(body); };
            auto parsing = onWorker<McpParsed>(std::move(parse));
            parsed = co_await std::move(parsing);
        }
        body = QByteArray();
        std::shared_ptr<Pending> p = pending.lock();
        if (!p || !p->socket)
            co_return;
        if (!parsed.message) {
            LogUtil::warn(QStringLiteral("MCP request refused: ") + QString::fromStdString(parsed.failure));
            writeAnswer(p->socket, 400, "application/json", rpcErrorBody(-32700, QStringLiteral("Parse error")));
            p->responder.reset();
            co_return;
        }
        if (!containsRequest(*parsed.message)) {
            writeAnswer(p->socket, 202, {}, {});
            p->responder.reset();
            co_return;
        }
        p.reset(); // the answer may take long: it holds no more than the writer
        bool answered = false;
        bool failed = false;
        try {
            auto answering = mcp->answerMessage(std::move(*parsed.message), writer);
            answered = co_await std::move(answering);
        } catch (...) {
            LogUtil::warn(QStringLiteral("MCP request failed"));
            failed = true;
        }
        p = pending.lock();
        if (!p || !p->socket)
            co_return;
        writer->finish(answered, failed);
        p->responder.reset();
    };
    fireAndForget(answer(std::move(mcp), request.body(), std::move(writer), std::move(pending)));
}

} // namespace zorv
