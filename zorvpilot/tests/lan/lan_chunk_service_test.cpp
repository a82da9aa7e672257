/*
 * Runs LanChunkService against small local servers and checks uploads, downloads, their progress
 * reports and their failures. Most tests start a server with the LAN test key, give the service
 * the same key and wait for the call with test::run; RawHttpServer sends a fixed answer where the
 * exact bytes on the wire matter. The two child modes are registered while the program starts up
 * and cover what happens to a transfer that is still open as a process ends. They run in child
 * processes, as the application has to shut down for them, and report through exit codes.
 */
#include "lan_fixtures.h"
#include "test_printers.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/entity/lan_record_error.h"
#include "zorvpilot/lan/lan_chunk_service.h"
#include "zorvpilot/lan/lan_key.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSemaphore>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <tuple>
#include <vector>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::lantest;

namespace {

QByteArray chunkTestBytes(qsizetype size) {
    QByteArray out(size, Qt::Uninitialized);
    // Adding i >> 8 makes neighbouring blocks of 256 bytes differ: byte 0 is 0 and byte 256 is 1.
    // Without it the pattern would repeat every 256 bytes, and a block lost and replaced by
    // another would go unseen.
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char((i * 7919 + (i >> 8)) & 0xFF);
    return out;
}

// The ASSERT leaves only this helper, not the test that called it. The file is flushed and closed
// when `f` goes out of scope.
void chunkTestWrite(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so a test that expects no file has to check for its
// existence separately.
QByteArray chunkTestRead(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QHttpServerResponse chunkTestJson(const Json &j, QHttpServerResponse::StatusCode code = QHttpServerResponse::StatusCode::Ok) {
    return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArray::fromStdString(j.dump()), code);
}

constexpr const char *kEndWhileWaitingChild = "lan-chunk-end-while-waiting";

// A download whose server took the connection and never answers, still waiting as the program
// ends: 0 when the HTTP client's thread has stopped in time, 3 when it runs on, 4 when
// no such thread showed while it waited (nothing to tell).
const test::ChildMode endWhileWaitingChild(kEndWhileWaitingChild, [] {
    // The download is still open when this function is left, so the objects it uses are static and
    // do not vanish with the stack.
    static QTcpServer silent;
    static QTemporaryDir dir;
    static LanChunkService service;
    if (!silent.listen(QHostAddress::LocalHost) || !dir.isValid())
        return 2;
    QUrl url(QStringLiteral("http://127.0.0.1/f"));
    url.setPort(silent.serverPort());
    fireAndForget(service.downloadFile(dir.filePath(QStringLiteral("f.bin")), url));
    // Nothing takes the connection from the server, so it stays pending; that is the sign that the
    // client has connected and now waits.
    return test::endWithAnHttpRequestWaiting([] { return silent.hasPendingConnections(); });
});

// A TLS server with the LAN key on a thread of its own, so that it goes through the handshake
// while the application's thread does not turn its loop. It starts the handshake of the
// connection it took only once let go, and never answers a request.
class ChunkTestKeyedPeer : public QThread {
public:
    // Stays 0 if listening failed, which is how the starting thread learns of it.
    std::atomic<int> port{0};
    std::atomic<bool> accepted{false};
    QSemaphore listening;
    QSemaphore go;

protected:
    void run() override {
        // The server is a local of run(), so it and its sockets are created, used and destroyed on
        // this thread.
        struct Server : QTcpServer {
            ChunkTestKeyedPeer *peer = nullptr;
            void incomingConnection(qintptr descriptor) override {
                peer->accepted = true;
                // Holds up this whole thread until the test lets go; `accepted` is set first, so
                // that the test can see the connection has arrived.
                peer->go.acquire();
                auto *tls = new QSslSocket(this);
                tls->setSslConfiguration(lanTlsConfiguration());
                QObject::connect(tls, &QSslSocket::preSharedKeyAuthenticationRequired, tls,
                                 [](QSslPreSharedKeyAuthenticator *a) { answerLanPsk(a, lanTestPsk(), true); });
                // The key handler is connected before this point, since the handshake asks for the
                // key and would find nobody to answer.
                tls->setSocketDescriptor(descriptor);
                tls->startServerEncryption();
            }
        } server;
        server.peer = this;
        if (server.listen(QHostAddress::LocalHost))
            port = server.serverPort();
        // Released whether or not listening worked; otherwise the thread waiting in acquire()
        // would hang after a failure.
        listening.release();
        exec();
    }
};

// At namespace scope because qAddPostRoutine takes a plain function pointer, and a lambda with
// captures does not convert to one.
ChunkTestKeyedPeer *chunkTestPeer = nullptr;

constexpr const char *kEndWhileAskingTheKeyChild = "lan-chunk-end-while-asking-the-key";

// A download over TLS whose client thread, in the handshake, asks the application's thread for
// the LAN key when the program ends, the application's thread no longer turning its loop to
// answer: 0, 3 and 4 as above.
const test::ChildMode endWhileAskingTheKeyChild(kEndWhileAskingTheKeyChild, [] {
    static QTemporaryDir dir;
    static LanChunkService service(lanTestPsk());
    chunkTestPeer = new ChunkTestKeyedPeer; // stopped by the post routine below, never deleted
    chunkTestPeer->start();
    // Waits until the peer has tried to listen; before that its port may still read 0.
    chunkTestPeer->listening.acquire();
    if (!chunkTestPeer->port || !dir.isValid())
        return 2;
    const QUrl url = lanHttpsUrl(QStringLiteral("127.0.0.1"), chunkTestPeer->port, QStringLiteral("/f"));
    fireAndForget(service.downloadFile(dir.filePath(QStringLiteral("f.bin")), url));
    if (!test::waitUntil([] { return chunkTestPeer->accepted.load(); }))
        return 2;
    // From here on the application's thread turns no loop: the client's thread, asking it for the
    // key once the handshake has begun, waits.
    chunkTestPeer->go.release();
    // Gives the handshake a second to reach the point where the client's thread asks for the key.
    QThread::msleep(1000);
    if (!test::httpClientThreadRuns())
        return 4;
    // Added after the client's own, so it runs first as the application ends.
    qAddPostRoutine([] {
        // quit() ends the exec() in run(), and wait() returns once the thread has left it and
        // destroyed its server.
        chunkTestPeer->quit();
        chunkTestPeer->wait();
    });
    test::exitIfAnHttpClientThreadOutlivesTheApplication();
    return 0;
});

} // namespace

TEST(LanChunkService, ADownloadStillWaitingWhenTheProgramEndsHasItsHttpThreadStoppedBeforeTheApplicationTearsItselfDown) {
    // A thread left running (in the TLS library, with the hub's connections) crashed as the
    // application or the process's exit tore that library down.
    for (const char *mode : {kEndWhileWaitingChild, kEndWhileAskingTheKeyChild}) {
        test::expectHttpThreadStoppedInChild(mode);
        // A fatal failure or a skip inside the helper returns only from the helper, so it is
        // checked here before the next mode starts.
        if (HasFatalFailure() || IsSkipped())
            return;
    }
}

TEST(LanChunkService, UploadStreamsTheFileWithItsNameAndReturnsTheHubsId) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("报告 😀.bin"));
    // The name mixes Chinese, a space and an emoji, none of which may be changed on its way
    // through the request header.
    const QByteArray bytes = chunkTestBytes(700 * 1024);
    chunkTestWrite(path, bytes);
    // Copied out in the handler and compared after the call, so the checks run on the test's own
    // thread.
    QByteArray receivedBody, receivedName, receivedType, receivedLength;
    LanPskHttpServer server([&](const QHttpServerRequest &r) {
        receivedBody = r.body();
        receivedName = r.value("x-file-name");
        receivedType = r.value("content-type");
        receivedLength = r.value("content-length");
        return chunkTestJson(Json{{"status", "ok"}, {"fileId", "id-42"}});
    });
    std::vector<std::tuple<double, std::int64_t, std::int64_t>> progress;
    LanChunkService service(lanTestPsk());
    const FileUploadResult result = test::run(service.uploadFile(path, server.url(QStringLiteral("/upload")),
        [&](double f, std::int64_t done, std::int64_t total) { progress.emplace_back(f, done, total); }));
    EXPECT_EQ(result.fileId, QStringLiteral("id-42"));
    EXPECT_EQ(receivedBody, bytes);
    EXPECT_EQ(QString::fromUtf8(receivedName), QStringLiteral("报告 😀.bin"));
    EXPECT_EQ(receivedType, "application/octet-stream");
    // The length is announced up front, so the hub knows the size before the body has arrived.
    EXPECT_EQ(receivedLength, QByteArray::number(bytes.size()));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(std::get<0>(progress.back()), 1.0);
    EXPECT_EQ(std::get<1>(progress.back()), bytes.size());
    EXPECT_EQ(std::get<2>(progress.back()), bytes.size());
    // The byte count may stand still between two reports but not go back.
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(std::get<1>(progress[i]), std::get<1>(progress[i - 1]));
}

