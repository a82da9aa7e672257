// Block upload, download and reload on the folder back end: the block layout,
// batches and end calls, checksum records, partial failures and retries.
#include "zorvkeep/file_storage_client.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/gzip_util.h"
#include "zorvkeep/index_util.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_block_file_upload_cache.h"
#include "zorvkeep/zorvkeep_block_indexes_service.h"
#include "zorvkeep/zorvkeep_client_service.h"
#include "block_test_support.h"
#include "test_servers.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvkeep;
using zorv::Moment;
using zorv::test::run;
using zorvkeep::test::at;
using zorvkeep::test::Devices;
using zorvkeep::test::numbered;
using zorvkeep::test::RecordingReceiver;


// Traces one line from hour file to remote block. A line stamped 09:15 on 7 March lands in the
// hour file keyed "2025-03-07-09", and the uuid in that file's name becomes the name of the block,
// so the remote path can be worked out before anything is uploaded.
TEST(BlockUploadTest, PublicBlockLayout) {
    Devices d;
    auto a = d.service("dev-a");
    run(a->addBackupDataList(at(Moment::local(2025, 3, 7, 9, 15), {"l1", "l2"})));
    // Has to be read before the upload, which deletes the hour file and drops its map entry. The
    // dereference relies on the key being there, which the add above ensures.
    const QString hourFile = *a->blockFileUploadCache().cacheMap().value("2025-03-07-09");
    const QString uuid = *ZorvkeepBlockDataServiceImpl::_extractUuidFromFileName(FileUtils::getFileName(hourFile));
    // With true, just the hours that are over go up. The Devices clock stands at 14:30 on 8 March,
    // so this hour qualifies.
    run(a->uploadBlockData(true));

    // The folder writes the hour without a leading zero, "9", while the cache key has "09".
    const QString blockPath = "zorvline/public/data/2025-03-07/9/" + uuid + ".gz";
    const QByteArray stored = FileUtils::readAll(d.remote() + "/" + blockPath);
    EXPECT_EQ(GZipUtil::decompressBytes(stored), QByteArray("l1\nl2"));
    // The checksum covers the gzip bytes as stored, not the text inside, so it can be checked
    // before unpacking.
    const QString checksum = Sha256Util::sha256Bytes(stored);
    EXPECT_EQ(FileUtils::readAll(d.remote() + "/" + blockPath + ".sha256"), checksum.toUtf8());
    // In memory the path is the key and the checksum the value; the index text below turns them
    // round, checksum first.
    EXPECT_EQ(d.indexOf("dev-a").entries(), (QList<QPair<QString, QString>>{{blockPath, checksum}}));
    // The device's own index is plain text, the remote one holds the same text gzipped.
    EXPECT_EQ(FileUtils::readAll(d.dir.path() + "/dev-a/public/indexes/data/dev-a"), (checksum + " " + blockPath + "\n").toUtf8());
    EXPECT_EQ(GZipUtil::decompressBytes(FileUtils::readAll(d.remote() + "/zorvline/public/indexes/data/dev-a")),
              (checksum + " " + blockPath + "\n").toUtf8());
    // Block, companion, then the index naming both.
    EXPECT_EQ(d.storage("dev-a")->calls,
              QStringList({"upload " + blockPath, "write " + blockPath + ".sha256", "write zorvline/public/indexes/data/dev-a"}));
    // The hour file is gone and forgotten; no temporary stays behind.
    EXPECT_FALSE(QFileInfo::exists(hourFile));
    EXPECT_TRUE(a->blockFileUploadCache().cacheMap().isEmpty());
    EXPECT_TRUE(QDir(d.dir.path() + "/dev-a/public/download").isEmpty());
    EXPECT_TRUE(d.logger->lines().isEmpty()) << d.logText().toStdString();
}

