// The worked examples of the block pipeline: hour keys and folders, hour file
// appends, the upload cache's choice of files, index texts, merge kinds, and
// the line reader.
#include "zorvkeep/file_line_reader_util.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/gzip_util.h"
#include "zorvkeep/index_util.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_block_file_upload_cache.h"
#include "zorvkeep/zorvkeep_block_indexes_service.h"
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
using zorvkeep::test::makeConfig;
using zorvkeep::test::RecordingLogger;

namespace {

// One device with a fixed clock and the folder back end set up through the JSON settings, without
// the recording storage wrapper. Files lie below a temporary folder that goes away with the
// fixture.
struct CacheFixture {
    QTemporaryDir dir;
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    // Hour 14 is the running hour by default: files of hour 13 are over, those of hour 14 are not.
    Moment clock = Moment::local(2025, 3, 7, 14, 30);
    ZorvkeepConfig config() const {
        return makeConfig("dev-a", dir.path() + "/root", "file", QString(R"({"basePath":"%1/remote"})").arg(dir.path()),
                          logger);
    }
    std::unique_ptr<ZorvkeepBlockDataServiceImpl> service() {
        auto s = std::make_unique<ZorvkeepBlockDataServiceImpl>(config());
        // Reads the member on each call, so a test can move time by assigning `clock`. The fixture
        // has to outlive the service.
        s->setClock([this] { return clock; });
        return s;
    }
    QString dataDir() const { return dir.path() + "/root/public/data"; }
};

// Strips the folders, because the temporary root differs from run to run.
QStringList names(const QStringList &paths) {
    QStringList out;
    for (const QString &p : paths)
        out << FileUtils::getFileName(p);
    return out;
}

} // namespace

// Two spellings of an hour are in use and must not be mixed: the local key pads it to two digits,
// the remote folder does not. The two file name parsers work independently, so one may find its
// part where the other finds nothing.
TEST(BlockNamesTest, HourKeysFoldersAndFileNames) {
    EXPECT_EQ(ZorvkeepBlockFileUploadCacheImpl::hourKey(Moment::local(2025, 3, 7, 14, 5)), "2025-03-07-14");
    // Month, day and hour are padded, the year is not: year 987 stays three digits long.
    EXPECT_EQ(ZorvkeepBlockFileUploadCacheImpl::hourKey(Moment::local(987, 1, 2, 0, 59)), "987-01-02-00");
    const auto config = makeConfig("d1", "/data/space", "file", R"({"basePath":"/x"})", nullptr);
    // Minutes play no part: 09:15 maps to folder "9" and 23:59 to "23".
    EXPECT_EQ(config.getRemoteBlockHourDir(Moment::local(2025, 3, 7, 9, 15)), "zorvline/public/data/2025-03-07/9");
    EXPECT_EQ(config.getRemoteBlockHourDir(Moment::local(2025, 3, 7, 23, 59)), "zorvline/public/data/2025-03-07/23");

    const QString uuid = "0b8e2f6a-1c2d-4e5f-8a9b-0c1d2e3f4a5b";
    // Each row holds a name and what either parser must find. "2025-03-07-09-.txt" has an hour but
    // no uuid; with "xx" as the hour the time is lost but the uuid is still found.
    const struct {
        QString name;
        std::optional<Moment> time;
        std::optional<QString> uuid;
    } cases[] = {
        {"2025-03-07-09-" + uuid + ".txt", Moment::local(2025, 3, 7, 9), uuid},
        {"2025-03-07-09-" + uuid, Moment::local(2025, 3, 7, 9), uuid}, // ".txt" is optional
        {"2025-03-07-09-.txt", Moment::local(2025, 3, 7, 9), std::nullopt},
        {"2025-03-07.txt", std::nullopt, std::nullopt},
        {"2025-03-07-xx-" + uuid + ".txt", std::nullopt, uuid},
        {"block_file_cache.json", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZorvkeepBlockDataServiceImpl::_parseDateTimeFromFileName(c.name), c.time) << c.name.toStdString();
        EXPECT_EQ(ZorvkeepBlockDataServiceImpl::_extractUuidFromFileName(c.name), c.uuid) << c.name.toStdString();
    }
}

