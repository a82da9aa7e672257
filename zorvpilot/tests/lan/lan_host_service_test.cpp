#include "fake_agent_clock.h"
#include "lan_fixtures.h"
#include "test_printers.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/entity/binary_chunk_event.h"
#include "zorvpilot/entity/lan_device_info.h"
#include "zorvpilot/lan/lan_host_service.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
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
    // 64 from the keyed peer's own address: the newest 16 of them are kept.
    int closedFromOne = 0, closedFromMany = 0;
    const auto fromOne =
        hubStrangers(rig.port(), 64, [](int) { return QStringLiteral("127.0.0.1"); }, &closedFromOne);
    ASSERT_TRUE(test::waitUntil([&] { return closedFromOne == 48 && rig.hub.pendingHandshakes().silent == 16; }))
        << closedFromOne << " closed, " << rig.hub.pendingHandshakes().silent << " held";
    for (std::size_t i = 0; i < fromOne.size(); ++i)
        EXPECT_EQ(fromOne[i]->closed, i < 48) << i;
    // 64 from as many other addresses: all of them are kept.
    const auto fromMany =
        hubStrangers(rig.port(), 64, [](int i) { return QStringLiteral("127.0.1.%1").arg(i + 1); }, &closedFromMany);
    ASSERT_TRUE(test::waitUntil([&] { return rig.hub.pendingHandshakes().silent == 80; }));

    auto keyed = rig.peer();
    ASSERT_TRUE(keyed->connected());
    keyed->hello(QStringLiteral("dev-k"), QStringLiteral("t"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(1); }));
    EXPECT_EQ(closedFromMany, 0);
    EXPECT_EQ(closedFromOne, 49); // the oldest left of its address made way for it
    EXPECT_EQ(rig.hub.pendingHandshakes().silent, 79);
}

TEST(LanHostService, ConnectionsThatProveNothingAreBoundedAndClosedSoonEachWithOneLine) {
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
        // Bounds: two of an address, three in all; the long waits keep every one of them open.
        HubTestRig rig(LanHandshakeLimits{.perAddress = 2, .overall = 3, .helloWait = 120s, .handshake = 120s});
        HubStranger a1(rig.port(), QStringLiteral("127.0.0.1")), a2(rig.port(), QStringLiteral("127.0.0.1"));
        for (HubStranger *a : {&a1, &a2}) // the first byte of a ClientHello, and then nothing
            ASSERT_TRUE(test::waitUntil([&] { return a->socket.state() == QAbstractSocket::ConnectedState; }));
        a1.socket.write("\x16");
        a2.socket.write("\x16");
        ASSERT_TRUE(test::waitUntil([&] { return rig.hub.pendingHandshakes().handshaking == 2; }));
        HubStranger a3(rig.port(), QStringLiteral("127.0.0.1")); // no silent one of its address to replace
        ASSERT_TRUE(test::waitUntil([&] { return a3.closed; }));
        HubStranger b(rig.port(), QStringLiteral("127.0.0.2"));
        ASSERT_TRUE(test::waitUntil([&] { return rig.hub.pendingHandshakes().silent == 1; }));
        HubStranger c(rig.port(), QStringLiteral("127.0.0.3")); // all places taken: the silent one goes
        ASSERT_TRUE(test::waitUntil([&] { return b.closed; }));
        ASSERT_TRUE(test::waitUntil([&] { return rig.hub.pendingHandshakes().silent == 1; }));
        EXPECT_FALSE(a1.closed || a2.closed || c.closed);
        HubStranger d(rig.port(), QStringLiteral("127.0.0.4"));
        ASSERT_TRUE(test::waitUntil([&] { return c.closed; }));
        EXPECT_FALSE(d.closed);
    }
    EXPECT_EQ(logged, (QStringList{
                          QStringLiteral("LAN connection from 127.0.0.1 refused: 2 connections from this address are in "
                                         "their TLS handshake"),
                          QStringLiteral("LAN connection from 127.0.0.2 closed: it sent nothing and a newer connection "
                                         "needs its place"),
                          QStringLiteral("LAN connection from 127.0.0.3 closed: it sent nothing and a newer connection "
                                         "needs its place"),
                      }));
    logged.clear();
    {
        // Silence ends a connection soon, a handshake that stalls a little later.
        HubTestRig rig(LanHandshakeLimits{.perAddress = 4, .overall = 8, .helloWait = 200ms, .handshake = 600ms});
        HubStranger silent(rig.port(), QStringLiteral("127.0.0.5")), stalled(rig.port(), QStringLiteral("127.0.0.6"));
        ASSERT_TRUE(test::waitUntil([&] { return stalled.socket.state() == QAbstractSocket::ConnectedState; }));
        stalled.socket.write("\x16");
        ASSERT_TRUE(test::waitUntil([&] { return silent.closed && stalled.closed; }));
        auto keyed = rig.peer();
        EXPECT_TRUE(keyed->connected());
        EXPECT_EQ(rig.hub.pendingHandshakes().silent + rig.hub.pendingHandshakes().handshaking, 0);
    }
    EXPECT_EQ(logged, (QStringList{
                          QStringLiteral("LAN connection from 127.0.0.5 closed: it sent no TLS handshake within 200 ms"),
                          QStringLiteral("LAN connection from 127.0.0.6 closed: its TLS handshake did not end within 600 ms"),
                      }));
}