// The key settings are copied into a config when service() is called. "dev-n" is therefore built
// without a secret and stays that way when d.secret is set later, while "dev-a" gets it.
TEST(BlockUploadTest, PrivateBlocksAreEncryptedAndKeyWithoutSecretKeepsItsFiles) {
    Devices d;
    d.keyId = "key-1";
    d.isSecret = true;
    auto noSecret = d.service("dev-n");
    // 09:00 is an hour that is over at the 14:30 clock, so there is a file to upload and the
    // refusal cannot be mistaken for an empty run.
    run(noSecret->addBackupDataList(at(Moment::local(2025, 3, 8, 9), {"kept"})));
    try {
        run(noSecret->uploadBlockData(true));
        ADD_FAILURE() << "uploaded without a secret";
    } catch (const ZorvkeepError &e) {
        EXPECT_EQ(e.message(), "私密空间缺少密钥，拒绝上传");
    }
    // The refused file stays in the cache's list and remains a candidate for a later upload.
    EXPECT_EQ(run(noSecret->blockFileUploadCache().getUploadFiles(true)).size(), 1);
    // The refusal comes before the first remote write: not even the top folder exists.
    EXPECT_FALSE(QFileInfo::exists(d.remote() + "/zorvline"));

    d.secret = "pass phrase";
    auto a = d.service("dev-a");
    // 09:59 still belongs to hour 9, hence the "/9/" folder expected below.
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 9, 59), {"秘密"})));
    run(a->uploadBlockData(true));
    const auto index = d.indexOf("dev-a");
    ASSERT_EQ(index.size(), 1);
    const auto [path, checksum] = index.entries().first();
    EXPECT_TRUE(path.startsWith("zorvline/private/key-1/data/2025-03-08/9/")) << path.toStdString();
    EXPECT_TRUE(path.endsWith(".gz"));
    const QByteArray stored = FileUtils::readAll(d.remote() + "/" + path);
    // 1f 8b are the two bytes a gzip stream starts with. Their absence shows the stored block is
    // not plain gzip.
    EXPECT_NE(stored.left(2), QByteArray("\x1f\x8b"));
    // For a private block, too, the checksum is taken over the bytes as they lie on the back end,
    // so no secret is needed to compare them.
    EXPECT_EQ(Sha256Util::sha256Bytes(stored), checksum);
    EXPECT_EQ(FileUtils::readAll(d.remote() + "/" + path + ".sha256"), checksum.toUtf8());
    EXPECT_TRUE(QFileInfo::exists(d.remote() + "/zorvline/private/key-1/indexes/data/dev-a"));
}

// The block itself gets through and its ".sha256" write fails. As the block name comes from the
// hour file, keeping that file is what makes the retry hit the same path instead of leaving a
// second block.
TEST(BlockUploadTest, FailedCompanionIsUploadedAgainToTheSamePath) {
    Devices d;
    auto a = d.service("dev-a");
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 10), {"x"})));
    bool failing = true;
    // The lambda reads `failing` by reference, so setting it to false later lets the writes
    // through without replacing the hook.
    d.storage("dev-a")->fail = [&](const QString &op, const QString &path) {
        return failing && op == "write" && path.endsWith(".sha256");
    };
    EXPECT_THROW(run(a->uploadBlockData(true)), ZorvkeepError);
    EXPECT_TRUE(d.logger->contains("上传block文件失败: "));
    // The text after the prefix is the one WrappedStorage::note throws, so the log carries the
    // cause through from the storage client.
    EXPECT_TRUE(d.logger->contains(", 错误: injected failure: write "));
    ASSERT_EQ(run(a->blockFileUploadCache().getUploadFiles(true)).size(), 1);
    // Copied before the list is cleared below; it reads "upload " plus the block path.
    const QString firstUpload = d.storage("dev-a")->calls.first();
    failing = false;
    d.storage("dev-a")->calls.clear();
    run(a->uploadBlockData(true));
    EXPECT_EQ(d.storage("dev-a")->calls.first(), firstUpload);
    // The index is keyed by path, so the repeated upload to the same path leaves one entry, not
    // two.
    EXPECT_EQ(d.indexOf("dev-a").size(), 1);
    EXPECT_TRUE(run(a->blockFileUploadCache().getUploadFiles(false)).isEmpty());

    // A later line of the same hour starts a new file, hence a second block.
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 10, 40), {"y"})));
    // 10:40 is in an hour already over at 14:30. The first file of that hour went with the
    // successful retry, so this line gets a file with a new uuid.
    run(a->uploadBlockData(true));
    const auto index = d.indexOf("dev-a");
    ASSERT_EQ(index.size(), 2);
    // section with 0 to -2 drops the last part, the file name: both blocks lie in
    // ".../2025-03-08/10", and just the uuid names differ.
    EXPECT_EQ(index.keys()[0].section('/', 0, -2), index.keys()[1].section('/', 0, -2));
    EXPECT_NE(index.keys()[0], index.keys()[1]);
}

