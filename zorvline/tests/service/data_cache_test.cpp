// The local upload cache: a space's real SQLite file packed into its own box.
#include "service_fixture.h"
#include "core/cache/data_cache_service.h"
#include "core/space/space_util.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/box_store.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

using namespace zorv;

namespace {

// Seeds or damages a space's tables with plain SQL behind the service, then lets the service pack,
// so a test controls exactly which rows the cache meets. The main space's spaceId and spaceDir are
// inherited from the base fixture; a second space is made on demand by otherSpace.
class DataCacheTest : public ServiceTest {
protected:
    std::shared_ptr<SqliteDatabase> db(const QString &id) {
        return test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(id))));
    }
    // `count` rows of a table, each with a uuid and the deleted flag.
    void insertRows(const QString &id, const QString &table, int count, int deleted = 0, const QString &tag = {}) {
        // The rows go in as one batch call after the loop, so seeding 1200 rows costs one round
        // trip through the event loop instead of 1200.
        QList<SqlStatement> statements;
        // Both extra texts bring their own leading comma, so for other tables they stay empty and
        // the statement is still valid: zorv_note gives "INSERT INTO zorv_note (uuid, deleted)
        // VALUES (?, ?)", while zorv_doc_group also gets docRepoId with the constant 'r'.
        const QString extraColumn = table == QStringLiteral("zorv_doc_group") ? QStringLiteral(", docRepoId") : QString();
        const QString extraValue = table == QStringLiteral("zorv_doc_group") ? QStringLiteral(", 'r'") : QString();
        // The tag goes in front of a fresh uuid, so rows stay unique while a test can still tell
        // from the prefix which space they were written to.
        for (int i = 0; i < count; ++i)
            statements.append({QStringLiteral("INSERT INTO %1 (uuid, deleted%2) VALUES (?, ?%3)").arg(table, extraColumn, extraValue),
                               sqlArgs(tag + QUuid::createUuid().toString(QUuid::WithoutBraces), deleted)});
        test::run(db(id)->batch(statements));
    }
    // Registers a second space with a folder of its own and returns its uuid. The configuration
    // must be added before a service for that space packs, because packing for an id without one
    // fails.
    QString otherSpace() {
        auto dir = std::make_shared<QTemporaryDir>();
        // QTemporaryDir removes its folder when it is destroyed, so the fixture keeps a reference;
        // otherwise the new space would lose its storage as soon as this method returns.
        dirs.push_back(dir);
        SpaceConfig c;
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.storagePath = dir->path();
        test::run(SpaceConfigService::instance().addConfig(c));
        return *c.uuid;
    }
    // filter() with a regular expression matches anywhere in a line, so the caret ties it to the
    // start, and escaping keeps characters such as parentheses or dots in the searched text
    // literal.
    static QStringList lines(const test::LogCapture &log, const QString &start) {
        return log.lines().filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(start)));
    }
    std::vector<std::shared_ptr<QTemporaryDir>> dirs;
};

} // namespace

