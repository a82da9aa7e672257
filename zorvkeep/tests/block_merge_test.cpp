// Day and year merges on the folder back end: which blocks merge when, the
// merged texts, members leaving the index and the back end, and the failures
// that leave a group as it was.
#include "zorvkeep/file_utils.h"
#include "zorvkeep/gzip_util.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_block_indexes_service.h"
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

namespace {

// The kinds of the index's blocks, as "hour 2025-03-08/0", "day 2025-03-07", "year 2024".
QStringList kinds(const OrderedStringMap &index) {
    QStringList out;
    for (const QString &path : index.keys()) {
        const QStringList parts = path.section("/data/", -1).split('/');
        if (parts.size() == 3)
            out << "hour " + parts[0] + "/" + parts[1];
        else if (parts[0].size() == 4)
            out << "year " + parts[0];
        else
            out << "day " + parts[0];
    }
    return out;
}

QByteArray textOf(const Devices &d, const QString &path) {
    return GZipUtil::decompressBytes(FileUtils::readAll(d.remote() + "/" + path));
}

QString pathOfKind(const OrderedStringMap &index, const QString &kind) {
    const QStringList k = kinds(index);
    return index.keys().value(k.indexOf(kind));
}

} // namespace

TEST(BlockMergeTest, PastDaysThenPastYears) {
    Devices d;
    d.clock = Moment::local(2025, 3, 8, 0, 30);
    auto a = d.service("dev-a");
    run(a->addBackupDataList(at(Moment::local(2025, 3, 7, 10, 5), {"a1", "a2"})));
    run(a->addBackupDataList(at(Moment::local(2025, 3, 7, 11, 5), {""}))); // an empty member
    run(a->addBackupDataList(at(Moment::local(2025, 3, 7, 12, 5), {"c1"})));
    run(a->addBackupDataList(at(Moment::local(2025, 3, 8, 0, 10), {"today"})));
    run(a->addBackupDataList(at(Moment::local(2024, 5, 1, 9), {"y1"})));
    run(a->addBackupDataList(at(Moment::local(2024, 5, 2, 10), {"y2"})));
    run(a->uploadBlockData(false));
    const OrderedStringMap before = d.indexOf("dev-a");
    ASSERT_EQ(before.size(), 6);

    // At 00:30 on 8 March the hours of 7 March merge, those of 8 March do not.
    run(a->mergeBlockData());
    OrderedStringMap index = d.indexOf("dev-a");
    EXPECT_EQ(kinds(index), QStringList({"hour 2025-03-08/0", "day 2025-03-07", "day 2024-05-01", "day 2024-05-02"}));
    EXPECT_EQ(textOf(d, pathOfKind(index, "day 2025-03-07")), QByteArray("a1\na2\nc1"));
    for (const QString &member : before.keys()) {
        if (member.contains("2025-03-08"))
            continue;
        EXPECT_FALSE(index.contains(member));
        EXPECT_FALSE(QFileInfo::exists(d.remote() + "/" + member)) << member.toStdString();
        EXPECT_FALSE(QFileInfo::exists(d.remote() + "/" + member + ".sha256"));
    }
    for (const auto &[path, checksum] : index.entries())
        EXPECT_EQ(FileUtils::readAll(d.remote() + "/" + path + ".sha256"), checksum.toUtf8());

    // Day blocks of last year merge on the next run; this year's stay.
    run(a->mergeBlockData());
    index = d.indexOf("dev-a");
    EXPECT_EQ(kinds(index), QStringList({"hour 2025-03-08/0", "day 2025-03-07", "year 2024"}));
    EXPECT_EQ(textOf(d, pathOfKind(index, "year 2024")), QByteArray("y1\ny2"));
    d.storage("dev-a")->calls.clear();
    run(a->mergeBlockData());
    EXPECT_EQ(d.indexOf("dev-a"), index);
    EXPECT_TRUE(d.storage("dev-a")->calls.isEmpty()) << d.storage("dev-a")->calls.join("\n").toStdString();

    // On the first run of the new year last year's days merge too.
    d.clock = Moment::local(2026, 1, 1, 0, 10);
    run(a->mergeBlockData());
    index = d.indexOf("dev-a");
    EXPECT_EQ(kinds(index), QStringList({"year 2024", "day 2025-03-08", "year 2025"}));
    EXPECT_EQ(textOf(d, pathOfKind(index, "year 2025")), QByteArray("a1\na2\nc1"));

    // Another device gets every line from the merged blocks.
    auto b = d.service("dev-b");
    auto receiver = std::make_shared<RecordingReceiver>();
    run(b->downloadAllData({receiver}));
    EXPECT_EQ(receiver->lines, QStringList({"y1", "y2", "today", "a1", "a2", "c1"}));
    // Nothing but block copies stays in A's download folder.
    for (const QString &name : QDir(d.dir.path() + "/dev-a/public/download").entryList(QDir::Files))
        EXPECT_EQ(name.size(), 64) << name.toStdString();
    EXPECT_TRUE(d.logger->lines().isEmpty()) << d.logText().toStdString();
}

