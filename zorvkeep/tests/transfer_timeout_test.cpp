/*
 * Checks that a storage request comes to an end with a clear failure when the server never answers
 * or breaks off an upload. The first tests point the WebDAV and S3 clients, then a whole message
 * service, at a SilentServer with a time-out of 500 ms. The last test uses CutUploadServer, which
 * takes part of a body and then drops the connection. run() drives each coroutine to its end, and
 * a failure arrives as an exception whose text is compared.
 */
#include "zorvkeep/file_utils.h"
#include "zorvkeep/minio_storage_client.h"
#include "zorvkeep/webdav_storage_client.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_message_service.h"
#include "test_servers.h"
#include "testsupport/test_support.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zorvkeep;
using namespace std::chrono_literals;
using zorv::test::run;
using zorvkeep::test::RecordingLogger;
using zorvkeep::test::SilentServer;

namespace {

// The failure of a call, which must be the time-out of a request that got no answer.
template <typename T>
void expectTimeout(QCoro::Task<T> task, const char *what) {
    try {
        run(std::move(task));
        // Records the failure without throwing, so the handlers below are not entered and the
        // caller goes on to its next check.
        ADD_FAILURE() << what << " succeeded against a silent server";
    } catch (const HttpError &e) {
        // Status 0 stands for a request that got no HTTP answer at all.
        EXPECT_EQ(e.statusCode(), 0) << what;
        EXPECT_TRUE(e.message().startsWith("网络请求超时")) << what << ": " << e.message().toStdString();
    } catch (const std::exception &e) {
        ADD_FAILURE() << what << " failed otherwise: " << errorText(e).toStdString();
    }
}

} // namespace

TEST(TransferTimeoutTest, SettingGivesTheTimeout) {
    const struct {
        std::optional<qint64> seconds;
        // No setting, zero and a negative number fall back to 120 s. 2^40 seconds is cut down to
        // 24 h, which also keeps the conversion to milliseconds within bounds.
        std::chrono::milliseconds expected;
    } cases[] = {{std::nullopt, 120s}, {0, 120s}, {-5, 120s}, {1, 1s}, {600, 600s}, {qint64(1) << 40, 24h}};
    for (const auto &c : cases)
        EXPECT_EQ(ZorvkeepConfig::transferTimeoutFromSetting(c.seconds), c.expected) << c.seconds.value_or(-1);
    EXPECT_EQ(ZorvkeepConfig::kTransferTimeoutKey, "zorvline.sync.transferTimeout");

    ZorvkeepConfig::Fields f;
    f.deviceId = "d1";
    EXPECT_EQ(ZorvkeepConfig(f).transferTimeout(), 120s);
    // A zero given in the fields, and not through the setting, means the default as well.
    f.transferTimeout = 0ms;
    EXPECT_EQ(ZorvkeepConfig(f).transferTimeout(), 120s);
    f.transferTimeout = 1500ms;
    // A changed copy must carry the time-out over instead of falling back to 120 s.
    EXPECT_EQ(ZorvkeepConfig(f).copyWith(30).transferTimeout(), 1500ms);
}

TEST(TransferTimeoutTest, WebDavCallsToASilentServerFail) {
    SilentServer silent;
    ASSERT_TRUE(silent.start());
    QTemporaryDir local;
    WebDAVStorageClient client(silent.url() + "/dav", "u", "p", 500ms);
    // The upload needs a real source file, so that the failure seen is that of the request and not
    // of a missing local file.
    FileUtils::writeAll(local.path() + "/up.bin", "data");
    expectTimeout(client.readFile("a.txt"), "readFile");
    expectTimeout(client.listFiles("folder"), "listFiles");
    expectTimeout(client.writeFile("a/b.txt", "x"), "writeFile");
    expectTimeout(client.uploadFile("up.bin", local.path() + "/up.bin"), "uploadFile");
    expectTimeout(client.downloadFile("down.bin", local.path() + "/down.bin"), "downloadFile");
    expectTimeout(client.deleteFile("a.txt"), "deleteFile");
    expectTimeout(client.createFolder("f"), "createFolder");
    // A download that timed out must not leave a file at its target, where it could pass for a
    // finished one.
    EXPECT_FALSE(QFileInfo::exists(local.path() + "/down.bin"));
    // Shows that a connection did reach the server, so the time-outs are not all failures to
    // connect.
    EXPECT_GE(silent.accepted(), 1);
}

