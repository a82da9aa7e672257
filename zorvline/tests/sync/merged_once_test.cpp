// A row that reaches a space by both roads (a message of another device and the block lines of
// its blocks, which carry every row too) is merged, stored and given a history version once,
// whichever road comes first; a copy that differs (a newer edit, an older one, a deletion)
// is merged as before, and a copy the store never took is merged again.
#include "sync_fixture.h"

#include "features/note/service/note_service.h"
#include "features/sync/service/zorvkeep_message_receiver.h"
#include "features/sync/service/zorvkeep_row_receiver.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/link_records.h"
#include "zorvline_client/records/task_node_items.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_local/local_tag_scan_service.h"
#include "zorvline_local/storage_failure.h"
#include "zorvline_local/zorv_file_info.h"
#include "zorvline_local/zorv_tag.h"
#include "zorvline_shared/box_store.h"
#include "zorvline_shared/log_util.h"

using namespace zorv;
using namespace zorv::synctest;

namespace {

enum class Road { messages, blockLines };

class MergedOnceTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        space = addSpace();
    }
    void deliver(Road road, const QList<Json> &rows, const QString &kind = QStringLiteral("note")) {
        if (road == Road::messages) {
            ZorvkeepMessageReceiver receiver(space);
            test::run(receiver.onMessage(dataMessage(kind, rows)));
            test::run(receiver.onMessageEnd());
        } else {
            ZorvkeepRowReceiver receiver(space);
            test::run(receiver.onReceive(linesOf(kind, rows)));
            test::run(receiver.onReceiveEnd());
        }
    }
    // The copies the merges kept of a row (each merge that wrote the row added one), as
    // another process reads them from the space's merge box.
    qsizetype mergesOf(const QString &kind, const QString &uuid) {
        test::run(ZorvkeepRowMergeHelper::getInstance(space).flush());
        BoxStore boxes;
        boxes.init(storageOf(space) + QStringLiteral("/.cache"));
        const std::optional<Json> history =
            boxes.openBoxSync(QStringLiteral("zorvkeep"))->get(kind + u'.' + uuid + QStringLiteral(".history"));
        if (!history || !history->is_string())
            return 0;
        return qsizetype(Json::parse(history->get<std::string>()).size());
    }
    int count(const QString &sql, SqlArgs args = {}) { return column(space, sql, std::move(args)).first().toInt(); }
    int versionsOf(const QString &uuid) {
        return count(QStringLiteral("SELECT COUNT(*) FROM zorv_note_record WHERE noteId = ?"), sqlArgs(uuid));
    }
    QString stored(const QString &uuid) {
        const QStringList rows = column(
            space, QStringLiteral("SELECT title || ' ' || deleted || ' ' || updateTime FROM zorv_note WHERE uuid = ?"),
            sqlArgs(uuid));
        return rows.value(0);
    }
    QString space;
};

Json deletedNoteRow(const QString &key, const QString &title) {
    Json row = noteRow(key, title, QString(), "2024-03-01T11:00:00Z");
    row["deleted"] = true;
    row["deleteTime"] = "2024-03-01T11:00:00Z";
    return row;
}

} // namespace

