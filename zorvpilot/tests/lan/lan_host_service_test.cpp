#include "fake_agent_clock.h"
#include "lan_fixtures.h"
#include "test_printers.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "testsupport/tls_back_end_probe.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/entity/binary_chunk_event.h"
#include "zorvpilot/entity/lan_device_info.h"
#include "zorvpilot/lan/lan_host_service.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QNetworkProxy>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTextStream>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::lantest;
using namespace std::chrono_literals;

TEST(LanHostService, KeyIsMadeOnceInTheSecretStoreAndPeersWithItAreAskedForInfo) {
    HubTestRig rig;
    const auto stored = test::run(rig.secrets.read(LanHostServiceImpl::hubKeyName()));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(normalizeLanKey(*stored), normalizeLanKey(rig.hub.lanKey()));
    EXPECT_TRUE(rig.hasNote(QStringLiteral("服务端已启动，IP: ") + rig.hub.hostIp().value_or(QString()) +
                            QStringLiteral(":") + QString::number(rig.hub.hostPort())));
    auto a = rig.peer();
    ASSERT_TRUE(a->connected());
    ASSERT_TRUE(test::waitUntil([&] { return !a->received.empty(); }));
    const LanMessage ask = a->received.front();
    EXPECT_EQ(ask.type, LanMessageType::clientInfo);
    EXPECT_EQ(ask.content, QStringLiteral("request_info"));
    EXPECT_EQ(ask.fromName, QStringLiteral("Host"));
    EXPECT_EQ(ask.fromId, rig.hub.hostId());

    // Stop closes everyone without offline notices; a new start keeps the key and the host id.
    const auto hostId = rig.hub.hostId();
    const QString key = rig.hub.lanKey();
    test::run(rig.hub.stop());
    EXPECT_TRUE(rig.hasNote(QStringLiteral("服务端已停止")));
    EXPECT_TRUE(test::waitUntil([&] { return a->closed; }));
    EXPECT_TRUE(rig.hub.clients().empty());
    test::run(rig.hub.start(0, std::nullopt, QHostAddress(QHostAddress::LocalHost)));
    EXPECT_EQ(rig.hub.hostId(), hostId);
    EXPECT_EQ(rig.hub.lanKey(), key);
}

TEST(LanHostService, PeersWithoutTheKeyAreClosedBeforeTheyAreRecorded) {
    HubTestRig rig;
    const QByteArray otherKey = lanPreSharedKey(*normalizeLanKey(makeLanKey()));
    struct Case {
        const char *what;
        QByteArray psk;
        QString scheme;
    };
    const Case cases[] = {
        {"another key", otherKey, QStringLiteral("wss")},
        {"no key", QByteArray(), QStringLiteral("wss")},
        {"plain ws", rig.psk(), QStringLiteral("ws")},
    };
    for (const Case &c : cases) {
        HubTestPeer stranger(rig.port(), c.psk, c.scheme);
        EXPECT_FALSE(stranger.connected()) << c.what;
        EXPECT_TRUE(stranger.received.empty()) << c.what;
        EXPECT_TRUE(rig.hub.clients().empty()) << c.what;
    }
    // Plain HTTP gets no answer, only a closed connection.
    QTcpSocket plain;
    QByteArray answer;
    bool plainClosed = false;
    QObject::connect(&plain, &QTcpSocket::readyRead, &plain, [&] { answer += plain.readAll(); });
    QObject::connect(&plain, &QTcpSocket::disconnected, &plain, [&] { plainClosed = true; });
    plain.connectToHost(QHostAddress::LocalHost, rig.port());
    ASSERT_TRUE(plain.waitForConnected(10000));
    plain.write("GET /api/devices/online HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(test::waitUntil([&] { return plainClosed; }));
    EXPECT_FALSE(answer.contains("HTTP/1.1"));
}

TEST(LanHostService, RoutesByTopicAndDeviceAndRefusesForgedSenders) {
    HubTestRig rig;
    auto a = rig.peer(), b = rig.peer(), c = rig.peer();
    ASSERT_TRUE(a->connected() && b->connected() && c->connected());
    a->hello(QStringLiteral("dev-a"), QStringLiteral("t"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(1); }));
    b->hello(QStringLiteral("dev-b"), QStringLiteral("t"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(2); }));
    c->hello(QStringLiteral("dev-c"), QStringLiteral("u"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(3); }));
    // Each deviceOnline reaches the identified connections of its topic, the announcer included.
    ASSERT_TRUE(test::waitUntil([&] { return a->ofType(LanMessageType::deviceOnline).size() == 2 &&
                                             !c->ofType(LanMessageType::deviceOnline).empty(); }));
    EXPECT_EQ(b->ofType(LanMessageType::deviceOnline).size(), 1u);
    EXPECT_EQ(c->ofType(LanMessageType::deviceOnline).size(), 1u);
    const auto online = LanDeviceInfo::fromMap(parseOutsideJson(*a->ofType(LanMessageType::deviceOnline)[0].content));
    EXPECT_EQ(online.id, QStringLiteral("dev-a"));
    EXPECT_EQ(online.ip, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(online.status, QStringLiteral("online"));

    // Relayed: to the others of the topic; re-encoded (unknown type reads as text).
    a->socket.sendTextMessage(QStringLiteral(R"({"type":"madeUp","fromId":"dev-a","content":"你好😀","extra":1})"));
    // Addressed: to one device, across topics.
    a->send(LanMessage{.type = LanMessageType::rpcRequest, .fromId = QStringLiteral("dev-a"), .content = QStringLiteral("{}"),
                       .toDeviceId = QStringLiteral("dev-c")});
    // Addressed by the payload's toDeviceId.
    a->send(LanMessage{.type = LanMessageType::rpcResponse, .fromId = QStringLiteral("dev-a"),
                       .content = QStringLiteral(R"({"payload":{"toDeviceId":"dev-b"}})")});
    // Forged sender: dropped.
    a->send(LanMessage{.type = LanMessageType::toolCallStart, .fromId = QStringLiteral("dev-b"), .content = QStringLiteral("forged")});
    // Marker message, so the test knows everything before it was routed.
    a->send(LanMessage{.type = LanMessageType::toolCallResult, .fromId = QStringLiteral("dev-a"), .content = QStringLiteral("end")});
    ASSERT_TRUE(test::waitUntil([&] { return !b->ofType(LanMessageType::toolCallResult).empty() &&
                                             !c->ofType(LanMessageType::rpcRequest).empty(); }));
    const auto texts = b->ofType(LanMessageType::text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].content, QStringLiteral("你好😀"));
    EXPECT_TRUE(c->ofType(LanMessageType::text).empty());
    EXPECT_TRUE(b->ofType(LanMessageType::rpcRequest).empty());
    EXPECT_EQ(b->ofType(LanMessageType::rpcResponse).size(), 1u);
    EXPECT_TRUE(c->ofType(LanMessageType::rpcResponse).empty());
    EXPECT_TRUE(b->ofType(LanMessageType::toolCallStart).empty());
    EXPECT_TRUE(a->ofType(LanMessageType::text).empty()); // nothing echoed to the sender
}