// 1200 rows in three batches here and 500 rows in one batch in the next test together allow a
// batch size from 500 to 599; a change outside that range breaks one of the two.
TEST_F(DataCacheTest, TwelveHundredTasksPackAsDataZeroToElevenNinetyNineInThreeBatches) {
    insertRows(spaceId, QStringLiteral("zorv_task"), 1200);
    auto cache = DataCacheService::create(spaceId);
    // Capturing starts after seeding and creation, since the comparison below takes the complete
    // log and has no room for lines from the preparation.
    test::LogCapture log;
    EXPECT_TRUE(test::run(cache->packLocalData()));

    // Each of the 16 kinds reports itself in this fixed order, empty ones included, and zero rows
    // count as zero batches rather than one. The total comes last.
    const QStringList expected = {
        QStringLiteral("✅ 打包 task: 共 1200 条，分 3 批"),
        QStringLiteral("✅ 打包 taskNode: 共 0 条，分 0 批"),
        QStringLiteral("✅ 打包 note: 共 0 条，分 0 批"),
        QStringLiteral("✅ 打包 docNodeContent: 共 0 条，分 0 批"),
        QStringLiteral("✅ 打包 docRepository: 共 0 条，分 0 批"),
        QStringLiteral("✅ 打包 docGroup: 共 0 条，分 0 批"),
        QStringLiteral("✅ 打包 docNode: 共 0 条，分 0 批"),
        QStringLiteral("✅ 打包 file: 共 0 条，分 0 批"),
        QStringLiteral("✅ 打包 taskNodeNote: 共 0 条，分 0 批"),
        QStringLiteral("✅ 打包 taskNodeFile: 共 0 条，分 0 批"),
        QStringLiteral("✅ 打包 taskNodeIssue: 共 0 条，分 0 批"),
        QStringLiteral("✅ 打包 taskNodeLink: 共 0 条，分 0 批"),
        QStringLiteral("✅ 打包 taskNodeRecord: 共 0 条，分 0 批"),
        QStringLiteral("✅ 打包 linkSet: 共 0 条，分 0 批"),
        QStringLiteral("✅ 打包 link: 共 0 条，分 0 批"),
        QStringLiteral("✅ 打包 tag: 共 0 条，分 0 批"),
        QStringLiteral("✅ 数据打包完成: 共 1200 条"),
    };
    EXPECT_EQ(log.lines(), expected);

    const std::shared_ptr<Box> box = cache->box();
    ASSERT_TRUE(box);
    // The length and the loop below belong together: 1200 entries, with data_0 to data_1199 all
    // present, leave no room for a stray key.
    EXPECT_EQ(box->length(), 1200);
    for (int i = 0; i < 1200; ++i)
        ASSERT_TRUE(box->containsKey(QStringLiteral("data_%1").arg(i))) << i;
    // Entries hold the row twice encoded, the first in row id order.
    const Json entry = Json::parse(box->get(QStringLiteral("data_0"))->get<std::string>());
    EXPECT_EQ(entry["type"], "task");
    const Json row = Json::parse(entry["content"].get<std::string>());
    // The table is fresh, so row ids start at 1 and the key number is always one behind: data_0
    // holds id 1 and data_1199 holds id 1200.
    EXPECT_EQ(row["id"], 1);
    EXPECT_TRUE(row.contains("uuid") && row.contains("deleted") && row.contains("name"));
    EXPECT_EQ(Json::parse(Json::parse(box->get(QStringLiteral("data_1199"))->get<std::string>())["content"].get<std::string>())["id"], 1200);
}

TEST_F(DataCacheTest, BatchesDeletedRowsAndKindsOfTables) {
    // Exactly 500 live rows is the edge case: they must fill one batch and not open an empty
    // second one. The seven deleted notes added next must not show up in the count.
    insertRows(spaceId, QStringLiteral("zorv_note"), 500);
    insertRows(spaceId, QStringLiteral("zorv_note"), 7, 1);
    insertRows(spaceId, QStringLiteral("zorv_doc_group"), 2);
    insertRows(spaceId, QStringLiteral("zorv_doc_group"), 3, 1);
    insertRows(spaceId, QStringLiteral("zorv_doc_node_content"), 2);
    insertRows(spaceId, QStringLiteral("zorv_doc_node_content"), 1, 1);
    insertRows(spaceId, QStringLiteral("zorv_file_info"), 1, 1);
    auto cache = DataCacheService::create(spaceId);
    test::LogCapture log;
    EXPECT_TRUE(test::run(cache->packLocalData()));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("✅ 打包 note: 共 500 条，分 1 批")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("✅ 打包 docGroup: 共 2 条，分 1 批")));
    // Contents and files are packed whatever their deleted flag.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("✅ 打包 docNodeContent: 共 3 条，分 1 批")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("✅ 打包 file: 共 1 条，分 1 批")));
    // 500 notes, 2 groups, 3 contents and 1 file make 506; the 7 deleted notes and 3 deleted
    // groups are left out.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("✅ 数据打包完成: 共 506 条")));
}

TEST_F(DataCacheTest, ARowWithRawBytesIsSkippedAndTheNextRowTakesItsNumber) {
    insertRows(spaceId, QStringLiteral("zorv_task"), 3);
    // SQLite keeps a blob in a text column as it is, so this row comes back as bytes that do not
    // fit into JSON. The explicit length 2 is needed because the first byte is zero and would
    // otherwise end the array.
    test::run(db(spaceId)->execute(QStringLiteral("UPDATE zorv_task SET name = ? WHERE id = 2"),
                                   sqlArgs(QByteArray("\x00\xff", 2))));
    auto cache = DataCacheService::create(spaceId);
    test::LogCapture log;
    EXPECT_TRUE(test::run(cache->packLocalData()));
    const QStringList failures = lines(log, QStringLiteral("⚠️ 打包 task 第 "));
    ASSERT_EQ(failures.size(), 1);
    // The position in the message counts from zero within the kind: the row with id 2 is item 1.
    EXPECT_TRUE(failures.first().startsWith(QStringLiteral("⚠️ 打包 task 第 1 项失败: "))) << failures.first().toStdString();
    // The count covers rows that were packed, not rows that were read, so three rows with one
    // failure give 2.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("✅ 打包 task: 共 2 条，分 1 批")));
    // Key numbers advance only on success. The failed row leaves no gap, and data_1 goes to the
    // row with id 3.
    EXPECT_EQ(cache->box()->keys(), (QStringList{QStringLiteral("data_0"), QStringLiteral("data_1")}));
    const Json second = Json::parse(Json::parse(cache->box()->get(QStringLiteral("data_1"))->get<std::string>())["content"].get<std::string>());
    EXPECT_EQ(second["id"], 3);
}

