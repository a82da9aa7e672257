// Keyed peers of the hub that misbehave: one that never reads what is sent to it, HTTP
// requests too large or never ending, connections that stay silent or send their head a byte
// at a time. Each is cut off while a well-behaved peer goes on being served.
#include "lan_fixtures.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/device/file_transfer_token_manager.h"
#include "zorvpilot/entity/binary_chunk_event.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::lantest;

namespace {

// A masked client frame of a text message.
QByteArray wsTextFrame(const QByteArray &payload) {
    // Builds one unfragmented frame by hand, so that a RawKeyedPeer can speak WebSocket over its
    // bare TLS socket. The protocol fixes the order of the parts: first byte, length, mask, masked
    // payload.
    QByteArray f;
    // The top bit says that the message ends with this frame, the low bits (1) that it is text.
    f.append(char(0x81));
    const quint64 n = quint64(payload.size());
    // The length takes one of three forms: below 126 it stands in the second byte, up to 65,535 in
    // two more bytes, above that in eight, high byte first. A payload of 300 bytes gives 0xFE 0x01
    // 0x2C. The bit 0x80 announces the mask, which the protocol demands of a client.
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
    // The receiver undoes the mask with these same four bytes, counted from the first payload
    // byte, so they go out in clear before the payload. Their values do not matter; fixed ones
    // make the frame the same on each run.
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        f.append(char(payload[i] ^ mask[i % 4]));
    return f;
}

// A keyed TLS connection to the hub driven byte by byte.
struct RawKeyedPeer {
    // The signal handlers below hold `this`, so a peer has to stay where it was built; the tests
    // that keep peers in a vector hold them through unique_ptr.
    QSslSocket socket;
    // What the peer has read since it connected, HTTP heads and WebSocket frames alike.
    // binaryMessages() parses it from the start, so the answer to the upgrade must stay in it; a
    // test that judges a second HTTP answer clears it first.
    QByteArray got;
    // Set by the disconnected signal and not reset. The waits in encrypted() and joinAs() watch it
    // beside their own condition, so a refused connection ends them at once and not at their
    // timeout.
    bool closed = false;

    RawKeyedPeer(quint16 port, const QByteArray &psk) {
        // The TLS configuration and the handlers are in place before the connection starts, so the
        // handshake uses the first and no signal is missed by the others.
        socket.setSslConfiguration(lanTlsConfiguration());
        // The key is captured by value: the handshake runs later, from the event loop, when the
        // constructor's reference may no longer be valid.
        QObject::connect(&socket, &QSslSocket::preSharedKeyAuthenticationRequired, &socket,
                         [psk](QSslPreSharedKeyAuthenticator *a) { answerLanPsk(a, psk, false); });
        QObject::connect(&socket, &QAbstractSocket::disconnected, &socket, [this] { closed = true; });
        QObject::connect(&socket, &QIODevice::readyRead, &socket, [this] { got += socket.readAll(); });
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }
    bool encrypted() {
        // The wait ends on success, on a closed connection or at its timeout, so the socket is
        // asked once more which of them it was.
        return test::waitUntil([this] { return socket.isEncrypted() || closed; }) && socket.isEncrypted();
    }
    // Becomes a WebSocket of the hub and names its device.
    bool joinAs(const QString &device, const QString &topic) {
        // The accept value in the hub's answer is not compared with this key, so a fixed key will
        // do.
        socket.write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        // Waits for the whole head, as the status alone could arrive first. The test of the first
        // bytes needs `got` to be empty before the join: this must be the first request on the
        // connection.
        if (!test::waitUntil([this] { return got.contains("\r\n\r\n") || closed; }) || !got.startsWith("HTTP/1.1 101"))
            return false;
        const LanMessage hello{.id = QStringLiteral("i"), .type = LanMessageType::clientInfo,
                               .fromId = QStringLiteral("client-") + device, .fromName = device,
                               .content = QStringLiteral("{}"), .fileName = device, .topic = topic};
        // True means that the hello was handed to the socket, not that the hub has read it.
        // Callers wait until listed() finds the device before they count on it.
        socket.write(wsTextFrame(hello.toText()));
        return true;
    }
    // Reads nothing more from here on, or 1 MiB more a second (the sender's system wakes it
    // to write again only once a good part of its buffer is free): what comes stays in the
    // system's buffers.
    void stopReading(bool trickle) {
        // Without its readyRead handler nothing is taken out of the socket any more, so `got`
        // stays as it is. Call this after joinAs(), which needs the handler to see its answer.
        QObject::disconnect(&socket, &QIODevice::readyRead, nullptr, nullptr);
        // With an unlimited buffer Qt would go on draining the system's socket by itself, and the
        // hub would see a peer that reads. With a bound the system's buffers fill up, and then the
        // hub's writes stall.
        socket.setReadBufferSize(32 * 1024);
        if (trickle) {
            // Nothing is taken out here either: raising the bound lets Qt fetch that much more. It
            // goes from 32 KiB to 1 MiB and 32 KiB after the first second, and on by 1 MiB with
            // each tick.
            QObject::connect(&drip, &QTimer::timeout, &socket,
                             [this] { socket.setReadBufferSize(socket.readBufferSize() + (1 << 20)); });
            drip.start(1000);
        }
    }
    // Drives either the trickle of stopReading() or the reads of readSlowly(); a peer uses one of
    // the two, since both connect their own handler to it. Tests stop it before they abort the
    // socket, so no tick reads from a connection that is gone.
    QTimer drip;

    // Reads at most `bytes` every 10 ms from here on (the system buffers little beside).
    void readSlowly(qint64 bytes) {
        // From here `got` grows by the timer alone. At 64 KiB a tick that is at most some 6 MiB a
        // second, which leaves a test time to act while a transfer of several MiB is still under
        // way.
        QObject::disconnect(&socket, &QIODevice::readyRead, nullptr, nullptr);
        socket.setReadBufferSize(bytes);
        // The option acts on an open socket, and the callers have waited for encrypted() before
        // they come here.
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
        // When the connection closes, the socket can still hold bytes that no tick has fetched.
        // Tests that compare a whole download therefore stop waiting at `closed` and then append
        // socket.readAll().
        QObject::connect(&drip, &QTimer::timeout, &socket, [this, bytes] { got += socket.read(bytes); });
        drip.start(10);
    }
    // The payloads of the binary (or text) messages received, in order (the server's frames
    // are not masked; a message is one frame here).
    std::vector<QByteArray> binaryMessages(int kind = 0x2) const {
        std::vector<QByteArray> out;
        // Frames begin right after the blank line that ends the upgrade answer, so `got` must hold
        // that answer whole, as it does once joinAs() returned true.
        qsizetype at = got.indexOf("\r\n\r\n") + 4;
        while (at + 2 <= got.size()) {
            const int opcode = got[at] & 0x0f;
            // The low seven bits hold the length or announce a longer form, and no mask bytes
            // follow the head. A 64 KiB chunk in its frame is past 65,535 bytes, so it comes in
            // the eight-byte form with a head of 10.
            quint64 length = quint8(got[at + 1]) & 0x7f;
            qsizetype head = 2;
            if (length == 126) {
                // A head that has come only in part ends the parse. The next call starts again
                // from the front and finds it longer, so waits can call this again and again while
                // data arrives.
                if (at + 4 > got.size())
                    break;
                length = (quint64(quint8(got[at + 2])) << 8) | quint8(got[at + 3]);
                head = 4;
            } else if (length == 127) {
                if (at + 10 > got.size())
                    break;
                length = 0;
                for (int i = 0; i < 8; ++i)
                    length = (length << 8) | quint8(got[at + 2 + i]);
                head = 10;
            }
            // The same for a frame whose payload is still on its way: it is not counted until its
            // last byte is there.
            if (at + head + qsizetype(length) > got.size())
                break;
            // Frames of another kind are left out of the result but still stepped over below, or
            // the parse would lose its place.
            if (opcode == kind)
                out.push_back(got.mid(at + head, qsizetype(length)));
            at += head + qsizetype(length);
        }
        return out;
    }
};

QByteArray readAll(const QString &path) {
    // A missing file reads as empty, like an empty one. The callers compare with content that is
    // not empty, so a missing file fails their check too.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool listed(const LanHostServiceImpl &hub, const QString &device) {
    // Looks for the name and does not count: clients() also holds WebSockets that have named no
    // device, as the test of the connection bound relies on.
    for (const auto &c : hub.clients())
        if (c.deviceId == device)
            return true;
    return false;
}

// The hub's bounds are set before its start.
struct PeerBoundsRig {
    // The clock, the secrets and the storage folder stand before the hub because it works with
    // them. Members end in reverse order, so the hub is gone before what it uses.
    std::shared_ptr<fakes::FakeAgentClock> clock = std::make_shared<fakes::FakeAgentClock>(Moment::utc(2026, 5, 1, 8));
    MemorySecretStore secrets;
    QTemporaryDir storage;
    LanHostServiceImpl hub{clock, &secrets};

    explicit PeerBoundsRig(const LanPeerLimits &limits) {
        // Port 0 lets the system pick a free port, which port() then reads back, so rigs do not
        // collide. The hub listens on the loopback address alone.
        hub.setPeerLimits(limits);
        test::run(hub.start(0, storage.path(), QHostAddress(QHostAddress::LocalHost)));
    }
    // Runs before the members are destroyed, so the hub stops while its storage folder still
    // exists.
    ~PeerBoundsRig() { test::run(hub.stop()); }
    // Asked of the hub each time, since a hub that is stopped and started again on port 0 may get
    // another port.
    quint16 port() const { return quint16(hub.hostPort()); }
    // Derived from the hub's own key, which is taken to be well formed: the optional is
    // dereferenced without a check.
    QByteArray psk() const { return lanPreSharedKey(*normalizeLanKey(hub.lanKey())); }
};

} // namespace