TEST(LanHostService, SecondConnectionOfADeviceReplacesTheFirst) {
    HubTestRig rig;
    auto first = rig.peer();
    ASSERT_TRUE(first->connected());
    first->hello(QStringLiteral("dev-a"), QStringLiteral("t"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(1); }));
    auto second = rig.peer();
    ASSERT_TRUE(second->connected());
    second->hello(QStringLiteral("dev-a"), QStringLiteral("t"));
    ASSERT_TRUE(test::waitUntil([&] { return first->closed; }));
    const auto system = first->ofType(LanMessageType::system);
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(system[0].content, QStringLiteral("kicked:duplicate_login"));
    EXPECT_EQ(rig.hub.clients().size(), 1u);
    test::pump(50ms);
    EXPECT_TRUE(second->ofType(LanMessageType::deviceOffline).empty());
}

// A message for a device that is reconnecting waits for its new connection to be named, in the
// order it came; one for a device that never comes is dropped after the hold time, and the
// number of waiting messages is bounded.
TEST(LanHostService, AMessageForADeviceBetweenConnectionsWaitsUntilItsNewConnectionIsNamed) {
    HubTestRig rig;
    auto a = rig.peer(), first = rig.peer();
    ASSERT_TRUE(a->connected() && first->connected());
    a->hello(QStringLiteral("dev-a"), QStringLiteral("t"));
    first->hello(QStringLiteral("dev-y"), QStringLiteral("t"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(2); }));
    first->socket.close();
    ASSERT_TRUE(test::waitUntil([&] { return rig.hub.clients().size() == 1; }));

    const auto request = [&](const QString &to, const QString &content) {
        a->send(LanMessage{.id = content, .type = LanMessageType::rpcRequest, .fromId = QStringLiteral("dev-a"),
                           .content = content, .toDeviceId = to});
    };
    test::LogCapture log;
    request(QStringLiteral("dev-y"), QStringLiteral("while gone 🙂"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.hub.heldMessageCount() == 1; }));
    auto second = rig.peer();
    ASSERT_TRUE(second->connected());
    ASSERT_TRUE(test::waitUntil([&] { return rig.hub.clients().size() == 2; }));
    request(QStringLiteral("dev-y"), QStringLiteral("before its client info"));
    // Addressed by the payload's toDeviceId, as RPC answers are.
    a->send(LanMessage{.id = QStringLiteral("answer"), .type = LanMessageType::rpcResponse, .fromId = QStringLiteral("dev-a"),
                       .content = QStringLiteral(R"({"payload":{"toDeviceId":"dev-y"}})")});
    request(QStringLiteral("dev-never"), QStringLiteral("nobody"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.hub.heldMessageCount() == 4; }));
    EXPECT_TRUE(second->ofType(LanMessageType::rpcRequest).empty()) << "not before it is named";

    second->hello(QStringLiteral("dev-y"), QStringLiteral("t"));
    ASSERT_TRUE(test::waitUntil([&] { return second->ofType(LanMessageType::rpcRequest).size() == 2 &&
                                             second->ofType(LanMessageType::rpcResponse).size() == 1; }));
    std::vector<QString> order;
    for (const LanMessage &m : second->received)
        if (m.type == LanMessageType::rpcRequest || m.type == LanMessageType::rpcResponse)
            order.push_back(m.id.value_or(QString()));
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("while gone 🙂"), QStringLiteral("before its client info"),
                                           QStringLiteral("answer")}));
    EXPECT_EQ(rig.hub.heldMessageCount(), 1u);
    // Later messages go straight through.
    request(QStringLiteral("dev-y"), QStringLiteral("later"));
    ASSERT_TRUE(test::waitUntil([&] { return second->ofType(LanMessageType::rpcRequest).size() == 3; }));

    rig.clock->advance(LanHostServiceImpl::kHoldTime - 1s);
    EXPECT_EQ(rig.hub.heldMessageCount(), 1u);
    rig.clock->advance(2s);
    EXPECT_EQ(rig.hub.heldMessageCount(), 0u);
    EXPECT_TRUE(log.contains(QStringLiteral("message for device dev-never dropped: the device did not connect in time")));

    // Bounded: past the limit a message is dropped at once, with a warning.
    for (std::size_t i = 0; i < LanHostServiceImpl::kHeldMessageLimit + 3; ++i)
        request(QStringLiteral("dev-full"), QStringLiteral("m%1").arg(i));
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral(
                                                 "message for device dev-full dropped: too many messages already wait for their devices")); }));
    request(QStringLiteral("dev-y"), QStringLiteral("marker"));
    ASSERT_TRUE(test::waitUntil([&] { return second->ofType(LanMessageType::rpcRequest).size() == 4; }));
    EXPECT_EQ(rig.hub.heldMessageCount(), LanHostServiceImpl::kHeldMessageLimit);
    rig.clock->advance(LanHostServiceImpl::kHoldTime + 1s);
    EXPECT_EQ(rig.hub.heldMessageCount(), 0u);
}

