// Two installations of one space, on two local folders, exchange sync messages
// through each back end: a folder, a real WebDAV server and a real S3 server;
// public and private spaces.
#include "zorvkeep/file_utils.h"
#include "zorvkeep/gzip_util.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_client_service.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "test_servers.h"
#include "testsupport/test_support.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace zorvkeep;
using zorv::test::run;
using zorvkeep::test::ApacheDavServer;
using zorvkeep::test::makeConfig;
using zorvkeep::test::RecordingLogger;
using zorvkeep::test::S3rverServer;

namespace {

// Holds a back end in the form that both makeConfig and ZorvkeepStorageClientService::create take,
// so the test can open the very storage its two installations use and look at the raw files.
struct Backend {
    QString type;
    QString settings;
};

// The parameters are the kind of back end and whether the space is private. The servers are static
// and shared by the suite, while the temporary folder and the logger belong to one test, since
// gtest builds a new fixture object for each.
class ExchangeTest : public ::testing::TestWithParam<std::tuple<QString, bool>> {
protected:
    // A server that does not start raises no failure here: its pointer stays null and its reason
    // is kept, because the test body has to tell a program that is not installed (skip) from one
    // that would not start (fail).
    static void SetUpTestSuite() {
        dav = new ApacheDavServer;
        if (!dav->start()) {
            // The text has to be taken before the delete, as it comes from the server object.
            davError = dav->error();
            delete dav;
            dav = nullptr;
        }
        s3 = new S3rverServer;
        if (!s3->start()) {
            s3Error = s3->error();
            delete s3;
            s3 = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete dav;
        dav = nullptr;
        delete s3;
        s3 = nullptr;
    }

    // Gives nullopt when the server of this kind is not running. The "file" kind needs no server,
    // so it always gives a value, with a base path such as <temporary folder>/remote/t1a2b3c4d.
    std::optional<Backend> backend() {
        const QString kind = std::get<0>(GetParam());
        // Each test gets its own root below the server's root, so runs never meet.
        const QString root = "t" + QUuid::createUuid().toString(QUuid::Id128).left(8);
        if (kind == "file")
            return Backend{"file", QString(R"({"basePath":"%1/remote/%2"})").arg(dir.path(), root)};
        if (kind == "webdav") {
            if (!dav)
                return std::nullopt;
            // The WebDAV client needs the parent collection of the space tree.
            run(WebDAVStorageClientFactory(dav->url()).createFolder(root));
            return Backend{"webdav", QString(R"({"url":"%1/%2","username":"%3","password":"%4"})")
                                         .arg(dav->url(), root, ApacheDavServer::kUser, ApacheDavServer::kPassword)};
        }
        if (!s3)
            return std::nullopt;
        // One bucket for the suite: each test uses its own key id and device ids.
        return Backend{"s3", QString(R"({"endpoint":"%1","accessKey":"S3RVER","secretKey":"S3RVER","bucket":"%2","region":""})")
                                 .arg(s3->endpoint(), S3rverServer::kBucket)};
    }

    // Opens a client on the given address itself, above the test's root, since that root is what
    // it has to create. The static pointer keeps the client alive behind the returned reference;
    // the next call replaces it, so use the reference at once and do not store it.
    static ZorvkeepStorageClientService &WebDAVStorageClientFactory(const QString &url) {
        static std::shared_ptr<ZorvkeepStorageClientService> client;
        client = ZorvkeepStorageClientService::create(
            "webdav", QString(R"({"url":"%1","username":"%2","password":"%3"})").arg(url, ApacheDavServer::kUser, ApacheDavServer::kPassword));
        return *client;
    }

    static inline ApacheDavServer *dav = nullptr;
    static inline S3rverServer *s3 = nullptr;
    static inline QString davError;
    static inline QString s3Error;
    // Holds both device folders and, for the "file" kind, the back end too. The clients are locals
    // of the test body and so end before this folder is removed.
    QTemporaryDir dir;
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
};

// Pairs a client with what its receiver was given. The receiver keeps a pointer to this struct, so
// an Installation must not move once the receiver is registered.
struct Installation {
    std::unique_ptr<ZorvkeepClientServiceImpl> client;
    QList<ZorvkeepSyncMessage> received;
};

} // namespace

TEST_P(ExchangeTest, TwoInstallationsExchangeMessages) {
    const auto [kind, isPrivate] = GetParam();
    const auto b = backend();
    // Skips only when the program is absent: no S3 script, or an empty Apache path. If the program
    // is there and the start failed, the test fails with the start error.
    if (!b) {
        if (kind == "s3" && !QFileInfo::exists(S3rverServer::scriptPath()))
            GTEST_SKIP() << s3Error.toStdString();
        if (kind == "webdav" && ApacheDavServer::program().isEmpty())
            GTEST_SKIP() << davError.toStdString();
        FAIL() << (kind == "s3" ? s3Error : davError).toStdString();
    }
    const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(8);
    // Both values are absent in a public space. In a private one the two installations share them:
    // the key id is part of the remote path, and the secret has to match for the reader to
    // decrypt.
    const std::optional<QString> keyId = isPrivate ? std::optional<QString>("key-" + unique) : std::nullopt;
    const std::optional<QString> secret = isPrivate ? std::optional<QString>("pass phrase") : std::nullopt;
    const QString idA = "a-" + unique;
    const QString idB = "b-" + unique;
    Installation a, b2;
    // The two configurations differ just in device id and local folder. Equal type, settings and
    // keys are what make the installations meet.
    a.client = std::make_unique<ZorvkeepClientServiceImpl>(
        makeConfig(idA, dir.path() + "/deviceA", b->type, b->settings, logger, keyId, secret, isPrivate));
    b2.client = std::make_unique<ZorvkeepClientServiceImpl>(
        makeConfig(idB, dir.path() + "/deviceB", b->type, b->settings, logger, keyId, secret, isPrivate));
    for (Installation *i : {&a, &b2}) {
        // Start-up work runs on its own after construction, so the test waits for its end before
        // it adds receivers and sends.
        ASSERT_TRUE(zorv::test::waitUntil([&] { return i->client->messageService().startupDone(); }));
        i->client->addMessageReceiver(std::make_shared<ZorvkeepMessageCallback>(
            [i](const ZorvkeepMessage &m) -> QCoro::Task<> {
                i->received << ZorvkeepSyncMessage::fromJson(zorv::Json::parse(m.content->toStdString()));
                co_return;
            }));
        ASSERT_TRUE(run(i->client->uploadDeviceInfo())) << logger->lines().join("\n").toStdString();
    }

    // Wraps one note in a data update and sends its JSON text as the message content. Each call
    // takes a fresh message uuid, because a receiver passes over a uuid it has already had.
    auto send = [](Installation &from, const QString &title) {
        auto sync = ZorvkeepSyncMessage::dataUpdate({zorv::Json{{"uuid", title.toStdString()}, {"title", title.toStdString()}}},
                                                    wireName(ZorvkeepDataType::note), {title}, "space-1");
        run(from.client->sendMessage({QUuid::createUuid().toString(QUuid::WithoutBraces),
                                      QString::fromStdString(sync.toJson().dump()), QDateTime::currentMSecsSinceEpoch()}));
    };
    // Each installation sends just once, so its upload is not held back by pacing and the file is
    // on the back end when the other side reads.
    send(a, "from A");
    EXPECT_EQ(run(b2.client->readMessage()), ZorvkeepRunResult::completed);
    ASSERT_EQ(b2.received.size(), 1) << logger->lines().join("\n").toStdString();
    EXPECT_EQ(b2.received[0].type, ZorvkeepMessageType::dataUpdate);
    EXPECT_EQ(b2.received[0].dataList->at(0)["title"], "from A");
    EXPECT_EQ(b2.received[0].dataType, "note");

    send(b2, "from B");
    EXPECT_EQ(run(a.client->readMessage()), ZorvkeepRunResult::completed);
    ASSERT_EQ(a.received.size(), 1);
    EXPECT_EQ(a.received[0].dataList->at(0)["title"], "from B");
    // A reads nothing of its own, B nothing twice.
    EXPECT_EQ(run(b2.client->readMessage()), ZorvkeepRunResult::completed);
    // At this read B's own file lies on the back end beside A's, which B has already taken.
    // Neither may reach the receiver, so the count stays at one.
    EXPECT_EQ(b2.received.size(), 1);
    // Both clients write to this logger, so an empty list covers the whole exchange on either
    // side.
    EXPECT_TRUE(logger->lines().isEmpty()) << logger->lines().join("\n").toStdString();

    // What lies on the back end: the packed file, its companion and the lock.
    auto storage = ZorvkeepStorageClientService::create(b->type, b->settings);
    const auto &config = a.client->config();
    // Rebuilds the sender's file name from the current hour: at 09:05 on 7 March 2025 it is
    // 2025-03-07-09.msg-0.gz, with .enc added in a private space. The index is 0 because one short
    // message is far below the size at which an hour file splits.
    const QString name = FileUtils::getTimeFilePath(zorv::Moment::now()) + ".msg-0.gz" + (isPrivate ? ".enc" : "");
    const QString remote = config.getRemoteCurrentMessagePath() + "/" + name;
    const auto stored = run(storage->readFile(remote));
    ASSERT_TRUE(stored.has_value());
    // The companion hashes the bytes as stored, after encryption in a private space, so a download
    // can be checked before it is decrypted.
    EXPECT_EQ(run(storage->readFile(remote + ".sha256")), Sha256Util::sha256Bytes(*stored).toUtf8());
    EXPECT_EQ(run(storage->readFile(config.getRemoteCurrentMessagePath() + "/msg.lock"))->size(), 16);
    // Checks both directions at once: a private space's file must lie below its key id, and a
    // public space's file must not lie in the private tree.
    EXPECT_EQ(remote.startsWith("zorvline/private/" + keyId.value_or("")), isPrivate);
    // Inflating the public file gives the JSON lines with the title readable in them. The stored
    // bytes of a private file must not show the title.
    if (!isPrivate)
        EXPECT_TRUE(QString::fromUtf8(GZipUtil::decompressBytes(*stored)).contains("from A"));
    else
        EXPECT_FALSE(stored->contains("from A"));
}

// Three kinds times two gives six tests, named for instance "webdavPrivate". The parts are joined
// without a separator, as gtest accepts no dashes or spaces in these names.
INSTANTIATE_TEST_SUITE_P(Backends, ExchangeTest,
                         ::testing::Combine(::testing::Values(QString("file"), QString("webdav"), QString("s3")),
                                            ::testing::Bool()),
                         [](const auto &info) {
                             return std::get<0>(info.param).toStdString() + (std::get<1>(info.param) ? "Private" : "Public");
                         });