TEST_F(MergedOnceTest, ARowByBothRoadsIsMergedOnceAndCopiesThatDifferAsBefore) {
    const Json v1 = noteRow(QStringLiteral("n"), QStringLiteral("第一版 🙂"), QStringLiteral(R"(["工作"])"));
    const Json v2 = noteRow(QStringLiteral("n"), QStringLiteral("第二版"), QStringLiteral(R"(["读书"])"),
                            "2024-03-01T12:00:00Z");
    const Json gone = deletedNoteRow(QStringLiteral("n"), QStringLiteral("删了"));
    const QString v1Stored = QStringLiteral("第一版 🙂 0 ") + QString::number(1709287200000);
    const QString v2Stored = QStringLiteral("第二版 0 ") + QString::number(1709294400000);
    const struct {
        const char *name;
        Road first;
        Json firstRow;
        Road second;
        Json secondRow;
        QString stored;  // title, deleted, update time
        int versions;    // history versions the merges wrote
        QString tag;     // the tag the note is related to afterwards, if any
    } cases[] = {
        {"the same row by messages, then by block lines", Road::messages, v1, Road::blockLines, v1, v1Stored, 1,
         QStringLiteral("工作")},
        {"the same row by block lines, then by messages", Road::blockLines, v1, Road::messages, v1, v1Stored, 1,
         QStringLiteral("工作")},
        {"the same row by messages twice", Road::messages, v1, Road::messages, v1, v1Stored, 1, QStringLiteral("工作")},
        {"a deletion by both roads", Road::messages, gone, Road::blockLines, gone,
         QStringLiteral("删了 1 ") + QString::number(1709290800000), 1, QString()},
        {"a newer copy by the second road", Road::messages, v1, Road::blockLines, v2, v2Stored, 2, QStringLiteral("读书")},
        {"an older copy by the second road", Road::blockLines, v2, Road::messages, v1, v2Stored, 2,
         QStringLiteral("读书")},
        {"a later deletion by the second road", Road::blockLines, v1, Road::messages, gone,
         QStringLiteral("删了 1 ") + QString::number(1709290800000), 2, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        space = addSpace();
        const QString uuid = uid(QStringLiteral("n"));
        deliver(c.first, {c.firstRow});
        deliver(c.second, {c.secondRow});
        EXPECT_EQ(stored(uuid), c.stored);
        EXPECT_EQ(versionsOf(uuid), c.versions);
        EXPECT_EQ(column(space, QStringLiteral("SELECT t.name FROM zorv_tag_relation r JOIN zorv_tag t ON t.uuid = r.tagUuid "
                                               "WHERE r.targetId = ? AND r.deleted = 0"),
                         sqlArgs(uuid))
                      .join(u','),
                  c.tag);
        // A third delivery of what is stored changes nothing more.
        deliver(c.second, {c.secondRow});
        EXPECT_EQ(stored(uuid), c.stored);
        EXPECT_EQ(versionsOf(uuid), c.versions);
    }
}

TEST_F(MergedOnceTest, AFirstSyncOfBothRoadsWritesEachNoteOnce) {
    // A thousand notes in ten messages of 100, then the same notes as the block lines of one file.
    const QList<Json> rows = rowsOf(1000, [](int i) {
        return noteRow(QStringLiteral("first-sync-%1").arg(i), QStringLiteral("笔记 %1").arg(i),
                       i % 2 ? QStringLiteral(R"(["工作"])") : QString());
    });
    for (int at = 0; at < rows.size(); at += 100)
        deliver(Road::messages, rows.mid(at, 100));
    ZorvkeepRowReceiver blocks(space);
    for (int at = 0; at < rows.size(); at += 500)
        test::run(blocks.onReceive(linesOf(QStringLiteral("note"), rows.mid(at, 500))));
    test::run(blocks.onReceiveEnd());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zorv_note WHERE deleted = 0")), 1000);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zorv_note_record")), 1000);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zorv_tag_relation WHERE targetType = 'note' AND deleted = 0")),
              500);
}

TEST_F(MergedOnceTest, ARowTheStoreDidNotTakeIsMergedAgainByTheOtherRoad) {
    // The first road's rows find the disk full: nothing of them is stored.
    const QList<Json> rows = rowsOf(300, [](int i) {
        return noteRow(QStringLiteral("full-%1").arg(i), QStringLiteral("满盘笔记 %1 ").arg(i) + QString(200, QChar(0x6ee1)));
    });
    const std::shared_ptr<SqliteDatabase> store = db(space);
    const int pages = count(QStringLiteral("PRAGMA page_count"));
    test::run(store->execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 4)));
    test::LogCapture log;
    ZorvkeepMessageReceiver messages(space);
    EXPECT_THROW(test::run(messages.onMessage(dataMessage(QStringLiteral("note"), rows))), StorageFailureError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zorv_note")), 0);
    // Room again: the block lines bring the same rows, and every one is stored, once.
    test::run(store->execute(QStringLiteral("PRAGMA max_page_count = 1073741823")));
    deliver(Road::blockLines, rows);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zorv_note")), 300);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zorv_note_record")), 300);
    deliver(Road::messages, rows);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zorv_note_record")), 300);
}