TEST(LanHostService, HeartbeatDropsSilentDevicesOnly) {
    HubTestRig rig;
    auto silent = rig.peer(), pinging = rig.peer(), anonymous = rig.peer();
    ASSERT_TRUE(silent->connected() && pinging->connected() && anonymous->connected());
    silent->hello(QStringLiteral("dev-s"), QStringLiteral("t"), QStringLiteral("静"));
    pinging->hello(QStringLiteral("dev-p"), QStringLiteral("t"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(2); }));
    rig.clock->advance(6s);
    pinging->send(LanMessage{.type = LanMessageType::ping, .fromId = QStringLiteral("client-dev-p")});
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto &c : rig.hub.clients())
            if (c.deviceId == QStringLiteral("dev-p") && c.lastPingTime)
                return true;
        return false;
    }));
    rig.clock->advance(5s); // the tick at 10 s: nobody is more than 10 s silent yet
    EXPECT_EQ(rig.hub.clients().size(), 3u);
    rig.clock->advance(10s); // the tick at 20 s
    EXPECT_TRUE(rig.hasNote(QStringLiteral("客户端 静 心跳超时，已断开")));
    ASSERT_TRUE(test::waitUntil([&] { return silent->closed; }));
    // dev-p pinged at 6 s, so it went silent at 16 s as well; the anonymous peer stays.
    ASSERT_EQ(rig.hub.clients().size(), 1u);
    EXPECT_FALSE(rig.hub.clients()[0].deviceId.has_value());
    ASSERT_TRUE(test::waitUntil([&] { return anonymous->ofType(LanMessageType::deviceOffline).size() == 2; }));
    const auto off = LanDeviceInfo::fromMap(parseOutsideJson(*anonymous->ofType(LanMessageType::deviceOffline)[0].content));
    EXPECT_EQ(off.status, QStringLiteral("offline"));
}

TEST(LanHostService, ForwardsAFiveMegabyteFileInChunkFramesByteForByte) {
    HubTestRig rig;
    auto sender = rig.peer(), receiver = rig.peer(), bystander = rig.peer();
    ASSERT_TRUE(sender->connected() && receiver->connected() && bystander->connected());
    sender->hello(QStringLiteral("dev-s"), QStringLiteral("t"));
    receiver->hello(QStringLiteral("dev-r"), QStringLiteral("t"));
    bystander->hello(QStringLiteral("dev-x"), QStringLiteral("t"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(3); }));
    QByteArray file(5 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char((i * 2654435761u) >> 24);
    for (qsizetype at = 0; at < file.size(); at += kLanDefaultChunkBytes) {
        const QByteArray chunk = file.mid(at, kLanDefaultChunkBytes);
        sender->socket.sendBinaryMessage(encodeBinaryChunkFrame(QStringLiteral("dev-r"), QStringLiteral("req"), chunk,
                                                                at + chunk.size() >= file.size()));
    }
    std::vector<QString> forwardLines;
    const LogUtil::Sink previous = LogUtil::setSink([&](const QString &line) {
        if (line.startsWith(QStringLiteral("[HOST-BIN-FWD]")))
            forwardLines.push_back(line);
    });
    // Frames the hub must not pass on: an empty target, an unknown one, the sender's own.
    sender->socket.sendBinaryMessage(encodeBinaryChunkFrame(QString(), QStringLiteral("req"), "x", true));
    sender->socket.sendBinaryMessage(encodeBinaryChunkFrame(QStringLiteral("nobody"), QStringLiteral("req"), "x", true));
    sender->socket.sendBinaryMessage(encodeBinaryChunkFrame(QStringLiteral("dev-s"), QStringLiteral("req"), "x", true));
    const std::size_t frameCount = std::size_t((file.size() + kLanDefaultChunkBytes - 1) / kLanDefaultChunkBytes);
    ASSERT_TRUE(test::waitUntil([&] { return receiver->frames.size() >= frameCount; }, 60s));
    QByteArray got;
    for (std::size_t i = 0; i < receiver->frames.size(); ++i) {
        const auto event = decodeBinaryChunkFrame(receiver->frames[i]);
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->isLast(), i + 1 == frameCount);
        got.append(event->payload());
    }
    EXPECT_EQ(got, file);
    test::pump(50ms);
    LogUtil::setSink(previous);
    EXPECT_EQ(receiver->frames.size(), frameCount);
    QString senderConnection;
    for (const auto &c : rig.hub.clients())
        if (c.deviceId == QStringLiteral("dev-s"))
            senderConnection = c.id;
    ASSERT_GE(forwardLines.size(), 3u);
    EXPECT_EQ(forwardLines[forwardLines.size() - 3],
              QStringLiteral("[HOST-BIN-FWD] from=") + senderConnection +
                  QStringLiteral(", to=, totalBytes=15, clients=[dev-s, dev-r, dev-x]"));
    EXPECT_TRUE(bystander->frames.empty());
    EXPECT_TRUE(sender->frames.empty());
}


