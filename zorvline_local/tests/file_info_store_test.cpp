// File rows of a space in a real space file: their row map, reading of merged
// maps, replacement by uuid, soft deletion and the protocol record.
#include "store_fixture.h"
#include "zorvline_local/local_zorv_file_info_service.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/zorv_file_info.h"

#include <stdexcept>

using namespace zorv;

namespace {

// Drives the file row service against a real database file and checks what it stores, what it
// returns and what it leaves untouched. Tests write through files() and read back through its
// queries. They go to SQL through db(), rows() and column() where they need a state the service
// would not write itself, or a count of what was written. The tests of maps and of the protocol
// record store nothing and only convert between Json and the record types. Rows are identified by
// uuid throughout, while the row id belongs to one database.
class FileInfoStoreTest : public StoreTest {
protected:
    LocalZorvFileInfoService &files(std::int64_t user = 0) { return LocalZorvFileInfoService::getInstance(path, user); }
    // Sets no id, user or times, so a test that finds them in the stored row knows the service put
    // them there. The uuid is the one a new ZorvFileInfo starts with; tests that store two rows
    // rely on these being different.
    static ZorvFileInfo fileRow(const QString &name) {
        ZorvFileInfo f;
        f.name = name;
        f.path = QStringLiteral("/somewhere/") + name;
        f.size = 3;
        f.mimeType = QStringLiteral("image/png");
        f.storageType = QStringLiteral("local");
        return f;
    }
    // SQLite counts the rows written on a connection since it was opened, so equal values before
    // and after a call mean that the call wrote no row.
    std::int64_t totalChanges() { return rows(QStringLiteral("SELECT total_changes()")).first().at(0).toInt(); }
};

} // namespace

// The expected order is not alphabetical, so this passes only while Json keeps keys in the order
// of insertion.
TEST_F(FileInfoStoreTest, TheRowMapHasItsKeysInOrderAndLeavesOutOnlyIdAndUser) {
    ZorvFileInfo f;
    f.uuid = QStringLiteral("3f1e2d4c-0000-4000-8000-000000000001");
    f.name = QStringLiteral("x.png");
    const Json map = f.toMap();
    QStringList keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"uuid", "name", "path", "size", "mimeType", "hash", "usage", "associationId",
                                 "storageType", "url", "deleted", "deletedBy", "deletedTime", "createdOn", "createdBy",
                                 "modifiedOn", "modifiedBy"}));
    EXPECT_EQ(map["deleted"], false);
    // An unset field other than id and userId stays in the map as null; its key is not dropped.
    EXPECT_TRUE(map["path"].is_null());
    f.id = 4;
    // Zero is a real user id. Only an unset userId leaves the key out, so a test for a non-zero
    // value in toMap() would lose the local user here.
    f.userId = 0;
    f.createdOn = 1700000000123;
    const Json full = f.toMap();
    EXPECT_EQ(full.begin().key(), "id");
    EXPECT_EQ(full["userId"], 0);
    EXPECT_EQ(full["createdOn"], 1700000000123);
    // The round trip must also bring the null keys back as unset fields, or the two records would
    // differ.
    EXPECT_EQ(ZorvFileInfo::fromMap(full), f);
    EXPECT_EQ(f.toString(), QStringLiteral("ZorvFileInfo(id: 4, uuid: 3f1e2d4c-0000-4000-8000-000000000001, userId: 0, "
                                           "name: x.png, deleted: false)"));
}

