// Keyed peers of the hub that misbehave: one that never reads what is sent to it, HTTP
// requests too large or never ending, connections that stay silent or send their head a byte
// at a time. Each is cut off while a well-behaved peer goes on being served.
#include "lan_fixtures.h"

#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::lantest;

namespace {

// A masked client frame of a text message.
QByteArray wsTextFrame(const QByteArray &payload) {
    QByteArray f;
    f.append(char(0x81));
    const quint64 n = quint64(payload.size());
    if (n < 126) {
        f.append(char(0x80 | n));
    } else if (n < 65536) {
        f.append(char(0x80 | 126));
        f.append(char(n >> 8));
        f.append(char(n & 0xff));
    } else {
        f.append(char(0x80 | 127));
        for (int i = 7; i >= 0; --i)
            f.append(char((n >> (8 * i)) & 0xff));
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        f.append(char(payload[i] ^ mask[i % 4]));
    return f;
}

// A keyed TLS connection to the hub driven byte by byte.
struct RawKeyedPeer {
    QSslSocket socket;
    QByteArray got;
    bool closed = false;

    RawKeyedPeer(quint16 port, const QByteArray &psk) {
        socket.setSslConfiguration(lanTlsConfiguration());
        QObject::connect(&socket, &QSslSocket::preSharedKeyAuthenticationRequired, &socket,
                         [psk](QSslPreSharedKeyAuthenticator *a) { answerLanPsk(a, psk, false); });
        QObject::connect(&socket, &QAbstractSocket::disconnected, &socket, [this] { closed = true; });
        QObject::connect(&socket, &QIODevice::readyRead, &socket, [this] { got += socket.readAll(); });
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }
    bool encrypted() {
        return test::waitUntil([this] { return socket.isEncrypted() || closed; }) && socket.isEncrypted();
    }
    // Becomes a WebSocket of the hub and names its device.
    bool joinAs(const QString &device, const QString &topic) {
        socket.write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        if (!test::waitUntil([this] { return got.contains("\r\n\r\n") || closed; }) || !got.startsWith("HTTP/1.1 101"))
            return false;
        const LanMessage hello{.id = QStringLiteral("i"), .type = LanMessageType::clientInfo,
                               .fromId = QStringLiteral("client-") + device, .fromName = device,
                               .content = QStringLiteral("{}"), .fileName = device, .topic = topic};
        socket.write(wsTextFrame(hello.toText()));
        return true;
    }
    // Reads nothing more from here on, or 1 MiB more a second (the sender's system wakes it
    // to write again only once a good part of its buffer is free): what comes stays in the
    // system's buffers.
    void stopReading(bool trickle) {
        QObject::disconnect(&socket, &QIODevice::readyRead, nullptr, nullptr);
        socket.setReadBufferSize(32 * 1024);
        if (trickle) {
            QObject::connect(&drip, &QTimer::timeout, &socket,
                             [this] { socket.setReadBufferSize(socket.readBufferSize() + (1 << 20)); });
            drip.start(1000);
        }
    }
    QTimer drip;
};

bool listed(const LanHostServiceImpl &hub, const QString &device) {
    for (const auto &c : hub.clients())
        if (c.deviceId == device)
            return true;
    return false;
}

// The hub's bounds are set before its start.
struct PeerBoundsRig {
    std::shared_ptr<fakes::FakeAgentClock> clock = std::make_shared<fakes::FakeAgentClock>(Moment::utc(2026, 5, 1, 8));
    MemorySecretStore secrets;
    QTemporaryDir storage;
    LanHostServiceImpl hub{clock, &secrets};

    explicit PeerBoundsRig(const LanPeerLimits &limits) {
        hub.setPeerLimits(limits);
        test::run(hub.start(0, storage.path(), QHostAddress(QHostAddress::LocalHost)));
    }
    ~PeerBoundsRig() { test::run(hub.stop()); }
    quint16 port() const { return quint16(hub.hostPort()); }
    QByteArray psk() const { return lanPreSharedKey(*normalizeLanKey(hub.lanKey())); }
};

} // namespace

TEST(LanHubPeerBounds, APeerThatReadsNothingIsDroppedWhileTheOthersGetEveryMessage) {
    struct Case {
        const char *name;
        LanPeerLimits limits;
        bool trickle = false;
    };
    const Case cases[] = {
        // What waits for it passes the bound long before it could read for the time allowed.
        {"too much waits for it", {.unsentBytes = 4 << 20, .unreadTime = std::chrono::minutes(5)}},
        // Little enough waits, but it reads none of it in time.
        {"it reads nothing in time", {.unsentBytes = std::int64_t(1) << 40, .unreadTime = std::chrono::seconds(2)}},
        // It reads 1 MiB a second, to hold its place while the rest piles up.
        {"it reads a trickle",
         {.unsentBytes = std::int64_t(1) << 40, .unreadTime = std::chrono::seconds(3), .unreadBytes = 8 << 20},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PeerBoundsRig rig(c.limits);
        auto sender = std::make_unique<HubTestPeer>(rig.port(), rig.psk());
        auto reader = std::make_unique<HubTestPeer>(rig.port(), rig.psk());
        ASSERT_TRUE(sender->connected());
        ASSERT_TRUE(reader->connected());
        sender->hello(QStringLiteral("sender"), QStringLiteral("t"));
        reader->hello(QStringLiteral("reader"), QStringLiteral("t"));
        RawKeyedPeer stuck(rig.port(), rig.psk());
        ASSERT_TRUE(stuck.encrypted());
        ASSERT_TRUE(stuck.joinAs(QStringLiteral("stuck"), QStringLiteral("t")));
        ASSERT_TRUE(test::waitUntil([&] {
            return listed(rig.hub, QStringLiteral("stuck")) && listed(rig.hub, QStringLiteral("reader")) &&
                   listed(rig.hub, QStringLiteral("sender"));
        }));
        stuck.stopReading(c.trickle);

        const QString bulk(512 * 1024, QLatin1Char('x'));
        constexpr int kMessages = 64; // 32 MiB, far more than the system buffers between the two
        int sent = 0;
        const auto textCount = [&] { return int(reader->ofType(LanMessageType::text).size()); };
        while (sent < kMessages) {
            sender->send(LanMessage{.id = QString::number(sent), .type = LanMessageType::text,
                                    .fromId = QStringLiteral("sender"), .content = bulk, .topic = QStringLiteral("t")});
            ++sent;
            // The sender's own pace: the reader has what was sent before the next goes.
            ASSERT_TRUE(test::waitUntil([&] { return textCount() == sent; }, std::chrono::seconds(20))) << sent;
        }
        EXPECT_TRUE(test::waitUntil([&] { return !listed(rig.hub, QStringLiteral("stuck")); }, std::chrono::seconds(20)));
        // The others stay and go on being served.
        EXPECT_TRUE(listed(rig.hub, QStringLiteral("reader")));
        EXPECT_TRUE(listed(rig.hub, QStringLiteral("sender")));
        sender->send(LanMessage{.id = QStringLiteral("last"), .type = LanMessageType::text,
                                .fromId = QStringLiteral("sender"), .content = QStringLiteral("after"),
                                .topic = QStringLiteral("t")});
        EXPECT_TRUE(test::waitUntil([&] { return textCount() == kMessages + 1; }));
    }
}

TEST(LanHubPeerBounds, HttpRequestsTooLargeSilentOrSlowAreCutOffAndAWellBehavedOneIsAnswered) {
    const LanPeerLimits limits{.requestBytes = 1 << 20, .idleTime = std::chrono::seconds(2)};
    struct Case {
        const char *name;
        QByteArray head;
        QByteArray body;    // sent again and again until the connection ends
        bool byteByByte;    // the head a byte every 200 ms
        bool answered413;   // else closed without an answer
    };
    const Case cases[] = {
        {"a huge declared length", "POST /upload HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999\r\n\r\n", "x", false,
         true},
        {"a length past 64 bits", "POST /upload HTTP/1.1\r\nHost: h\r\nContent-Length: 999999999999999999999999\r\n\r\n",
         "x", false, true},
        {"a chunked body that never ends", "POST /file-upload?token=t HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n",
         "10000\r\n" + QByteArray(0x10000, 'y') + "\r\n", false, true},
        {"nothing at all", "", "", false, false},
        {"a head a byte at a time", "GET /api/devices/online HTTP/1.1\r\nHost: h\r\nX-Slow: " + QByteArray(200, 's') +
                                        "\r\n\r\n",
         "", true, false},
    };
    PeerBoundsRig rig(limits);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawKeyedPeer peer(rig.port(), rig.psk());
        ASSERT_TRUE(peer.encrypted());
        if (c.byteByByte) {
            QTimer drip;
    qint64 trickled = 0;
            qsizetype at = 0;
            QObject::connect(&drip, &QTimer::timeout, &drip, [&] {
                if (at < c.head.size() && !peer.closed)
                    peer.socket.write(c.head.mid(at++, 1));
            });
            drip.start(200);
            EXPECT_TRUE(test::waitUntil([&] { return peer.closed; }, std::chrono::seconds(20)));
            EXPECT_LT(at, c.head.size()); // cut off long before the head was whole
        } else {
            peer.socket.write(c.head);
            QTimer feed;
            QObject::connect(&feed, &QTimer::timeout, &feed, [&] {
                if (!c.body.isEmpty() && !peer.closed && peer.socket.bytesToWrite() < (1 << 20))
                    peer.socket.write(c.body);
            });
            feed.start(1);
            EXPECT_TRUE(test::waitUntil([&] { return peer.closed; }, std::chrono::seconds(20)));
        }
        if (c.answered413)
            EXPECT_TRUE(peer.got.startsWith("HTTP/1.1 413")) << peer.got.left(200).toStdString();
        else
            EXPECT_TRUE(peer.got.isEmpty()) << peer.got.left(200).toStdString();
    }
    // A well-behaved request is answered, and its connection stays for the next one.
    RawKeyedPeer good(rig.port(), rig.psk());
    ASSERT_TRUE(good.encrypted());
    good.socket.write("GET /api/devices/online HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return good.got.contains("{\"devices\":"); }));
    EXPECT_TRUE(good.got.startsWith("HTTP/1.1 200"));
    good.got.clear();
    const QByteArray body(512 * 1024, 'u');
    good.socket.write("POST /upload HTTP/1.1\r\nHost: h\r\nX-File-Name: ok.bin\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(test::waitUntil([&] { return good.got.contains("fileId"); }));
    EXPECT_TRUE(good.got.startsWith("HTTP/1.1 200"));
    EXPECT_FALSE(good.closed);
}

