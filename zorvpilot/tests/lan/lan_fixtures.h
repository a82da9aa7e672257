#pragma once
// Servers for the LAN tests, all on 127.0.0.1: an HTTPS server that proves the LAN key with
// TLS-PSK in front of scripted routes, and a raw plain-HTTP server for answers the HTTP
// library would not send (no content length).
#include "zorvpilot/lan/lan_key.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace zorv::pilot::lantest {

inline QString lanTestKey() { return *normalizeLanKey(QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ01")); }
inline QByteArray lanTestPsk() { return lanPreSharedKey(lanTestKey()); }

class LanPskHttpServer {
public:
    using Handler = std::function<QHttpServerResponse(const QHttpServerRequest &)>;

    explicit LanPskHttpServer(Handler handler, QByteArray psk = lanTestPsk()) : _handler(std::move(handler)) {
        _tls = new QSslServer; // owned by the HTTP server once bound
        _tls->setSslConfiguration(lanTlsConfiguration());
        QObject::connect(_tls, &QSslServer::preSharedKeyAuthenticationRequired, _tls,
                         [psk](QSslSocket *, QSslPreSharedKeyAuthenticator *a) { answerLanPsk(a, psk, true); });
        _tls->listen(QHostAddress::LocalHost, 0);
        _http.route(QStringLiteral(".*"), [this](const QHttpServerRequest &request) {
            ++requests;
            return _handler(request);
        });
        _http.bind(_tls);
    }
    quint16 port() const { return _tls->serverPort(); }
    QUrl url(const QString &path) const { return lanHttpsUrl(QStringLiteral("127.0.0.1"), port(), path); }

    int requests = 0;

private:
    Handler _handler;
    QHttpServer _http;
    QSslServer *_tls = nullptr;
};

// Answers every connection with `reply` written as is, then closes it.
class RawHttpServer {
public:
    explicit RawHttpServer(QByteArray reply) : _reply(std::move(reply)) {
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *s = _server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n") || s->property("answered").toBool())
                        return;
                    s->setProperty("answered", true);
                    s->write(_reply);
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        _server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const QString &path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path));
    }

private:
    QByteArray _reply;
    QTcpServer _server;
};

} // namespace zorv::pilot::lantest
