#pragma once
// The scripted MCP server of fake_mcp_script.h, over its two transports.
//
//   FakeMcpStdio stdio(script);              // a command line for a real child process
//   config.command = stdio.program(); config.args = stdio.arguments();
//   ... stdio.requests("tools/call") ...      // what every child of it received
//
//   FakeMcpHttpServer http(script);          // streamable HTTP on 127.0.0.1
//   config.url = http.url();
#include "fake_mcp_server/fake_mcp_script.h"
#include "zorvline_shared/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

namespace zorv::test {

class FakeMcpStdio {
public:
    explicit FakeMcpStdio(const Json &script);

    // The server program and its arguments (the script and the log file).
    static QString program();
    QStringList arguments() const;
    QString logPath() const;

    // Every entry of the log, in order: {"start", "pgid", "env"}, {"request"}, {"spawned"}, {"exit"}, {"eof"}.
    QList<Json> log() const;
    // The messages received with this method ("" for all), by every process of the log.
    QList<Json> requests(const QString &method = {}) const;
    int starts() const;

private:
    QTemporaryDir _dir;
};

struct FakeMcpHttpRequest {
    QByteArray httpMethod;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    Json json; // null when the body is no JSON
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

class FakeMcpHttpServer {
public:
    // Listens at once on 127.0.0.1 with an ephemeral port; throws std::runtime_error when it cannot.
    explicit FakeMcpHttpServer(const Json &script);
    ~FakeMcpHttpServer();
    FakeMcpHttpServer(const FakeMcpHttpServer &) = delete;
    FakeMcpHttpServer &operator=(const FakeMcpHttpServer &) = delete;

    // "http://127.0.0.1:<port>/mcp"
    QString url() const;
    quint16 port() const { return _port; }

    const QList<FakeMcpHttpRequest> &requests() const { return _requests; }
    // The JSON-RPC messages received with this method ("" for all).
    QList<Json> messages(const QString &method = {}) const;
    // Session ids handed out so far.
    const QStringList &sessions() const { return _sessions; }
    // Forgets every session: the next request of a client answers 404.
    void endSessions() { _live.clear(); }
    FakeMcpLogic &logic() { return _logic; }

private:
    struct Pending;
    void handle(const QHttpServerRequest &request, QHttpServerResponder &&responder);

    std::unique_ptr<QHttpServer> _server;
    quint16 _port = 0;
    FakeMcpLogic _logic;
    QList<FakeMcpHttpRequest> _requests;
    QStringList _sessions;
    QStringList _live;
    std::vector<std::unique_ptr<Pending>> _pending;
};

} // namespace zorv::test