TEST(LanHubPeerBounds, APeerThatReadsNothingIsDroppedWhileTheOthersGetEveryMessage) {
    struct Case {
        const char *name;
        LanPeerLimits limits;
        bool trickle = false;
    };
    // Each case sets the bounds so that only the one it is about can be met. A limit of 1 << 40
    // bytes is far beyond the 32 MiB sent below, which leaves time to decide. In the last case the
    // peer takes about 3 MiB in the 3 seconds, less than the 8 MiB of unreadBytes.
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
        // A raw peer, because its reading can be stopped at will.
        RawKeyedPeer stuck(rig.port(), rig.psk());
        ASSERT_TRUE(stuck.encrypted());
        ASSERT_TRUE(stuck.joinAs(QStringLiteral("stuck"), QStringLiteral("t")));
        // The messages go to a topic, so the three devices must be known to the hub before the
        // first one is sent; otherwise one could miss it and the counts below would not match.
        ASSERT_TRUE(test::waitUntil([&] {
            return listed(rig.hub, QStringLiteral("stuck")) && listed(rig.hub, QStringLiteral("reader")) &&
                   listed(rig.hub, QStringLiteral("sender"));
        }));
        // Stops only now: the handshake and the upgrade answer had to be read first.
        stuck.stopReading(c.trickle);

        const QString bulk(512 * 1024, QLatin1Char('x'));
        constexpr int kMessages = 64; // 32 MiB, far more than the system buffers between the two
        int sent = 0;
        // Counts what the well-behaved reader has received. It must equal the number sent after
        // each round, so a lost or doubled message shows at the round where it happened.
        const auto textCount = [&] { return int(reader->ofType(LanMessageType::text).size()); };
        // At most one message of 512 KiB is under way to the reader at a time, so the bounds,
        // which hold for it as well, are not met by it. What waits for the stuck peer grows with
        // each round.
        while (sent < kMessages) {
            sender->send(LanMessage{.id = QString::number(sent), .type = LanMessageType::text,
                                    .fromId = QStringLiteral("sender"), .content = bulk, .topic = QStringLiteral("t")});
            ++sent;
            // The sender's own pace: the reader has what was sent before the next goes.
            ASSERT_TRUE(test::waitUntil([&] { return textCount() == sent; }, std::chrono::seconds(20))) << sent;
        }
        // The cut may come during the loop or some seconds after it, depending on the case, hence
        // a wait and not a plain check.
        EXPECT_TRUE(test::waitUntil([&] { return !listed(rig.hub, QStringLiteral("stuck")); }, std::chrono::seconds(20)));
        // The others stay and go on being served.
        EXPECT_TRUE(listed(rig.hub, QStringLiteral("reader")));
        EXPECT_TRUE(listed(rig.hub, QStringLiteral("sender")));
        // One more message after the cut: 65 texts in all must have reached the reader.
        sender->send(LanMessage{.id = QStringLiteral("last"), .type = LanMessageType::text,
                                .fromId = QStringLiteral("sender"), .content = QStringLiteral("after"),
                                .topic = QStringLiteral("t")});
        EXPECT_TRUE(test::waitUntil([&] { return textCount() == kMessages + 1; }));
    }
}

// A file far larger than what the hub may hold for a device goes to a slow reader whole, in
// binary frames, text frames or both: the hub stops reading the sender while too much waits,
// and serves the others meanwhile, the sender too. One that reads nothing is still cut off; a
// transfer that either end leaves midway ends there. In each case the sender is read again
// afterwards (or gone) and the others were served.
TEST(LanHubPeerBounds, ATransferToASlowReaderCompletesWithBoundedBacklogWhileOthersAreServed) {
    // The bound is worth 16 chunks, while the transfer has 512. The hub cannot take it all in and
    // must leave most of it with the sender.
    constexpr std::int64_t kBound = 1 << 20;
    constexpr int kChunk = 64 * 1024;
    constexpr int kFrames = 512; // 32 MiB, far more than the bound and the system's buffers
    // How a case ends: the transfer comes through whole, the reader is cut off, or one of the two
    // ends drops its connection.
    enum class End { Whole, ReadsNothing, SenderLeaves, ReaderLeaves };
    enum class Kind { Binary, Text, Mixed };
    struct Case {
        const char *name;
        End end;
        Kind kind = Kind::Binary;
    };
    const Case cases[] = {{"a slow reader", End::Whole},
                          {"a reader that reads nothing", End::ReadsNothing},
                          {"the sender leaves midway", End::SenderLeaves},
                          {"the reader leaves midway", End::ReaderLeaves},
                          {"text frames to a slow reader", End::Whole, Kind::Text},
                          {"text and binary frames to a slow reader", End::Whole, Kind::Mixed},
                          {"text frames to a reader that reads nothing", End::ReadsNothing, Kind::Text},
                          {"text frames, the reader leaves midway", End::ReaderLeaves, Kind::Text},
                          {"text frames, the sender leaves midway", End::SenderLeaves, Kind::Text}};
    // A mixed transfer sends chunks 1, 4, 7 and so on as text, 171 of the 512, and the others as
    // binary frames.
    const auto isText = [](Kind kind, int i) { return kind == Kind::Text || (kind == Kind::Mixed && i % 3 == 1); };
    // The letter follows from the index, so a chunk lost or out of place shows: chunk 27 is all
    // 'b', its neighbours 'a' and 'c'.
    const auto chunk = [](int i) { return QByteArray(kChunk, char('a' + i % 26)); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The slow reader takes some 12 MiB a second, so the 32 MiB need more than two seconds,
        // but it keeps reading and must not be cut off for unreadTime. The reader that reads
        // nothing must be.
        PeerBoundsRig rig({.unreadTime = std::chrono::seconds(3), .forwardBacklogBytes = kBound});
        // Sender, mate and reader share topic "t"; talker and listener have "u" to themselves. The
        // mate shows that the sender still gets messages while the hub holds back its reading, the
        // other pair that unrelated traffic goes on.
        auto sender = std::make_unique<HubTestPeer>(rig.port(), rig.psk());
        auto talker = std::make_unique<HubTestPeer>(rig.port(), rig.psk());
        auto listener = std::make_unique<HubTestPeer>(rig.port(), rig.psk());
        auto mate = std::make_unique<HubTestPeer>(rig.port(), rig.psk());
        ASSERT_TRUE(sender->connected() && talker->connected() && listener->connected() && mate->connected());
        sender->hello(QStringLiteral("sender"), QStringLiteral("t"));
        mate->hello(QStringLiteral("mate"), QStringLiteral("t"));
        talker->hello(QStringLiteral("talker"), QStringLiteral("u"));
        listener->hello(QStringLiteral("listener"), QStringLiteral("u"));
        RawKeyedPeer reader(rig.port(), rig.psk());
        ASSERT_TRUE(reader.encrypted());
        ASSERT_TRUE(reader.joinAs(QStringLiteral("reader"), QStringLiteral("t")));
        ASSERT_TRUE(test::waitUntil([&] {
            return listed(rig.hub, QStringLiteral("reader")) && listed(rig.hub, QStringLiteral("sender")) &&
                   listed(rig.hub, QStringLiteral("talker")) && listed(rig.hub, QStringLiteral("listener")) &&
                   listed(rig.hub, QStringLiteral("mate"));
        }));
        // A message of the hub's own has come, so the reader demonstrably receives before its
        // reading is slowed or stopped.
        ASSERT_TRUE(test::waitUntil([&] { return reader.got.contains("deviceOnline"); }));
        if (c.end == End::ReadsNothing)
            reader.stopReading(false);
        else
            reader.readSlowly(128 * 1024); // some 12 MiB a second

        // The highest backlog seen by the sampling timer, which looks every millisecond while
        // events are processed. The check after the switch allows the bound and two frames on top:
        // 1,048,576 + 2 * 66,560 = 1,181,696 bytes.
        std::int64_t most = 0;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, &sample,
                         [&] { most = std::max(most, rig.hub.unsentTo(QStringLiteral("reader"))); });
        sample.start(1);
        // The loop does not wait between frames, so the sender offers the whole transfer at once.
        // Holding it back is left to the hub.
        for (int i = 0; i < kFrames; ++i) {
            if (isText(c.kind, i))
                sender->send(LanMessage{.id = QString::number(i), .type = LanMessageType::rpcStreamChunk,
                                        .fromId = QStringLiteral("sender"), .content = QString::fromLatin1(chunk(i)),
                                        .toDeviceId = QStringLiteral("reader")});
            else
                sender->socket.sendBinaryMessage(
                    encodeBinaryChunkFrame(QStringLiteral("reader"), QStringLiteral("r"), chunk(i), i == kFrames - 1));
        }
        // What is sent to the sender reaches it while it is held.
        int asked = 0;
        // The count is also the message's id and is raised before the send, so it equals the
        // number of requests sent when the timer is stopped.
        QTimer ask;
        QObject::connect(&ask, &QTimer::timeout, &ask, [&] {
            mate->send(LanMessage{.id = QString::number(++asked), .type = LanMessageType::rpcRequest,
                                  .fromId = QStringLiteral("mate"), .content = QStringLiteral("ask"),
                                  .toDeviceId = QStringLiteral("sender")});
        });
        ask.start(50);
        // Counts the requests that reached the sender. Nothing replies to them here; arriving is
        // what is tested.
        const auto answered = [&] { return int(sender->ofType(LanMessageType::rpcRequest).size()); };
        // Another pair talks all along.
        int said = 0;
        QTimer talk;
        QObject::connect(&talk, &QTimer::timeout, &talk, [&] {
            talker->send(LanMessage{.id = QString::number(++said), .type = LanMessageType::text,
                                    .fromId = QStringLiteral("talker"), .content = QStringLiteral("hi"),
                                    .topic = QStringLiteral("u")});
        });
        talk.start(50);
        const auto heard = [&] { return int(listener->ofType(LanMessageType::text).size()); };
        // The chunks' texts are the only long ones it gets.
        const auto received = [&] {
            // A text chunk is longer than kChunk because the message's fields come on top of its
            // 65,536 characters, while the hub's notices stay below that. The binary frames are
            // counted without a look at their size.
            const std::vector<QByteArray> texts = reader.binaryMessages(0x1);
            return int(reader.binaryMessages(0x2).size()) +
                   int(std::count_if(texts.begin(), texts.end(), [](const QByteArray &t) { return t.size() > kChunk; }));
        };
        switch (c.end) {
        case End::Whole: {
            ASSERT_TRUE(test::waitUntil([&] { return received() == kFrames; }, std::chrono::seconds(60))) << received();
            // Each kind is checked in its own order; how text and binary frames lie between one
            // another is not compared.
            const std::vector<QByteArray> frames = reader.binaryMessages(0x2);
            const std::vector<QByteArray> texts = reader.binaryMessages(0x1);
            std::size_t binaries = 0;
            std::size_t chunks = 0;
            for (int i = 0; i < kFrames; ++i) {
                if (isText(c.kind, i)) {
                    while (chunks < texts.size() && texts[chunks].size() <= kChunk) // the hub's own
                        ++chunks;
                    ASSERT_LT(chunks, texts.size()) << i;
                    // The id was set from the index, so it proves the order even where two chunks
                    // hold the same letter, as 0 and 26 do.
                    const LanMessage m = LanMessage::fromText(texts[chunks++]);
                    ASSERT_EQ(m.id, QString::number(i));
                    ASSERT_EQ(m.content, QString::fromLatin1(chunk(i))) << i;
                    continue;
                }
                ASSERT_LT(binaries, frames.size()) << i;
                const std::optional<BinaryChunkEvent> e = decodeBinaryChunkFrame(frames[binaries++]);
                ASSERT_TRUE(e) << i;
                ASSERT_EQ(e->payload(), chunk(i)) << i;
            }
            EXPECT_TRUE(listed(rig.hub, QStringLiteral("reader")));
            break;
        }
        case End::ReadsNothing:
            // The limit is 3 seconds without reading; the longer wait leaves room for a slow
            // machine.
            EXPECT_TRUE(test::waitUntil([&] { return !listed(rig.hub, QStringLiteral("reader")); },
                                        std::chrono::seconds(30)));
            break;
        case End::SenderLeaves:
            // 64 chunks, 4 MiB, have arrived: four times what the hub may hold, yet only an eighth
            // of the transfer, so the sender leaves well before the end.
            ASSERT_TRUE(test::waitUntil([&] { return received() >= kFrames / 8; }, std::chrono::seconds(30)));
            sender->socket.abort();
            EXPECT_TRUE(test::waitUntil([&] { return !listed(rig.hub, QStringLiteral("sender")); }));
            // The loss of the sender ends the transfer but must not cost the reader its
            // connection.
            EXPECT_TRUE(listed(rig.hub, QStringLiteral("reader")));
            break;
        case End::ReaderLeaves:
            ASSERT_TRUE(test::waitUntil([&] { return received() >= kFrames / 8; }, std::chrono::seconds(30)));
            // The timer goes first, so that it does not read from the aborted socket.
            reader.drip.stop();
            reader.socket.abort();
            EXPECT_TRUE(test::waitUntil([&] { return !listed(rig.hub, QStringLiteral("reader")); }));
            break;
        }
        // A text frame is its chunk and the message's fields.
        EXPECT_LE(most, kBound + 2 * (kChunk + 1024));
        // The talk went on meanwhile.
        talk.stop();
        // Both timers stop before the comparison, or the counts would keep running ahead of what
        // has arrived. The waits then let the messages under way come in.
        ask.stop();
        EXPECT_TRUE(test::waitUntil([&] { return heard() == said; })) << heard() << " of " << said;
        // Guards the check above against passing with nothing said. More than five messages at 50
        // ms each means that the pair talked for over a quarter of a second.
        EXPECT_GT(said, 5);
        // The sender is gone in this case, so neither its requests nor its further messages can be
        // checked.
        if (c.end == End::SenderLeaves)
            continue;
        EXPECT_TRUE(test::waitUntil([&] { return answered() == asked; })) << answered() << " of " << asked;
        // The sender is read again.
        EXPECT_TRUE(listed(rig.hub, QStringLiteral("sender")));
        // The mate has had no text message so far, since the chunks were addressed to the reader
        // and have another type. One text is therefore proof that the hub reads the sender again.
        sender->send(LanMessage{.id = QStringLiteral("after"), .type = LanMessageType::text,
                                .fromId = QStringLiteral("sender"), .content = QStringLiteral("after"),
                                .topic = QStringLiteral("t")});
        EXPECT_TRUE(test::waitUntil([&] { return !mate->ofType(LanMessageType::text).empty(); }));
    }
}