TEST(LanHostService, OpensslAgreesOnTheKeyAndIdleHandshakesAreClosed) {
    HubTestRig rig;
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    const auto sClient = [&](const QByteArray &psk) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(openssl, {QStringLiteral("s_client"), QStringLiteral("-connect"),
                           QStringLiteral("127.0.0.1:%1").arg(rig.port()), QStringLiteral("-tls1_2"),
                           QStringLiteral("-psk_identity"), QStringLiteral("zorvline-lan"), QStringLiteral("-psk"),
                           QString::fromLatin1(psk.toHex()), QStringLiteral("-cipher"),
                           QStringLiteral("ECDHE-PSK-CHACHA20-POLY1305"), QStringLiteral("-ign_eof")});
        p->write("GET /nothing HTTP/1.1\r\nHost: hub\r\nConnection: close\r\n\r\n");
        QByteArray out;
        // Done when the hub answered or the handshake ended the program.
        EXPECT_TRUE(test::waitUntil([&] {
            out += p->readAll();
            return out.contains("Not found") || p->state() == QProcess::NotRunning;
        }, 30s));
        out += p->readAll();
        p->kill();
        p->waitForFinished(5000);
        return QString::fromUtf8(out);
    };
    const QString right = sClient(rig.psk());
    EXPECT_TRUE(right.contains(QStringLiteral("HTTP/1.1 404"))) << right.toStdString();
    EXPECT_TRUE(right.contains(QStringLiteral("ECDHE-PSK-CHACHA20-POLY1305"))) << right.toStdString();
    const QString wrong = sClient(lanPreSharedKey(*normalizeLanKey(makeLanKey())));
    EXPECT_FALSE(wrong.contains(QStringLiteral("HTTP/1.1"))) << wrong.toStdString();

    // A connection that never starts its handshake is closed by the hub.
    QTcpSocket idle;
    bool idleClosed = false;
    QObject::connect(&idle, &QTcpSocket::disconnected, &idle, [&] { idleClosed = true; });
    idle.connectToHost(QHostAddress::LocalHost, rig.port());
    ASSERT_TRUE(test::waitUntil([&] { return idle.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(test::waitUntil([&] { return idleClosed; }, 30s));
}

namespace {

// A TCP connection to the hub that never proves the key, from one of the loopback addresses.
struct HubStranger {
    HubStranger(quint16 port, const QString &from, int *closedCount = nullptr) {
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this, closedCount] {
            closed = true;
            if (closedCount)
                ++*closedCount;
        });
        socket.bind(QHostAddress(from));
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    QTcpSocket socket;
    bool closed = false;
};

// The first flight of a real LAN client: its whole ClientHello, as a listener that answers
// nothing receives it.
QByteArray lanClientHello() {
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    QSslSocket client;
    client.setSslConfiguration(lanTlsConfiguration());
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), listener.serverPort());
    EXPECT_TRUE(test::waitUntil([&] { return listener.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> received(listener.nextPendingConnection());
    QByteArray hello;
    const auto whole = [&] {
        return hello.size() >= 5 && hello.size() >= 5 + ((uchar(hello[3]) << 8) | uchar(hello[4]));
    };
    EXPECT_TRUE(test::waitUntil([&] {
        if (received)
            hello += received->readAll();
        return whole();
    }));
    client.abort();
    return hello;
}

// A stranger on one address that keeps `count` connections to the hub, each of which sends
// the start of a ClientHello and then nothing, and opens a new one for each that ends.
class HubHelloFlood {
public:
    HubHelloFlood(quint16 port, QString from, int count, std::vector<QByteArray> starts)
        : _port(port), _from(std::move(from)), _starts(std::move(starts)) {
        for (int i = 0; i < count; ++i)
            open();
    }
    ~HubHelloFlood() {
        _stopped = true;
        for (QTcpSocket *s : _owner.findChildren<QTcpSocket *>()) {
            s->disconnect();
            s->abort();
        }
    }
    int ended = 0; // connections the hub closed (or refused), each reopened

private:
    void open() {
        auto *s = new QTcpSocket(&_owner);
        const QByteArray start = _starts[_opened++ % _starts.size()];
        const auto reopen = [this, s] {
            if (s->property("ended").toBool())
                return;
            s->setProperty("ended", true);
            s->deleteLater();
            if (_stopped)
                return;
            ++ended;
            open();
        };
        QObject::connect(s, &QTcpSocket::connected, s, [s, start] { s->write(start); });
        QObject::connect(s, &QTcpSocket::disconnected, s, reopen);
        QObject::connect(s, &QTcpSocket::errorOccurred, s, [s, reopen] {
            if (s->state() == QAbstractSocket::UnconnectedState)
                reopen();
        });
        s->setProxy(QNetworkProxy::NoProxy); // no proxy lookup per connection
        s->bind(QHostAddress(_from));
        s->connectToHost(QHostAddress::LocalHost, _port);
    }

    quint16 _port;
    QString _from;
    std::vector<QByteArray> _starts;
    std::size_t _opened = 0;
    bool _stopped = false;
    QObject _owner; // the sockets, destroyed first
};

// The hub's lines about unproven connections, taken while it lives.
struct HubLines {
    QStringList lines;
    LogUtil::Sink previous = LogUtil::setSink([this](const QString &line) {
        if (line.contains(QStringLiteral("LAN connection")) || line.contains(QStringLiteral("LAN key rejected")))
            lines << line.section(QStringLiteral("] "), 1);
    });
    ~HubLines() { LogUtil::setSink(previous); }
    // Lines per IPv4 address.
    QHash<QString, int> perAddress() const {
        static const QRegularExpression from(QStringLiteral("from (\\d+\\.\\d+\\.\\d+\\.\\d+)"));
        QHash<QString, int> out;
        for (const QString &l : lines)
            if (const QRegularExpressionMatch m = from.match(l); m.hasMatch())
                ++out[m.captured(1)];
        return out;
    }
};

std::vector<std::unique_ptr<HubStranger>> hubStrangers(quint16 port, int count, const std::function<QString(int)> &from,
                                                        int *closedCount) {
    std::vector<std::unique_ptr<HubStranger>> out;
    for (int i = 0; i < count; ++i)
        out.push_back(std::make_unique<HubStranger>(port, from(i), closedCount));
    return out;
}

} // namespace

// Idle connections from anyone, without the key, once held the hub's 30 pending places for
// 10 s each: whoever kept reopening them locked every keyed device out.
TEST(LanHostService, IdleConnectionsWithoutTheKeyNeverLockOutAKeyedPeer) {
    LanHandshakeLimits limits; // as shipped, except that silence is not cut short here
    limits.helloWait = 120s;
    limits.handshake = 120s;
    HubTestRig rig(limits);
    const int share = limits.perAddress;
    // 64 from the keyed peer's own address: the newest of its share are kept.
    int closedFromOne = 0, closedFromMany = 0;
    const auto fromOne =
        hubStrangers(rig.port(), 64, [](int) { return QStringLiteral("127.0.0.1"); }, &closedFromOne);
    ASSERT_TRUE(test::waitUntil([&] { return closedFromOne == 64 - share && rig.hub.pendingHandshakes().silent == share; }))
        << closedFromOne << " closed, " << rig.hub.pendingHandshakes().silent << " held";
    for (std::size_t i = 0; i < fromOne.size(); ++i)
        EXPECT_EQ(fromOne[i]->closed, int(i) < 64 - share) << i;
    // 64 from as many other addresses: all of them are kept.
    const auto fromMany =
        hubStrangers(rig.port(), 64, [](int i) { return QStringLiteral("127.0.1.%1").arg(i + 1); }, &closedFromMany);
    ASSERT_TRUE(test::waitUntil([&] { return rig.hub.pendingHandshakes().silent == share + 64; }));

    auto keyed = rig.peer();
    ASSERT_TRUE(keyed->connected());
    keyed->hello(QStringLiteral("dev-k"), QStringLiteral("t"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(1); }));
    EXPECT_EQ(closedFromMany, 0);
    EXPECT_EQ(closedFromOne, 64 - share + 1); // the oldest left of its address made way for it
    EXPECT_EQ(rig.hub.pendingHandshakes().silent, share + 64 - 1);
}

// Strangers on ten addresses each kept 20 connections that had sent 1 or 11 bytes of a
// ClientHello, reopening each one the hub closed: such a connection counted as handshaking for
// 10 s and was never made to give way, 8 addresses filled the table, and a device with the key
// got in 0 of 3 times while every refusal was a line of its own (28,000 in 13 s).
TEST(LanHostService, ADeviceWithTheKeyGetsInWhateverHalfOpenedHandshakesStrangersHold) {
    const std::vector<QByteArray> starts{QByteArray("\x16", 1), QByteArray::fromHex("16030100c8010000c40303")};
    struct Case {
        const char *name;
        std::optional<LanHandshakeLimits> limits;
    } cases[] = {
        {"as shipped", std::nullopt},
        {"a table the strangers' shares fill", LanHandshakeLimits{.perAddress = 16, .overall = 128}},
        {"a table smaller than one stranger's share", LanHandshakeLimits{.perAddress = 20, .overall = 16}},
    };
    for (const Case &c : cases) {
        const LanHandshakeLimits limits = c.limits.value_or(LanHandshakeLimits{});
        HubLines log;
        ClientTestRig rig(c.limits);
        std::vector<std::unique_ptr<HubHelloFlood>> floods;
        for (int i = 2; i <= 11; ++i)
            floods.push_back(std::make_unique<HubHelloFlood>(rig.port(), QStringLiteral("127.0.0.%1").arg(i), 20, starts));
        const auto ended = [&] {
            int n = 0;
            for (const auto &f : floods)
                n += f->ended;
            return n;
        };
        // The table is about as full as the bounds let the strangers make it (the places of
        // those closed are taken again a moment later), and they keep at it.
        const int held = std::min(limits.overall, 10 * std::min(limits.perAddress, 20));
        ASSERT_TRUE(test::waitUntil([&] {
            const auto pending = rig.hub.pendingHandshakes();
            return pending.silent + pending.handshaking >= held * 3 / 4 && ended() >= 200;
        })) << c.name;

        int joined = 0;
        for (int round = 0; round < 3; ++round) {
            const QString device = QStringLiteral("dev-k%1").arg(round);
            auto keyed = rig.client(device);
            try {
                rig.join(*keyed);
                joined += test::waitUntil([&] { return rig.recorded(device); }) ? 1 : 0;
            } catch (const LanClientError &e) {
                ADD_FAILURE() << c.name << ": " << e.what();
            }
            test::run(keyed->disconnect());
        }
        EXPECT_EQ(joined, 3) << c.name;
        const int endedMeanwhile = ended();
        floods.clear();
        // At most one line per address in the interval, however many connections ended.
        EXPECT_GE(endedMeanwhile, 200) << c.name;
        const QHash<QString, int> lines = log.perAddress();
        for (auto it = lines.begin(); it != lines.end(); ++it)
            EXPECT_LE(it.value(), 1) << c.name << ": " << it.key().toStdString() << "\n"
                                     << log.lines.join(u'\n').left(4000).toStdString();
        EXPECT_FALSE(lines.contains(QStringLiteral("127.0.0.1"))) << c.name;
    }
}

// The lines of an address that keeps failing: the first at once, then at most one per
// interval, each counting what was held back.
TEST(LanHostService, UnprovenConnectionsOfAnAddressGetOneLinePerIntervalThatCountsTheRest) {
    const auto interval = 300ms;
    HubLines log;
    HubTestRig rig(LanHandshakeLimits{.perAddress = 2, .overall = 8, .logInterval = interval});
    QElapsedTimer elapsed;
    elapsed.start();
    auto flood = std::make_unique<HubHelloFlood>(rig.port(), QStringLiteral("127.0.0.2"), 4,
                                                 std::vector<QByteArray>{QByteArray("\x16", 1)});
    const QRegularExpression summary(
        QStringLiteral("^LAN connections from 127\\.0\\.0\\.2: (\\d+) more closed within 0\\.3 s, not logged one by one$"));
    struct Counted {
        int lines = 0;
        qint64 connections = 0;
    };
    const auto summaries = [&](const QStringList &lines) {
        Counted c;
        for (const QString &l : lines)
            if (const QRegularExpressionMatch m = summary.match(l); m.hasMatch()) {
                c.connections += m.captured(1).toLongLong();
                ++c.lines;
            }
        return c;
    };
    ASSERT_TRUE(test::waitUntil([&] { return summaries(log.lines).lines >= 2; })) << log.lines.join(u'\n').toStdString();
    const qint64 took = elapsed.elapsed();
    const QStringList lines = log.lines;
    // The flood hears of the last closes a little after the hub counted them.
    const qint64 closed = summaries(lines).connections + 1;
    test::waitUntil([&] { return flood->ended >= closed; });
    const int ended = flood->ended;
    flood.reset();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("LAN connection from 127.0.0.2 closed: ")))
        << lines.first().toStdString();
    // Everything after the first line is a count; never more than one per interval.
    const Counted counted = summaries(lines);
    EXPECT_EQ(counted.lines, lines.size() - 1) << lines.join(u'\n').toStdString();
    EXPECT_LE(lines.size(), took / interval.count() + 1) << lines.join(u'\n').toStdString();
    EXPECT_GT(counted.connections, 0);
    EXPECT_LE(counted.connections + 1, ended);
}