// Lines are sorted into hour files by their own time, and the break is written before a further
// line instead of after each one. A file thus never ends in a break that the upload would carry
// along.
TEST(BlockAppendTest, LinesJoinWithLineFeedsAndNoFinalBreak) {
    CacheFixture f;
    auto service = f.service();
    run(service->addBackupDataList({}));
    EXPECT_FALSE(QFileInfo::exists(f.dataDir())) << "an empty list makes no cache";

    const Moment at14 = Moment::local(2025, 3, 7, 14, 5);
    const Moment at13 = Moment::local(2025, 3, 7, 13, 59);
    // The line without a time takes the clock's 14:30 and joins hour 14. The "x" in between goes
    // to hour 13 without disturbing the order of the others.
    run(service->addBackupDataList({{at14, "a"}, {at13, "x"}, {at14, "b 数据"}, {std::nullopt, "c 😀"}}));
    const auto &map = service->blockFileUploadCache().cacheMap();
    // Keys stand in order of arrival, not of time, which is why 14 comes before 13.
    ASSERT_EQ(map.keys(), QStringList({"2025-03-07-14", "2025-03-07-13"}));
    const QString file14 = *map.value("2025-03-07-14");
    const QString file13 = *map.value("2025-03-07-13");
    EXPECT_TRUE(QFileInfo(file14).fileName().startsWith("2025-03-07-14-"));
    // 14 characters of hour prefix, 36 of uuid and 4 of ".txt" make 54.
    EXPECT_EQ(QFileInfo(file14).fileName().size(), QString("2025-03-07-14-").size() + 36 + 4);
    EXPECT_EQ(FileUtils::readAll(file14), QString("a\nb 数据\nc 😀").toUtf8());
    EXPECT_EQ(FileUtils::readAll(file13), QByteArray("x"));
    // A later call appends to the file the cache already knows for that hour, putting a line feed
    // before "d".
    run(service->addBackupDataList({{at14, "d"}}));
    EXPECT_EQ(FileUtils::readAll(file14), QString("a\nb 数据\nc 😀\nd").toUtf8());

    // The cache list: one compact object, hour key to file, in order of arrival.
    const QString list = f.dataDir() + "/block_file_cache.json";
    // The full paths are stored, so a service built later can find the files from this list alone.
    EXPECT_EQ(FileUtils::readAll(list),
              QString(R"({"2025-03-07-14":"%1","2025-03-07-13":"%2"})").arg(file14, file13).toUtf8());
    // A new service object finds the same files again.
    auto again = f.service();
    EXPECT_EQ(run(again->blockFileUploadCache().getUploadFiles(false)), QStringList({file14, file13}));
}

// An hour is over when its start lies strictly before the clock minus one hour. This keeps the
// file of the running hour back while lines may still be added to it.
TEST(BlockUploadCacheTest, PastHoursOnly) {
    CacheFixture f;
    auto service = f.service();
    // Added in the order 13, 14, yesterday. The results below keep that order, so yesterday's hour
    // comes last although it is the oldest.
    run(service->addBackupDataList({{Moment::local(2025, 3, 7, 13, 10), "13"}, {Moment::local(2025, 3, 7, 14, 1), "14"},
                                    {Moment::local(2025, 3, 6, 23, 0), "yesterday"}}));
    auto &cache = service->blockFileUploadCache();
    // At 14:30 the limit is 13:30, so 13:00 passes. At 14:00 exactly the limit is 13:00 and hour
    // 13 stays back; the smallest step later lets it through. At 15:00:01 the limit is 14:00:01,
    // so hour 14 goes too.
    const struct {
        Moment now;
        QStringList expected;
    } cases[] = {
        {Moment::local(2025, 3, 7, 14, 30), {"2025-03-07-13", "2025-03-06-23"}},
        {Moment::local(2025, 3, 7, 14, 0, 0), {"2025-03-06-23"}}, // 13:00 is not before 13:00
        {Moment::local(2025, 3, 7, 14, 0, 0, 1), {"2025-03-07-13", "2025-03-06-23"}},
        {Moment::local(2025, 3, 7, 15, 0, 1), {"2025-03-07-13", "2025-03-07-14", "2025-03-06-23"}},
    };
    for (const auto &c : cases) {
        // The service sees the new time through the fixture's clock lambda, so one service and one
        // cache serve all the cases.
        f.clock = c.now;
        QStringList keys;
        // The first 13 characters of a name are its hour key, such as "2025-03-07-13"; the random
        // uuid after it is cut off.
        for (const QString &name : names(run(cache.getUploadFiles(true))))
            keys << name.left(13);
        EXPECT_EQ(keys, c.expected) << c.now.toIso8601String().toStdString();
    }
    // Without the past-hours limit the clock does not matter and all three files are listed.
    EXPECT_EQ(run(cache.getUploadFiles(false)).size(), 3);
}