TEST(TransferTimeoutTest, S3CallsToASilentServerFail) {
    SilentServer silent;
    ASSERT_TRUE(silent.start());
    MinioStorageClient client(silent.url(), "access", "secret", "bucket", "", 500ms);
    expectTimeout(client.readFile("a.txt"), "readFile");
    expectTimeout(client.listFiles("folder"), "listFiles");
    expectTimeout(client.writeFile("a.txt", "x"), "writeFile");
    expectTimeout(client.deleteFile("a.txt"), "deleteFile");
    expectTimeout(client.createFolder("f"), "createFolder");
    EXPECT_GE(silent.accepted(), 1);
}

// Before the time-out, the first send waited for ever, holding the upload lock,
// and every later send queued behind it.
TEST(TransferTimeoutTest, SilentBackEndEndsThePassAndLaterCallsGoOn) {
    SilentServer silent;
    ASSERT_TRUE(silent.start());
    QTemporaryDir dir;
    auto logger = std::make_shared<RecordingLogger>();
    // Both rounds share one logger and one silent server, but each back end gets a storage folder
    // of its own.
    for (const QString &type : QStringList{"webdav", "s3"}) {
        ZorvkeepConfig::Fields f;
        f.deviceId = "d1";
        f.storagePath = dir.path() + "/" + type;
        f.storageType = type;
        f.storageConfig = type == "webdav"
                              ? QString(R"({"url":"%1/dav","username":"u","password":"p"})").arg(silent.url())
                              : QString(R"({"endpoint":"%1","accessKey":"a","secretKey":"s","bucket":"b"})").arg(silent.url());
        f.logger = logger;
        f.transferTimeout = 500ms;
        ZorvkeepMessageServiceImpl service{ZorvkeepConfig(f)};
        // Start-up runs on the event loop; the sends wait for it so that its work does not mix
        // with theirs.
        ASSERT_TRUE(zorv::test::waitUntil([&] { return service.startupDone(); }));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The first send waits for its upload pass, so the caller itself sees the time-out.
        expectTimeout(service.sendMessage({"m1", "{}", now}), "first send");
        // The pass ended: the next send is not held up by it (it is paced to later).
        EXPECT_NO_THROW(run(service.sendMessage({"m2", "{}", now})));
        EXPECT_EQ(service.uploadService().queueSize(), 1u);

        // Reading reports the time-out through its result and the log, where sending throws.
        EXPECT_EQ(run(service.readMessage()), ZorvkeepRunResult::failed);
        // The busy flag must be dropped after a failure too, or the next read would be skipped and
        // not tried.
        EXPECT_FALSE(service.isReading());
        EXPECT_EQ(run(service.readMessage()), ZorvkeepRunResult::failed); // not skipped as busy
        // Two reads, two lines: the second one really went to the server again.
        EXPECT_EQ(logger->count("消息读取失败: 网络请求超时"), 2) << type.toStdString();
        // The count above is exact, so lines of this back end must not reach the next round.
        logger->clear();
    }
}