TEST(LanHubPeerBounds, HttpRequestsTooLargeSilentOrSlowAreCutOffAndAWellBehavedOneIsAnswered) {
    // A request may have 1 MiB and a connection may idle for 2 seconds. Both are small enough for
    // the cases to reach them quickly.
    const LanPeerLimits limits{.requestBytes = 1 << 20, .idleTime = std::chrono::seconds(2)};
    struct Case {
        const char *name;
        QByteArray head;
        QByteArray body;    // sent again and again until the connection ends
        // Ten bytes come in every 2 seconds, so the peer is at no time silent for that long. A
        // limit that started afresh with each byte would not stop it.
        bool byteByByte;    // the head a byte every 200 ms
        bool answered413;   // else closed without an answer
    };
    // The 24 digits of the second length exceed what 64 bits can hold (20 digits). The chunked
    // body declares no length at all: each piece carries 0x10000 = 65,536 bytes, so 16 of them
    // reach the bound. An empty head and body make a peer that says nothing.
    const Case cases[] = {
        {"a huge declared length", "POST /upload HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999\r\n\r\n", "x", false,
         true},
        {"a length past 64 bits", "POST /upload HTTP/1.1\r\nHost: h\r\nContent-Length: 999999999999999999999999\r\n\r\n",
         "x", false, true},
        {"a chunked body that never ends", "POST /upload HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n",
         "10000\r\n" + QByteArray(0x10000, 'y') + "\r\n", false, true},
        {"nothing at all", "", "", false, false},
        {"a head a byte at a time", "GET /api/devices/online HTTP/1.1\r\nHost: h\r\nX-Slow: " + QByteArray(200, 's') +
                                        "\r\n\r\n",
         "", true, false},
    };
    // One hub serves all the cases and the well-behaved peer after them, so whatever a bad peer
    // left behind would show there.
    PeerBoundsRig rig(limits);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawKeyedPeer peer(rig.port(), rig.psk());
        ASSERT_TRUE(peer.encrypted());
        if (c.byteByByte) {
            QTimer drip;
            qsizetype at = 0;
            QObject::connect(&drip, &QTimer::timeout, &drip, [&] {
                // The head has 255 bytes and would take 51 seconds at this pace, while the wait
                // lasts 20. A connection that the hub does not cut fails the test.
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
                // Keeps at most about 1 MiB waiting on this side. Without this the endless body
                // would pile up in the test's memory once the hub stops reading.
                if (!c.body.isEmpty() && !peer.closed && peer.socket.bytesToWrite() < (1 << 20))
                    peer.socket.write(c.body);
            });
            feed.start(1);
            EXPECT_TRUE(test::waitUntil([&] { return peer.closed; }, std::chrono::seconds(20)));
        }
        // Requests that are too large get an answer that says so; silent or slow ones are closed
        // without a byte.
        if (c.answered413)
            EXPECT_TRUE(peer.got.startsWith("HTTP/1.1 413")) << peer.got.left(200).toStdString();
        else
            EXPECT_TRUE(peer.got.isEmpty()) << peer.got.left(200).toStdString();
    }
    // A well-behaved request is answered, and its connection stays for the next one; an upload
    // is answered whole, and closes its connection after the answer.
    RawKeyedPeer good(rig.port(), rig.psk());
    ASSERT_TRUE(good.encrypted());
    good.socket.write("GET /api/devices/online HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return good.got.contains("{\"devices\":"); }));
    EXPECT_TRUE(good.got.startsWith("HTTP/1.1 200"));
    // Emptied so that the next check of the first bytes looks at the second answer. That one comes
    // over the same connection, which shows that it was kept.
    good.got.clear();
    // Half of the bound of 1 MiB, so this upload must be accepted.
    const QByteArray body(512 * 1024, 'u');
    good.socket.write("POST /upload HTTP/1.1\r\nHost: h\r\nX-File-Name: ok.bin\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(test::waitUntil([&] { return good.got.contains("fileId"); }));
    EXPECT_TRUE(good.got.startsWith("HTTP/1.1 200"));
}

// The body in chunks of odd sizes, one with an extension; with `last`, its end.
QByteArray chunkedBody(const QByteArray &body, bool last) {
    QByteArray out;
    // The sizes run 1, 1004, 4013, 13040 and so on, so chunk borders fall at odd places in the
    // reader's buffers. `at` moves on by the size just sent before `n` grows.
    for (qsizetype at = 0, n = 1; at < body.size(); at += n, n = n * 3 + 1001) {
        // The last chunk is cut to what is left, so the sizes add up to the body. An empty body
        // gives no chunk.
        n = std::min(n, body.size() - at);
        out += QByteArray::number(n, 16) + (at == 0 ? ";name=v" : "") + "\r\n" + body.mid(at, n) + "\r\n";
    }
    // The end is a chunk of size zero, here followed by a trailer field that the receiver has to
    // read past. Without it the body stops at a chunk border, and the output of a second call can
    // follow.
    return last ? out + "0\r\nX-Trailer: t\r\n\r\n" : out;
}