// The list file is written by hand before the service exists, standing for what an earlier run
// left on disk.
TEST(BlockUploadCacheTest, ListEntriesThatDoNotParseOrVanished) {
    CacheFixture f;
    QDir().mkpath(f.dataDir());
    // Its key has a date but no hour, so it cannot be compared with the clock.
    const QString kept = f.dataDir() + "/2025-03-07-aaaa.txt";
    // Named in the list but never written, as if the file had been deleted between two runs.
    const QString gone = f.dataDir() + "/2025-03-06-10-gone.txt";
    const QString past = f.dataDir() + "/2025-03-06-11-0b8e2f6a.txt";
    FileUtils::writeAll(kept, "k");
    FileUtils::writeAll(past, "p");
    FileUtils::writeAll(f.dataDir() + "/block_file_cache.json",
                        QString(R"({"2025-03-07":"%1","2025-03-06-10":"%2","2025-03-06-11":"%3"})").arg(kept, gone, past).toUtf8());
    auto service = f.service();
    auto &cache = service->blockFileUploadCache();
    // The entry whose file was deleted by hand is dropped, also from the list file.
    EXPECT_EQ(cache.cacheMap().keys(), QStringList({"2025-03-07", "2025-03-06-11"}));
    // Checks the file on disk as well as the map, so the dropped entry does not come back with the
    // next service.
    EXPECT_FALSE(FileUtils::readAll(f.dataDir() + "/block_file_cache.json").contains("2025-03-06-10"));
    // A three-part key is never an hour that is over, but goes with everything.
    EXPECT_EQ(run(cache.getUploadFiles(true)), QStringList({past}));
    EXPECT_EQ(run(cache.getUploadFiles(false)), QStringList({kept, past}));
    // Removing deletes the hour file, forgets the entry and rewrites the list, all checked below.
    run(cache.removeFile(past));
    EXPECT_FALSE(QFileInfo::exists(past));
    EXPECT_EQ(FileUtils::readAll(f.dataDir() + "/block_file_cache.json"), QString(R"({"2025-03-07":"%1"})").arg(kept).toUtf8());
    // Neither the vanished file nor the odd key counts as an error, so nothing is logged.
    EXPECT_TRUE(f.logger->lines().isEmpty()) << f.logger->lines().join("\n").toStdString();
}