TEST_F(FileInfoStoreTest, MergedMapsAreReadLeniently) {
    struct Case {
        const char *name;
        Json map;
        std::function<void(const ZorvFileInfo &)> check;
    };
    // The ISO case by numbers: 2024-05-01T08:00:00Z is 1714550400 seconds, and the fraction .123
    // makes it 1714550400123 milliseconds. A real size loses its fraction, so 3.9 gives 3 and is
    // not rounded to 4.
    const Case cases[] = {
        {"createdOn from ISO text", Json{{"uuid", "u"}, {"createdOn", "2024-05-01T08:00:00.123Z"}},
         [](const ZorvFileInfo &f) { EXPECT_EQ(f.createdOn, 1714550400123LL); }},
        {"createdOn that is no date", Json{{"uuid", "u"}, {"createdOn", "yesterday"}},
         [](const ZorvFileInfo &f) { EXPECT_EQ(f.createdOn, std::nullopt); }},
        {"times as milliseconds", Json{{"uuid", "u"}, {"modifiedOn", 5}, {"deletedTime", 6}},
         [](const ZorvFileInfo &f) {
             EXPECT_EQ(f.modifiedOn, 5);
             EXPECT_EQ(f.deletedTime, 6);
         }},
        {"id and size as text and real", Json{{"uuid", "u"}, {"id", "12"}, {"size", 3.9}},
         [](const ZorvFileInfo &f) {
             EXPECT_EQ(f.id, 12);
             EXPECT_EQ(f.size, 3);
         }},
        {"deleted as 1, as text and missing", Json{{"uuid", "u"}, {"deleted", 1}},
         [](const ZorvFileInfo &f) { EXPECT_TRUE(f.deleted); }},
        {"deleted as text", Json{{"uuid", "u"}, {"deleted", "true"}}, [](const ZorvFileInfo &f) { EXPECT_TRUE(f.deleted); }},
        {"deleted missing", Json{{"uuid", "u"}}, [](const ZorvFileInfo &f) { EXPECT_FALSE(f.deleted); }},
        {"no uuid gives a fresh one", Json{{"name", "n"}},
         [](const ZorvFileInfo &f) {
             EXPECT_EQ(f.uuid.size(), 36);
             // Each reading of a map without a uuid makes a new one, so the same map read twice
             // gives two records that do not replace each other.
             EXPECT_NE(f.uuid, ZorvFileInfo::fromMap(Json{{"name", "n"}}).uuid);
         }},
        {"a text user id is none", Json{{"uuid", "u"}, {"userId", "7"}},
         [](const ZorvFileInfo &f) { EXPECT_EQ(f.userId, std::nullopt); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(ZorvFileInfo::fromMap(c.map));
    }
}

TEST_F(FileInfoStoreTest, CreationReplacesByUuidUnderANewIdAndTheServiceUserWins) {
    ZorvFileInfo first = fileRow(QStringLiteral("a.png"));
    // A user id set by the caller must not reach the table; the service writes the one it was
    // obtained with.
    first.userId = 55;
    const ZorvFileInfo stored = test::run(files().createFileInfo(first));
    ASSERT_TRUE(stored.id);
    EXPECT_EQ(stored.userId, 0);
    ASSERT_TRUE(stored.createdOn && stored.modifiedOn);
    ZorvFileInfo again = fileRow(QStringLiteral("b.png"));
    // The shared uuid alone makes the second creation a replacement; name and times differ.
    again.uuid = first.uuid;
    // A creation time given by the caller is kept, while the first row, which had none, got one
    // from the service.
    again.createdOn = 42;
    const ZorvFileInfo replaced = test::run(files().createFileInfo(again));
    EXPECT_GT(*replaced.id, *stored.id);
    // A list of one element also proves that the old row is gone. A NULL in any of the three
    // columns would make the whole joined text NULL and fail the comparison.
    EXPECT_EQ(column("SELECT name || '/' || createdOn || '/' || userId FROM zorv_file_info"),
              QStringList{"b.png/42/0"});
    // A service of another local user writes its own id.
    const ZorvFileInfo mine = test::run(files(8).createFileInfo(fileRow(QStringLiteral("c.png"))));
    // The row was written for user 8 but is found through the service of user 0, so the lookup by
    // uuid does not filter by user.
    EXPECT_EQ(test::run(files().queryFileInfo(mine.uuid))->userId, 8);
}

TEST_F(FileInfoStoreTest, SoftDeletedRowsAreListedButNotFound) {
    ZorvFileInfo older = fileRow(QStringLiteral("old.png"));
    // Fixed, different creation times settle the order of the list below: newest first, so 200
    // comes before 100.
    older.createdOn = 100;
    ZorvFileInfo newer = fileRow(QStringLiteral("new.png"));
    newer.createdOn = 200;
    test::run(files().createFileInfo(older));
    test::run(files().createFileInfo(newer));
    // Gives the deletion a value to clear; without it, the check for an empty deletedBy below
    // would pass even if the column were never touched.
    test::run(db()->execute(QStringLiteral("UPDATE zorv_file_info SET deletedBy = 'someone' WHERE uuid = ?"),
                            sqlArgs(older.uuid)));
    test::run(files().deleteFileInfo(older.uuid));
    EXPECT_FALSE(test::run(files().queryFileInfo(older.uuid)));
    const ZorvFileInfo gone = *test::run(files().queryFileInfoNoFilter(older.uuid));
    EXPECT_TRUE(gone.deleted);
    EXPECT_EQ(gone.deletedBy, std::nullopt);
    ASSERT_TRUE(gone.deletedTime);
    // Both columns must get one and the same time. Two separate clock readings could differ by a
    // millisecond.
    EXPECT_EQ(gone.deletedTime, gone.modifiedOn);
    const QList<ZorvFileInfo> all = test::run(files().queryAllFileInfos());
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.first().uuid, newer.uuid);
    EXPECT_TRUE(all.last().deleted);
    // Deleting an unknown uuid is no error.
    EXPECT_NO_THROW(test::run(files().deleteFileInfo(QStringLiteral("missing"))));
}

TEST_F(FileInfoStoreTest, UpdatesNeedTheRowIdOrWriteByUuidWithoutAForeignId) {
    ZorvFileInfo f = test::run(files().createFileInfo(fileRow(QStringLiteral("a.png"))));
    ZorvFileInfo noId = f;
    // Without the row id the update must throw; it may not fall back to the uuid, which is still
    // set.
    noId.id.reset();
    try {
        test::run(files().updateFileInfo(noId));
        // Reached only if nothing was thrown. FAIL() returns from the test, so the catch below
        // does not hide it.
        FAIL();
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "文件信息必须包含id字段");
    }
    f.hash = QStringLiteral("abc");
    f.modifiedOn = 1;
    test::run(files().updateFileInfo(f));
    const ZorvFileInfo edited = *test::run(files().queryFileInfo(f.uuid));
    EXPECT_EQ(edited.hash, QStringLiteral("abc"));
    EXPECT_GT(*edited.modifiedOn, 1); // own edits are stamped

    // A merged copy is written over the row of its uuid as it is, without stamps;
    // the id it carries from another database is not written.
    const ZorvFileInfo other = test::run(files().createFileInfo(fileRow(QStringLiteral("other.png"))));
    ZorvFileInfo merged = edited;
    // Points at another existing row on purpose. If the merge wrote by id, it would overwrite
    // other.png; if it wrote the id as a column, it would collide with that row.
    merged.id = other.id;
    merged.modifiedOn = 7;
    merged.path = QStringLiteral("/elsewhere/a.png");
    test::run(files().updateFileInfoFromMerge(merged));
    const ZorvFileInfo after = *test::run(files().queryFileInfo(f.uuid));
    EXPECT_EQ(after.id, f.id);
    EXPECT_EQ(after.modifiedOn, 7);
    EXPECT_EQ(after.path, QStringLiteral("/elsewhere/a.png"));
    EXPECT_EQ(test::run(files().queryFileInfo(other.uuid))->name, QStringLiteral("other.png"));
}

