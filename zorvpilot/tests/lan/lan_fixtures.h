#pragma once
// Servers for the LAN tests, all on 127.0.0.1: an HTTPS server that proves the LAN key with
// TLS-PSK in front of scripted routes, and a raw plain-HTTP server for answers the HTTP
// library would not send (no content length).
#include "fake_agent_clock.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/entity/lan_message.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/lan/lan_key.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <functional>
#include <memory>
#include <vector>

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

// A raw WebSocket peer of the hub that records what it receives.
class HubTestPeer {
public:
    HubTestPeer(quint16 port, QByteArray psk, const QString &scheme = QStringLiteral("wss")) {
        if (!psk.isEmpty())
            attachLanKey(&socket, psk);
        else
            socket.setSslConfiguration(lanTlsConfiguration());
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &t) {
            received.push_back(LanMessage::fromText(t.toUtf8()));
        });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, &socket,
                         [this](const QByteArray &b) { frames.push_back(b); });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] { closed = true; });
        QUrl url = lanWebSocketUrl(QStringLiteral("127.0.0.1"), port, QStringLiteral("/ws"));
        url.setScheme(scheme);
        socket.open(url);
    }
    bool connected() { return test::waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; }) && !closed; }
    void send(const LanMessage &m) { socket.sendTextMessage(QString::fromUtf8(m.toText())); }
    void hello(const QString &device, const QString &topic, const QString &name = QStringLiteral("pc")) {
        send(LanMessage{.id = QStringLiteral("i"), .type = LanMessageType::clientInfo, .fromId = QStringLiteral("client-") + device,
                        .fromName = name, .content = QStringLiteral("{\"ip\":\"10.0.0.9\"}"), .fileName = device,
                        .topic = topic});
    }
    std::vector<LanMessage> ofType(LanMessageType type) const {
        std::vector<LanMessage> out;
        for (const auto &m : received)
            if (m.type == type)
                out.push_back(m);
        return out;
    }

    QWebSocket socket;
    std::vector<LanMessage> received;
    std::vector<QByteArray> frames;
    bool closed = false;
};

struct HubTestRig {
    std::shared_ptr<fakes::FakeAgentClock> clock =
        std::make_shared<fakes::FakeAgentClock>(Moment::utc(2026, 5, 1, 8));
    MemorySecretStore secrets;
    QTemporaryDir storage; // the hub's file cache, one per test
    LanHostServiceImpl hub{clock, &secrets};
    std::vector<LanMessage> stream;
    Subscription sub = hub.messageStream().subscribe([this](const LanMessage &m) { stream.push_back(m); });

    explicit HubTestRig(std::optional<LanHandshakeLimits> limits = std::nullopt) {
        if (limits)
            hub.setHandshakeLimits(*limits);
        test::run(hub.start(0, storage.path(), QHostAddress(QHostAddress::LocalHost)));
    }
    ~HubTestRig() { test::run(hub.stop()); }
    quint16 port() const { return quint16(hub.hostPort()); }
    QByteArray psk() const { return lanPreSharedKey(*normalizeLanKey(hub.lanKey())); }
    std::unique_ptr<HubTestPeer> peer() { return std::make_unique<HubTestPeer>(port(), psk()); }
    bool hasNote(const QString &text) const {
        for (const auto &m : stream)
            if (m.type == LanMessageType::system && m.content == text)
                return true;
        return false;
    }
    bool identified(std::size_t n) const {
        std::size_t k = 0;
        for (const auto &c : hub.clients())
            k += c.deviceId ? 1 : 0;
        return k == n;
    }
};

// A hub on 127.0.0.1 and clients on the same hand-driven clock.
struct ClientTestRig : HubTestRig {
    using HubTestRig::HubTestRig;
    QTemporaryDir downloads;

    std::unique_ptr<LanClientServiceImpl> client(const QString &device, const QString &topic = QStringLiteral("t"),
                                                 bool withKey = true) {
        if (withKey)
            test::run(secrets.write(LanClientServiceImpl::clientKeyName(device), hub.lanKey()));
        return std::make_unique<LanClientServiceImpl>(
            device, topic,
            LanClientServiceImpl::Options{.clock = clock, .secrets = &secrets, .hub = &hub,
                                          .downloadDir = downloads.path()});
    }
    void join(LanClientServiceImpl &c) { test::run(c.connect(QStringLiteral("127.0.0.1"), port())); }
    bool recorded(const QString &device) const {
        for (const auto &c : hub.clients())
            if (c.deviceId == device)
                return true;
        return false;
    }
};

// Everything a client puts on its message stream.
struct StreamLog {
    explicit StreamLog(LanClientServiceImpl &c)
        : sub(c.messageStream().subscribe([this](const LanMessage &m) { all.push_back(m); })) {}
    std::vector<QString> notes() const {
        std::vector<QString> out;
        for (const auto &m : all)
            if (m.type == LanMessageType::system && !m.fromId)
                out.push_back(m.content.value_or(QString()));
        return out;
    }
    bool hasNote(const QString &text) const {
        for (const auto &n : notes())
            if (n == text)
                return true;
        return false;
    }
    std::size_t count(const QString &text) const {
        std::size_t k = 0;
        for (const auto &n : notes())
            k += n == text ? 1 : 0;
        return k;
    }
    std::vector<LanMessage> ofType(LanMessageType type) const {
        std::vector<LanMessage> out;
        for (const auto &m : all)
            if (m.type == type && m.fromId)
                out.push_back(m);
        return out;
    }
    std::vector<LanMessage> all;
    Subscription sub;
};

} // namespace zorv::pilot::lantest
