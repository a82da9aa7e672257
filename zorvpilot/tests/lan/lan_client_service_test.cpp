#include "lan_fixtures.h"
#include "lan/lan_local.h"
#include "test_printers.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/entity/binary_chunk_event.h"
#include "zorvpilot/lan/lan_client_service.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::lantest;
using namespace std::chrono_literals;

namespace {

QString connectError(LanClientServiceImpl &c, quint16 port) {
    try {
        test::run(c.connect(QStringLiteral("127.0.0.1"), port));
    } catch (const LanClientError &e) {
        return e.message();
    }
    return QStringLiteral("(connected)");
}

LanMessage textFrom(const QString &device, const QString &content) {
    return LanMessage{.id = QStringLiteral("m-") + content, .type = LanMessageType::text, .fromId = device,
                      .content = content};
}

} // namespace

TEST(LanClientService, JoinsWithItsKeyAnnouncesItselfAndExchangesMessages) {
    // Every console line of the hub's start, the joins and a refused key, searched for the key.
    QStringList console;
    const LogUtil::Sink previous = LogUtil::setSink([&](const QString &line) { console << line; });
    ClientTestRig rig;
    auto a = rig.client(QStringLiteral("dev-a")), b = rig.client(QStringLiteral("dev-b"));
    StreamLog logA(*a), logB(*b);
    rig.join(*a);
    rig.join(*b);
    EXPECT_TRUE(a->isConnected());
    const QString where = QStringLiteral("127.0.0.1:") + QString::number(rig.port());
    const std::vector<QString> expected{QStringLiteral("正在连接 ") + where + QStringLiteral("..."),
                                        QStringLiteral("已加入局域网 ") + where};
    EXPECT_EQ(logA.notes(), expected);
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(QStringLiteral("dev-a")) && rig.recorded(QStringLiteral("dev-b")); }));
    for (const auto &c : rig.hub.clients()) {
        EXPECT_EQ(c.topic, QStringLiteral("t"));
        EXPECT_FALSE(c.name.value_or(QString()).isEmpty());
    }
    // The hub asked for the info; a peer's announcement comes through.
    EXPECT_TRUE(test::waitUntil([&] { return !logA.ofType(LanMessageType::deviceOnline).empty(); }));

    EXPECT_TRUE(a->sendLanMessage(textFrom(QStringLiteral("dev-a"), QStringLiteral("你好 😀 世界"))));
    ASSERT_TRUE(test::waitUntil([&] { return !logB.ofType(LanMessageType::text).empty(); }));
    EXPECT_EQ(logB.ofType(LanMessageType::text)[0].content, QStringLiteral("你好 😀 世界"));

    // A client of the hub's own device without a key of its own uses the running hub's key.
    auto own = rig.client(QStringLiteral("dev-own"), QStringLiteral("t"), false);
    rig.join(*own);
    EXPECT_TRUE(own->isConnected());
    auto stranger = rig.client(QStringLiteral("dev-x"), QStringLiteral("t"), false);
    test::run(rig.secrets.write(LanClientServiceImpl::clientKeyName(QStringLiteral("dev-x")), makeLanKey()));
    EXPECT_THROW(rig.join(*stranger), LanClientError);
    LogUtil::setSink(previous);
    const QString key = *normalizeLanKey(rig.hub.lanKey());
    EXPECT_FALSE(console.isEmpty());
    for (const QString &line : console) {
        EXPECT_FALSE(line.contains(key.left(8))) << line.toStdString();
        EXPECT_FALSE(line.contains(rig.hub.lanKey().left(9))) << line.toStdString();
    }
}