TEST_F(MergedOnceTest, TheMergerLeavesOutOnlyTheCopyItsStoreCommitted) {
    ZorvkeepRowMergeHelper &merger = ZorvkeepRowMergeHelper::getInstance(space);
    const Json v1 = noteRow(QStringLiteral("m"), QStringLiteral("一"));
    const Json v2 = noteRow(QStringLiteral("m"), QStringLiteral("二"), QString(), "2024-03-01T12:00:00Z");
    const auto mergeOf = [&](const Json &row) {
        return test::run(merger.mergeRowsForStore(ZorvkeepDataType::note, QList<Json>{row}));
    };
    // Merged but not marked stored (the write failed): it merges again.
    EXPECT_EQ(mergeOf(v1).rows.size(), 1);
    const ZorvkeepRowMergeHelper::MergedForStore first = mergeOf(v1);
    ASSERT_EQ(first.rows.size(), 1);
    merger.markStored(first);
    const struct {
        const char *name;
        Json row;
        bool forget; // a reload first
        qsizetype merged;
        int unchanged;
    } cases[] = {
        {"the stored copy again", v1, false, 0, 1},
        {"the stored copy after a reload forgot what was stored", v1, true, 1, 0},
        {"a newer copy", v2, false, 1, 0},
        // The merge keeps the newer copy: nothing to write.
        {"the older copy once the newer one was stored", v1, false, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.forget)
            merger.forgetStoredCopies();
        const ZorvkeepRowMergeHelper::MergedForStore merged = mergeOf(c.row);
        EXPECT_EQ(merged.rows.size(), c.merged);
        EXPECT_EQ(merged.unchanged, c.unchanged);
        merger.markStored(merged);
    }
    // Two copies of a new version in one batch: the second merges against the first (which is
    // not stored yet), neither is left out.
    const Json v3 = noteRow(QStringLiteral("m"), QStringLiteral("三"), QString(), "2024-03-01T13:00:00Z");
    const ZorvkeepRowMergeHelper::MergedForStore twice =
        test::run(merger.mergeRowsForStore(ZorvkeepDataType::note, QList<Json>{v3, v3}));
    EXPECT_EQ(twice.rows.size(), 2);
    EXPECT_EQ(twice.unchanged, 0);
}

TEST_F(MergedOnceTest, AReloadStoresEveryRowAgainWhatTheStoreLost) {
    QTemporaryDir backEnd;
    const QString a = addSpace(QStringLiteral("file"), folderServer(backEnd.path()));
    const QString b = addSpace(QStringLiteral("file"), folderServer(backEnd.path()));
    const QList<Json> rows = rowsOf(3, [](int i) { return noteRow(QStringLiteral("reload-%1").arg(i), QStringLiteral("重载 %1").arg(i)); });
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(a).sendData(rows, ZorvkeepDataType::note, a)));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(a).uploadAllData(false)));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(b).downloadAllData()));
    ASSERT_EQ(column(b, QStringLiteral("SELECT COUNT(*) FROM zorv_note")), QStringList{QStringLiteral("3")});
    // The store loses a row behind the sync's back; a download does not bring it (no new block),
    // a reload does.
    test::run(db(b)->execute(QStringLiteral("DELETE FROM zorv_note WHERE uuid = ?"), sqlArgs(uid(QStringLiteral("reload-1")))));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(b).reloadAllData()));
    EXPECT_EQ(column(b, QStringLiteral("SELECT title FROM zorv_note ORDER BY title")),
              (QStringList{QStringLiteral("重载 0"), QStringLiteral("重载 1"), QStringLiteral("重载 2")}));
}