// An index line is "checksum path" and is split at its first blank. Later blanks belong to the
// path, and a line without a blank is left out.
TEST(BlockIndexTest, ReadIndexMapExamples) {
    // A carriage return is not stripped and stays in the path. With " lead" the first blank is at
    // position 0, so the checksum is empty. For "p" given twice the later checksum "z" wins, but
    // the entry keeps its place before "q".
    const struct {
        QString text;
        QList<QPair<QString, QString>> entries; // path, checksum
    } cases[] = {
        {"a b\nc d\n", {{"b", "a"}, {"d", "c"}}},
        {"", {}},
        {"\n\nno-blank\n", {}},
        {"h1 zorvline/public/data/2025-03-07/9/with blank.gz\n", {{"zorvline/public/data/2025-03-07/9/with blank.gz", "h1"}}},
        {"x p\ny q\nz p\n", {{"p", "z"}, {"q", "y"}}}, // later checksum, first place
        {"a b\r\n", {{"b\r", "a"}}},
        {"a b", {{"b", "a"}}},
        {" lead\n", {{"lead", ""}}},
    };
    for (const auto &c : cases) {
        const OrderedStringMap map = IndexUtil::readIndexMap(c.text);
        EXPECT_EQ(map.entries(), c.entries) << c.text.toStdString();
    }
    // Writing and reading must be exact inverses, also for a path with a blank in it. That works
    // because the checksum in front has none.
    OrderedStringMap map;
    map.insert("zorvline/public/data/2025-03-07/9/a b.gz", "h1");
    map.insert("p2", "h2");
    EXPECT_EQ(IndexUtil::toIndexString(map), "h1 zorvline/public/data/2025-03-07/9/a b.gz\nh2 p2\n");
    EXPECT_EQ(IndexUtil::readIndexMap(IndexUtil::toIndexString(map)), map);
}

// The services here are constructed directly instead of through getInstance, so the second one
// starts without the first one's entries and has to read them from disk.
TEST(BlockIndexTest, LocalAndRemoteIndexFiles) {
    QTemporaryDir dir;
    auto logger = std::make_shared<RecordingLogger>();
    const QString settings = QString(R"({"basePath":"%1/remote"})").arg(dir.path());
    const auto config = makeConfig("dev-i", dir.path() + "/root", "file", settings, logger);
    ZorvkeepBlockIndexesServiceImpl service(config);
    // An empty index: empty text, and a gzip stream of nothing on the back end.
    EXPECT_EQ(service.getIndexesString(), "");
    // Uploading with no entries still puts a file on the back end.
    run(service.uploadIndexes());
    const QString remote = dir.path() + "/remote/zorvline/public/indexes/data/dev-i";
    EXPECT_EQ(GZipUtil::decompressBytes(FileUtils::readAll(remote)), QByteArray());
    // gzip itself tests the stream, so the check does not rest on the library's own unpacking.
    EXPECT_EQ(test::runTool("gzip", {"-t", remote}).exitCode, 0);

    // The first entry on a new device creates the folders and the file.
    run(service.addIndex("zorvline/public/data/2025-03-07/9/a b.gz", "c1"));
    run(service.addIndex("zorvline/public/data/2025-03-07/10/c.gz", "c2"));
    // Adding a known path replaces its checksum and keeps its place: c3 stands in the first line,
    // c1 is gone.
    run(service.addIndex("zorvline/public/data/2025-03-07/9/a b.gz", "c3"));
    // Removing a path that is not there changes nothing and does not throw.
    run(service.removeIndex("absent"));
    run(service.writeIndexes());
    const QString local = dir.path() + "/root/public/indexes/data/dev-i";
    EXPECT_EQ(FileUtils::readAll(local), QByteArray("c3 zorvline/public/data/2025-03-07/9/a b.gz\nc2 zorvline/public/data/2025-03-07/10/c.gz\n"));
    // A new service reads it back unchanged.
    ZorvkeepBlockIndexesServiceImpl reread(config);
    EXPECT_EQ(run(reread.getIndexes()).entries(),
              (QList<QPair<QString, QString>>{{"zorvline/public/data/2025-03-07/9/a b.gz", "c3"},
                                              {"zorvline/public/data/2025-03-07/10/c.gz", "c2"}}));

    // One service per local root and key id.
    const auto again = makeConfig("dev-i", dir.path() + "/root", "file", settings, logger);
    const auto priv = makeConfig("dev-i", dir.path() + "/root", "file", settings, logger, QString("k1"), QString("s"), true);
    // The configs are separate objects with equal content, so sharing goes by local root and key
    // id, not by object.
    EXPECT_EQ(ZorvkeepBlockIndexesService::getInstance(config), ZorvkeepBlockIndexesService::getInstance(again));
    // Same root and device, but a key id: the private index must not share a service with the
    // public one.
    EXPECT_NE(ZorvkeepBlockIndexesService::getInstance(config), ZorvkeepBlockIndexesService::getInstance(priv));
    // The key id is a folder of its own below "private", both locally and on the back end, which
    // keeps several private spaces apart.
    EXPECT_EQ(priv.getLocalBlockIndexPath(), dir.path() + "/root/private/k1/indexes/data/dev-i");
    EXPECT_EQ(priv.getRemoteCurrentBlockIndexPath(), "zorvline/private/k1/indexes/data/dev-i");
}