// The receivers get lines in batches of at most 500 and one end call after each block. Downloaded
// blocks leave a copy and a checksum record on disk, and those records decide what a later run
// fetches.
TEST(BlockDownloadTest, BatchesEndCallsAndRecords) {
    Devices d;
    auto a = d.service("dev-a");
    // The sizes sit on and just past the batch limit of 500: two full batches, two full ones plus
    // a single line, and exactly one full batch.
    const QStringList l1000 = numbered("h9", 1000), l1001 = numbered("h10", 1001), l500 = numbered("h11", 500);
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 9), l1000)));
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 10), l1001)));
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 11), l500)));
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 12), {""}))); // an empty block
    // False uploads each cached hour file whether or not its hour is over.
    run(a->uploadBlockData(false));

    auto b = d.service("dev-b");
    auto first = std::make_shared<RecordingReceiver>();
    auto second = std::make_shared<RecordingReceiver>();
    // Shared by both hooks, so it shows how the two receivers' calls interleave.
    QStringList order;
    first->onBatch = [&](const auto &) { order << "first"; };
    second->onBatch = [&](const auto &) { order << "second"; };
    run(b->downloadAllData({first, second}));
    // 1000 lines give 500, 500 and an end; 1001 give 500, 500, 1 and an end; 500 give one batch
    // and an end, with no empty batch after it. The empty block gives an end call alone.
    const QStringList expected = {"500", "500", "|", "500", "500", "1", "|", "500", "|", "|"};
    EXPECT_EQ(first->events, expected);
    EXPECT_EQ(second->events, expected);
    EXPECT_EQ(first->lines, l1000 + l1001 + l500);
    // Each batch reaches both receivers, in list order, before the next batch is handed out.
    EXPECT_EQ(order.mid(0, 4), QStringList({"first", "second", "first", "second"}));
    // The local record is looked up by the remote path and must equal the checksum from the
    // uploader's index.
    for (const auto &[path, checksum] : d.indexOf("dev-a").entries())
        EXPECT_EQ(run(b->readLocalSha256(path)), checksum);
    // Only the kept copies remain in the download folder: no ".dec", ".txt" or parts.
    for (const QString &name : QDir(d.dir.path() + "/dev-b/public/download").entryList(QDir::Files))
        EXPECT_TRUE(name.size() == 64 || (name.size() == 71 && name.endsWith(".sha256"))) << name.toStdString();

    // An unchanged index downloads nothing, not even a companion.
    first->clear();
    // Cleared so that the count below covers this run alone.
    d.storage("dev-b")->calls.clear();
    run(b->downloadAllData({first}));
    EXPECT_TRUE(first->events.isEmpty());
    EXPECT_EQ(d.storage("dev-b")->count("download") + d.storage("dev-b")->count("read"), 1); // the one index
    // Records live in files: a new service object knows them too.
    auto b2 = d.service("dev-b");
    run(b2->downloadAllData({first}));
    EXPECT_TRUE(first->events.isEmpty());
    // A reload hands everything again.
    run(b2->reloadAllData({first}));
    EXPECT_EQ(first->events, expected);
    EXPECT_TRUE(d.logger->lines().isEmpty()) << d.logText().toStdString();
}