TEST(LanHostService, ConnectionsThatProveNothingAreBoundedAndClosedSoonEachWithOneLine) {
    const QByteArray hello = lanClientHello();
    ASSERT_GT(hello.size(), 5);
    QStringList logged;
    const LogUtil::Sink previous = LogUtil::setSink([&](const QString &line) {
        if (line.contains(QStringLiteral("LAN connection from")))
            logged << line.section(QStringLiteral("] "), 1);
    });
    struct SinkBack {
        LogUtil::Sink sink;
        ~SinkBack() { LogUtil::setSink(sink); }
    } back{previous};
    {
        // Bounds: two of an address, three in all; the long waits keep every one of them open,
        // and every line is logged.
        HubTestRig rig(LanHandshakeLimits{.perAddress = 2, .overall = 3, .helloWait = 120s, .handshake = 120s,
                                          .logInterval = 0ms});
        HubStranger a1(rig.port(), QStringLiteral("127.0.0.1")), a2(rig.port(), QStringLiteral("127.0.0.1"));
        for (HubStranger *a : {&a1, &a2})
            ASSERT_TRUE(test::waitUntil([&] { return a->socket.state() == QAbstractSocket::ConnectedState; }));
        a1.socket.write(hello);   // a whole ClientHello: its TLS handshake is under way
        a2.socket.write("\x16"); // the first byte of one, and then nothing
        ASSERT_TRUE(test::waitUntil([&] { return rig.hub.pendingHandshakes().handshaking == 2; }));
        HubStranger a3(rig.port(), QStringLiteral("127.0.0.1")); // past its address's share: the least advanced goes
        ASSERT_TRUE(test::waitUntil([&] { return a2.closed; }));
        HubStranger b(rig.port(), QStringLiteral("127.0.0.2"));
        ASSERT_TRUE(test::waitUntil([&] { return rig.hub.pendingHandshakes().silent == 2; }));
        HubStranger c(rig.port(), QStringLiteral("127.0.0.3")); // all places taken: of the address holding most
        ASSERT_TRUE(test::waitUntil([&] { return a3.closed; }));
        ASSERT_TRUE(test::waitUntil([&] { return rig.hub.pendingHandshakes().silent == 2; }));
        EXPECT_FALSE(a1.closed || b.closed || c.closed);
        HubStranger d(rig.port(), QStringLiteral("127.0.0.4")); // one each: the oldest of the least advanced
        ASSERT_TRUE(test::waitUntil([&] { return b.closed; }));
        EXPECT_FALSE(a1.closed || c.closed || d.closed);
    }
    EXPECT_EQ(logged, (QStringList{
                          QStringLiteral("LAN connection from 127.0.0.1 closed: it sent part of a TLS handshake and a "
                                         "newer connection needs its place"),
                          QStringLiteral("LAN connection from 127.0.0.1 closed: it sent nothing and a newer connection "
                                         "needs its place"),
                          QStringLiteral("LAN connection from 127.0.0.2 closed: it sent nothing and a newer connection "
                                         "needs its place"),
                      }));
    logged.clear();
    {
        // Silence or part of a ClientHello ends a connection soon, a handshake that stalls a little later.
        HubTestRig rig(LanHandshakeLimits{.perAddress = 4, .overall = 8, .helloWait = 200ms, .handshake = 600ms});
        HubStranger silent(rig.port(), QStringLiteral("127.0.0.5")), stalled(rig.port(), QStringLiteral("127.0.0.6")),
            partial(rig.port(), QStringLiteral("127.0.0.7")), plain(rig.port(), QStringLiteral("127.0.0.8"));
        ASSERT_TRUE(test::waitUntil([&] {
            return stalled.socket.state() == QAbstractSocket::ConnectedState &&
                   partial.socket.state() == QAbstractSocket::ConnectedState &&
                   plain.socket.state() == QAbstractSocket::ConnectedState;
        }));
        stalled.socket.write(hello);
        partial.socket.write(hello.left(hello.size() - 1));
        plain.socket.write("GET /ws HTTP/1.1\r\n"); // closed at once
        ASSERT_TRUE(test::waitUntil([&] { return silent.closed && stalled.closed && partial.closed; }));
        auto keyed = rig.peer();
        EXPECT_TRUE(keyed->connected());
        EXPECT_EQ(rig.hub.pendingHandshakes().silent + rig.hub.pendingHandshakes().handshaking, 0);
    }
    logged.sort();
    EXPECT_EQ(logged, (QStringList{
                          QStringLiteral("LAN connection from 127.0.0.5 closed: it sent no TLS handshake within 200 ms"),
                          QStringLiteral("LAN connection from 127.0.0.6 closed: its TLS handshake did not end within 600 ms"),
                          QStringLiteral("LAN connection from 127.0.0.7 closed: it sent no whole TLS ClientHello within 200 ms"),
                          QStringLiteral("LAN connection from 127.0.0.8 closed: what it sent is no TLS handshake"),
                      }));
}