// An upload's body, of a declared length or in chunks, goes to a file beside its place as it
// comes, never to its final name before it is whole; one left midway leaves nothing, one that
// ends is in place and answered; one in chunks past the bound, or with a broken chunk, leaves
// nothing either.
TEST(LanHubPeerBounds, AnUploadIsWrittenAsItComesAndOneLeftMidwayLeavesNoFile) {
    enum class End { Whole, Leaves, PastTheBound, BrokenChunk };
    struct Case {
        const char *name;
        bool toToken; // else into the hub's file cache
        End end;
        bool chunked = false;
    };
    const Case cases[] = {{"a token upload that ends", true, End::Whole},
                          {"a token upload left midway", true, End::Leaves},
                          {"a cache upload that ends", false, End::Whole},
                          {"a cache upload left midway", false, End::Leaves},
                          {"a token upload in chunks that ends", true, End::Whole, true},
                          {"a token upload in chunks left midway", true, End::Leaves, true},
                          {"a cache upload in chunks that ends", false, End::Whole, true},
                          {"a cache upload in chunks left midway", false, End::Leaves, true},
                          {"a token upload in chunks past the bound", true, End::PastTheBound, true},
                          {"a cache upload in chunks past the bound", false, End::PastTheBound, true},
                          {"a token upload with a broken chunk", true, End::BrokenChunk, true}};
    constexpr qsizetype kBody = 8 << 20;
    QByteArray body(kBody, Qt::Uninitialized);
    // The pattern repeats every 256 bytes but shifts by one every 4096, so a block lost or written
    // twice changes the content: byte 0 is 0, byte 4096 is 28,673 modulo 256 = 1.
    for (qsizetype i = 0; i < kBody; ++i)
        body[i] = char(i * 7 + i / 4096);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LanPeerLimits limits;
        // The bound becomes 6 MiB: the first 4 MiB are accepted and the second half goes past it.
        // In chunks no length is declared, so the hub can find this out only while the body comes.
        if (c.end == End::PastTheBound)
            limits.requestBytes = kBody * 3 / 4;
        PeerBoundsRig rig(limits);
        FileTransferTokenManager tokens(rig.clock);
        rig.hub.setFileTransferTokens(&tokens);
        QTemporaryDir shared;
        const QString target = shared.filePath(QStringLiteral("video.bin"));
        // The part file lies in the folder of the final file: beside the target for a token, in
        // the cache folder otherwise.
        const QString folder = c.toToken ? shared.path() : *rig.hub.fileCache().cacheDir();
        const QByteArray path = c.toToken ? "/file-upload?token=" + tokens.issue(target, QStringLiteral("upload")).token.toUtf8()
                                          : QByteArrayLiteral("/upload");
        // Part files have names that start with a dot, so they are found only with QDir::Hidden.
        const auto parts = [&] { return QDir(folder).entryInfoList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden); };
        // The later checks compare with this list and do not assume that the folder was empty.
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

        RawKeyedPeer peer(rig.port(), rig.psk());
        ASSERT_TRUE(peer.encrypted());
        const QByteArray framing = c.chunked ? QByteArray("Transfer-Encoding: chunked")
                                             : "Content-Length: " + QByteArray::number(kBody);
        // Sends the head and the first 4 MiB, then waits, so that the state midway can be looked
        // at.
        peer.socket.write("POST " + path + " HTTP/1.1\r\nHost: h\r\nX-File-Name: video.bin\r\n" + framing + "\r\n\r\n" +
                          (c.chunked ? chunkedBody(body.left(kBody / 2), false) : body.left(kBody / 2)));
        // Half of it is in a file already (but what the file buffers), and nothing is under a
        // final name.
        ASSERT_TRUE(test::waitUntil([&] { return parts().size() == 1 && parts()[0].size() >= kBody / 2 - 64 * 1024; },
                                    std::chrono::seconds(20)))
            << (parts().isEmpty() ? -1 : parts()[0].size());
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), before.size() + 1); // the part alone
        if (c.end != End::Whole) {
            // The broken chunk announces 0x10 = 16 bytes but 40 follow, so the line end is missing
            // where the chunk should close.
            if (c.end == End::Leaves)
                peer.socket.abort();
            else if (c.end == End::BrokenChunk)
                peer.socket.write("10\r\n" + QByteArray(40, 'z') + "\r\n");
            else
                peer.socket.write(chunkedBody(body.mid(kBody / 2), true));
            EXPECT_TRUE(test::waitUntil([&] { return parts().isEmpty(); }, std::chrono::seconds(20)));
            // The folder is as it was before: neither the part nor a file under the final name is
            // left.
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
            // The peer that left aborted its own connection, so there is no answer to look at. The
            // others must be told why before they are closed.
            if (c.end != End::Leaves) {
                ASSERT_TRUE(test::waitUntil([&] { return peer.closed; }, std::chrono::seconds(20)));
                EXPECT_TRUE(peer.got.startsWith(c.end == End::BrokenChunk ? "HTTP/1.1 400" : "HTTP/1.1 413"))
                    << peer.got.left(200).toStdString();
            }
            continue;
        }
        peer.socket.write(c.chunked ? chunkedBody(body.mid(kBody / 2), true) : body.mid(kBody / 2));
        ASSERT_TRUE(test::waitUntil([&] { return peer.closed; }, std::chrono::seconds(20)));
        EXPECT_TRUE(peer.got.startsWith("HTTP/1.1 200")) << peer.got.left(200).toStdString();
        EXPECT_TRUE(parts().isEmpty());
        QString stored = target;
        if (!c.toToken) {
            // The cache picks the name itself, so the file is found through the id in the answer's
            // JSON body and the metadata kept for it.
            const qsizetype at = peer.got.indexOf("\r\n\r\n");
            const Json answer = parseOutsideJson(peer.got.mid(at + 4).toStdString());
            const auto meta = rig.hub.fileCache().getMetadata(QString::fromStdString(answer["fileId"].get<std::string>()));
            ASSERT_TRUE(meta);
            EXPECT_EQ(meta->fileSize, kBody);
            // The hash the hub stored must match one taken over the body that was sent, in chunks
            // or not.
            EXPECT_EQ(meta->sha256, QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
            stored = meta->filePath;
        }
        QFile f(stored);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Compared inside EXPECT_TRUE, so that a mismatch does not print 8 MiB twice.
        EXPECT_TRUE(f.readAll() == body);
    }
}

TEST(LanHubPeerBounds, MalformedMessagesAreDroppedAndTheSenderGoesOnBeingServed) {
    // `depth` openings and then as many closings, which a parser that recurses once for each level
    // could not follow without exhausting its stack.
    const auto deep = [](qsizetype depth, const QString &open, const QString &close) {
        return open.repeated(depth) + close.repeated(depth);
    };
    struct Case {
        const char *name;
        QString text;
        // Here the nesting sits inside a JSON string, so the message itself is flat and valid, and
        // the hub has no cause to drop it.
        bool passedOn = false; // a message the hub reads and relays as it is
    };
    // 18446744073709551616 is 2 to the power of 64, one more than an unsigned 64-bit integer can
    // hold; 1e300 and 1e30 are far beyond it. The cases with a wrong type are valid JSON, so the
    // parser alone does not reject them.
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
        // The mark follows the bad message on the same connection, which keeps its order. Once the
        // reader has the mark, the hub has dealt with what came before it, so the count below
        // needs no waiting time.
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
    // Goes out in frames of 1 MiB, so the hub has to add up the fragments to notice that the
    // message is one byte too long.
    big->socket.setOutgoingFrameSize(1 << 20);
    big->socket.sendTextMessage(QString(int(kLanMaxMessageBytes) + 1, QLatin1Char('x')));
    EXPECT_TRUE(test::waitUntil([&] { return big->closed; }, std::chrono::seconds(30)));
    // The sender's connection is another one and must not have suffered.
    sender->send(LanMessage{.id = QStringLiteral("after"), .type = LanMessageType::toolCallResult,
                            .fromId = QStringLiteral("sender"), .content = QStringLiteral("mark")});
    EXPECT_TRUE(test::waitUntil([&] { return int(reader->ofType(LanMessageType::toolCallResult).size()) == marks + 1; }));
}