TEST(BlockMergeTest, MembersThatCannotBeFetchedStay) {
    Devices d;
    auto a = d.service("dev-a");
    run(a->addBackupDataList(at(Moment::local(2025, 3, 7, 9), {"first"})));
    run(a->addBackupDataList(at(Moment::local(2025, 3, 7, 10), {"second"})));
    run(a->uploadBlockData(false));
    const QString missing = d.indexOf("dev-a").keys()[0];
    QFile::remove(d.remote() + "/" + missing);

    run(a->mergeBlockData());
    const auto index = d.indexOf("dev-a");
    EXPECT_EQ(kinds(index), QStringList({"hour 2025-03-07/9", "day 2025-03-07"}));
    EXPECT_TRUE(index.contains(missing));
    EXPECT_EQ(textOf(d, pathOfKind(index, "day 2025-03-07")), QByteArray("second"));
    ASSERT_EQ(d.logger->lines().size(), 1);
    EXPECT_TRUE(d.logger->lines()[0].startsWith("下载文件失败: " + missing + ", 错误: ")) << d.logText().toStdString();
    EXPECT_EQ(d.logger->tags(), QStringList({"zorvkeep"}));

    // A group whose members all fail uploads nothing and changes nothing.
    d.storage("dev-a")->calls.clear();
    run(a->mergeBlockData());
    EXPECT_EQ(d.indexOf("dev-a"), index);
    EXPECT_EQ(d.storage("dev-a")->count("upload") + d.storage("dev-a")->count("write"), 0);
}

TEST(BlockMergeTest, EmptyMembersUploadNothing) {
    Devices d;
    auto a = d.service("dev-a");
    run(a->addBackupDataList(at(Moment::local(2025, 3, 7, 9), {""})));
    run(a->addBackupDataList(at(Moment::local(2025, 3, 7, 10), {""})));
    run(a->uploadBlockData(false));
    const auto index = d.indexOf("dev-a");
    d.storage("dev-a")->calls.clear();
    run(a->mergeBlockData());
    EXPECT_EQ(d.indexOf("dev-a"), index);
    EXPECT_EQ(d.storage("dev-a")->count("upload") + d.storage("dev-a")->count("write") + d.storage("dev-a")->count("delete"), 0);
}