namespace {
// A store whose reads wait until the test opens the gate (a keyring waiting for its unlock).
class GatedSecretStore : public MemorySecretStore {
public:
    GatedSecretStore() {
        gate.setSingleShot(true);
        gate.start(std::chrono::hours(1));
    }
    QCoro::Task<std::optional<QString>> read(QString key) override {
        ++reads;
        if (gate.isActive())
            co_await gate;
        co_return co_await MemorySecretStore::read(std::move(key));
    }
    void open() { gate.start(0); }
    QTimer gate;
    int reads = 0;
};
} // namespace

// A stop (or a stop and a new start) while a start waits for the key store: the first start
// must not open the hub behind the stop, where it listened on with the hub saying it was stopped,
// and no later stop could close it.
TEST(LanHostService, AStartThatWaitsForTheKeyStoreOpensNothingOnceStoppedMeanwhile) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "stop, then start again" : "stop");
        auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::utc(2026, 5, 1, 8));
        GatedSecretStore secrets;
        QTemporaryDir storage;
        LanHostServiceImpl hub{clock, &secrets};
        int startNotes = 0;
        Subscription sub = hub.messageStream().subscribe([&](const LanMessage &m) {
            startNotes += m.type == LanMessageType::system && m.content.value_or(QString()).startsWith(QStringLiteral("服务端已启动"));
        });
        const std::int64_t portBefore = hub.hostPort();
        bool firstEnded = false;
        auto first = [](LanHostServiceImpl &h, QString dir, bool &ended) -> QCoro::Task<> {
            co_await h.start(0, dir, QHostAddress(QHostAddress::LocalHost));
            ended = true;
        }(hub, storage.path(), firstEnded);
        ASSERT_TRUE(test::waitUntil([&] { return secrets.reads == 1; }));
        test::run(hub.stop());
        EXPECT_FALSE(hub.isRunning());
        if (restart) {
            secrets.open();
            test::run(hub.start(0, storage.path(), QHostAddress(QHostAddress::LocalHost)));
            ASSERT_TRUE(hub.isRunning());
        } else {
            secrets.open();
        }
        ASSERT_TRUE(test::waitUntil([&] { return firstEnded; }));
        EXPECT_EQ(hub.isRunning(), restart);
        EXPECT_EQ(startNotes, restart ? 1 : 0);
        const std::int64_t port = hub.hostPort();
        test::run(hub.stop());
        EXPECT_FALSE(hub.isRunning());
        // Nothing listens once stopped: the port it took is free again.
        if (port != portBefore) {
            QTcpServer probe;
            EXPECT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), quint16(port))) << port;
        }
    }
}