TEST(BlockDownloadTest, OneFailureInTwelveAndItsRetry) {
    Devices d;
    auto a = d.service("dev-a");
    // Hours 0 to 11 are all over at the 14:30 clock, so the upload below takes twelve files and
    // makes twelve blocks of one line.
    for (int h = 0; h < 12; ++h)
        run(a->addBackupDataList(at(Moment::local(2025, 3, 8, h, 5), {"hour " + QString::number(h)})));
    run(a->uploadBlockData(true));
    const auto index = d.indexOf("dev-a");
    ASSERT_EQ(index.size(), 12);
    // The index keeps the order of upload, so position 4 is the block of hour 4. The "hour 4"
    // check further down relies on this.
    const QString failed = index.keys()[4];
    const QString companion = d.remote() + "/" + failed + ".sha256";
    const QByteArray good = FileUtils::readAll(companion);
    FileUtils::writeAll(companion, good + "\n"); // a line end: compared exactly, it differs

    auto b = d.service("dev-b");
    auto receiver = std::make_shared<RecordingReceiver>();
    try {
        // One bad block does not stop the run. The other eleven are fetched and handed over first,
        // and the exception reports the failure afterwards.
        run(b->downloadAllData({receiver}));
        ADD_FAILURE() << "no partial failure";
    } catch (const SyncPartialException &e) {
        EXPECT_EQ(e.message(), "SyncPartialException(succeeded: 11, failed: 1, total: 12, paths: [" + failed + "])");
        ASSERT_EQ(e.failures().size(), 1);
        EXPECT_EQ(e.failures()[0].toString(), failed + ": remote sha256 is error");
    }
    EXPECT_EQ(receiver->lines.size(), 11);
    // The failed path is kept in the retry map, from which the next run takes it first.
    EXPECT_EQ(b->retryMap().keys(), QStringList({failed}));
    EXPECT_EQ(d.logger->lines(), QStringList({"下载数据块失败: " + failed}));
    EXPECT_EQ(d.logger->tags(), QStringList({"BlockDataService"}));

    // A missing companion fails too, with its own text.
    QFile::remove(companion);
    try {
        run(b->downloadAllData({receiver}));
        ADD_FAILURE();
    } catch (const SyncPartialException &e) {
        EXPECT_EQ(e.failures()[0].toString(), failed + ": remote sha256 is null: " + failed + ".sha256");
    }

    // Next time the failed block goes first.
    FileUtils::writeAll(companion, good);
    receiver->clear();
    // Created before the reload so that it catches the console lines, which are separate from the
    // lines d.logger records.
    zorv::test::LogCapture console;
    // A reload fetches blocks that already have local records too, so all twelve paths appear and
    // their order can be compared.
    run(b->reloadAllData({receiver}));
    QStringList fetched;
    for (const QString &line : console.lines()) {
        if (line.startsWith("下载设备文件:"))
            fetched << line.mid(QString("下载设备文件:").size());
    }
    ASSERT_EQ(fetched.size(), 12);
    EXPECT_EQ(fetched.first(), failed);
    // The retried block is also first in the receiver's lines: fetching order and handing order
    // agree at the front.
    EXPECT_EQ(receiver->lines.first(), "hour 4");
    EXPECT_TRUE(console.contains("待下载设备列表:1"));
    EXPECT_TRUE(console.contains("下载设备数据:1"));
    EXPECT_TRUE(console.contains("待下载文件列表:12"));
    // A successful download takes the path out of the retry map again.
    EXPECT_TRUE(b->retryMap().isEmpty());
}

TEST(BlockDownloadTest, ClientRunsReportAndPassOnPartialFailures) {
    Devices d;
    // Built by hand and passed to the client so that the fixed clock can be set on it. The clock
    // lambda refers to d, which is declared first and so outlives the service.
    auto a = std::make_shared<ZorvkeepBlockDataServiceImpl>(d.config("dev-a"));
    a->setClock([&] { return d.clock; });
    ZorvkeepClientServiceImpl clientA(d.config("dev-a"), a);
    run(clientA.addBackupDataList(at(Moment::local(2025, 3, 8, 9), {"one"})));
    run(clientA.addBackupDataList(at(Moment::local(2025, 3, 8, 10), {"two"})));
    EXPECT_EQ(run(clientA.uploadAllData(true)), ZorvkeepRunResult::completed);
    const QString broken = d.indexOf("dev-a").keys()[1];
    // The companion and the index still hold the old checksum, so the mismatch shows when the
    // downloaded bytes are compared.
    FileUtils::writeAll(d.remote() + "/" + broken, "damaged");

    // The client builds the engine's block data service itself.
    ZorvkeepClientServiceImpl clientB(d.config("dev-b"));
    auto receiver = std::make_shared<RecordingReceiver>();
    clientB.addDataReceiver(receiver);
    // Adding the same receiver a second time changes nothing; otherwise "one" would arrive twice
    // below.
    clientB.addDataReceiver(receiver);
    EXPECT_EQ(clientB.dataReceivers().size(), 1);
    EXPECT_THROW(run(clientB.downloadAllData()), SyncPartialException);
    // The busy flag is reset on the failing path as well. Left set, it would still report a
    // download after the run had ended.
    EXPECT_FALSE(clientB.isDownloading());
    // The intact block was delivered although the run as a whole threw.
    EXPECT_EQ(receiver->lines, QStringList({"one"}));
    EXPECT_TRUE(d.logger->contains("数据下载失败: SyncPartialException(succeeded: 1, failed: 1, total: 2, paths: [" + broken + "])"));
    // The client writes its summary under its own tag, after what the block service logged for the
    // single block.
    EXPECT_EQ(d.logger->tags().last(), "BackupService");
    // The damaged download left no copy behind.
    EXPECT_FALSE(QFileInfo::exists(d.dir.path() + "/dev-b/public/download/" + Sha256Util::sha256(broken)));
}