TEST(LanClientService, AMissingOrRefusedKeyEndsTheAttemptWithoutRetrying) {
    ClientTestRig rig;
    auto none = rig.client(QStringLiteral("dev-n"), QStringLiteral("t"), false);
    test::run(rig.hub.stop());
    EXPECT_EQ(connectError(*none, rig.port()), lanKeyMissingText());
    EXPECT_FALSE(none->isConnecting());
    test::run(rig.hub.start(0, std::nullopt, QHostAddress(QHostAddress::LocalHost)));

    auto wrong = rig.client(QStringLiteral("dev-w"), QStringLiteral("t"), false);
    test::run(rig.secrets.write(LanClientServiceImpl::clientKeyName(QStringLiteral("dev-w")), makeLanKey()));
    StreamLog log(*wrong);
    EXPECT_EQ(connectError(*wrong, rig.port()), lanKeyRejectedText());
    EXPECT_TRUE(log.hasNote(lanKeyRejectedText()));
    EXPECT_FALSE(wrong->isConnected());
    EXPECT_FALSE(wrong->isConnecting());
    const std::size_t before = log.notes().size();
    rig.clock->advance(30s);
    test::pump(100ms);
    EXPECT_EQ(log.notes().size(), before) << "no reconnect after a refused key";
    EXPECT_TRUE(rig.hub.clients().empty());

    // Entering the right key and connecting again works.
    test::run(rig.secrets.write(LanClientServiceImpl::clientKeyName(QStringLiteral("dev-w")), rig.hub.lanKey()));
    rig.join(*wrong);
    EXPECT_TRUE(wrong->isConnected());

    // Nobody listening: the error names the refused connection (it read "Unknown error"), on
    // the stream as well.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    auto lost = rig.client(QStringLiteral("dev-l"));
    StreamLog lostLog(*lost);
    const QString error = connectError(*lost, deadPort);
    EXPECT_EQ(error, QStringLiteral("无法连接 127.0.0.1:") + QString::number(deadPort) + QStringLiteral(" (连接被拒绝)"));
    EXPECT_TRUE(lostLog.hasNote(QStringLiteral("连接失败: ") + error));
    EXPECT_EQ(lostLog.notes().back(), QStringLiteral("连接出错"));
}

TEST(LanClientService, QueuesUpToAHundredOfflineAndSendsThemInOrderOnConnect) {
    ClientTestRig rig;
    auto watcher = rig.client(QStringLiteral("dev-w"));
    StreamLog seen(*watcher);
    rig.join(*watcher);
    auto a = rig.client(QStringLiteral("dev-a"));
    for (int i = 0; i < LanClientServiceImpl::kMaxPendingMessages; ++i)
        EXPECT_TRUE(a->sendLanMessage(textFrom(QStringLiteral("dev-a"), QString::number(i))));
    EXPECT_FALSE(a->sendLanMessage(textFrom(QStringLiteral("dev-a"), QStringLiteral("overflow"))));
    // RPC envelopes are refused offline and never queued.
    EXPECT_FALSE(a->sendLanMessage(LanMessage{.type = LanMessageType::rpcRequest, .fromId = QStringLiteral("dev-a"),
                                              .content = QStringLiteral("{}"), .toDeviceId = QStringLiteral("dev-w")}));
    EXPECT_EQ(a->pendingCount(), 100u);

    rig.join(*a);
    EXPECT_EQ(a->pendingCount(), 0u);
    ASSERT_TRUE(test::waitUntil([&] { return seen.ofType(LanMessageType::text).size() == 100; }));
    const auto texts = seen.ofType(LanMessageType::text);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(texts[std::size_t(i)].content, QString::number(i));
    test::pump(50ms);
    EXPECT_TRUE(seen.ofType(LanMessageType::rpcRequest).empty());
}

TEST(LanClientService, PingsKeepItAliveAndALostConnectionIsRetriedEveryFiveSeconds) {
    ClientTestRig rig;
    auto a = rig.client(QStringLiteral("dev-a"));
    StreamLog log(*a);
    rig.join(*a);
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(QStringLiteral("dev-a")); }));
    for (int round = 0; round < 3; ++round) {
        rig.clock->advance(9s);
        ASSERT_TRUE(test::waitUntil([&] {
            for (const auto &c : rig.hub.clients())
                if (c.deviceId == QStringLiteral("dev-a") && c.lastPingTime == rig.clock->now())
                    return true;
            return false;
        })) << round;
    }
    rig.clock->advance(2s); // the hub's tick at 30 s: the last ping came 3 s before
    EXPECT_TRUE(rig.recorded(QStringLiteral("dev-a")));
    EXPECT_TRUE(a->isConnected());
    for (const auto &m : rig.stream)
        EXPECT_FALSE(m.type == LanMessageType::ping) << "pings stay between client and hub";

    // The hub goes away and comes back on the same port with the same key.
    const quint16 port = rig.port();
    test::run(rig.hub.stop());
    ASSERT_TRUE(test::waitUntil([&] { return !a->isConnected(); }));
    EXPECT_TRUE(log.hasNote(QStringLiteral("已断开局域网连接")) || log.hasNote(QStringLiteral("连接出错")));
    rig.clock->advance(5s); // the first retry finds nobody and plans the next
    ASSERT_TRUE(test::waitUntil([&] { return log.count(QStringLiteral("正在连接 127.0.0.1:") + QString::number(port) +
                                                       QStringLiteral("...")) == 2 && !a->isConnecting(); }));
    EXPECT_FALSE(log.hasNote(QStringLiteral("重连成功")));
    test::run(rig.hub.start(port, std::nullopt, QHostAddress(QHostAddress::LocalHost)));
    rig.clock->advance(5s);
    ASSERT_TRUE(test::waitUntil([&] { return log.hasNote(QStringLiteral("重连成功")); }));
    EXPECT_TRUE(a->isConnected());
    EXPECT_TRUE(test::waitUntil([&] { return rig.recorded(QStringLiteral("dev-a")); }));
}

