#pragma once
// A small MCP client over streamable HTTP for tests: raw HTTP/1.1 on a loopback socket,
// so that every header (Host, Origin, Authorization) is exactly what the test writes.
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpSocket>

#include <memory>

namespace zorv::test {

struct McpHttpReply {
    int status = 0; // 0: no answer
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;         // a chunked body as its chunks joined
    bool unfinished = false; // a chunked body whose last chunk has not come

    QByteArray header(const QByteArray &name) const {
        for (const auto &[k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
    // The JSON of the body, or of the first "data:" line of an event stream.
    Json json() const {
        QByteArray text = body;
        if (header("Content-Type").startsWith("text/event-stream")) {
            text.clear();
            for (const QByteArray &line : body.split('\n'))
                if (line.startsWith("data:")) {
                    text = line.mid(5).trimmed();
                    break;
                }
        }
        return Json::parse(text.toStdString(), nullptr, false);
    }
};

// The status, headers and body of an answer as received; status 0 when its head is not whole.
inline McpHttpReply mcpHttpReplyOf(const QByteArray &data) {
    McpHttpReply reply;
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    const QList<QByteArray> lines = data.left(end).split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    reply.status = status.size() > 1 ? status[1].toInt() : 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            reply.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    reply.body = data.mid(end + 4);
    if (reply.header("Transfer-Encoding").compare("chunked", Qt::CaseInsensitive) == 0) {
        // The whole chunks received so far.
        QByteArray body;
        qsizetype at = 0;
        reply.unfinished = true;
        for (;;) {
            const qsizetype line = reply.body.indexOf("\r\n", at);
            if (line < 0)
                break;
            bool ok = false;
            const qsizetype size = reply.body.mid(at, line - at).trimmed().toLongLong(&ok, 16);
            if (!ok || reply.body.size() < line + 2 + size + 2)
                break;
            if (size == 0) {
                reply.unfinished = false;
                break;
            }
            body += reply.body.mid(line + 2, size);
            at = line + 2 + size + 2;
        }
        reply.body = body;
    }
    return reply;
}

// A raw connection that stays open until the test or the server ends it: it sends the given
// bytes (none: it only holds the connection) from a loopback address of the test's choice, to
// 127.0.0.1 or the given address. One that reads nothing leaves what comes in the system's
// buffers, kept small.
class McpOpenConnection {
public:
    McpOpenConnection(quint16 port, const QByteArray &request,
                      const QHostAddress &from = QHostAddress(QHostAddress::LocalHost),
                      const QHostAddress &to = QHostAddress(QHostAddress::LocalHost), bool readsNothing = false) {
        _socket.bind(from);
        if (readsNothing) {
            _socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
            _socket.setReadBufferSize(1);
        }
        _socket.connectToHost(to, port);
        waitUntil([&] {
            const auto state = _socket.state();
            return state != QAbstractSocket::HostLookupState && state != QAbstractSocket::ConnectingState;
        });
        if (!request.isEmpty() && _socket.state() == QAbstractSocket::ConnectedState)
            _socket.write(request);
    }
    // The answer once its head is in; with whole, once the server has ended the connection.
    McpHttpReply reply(bool whole = false) {
        waitUntil([&] {
            _received += _socket.readAll();
            return (!whole && _received.contains("\r\n\r\n")) ||
                   _socket.state() == QAbstractSocket::UnconnectedState;
        });
        _received += _socket.readAll();
        return mcpHttpReplyOf(_received);
    }
    void send(const QByteArray &bytes) {
        _socket.write(bytes);
        _socket.flush();
    }
    // What has come so far, without waiting; and whether the server still holds the connection.
    McpHttpReply received() {
        _received += _socket.readAll();
        return mcpHttpReplyOf(_received);
    }
    bool isOpen() const { return _socket.state() == QAbstractSocket::ConnectedState; }
    void close() { _socket.close(); }

private:
    QTcpSocket _socket;
    QByteArray _received;
};

// Sends one raw request (the text up to the blank line and the body) and reads the answer
// until the server closes the connection; with untilHeaders, only until the header ends.
inline McpHttpReply mcpRawRequest(quint16 port, const QByteArray &head, const QByteArray &body = {},
                                  bool untilHeaders = false,
                                  const QHostAddress &address = QHostAddress(QHostAddress::LocalHost)) {
    McpOpenConnection connection(port,
                                 head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body,
                                 address, address);
    return connection.reply(!untilHeaders);
}

class McpTestClient {
public:
    explicit McpTestClient(quint16 port) : _port(port) {}

    QByteArray hostHeader = "127.0.0.1";
    QHostAddress address = QHostAddress(QHostAddress::LocalHost); // where the request goes
    QByteArray authorization; // the whole Authorization value; empty: none
    QList<QPair<QByteArray, QByteArray>> extraHeaders;

    McpHttpReply send(const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
                      bool untilHeaders = false) const {
        QByteArray head = method + ' ' + path + " HTTP/1.1\r\nHost: " + hostHeader + "\r\n";
        if (!authorization.isEmpty())
            head += "Authorization: " + authorization + "\r\n";
        if (method == "POST")
            head += "Content-Type: application/json\r\nAccept: application/json, text/event-stream\r\n";
        if (method == "GET")
            head += "Accept: text/event-stream\r\n";
        for (const auto &[k, v] : extraHeaders)
            head += k + ": " + v + "\r\n";
        head += "Connection: close\r\n";
        return mcpRawRequest(_port, head, body, untilHeaders, address);
    }
    McpHttpReply post(const Json &message, const QByteArray &path = "/mcp") const {
        return send("POST", path, QByteArray::fromStdString(message.dump()));
    }
    // The JSON-RPC answer to one request.
    Json request(const std::string &method, const Json &params = Json::object()) {
        Json m = Json::object();
        m["jsonrpc"] = "2.0";
        m["id"] = ++_nextId;
        m["method"] = method;
        m["params"] = params;
        return post(m).json();
    }
    Json initialize() {
        return request("initialize", Json{{"protocolVersion", "2025-06-18"},
                                          {"capabilities", Json::object()},
                                          {"clientInfo", Json{{"name", "test"}, {"version", "1"}}}});
    }
    Json callTool(const std::string &name, const Json &arguments) {
        return request("tools/call", Json{{"name", name}, {"arguments", arguments}});
    }

private:
    quint16 _port;
    int _nextId = 0;
};

} // namespace zorv::test