// Connections with the key are bounded: past the bound the oldest idle one (a WebSocket that
// named no device, an HTTP connection between requests) makes way; with none idle the
// newcomer is closed and the devices stay.
TEST(LanHubPeerBounds, PastTheBoundOfKeyedConnectionsTheOldestIdleMakesWayAndNamedDevicesStay) {
    PeerBoundsRig rig({.connections = 4});
    // An empty name leaves the WebSocket without a device, which makes it count as idle. The
    // checks are EXPECT and not ASSERT because the lambda returns a value, which the latter does
    // not allow.
    const auto device = [&](const QString &name) {
        auto peer = std::make_unique<HubTestPeer>(rig.port(), rig.psk());
        EXPECT_TRUE(peer->connected()) << name.toStdString();
        if (!name.isEmpty()) {
            peer->hello(name, QStringLiteral("t"));
            EXPECT_TRUE(test::waitUntil([&] { return listed(rig.hub, name); })) << name.toStdString();
        }
        return peer;
    };
    auto a = device(QStringLiteral("a"));
    auto b = device(QStringLiteral("b"));
    auto unnamed = device(QString());
    // Has the key but sends no request, so it holds the fourth and last place as an idle HTTP
    // connection.
    RawKeyedPeer http(rig.port(), rig.psk());
    ASSERT_TRUE(http.encrypted());
    // The hub counts a, b and the unnamed WebSocket; the HTTP connection is not among its clients.
    // From here on each newcomer is one too many.
    ASSERT_TRUE(test::waitUntil([&] { return rig.hub.clients().size() == 3; }));

    auto d = device(QStringLiteral("d")); // the unnamed WebSocket is the oldest idle one
    EXPECT_TRUE(test::waitUntil([&] { return unnamed->closed; }));
    EXPECT_FALSE(http.closed);
    auto e = device(QStringLiteral("e")); // then the HTTP connection
    EXPECT_TRUE(test::waitUntil([&] { return http.closed; }));

    // Not asserted to be connected, because being closed is what it is here for. The four places
    // now belong to named devices.
    auto f = std::make_unique<HubTestPeer>(rig.port(), rig.psk()); // four devices: none makes way
    EXPECT_TRUE(test::waitUntil([&] { return f->closed; }));
    for (const char *name : {"a", "b", "d", "e"})
        EXPECT_TRUE(listed(rig.hub, QString::fromLatin1(name))) << name;
    EXPECT_FALSE(a->closed || b->closed || d->closed || e->closed);
    b.reset(); // a place is free again
    // The place is free only once the hub has noticed that the device left. A newcomer before that
    // would be closed like the one above.
    ASSERT_TRUE(test::waitUntil([&] { return !listed(rig.hub, QStringLiteral("b")); }));
    auto g = device(QStringLiteral("g"));
    EXPECT_FALSE(g->closed);
}

// Downloads go out as the peer reads them: one left midway ends there (the hub goes on and the
// file is closed), and a file that grows meanwhile is sent at the length its answer gave.
TEST(LanHubPeerBounds, ADownloadLeftMidwayEndsThereAndAGrowingFileIsSentAtItsDeclaredLength) {
    PeerBoundsRig rig(LanPeerLimits{});
    FileTransferTokenManager tokens(rig.clock);
    rig.hub.setFileTransferTokens(&tokens);
    QTemporaryDir shared;
    const QString path = shared.filePath(QStringLiteral("video.bin"));
    constexpr qsizetype kSize = 16 << 20;
    // The file is closed at the end of the lambda, so its bytes are written out before a download
    // begins.
    const auto fill = [&](QIODevice::OpenMode mode, qsizetype bytes, char c) {
        QFile f(path);
        ASSERT_TRUE(f.open(mode));
        f.write(QByteArray(bytes, c));
    };
    fill(QIODevice::WriteOnly, kSize, 'g');
    // Counts this process's descriptors that point at the file. The hub runs in the same process,
    // so a file it forgot to close is among them.
    const auto opened = [&] {
        int n = 0;
        for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            n += fd.symLinkTarget() == path;
        return n;
    };
    const auto ask = [&](RawKeyedPeer &peer, bool ranged) {
        peer.socket.write("GET /file-download?token=" + tokens.issue(path, QStringLiteral("download")).token.toUtf8() +
                          " HTTP/1.1\r\nHost: h\r\n" + (ranged ? QByteArray("Range: bytes=5-\r\n") : QByteArray()) +
                          "\r\n");
    };
    for (const bool ranged : {false, true}) {
        SCOPED_TRACE(ranged ? "a range" : "the whole file");
        for (int i = 0; i < 3; ++i) { // left midway
            RawKeyedPeer peer(rig.port(), rig.psk());
            ASSERT_TRUE(peer.encrypted());
            peer.readSlowly(64 * 1024);
            ask(peer, ranged);
            // More than 1 MiB of the 16 has come, so the hub is in the middle of sending and has
            // the file open when the peer goes.
            ASSERT_TRUE(test::waitUntil([&] { return peer.got.size() > (1 << 20); }));
            peer.drip.stop();
            peer.socket.abort();
        }
        EXPECT_TRUE(test::waitUntil([&] { return opened() == 0; }));

        RawKeyedPeer peer(rig.port(), rig.psk()); // the file grows once its answer began
        ASSERT_TRUE(peer.encrypted());
        peer.readSlowly(128 * 1024);
        ask(peer, ranged);
        // The head is here, so the length has been declared; the file grows only after that.
        // Reading slowly keeps the download running meanwhile.
        ASSERT_TRUE(test::waitUntil([&] { return peer.got.contains("\r\n\r\n"); }));
        fill(QIODevice::Append, 1 << 20, 'x');
        ASSERT_TRUE(test::waitUntil([&] { return peer.closed; }, std::chrono::seconds(30)));
        peer.got += peer.socket.readAll(); // what its socket still held
        const qsizetype at = peer.got.indexOf("\r\n\r\n") + 4;
        // The range starts at offset 5, so it has 16,777,216 - 5 = 16,777,211 bytes.
        const qint64 declared = ranged ? kSize - 5 : kSize;
        EXPECT_TRUE(peer.got.contains("Content-Length: " + QByteArray::number(declared) + "\r\n"))
            << peer.got.left(at).toStdString();
        EXPECT_EQ(peer.got.size() - at, declared);
        // The bytes added to the file are 'x' and the original ones 'g', so a single 'x' would
        // mean that the hub sent past its declared length.
        EXPECT_EQ(peer.got.mid(at).count('x'), 0);
        // Back to the original size for the next round, since opening it this way empties the file
        // first.
        fill(QIODevice::WriteOnly, kSize, 'g');
    }
}

// Many uploads at once each go to their own file whole.
TEST(LanHubPeerBounds, SixteenUploadsAtOnceEachEndWhole) {
    PeerBoundsRig rig(LanPeerLimits{});
    FileTransferTokenManager tokens(rig.clock);
    rig.hub.setFileTransferTokens(&tokens);
    QTemporaryDir shared;
    std::vector<std::unique_ptr<RawKeyedPeer>> peers;
    for (int i = 0; i < 16; ++i) {
        peers.push_back(std::make_unique<RawKeyedPeer>(rig.port(), rig.psk()));
        ASSERT_TRUE(peers.back()->encrypted());
        const QString path = shared.filePath(QStringLiteral("f%1.bin").arg(i));
        // The even ones go to a named file through a token, the odd ones to the cache, so both
        // ways of storing run side by side.
        const QByteArray target =
            i % 2 ? "/upload" : "/file-upload?token=" + tokens.issue(path, QStringLiteral("upload")).token.toUtf8();
        // Each upload has a letter of its own, 'a' to 'p', so bytes that went to the wrong file
        // would show.
        const QByteArray body(4 << 20, char('a' + i));
        peers.back()->socket.write("POST " + target + " HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                                   QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    // Waiting starts after the sixteenth request is out, so the uploads overlap. For the odd ones
    // the status alone is checked.
    for (int i = 0; i < 16; ++i) {
        RawKeyedPeer &p = *peers[std::size_t(i)];
        ASSERT_TRUE(test::waitUntil([&] { return p.closed; }, std::chrono::seconds(30))) << i;
        EXPECT_TRUE(p.got.startsWith("HTTP/1.1 200")) << i;
        if (i % 2 == 0) {
            EXPECT_TRUE(readAll(shared.filePath(QStringLiteral("f%1.bin").arg(i))) == QByteArray(4 << 20, char('a' + i)))
                << i;
        }
    }
    EXPECT_TRUE(QDir(shared.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden).isEmpty());
}

namespace {

// The first record a keyed client sends: its ClientHello, caught by a plain listener.
QByteArray clientHelloRecord() {
    QTcpServer catcher;
    if (!catcher.listen(QHostAddress::LocalHost, 0))
        return {};
    QSslSocket client;
    // The same configuration that real peers use, so the captured record is one the hub accepts as
    // the start of a handshake.
    client.setSslConfiguration(lanTlsConfiguration());
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), catcher.serverPort());
    if (!test::waitUntil([&] { return catcher.hasPendingConnections(); }))
        return {};
    // The server is this socket's parent and would delete it too. Declared later, it is deleted
    // first and thereby leaves its parent, so it is not deleted twice.
    std::unique_ptr<QTcpSocket> seen(catcher.nextPendingConnection());
    QByteArray got;
    // A TLS record starts with five bytes, the last two of which give the length of the rest, high
    // byte first: 0x02 0x00 means 512 more, 517 in all. The length is looked at only once those
    // five are there.
    const auto whole = [&] { return got.size() >= 5 && got.size() >= 5 + ((quint8(got[3]) << 8) | quint8(got[4])); };
    if (!test::waitUntil([&] {
            got += seen->readAll();
            return whole();
        }))
        return {};
    client.abort();
    // Cuts off whatever came after the first record. An empty result stands for failure, which the
    // caller checks.
    return got.left(5 + ((quint8(got[3]) << 8) | quint8(got[4])));
}

// The status, a header and the body of an answer received whole.
struct HttpAnswer {
    explicit HttpAnswer(const QByteArray &got) {
        // Without a blank line the answer is not whole: the lines are empty then, the status is 0
        // and the body is empty.
        const qsizetype end = got.indexOf("\r\n\r\n");
        const QList<QByteArray> lines = got.left(std::max<qsizetype>(end, 0)).split('\n');
        // value() gives an empty entry where there is none, so a malformed first line yields
        // status 0 and no access out of range.
        status = lines.value(0).split(' ').value(1).toInt();
        // Splitting at the line feed leaves a carriage return at the end of each line, which
        // trimmed() takes off. Names are stored in lower case.
        for (const QByteArray &line : lines.mid(1))
            if (const qsizetype colon = line.indexOf(':'); colon > 0)
                fields.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        body = end < 0 ? QByteArray() : got.mid(end + 4);
    }
    // `name` has to be given in lower case. The first field of that name counts; a missing one
    // gives an empty value.
    QByteArray header(const QByteArray &name) const {
        for (const auto &[k, v] : fields)
            if (k == name)
                return v;
        return {};
    }
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> fields;
    QByteArray body;
};

} // namespace

