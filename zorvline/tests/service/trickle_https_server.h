#pragma once
// An HTTPS server on 127.0.0.1 that answers every request with 200 and a body sent in pieces
// over time, without a length: the client learns the end only when the connection closes.
// For downloads that are still running while a test acts, and for bodies of unknown size.
#include "fake_maker_server/fake_maker_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace zorv::test {

class TrickleHttpsServer {
public:
    struct Pace {
        int chunkBytes = 4096;
        std::chrono::milliseconds interval{20};
        qint64 totalBytes = -1; // then the connection closes; -1: the body never ends
    };

    TrickleHttpsServer(const ThrowAwayTlsIdentity &identity, Pace pace) : _pace(pace) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(identity.certificate());
        tls.setPrivateKey(identity.key());
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        _server.setSslConfiguration(tls);
        QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, &_server, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection())
                serve(qobject_cast<QSslSocket *>(socket));
        });
        if (!_server.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("the trickle server cannot listen");
    }

    QString url(const QString &path) const {
        return QStringLiteral("https://127.0.0.1:%1/").arg(_server.serverPort()) + path;
    }
    int requests() const { return _requests; }
    qint64 sentBytes() const { return _sent; }

private:
    void serve(QSslSocket *socket) {
        if (!socket)
            return;
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        auto answer = [this, socket, request] {
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            ++_requests;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
            auto *timer = new QTimer(socket);
            auto left = std::make_shared<qint64>(_pace.totalBytes);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, left] {
                // The client has not read the last pieces yet (encrypted ones wait in the
                // socket beneath the plain text's buffer).
                if (socket->bytesToWrite() + socket->encryptedBytesToWrite() > 4 * qint64(_pace.chunkBytes))
                    return;
                qint64 n = _pace.chunkBytes;
                if (*left >= 0)
                    n = std::min(n, *left);
                if (n > 0) {
                    socket->write(QByteArray(int(n), 'z'));
                    _sent += n;
                    if (*left >= 0)
                        *left -= n;
                }
                if (*left == 0) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(_pace.interval);
        };
        QObject::connect(socket, &QIODevice::readyRead, socket, answer);
        // The request may have come with the handshake, before this connection.
        if (socket->bytesAvailable() > 0)
            answer();
    }

    Pace _pace;
    QSslServer _server;
    int _requests = 0;
    qint64 _sent = 0;
};

} // namespace zorv::test