// The date, and the hour if there is one, are read from the folders after the last "/data/". The
// result tells an hour block from a day block; a path with neither gives no value.
TEST(BlockMergeTest, KindsOfPaths) {
    using R = ZorvkeepBlockDataServiceImpl::_PathParseResult;
    // The rows give a path with its time and hourly flag. A valid hour folder makes it true;
    // folder "24" is no hour, so that block counts as a day block of its date. February 2025 has
    // 28 days, so 02-31 runs three days on to 3 March.
    const struct {
        QString path;
        std::optional<R> expected;
    } cases[] = {
        {"zorvline/public/data/2025-03-07/9/u.gz", R{Moment::local(2025, 3, 7, 9), true}},
        {"zorvline/public/data/2025-03-07/09/u.gz", R{Moment::local(2025, 3, 7, 9), true}},
        {"zorvline/private/k/data/2025-03-07/u.gz", R{Moment::local(2025, 3, 7), false}},
        {"zorvline/public/data/2025-03-07/24/u.gz", R{Moment::local(2025, 3, 7), false}}, // no hour: a day block
        {"zorvline/public/data/2025-13-01/9/u.gz", std::nullopt},
        {"zorvline/public/data/1899-12-31/9/u.gz", std::nullopt},
        {"zorvline/public/data/2024/u.gz", std::nullopt}, // a year block is never merged again
        {"zorvline/public/data/2025-3-07/9/u.gz", std::nullopt},
        {"zorvline/public/assets/x.png", std::nullopt},
        {"a/data/x/data/2025-03-07/9/u.gz", R{Moment::local(2025, 3, 7, 9), true}}, // the last "/data/" counts
        {"zorvline/public/data/2025-02-31/1/u.gz", R{Moment::local(2025, 3, 3, 1), true}}, // runs on like the calendar
    };
    for (const auto &c : cases) {
        const auto got = ZorvkeepBlockDataServiceImpl::_parseDateTimeFromPath(c.path);
        // Presence is asserted first, because the fields are read through both optionals
        // afterwards.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.path.toStdString();
        if (got) {
            EXPECT_EQ(got->dateTime, c.expected->dateTime) << c.path.toStdString();
            EXPECT_EQ(got->isHourly, c.expected->isHourly) << c.path.toStdString();
        }
    }
    // The check looks at the shape and at separate ranges: years 1900 to 3100, months 1 to 12,
    // days 1 to 31. It does not know how long a month is, so 2025-02-31 passes.
    for (const QString &ok : QStringList{"1900-01-01", "3100-12-31", "2025-02-31"})
        EXPECT_TRUE(ZorvkeepBlockDataServiceImpl::_isDateFormat(ok)) << ok.toStdString();
    // Just outside each range, then a date without dashes and one with full-width digits, which do
    // not count as digits here.
    for (const QString &bad : QStringList{"1899-12-31", "3101-01-01", "2025-00-01", "2025-01-32", "20250101", "２０２５-01-01"})
        EXPECT_FALSE(ZorvkeepBlockDataServiceImpl::_isDateFormat(bad)) << bad.toStdString();
    // One or two digits from 0 to 23, so both "9" and "09" are accepted.
    for (const QString &ok : QStringList{"0", "9", "09", "23"})
        EXPECT_TRUE(ZorvkeepBlockDataServiceImpl::_isHourFormat(ok));
    // "123" is too long, and the empty text, a letter and a sign are refused as well.
    for (const QString &bad : QStringList{"24", "123", "", "a", "-1"})
        EXPECT_FALSE(ZorvkeepBlockDataServiceImpl::_isHourFormat(bad));
}

