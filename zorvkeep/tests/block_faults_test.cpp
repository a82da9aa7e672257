// Faults of the block pipeline that lost or damaged data, each with the sound
// behaviour: a lost cache list, appends during an upload, damaged copies, an
// unreadable device index, and paths that lead outside the space's data.
#include "zorvkeep/file_utils.h"
#include "zorvkeep/gzip_util.h"
#include "zorvkeep/index_util.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_block_file_upload_cache.h"
#include "block_test_support.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zorvkeep;
using zorv::Moment;
using zorv::test::run;
using zorvkeep::test::at;
using zorvkeep::test::Devices;
using zorvkeep::test::RecordingReceiver;

// Before: an unreadable cache list emptied the map and the hour files on disk
// were never uploaded. Now the map is rebuilt from the hour files found.
TEST(BlockFaultTest, UnreadableCacheListIsRebuiltFromTheHourFiles) {
    Devices d;
    const QString data = d.dir.path() + "/dev-a/public/data";
    {
        auto a = d.service("dev-a");
        run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 9), {"nine"})));
        run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 10), {"ten"})));
    }
    // A second file of the 9 o'clock hour, as one left behind by an upload
    // that could not delete it, and a file that is no hour file.
    FileUtils::writeAll(data + "/2025-03-08-09-ffffffff-0000-4000-8000-000000000000.txt", "nine again");
    FileUtils::writeAll(data + "/notes.txt", "not an hour file");
    FileUtils::writeAll(data + "/block_file_cache.json", "{\"2025-03-08-09\": 7"); // damaged

    auto a = d.service("dev-a");
    auto &cache = a->blockFileUploadCache();
    EXPECT_EQ(cache.cacheMap().keys(), QStringList({"2025-03-08-09", "2025-03-08-10"}));
    ASSERT_EQ(d.logger->lines().size(), 1);
    EXPECT_TRUE(d.logger->lines()[0].startsWith("读取block文件缓存失败: ")) << d.logText().toStdString();
    EXPECT_EQ(d.logger->tags(), QStringList({"zorvkeep"}));
    // The list is written again at once, whole.
    const auto list = zorv::Json::parse(FileUtils::readAll(data + "/block_file_cache.json").toStdString());
    EXPECT_EQ(list.size(), 2u);
    EXPECT_FALSE(QDir(data).entryList(QDir::Files).join(",").contains(".json."));

    run(a->uploadBlockData(true));
    auto b = d.service("dev-b");
    auto receiver = std::make_shared<RecordingReceiver>();
    run(b->downloadAllData({receiver}));
    QStringList got = receiver->lines;
    got.sort();
    EXPECT_EQ(got, QStringList({"nine", "nine again", "ten"}));
    EXPECT_TRUE(QFileInfo::exists(data + "/notes.txt"));
}

TEST(BlockFaultTest, CacheListThatCannotBeWrittenIsLoggedAndWrittenLater) {
    Devices d;
    const QString data = d.dir.path() + "/dev-a/public/data";
    QDir().mkpath(data + "/block_file_cache.json"); // a folder where the list goes
    auto a = d.service("dev-a");
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 9), {"nine"})));
    EXPECT_TRUE(d.logger->contains("写入block文件缓存失败: "));
    EXPECT_EQ(a->blockFileUploadCache().cacheMap().size(), 1);
    QDir(data + "/block_file_cache.json").removeRecursively();
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 10), {"ten"})));
    EXPECT_EQ(zorv::Json::parse(FileUtils::readAll(data + "/block_file_cache.json").toStdString()).size(), 2u);
}

// Before: with onlyPastHours false, lines appended to the current hour while
// its file was being uploaded were deleted with it. Now the upload holds the
// append lock from compression to removal and the lines go to a new file.
TEST(BlockFaultTest, LinesAppendedDuringAnUploadAreKept) {
    Devices d;
    d.clock = Moment::local(2025, 3, 8, 14, 30);
    auto a = d.service("dev-a");
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 14, 1), {"before"})));
    auto storage = d.storage("dev-a");
    storage->holdUploads = true;
    bool uploaded = false;
    auto uploadBody = [&]() -> QCoro::Task<> {
        co_await a->uploadBlockData(false);
        uploaded = true;
    };
    auto uploading = uploadBody();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return storage->uploadWaiting; }));
    bool appended = false;
    const auto during = at(Moment::local(2025, 3, 8, 14, 29), {"during 1", "during 2"});
    auto appendBody = [&]() -> QCoro::Task<> {
        co_await a->addBackupDataList(during);
        appended = true;
    };
    auto appending = appendBody();
    zorv::test::pump(std::chrono::milliseconds(50));
    EXPECT_FALSE(appended) << "the append waits for the upload";
    storage->holdUploads = false;
    ASSERT_TRUE(zorv::test::waitUntil([&] { return uploaded && appended; }));

    const auto index = d.indexOf("dev-a");
    ASSERT_EQ(index.size(), 1);
    EXPECT_EQ(GZipUtil::decompressBytes(FileUtils::readAll(d.remote() + "/" + index.keys()[0])), QByteArray("before"));
    run(a->uploadBlockData(false));
    auto b = d.service("dev-b");
    auto receiver = std::make_shared<RecordingReceiver>();
    run(b->downloadAllData({receiver}));
    EXPECT_EQ(receiver->lines, QStringList({"before", "during 1", "during 2"}));
}