// A peer that leaves at any step of its handshake, or right after it, leaves nothing pending
// behind, and a device with the key is served afterwards.
TEST(LanHubPeerBounds, APeerThatLeavesAtAnyStepOfItsHandshakeLeavesNothingBehind) {
    PeerBoundsRig rig(LanPeerLimits{});
    const QByteArray hello = clientHelloRecord();
    ASSERT_GT(hello.size(), 5);
    // The first three steps replay the captured bytes over plain TCP, since a TLS socket could not
    // be stopped inside its first message. The others need a real TLS client.
    enum class Step { HalfHello, WholeHello, ServerAnswered, InItsKeyProof, WrongKey, RightAfter, HalfUpgrade };
    struct Case {
        const char *name;
        Step step;
    };
    const Case cases[] = {{"after half its ClientHello", Step::HalfHello},
                          {"after its whole ClientHello", Step::WholeHello},
                          {"once the hub answered its ClientHello", Step::ServerAnswered},
                          {"while it proves the key", Step::InItsKeyProof},
                          {"after it proved a wrong key", Step::WrongKey},
                          {"right after its handshake", Step::RightAfter},
                          {"during its upgrade to a WebSocket", Step::HalfUpgrade}};
    // Nothing is left when no connection is counted as silent, none as in its handshake, and no
    // client is known.
    const auto settled = [&] {
        const auto pending = rig.hub.pendingHandshakes();
        return pending.silent == 0 && pending.handshaking == 0 && rig.hub.clients().empty();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated, so that something that stays behind after a departure has several chances to
        // show.
        for (int round = 0; round < 4; ++round) {
            if (c.step == Step::HalfHello || c.step == Step::WholeHello || c.step == Step::ServerAnswered) {
                QTcpSocket raw;
                raw.connectToHost(QHostAddress::LocalHost, rig.port());
                ASSERT_TRUE(raw.waitForConnected(5000));
                raw.write(c.step == Step::HalfHello ? hello.left(hello.size() / 2) : hello);
                raw.flush();
                // Leaving before the hub has taken notice would test nothing. Either its answer
                // has arrived here, or it counts this connection as being in its handshake.
                if (c.step == Step::ServerAnswered)
                    ASSERT_TRUE(test::waitUntil([&] { return raw.bytesAvailable() > 0; }));
                else
                    ASSERT_TRUE(test::waitUntil([&] { return rig.hub.pendingHandshakes().handshaking == 1; }));
                raw.abort();
            } else {
                QSslSocket tls;
                tls.setSslConfiguration(lanTlsConfiguration());
                // The wrong key is well formed but not the hub's, so the handshake gets as far as
                // the proof and fails there.
                const QByteArray psk = c.step == Step::WrongKey ? lanPreSharedKey(lanTestKey()) : rig.psk();
                bool proving = false;
                QObject::connect(&tls, &QSslSocket::preSharedKeyAuthenticationRequired, &tls,
                                 [&](QSslPreSharedKeyAuthenticator *a) {
                                     proving = true;
                                     // In that step the question for the key is noted and left
                                     // unanswered, and the peer goes at this point.
                                     if (c.step != Step::InItsKeyProof)
                                         answerLanPsk(a, psk, false);
                                 });
                tls.connectToHostEncrypted(QStringLiteral("127.0.0.1"), rig.port());
                if (c.step == Step::InItsKeyProof) {
                    ASSERT_TRUE(test::waitUntil([&] { return proving; }));
                } else if (c.step == Step::WrongKey) {
                    ASSERT_TRUE(test::waitUntil([&] { return tls.state() == QAbstractSocket::UnconnectedState; }));
                } else {
                    ASSERT_TRUE(test::waitUntil([&] { return tls.isEncrypted(); }));
                    if (c.step == Step::HalfUpgrade) {
                        // The blank line that ends the head is missing, so the hub keeps waiting
                        // for the rest of the request when the peer leaves.
                        tls.write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n");
                        tls.flush();
                        // Waits until the encrypted bytes have left this socket, as abort() would
                        // throw away what is still buffered.
                        ASSERT_TRUE(test::waitUntil([&] { return tls.encryptedBytesToWrite() == 0; }));
                    }
                }
                tls.abort();
            }
            // Also prepares the next round, which waits for exactly one handshake and so has to
            // start from none.
            EXPECT_TRUE(test::waitUntil(settled, std::chrono::seconds(10))) << round;
        }
    }
    HubTestPeer good(rig.port(), rig.psk());
    ASSERT_TRUE(good.connected());
    good.hello(QStringLiteral("good"), QStringLiteral("t"));
    EXPECT_TRUE(test::waitUntil([&] { return listed(rig.hub, QStringLiteral("good")); }));
}

// A file that changes size while it is downloaded, or between a download and its resumption:
// one that shrinks midway cuts the connection short of its declared length (never padded or
// left hanging); a resumed range answers for the file as it is now.
TEST(LanHubPeerBounds, AFileThatChangesSizeDuringOrBetweenItsDownloadsIsAnsweredAsItIsNow) {
    PeerBoundsRig rig(LanPeerLimits{});
    FileTransferTokenManager tokens(rig.clock);
    rig.hub.setFileTransferTokens(&tokens);
    QTemporaryDir shared;
    const QString path = shared.filePath(QStringLiteral("video.bin"));
    constexpr qsizetype kSize = 16 << 20;
    const auto fill = [&](qsizetype bytes, char c) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, c));
    };
    const auto ask = [&](RawKeyedPeer &peer, const QByteArray &range) {
        peer.socket.write("GET /file-download?token=" + tokens.issue(path, QStringLiteral("download")).token.toUtf8() +
                          " HTTP/1.1\r\nHost: h\r\n" + (range.isEmpty() ? QByteArray() : "Range: " + range + "\r\n") +
                          "\r\n");
    };
    // Set up before the transfer, so that it catches what the hub logs when the file ends too
    // early.
    test::LogCapture log;
    { // shrinks to a quarter once its answer began
        fill(kSize, 'g');
        RawKeyedPeer peer(rig.port(), rig.psk());
        ASSERT_TRUE(peer.encrypted());
        peer.readSlowly(128 * 1024);
        ask(peer, {});
        ASSERT_TRUE(test::waitUntil([&] { return peer.got.contains("\r\n\r\n"); }));
        // From 16 MiB to 4 MiB while the peer reads slowly: the hub has declared the old length
        // and finds no bytes for the rest.
        ASSERT_TRUE(QFile::resize(path, kSize / 4));
        ASSERT_TRUE(test::waitUntil([&] { return peer.closed; }, std::chrono::seconds(30)));
        peer.got += peer.socket.readAll();
        const qsizetype at = peer.got.indexOf("\r\n\r\n") + 4;
        EXPECT_TRUE(peer.got.contains("Content-Length: " + QByteArray::number(kSize) + "\r\n"));
        EXPECT_LT(peer.got.size() - at, kSize);
        EXPECT_EQ(peer.got.mid(at).count('g'), peer.got.size() - at); // nothing but the file's bytes
        EXPECT_TRUE(log.contains(QStringLiteral("the file it downloads ended before its length")));
    }
    struct Resumed {
        const char *name;
        qsizetype now; // the file's size at the resumption
        int status;
        QByteArray contentRange;
    };
    const Resumed resumed[] = {
        {"resumed after it shrank below the offset", kSize / 4, 416, "bytes */" + QByteArray::number(kSize / 4)},
        {"resumed after it grew", kSize * 2,
         206, "bytes " + QByteArray::number(kSize / 2) + "-" + QByteArray::number(kSize * 2 - 1) + "/" +
                  QByteArray::number(kSize * 2)},
        {"resumed after it shrank above the offset", kSize * 3 / 4, 206,
         "bytes " + QByteArray::number(kSize / 2) + "-" + QByteArray::number(kSize * 3 / 4 - 1) + "/" +
             QByteArray::number(kSize * 3 / 4)},
    };
    for (const Resumed &r : resumed) {
        SCOPED_TRACE(r.name);
        // Another letter than in the first download, so the body can come only from the file as it
        // is now.
        fill(r.now, 'h');
        RawKeyedPeer peer(rig.port(), rig.psk());
        ASSERT_TRUE(peer.encrypted());
        ask(peer, "bytes=" + QByteArray::number(kSize / 2) + "-");
        ASSERT_TRUE(test::waitUntil([&] { return peer.closed; }, std::chrono::seconds(30)));
        peer.got += peer.socket.readAll();
        const HttpAnswer reply(peer.got);
        EXPECT_EQ(reply.status, r.status) << peer.got.left(300).toStdString();
        EXPECT_EQ(reply.header("content-range"), r.contentRange);
        if (r.status == 206) {
            // From the offset to the present end: 24 MiB for the file that grew, 4 MiB for the one
            // that shrank to 12 MiB.
            EXPECT_EQ(reply.body.size(), r.now - kSize / 2);
            EXPECT_EQ(reply.body.count('h'), reply.body.size());
        }
    }
}

