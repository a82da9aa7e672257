#pragma once
// The HTTP side of the program's MCP endpoint: the listener, the access check, the
// routing to "/mcp" and the streamable-HTTP transport in front of the MCP server. What one
// caller may hold is bounded: a body of 8 MiB, 8 event streams (16 in all), 64 connections
// in all, 30 s for a request to arrive whole, and an answer is sent in chunks while it is
// worked out, no further ahead of what the caller has read than 1 MiB (and at most 30 s
// without reading); answers written and left unread hold at most 128 MiB in all, past which
// the ones whose callers have read nothing for longest are cut off.
#include "features/mcp/service/mcp_config.h"

#include <QtGlobal>

#include <memory>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpServer;

namespace zorv {

class McpServer;

class McpHttpServer {
public:
    McpHttpServer(std::shared_ptr<McpServer> mcp, MCPConfig config);
    ~McpHttpServer();
    McpHttpServer(const McpHttpServer &) = delete;
    McpHttpServer &operator=(const McpHttpServer &) = delete;

    // Binds config.host and config.port (port 0 picks a free one); throws the binding error.
    // "localhost" binds 127.0.0.1 and, where the machine allows, ::1 on the same port.
    void listen();
    quint16 port() const;
    // Ends open streams and pending answers and stops listening.
    void close();
    // The bound of answers' bytes written and not yet read by their callers, in all
    // connections (after listen()), and those bytes now.
    void setUnreadBound(qint64 bytes);
    qint64 unreadBytes() const;

    // Whether an Authorization value carries the key (exact, compared in constant time).
    static bool authorizationMatches(const QByteArray &header, const QString &key);
    // Whether a Host header or Origin names this machine (or the configured host).
    bool hostAllowed(const QByteArray &hostHeader) const;
    bool originAllowed(const QByteArray &origin) const;

private:
    struct Pending;
    void handle(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void serveTransport(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    std::shared_ptr<Pending> keep(QHttpServerResponder &&responder);
    // Drops the streams and answers whose callers have gone.
    void forgetClosed();
    bool nameAllowed(QString host) const;

    std::shared_ptr<McpServer> _mcp;
    MCPConfig _config;
    std::unique_ptr<QHttpServer> _server;
    QTcpServer *_listener = nullptr;
    QTcpServer *_ipv6Listener = nullptr; // beside 127.0.0.1 for "localhost"
    std::vector<std::shared_ptr<Pending>> _pending;
};

} // namespace zorv