// A copy in the download folder is checked against the index before a merge
// takes it: a damaged or stale copy is fetched again, so its lines are never
// lost when the member is deleted.
TEST(BlockMergeTest, CopiesAreCheckedBeforeTheyAreMerged) {
    Devices d;
    auto a = d.service("dev-a");
    run(a->addBackupDataList(at(Moment::local(2025, 3, 7, 9), {"one", "two"})));
    run(a->addBackupDataList(at(Moment::local(2025, 3, 7, 10), {"three"})));
    run(a->uploadBlockData(false));
    const QStringList members = d.indexOf("dev-a").keys();
    // A's own download leaves copies of both members.
    auto receiver = std::make_shared<RecordingReceiver>();
    run(a->downloadAllData({receiver}));
    const QString copyDir = d.dir.path() + "/dev-a/public/download/";
    const QString damaged = copyDir + Sha256Util::sha256(members[0]);
    ASSERT_TRUE(QFileInfo::exists(damaged));
    FileUtils::writeAll(damaged, GZipUtil::compressBytes("stale"));

    d.storage("dev-a")->calls.clear();
    run(a->mergeBlockData());
    EXPECT_EQ(d.storage("dev-a")->count("download"), 1);
    EXPECT_TRUE(d.storage("dev-a")->touched(members[0]));
    const auto index = d.indexOf("dev-a");
    EXPECT_EQ(textOf(d, pathOfKind(index, "day 2025-03-07")), QByteArray("one\ntwo\nthree"));
    EXPECT_TRUE(d.logger->lines().isEmpty()) << d.logText().toStdString();
}

TEST(BlockMergeTest, FailuresOfAGroup) {
    Devices d;
    auto a = d.service("dev-a");
    run(a->addBackupDataList(at(Moment::local(2025, 3, 6, 9), {"six"})));
    run(a->addBackupDataList(at(Moment::local(2025, 3, 7, 9), {"seven"})));
    run(a->uploadBlockData(false));
    const auto before = d.indexOf("dev-a");

    // The merged block of 6 March cannot be uploaded: that group stays as it
    // was, the next one still merges.
    d.storage("dev-a")->fail = [](const QString &op, const QString &path) {
        return op == "upload" && path.startsWith("zorvline/public/data/2025-03-06/") && path.count('/') == 4;
    };
    run(a->mergeBlockData());
    auto index = d.indexOf("dev-a");
    EXPECT_EQ(kinds(index), QStringList({"hour 2025-03-06/9", "day 2025-03-07"}));
    EXPECT_TRUE(index.contains(before.keys()[0]));
    ASSERT_EQ(d.logger->lines().size(), 1);
    EXPECT_TRUE(d.logger->lines()[0].startsWith("按天合并文件失败: 2025-03-06, 错误: injected failure: upload ")) << d.logText().toStdString();

    // A member that cannot be deleted is logged; it is no longer indexed.
    d.logger->clear();
    d.storage("dev-a")->fail = [&](const QString &op, const QString &path) {
        return op == "delete" && path == before.keys()[0];
    };
    run(a->mergeBlockData());
    index = d.indexOf("dev-a");
    EXPECT_EQ(kinds(index), QStringList({"day 2025-03-07", "day 2025-03-06"}));
    EXPECT_EQ(d.logger->lines(),
              QStringList({"删除文件失败: " + before.keys()[0] + ", 错误: injected failure: delete " + before.keys()[0]}));
    EXPECT_EQ(d.logger->tags(), QStringList({"zorvkeep"}));
    EXPECT_TRUE(QFileInfo::exists(d.remote() + "/" + before.keys()[0] + ".sha256"));
    EXPECT_TRUE(QDir(d.dir.path() + "/dev-a/public/download").entryList({"*.txt", "*.gz", "*.enc", "*.dec"}, QDir::Files).isEmpty());
}

TEST(BlockMergeTest, NothingToMergeNeedsNoStorage) {
    Devices d;
    ZorvkeepConfig::Fields f;
    f.deviceId = "dev-x";
    f.storagePath = d.dir.path() + "/dev-x";
    f.logger = d.logger;
    ZorvkeepBlockDataServiceImpl service{ZorvkeepConfig(f)};
    run(service.mergeBlockData()); // an empty index: no storage needed
    run(service.uploadBlockData(true));
    run(service.addBackupDataList(at(Moment::local(2025, 3, 7, 9), {"x"})));
    try {
        run(service.uploadBlockData(true));
        ADD_FAILURE();
    } catch (const ZorvkeepError &e) {
        EXPECT_EQ(e.message(), "storage is null");
    }
    try {
        run(service.downloadAllData({}));
        ADD_FAILURE();
    } catch (const ZorvkeepError &e) {
        EXPECT_EQ(e.message(), "storage is null");
    }
}