TEST_F(DataCacheTest, AMissingTableCostsOnlyThatTable) {
    insertRows(spaceId, QStringLiteral("zorv_task"), 2);
    insertRows(spaceId, QStringLiteral("zorv_file_info"), 1);
    // Notes are packed after tasks and before files, so the file row in the total of 3 shows that
    // the run went on past the failing table and did not merely keep what came before it.
    test::run(db(spaceId)->execute(QStringLiteral("DROP TABLE zorv_note")));
    auto cache = DataCacheService::create(spaceId);
    test::LogCapture log;
    EXPECT_TRUE(test::run(cache->packLocalData()));
    const QStringList failed = lines(log, QStringLiteral("⚠️ 打包笔记数据失败: "));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().contains(QStringLiteral("zorv_note")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("✅ 数据打包完成: 共 3 条")));
}

TEST_F(DataCacheTest, PackingAgainKeepsOnlyTheSecondRunAndWritesTheBoxOnceAtTheEnd) {
    insertRows(spaceId, QStringLiteral("zorv_task"), 1200);
    auto cache = DataCacheService::create(spaceId);
    EXPECT_TRUE(test::run(cache->packLocalData()));
    // Leaves ids 1 to 3 live. If the second run did not empty the box first, data_3 to data_1199
    // of the first run would survive beside the new entries.
    test::run(db(spaceId)->execute(QStringLiteral("UPDATE zorv_task SET deleted = 1 WHERE id > 3")));
    const std::uint64_t writes = cache->box()->diskWriteCount();
    EXPECT_TRUE(test::run(cache->packLocalData()));
    // Dropping 1200 old entries and putting three new ones may cost one disk write in total;
    // writing on each change would raise the counter far more.
    EXPECT_EQ(cache->box()->diskWriteCount(), writes + 1);
    EXPECT_EQ(cache->box()->length(), 3);

    // The file on disk holds the same: a fresh store reads it back.
    const QString folder = spaceDir.filePath(QStringLiteral(".cache"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/local_upload_cache.box")));
    // A separate store has no box open yet, so the length it reports has to come from the file and
    // not from the entries the service holds in memory.
    BoxStore fresh;
    fresh.init(folder);
    EXPECT_EQ(fresh.openBoxSync(DataCacheServiceImpl::kBoxName)->length(), 3);
}

// Failures reach the caller as false or an empty list, never as an exception. Packing returns
// false both for an empty space and for an unknown one, so the last log line is what tells the two
// apart.
TEST_F(DataCacheTest, NothingToPackAndNoSpaceConfiguration) {
    test::LogCapture log;
    EXPECT_FALSE(test::run(DataCacheService::create(spaceId)->packLocalData()));
    EXPECT_EQ(log.lines().last(), QStringLiteral("⚠️ 没有数据需要打包"));

    auto unknown = DataCacheService::create(QStringLiteral("no-such-space"));
    EXPECT_FALSE(test::run(unknown->packLocalData()));
    EXPECT_EQ(log.lines().last(), QStringLiteral("❌ 数据打包失败: 没有空间配置"));
    EXPECT_FALSE(test::run(unknown->hasCache()));
    EXPECT_EQ(log.lines().last(), QStringLiteral("⚠️ 检查缓存失败: 没有空间配置"));
    EXPECT_TRUE(test::run(unknown->readCachedData()).isEmpty());
    EXPECT_EQ(log.lines().last(), QStringLiteral("❌ 读取缓存失败: 没有空间配置"));
    test::run(unknown->clearCache());
    EXPECT_EQ(log.lines().last(), QStringLiteral("⚠️ 清除缓存失败: 没有空间配置"));
}

TEST_F(DataCacheTest, ReadBackInKeyOrderSkipsBadEntriesAndReportsProgress) {
    insertRows(spaceId, QStringLiteral("zorv_task"), 1200);
    auto packer = DataCacheService::create(spaceId);
    ASSERT_TRUE(test::run(packer->packLocalData()));
    // Four existing entries are overwritten, so the box keeps its 1200 keys: text that is no JSON,
    // a number in place of text, a type that is not a string, and an entry without a type. The
    // first three are unreadable, the fourth is still a row.
    packer->box()->put(QStringLiteral("data_5"), Json("not json"));
    packer->box()->put(QStringLiteral("data_6"), Json(42));
    packer->box()->put(QStringLiteral("data_7"), Json(R"({"type":3,"content":"{}"})"));
    packer->box()->put(QStringLiteral("data_8"), Json(R"({"content":"{}"})"));

    // Another service of the space reads the same box.
    auto reader = DataCacheService::create(spaceId);
    test::LogCapture log;
    const QList<BackupDataRow> rows = test::run(reader->readCachedData());
    // 1200 keys minus the three unreadable entries; one bad entry must not end the reading.
    ASSERT_EQ(rows.size(), 1197);
    // data_8 has no type: it reads as none.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const BackupDataRow &r) { return !r.type; }), 1);
    QStringList progress = lines(log, QStringLiteral("📖 读取缓存进度: "));
    // Progress counts the keys visited, bad ones included, so it ends at 1200/1200 although only
    // 1197 rows come back. It is reported after every 500 keys and at the end: 500/1200 is 41.7%.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("📖 读取缓存进度: 500/1200 (41.7%)"),
                                     QStringLiteral("📖 读取缓存进度: 1000/1200 (83.3%)"),
                                     QStringLiteral("📖 读取缓存进度: 1200/1200 (100.0%)")}));
    const QStringList bad = lines(log, QStringLiteral("⚠️ 解析缓存数据失败: "));
    ASSERT_EQ(bad.size(), 3);
    EXPECT_TRUE(bad.at(0).startsWith(QStringLiteral("⚠️ 解析缓存数据失败: data_5, ")));
    EXPECT_TRUE(bad.at(1).startsWith(QStringLiteral("⚠️ 解析缓存数据失败: data_6, ")));
    EXPECT_TRUE(bad.at(2).startsWith(QStringLiteral("⚠️ 解析缓存数据失败: data_7, ")));
    EXPECT_EQ(log.lines().last(), QStringLiteral("📖 读取缓存数据完成: 共 1197 条"));
    // "data_10" comes before "data_2".
    const Json first = Json::parse(rows.at(0).content->toStdString());
    const Json second = Json::parse(rows.at(1).content->toStdString());
    // Keys sort as text, giving data_0, data_1, data_10, and each id is one above its key number:
    // 1, 2, 11.
    EXPECT_EQ(first["id"], 1);
    EXPECT_EQ(second["id"], 2);  // data_1
    EXPECT_EQ(Json::parse(rows.at(2).content->toStdString())["id"], 11); // data_10

    // Cleared through one service and checked through the other, which shows that both work on the
    // same box and neither keeps a copy of its own.
    test::run(reader->clearCache());
    EXPECT_EQ(log.lines().last(), QStringLiteral("🗑️ 缓存已清除"));
    EXPECT_FALSE(test::run(packer->hasCache()));
    EXPECT_TRUE(test::run(packer->readCachedData()).isEmpty());
    EXPECT_EQ(log.lines().last(), QStringLiteral("📖 缓存为空"));
}