TEST(LanHubPeerBounds, MalformedMessagesAreDroppedAndTheSenderGoesOnBeingServed) {
    const auto deep = [](qsizetype depth, const QString &open, const QString &close) {
        return open.repeated(depth) + close.repeated(depth);
    };
    struct Case {
        const char *name;
        QString text;
        bool passedOn = false; // a message the hub reads and relays as it is
    };
    const Case cases[] = {
        {"arrays 100,000 deep", deep(100000, QStringLiteral("["), QStringLiteral("]"))},
        {"objects 100,000 deep", QStringLiteral("{\"type\":\"text\",\"content\":") +
                                     deep(100000, QStringLiteral("{\"a\":"), QStringLiteral("}")) + QStringLiteral("}")},
        {"content deep inside", QStringLiteral("{\"type\":\"rpcRequest\",\"content\":\"") +
                                    deep(100000, QStringLiteral("["), QStringLiteral("]")) + QStringLiteral("\"}"),
         true},
        {"not an object", QStringLiteral("[1,2,3]")},
        {"not JSON", QStringLiteral("{\"type\":")},
        {"a timestamp out of range", QStringLiteral(R"({"type":"text","timestamp":1e300})")},
        {"a timestamp past 64 bits", QStringLiteral(R"({"type":"text","timestamp":18446744073709551616})")},
        {"a file size out of range", QStringLiteral(R"({"type":"file","fileSize":1e30})")},
        {"a number for the type", QStringLiteral(R"({"type":5})")},
        {"an object for the sender", QStringLiteral(R"({"type":"text","fromId":{}})")},
        {"an array for the target", QStringLiteral(R"({"type":"rpcRequest","toDeviceId":[]})")},
        {"a number for the content", QStringLiteral(R"({"type":"text","content":1})")},
        {"a string for the file size", QStringLiteral(R"({"type":"file","fileSize":"x"})")},
        {"a boolean for the device", QStringLiteral(R"({"type":"clientInfo","fileName":true})")},
        {"a number for the topic", QStringLiteral(R"({"type":"text","topic":3})")},
        {"a string for the time", QStringLiteral(R"({"type":"text","timestamp":"now"})")},
    };
    HubTestRig rig;
    auto sender = rig.peer(), reader = rig.peer();
    ASSERT_TRUE(sender->connected() && reader->connected());
    sender->hello(QStringLiteral("sender"), QStringLiteral("t"));
    reader->hello(QStringLiteral("reader"), QStringLiteral("t"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(2); }));
    int marks = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = reader->received.size();
        sender->socket.sendTextMessage(c.text);
        sender->send(LanMessage{.id = QString::number(++marks), .type = LanMessageType::toolCallResult,
                                .fromId = QStringLiteral("sender"), .content = QStringLiteral("mark")});
        ASSERT_TRUE(test::waitUntil(
            [&] { return int(reader->ofType(LanMessageType::toolCallResult).size()) == marks; }));
        // Nothing of the bad message went on, and both are still named.
        EXPECT_EQ(reader->received.size(), before + (c.passedOn ? 2 : 1));
        EXPECT_TRUE(listed(rig.hub, QStringLiteral("sender")));
        EXPECT_TRUE(listed(rig.hub, QStringLiteral("reader")));
    }
    // A message past the bound, fragmented, ends that connection only.
    auto big = rig.peer();
    ASSERT_TRUE(big->connected());
    big->socket.setOutgoingFrameSize(1 << 20);
    big->socket.sendTextMessage(QString(int(kLanMaxMessageBytes) + 1, QLatin1Char('x')));
    EXPECT_TRUE(test::waitUntil([&] { return big->closed; }, std::chrono::seconds(30)));
    sender->send(LanMessage{.id = QStringLiteral("after"), .type = LanMessageType::toolCallResult,
                            .fromId = QStringLiteral("sender"), .content = QStringLiteral("mark")});
    EXPECT_TRUE(test::waitUntil([&] { return int(reader->ofType(LanMessageType::toolCallResult).size()) == marks + 1; }));
}