TEST(LanChunkService, UploadEdgeCasesAndRefusals) {
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty"));
    chunkTestWrite(empty, {});
    // Each case: what the hub answers, and what the call must end with.
    enum class Ends { ok, uploadFailed500, typeError };
    struct Case {
        QHttpServerResponse::StatusCode code;
        Json body;
        Ends ends;
    };
    const std::vector<Case> cases = {
        {QHttpServerResponse::StatusCode::Ok, Json{{"status", "ok"}, {"fileId", "e"}}, Ends::ok},
        {QHttpServerResponse::StatusCode::InternalServerError, Json{{"status", "error"}, {"message", "x"}}, Ends::uploadFailed500},
        {QHttpServerResponse::StatusCode::Ok, Json{{"status", "ok"}}, Ends::typeError},
        {QHttpServerResponse::StatusCode::Ok, Json{{"fileId", 5}}, Ends::typeError},
    };
    // Each case gets a server of its own, whose handler answers with that case's code and body. A
    // 200 does not suffice: with fileId missing or not a string, the upload ends in a type error.
    for (const Case &c : cases) {
        QByteArray length;
        LanPskHttpServer server([&](const QHttpServerRequest &r) {
            length = r.value("content-length");
            return chunkTestJson(c.body, c.code);
        });
        LanChunkService service(lanTestPsk());
        // Wrapped in a lambda so that the request is made inside the check that expects its result
        // or its exception.
        auto call = [&] { return test::run(service.uploadFile(empty, server.url(QStringLiteral("/upload")))); };
        switch (c.ends) {
        case Ends::ok:
            EXPECT_EQ(call().fileId, QStringLiteral("e"));
            // An empty file is still sent, with a stated length of 0.
            EXPECT_EQ(length, "0");
            break;
        case Ends::uploadFailed500:
            try {
                call();
                ADD_FAILURE() << "no error";
            } catch (const UploadException &e) {
                // The text carries only the status code; the message in the hub's answer does not
                // show up in it.
                EXPECT_EQ(e.toString(), QStringLiteral("UploadException: Upload failed: 500"));
            }
            break;
        case Ends::typeError:
            EXPECT_THROW(call(), LanRecordTypeError) << c.body.dump();
            break;
        }
    }

    // A missing file fails before any request.
    LanPskHttpServer server([](const QHttpServerRequest &) { return chunkTestJson(Json{{"fileId", "x"}}); });
    LanChunkService service(lanTestPsk());
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    try {
        test::run(service.uploadFile(missing, server.url(QStringLiteral("/upload"))));
        ADD_FAILURE() << "no error";
    } catch (const FileNotFoundException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("File not found: ") + missing);
        EXPECT_TRUE(e.toString().startsWith(QStringLiteral("FileNotFoundException: File not found: ")));
    }
    // The server was ready to answer with a good id, so a count of 0 shows that the file is
    // checked before a request goes out.
    EXPECT_EQ(server.requests, 0);
}