// Uploads and downloads at once, in sizes and in chunks, while one uploader and one downloader
// leave midway: every other one ends whole, and the ones left leave no part file and no file open.
// Then the hub stops while others are under way, leaving nothing behind either, and starts again.
TEST(LanHubPeerBounds, ManyTransfersAtOnceEndWholeWhileOneLeavesAndTheHubStopsCleanly) {
    PeerBoundsRig rig(LanPeerLimits{});
    FileTransferTokenManager tokens(rig.clock);
    rig.hub.setFileTransferTokens(&tokens);
    QTemporaryDir shared;
    constexpr qsizetype kSize = 4 << 20;
    // The source holds letter 25, 'z', and the twelve transfers use 'a' to 'l', so a download
    // cannot be mistaken for an upload's content.
    const auto content = [](int i) { return QByteArray(kSize, char('a' + i)); };
    const QString source = shared.filePath(QStringLiteral("source.bin"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content(25));
    }
    // Counts the open descriptors of whatever lies in the shared folder, part files and the source
    // alike.
    const auto opened = [&] {
        int n = 0;
        for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            n += fd.symLinkTarget().startsWith(shared.path());
        return n;
    };
    const auto parts = [&] { return QDir(shared.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden); };
    // The order matters: begin() turns the index modulo 3 into a kind.
    enum class Kind { Upload, ChunkedUpload, Download };
    struct Transfer {
        Kind kind;
        bool leaves;
        std::unique_ptr<RawKeyedPeer> peer;
        QString path;
    };
    // Starts `count` transfers and leaves the uploads at their first half. With `oneLeaves`,
    // number 3 (an upload) and number 5 (a download) are marked to leave. False means that a peer
    // could not connect.
    const auto begin = [&](std::vector<Transfer> &all, int count, bool oneLeaves) {
        for (int i = 0; i < count; ++i) {
            Transfer t{.kind = Kind(i % 3), .leaves = oneLeaves && (i == 3 || i == 5)};
            t.peer = std::make_unique<RawKeyedPeer>(rig.port(), rig.psk());
            if (!t.peer->encrypted())
                return false;
            if (t.kind == Kind::Download) {
                t.peer->readSlowly(256 * 1024);
                t.peer->socket.write("GET /file-download?token=" +
                                     tokens.issue(source, QStringLiteral("download")).token.toUtf8() +
                                     " HTTP/1.1\r\nHost: h\r\n\r\n");
            } else {
                // The flag is part of the name, which keeps the files of the second batch apart
                // from those of the first.
                t.path = shared.filePath(QStringLiteral("f%1-%2.bin").arg(oneLeaves).arg(i));
                const QByteArray head = "POST /file-upload?token=" +
                                        tokens.issue(t.path, QStringLiteral("upload")).token.toUtf8() +
                                        " HTTP/1.1\r\nHost: h\r\n";
                const QByteArray body = content(i);
                if (t.kind == Kind::Upload)
                    t.peer->socket.write(head + "Content-Length: " + QByteArray::number(kSize) + "\r\n\r\n" +
                                         body.left(kSize / 2));
                else
                    t.peer->socket.write(head + "Transfer-Encoding: chunked\r\n\r\n" + chunkedBody(body.left(kSize / 2), false));
            }
            // Moving the entry moves a pointer; the peer itself stays in place, as its signal
            // handlers require.
            all.push_back(std::move(t));
        }
        return true;
    };
    std::vector<Transfer> transfers;
    ASSERT_TRUE(begin(transfers, 12, true));
    // Every one is under way; then two leave and the uploads send their rest.
    ASSERT_TRUE(test::waitUntil([&] {
        // Of twelve transfers four are downloads, so eight uploads have a part file each. A
        // download counts as under way once more than 1 MiB of its 4 has come.
        return parts().size() == 8 && std::all_of(transfers.begin(), transfers.end(), [](const Transfer &t) {
                   return t.kind != Kind::Download || t.peer->got.size() > (1 << 20);
               });
    }, std::chrono::seconds(30)));
    for (int i = 0; i < int(transfers.size()); ++i) {
        Transfer &t = transfers[std::size_t(i)];
        if (t.leaves) {
            t.peer->drip.stop();
            t.peer->socket.abort();
        } else if (t.kind == Kind::Upload) {
            t.peer->socket.write(content(i).mid(kSize / 2));
        } else if (t.kind == Kind::ChunkedUpload) {
            t.peer->socket.write(chunkedBody(content(i).mid(kSize / 2), true));
        }
    }
    // A second loop, so that the uploads all have their remaining bytes to send before the first
    // wait begins.
    for (int i = 0; i < int(transfers.size()); ++i) {
        Transfer &t = transfers[std::size_t(i)];
        if (t.leaves)
            continue;
        ASSERT_TRUE(test::waitUntil([&] { return t.peer->closed; }, std::chrono::seconds(60))) << i;
        t.peer->got += t.peer->socket.readAll();
        const HttpAnswer answer(t.peer->got);
        EXPECT_EQ(answer.status, 200) << i;
        if (t.kind == Kind::Download)
            EXPECT_TRUE(answer.body == content(25)) << i;
        else
            EXPECT_TRUE(readAll(t.path) == content(i)) << i;
    }
    EXPECT_TRUE(test::waitUntil([&] { return parts().isEmpty() && opened() == 0; })) << parts().join(u' ').toStdString();
    // Number 3 is the upload that left: its final name must not have appeared.
    EXPECT_FALSE(QFileInfo::exists(transfers[3].path));

    // The hub stops with transfers under way.
    std::vector<Transfer> cut;
    ASSERT_TRUE(begin(cut, 6, false));
    // Six transfers hold four uploads, hence four part files. They have sent only half, so none
    // can be complete when the hub stops.
    ASSERT_TRUE(test::waitUntil([&] { return parts().size() == 4; }, std::chrono::seconds(30)));
    test::run(rig.hub.stop());
    EXPECT_TRUE(test::waitUntil([&] { return parts().isEmpty() && opened() == 0; })) << parts().join(u' ').toStdString();
    for (Transfer &t : cut) {
        EXPECT_TRUE(test::waitUntil([&] { return t.peer->closed; })) << int(t.kind);
        if (t.kind != Kind::Download) {
            EXPECT_FALSE(QFileInfo::exists(t.path));
        }
    }
    // Starts on the same object and storage; the peer below asks for the port anew, as it may have
    // changed.
    test::run(rig.hub.start(0, rig.storage.path(), QHostAddress(QHostAddress::LocalHost)));
    HubTestPeer good(rig.port(), rig.psk());
    ASSERT_TRUE(good.connected());
    good.hello(QStringLiteral("good"), QStringLiteral("t"));
    EXPECT_TRUE(test::waitUntil([&] { return listed(rig.hub, QStringLiteral("good")); }));
}

