#pragma once
// A picture server on 127.0.0.1 that runs a step of the test when a picture is asked for,
// then answers 404: a write whose Markdown names the picture is still converting while the
// step runs (another writer's change in the middle of it).
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace zorv::test {

class PictureRequestHook {
public:
    explicit PictureRequestHook(std::function<QCoro::Task<>()> step) : _step(std::move(step)) {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection())
                serve(socket);
        });
    }
    // Markdown that names the picture before the text.
    QString markdown(const QString &text) const {
        return QStringLiteral("![](http://127.0.0.1:%1/p.png)\n\n").arg(_server.serverPort()) + text;
    }
    int requests() const { return _requests; }

private:
    void serve(QTcpSocket *socket) {
        ++_requests;
        QPointer<QTcpSocket> held(socket);
        std::function<QCoro::Task<>()> step = _requests == 1 ? _step : nullptr;
        fireAndForget([held, step]() -> QCoro::Task<> {
            if (step)
                co_await step();
            if (!held)
                co_return;
            held->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            held->disconnectFromHost();
        });
    }

    QTcpServer _server;
    std::function<QCoro::Task<>()> _step;
    int _requests = 0;
};

} // namespace zorv::test