// Before: one unreadable device index stopped the run for every later device.
TEST(BlockFaultTest, UnreadableDeviceIndexIsOneFailedEntry) {
    Devices d;
    auto a = d.service("dev-a");
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 9), {"from a"})));
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 10), {"more from a"})));
    run(a->uploadBlockData(true));
    const QString indexes = d.remote() + "/zorvline/public/indexes/data/";
    FileUtils::writeAll(indexes + "0-broken", "not gzip");                                   // listed before dev-a
    FileUtils::writeAll(indexes + "1-latin1", GZipUtil::compressBytes("ab \xff\xfe path\n")); // not UTF-8

    auto b = d.service("dev-b");
    auto receiver = std::make_shared<RecordingReceiver>();
    try {
        run(b->downloadAllData({receiver}));
        ADD_FAILURE() << "no partial failure";
    } catch (const SyncPartialException &e) {
        EXPECT_EQ(e.message(), "SyncPartialException(succeeded: 2, failed: 2, total: 4, paths: "
                               "[zorvline/public/indexes/data/0-broken, zorvline/public/indexes/data/1-latin1])");
    }
    EXPECT_EQ(receiver->lines, QStringList({"from a", "more from a"}));
    EXPECT_EQ(d.logger->count("读取索引文件失败: zorvline/public/indexes/data/"), 2);
    EXPECT_EQ(d.logger->tags(), QStringList({"BlockDataService", "BlockDataService"}));
}

// Files that systems and sync tools leave in a shared folder used to fail every download run
// as unreadable indexes: names that cannot be a device id are skipped, logged once.
TEST(BlockFaultTest, StrayFilesInTheIndexFolderAreSkipped) {
    Devices d;
    auto a = d.service("dev-a");
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 9), {"from a"})));
    run(a->uploadBlockData(true));
    const QString indexes = d.remote() + "/zorvline/public/indexes/data/";
    const QStringList strays = {".DS_Store", "._dev-a", "Thumbs.db", "desktop.ini", "dev-a.tmp", "dev-a (conflicted copy)", "Icon\r"};
    for (const QString &name : strays)
        FileUtils::writeAll(indexes + name, "\0\0\x01Bud1 not an index");

    auto b = d.service("dev-b");
    auto receiver = std::make_shared<RecordingReceiver>();
    zorv::test::LogCapture log;
    run(b->downloadAllData({receiver}));
    run(b->downloadAllData({receiver}));
    EXPECT_EQ(receiver->lines, QStringList({"from a"}));
    for (const QString &name : strays) {
        EXPECT_FALSE(d.storage("dev-b")->touched("zorvline/public/indexes/data/" + name)) << name.toStdString();
        EXPECT_EQ(log.lines().filter("跳过不是设备索引的文件: zorvline/public/indexes/data/" + name).size(), 1) << name.toStdString();
    }
    EXPECT_EQ(d.logger->count("读取索引文件失败: "), 0);
}

// Paths from other devices' indexes are fetched only below this space's data
// folder; each skip is logged.
TEST(BlockFaultTest, IndexPathsOutsideTheDataFolderAreSkipped) {
    Devices d;
    auto a = d.service("dev-a");
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 9), {"legit"})));
    run(a->uploadBlockData(true));
    const auto own = d.indexOf("dev-a").entries().first();
    const QStringList outside = {
        "zorvline/public/devices/dev-a/device_info.json",
        "zorvline/public/data/../messages/dev-a/msg.lock",
        "zorvline/public/data/./2025-03-08/9/x.gz",
        "zorvline/public/data/2025-03-08//x.gz",
        "zorvline/public/data/",
        "zorvline/private/other-key/data/2025-03-08/9/x.gz",
        "../outside/data/2025-03-08/9/x.gz",
        "/zorvline/public/data/2025-03-08/9/x.gz",
        "zorvline/public/data/2025-03-08\\..\\..\\x.gz",
    };
    OrderedStringMap evil;
    for (const QString &p : outside)
        evil.insert(p, Sha256Util::sha256(p));
    evil.insert(own.first, own.second);
    FileUtils::writeAll(d.remote() + "/zorvline/public/indexes/data/dev-evil", GZipUtil::compressBytes(IndexUtil::toIndexString(evil).toUtf8()));

    auto b = d.service("dev-b");
    auto receiver = std::make_shared<RecordingReceiver>();
    run(b->downloadAllData({receiver}));
    EXPECT_EQ(receiver->lines, QStringList({"legit"}));
    for (const QString &p : outside) {
        EXPECT_FALSE(d.storage("dev-b")->touched(p)) << p.toStdString();
        EXPECT_FALSE(d.storage("dev-b")->touched(p + ".sha256")) << p.toStdString();
        EXPECT_TRUE(d.logger->lines().contains("跳过数据目录之外的数据块: " + p)) << p.toStdString();
    }
    EXPECT_EQ(d.logger->lines().size(), outside.size());
}

// Before: a block that failed its checksum stayed as the local copy.
TEST(BlockFaultTest, FailedDownloadLeavesNoCopy) {
    Devices d;
    auto a = d.service("dev-a");
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 9), {"good"})));
    run(a->uploadBlockData(true));
    const QString path = d.indexOf("dev-a").keys().first();
    auto b = d.service("dev-b");
    auto receiver = std::make_shared<RecordingReceiver>();
    run(b->downloadAllData({receiver}));
    const QString copy = d.dir.path() + "/dev-b/public/download/" + Sha256Util::sha256(path);
    ASSERT_TRUE(QFileInfo::exists(copy));

    // The block is damaged on the back end after its companion was written.
    FileUtils::writeAll(d.remote() + "/" + path, GZipUtil::compressBytes("tampered"));
    receiver->clear();
    EXPECT_THROW(run(b->reloadAllData({receiver})), SyncPartialException);
    EXPECT_TRUE(receiver->lines.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(QDir(d.dir.path() + "/dev-b/public/download").entryList({"*.part"}, QDir::Files).isEmpty());
    EXPECT_TRUE(d.logger->contains("重新下载数据块失败: " + path));
}