namespace {

// How a kind's rows are written: most as their records write them (times as ISO-8601 texts),
// tags and files with times in milliseconds under names of their own.
struct SyncedKind {
    const char *name;  // the wire name
    const char *table;
    const char *textKey; // a text the row carries, under the same name in the table
    Json (*base)();
    bool millisecondTimes = false;
    const char *createKey = "createTime";
    const char *updateKey = "updateTime";
    const char *deleteKey = "deleteTime";
};

template <class R>
Json recordBase() {
    return R{}.toJson();
}
Json tagBase() { return ZorvTag(QStringLiteral("标签")).toMap(); }
Json docGroupBase() {
    ZorvDocGroup group;
    group.docRepoId = uid(QStringLiteral("kind-repository"));
    return group.toJson();
}
Json fileBase() {
    ZorvFileInfo f;
    f.path = QStringLiteral("files/会议.txt");
    f.size = 12;
    f.mimeType = QStringLiteral("text/plain");
    return f.toMap();
}

const SyncedKind kSyncedKinds[] = {
    {"note", "zorv_note", "title", &recordBase<ZorvNote>},
    {"docRepository", "zorv_doc_repository", "title", &recordBase<ZorvDocRepository>},
    {"docGroup", "zorv_doc_group", "title", &docGroupBase},
    {"docNode", "zorv_doc_node", "title", &recordBase<ZorvDocNode>},
    {"docNodeContent", "zorv_doc_node_content", "title", &recordBase<ZorvDocNodeContent>},
    {"task", "zorv_task", "name", &recordBase<ZorvTask>},
    {"taskNode", "zorv_task_node", "name", &recordBase<ZorvTaskNode>},
    {"taskNodeNote", "zorv_task_node_note_record", "content", &recordBase<ZorvTaskNodeNoteRecord>},
    {"taskNodeFile", "zorv_task_node_file", "fileName", &recordBase<ZorvTaskNodeFile>},
    {"taskNodeIssue", "zorv_task_node_issue", "title", &recordBase<ZorvTaskNodeIssue>},
    {"taskNodeLink", "zorv_task_node_link", "title", &recordBase<ZorvTaskNodeLink>},
    {"taskNodeRecord", "zorv_task_node_record", "eventData", &recordBase<ZorvTaskNodeRecord>},
    {"link", "zorv_link", "title", &recordBase<ZorvLink>},
    {"linkSet", "zorv_link_set", "title", &recordBase<ZorvLinkSet>},
    {"file", "zorv_file_info", "name", &fileBase, true, "createdOn", "modifiedOn", "deletedTime"},
    {"tag", "zorv_tag", "name", &tagBase, true},
};

Json timeOf(const SyncedKind &kind, const char *iso) {
    const Moment at = *Moment::tryParse(QString::fromLatin1(iso));
    if (kind.millisecondTimes)
        return Json(at.millisecondsSinceEpoch());
    return Json(at.toRecordString());
}

Json syncedRow(const SyncedKind &kind, const QString &uuid, const QString &text, const char *updated,
               bool deleted = false) {
    Json row = kind.base();
    row["uuid"] = uuid;
    row[kind.textKey] = text;
    row[kind.createKey] = timeOf(kind, "2024-03-01T09:00:00Z");
    row[kind.updateKey] = timeOf(kind, updated);
    if (deleted) {
        row["deleted"] = kind.millisecondTimes && std::string_view(kind.name) == "tag" ? Json(1) : Json(true);
        row[kind.deleteKey] = timeOf(kind, updated);
    }
    return row;
}

} // namespace

TEST_F(MergedOnceTest, EverySyncedKindIsMergedOnceWhicheverRoadBringsIt) {
    for (const SyncedKind &kind : kSyncedKinds) {
        const QString name = QString::fromLatin1(kind.name);
        const struct {
            const char *name;
            Road first;
            int firstRow; // 1: a first version, 2: a newer one, 3: a deletion, 4: a rival of the first
            Road second;
            int secondRow;
            int stored;   // the version stored
            qsizetype merges; // the copies the merges kept
        } cases[] = {
            {"the same row by messages, then by block lines", Road::messages, 1, Road::blockLines, 1, 1, 1},
            {"the same row by block lines, then by messages", Road::blockLines, 1, Road::messages, 1, 1, 1},
            {"a deletion by both roads", Road::messages, 3, Road::blockLines, 3, 3, 1},
            {"a newer copy by the second road", Road::messages, 1, Road::blockLines, 2, 2, 2},
            {"an older copy by the second road", Road::blockLines, 2, Road::messages, 1, 2, 2},
            {"a later deletion by the second road", Road::blockLines, 1, Road::messages, 3, 3, 2},
            // Edited on two devices at the same time: the copy that comes last wins.
            {"a rival edit of the same time by the second road", Road::messages, 1, Road::blockLines, 4, 4, 2},
        };
        int at = 0;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            const QString uuid = uid(QStringLiteral("kind-%1-%2").arg(name).arg(++at));
            // Texts of their own per case: tag names are unique.
            const QString tail = QStringLiteral(" %1 %2").arg(name).arg(at);
            const auto version = [&](int v) {
                switch (v) {
                case 1:
                    return syncedRow(kind, uuid, QStringLiteral("第一版 🙂") + tail, "2024-03-01T10:00:00Z");
                case 2:
                    return syncedRow(kind, uuid, QStringLiteral("第二版") + tail, "2024-03-01T12:00:00Z");
                case 3:
                    return syncedRow(kind, uuid, QStringLiteral("删了") + tail, "2024-03-01T11:00:00Z", true);
                default:
                    return syncedRow(kind, uuid, QStringLiteral("另一台") + tail, "2024-03-01T10:00:00Z");
                }
            };
            const QString expected = version(c.stored)[kind.textKey].get<QString>() + QLatin1String(c.stored == 3 ? " 1" : " 0");
            const auto stored = [&] {
                return column(space,
                              QStringLiteral("SELECT %1 || ' ' || deleted FROM %2 WHERE uuid = ?")
                                  .arg(QString::fromLatin1(kind.textKey), QString::fromLatin1(kind.table)),
                              sqlArgs(uuid))
                    .join(u',');
            };
            deliver(c.first, {version(c.firstRow)}, name);
            deliver(c.second, {version(c.secondRow)}, name);
            EXPECT_EQ(stored(), expected);
            EXPECT_EQ(mergesOf(name, uuid), c.merges);
            // A third delivery of what is stored changes nothing more.
            deliver(c.first, {version(c.secondRow)}, name);
            EXPECT_EQ(stored(), expected);
            EXPECT_EQ(mergesOf(name, uuid), c.merges);
        }
    }
}