// A second start while the first waits for the key store ends with the first: it returned at
// once, with the hub said running before it listened (the page showed the hub made, without its
// address or key), and a failed first start left the second saying nothing.
TEST(LanHostService, ASecondStartWhileTheFirstWaitsForTheKeyStoreEndsWithIt) {
    enum class Then { Opens, PortTaken, Stopped };
    for (const Then then : {Then::Opens, Then::PortTaken, Then::Stopped}) {
        SCOPED_TRACE(int(then));
        auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::utc(2026, 5, 1, 8));
        GatedSecretStore secrets;
        QTemporaryDir storage;
        LanHostServiceImpl hub{clock, &secrets};
        QTcpServer taker;
        int port = 0;
        if (then == Then::PortTaken) {
            ASSERT_TRUE(taker.listen(QHostAddress(QHostAddress::LocalHost)));
            port = taker.serverPort();
        }
        struct Outcome {
            bool ended = false;
            QString error;
        };
        auto starting = [](LanHostServiceImpl &h, int p, QString dir, Outcome &o) -> QCoro::Task<> {
            try {
                co_await h.start(p, dir, QHostAddress(QHostAddress::LocalHost));
            } catch (const std::exception &e) {
                o.error = QString::fromUtf8(e.what());
            }
            o.ended = true;
        };
        Outcome first;
        Outcome second;
        auto a = starting(hub, port, storage.path(), first);
        ASSERT_TRUE(test::waitUntil([&] { return secrets.reads == 1; }));
        auto b = starting(hub, port, storage.path(), second);
        // The second waits with the first; nothing is said running before it listens.
        QCoreApplication::processEvents();
        EXPECT_FALSE(second.ended);
        EXPECT_FALSE(hub.isRunning());
        if (then == Then::Stopped)
            test::run(hub.stop());
        secrets.open();
        ASSERT_TRUE(test::waitUntil([&] { return first.ended && second.ended; }));
        EXPECT_EQ(secrets.reads, 1);
        EXPECT_EQ(hub.isRunning(), then == Then::Opens);
        if (then == Then::PortTaken) {
            EXPECT_FALSE(first.error.isEmpty());
            EXPECT_EQ(second.error, first.error);
        } else {
            EXPECT_EQ(first.error, QString());
            EXPECT_EQ(second.error, QString());
        }
        if (then == Then::Opens) {
            // Listening with its key: a peer with it is asked for its info.
            HubTestPeer peer(quint16(hub.hostPort()), lanPreSharedKey(*normalizeLanKey(hub.lanKey())));
            EXPECT_TRUE(peer.connected());
        }
        test::run(hub.stop());
        EXPECT_FALSE(hub.isRunning());
    }
}

