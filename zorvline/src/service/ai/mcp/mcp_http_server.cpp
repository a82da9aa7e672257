/*
 * Serves MCP over HTTP on the single path /mcp, checking each request in a fixed order before its
 * JSON reaches the McpServer. Answers are written straight to the request's socket, and ordinary
 * ones close the connection. Requests that cannot be finished at once are parked in a shared
 * pending list: open event streams, and calls whose reply comes from a coroutine. The coroutine
 * holds only a weak reference to its entry, so closing the server empties the list and late
 * replies are dropped.
 */
#include "service/ai/mcp/mcp_http_server.h"

#include "service/ai/mcp/mcp_server.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace zorv {
namespace {

// Names are compared without regard to case and the first match wins. An absent header and an
// empty one both give an empty value; hasHeader tells them apart.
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
    case 415:
        return "Unsupported Media Type";
    default:
        return "Error";
    }
}

// Writes a whole answer and closes the connection once it is sent.
void writeAnswer(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body,
                 const QByteArray &extraHeaders = {}) {
    // The client may have gone while a reply was being prepared, in which case there is nobody to
    // write to.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    // The length counts bytes of the encoded body, not characters. Each extra header must bring
    // its own line end, since the next header follows directly.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n";
    socket->write(head + body);
    // Qt sends the bytes still waiting to be written before it closes the socket; an abort here
    // would lose them.
    socket->disconnectFromHost();
}

QByteArray rpcErrorBody(int code, const QString &message) {
    Json e = Json::object();
    e["code"] = code;
    e["message"] = message;
    Json r = Json::object();
    r["jsonrpc"] = "2.0";
    // The id is null because these errors are raised before a request id has been taken from the
    // body.
    r["id"] = Json();
    r["error"] = std::move(e);
    return QByteArray::fromStdString(r.dump());
}

// A method without an id is a notification; a result or error without a method is a response. So
// {"method":"x"} passes, while {"method":"x","id":1} is a request and does not.
bool isNotificationOrResponse(const Json &m) {
    return m.is_object() && ((m.contains("method") && !m.contains("id")) ||
                             (!m.contains("method") && (m.contains("result") || m.contains("error"))));
}

// Whether a message (or batch) needs an answer; anything malformed gets one.
bool containsRequest(const Json &message) {
    // One request in a batch is enough to need an answer. An empty array skips this test and
    // counts as malformed below, so it needs one too.
    if (message.is_array() && !message.empty())
        return std::any_of(message.begin(), message.end(), [](const Json &m) { return !isNotificationOrResponse(m); });
    return !isNotificationOrResponse(message);
}

// Removes the port: "localhost:3000" gives "localhost" and "[::1]:3000" gives "::1". A bare IPv6
// address has several colons and is left whole, since cutting at the first would destroy it. An
// opening bracket without its partner gives an empty name, which nameAllowed refuses.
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
    // Reached only for names that are not literal addresses. The lookup blocks the calling thread
    // until it is finished, and the first address found is used.
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        throw std::runtime_error(("无法解析MCP服务器地址 " + host + ": " + info.errorString()).toStdString());
    return info.addresses().first();
}

} // namespace

// Keeps the responder of an unfinished request alive. The guarded socket pointer becomes null when
// the connection object is destroyed, which is how later code notices that the client has gone.
struct McpHttpServer::Pending {
    std::unique_ptr<QHttpServerResponder> responder;
    QPointer<QTcpSocket> socket;
};

McpHttpServer::McpHttpServer(std::shared_ptr<McpServer> mcp, MCPConfig config)
    : _mcp(std::move(mcp)), _config(std::move(config)), _server(std::make_unique<QHttpServer>()) {
    // No routes are registered here, so every request ends up in this handler and handle alone
    // decides about paths and methods.
    _server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        handle(request, std::move(responder));
    });
}

McpHttpServer::~McpHttpServer() { close(); }

void McpHttpServer::listen() {
    // Checked before the cast to 16 bits below, where 65536 would wrap to 0. Port 0 is accepted
    // and lets the system choose; port() then reports the number it chose.
    if (_config.port < 0 || _config.port > 65535)
        throw std::runtime_error(("MCP服务器端口无效: " + QString::number(_config.port)).toStdString());
    const QHostAddress address = bindAddress(_config.host);
    auto *listener = new QTcpServer(_server.get());
    listener->setListenBacklogSize(256);
    if (!listener->listen(address, quint16(_config.port))) {
        const QString why = listener->errorString();
        // The listener is a child of the HTTP server and would otherwise stay until that is
        // destroyed. The error text is copied first, because it comes from the object being
        // deleted.
        delete listener;
        throw std::runtime_error(("MCP服务器无法监听 " + _config.host + ':' + QString::number(_config.port) + ": " + why)
                                     .toStdString());
    }
    _listener = listener;
    _server->bind(listener);
}