// A first connect to a hub that is not up failed once and was never tried again (a join from
// the settings page stayed "连接失败" while the hub came up). The failed opening is retried every
// 5 s as a lost connection is, until the hub answers; a connect by hand meanwhile ends the retries.
TEST(LanClientService, AFirstConnectToAHubThatIsDownIsRetriedEveryFiveSecondsUntilItIsUp) {
    ClientTestRig rig;
    const quint16 port = rig.port();
    test::run(rig.hub.stop());
    auto a = rig.client(QStringLiteral("dev-a"));
    StreamLog log(*a);
    const QString opening = QStringLiteral("正在连接 127.0.0.1:") + QString::number(port) + QStringLiteral("...");
    const QString refused = QStringLiteral("无法连接 127.0.0.1:") + QString::number(port) + QStringLiteral(" (连接被拒绝)");
    EXPECT_EQ(connectError(*a, port), refused);
    EXPECT_EQ(log.notes().back(), QStringLiteral("连接出错"));
    EXPECT_FALSE(a->isConnecting());
    // Still down at the first retry, which plans the next.
    rig.clock->advance(5s);
    ASSERT_TRUE(test::waitUntil([&] { return log.count(opening) == 2 && !a->isConnecting(); }));
    rig.clock->advance(4s);
    test::pump(50ms);
    EXPECT_EQ(log.count(opening), 2u) << "not before 5 s";
    test::run(rig.hub.start(port, std::nullopt, QHostAddress(QHostAddress::LocalHost)));
    rig.clock->advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return log.hasNote(QStringLiteral("重连成功")); }));
    EXPECT_EQ(log.count(opening), 3u);
    EXPECT_TRUE(a->isConnected());
    EXPECT_TRUE(test::waitUntil([&] { return rig.recorded(QStringLiteral("dev-a")); }));

    // A failed connect followed by one that succeeds: the retry planned by the first is dropped.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    auto b = rig.client(QStringLiteral("dev-b"));
    StreamLog logB(*b);
    EXPECT_NE(connectError(*b, deadPort), QStringLiteral("(connected)"));
    rig.join(*b);
    EXPECT_TRUE(b->isConnected());
    const std::size_t notes = logB.notes().size();
    rig.clock->advance(6s);
    test::pump(50ms);
    EXPECT_EQ(logB.notes().size(), notes) << "no reconnect note after the connect by hand";
    EXPECT_EQ(b->port(), rig.port());
}