// Each space's box lives in its own folder: one space never packs into, or reads, another's box.
TEST_F(DataCacheTest, EachSpaceHasItsOwnBoxInItsOwnFolder) {
    const QString other = otherSpace();
    insertRows(spaceId, QStringLiteral("zorv_task"), 4, 0, QStringLiteral("A-"));
    insertRows(other, QStringLiteral("zorv_note"), 2, 0, QStringLiteral("B-"));
    auto a = DataCacheService::create(spaceId);
    auto b = DataCacheService::create(other);
    EXPECT_TRUE(test::run(a->packLocalData()));
    // The first space has packed by now, so a box shared between the spaces would already make
    // this true.
    EXPECT_FALSE(test::run(b->hasCache()));
    EXPECT_TRUE(test::run(b->packLocalData()));
    EXPECT_NE(a->box(), b->box());
    EXPECT_TRUE(a->box()->path().startsWith(spaceDir.path() + QStringLiteral("/.cache/")));
    // dirs.back() is the folder otherSpace() has just added; a further call to otherSpace() before
    // this line would make it point to another space.
    EXPECT_TRUE(b->box()->path().startsWith(dirs.back()->path() + QStringLiteral("/.cache/")));

    const QList<BackupDataRow> rowsOfB = test::run(b->readCachedData());
    ASSERT_EQ(rowsOfB.size(), 2);
    for (const BackupDataRow &r : rowsOfB) {
        EXPECT_EQ(r.type, QStringLiteral("note"));
        EXPECT_TRUE(Json::parse(r.content->toStdString())["uuid"].get<std::string>().starts_with("B-"));
    }
    EXPECT_EQ(test::run(a->readCachedData()).size(), 4);
    // Clearing one space's cache leaves the other's.
    test::run(b->clearCache());
    EXPECT_TRUE(test::run(a->hasCache()));
}
