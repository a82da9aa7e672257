// Two devices of one space, on two local folders, share block data through each
// back end: a folder, a real WebDAV server and a real S3 server, public and
// private. What they write is read back with independent tools.
#include "zorvkeep/file_utils.h"
#include "zorvkeep/index_util.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_block_indexes_service.h"
#include "zorvkeep/zorvkeep_client_service.h"
#include "zorvkeep/zorvkeep_crypt_util.h"
#include "zorvkeep/zorvkeep_device_service.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"
#include "block_test_support.h"
#include "test_servers.h"
#include "testsupport/test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace zorvkeep;
using zorv::Moment;
using zorv::test::run;
using zorvkeep::test::ApacheDavServer;
using zorvkeep::test::at;
using zorvkeep::test::makeConfig;
using zorvkeep::test::numbered;
using zorvkeep::test::RecordingLogger;
using zorvkeep::test::RecordingReceiver;
using zorvkeep::test::runTool;
using zorvkeep::test::S3rverServer;

namespace {

// Each test runs once for each pair of back end kind and private flag. The two servers are static
// and live for the whole suite, while the temporary folder and the logger belong to the fixture
// object, which gtest makes anew for each test.
class BlockExchangeTest : public ::testing::TestWithParam<std::tuple<QString, bool>> {
protected:
    // A server that does not start leaves a null pointer and its error text instead of ending the
    // suite, so the folder cases still run and backend() can tell which kinds are usable.
    static void SetUpTestSuite() {
        dav = new ApacheDavServer;
        if (!dav->start()) {
            // The text is copied before the delete, because the object that reports it is about to
            // go.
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

    // Type and settings of the back end; each case has a tree of its own.
    std::optional<std::pair<QString, QString>> backend() {
        const QString kind = std::get<0>(GetParam());
        // Eight hex digits of a fresh UUID after a "b", such as b3f0a91c. The folder and WebDAV
        // cases put it in their base path; the S3 case does not use it.
        const QString root = "b" + QUuid::createUuid().toString(QUuid::Id128).left(8);
        if (kind == "file")
            return std::pair{kind, QString(R"({"basePath":"%1/remote/%2"})").arg(dir.path(), root)};
        if (kind == "webdav") {
            if (!dav)
                return std::nullopt;
            // A client on the server's top URL creates the case's folder first: WebDAV refuses to
            // create anything below a collection that does not exist.
            const auto parent = ZorvkeepStorageClientService::create(
                "webdav", QString(R"({"url":"%1","username":"%2","password":"%3"})").arg(dav->url(), ApacheDavServer::kUser, ApacheDavServer::kPassword));
            run(parent->createFolder(root));
            return std::pair{kind, QString(R"({"url":"%1/%2","username":"%3","password":"%4"})")
                                       .arg(dav->url(), root, ApacheDavServer::kUser, ApacheDavServer::kPassword)};
        }
        if (!s3)
            return std::nullopt;
        // S3 cases share one bucket with no prefix of their own, so they are kept apart only by
        // the unique device and key ids the tests choose.
        return std::pair{kind, QString(R"({"endpoint":"%1","accessKey":"S3RVER","secretKey":"S3RVER","bucket":"%2","region":""})")
                                   .arg(s3->endpoint(), S3rverServer::kBucket)};
    }

    // Why the back end of the case is missing; `skip` when its program is not installed.
    static std::string unavailable(const QString &kind, bool *skip) {
        *skip = (kind == "s3" && !QFileInfo::exists(S3rverServer::scriptPath())) ||
                (kind == "webdav" && ApacheDavServer::program().isEmpty());
        return (kind == "s3" ? s3Error : davError).toStdString();
    }

    // Null outside the suite's run, and also when the start failed; backend() checks this before
    // it uses a server.
    static inline ApacheDavServer *dav = nullptr;
    static inline S3rverServer *s3 = nullptr;
    static inline QString davError;
    static inline QString s3Error;
    QTemporaryDir dir;
    // Both devices of a test get this same logger, so one check for an empty log covers both.
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
};

// The receiver is shared with the client that delivers to it, which lets a test read and clear
// what arrived.
struct Device {
    std::shared_ptr<ZorvkeepBlockDataServiceImpl> data;
    std::unique_ptr<ZorvkeepClientServiceImpl> client;
    std::shared_ptr<RecordingReceiver> receiver = std::make_shared<RecordingReceiver>();
};

} // namespace

TEST_P(BlockExchangeTest, TwoDevicesShareBlocks) {
    const auto [kind, isPrivate] = GetParam();
    const auto b = backend();
    if (!b) {
        // Only a program that is not installed skips the case. One that is installed but did not
        // start fails it, so a broken server setup cannot pass unnoticed.
        bool skip = false;
        const std::string why = unavailable(kind, &skip);
        if (skip)
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const std::optional<QString> keyId = isPrivate ? std::optional<QString>("key-" + unique) : std::nullopt;
    const std::optional<QString> secret = isPrivate ? std::optional<QString>("pass phrase 密码") : std::nullopt;
    // At this fixed time hours 12 and 13 are past and hour 14 is current, so what counts as past
    // does not depend on when the test runs.
    const Moment now = Moment::local(2025, 3, 8, 14, 30);
    // Devices made here differ in id and local folder but share the back end, key id and secret,
    // which makes them two devices of one space.
    auto make = [&](const QString &id) {
        Device d;
        const auto config = makeConfig(id + "-" + unique, dir.path() + "/" + id, b->first, b->second, logger, keyId, secret, isPrivate);
        d.data = std::make_shared<ZorvkeepBlockDataServiceImpl>(config);
        d.data->setClock([now] { return now; });
        d.client = std::make_unique<ZorvkeepClientServiceImpl>(config, d.data);
        d.client->addDataReceiver(d.receiver);
        return d;
    };
    Device a = make("a");
    Device dB = make("b");
    // Fetched again at each call, so each check sees the index as the last upload or merge left
    // it.
    auto indexOfA = [&] { return run(ZorvkeepBlockIndexesService::getInstance(a.client->config())->getIndexes()); };
    auto failMessage = [&] { return logger->lines().join("\n").toStdString(); };

    // Lines in three hours; the upload sends the past hours, then all.
    const QStringList hour12 = numbered("h12", 700), hour13 = numbered("h13 数据", 3), hour14 = {"h14 😀 1", "h14 2"};
    run(a.client->addBackupDataList(at(Moment::local(2025, 3, 8, 12, 1), hour12)));
    // 13:59 is the last minute of its hour and must still land in the block of hour 13.
    run(a.client->addBackupDataList(at(Moment::local(2025, 3, 8, 13, 59), hour13)));
    run(a.client->addBackupDataList(at(Moment::local(2025, 3, 8, 14, 2), hour14)));
    // With true only the past hours go, giving two blocks; the call with false adds the current
    // hour as the third.
    ASSERT_EQ(run(a.client->uploadAllData(true)), ZorvkeepRunResult::completed) << failMessage();
    EXPECT_EQ(indexOfA().size(), 2);
    ASSERT_EQ(run(a.client->uploadAllData(false)), ZorvkeepRunResult::completed) << failMessage();
    EXPECT_EQ(indexOfA().size(), 3);

    ASSERT_EQ(run(dB.client->downloadAllData()), ZorvkeepRunResult::completed) << failMessage();
    EXPECT_EQ(dB.receiver->lines, hour12 + hour13 + hour14);
    // The 700 lines of hour 12 arrive as batches of 500 and 200, and a "|" closes each block.
    EXPECT_EQ(dB.receiver->events, QStringList({"500", "200", "|", "3", "|", "2", "|"}));
    dB.receiver->clear();
    // Nothing is new on the back end, so a second download delivers nothing. The receiver stays
    // empty, and the lines checked after the reload can come from the reload alone.
    run(dB.client->downloadAllData());
    EXPECT_TRUE(dB.receiver->events.isEmpty());
    run(dB.client->reloadAllData());
    EXPECT_EQ(dB.receiver->lines, hour12 + hour13 + hour14);

    // Past days and last year's days merge; B gets the merged blocks.
    run(a.client->addBackupDataList(at(Moment::local(2025, 3, 7, 9, 10), {"y9 a", "y9 b"})));
    run(a.client->addBackupDataList(at(Moment::local(2025, 3, 7, 10, 10), {"y10"})));
    run(a.client->addBackupDataList(at(Moment::local(2024, 6, 1, 8, 10), {"ly1"})));
    run(a.client->addBackupDataList(at(Moment::local(2024, 6, 2, 9, 10), {"ly2"})));
    run(a.client->uploadAllData(false));
    // New blocks are appended to the index, so skipping the three of 8 March leaves the four hour
    // blocks just uploaded.
    QStringList members = indexOfA().keys().mid(3);
    ASSERT_EQ(members.size(), 4);
    // This run turns four hour blocks into three day blocks: 7 March 2025, 1 June 2024 and 2 June
    // 2024.
    EXPECT_EQ(run(a.client->mergeHistoryData()), ZorvkeepRunResult::completed);
    const QStringList dayBlocks = indexOfA().keys().mid(3);
    members << dayBlocks.mid(1); // the 2024 day blocks merge into the year block next
    // The two 2024 days become one year block, so the index holds 3 hours + 1 day + 1 year = 5.
    EXPECT_EQ(run(a.client->mergeHistoryData()), ZorvkeepRunResult::completed);
    const OrderedStringMap index = indexOfA();
    ASSERT_EQ(index.size(), 5);
    const QString root = isPrivate ? "zorvline/private/" + *keyId + "/data/" : QString("zorvline/public/data/");
    EXPECT_TRUE(index.keys()[3].startsWith(root + "2025-03-07/")) << index.keys()[3].toStdString();
    // One slash more than the root means the file lies directly in its day folder; an hour block
    // has a further level for the hour.
    EXPECT_EQ(index.keys()[3].count('/'), root.count('/') + 1);
    EXPECT_TRUE(index.keys()[4].startsWith(root + "2024/")) << index.keys()[4].toStdString();
    auto storage = ZorvkeepStorageClientService::create(b->first, b->second);
    // Six replaced blocks, four of hours and two of days, must be gone from the index and from the
    // back end, each with its checksum file.
    for (const QString &member : members) {
        EXPECT_FALSE(index.contains(member)) << member.toStdString();
        EXPECT_FALSE(run(storage->readFile(member)).has_value()) << member.toStdString();
        EXPECT_FALSE(run(storage->readFile(member + ".sha256")).has_value()) << member.toStdString();
    }
    dB.receiver->clear();
    run(dB.client->downloadAllData());
    // B last downloaded before these lines were uploaded, so it gets them from the day and year
    // blocks without ever seeing the hour blocks.
    EXPECT_EQ(dB.receiver->lines, QStringList({"y9 a", "y9 b", "y10", "ly1", "ly2"}));

    // Independent tools read what lies on the back end.
    QTemporaryDir tools;
    const QByteArray key = isPrivate ? ZorvkeepCryptUtil(*keyId, *secret).key() : QByteArray();
    // In index order, since the loop pairs block i with text i.
    const QStringList texts = {hour12.join('\n'), hour13.join('\n'), hour14.join('\n'), "y9 a\ny9 b\ny10", "ly1\nly2"};
    for (int i = 0; i < index.size(); ++i) {
        const QString path = index.keys()[i];
        const auto stored = run(storage->readFile(path));
        const auto companion = run(storage->readFile(path + ".sha256"));
        ASSERT_TRUE(stored && companion) << path.toStdString();
        const QString file = tools.path() + "/block" + QString::number(i);
        FileUtils::writeAll(file, *stored);
        const auto sum = runTool("sha256sum", {file});
        // sha256sum prints 64 hex digits and then the file name. The digest covers the bytes as
        // stored, so for a private block it is taken after encryption.
        EXPECT_EQ(*companion, sum.out.left(64)) << path.toStdString();
        EXPECT_EQ(companion->size(), 64);
        EXPECT_EQ(*companion, index.value(path)->toUtf8());
        QString gzFile = file;
        // A private block is compressed first and encrypted second, so it has to be decrypted
        // before gzip can read it.
        if (isPrivate) {
            QString error;
            const QByteArray gz = test::decryptWithOpenssl(*stored, key, &error);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            gzFile = file + ".gz";
            FileUtils::writeAll(gzFile, gz);
        }
        const auto check = runTool("gzip", {"-t", gzFile});
        EXPECT_EQ(check.exitCode, 0) << path.toStdString() << check.err.toStdString();
        EXPECT_EQ(runTool("gzip", {"-dc", gzFile}).out, texts[i].toUtf8()) << path.toStdString();
    }
    const QString indexPath = a.client->config().getRemoteCurrentBlockIndexPath();
    EXPECT_EQ(indexPath, (isPrivate ? "zorvline/private/" + *keyId : QString("zorvline/public")) + "/indexes/data/a-" + unique);
    // The index is plain gzip in the private cases too; no decryption comes before gzip here,
    // unlike for the blocks.
    FileUtils::writeAll(tools.path() + "/index", *run(storage->readFile(indexPath)));
    const QByteArray indexText = runTool("gzip", {"-dc", tools.path() + "/index"}).out;
    EXPECT_EQ(IndexUtil::readIndexMap(QString::fromUtf8(indexText)), index);
    EXPECT_TRUE(indexText.endsWith('\n'));
    // One line for each of the five blocks, the last one ended by a newline as well.
    EXPECT_EQ(indexText.count('\n'), 5);
    EXPECT_TRUE(logger->lines().isEmpty()) << failMessage();
}

// The first device of a new space finds none of the engine's folders on the server (WebDAV
// answers 404 for them): there is nothing to download, which is no failure.
TEST_P(BlockExchangeTest, AServerNoDeviceHasWrittenToHasNothingToDownload) {
    const auto [kind, isPrivate] = GetParam();
    const auto b = backend();
    if (!b) {
        bool skip = false;
        const std::string why = unavailable(kind, &skip);
        if (skip)
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const std::optional<QString> keyId = isPrivate ? std::optional<QString>("key-" + unique) : std::nullopt;
    const std::optional<QString> secret = isPrivate ? std::optional<QString>("密码") : std::nullopt;
    // Only this case can find another's data: folder and WebDAV cases have a root of their own,
    // and a private S3 case has a new key id in its path.
    if (kind == "s3" && !isPrivate) // the bucket's public tree is shared by the cases of one run
        run(ZorvkeepStorageClientService::create(b->first, b->second)->deleteFolder("zorvline/public"));
    const auto config = makeConfig("first-" + unique, dir.path() + "/first", b->first, b->second, logger, keyId, secret, isPrivate);
    auto data = std::make_shared<ZorvkeepBlockDataServiceImpl>(config);
    ZorvkeepClientServiceImpl client(config, data);
    auto receiver = std::make_shared<RecordingReceiver>();
    client.addDataReceiver(receiver);
    EXPECT_EQ(run(client.downloadAllData()), ZorvkeepRunResult::completed) << logger->lines().join("\n").toStdString();
    EXPECT_EQ(run(client.reloadAllData()), ZorvkeepRunResult::completed);
    EXPECT_TRUE(receiver->lines.isEmpty());
    // Neither the download nor the reload has entered this device in the list.
    EXPECT_TRUE(run(ZorvkeepDeviceServiceImpl::getInstance(config)->queryDeviceIdList()).isEmpty());
    EXPECT_TRUE(logger->lines().isEmpty()) << logger->lines().join("\n").toStdString();
}

// Three kinds times two flags give six cases of each test.
INSTANTIATE_TEST_SUITE_P(Backends, BlockExchangeTest,
                         ::testing::Combine(::testing::Values(QString("file"), QString("webdav"), QString("s3")),
                                            ::testing::Bool()),
                         [](const auto &info) {
                             // Gives names such as webdavPrivate; gtest accepts only letters,
                             // digits and underscores here.
                             return std::get<0>(info.param).toStdString() + (std::get<1>(info.param) ? "Private" : "Public");
                         });