TEST(LanClientService, ADisconnectOrAReplacementEndsReconnecting) {
    ClientTestRig rig;
    auto a = rig.client(QStringLiteral("dev-a"));
    StreamLog log(*a);
    rig.join(*a);
    test::run(a->disconnect());
    EXPECT_FALSE(a->isConnected());
    EXPECT_EQ(log.notes().back(), QStringLiteral("已离开局域网"));
    EXPECT_TRUE(test::waitUntil([&] { return rig.hub.clients().empty(); }));
    test::run(rig.hub.stop());
    rig.clock->advance(20s);
    test::pump(100ms);
    EXPECT_FALSE(log.hasNote(QStringLiteral("已断开局域网连接")));
    EXPECT_EQ(log.notes().back(), QStringLiteral("已离开局域网"));
    test::run(rig.hub.start(rig.port(), std::nullopt, QHostAddress(QHostAddress::LocalHost)));
    // Connecting by hand after the disconnect works again (it used to fail with "已离开局域网").
    rig.join(*a);
    EXPECT_TRUE(a->isConnected());
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(QStringLiteral("dev-a")); }));
    test::run(a->disconnect());

    // A second connection of the same device replaces the first, which stops for good.
    auto first = rig.client(QStringLiteral("dev-k"));
    StreamLog firstLog(*first);
    rig.join(*first);
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(QStringLiteral("dev-k")); }));
    auto second = rig.client(QStringLiteral("dev-k"));
    rig.join(*second);
    ASSERT_TRUE(test::waitUntil([&] { return firstLog.hasNote(QStringLiteral("已被踢下线，不再重连")); }));
    std::vector<QString> tail;
    for (const auto &m : firstLog.all)
        if (m.type == LanMessageType::system && m.content && m.content->startsWith(QStringLiteral("已被踢下线")))
            tail.push_back(*m.content);
        else if (m.type == LanMessageType::system && m.content == QStringLiteral("kicked:duplicate_login"))
            tail.push_back(QStringLiteral("notice"));
    const std::vector<QString> order{QStringLiteral("已被踢下线：相同 deviceId 在其他位置登录"), QStringLiteral("notice"),
                                     QStringLiteral("已被踢下线，不再重连")};
    EXPECT_EQ(tail, order);
    rig.clock->advance(6s); // past the reconnect delay, before the hub's next heartbeat
    test::pump(100ms);
    EXPECT_FALSE(first->isConnected());
    EXPECT_FALSE(first->isConnecting());
    EXPECT_TRUE(second->isConnected());
    EXPECT_EQ(firstLog.count(QStringLiteral("正在连接 127.0.0.1:") + QString::number(rig.port()) + QStringLiteral("...")), 1u);
}

// A secret store whose reads wait until it is opened: a connect stays in its first step.
class HeldSecretStore : public SecretStore {
public:
    explicit HeldSecretStore(SecretStore &inner) : _inner(inner) { _gate.setSingleShot(true); }
    QCoro::Task<std::optional<QString>> read(QString key) override {
        ++waiting;
        if (!_open)
            co_await qCoro(&_gate, &QTimer::timeout);
        co_return co_await _inner.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override { return _inner.write(key, value); }
    QCoro::Task<> remove(QString key) override { return _inner.remove(key); }
    void open() {
        _open = true;
        _gate.start(0);
    }
    void hold() { _open = false; }
    int waiting = 0;

private:
    SecretStore &_inner;
    QTimer _gate;
    bool _open = false;
};

TEST(LanClientService, AConnectLeftByADisconnectBeforeItOpensEndsAndTheNextConnectIsTheOnlyConnection) {
    ClientTestRig rig;
    (void)rig.client(QStringLiteral("dev-h")); // stores the device's key
    HeldSecretStore held(rig.secrets);
    LanClientServiceImpl c(QStringLiteral("dev-h"), QStringLiteral("t"),
                           LanClientServiceImpl::Options{.clock = rig.clock, .secrets = &held, .hub = &rig.hub,
                                                         .downloadDir = rig.downloads.path()});
    StreamLog log(c);
    struct Outcome {
        bool ended = false;
        std::optional<QString> error;
    };
    const auto connectInto = [&c, port = rig.port()](Outcome &out) -> QCoro::Task<> {
        try {
            co_await c.connect(QStringLiteral("127.0.0.1"), port);
        } catch (const LanClientError &e) {
            out.error = e.message();
        }
        out.ended = true;
    };
    // The first connect waits for its key; the user leaves and joins again meanwhile.
    Outcome first, second;
    auto firstTask = connectInto(first);
    ASSERT_EQ(held.waiting, 1);
    test::run(c.disconnect());
    EXPECT_FALSE(c.isConnecting());
    auto secondTask = connectInto(second);
    ASSERT_EQ(held.waiting, 2);
    held.open();
    ASSERT_TRUE(test::waitUntil([&] { return first.ended && second.ended; }));
    // The left connect opened nothing; the join is the one connection.
    EXPECT_EQ(first.error, std::optional<QString>(QStringLiteral("已离开局域网")));
    EXPECT_EQ(second.error, std::nullopt);
    EXPECT_TRUE(c.isConnected());
    EXPECT_FALSE(c.isConnecting());
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(QStringLiteral("dev-h")); }));
    EXPECT_EQ(rig.hub.clients().size(), 1u);
    EXPECT_EQ(log.count(QStringLiteral("已加入局域网 127.0.0.1:") + QString::number(rig.port())), 1u);
    EXPECT_FALSE(log.hasNote(QStringLiteral("已被踢下线，不再重连")));
    EXPECT_TRUE(c.sendLanMessage(textFrom(QStringLiteral("dev-h"), QStringLiteral("还在 🙂"))));
    EXPECT_TRUE(c.isConnected());

    // The same for the client's own retry of a hub that was down: the retry that was left plans
    // no other, and the join stays the one connection.
    test::run(c.disconnect());
    const quint16 port = rig.port();
    test::run(rig.hub.stop());
    Outcome down;
    test::run(connectInto(down));
    ASSERT_TRUE(down.error);
    held.hold();
    test::run(rig.hub.start(port, std::nullopt, QHostAddress(QHostAddress::LocalHost)));
    const int before = held.waiting;
    rig.clock->advance(5s);
    ASSERT_TRUE(test::waitUntil([&] { return held.waiting == before + 1; }));
    test::run(c.disconnect());
    Outcome again;
    auto againTask = connectInto(again);
    held.open();
    ASSERT_TRUE(test::waitUntil([&] { return again.ended && !c.isConnecting(); }));
    EXPECT_EQ(again.error, std::nullopt);
    EXPECT_TRUE(c.isConnected());
    rig.clock->advance(12s);
    test::pump(100ms);
    EXPECT_FALSE(log.hasNote(QStringLiteral("重连成功")));
    EXPECT_TRUE(c.isConnected());
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(QStringLiteral("dev-h")); }));
    EXPECT_EQ(rig.hub.clients().size(), 1u);
    test::run(c.disconnect());
}