TEST(LanChunkService, DownloadWritesTheWholeAnswerWithProgress) {
    QTemporaryDir dir;
    // The three extra bytes make the size odd, so blocks of an even size leave a short last one
    // that has to be written too.
    const QByteArray bytes = chunkTestBytes(5 * 1024 * 1024 + 3);
    LanPskHttpServer server([&](const QHttpServerRequest &) {
        return QHttpServerResponse(QByteArrayLiteral("application/octet-stream"), bytes);
    });
    std::vector<std::tuple<double, std::int64_t, std::int64_t>> progress;
    LanChunkService service(lanTestPsk());
    test::run(service.downloadFile(dir.filePath(QStringLiteral("got.bin")), server.url(QStringLiteral("/download")),
        [&](double f, std::int64_t done, std::int64_t total) { progress.emplace_back(f, done, total); }));
    EXPECT_EQ(chunkTestRead(dir.filePath(QStringLiteral("got.bin"))), bytes);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_tuple(1.0, std::int64_t(bytes.size()), std::int64_t(bytes.size())));
    // Hidden files are listed as well, so a temporary file left beside the target would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("got.bin")});
}

TEST(LanChunkService, RefusedOrBrokenDownloadsLeaveNoPartialFileAndKeepAnExistingOne) {
    QTemporaryDir dir;
    LanPskHttpServer notFound([](const QHttpServerRequest &) {
        return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArrayLiteral("File not found"),
                                   QHttpServerResponse::StatusCode::NotFound);
    });
    LanChunkService service(lanTestPsk());
    const QString fresh = dir.filePath(QStringLiteral("fresh.bin"));
    try {
        test::run(service.downloadFile(fresh, notFound.url(QStringLiteral("/download?fileId=x"))));
        ADD_FAILURE() << "no error";
    } catch (const DownloadException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Download failed: 404"));
    }
    // The 404 came with a body, "File not found", which must not end up in the target file.
    EXPECT_FALSE(QFile::exists(fresh));

    // A connection cut after part of the promised body: the user's file stays as it was.
    const QString kept = dir.filePath(QStringLiteral("kept.txt"));
    chunkTestWrite(kept, "mine");
    // Promises 1000 bytes and sends 9 before closing, so only the comparison with Content-Length
    // reveals the loss.
    RawHttpServer cut("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\nonly part");
    EXPECT_THROW(test::run(service.downloadFile(kept, cut.url(QStringLiteral("/d")))), DownloadException);
    EXPECT_EQ(chunkTestRead(kept), "mine");

    // A wrong key never gets a request through.
    LanPskHttpServer guarded([](const QHttpServerRequest &) {
        return QHttpServerResponse(QByteArrayLiteral("application/octet-stream"), QByteArrayLiteral("secret"));
    });
    LanChunkService wrongKey(lanPreSharedKey(*normalizeLanKey(QStringLiteral("0000-0000-0000-0000-0000-0000"))));
    EXPECT_THROW(test::run(wrongKey.downloadFile(fresh, guarded.url(QStringLiteral("/download")))), DownloadException);
    // Built without a key, this service must fail just like the one with the wrong key.
    LanChunkService noKey;
    EXPECT_THROW(test::run(noKey.downloadFile(fresh, guarded.url(QStringLiteral("/download")))), DownloadException);
    // The handshake fails ahead of HTTP, so the handler, and with it the body, is not reached.
    EXPECT_EQ(guarded.requests, 0);
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.txt")});
}

TEST(LanChunkService, DownloadWithoutContentLengthReportsZeroFractionAndUnknownTotal) {
    QTemporaryDir dir;
    // With no Content-Length, the end of the connection marks the end of the body, so closing here
    // is a success and not a cut.
    RawHttpServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello body");
    std::vector<std::tuple<double, std::int64_t, std::int64_t>> progress;
    LanChunkService service;
    const QString target = dir.filePath(QStringLiteral("t.txt"));
    test::run(service.downloadFile(target, server.url(QStringLiteral("/x")),
        [&](double f, std::int64_t done, std::int64_t total) { progress.emplace_back(f, done, total); }));
    EXPECT_EQ(chunkTestRead(target), "hello body");
    ASSERT_FALSE(progress.empty());
    // With the total unknown, even the last report keeps the fraction at 0.0 and the total at -1;
    // a caller must take completion from the finished call, not from a fraction of 1.0.
    for (const auto &p : progress) {
        EXPECT_EQ(std::get<0>(p), 0.0);
        EXPECT_EQ(std::get<2>(p), -1);
    }
    // The byte count is still exact: "hello body" has ten bytes.
    EXPECT_EQ(std::get<1>(progress.back()), 10);
}