TEST_F(MergedOnceTest, ARowOfAnyKindTheStoreDidNotTakeIsMergedAgain) {
    const std::shared_ptr<SqliteDatabase> store = db(space);
    for (const SyncedKind &kind : kSyncedKinds) {
        SCOPED_TRACE(kind.name);
        const QString name = QString::fromLatin1(kind.name);
        const QList<Json> rows = rowsOf(100, [&](int i) {
            return syncedRow(kind, uid(QStringLiteral("full-%1-%2").arg(name).arg(i)),
                             QStringLiteral("满盘 %1 %2 ").arg(name).arg(i) + QString(200, QChar(0x6ee1)),
                             "2024-03-01T10:00:00Z");
        });
        const auto storedCount = [&] {
            return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 LIKE ?")
                             .arg(QString::fromLatin1(kind.table), QString::fromLatin1(kind.textKey)),
                         sqlArgs(QStringLiteral("满盘 %1 %").arg(name)));
        };
        // The first road's rows find the disk full: nothing of them is stored.
        const int pages = count(QStringLiteral("PRAGMA page_count"));
        test::run(store->execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 4)));
        ZorvkeepMessageReceiver messages(space);
        EXPECT_THROW(test::run(messages.onMessage(dataMessage(name, rows))), StorageFailureError);
        EXPECT_EQ(storedCount(), 0);
        test::run(store->execute(QStringLiteral("PRAGMA max_page_count = 1073741823")));
        // Room again: the block lines bring the same rows, and every one is stored.
        deliver(Road::blockLines, rows, name);
        EXPECT_EQ(storedCount(), 100);
        deliver(Road::messages, rows, name);
        const QString first = uid(QStringLiteral("full-%1-0").arg(name));
        EXPECT_EQ(column(space, QStringLiteral("SELECT %1 FROM %2 WHERE uuid = ?")
                                    .arg(QString::fromLatin1(kind.textKey), QString::fromLatin1(kind.table)),
                         sqlArgs(first)),
                  QStringList{rows.first()[kind.textKey].get<QString>()});
        // Merged by the full road and again by the block lines; the messages once more changed nothing.
        EXPECT_EQ(mergesOf(name, first), 2);
    }
}