TEST(LanClientService, ReceivesChunkFramesAndReportsAnnouncedFiles) {
    ClientTestRig rig;
    auto a = rig.client(QStringLiteral("dev-a"));
    StreamLog log(*a);
    std::vector<BinaryChunkEvent> chunks;
    Subscription sub = a->binaryChunkStream().subscribe([&](const BinaryChunkEvent &e) { chunks.push_back(e); });
    rig.join(*a);
    auto sender = rig.peer();
    ASSERT_TRUE(sender->connected());
    sender->hello(QStringLiteral("dev-s"), QStringLiteral("t"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(2); }));
    sender->socket.sendBinaryMessage(encodeBinaryChunkFrame(QStringLiteral("dev-a"), QStringLiteral("请求-1"), "abc", false));
    sender->socket.sendBinaryMessage(encodeBinaryChunkFrame(QStringLiteral("dev-a"), QStringLiteral("请求-1"), "", true));
    ASSERT_TRUE(test::waitUntil([&] { return chunks.size() == 2; }));
    EXPECT_EQ(chunks[0].requestId(), QStringLiteral("请求-1"));
    EXPECT_EQ(chunks[0].payload(), QByteArrayView("abc"));
    EXPECT_FALSE(chunks[0].isLast());
    EXPECT_TRUE(chunks[1].payload().isEmpty());
    EXPECT_TRUE(chunks[1].isLast());

    // A file message without an id is only passed on; one with an id is fetched from the hub
    // (which does not have it here) into the download folder.
    sender->send(LanMessage{.type = LanMessageType::file, .fromId = QStringLiteral("dev-s"),
                            .fileName = QStringLiteral("a.txt")});
    sender->send(LanMessage{.type = LanMessageType::file, .fromId = QStringLiteral("dev-s"),
                            .fileName = QStringLiteral("../../etc/passwd"), .fileId = QStringLiteral("../x")});
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto &n : log.notes())
            if (n.startsWith(QStringLiteral("文件下载失败: ")))
                return true;
        return false;
    }));
    EXPECT_EQ(log.ofType(LanMessageType::file).size(), 2u);
    EXPECT_TRUE(QDir(rig.downloads.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());

    // Uploads need a connection.
    test::run(a->disconnect());
    try {
        test::run(a->uploadFile(rig.downloads.filePath(QStringLiteral("none"))));
        ADD_FAILURE() << "uploaded while disconnected";
    } catch (const LanClientError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("未连接"));
    }
}