// The lines of a file with these bytes as the reader hands them, with their numbers.
static std::pair<QStringList, QList<qint64>> lineReaderRead(const QString &path, const QByteArray &bytes,
                                                            qint64 cap = FileLineReaderUtil::kMaxLineBytes) {
    // Replaces the file's content, so the cases of a test can use one path after another.
    FileUtils::writeAll(path, bytes);
    QStringList seen;
    QList<qint64> numbers;
    // A coroutine lambda reaches its captures through the lambda object, so the handler is a named
    // variable that lives until run() returns. The captured lists are locals of the same call.
    FileLineReaderUtil::LineHandler handler = [&](QString line, qint64 number) -> QCoro::Task<> {
        seen << line;
        numbers << number;
        co_return;
    };
    run(FileLineReaderUtil::readLines(path, handler, cap));
    return {seen, numbers};
}

// A line feed ends a line and takes one carriage return before it along. Everything else in the
// line is kept, and a break at the very end does not start another, empty line.
TEST(FileLineReaderTest, LinesAsTheyStand) {
    QTemporaryDir dir;
    const QByteArray longLine(300 * 1024, 'x'); // across the reader's chunks
    // "abc\r" has no line feed, so its \r stays; "a\r\r\n" loses just one. A byte order mark is
    // handed on as U+FEFF. Its literal is split because the hex escape would otherwise swallow the
    // "b" of "bom".
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"abc\r\n", {"abc"}},
        {"abc\r", {"abc\r"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"", {}},
        {"\n", {""}},
        {"a\r\r\nb", {"a\r", "b"}},
        {QString("中文 😀\nend").toUtf8(), {"中文 😀", "end"}},
        {"\xEF\xBB\xBF" "bom", {QString(QChar(0xFEFF)) + "bom"}},
        {longLine + "\n" + longLine + "\r\nz", {QString(longLine), QString(longLine), "z"}},
    };
    for (const auto &c : cases) {
        const auto [seen, numbers] = lineReaderRead(dir.path() + "/f", c.bytes);
        EXPECT_EQ(seen, c.lines) << c.bytes.left(40).toStdString();
        // Numbers start at 1 and have no gaps, and empty lines count too.
        for (qsizetype i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(numbers[i], i + 1);
    }
}