TEST_F(FileInfoStoreTest, MergedRowsNeverKeepAForeignRowId) {
    const ZorvFileInfo local = test::run(files().createFileInfo(fileRow(QStringLiteral("local.png"))));
    // The incoming row carries the id of an existing local row. Inserting it with that id would
    // push out local.png, so the batch has to drop the id and let this database give a new one.
    ZorvFileInfo incoming = ZorvFileInfo::fromMap(Json{{"id", *local.id},
                                                       {"uuid", "0d7c2a9e-1111-4000-8000-000000000002"},
                                                       {"userId", 99},
                                                       {"name", "remote.png"},
                                                       {"createdOn", "2024-01-02T03:04:05Z"}});
    const std::int64_t before = totalChanges();
    test::run(files().batchInsertFiles({}));
    EXPECT_EQ(totalChanges(), before); // no batch for no rows
    test::run(files().batchInsertFiles({incoming}));
    const ZorvFileInfo kept = *test::run(files().queryFileInfo(local.uuid));
    EXPECT_EQ(kept.name, QStringLiteral("local.png"));
    EXPECT_EQ(kept.id, local.id);
    const ZorvFileInfo merged = *test::run(files().queryFileInfo(incoming.uuid));
    EXPECT_NE(merged.id, local.id);
    EXPECT_EQ(merged.userId, 0);
    // By numbers: 2024-01-02T00:00:00Z is 1704153600 seconds, and 03:04:05 adds 11045, giving
    // 1704164645 seconds.
    EXPECT_EQ(merged.createdOn, 1704164645000LL);
    // Again with the same uuid: replaced, once more under a new id of this database.
    incoming.name = QStringLiteral("remote2.png");
    test::run(files().batchInsertFiles({incoming}));
    const ZorvFileInfo replaced = *test::run(files().queryFileInfo(incoming.uuid));
    EXPECT_EQ(replaced.name, QStringLiteral("remote2.png"));
    EXPECT_GT(*replaced.id, *merged.id);
    // The untouched local row and the one replaced row; the second batch added none.
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_file_info"), QStringList{"2"});
}