namespace {

// What this process's system calls do from here on, as on a folder without hard links (FAT,
// exFAT): link fails with EPERM, an unnamed file (O_TMPFILE) cannot be made, and renameat2
// fails with `renameError` unless it is 0. Every thread, and never undone: only for a child
// process of the test.
bool withoutHardLinks(int renameError) {
    // O_TMPFILE itself also contains the bit of O_DIRECTORY. Tested with the full value, the
    // filter would hit the plain opening of a folder too.
    constexpr unsigned kUnnamedFile = 020000000; // the kernel's own bit of O_TMPFILE
    // The offset of a system call's argument. Each has 64 bits, of which the filter loads the
    // lower 32, since x86-64 stores them first.
    const auto argument = [](int i) { return unsigned(offsetof(seccomp_data, args) + i * sizeof(std::uint64_t)); };
    const unsigned renamed = renameError ? SECCOMP_RET_ERRNO | unsigned(renameError) : SECCOMP_RET_ALLOW;
    // A jump counts from the instruction after it: number 4 with 5 leads to 10. The system call's
    // number means something only for its architecture, so that is tested first. link and linkat
    // end at 10, renameat2 at 11. openat has its flags in argument 2 and open in argument 1, so
    // they load at 12 and 15; both end at 18 if the bit is set. An instruction added in between
    // shifts the jumps across it.
    std::vector<sock_filter> filter = {
        /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        /* 2 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        /* 3 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_link, 5, 0),
        /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 4, 0),
        /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 4, 0),
        /* 7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 4, 0),
        /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, 6, 0),
        /* 9 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        /* 10 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        /* 11 */ BPF_STMT(BPF_RET | BPF_K, renamed),
        /* 12 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(2)),
        /* 13 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedFile, 4, 0),
        /* 14 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        /* 15 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(1)),
        /* 16 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedFile, 1, 0),
        /* 17 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        /* 18 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
    };
    const sock_fprog program{.len = static_cast<unsigned short>(filter.size()), .filter = filter.data()};
    // A process without privileges may install a filter only after it has given up gaining new
    // ones, so prctl comes first. The TSYNC flag puts the filter on the threads that already run;
    // a result other than 0 means that it did not take hold.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

// Sends a token upload of `body`, the second half only after `between`; the whole answer.
QByteArray tokenUploadOver(PeerBoundsRig &rig, FileTransferTokenManager &tokens, const QString &target, bool overwrite,
                           const QByteArray &body, const std::function<void()> &between = {}) {
    const QString token = tokens.issue(target, QStringLiteral("upload"), overwrite).token;
    RawKeyedPeer peer(rig.port(), rig.psk());
    EXPECT_TRUE(peer.encrypted());
    const QString folder = QFileInfo(target).absolutePath();
    const auto parts = [&] { return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden); };
    // The folder may already hold part files or files that look like them, so the start of this
    // upload shows as one more than before.
    const QStringList partsBefore = parts();
    peer.socket.write("POST /file-upload?token=" + token.toUtf8() + " HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body.left(body.size() / 2));
    // The part file exists when `between` runs, so the upload has already been accepted and what
    // `between` does falls in its middle.
    if (between) {
        EXPECT_TRUE(test::waitUntil([&] { return parts().size() > partsBefore.size(); }, std::chrono::seconds(20)));
        between();
    }
    // The two parts join without a gap for an odd size too: 5 bytes go as 2 and 3.
    peer.socket.write(body.mid(body.size() / 2));
    EXPECT_TRUE(test::waitUntil([&] { return peer.closed; }, std::chrono::seconds(20)));
    return peer.got;
}

QByteArray answerBody(const QByteArray &whole) { return whole.mid(whole.indexOf("\r\n\r\n") + 4); }

void writeFile(const QString &path, const QByteArray &content) {
    // An ASSERT in here ends this function and not the test that called it; the failure is still
    // recorded.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Uploads that must not overwrite take their name without a hard link; here and, in a child of
// this test binary, where link fails as on FAT and renameat2 works, is refused or is missing.
void uploadsTakeTheirNames() {
    PeerBoundsRig rig({});
    FileTransferTokenManager tokens(rig.clock);
    rig.hub.setFileTransferTokens(&tokens);
    QTemporaryDir shared;
    const QByteArray body(256 * 1024, 'n');

    const QString fresh = shared.filePath(QStringLiteral("fresh.bin"));
    // Nothing has this name yet, so the upload must succeed without leave to overwrite.
    const QByteArray stored = tokenUploadOver(rig, tokens, fresh, false, body);
    EXPECT_TRUE(stored.startsWith("HTTP/1.1 200")) << stored.left(300).toStdString();
    EXPECT_EQ(parseOutsideJson(answerBody(stored).toStdString())["bytesWritten"], body.size());
    EXPECT_TRUE(readAll(fresh) == body);

    // A file that came during the upload stays as it is.
    const QString raced = shared.filePath(QStringLiteral("raced.md"));
    // The name is free when the upload begins and taken when it ends, so the hub has to notice at
    // the moment it names the file. The answer carries the system's text for EEXIST, and the other
    // file keeps its content.
    const QByteArray refused =
        tokenUploadOver(rig, tokens, raced, false, body, [&] { writeFile(raced, "the user's own"); });
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 500")) << refused.left(300).toStdString();
    EXPECT_EQ(answerBody(refused), "Write failed: " + QByteArray(std::strerror(EEXIST)));
    EXPECT_EQ(readAll(raced), "the user's own");

    // The same name with leave to overwrite: now the file is replaced.
    const QByteArray replaced = tokenUploadOver(rig, tokens, raced, true, body);
    EXPECT_TRUE(replaced.startsWith("HTTP/1.1 200")) << replaced.left(300).toStdString();
    EXPECT_TRUE(readAll(raced) == body);
    // The listing includes hidden files, so a part file left by the refused upload would show
    // here.
    EXPECT_EQ(QDir(shared.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("fresh.bin"), QStringLiteral("raced.md")}));
}

// Tells a child of this test binary what it is. Its value is the error that renameat2 is to give,
// 0 for none.
constexpr const char *kWithoutLinksVariable = "ZORV_TEST_WITHOUT_HARD_LINKS";

} // namespace

TEST(LanHubPeerBounds, UploadsTakeTheirNameOnFoldersWithoutHardLinksAndNeverOverwrite) {
    // With the variable set this process is the child: it installs the filter, runs the uploads
    // and returns, so it does not reach the code that starts children.
    if (const char *mode = std::getenv(kWithoutLinksVariable)) {
        const int renameError = std::atoi(mode);
        // Installed before the rig is built, so the hub works under it from the start. It cannot
        // be taken off again, which is why this happens in a process of its own.
        ASSERT_TRUE(withoutHardLinks(renameError)) << std::strerror(errno);
        QTemporaryDir scratch;
        const QByteArray a = QFile::encodeName(scratch.filePath(QStringLiteral("a")));
        const QByteArray b = QFile::encodeName(scratch.filePath(QStringLiteral("b")));
        writeFile(scratch.filePath(QStringLiteral("a")), "a");
        // Shows that the filter has taken hold. Otherwise the uploads could pass by means of the
        // very calls they are meant to do without.
        ASSERT_NE(::link(a.constData(), b.constData()), 0);
        ASSERT_EQ(errno, EPERM);
        if (renameError) {
            ASSERT_NE(::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE), 0);
            ASSERT_EQ(errno, renameError);
        }
        return uploadsTakeTheirNames();
    }
    // First in this process, with the system calls as they are; the children follow.
    uploadsTakeTheirNames();
    struct Case {
        const char *name;
        int renameError;
    };
    // (Where the kernel has no renameat2, the C library answers EINVAL as well.)
    for (const Case &c : {Case{"no hard links", 0}, Case{"no hard links nor renameat2 flags", EINVAL}}) {
        SCOPED_TRACE(c.name);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kWithoutLinksVariable), QString::number(c.renameError));
        child.setProcessEnvironment(env);
        // Both output channels come through one, so the reports below show what the child printed
        // on either.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=LanHubPeerBounds.UploadsTakeTheirNameOnFoldersWithoutHardLinksAndNeverOverwrite")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.right(3000).toStdString();
        // An exit code of 0 is not enough: a filter that matches no test also ends with success.
        // This line proves that one test ran, which would fail if the test were renamed but not
        // the filter above.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.right(3000).toStdString();
    }
}

namespace {

// Its times an hour back (of a link itself, not what it points at).
void makeOld(const QString &path) {
    // The first entry is the access time, the second the time of change. The system's real clock
    // is used, as file times are set by it and not by the rig's clock.
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
}

} // namespace

// A part file a crash left is removed when an upload to its folder begins; the part of an upload
// under way, and files, folders and links that only look like part files, stay.
TEST(LanHubPeerBounds, PartFilesLeftByACrashAreRemovedWhenAnUploadToTheirFolderBegins) {
    PeerBoundsRig rig({});
    FileTransferTokenManager tokens(rig.clock);
    rig.hub.setFileTransferTokens(&tokens);
    QTemporaryDir shared;
    QTemporaryDir outside;
    const QDir folder(shared.path());
    const auto parts = [&] { return folder.entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden); };

    // An upload under way whose part has not changed for an hour.
    const QByteArray body(512 * 1024, 'l');
    const QString liveTarget = folder.filePath(QStringLiteral("live.bin"));
    RawKeyedPeer live(rig.port(), rig.psk());
    ASSERT_TRUE(live.encrypted());
    live.socket.write("POST /file-upload?token=" + tokens.issue(liveTarget, QStringLiteral("upload")).token.toUtf8() +
                      " HTTP/1.1\r\nHost: h\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
                      body.left(body.size() / 2));
    ASSERT_TRUE(test::waitUntil([&] { return parts().size() == 1; }, std::chrono::seconds(20)));
    const QString livePart = folder.filePath(parts()[0]);
    // Now the part looks as old as one left by a crash, so its age cannot be what keeps it: it
    // must stay because its upload is still under way.
    makeOld(livePart);

    // The form that counts as a part file: a dot, the file's name, a dot, six letters or digits,
    // ".part". This one also has the age, so it is the one that must go.
    const QString left = folder.filePath(QStringLiteral(".notes.md.Ab12Cd.part"));
    writeFile(left, "half of it");
    makeOld(left);
    // Each misses the form in one point: no dot in front, five characters for six, a dash among
    // them, something after the end, no file name, no dot before the six.
    const QStringList lookAlikes = {QStringLiteral("notes.md.Ab12Cd.part"), QStringLiteral(".notes.md.Ab12C.part"),
                                    QStringLiteral(".notes.md.Ab1-Cd.part"), QStringLiteral(".notes.md.Ab12Cd.part~"),
                                    QStringLiteral(".Ab12Cd.part"), QStringLiteral(".notes.mdAb12Cd.part")};
    // Made old as well, so that their names alone are what keeps them.
    for (const QString &name : lookAlikes) {
        writeFile(folder.filePath(name), "mine");
        makeOld(folder.filePath(name));
    }
    const QString recent = folder.filePath(QStringLiteral(".draft.md.Zz99Yy.part")); // written just now
    writeFile(recent, "mine");
    // Name and age fit, but it is a folder.
    const QString sub = folder.filePath(QStringLiteral(".album.Qq11Ww.part"));
    ASSERT_TRUE(QDir().mkpath(sub));
    makeOld(sub);
    const QString target = outside.filePath(QStringLiteral("victim"));
    writeFile(target, "elsewhere");
    makeOld(target);
    // The link fits by name and by its own age, and it points to an old file outside the folder.
    // Neither the link nor that file may be touched.
    const QString linked = folder.filePath(QStringLiteral(".link.md.Xx22Yy.part"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(linked).constData()), 0);
    makeOld(linked);
    const QString twice = folder.filePath(QStringLiteral(".twice.md.Tt33Uu.part")); // another name of the same file
    // A hard link shares its times with the file, which was made old above, so this entry fits by
    // name and age too. It stays although it is a plain file, because the file has a second name.
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(twice).constData()), 0);

    // This upload sets off the removal. When its answer is there, the removal at its beginning is
    // over, so the checks below need not wait.
    const QByteArray other = tokenUploadOver(rig, tokens, folder.filePath(QStringLiteral("other.md")), false, "other");
    EXPECT_TRUE(other.startsWith("HTTP/1.1 200")) << other.left(300).toStdString();
    EXPECT_FALSE(QFileInfo::exists(left));
    for (const QString &name : lookAlikes)
        EXPECT_EQ(readAll(folder.filePath(name)), "mine") << name.toStdString();
    EXPECT_EQ(readAll(recent), "mine");
    EXPECT_TRUE(QFileInfo(sub).isDir());
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(readAll(target), "elsewhere");
    EXPECT_EQ(readAll(twice), "elsewhere");
    EXPECT_TRUE(QFileInfo::exists(livePart));

    // The earlier upload still finishes after the removal: its second half goes to the same part
    // file, which then takes the final name.
    live.socket.write(body.mid(body.size() / 2));
    ASSERT_TRUE(test::waitUntil([&] { return live.closed; }, std::chrono::seconds(20)));
    EXPECT_TRUE(live.got.startsWith("HTTP/1.1 200")) << live.got.left(300).toStdString();
    EXPECT_TRUE(readAll(liveTarget) == body);
    EXPECT_FALSE(QFileInfo::exists(livePart));
}