// A block from another device once held one line of 256 MiB, read whole into memory: a line
// past the cap is logged and skipped, in one chunk or across many, and the lines after it
// keep their numbers.
TEST(FileLineReaderTest, LinesPastTheCapAreLoggedAndSkipped) {
    QTemporaryDir dir;
    // Also serves as the cap in two of the cases, so lines longer than a chunk occur on both sides
    // of the limit.
    const qsizetype big = 300 * 1024; // longer than the reader's chunk
    const struct {
        qint64 cap;
        QByteArray bytes;
        QStringList lines;
        QList<qint64> numbers;
        QStringList skipped; // "number bytes"
    } cases[] = {
        {10, "short\n" + QByteArray(11, 'x') + "\nafter\n" + QByteArray(10, 'y') + "\n" + QByteArray(11, 'z'),
         {"short", "after", QString(10, 'y')}, {1, 3, 4}, {"2 11", "5 11"}},
        {10, QByteArray(25, 'x') + "\n" + QByteArray(25, 'x'), {}, {}, {"1 25", "2 25"}},
        {big, QByteArray(big, 'a') + "\n" + QByteArray(big + 1, 'b') + "\nok\n" + QByteArray(3 * big, 'c') + "\nend",
         {QString(big, 'a'), "ok", "end"}, {1, 3, 5}, {"2 " + QString::number(big + 1), "4 " + QString::number(3 * big)}},
        {big, "first\n" + QByteArray(2 * big, 'd'), {"first"}, {1}, {"2 " + QString::number(2 * big)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.left(30).toStdString());
        // Made anew for each case, so the skips of one case do not turn up in the next.
        zorv::test::LogCapture log;
        const auto [seen, numbers] = lineReaderRead(dir.path() + "/f", c.bytes, c.cap);
        EXPECT_EQ(seen, c.lines);
        EXPECT_EQ(numbers, c.numbers);
        // Brings the log text into the short form of the table: the part after ", 行 " reads "2, 11
        // 字节", which becomes "2 11".
        QStringList skipped;
        for (const QString &line : log.lines().filter("跳过过长的行: "))
            skipped << line.section(", 行 ", 1).remove(" 字节").replace(", ", " ");
        EXPECT_EQ(skipped, c.skipped);
    }
}

// Three ways to fail: no file, bytes that are not UTF-8, and a handler that throws. In the last
// two, the lines before the failure have already been handed over and nothing after it is.
TEST(FileLineReaderTest, FailuresEndTheReading) {
    QTemporaryDir dir;
    try {
        run(FileLineReaderUtil::readLinesSimple(dir.path() + "/none", [](QString) -> QCoro::Task<> { co_return; }));
        ADD_FAILURE() << "a missing file was read";
    } catch (const FileSystemError &e) {
        // plainMessage holds the bare text, and the path is available separately.
        EXPECT_EQ(e.plainMessage(), "文件不存在");
        EXPECT_EQ(e.path(), dir.path() + "/none");
    }
    // The byte FF never occurs in UTF-8, and E4 B8 is a three-byte character cut short by the end
    // of the file. In the first text "never" must not arrive, although that line is valid by
    // itself.
    for (const QByteArray &bad : {QByteArray("ok\nbad \xFF\nnever"), QByteArray("ok\ncut \xE4\xB8")}) {
        FileUtils::writeAll(dir.path() + "/bad", bad);
        QStringList seen;
        FileLineReaderUtil::SimpleLineHandler handler = [&](QString line) -> QCoro::Task<> {
            seen << line;
            co_return;
        };
        EXPECT_THROW(run(FileLineReaderUtil::readLinesSimple(dir.path() + "/bad", handler)), FileSystemError);
        // "ok" was delivered before the bad line was decoded, so a receiver has to reckon with
        // part of a file.
        EXPECT_EQ(seen, QStringList({"ok"}));
    }
    FileUtils::writeAll(dir.path() + "/f", "1\n2\n3\n");
    QStringList seen;
    FileLineReaderUtil::SimpleLineHandler failing = [&](QString line) -> QCoro::Task<> {
        seen << line;
        // The second line is noted before the throw, so `seen` ends with "2", and "3" shows up in
        // it if the reader carries on.
        if (line == "2")
            throw ZorvkeepError("receiver failed");
        co_return;
    };
    // The handler's own error comes out of the reader as a ZorvkeepError.
    EXPECT_THROW(run(FileLineReaderUtil::readLinesSimple(dir.path() + "/f", failing)), ZorvkeepError);
    EXPECT_EQ(seen, QStringList({"1", "2"}));
}

TEST(SyncPartialExceptionTest, TextForm) {
    // The second field is null here; toString joins the path and the text with ": ".
    QList<SyncDownloadFailure> failures{
        {"zorvline/public/data/2025-03-07/9/u.gz", nullptr, "remote sha256 is error"}};
    // The first argument is the total, not the successes: 12 blocks less 1 failure give 11
    // succeeded.
    SyncPartialException e(12, failures);
    EXPECT_EQ(e.succeeded(), 11);
    EXPECT_EQ(e.message(),
              "SyncPartialException(succeeded: 11, failed: 1, total: 12, paths: [zorvline/public/data/2025-03-07/9/u.gz])");
    EXPECT_EQ(failures[0].toString(), "zorvline/public/data/2025-03-07/9/u.gz: remote sha256 is error");
    // Two failures out of 3 leave 1 succeeded, and the paths are joined with ", " in the order of
    // the list.
    failures << SyncDownloadFailure{"p2", nullptr, "x"};
    EXPECT_EQ(SyncPartialException(3, failures).message(),
              "SyncPartialException(succeeded: 1, failed: 2, total: 3, paths: [zorvline/public/data/2025-03-07/9/u.gz, p2])");
}