TEST(LanClientService, NoMessageTextCrossesTheNetworkReadably) {
    ClientTestRig rig;
    // A relay between client and hub that keeps every byte passing either way.
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
    QByteArray wire;
    std::vector<std::unique_ptr<QTcpSocket>> legs;
    QObject::connect(&relay, &QTcpServer::newConnection, &relay, [&] {
        while (QTcpSocket *in = relay.nextPendingConnection()) {
            auto *out = new QTcpSocket(in);
            QObject::connect(in, &QTcpSocket::readyRead, in, [&wire, in, out] {
                const QByteArray b = in->readAll();
                wire += b;
                out->write(b);
            });
            QObject::connect(out, &QTcpSocket::readyRead, in, [&wire, in, out] {
                const QByteArray b = out->readAll();
                wire += b;
                in->write(b);
            });
            QObject::connect(in, &QTcpSocket::disconnected, out, [out] { out->disconnectFromHost(); });
            QObject::connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
            out->connectToHost(QHostAddress::LocalHost, rig.port());
            legs.emplace_back(in);
        }
    });
    auto a = rig.client(QStringLiteral("dev-a"));
    test::run(a->connect(QStringLiteral("127.0.0.1"), relay.serverPort()));
    auto b = rig.client(QStringLiteral("dev-b"));
    StreamLog logB(*b);
    rig.join(*b);
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(2); }));
    const QString secret = QStringLiteral("机密消息 sk-live-7f3a9c2e41d0b8");
    Json config = Json::object();
    config["apiKey"] = "sk-ant-api03-Zq81xY";
    EXPECT_TRUE(a->sendLanMessage(textFrom(QStringLiteral("dev-a"), secret)));
    EXPECT_TRUE(a->sendLanMessage(LanMessage{.type = LanMessageType::agentConfigChanged, .fromId = QStringLiteral("dev-a"),
                                             .content = QString::fromStdString(config.dump())}));
    ASSERT_TRUE(test::waitUntil([&] { return !logB.ofType(LanMessageType::agentConfigChanged).empty(); }));
    EXPECT_EQ(logB.ofType(LanMessageType::text).at(0).content, secret);
    EXPECT_GT(wire.size(), 500);
    for (const QByteArray &needle : {secret.toUtf8(), QByteArray("sk-live"), QByteArray("sk-ant-api03"),
                                    QByteArray("apiKey"), QByteArray("dev-a"), QByteArray("clientInfo")})
        EXPECT_FALSE(wire.contains(needle)) << needle.constData();
}

TEST(LanClientService, PrivateFolderIsMadeForThisUserOnlyAndPlantedOnesAreRefused) {
    QTemporaryDir elsewhere;
    const QString stem = QStringLiteral("zorv-lan-test-") + QString::number(QCoreApplication::applicationPid()) +
                         QStringLiteral("-");
    const auto path = [&](const char *n) { return QDir(QDir::tempPath()).filePath(stem + QLatin1String(n)); };
    QDir().mkpath(path("open"));
    QFile::setPermissions(path("open"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::link(elsewhere.path(), path("link"));
    QFile plain(path("file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        const char *name;
        bool usable;
    };
    for (const Case c : {Case{"fresh", true}, Case{"open", false}, Case{"link", false}, Case{"file", false}}) {
        QString error;
        const auto folder = lanPrivateFolder(stem + QLatin1String(c.name), &error);
        EXPECT_EQ(folder.has_value(), c.usable) << c.name << " " << error.toStdString();
        if (folder) {
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(*folder).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            // A second look at the folder it made accepts it.
            EXPECT_TRUE(lanPrivateFolder(stem + QLatin1String(c.name)).has_value());
        } else {
            EXPECT_FALSE(error.isEmpty()) << c.name;
        }
    }
    for (const char *n : {"fresh", "open", "link", "file"})
        if (QFileInfo(path(n)).isSymLink() || QFileInfo(path(n)).isFile())
            QFile::remove(path(n));
        else
            QDir(path(n)).removeRecursively();
    const std::pair<const char *, const char *> components[] = {
        {"a.txt", "a.txt"}, {"../../etc/passwd", "passwd"}, {"dir\\x.bin", "x.bin"}, {"..", ""}, {"a/..", ""}, {"文件 😀.md", "文件 😀.md"}};
    for (const auto &[in, out] : components)
        EXPECT_EQ(lanSinglePathComponent(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}