// An upload that the server cuts off half-way fails with the cause named, over
// WebDAV and S3 alike, whether the body comes from a file or from memory.
namespace {

// Takes a request's head and the first part of its body, then ends the connection: closed in
// order, or reset (as when the server's process dies with unread data).
enum class CutUploadEnd { closed, reset };

// Tells uploads from small requests by the size of the body: small ones are answered, large ones
// are cut. It runs on the event loop of the thread that starts it, so it makes progress while
// run() waits there. The way of cutting is read at the moment of the cut, so a test can change it
// between uploads.
class CutUploadServer {
public:
    // Both the amount taken before the cut and the border between the two kinds of request: a
    // declared length of 65535 is still answered, 65536 is not.
    static constexpr qint64 kTakenBodyBytes = 64 * 1024;
    CutUploadEnd end = CutUploadEnd::closed;
    bool start() {
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                // Each connection has its own buffer, kept alive by the handler that captures it.
                auto received = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    received->append(socket->readAll());
                    const qsizetype head = received->indexOf("\r\n\r\n");
                    // The head may arrive in pieces; nothing is decided until its closing blank
                    // line is there.
                    if (head < 0)
                        return;
                    // The 4 is the blank line's "\r\n\r\n". With a head of 200 bytes the cut comes
                    // once 65740 bytes are in, as 65740 - 200 - 4 = 65536.
                    if (received->size() - head - 4 >= kTakenBodyBytes) {
                        ++_cut;
                        received->clear();
                        // What still arrives after the cut is no longer read, so one connection is
                        // counted once.
                        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                        switch (end) {
                        case CutUploadEnd::closed: socket->disconnectFromHost(); break;
                        case CutUploadEnd::reset: socket->abort(); break;
                        }
                        return;
                    }
                    // Requests without a large body (folder checks) are answered.
                    const QByteArray lower = received->left(head).toLower();
                    const qsizetype length = lower.indexOf("content-length:");
                    // 15 is the length of "content-length:"; the number runs from there to the end
                    // of the line. The head was put in lower case because header names may come in
                    // either case. No such header counts as an empty body.
                    const qint64 declared =
                        length < 0 ? 0 : lower.mid(length + 15, lower.indexOf("\r\n", length) - length - 15).trimmed().toLongLong();
                    if (declared < kTakenBodyBytes && received->size() - head - 4 >= declared) {
                        // Removes just the answered request. The connection stays open, and bytes
                        // of a following request must begin the buffer for the search above to
                        // find its head.
                        received->remove(0, head + 4 + declared);
                        // The zero length tells the client that the answer is complete without the
                        // connection being closed.
                        socket->write("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
                    }
                });
                // Deletion is put off to the event loop, since the socket is still sending its
                // signal at this point.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Without a port argument the system picks a free one, so url() is of use only after a
        // successful start.
        return _server.listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }
    int cut() const { return _cut; }

private:
    QTcpServer _server;
    // Grows over the server's whole life; tests compare it with an earlier value.
    int _cut = 0;
};

} // namespace

TEST(CutUploadTest, AnUploadCutMidWayNamesTheCause) {
    CutUploadServer server;
    ASSERT_TRUE(server.start());
    QTemporaryDir local;
    const QString file = local.filePath(QStringLiteral("big.bin"));
    // 8 MiB is 128 times what the server takes, so the cut falls well inside the upload.
    const QByteArray body(8 * 1024 * 1024, 'z');
    FileUtils::writeAll(file, body);
    WebDAVStorageClient dav(server.url() + QStringLiteral("/dav"), QStringLiteral("u"), QStringLiteral("p"), 10s);
    MinioStorageClient s3(server.url(), QStringLiteral("access"), QStringLiteral("secret"), QStringLiteral("bucket"),
                          QString(), 10s);
    struct Case {
        const char *name;
        // A function and not a task, because a coroutine runs once and each round needs a new one.
        // The lambdas refer to the clients, the path and the body, which must outlive the loops.
        std::function<QCoro::Task<>()> upload;
    };
    const Case cases[] = {
        {"WebDAV file", [&] { return dav.uploadFile(QStringLiteral("big.bin"), file); }},
        {"WebDAV bytes", [&] { return dav.writeFile(QStringLiteral("big.bin"), body); }},
        {"S3 file", [&] { return s3.uploadFile(QStringLiteral("big.bin"), file); }},
        {"S3 bytes", [&] { return s3.writeFile(QStringLiteral("big.bin"), body); }},
    };
    // Which words Qt gives depends on where the upload stood: each case runs a few times.
    for (int round = 0; round < 5; ++round) {
        for (const CutUploadEnd end : {CutUploadEnd::closed, CutUploadEnd::reset}) {
            // Set before the upload starts, as the server looks at it when it cuts.
            server.end = end;
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(c.name) + (end == CutUploadEnd::reset ? ", reset" : ", closed") + ", round " +
                             std::to_string(round));
                const int before = server.cut();
                // Stays empty when the upload throws nothing, which the check below takes as a
                // wrong success.
                QString failure;
                try {
                    run(c.upload());
                } catch (const std::exception &e) {
                    failure = errorText(e);
                }
                EXPECT_GT(server.cut(), before); // the cut came (a request may be sent again once)
                ASSERT_FALSE(failure.isEmpty()) << "the cut upload succeeded";
                // Both ways of ending the connection must lead to the same words, for a file and
                // for bytes: a text that names the closed connection, not a general one.
                EXPECT_FALSE(failure.contains(QStringLiteral("Unknown error"), Qt::CaseInsensitive)) << failure.toStdString();
                EXPECT_TRUE(failure.contains(QStringLiteral("Connection closed"))) << failure.toStdString();
            }
        }
    }
}