namespace {

// A fresh process starts the hub as the program's automatic start does; a first start stopped at
// once (while it awaits the key store or the TLS back end) opens nothing, and the next one listens.
constexpr char kHubTlsChild[] = "lan-hub-tls-back-end";
const test::ChildMode hubTlsChild(kHubTlsChild, [] {
    test::countTlsBackEndLoads();
    auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::utc(2026, 5, 1, 8));
    MemorySecretStore secrets;
    QTemporaryDir storage;
    auto hub = std::make_unique<LanHostServiceImpl>(clock, &secrets);
    bool firstEnded = false;
    auto first = [](LanHostServiceImpl &h, QString dir, bool &ended) -> QCoro::Task<> {
        co_await h.start(0, dir, QHostAddress(QHostAddress::LocalHost));
        ended = true;
    }(*hub, storage.path(), firstEnded);
    test::run(hub->stop());
    const bool stoppedFirst = !hub->isRunning();
    if (!test::waitUntil([&] { return firstEnded; }))
        return 5;
    const bool quietAfterStop = !hub->isRunning();
    test::run(hub->start(0, storage.path(), QHostAddress(QHostAddress::LocalHost)));
    const bool listening = hub->isRunning() && hub->hostPort() != 0;
    test::run(hub->stop());
    hub.reset();
    QTextStream(stdout) << "stopped " << (stoppedFirst && quietAfterStop) << " listening " << listening << ' '
                        << test::tlsBackEndLoadsText() << Qt::endl;
    return 0;
});

} // namespace

// The hub's first start loads the TLS back end (its plug-in, the OpenSSL libraries, their
// ciphers) off this thread: its TLS configuration loaded it here, as the automatic start ran
// with the first screen, when the MCP endpoint had not loaded it before.
TEST(LanHostService, TheFirstStartLoadsTheTlsBackEndOffThisThread) {
    const test::ChildOutcome child = test::runChildMode(kHubTlsChild);
    ASSERT_TRUE(child.ended);
    EXPECT_EQ(child.exitCode, 0) << child.out.toStdString() << child.err.toStdString();
    EXPECT_TRUE(child.out.contains(QLatin1String("stopped 1 listening 1 main 0 aside 1"))) << child.out.toStdString();
}