TEST_F(FileInfoStoreTest, TheProtocolRecordOfARow) {
    Json row = {{"id", 3},           {"uuid", "ABCDEF01-2345-4678-89AB-CDEF01234567"},
                {"userId", 0},       {"name", "n.png"},
                {"path", "/p/n.png"}, {"size", 10},
                {"deleted", 1},      {"createdOn", 1700000000000LL},
                {"modifiedOn", nullptr}, {"usage", "note"}};
    const ZorvFile file = ModelConverter::fileFromMap(row);
    EXPECT_EQ(file.uuid, QStringLiteral("abcdef01-2345-4678-89ab-cdef01234567"));
    // The row has id 3, but the protocol record leaves it unset, since a row id means nothing
    // outside its database.
    EXPECT_EQ(file.id, std::nullopt);
    EXPECT_EQ(file.size, 10);
    EXPECT_TRUE(file.deleted);
    EXPECT_EQ(file.createdOn.millisecondsSinceEpoch(), 1700000000000LL);
    // The instant is the same, but the moment is held in local time and not in UTC.
    EXPECT_FALSE(file.createdOn.isUtc());
    EXPECT_EQ(file.modifiedOn, std::nullopt);
    EXPECT_EQ(file.usage, QStringLiteral("note"));
    row["deleted"] = true;
    EXPECT_FALSE(ModelConverter::fileFromMap(row).deleted); // only the column value 1
    // These three have no fallback: a row lacking one is refused, whereas a null modifiedOn simply
    // reads as unset.
    for (const char *required : {"name", "path", "size"}) {
        SCOPED_TRACE(required);
        // A fresh copy for each round, so that exactly one key is missing at a time.
        Json missing = row;
        missing.erase(required);
        EXPECT_THROW(ModelConverter::fileFromMap(missing), RecordTypeError);
    }
}