// The second road's end rebuilds the relations of the rows it stored, not of those it left out
// as stored already: the first road's end rebuilt theirs. With a tag row merged in the same
// delivery (a tag a relation may point to) every row's relations are rebuilt, as before.
TEST_F(MergedOnceTest, TheSecondRoadRescansTheRelationsOfTheRowsItStoredOnly) {
    const QList<Json> rows = rowsOf(150, [](int i) {
        return noteRow(QStringLiteral("rescan-%1").arg(i), QStringLiteral("笔记 %1").arg(i), QStringLiteral(R"(["工作"])"));
    });
    QList<Json> oneNewer = rows;
    oneNewer[7] = noteRow(QStringLiteral("rescan-7"), QStringLiteral("新的"), QStringLiteral(R"(["读书"])"),
                          "2024-03-01T12:00:00Z");
    const struct {
        const char *name;
        Road first, second;
        QList<Json> secondRows;
        bool withTagRow;
        std::int64_t scannedBySecond;
    } cases[] = {
        {"block lines, then messages", Road::blockLines, Road::messages, rows, false, 0},
        {"messages, then block lines", Road::messages, Road::blockLines, rows, false, 0},
        {"one newer row by the second road", Road::blockLines, Road::messages, oneNewer, false, 1},
        {"one newer row by the second road's block lines", Road::messages, Road::blockLines, oneNewer, false, 1},
        {"a tag row with them", Road::blockLines, Road::messages, rows, true, 150},
        {"a tag row with them by block lines", Road::messages, Road::blockLines, rows, true, 150},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        space = addSpace();
        LocalTagScanService &scanner = LocalTagScanService::getInstance(test::run(SpaceUtil::getDatabasePath(space)));
        const std::int64_t before = scanner.idsScanned();
        for (int at = 0; at < rows.size(); at += 100)
            deliver(c.first, rows.mid(at, 100));
        EXPECT_EQ(scanner.idsScanned() - before, 150);
        const std::int64_t afterFirst = scanner.idsScanned();
        const Json tag = syncedRow(kSyncedKinds[15], uid(QStringLiteral("rescan-tag")), QStringLiteral("别的"),
                                   "2024-03-01T10:00:00Z");
        if (c.second == Road::messages) {
            ZorvkeepMessageReceiver receiver(space);
            for (int at = 0; at < c.secondRows.size(); at += 100)
                test::run(receiver.onMessage(dataMessage(QStringLiteral("note"), c.secondRows.mid(at, 100))));
            if (c.withTagRow)
                test::run(receiver.onMessage(dataMessage(QStringLiteral("tag"), {tag})));
            test::run(receiver.onMessageEnd());
        } else {
            ZorvkeepRowReceiver receiver(space);
            test::run(receiver.onReceive(linesOf(QStringLiteral("note"), c.secondRows)));
            if (c.withTagRow)
                test::run(receiver.onReceive(linesOf(QStringLiteral("tag"), {tag})));
            test::run(receiver.onReceiveEnd());
        }
        EXPECT_EQ(scanner.idsScanned() - afterFirst, c.scannedBySecond);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zorv_note_record")), c.scannedBySecond == 1 ? 151 : 150);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zorv_tag_relation r JOIN zorv_tag t ON t.uuid = r.tagUuid "
                                       "WHERE r.targetType = 'note' AND r.deleted = 0 AND t.name = '工作'")),
                  c.scannedBySecond == 1 ? 149 : 150);
    }
}


// The merged rows of a note batch are converted and their writes made on the pool, by either
// road: what is stored (rows, one history version each, relations, a deletion) is as before.
TEST_F(MergedOnceTest, ANoteBatchIsConvertedAndItsWritesMadeOffTheMainThread) {
    QList<Json> rows = rowsOf(600, [](int i) {
        return noteRow(QStringLiteral("pool-%1").arg(i), QStringLiteral("笔记 %1 🙂").arg(i),
                       i % 2 ? QStringLiteral(R"(["工作"])") : QString());
    });
    rows[3] = deletedNoteRow(QStringLiteral("pool-3"), QStringLiteral("删了"));
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(space);
    const int before = notes.rowsPreparedOnMainThread();
    deliver(Road::blockLines, rows.mid(0, 550));
    deliver(Road::messages, rows.mid(500, 100));
    EXPECT_EQ(notes.rowsPreparedOnMainThread() - before, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zorv_note WHERE deleted = 0 AND userId = 0")), 599);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zorv_note_record")), 600);
    EXPECT_EQ(stored(uid(QStringLiteral("pool-3"))), QStringLiteral("删了 1 ") + QString::number(1709290800000));
    EXPECT_EQ(stored(uid(QStringLiteral("pool-599"))), QStringLiteral("笔记 599 🙂 0 ") + QString::number(1709287200000));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zorv_tag_relation r JOIN zorv_tag t ON t.uuid = r.tagUuid "
                                   "WHERE r.targetType = 'note' AND r.deleted = 0 AND t.name = '工作'")),
              299);
}
