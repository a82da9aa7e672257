/*
 * Serves the scripted logic over HTTP on a loopback port and keeps what it received for the test
 * to inspect. Each request goes through handle, which records it, checks session, HTTP method and
 * body in that order, and then passes the message to _logic. The outcome decides whether the
 * connection is dropped, held open, or answered now or later. Answers are written straight to the
 * socket, not through the responder. _sessions only grows, while _live holds the ids still
 * accepted.
 */
#include "fake_mcp_server/fake_mcp_server.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace zorv::test {
namespace {

QByteArray mcpMethodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    default:
        return "OTHER";
    }
}

// Content-Length is sent even for an empty body, so a client on a connection that stays open knows
// where the answer ends; a 202 carries "Content-Length: 0". Empty contentType or session leaves
// that header out.
void writeRaw(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &contentType,
              const QByteArray &body, const QByteArray &session = {}) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!session.isEmpty())
        head += "Mcp-Session-Id: " + session + "\r\n";
    socket->write(head + "\r\n" + body);
    socket->flush();
}

} // namespace

// A request whose answer is not written yet. Owning the responder lets it outlive the handle call
// it came from, and the QPointer turns null when the socket is destroyed. An active timer means
// the entry is still needed.
struct FakeMcpHttpServer::Pending {
    std::unique_ptr<QHttpServerResponder> responder;
    QPointer<QTcpSocket> socket;
    QTimer timer;
};

FakeMcpHttpServer::FakeMcpHttpServer(const Json &script)
    : _server(std::make_unique<QHttpServer>()), _logic(script) {
    // No route is registered, so every request lands here whatever its path.
    _server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        handle(request, std::move(responder));
    });
    auto *listener = new QTcpServer(_server.get());
    listener->setListenBacklogSize(256);
    // Port 0 lets the system choose a free one, so the real number can be read only after listen
    // succeeds. The listener is a child of _server and goes with it when this throws.
    if (!listener->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the fake MCP server cannot listen on 127.0.0.1");
    _port = listener->serverPort();
    _server->bind(listener);
}

// Timers stop first so that no delayed answer fires during teardown, and the held responders go
// while the server still exists.
FakeMcpHttpServer::~FakeMcpHttpServer() {
    for (auto &p : _pending)
        p->timer.stop();
    _pending.clear();
    _server.reset();
}

QString FakeMcpHttpServer::url() const { return QStringLiteral("http://127.0.0.1:%1/mcp").arg(_port); }

// Refused requests count too, because handle records before it checks. Bodies that are not JSON
// objects are skipped, since value() throws on them.
QList<Json> FakeMcpHttpServer::messages(const QString &method) const {
    QList<Json> found;
    for (const FakeMcpHttpRequest &r : _requests)
        if (r.json.is_object() &&
            (method.isEmpty() || r.json.value("method", std::string()) == method.toStdString()))
            found.append(r.json);
    return found;
}

void FakeMcpHttpServer::handle(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    // Finished entries are swept here, at the next request, because removing one in its own
    // timeout would destroy the timer while it is emitting. A stalled entry stays until its socket
    // is gone.
    std::erase_if(_pending, [](const auto &p) { return !p->socket || !p->timer.isActive(); });
    FakeMcpHttpRequest r;
    r.httpMethod = mcpMethodName(request.method());
    // Lower-case keys match the lookup in header(); a repeated header keeps its last value.
    for (const auto &[name, value] : request.headers())
        r.headers.insert(name.toLower(), value);
    r.body = request.body();
    // With exceptions off, a bad body parses to a discarded value, stored as null. A body that is
    // literally "null" therefore also gets the 400 below.
    Json parsed = Json::parse(r.body.toStdString(), nullptr, false);
    r.json = parsed.is_discarded() ? Json() : std::move(parsed);
    _requests.append(r);

    QTcpSocket *socket = responder.socket();
    const QString session = QString::fromLatin1(r.header("mcp-session-id"));
    // Comes before the method checks, so a DELETE or an initialize carrying an ended session id
    // gets 404 as well. A request without the header passes on.
    if (!session.isEmpty() && !_live.contains(session)) {
        writeRaw(socket, 404, "Not Found", "application/json", R"({"error":"unknown session"})");
        return;
    }
    // The id leaves _live but stays in _sessions. Without a session header nothing is removed and
    // the answer is still 200.
    if (r.httpMethod == "DELETE") {
        _live.removeAll(session);
        writeRaw(socket, 200, "OK", {}, {});
        return;
    }
    if (r.httpMethod != "POST") {
        writeRaw(socket, 405, "Method Not Allowed", {}, {});
        return;
    }
    if (r.json.is_null()) {
        writeRaw(socket, 400, "Bad Request", "text/plain", "not JSON");
        return;
    }
    const bool initialize = r.json.value("method", std::string()) == "initialize";
    // Only initialize may come without a session id; notifications need one too.
    if (!initialize && session.isEmpty()) {
        writeRaw(socket, 400, "Bad Request", "text/plain", "no session");
        return;
    }
    FakeMcpLogic::Outcome out = _logic.handle(r.json);
    // Tested before stall, so a tool scripted with both drops the connection.
    if (out.close) {
        socket->abort();
        return;
    }
    if (out.stall) {
        // Never answered: the request stays open until the client gives up or the server goes.
        auto pending = std::make_unique<Pending>();
        pending->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
        pending->socket = socket;
        pending->timer.start(24 * 3600 * 1000); // kept open; the timer only marks it pending
        _pending.push_back(std::move(pending));
        return;
    }
    if (!out.reply) {
        writeRaw(socket, 202, "Accepted", {}, {});
        return;
    }
    QByteArray newSession;
    // A failed initialize opens no session. Numbering follows _sessions, which never shrinks, so
    // an id is not reused: after session-1 ends, the next is session-2.
    if (initialize && !out.reply->contains("error")) {
        newSession = "session-" + QByteArray::number(_sessions.size() + 1);
        _sessions.append(QString::fromLatin1(newSession));
        _live.append(QString::fromLatin1(newSession));
    }
    const bool sse = _logic.script().value("sse", false);
    const QByteArray text = QByteArray::fromStdString(out.reply->dump());
    // dump() without indentation yields a single line, so one "data:" field holds the whole
    // message.
    const QByteArray body = sse ? "event: message\ndata: " + text + "\n\n" : text;
    const QByteArray type = sse ? "text/event-stream" : "application/json";
    if (out.delayMs <= 0) {
        writeRaw(socket, 200, "OK", type, body, newSession);
        return;
    }
    auto pending = std::make_unique<Pending>();
    Pending *p = pending.get();
    p->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    p->socket = socket;
    _pending.push_back(std::move(pending));
    p->timer.setSingleShot(true);
    // The raw pointer stays valid: the timer belongs to the Pending, so the connection dies with
    // it, and growth of the vector moves only the unique_ptr. The client may have left during the
    // delay, hence the socket test.
    QObject::connect(&p->timer, &QTimer::timeout, &p->timer, [p, type, body, newSession] {
        if (p->socket)
            writeRaw(p->socket, 200, "OK", type, body, newSession);
    });
    p->timer.start(out.delayMs);
}

} // namespace zorv::test