quint16 McpHttpServer::port() const { return _listener ? _listener->serverPort() : 0; }

void McpHttpServer::close() {
    // Connections are cut before the entries are dropped, so open event streams end too. The
    // listener pointer is cleared before the server that owns it is destroyed. A second call finds
    // nothing left to do, which the destructor relies on after an explicit close.
    for (const auto &p : _pending)
        if (p->socket)
            p->socket->abort();
    _pending.clear();
    if (_listener)
        _listener->close();
    _listener = nullptr;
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

// Accepts the usual loopback names and the configured host, whatever the case. The configured name
// loses its brackets first, because hostOfHeader and QUrl deliver IPv6 addresses without them.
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
    // Only the host part counts, not the scheme or port. An origin of "null" parses to a URL
    // without a host and is refused as an empty name.
    return url.isValid() && nameAllowed(url.host());
}

std::shared_ptr<McpHttpServer::Pending> McpHttpServer::keep(QHttpServerResponder &&responder) {
    // Entries of closed connections are cleared here, when the next request is parked, and not at
    // the moment the client leaves.
    std::erase_if(_pending, [](const auto &p) { return !p->socket; });
    auto pending = std::make_shared<Pending>();
    // Read before the responder is moved from in the next statement.
    pending->socket = responder.socket();
    pending->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    _pending.push_back(pending);
    return pending;
}

void McpHttpServer::handle(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    QTcpSocket *socket = responder.socket();
    // The key is checked before the path, so a caller without it gets 401 for unknown paths as
    // well. An unset or empty key turns the check off.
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
    // A request without a Host header is refused, as its name is empty. Origin is checked only
    // when sent, since clients other than browsers usually leave it out.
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
    // The header is optional, but when it is present its value must be one of the supported
    // versions.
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
        // A stream for messages of the server's own; this server sends none, so it only stays open.
        std::shared_ptr<Pending> stream = keep(std::move(responder));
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
    // Looking for the type inside the value lets parameters such as a charset follow it.
    if (!headerValue(request, "Content-Type").contains("application/json")) {
        writeAnswer(socket, 415, json,
                    rpcErrorBody(-32000, QStringLiteral("Unsupported Media Type: Content-Type must be "
                                                        "application/json")));
        return;
    }
    std::string parseFailure;
    std::optional<Json> parsed = tryParseOutsideJson(request.body(), &parseFailure);
    if (!parsed) {
        LogUtil::warn(QStringLiteral("MCP request refused: ") + QString::fromStdString(parseFailure));
        writeAnswer(socket, 400, json, rpcErrorBody(-32700, QStringLiteral("Parse error")));
        return;
    }
    Json message = std::move(*parsed);
    // Notifications and responses are acknowledged here and are not passed on to the McpServer.
    if (!containsRequest(message)) {
        writeAnswer(socket, 202, {}, {});
        return;
    }
    // The pending list keeps the only lasting owner of the entry. The weak reference lets close()
    // remove it while a call is still running.
    std::weak_ptr<Pending> pending = keep(std::move(responder));
    std::shared_ptr<McpServer> mcp = _mcp;
    // Everything is passed as a parameter and nothing captured: a coroutine copies its parameters
    // into its own frame, while captures would vanish with the lambda when this method returns
    // before the reply is ready.
    auto answer = [](std::shared_ptr<McpServer> mcp, Json message, std::weak_ptr<Pending> pending) -> QCoro::Task<> {
        std::optional<Json> reply;
        try {
            auto handling = mcp->handleMessage(std::move(message));
            reply = co_await std::move(handling);
        } catch (...) {
            LogUtil::warn(QStringLiteral("MCP request failed"));
        }
        // Locked only after the wait, because the client may have left or the server may have
        // closed in the meantime.
        std::shared_ptr<Pending> p = pending.lock();
        if (!p || !p->socket)
            co_return;
        if (!reply)
            writeAnswer(p->socket, 202, {}, {});
        else
            writeAnswer(p->socket, 200, "text/event-stream",
                        "event: message\ndata: " + QByteArray::fromStdString(reply->dump()) + "\n\n",
                        "Cache-Control: no-cache\r\n");
        // The responder is no longer needed once the answer is written; the entry itself goes when
        // a later keep() finds its socket gone.
        p->responder.reset();
    };
    fireAndForget(answer(std::move(mcp), std::move(message), std::move(pending)));
}

} // namespace zorv
