// A relay that cuts uploads in the middle of their body, as a dropped network does, or holds
// the server's answers back, as a slow network does.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace zorv::synctest {

// A TCP relay to a server on 127.0.0.1 that cuts the next `cuts` connections once their client
// has sent more than `cutAfter` bytes (an upload under way), as a dropped network does, or
// answers the first request of the next `refusalsLeft` connections with `refusal` itself.
class CuttingRelay : public QObject {
public:
    explicit CuttingRelay(int targetPort) : _target(targetPort) {
        _server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = _server.nextPendingConnection())
                relay(client);
        });
    }
    int port() const { return int(_server.serverPort()); }
    int cutsLeft = 0;
    qint64 cutAfter = 4096;
    int cutsMade = 0;
    int refusalsLeft = 0;
    QByteArray refusal; // a whole HTTP answer, sent instead of the server's before the connection closes
    int refusalsMade = 0;
    // While held, what the server answers waits here until release().
    bool holding = false;
    QByteArray requested; // what the clients sent, all of it
    void release() {
        holding = false;
        for (const Held &h : _held) {
            if (!h.client)
                continue;
            if (h.closes)
                h.client->disconnectFromHost();
            else
                h.client->write(h.bytes);
        }
        _held.clear();
    }

private:
    void relay(QTcpSocket *client) {
        if (refusalsLeft > 0) {
            --refusalsLeft;
            refuse(client);
            return;
        }
        auto *upstream = new QTcpSocket(client);
        auto sent = std::make_shared<qint64>(0);
        auto pending = std::make_shared<QByteArray>();
        QPointer<QTcpSocket> c(client);
        QPointer<QTcpSocket> u(upstream);
        const auto forward = [this, c, u, sent, pending] {
            if (!c || !u)
                return;
            const QByteArray read = c->readAll();
            requested += read;
            pending->append(read);
            if (u->state() != QAbstractSocket::ConnectedState)
                return;
            if (cutsLeft > 0 && *sent + pending->size() > cutAfter) {
                u->write(pending->left(cutAfter - *sent));
                u->flush();
                --cutsLeft;
                ++cutsMade;
                c->abort();
                u->abort();
                c->deleteLater();
                return;
            }
            *sent += pending->size();
            u->write(*pending);
            pending->clear();
        };
        QObject::connect(client, &QTcpSocket::readyRead, this, forward);
        QObject::connect(upstream, &QTcpSocket::connected, this, forward);
        QObject::connect(upstream, &QTcpSocket::readyRead, this, [this, c, u] {
            if (!c || !u)
                return;
            if (holding || !_held.empty())
                _held.push_back(Held{c, u->readAll(), false});
            else
                c->write(u->readAll());
        });
        QObject::connect(upstream, &QTcpSocket::disconnected, this, [this, c] {
            if (!c)
                return;
            if (holding || !_held.empty())
                _held.push_back(Held{c, {}, true});
            else
                c->disconnectFromHost();
        });
        QObject::connect(client, &QTcpSocket::disconnected, this, [c, u] {
            if (u)
                u->disconnectFromHost();
            if (c)
                c->deleteLater();
        });
        upstream->connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(_target));
    }
    // Answers once the request's head has come, then closes.
    void refuse(QTcpSocket *client) {
        QPointer<QTcpSocket> c(client);
        auto head = std::make_shared<QByteArray>();
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, c, head] {
            if (!c)
                return;
            const QByteArray read = c->readAll();
            requested += read;
            const bool answered = head->contains("\r\n\r\n");
            head->append(read);
            if (answered || !head->contains("\r\n\r\n"))
                return;
            ++refusalsMade;
            c->write(refusal);
            c->disconnectFromHost();
        });
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }
    struct Held {
        QPointer<QTcpSocket> client;
        QByteArray bytes;
        bool closes = false;
    };
    std::vector<Held> _held;
    QTcpServer _server;
    int _target;
};

} // namespace zorv::synctest
