// The merge box of a space: stored copies, history, counts, version, and file
// rows whose times are named createdOn and modifiedOn.
#include "sync_fixture.h"

#include "features/files/service/file/file_service.h"
#include "features/sync/service/zorvkeep_message_receiver.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_shared/box_store.h"

#include <QDir>
#include <QFile>

using namespace zorv;
using namespace zorv::synctest;

namespace {

class RowMergeHelperTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        space = addSpace();
    }
    ZorvkeepRowMergeHelper &helper() { return ZorvkeepRowMergeHelper::getInstance(space); }
    QList<Json> merge(ZorvkeepDataType type, QList<Json> rows) { return test::run(helper().mergeRows(type, std::move(rows))); }
    // The box as another process reads it from the space's cache folder.
    Json boxValue(const QString &key) {
        test::run(helper().flush());
        BoxStore store;
        store.init(storageOf(space) + QStringLiteral("/.cache"));
        auto box = store.openBoxSync(QStringLiteral("zorvkeep"));
        const std::optional<Json> v = box->get(key);
        if (!v)
            return Json();
        return v->is_string() && key != u"zorvkeepMergeVersion" ? Json::parse(v->get<std::string>()) : *v;
    }
    static Json row(std::int64_t updateTime, const char *title) {
        return Json{{"uuid", "r1"}, {"title", title}, {"updateTime", updateTime}};
    }
    QString space;
};

} // namespace

TEST_F(RowMergeHelperTest, HistoryKeepsTheHundredLatestCopiesInRowTimeOrder) {
    const Json first = row(1000, "first");
    EXPECT_EQ(merge(ZorvkeepDataType::note, {first}).first(), first);
    EXPECT_EQ(boxValue(QStringLiteral("note.r1")), first);
    EXPECT_EQ(boxValue(QStringLiteral("note.r1.history")), Json::array({first}));

    // The same row again: values unchanged, the missing deletion keys added as null,
    // a second copy after the first.
    const Json again = merge(ZorvkeepDataType::note, {first}).first();
    EXPECT_EQ(again["title"], "first");
    for (const char *k : {"deleted", "deleteTime", "deletedTime", "deletedBy", "deleteBy"})
        EXPECT_TRUE(again.contains(k) && again[k].is_null()) << k;
    Json history = boxValue(QStringLiteral("note.r1.history"));
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1], again);

    // Up to 100 copies; the 101st removes the earliest.
    QList<Json> rows;
    for (int i = 0; i < 99; ++i)
        rows.append(row(2000 + i, "later"));
    merge(ZorvkeepDataType::note, rows);
    history = boxValue(QStringLiteral("note.r1.history"));
    ASSERT_EQ(history.size(), 100u);
    EXPECT_EQ(history[0]["updateTime"], 1000);
    EXPECT_EQ(history[99]["updateTime"], 2098);

    // An older incoming copy loses: the stored copy is recorded once more and the earliest entry leaves.
    const Json old = merge(ZorvkeepDataType::note, {row(5, "ancient")}).first();
    EXPECT_EQ(old["title"], "later");
    history = boxValue(QStringLiteral("note.r1.history"));
    ASSERT_EQ(history.size(), 100u);
    EXPECT_EQ(history[0]["updateTime"], 2000);
    EXPECT_EQ(history[98]["updateTime"], 2098);
    EXPECT_EQ(history[99], old);
}

TEST_F(RowMergeHelperTest, CountsRowsThatAreNotDeletedOfOneKindOnly) {
    merge(ZorvkeepDataType::task, {
        Json{{"uuid", "a"}, {"deleted", false}},
        Json{{"uuid", "b"}, {"deleted", 0}},
        Json{{"uuid", "c"}, {"deleted", nullptr}},
        Json{{"uuid", "d"}},
        Json{{"uuid", "e"}, {"deleted", "1"}},
        Json{{"uuid", "f"}, {"deleted", true}},
        Json{{"uuid", "g"}, {"deleted", 1}},
    });
    merge(ZorvkeepDataType::taskNode, {Json{{"uuid", "h"}}});
    EXPECT_EQ(helper().queryCount(QStringLiteral("task")), 5);
    EXPECT_EQ(helper().queryCount(QStringLiteral("taskNode")), 1);
    EXPECT_EQ(helper().queryCount(QStringLiteral("note")), 0);
}

TEST_F(RowMergeHelperTest, ABoxOfAnotherVersionIsNotRefilledAndIsMarkedOne) {
    test::run(db(space)->execute(QStringLiteral("INSERT INTO zorv_note (uuid, title, deleted, updateTime) VALUES ('old', 't', 0, 5)")));
    {
        BoxStore store;
        store.init(storageOf(space) + QStringLiteral("/.cache"));
        auto box = store.openBoxSync(QStringLiteral("zorvkeep"));
        box->put(QStringLiteral("zorvkeepMergeVersion"), Json("2"));
        ASSERT_TRUE(box->flushSync());
    }
    merge(ZorvkeepDataType::tag, {Json{{"uuid", "t1"}, {"name", "x"}}});
    EXPECT_EQ(helper().queryCount(QStringLiteral("note")), 0); // no refill from the table
    EXPECT_EQ(boxValue(QStringLiteral("zorvkeepMergeVersion")), Json("1"));
}

// File rows carry "createdOn" and "modifiedOn": a copy changed later on this device
// is no longer replaced by any older incoming copy.
TEST_F(RowMergeHelperTest, FileRowsMergeByTheirModifiedAndDeletedTimes) {
    struct Case {
        const char *name;
        Json existing, incoming;
        const char *winnerName;
        bool deleted;
    };
    const Case cases[] = {
        {"newer local copy stays", Json{{"uuid", "f"}, {"name", "local"}, {"createdOn", 10}, {"modifiedOn", 90}},
         Json{{"uuid", "f"}, {"name", "remote"}, {"createdOn", 10}, {"modifiedOn", 50}}, "local", false},
        {"newer incoming copy wins", Json{{"uuid", "f"}, {"name", "local"}, {"createdOn", 10}, {"modifiedOn", 50}},
         Json{{"uuid", "f"}, {"name", "remote"}, {"createdOn", 10}, {"modifiedOn", 90}}, "remote", false},
        {"created only, the later wins", Json{{"uuid", "f"}, {"name", "local"}, {"createdOn", 30}},
         Json{{"uuid", "f"}, {"name", "remote"}, {"createdOn", 20}}, "local", false},
        {"a later deletion deletes", Json{{"uuid", "f"}, {"name", "local"}, {"modifiedOn", 50}, {"deleted", false}},
         Json{{"uuid", "f"}, {"name", "remote"}, {"modifiedOn", 40}, {"deletedTime", 60}, {"deleted", true}}, "remote", true},
        {"an edit after the deletion restores", Json{{"uuid", "f"}, {"name", "local"}, {"modifiedOn", 70}, {"deleted", false}},
         Json{{"uuid", "f"}, {"name", "remote"}, {"modifiedOn", 40}, {"deletedTime", 60}, {"deleted", true}}, "local", false},
    };
    for (const Case &c : cases) {
        const Json merged = ZorvkeepRowMergeHelper::defaultRowMerge(c.existing, c.incoming);
        EXPECT_EQ(merged["name"], c.winnerName) << c.name;
        EXPECT_EQ(merged["deleted"].is_boolean() && merged["deleted"].get<bool>(), c.deleted) << c.name;
    }

    // Through the file service: a local edit is not undone by an older copy from another device.
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(space);
    ZorvFileInfo info;
    info.uuid = QStringLiteral("file-1");
    info.name = QStringLiteral("图.png");
    info.createdOn = 1000;
    info.modifiedOn = 1000;
    test::run(files.mergeRows(ZorvkeepDataType::file, {info.toMap()}));
    info.name = QStringLiteral("本机新名.png");
    info.modifiedOn = 9000;
    test::run(files.mergeRows(ZorvkeepDataType::file, {info.toMap()}));
    info.name = QStringLiteral("旧名.png");
    info.modifiedOn = 5000;
    test::run(files.mergeRows(ZorvkeepDataType::file, {info.toMap()}));
    EXPECT_EQ(test::run(files.queryFile(QStringLiteral("file-1")))->name, QStringLiteral("本机新名.png"));
}

// A local edit is recorded for the merge whether or not a merge ran yet in this process: a
// copy stored by an earlier session used to win against the database's newer row, so an
// older copy from another device replaced the edit after a restart.
TEST_F(RowMergeHelperTest, ALocalEditOutlivesAnOlderCopyFromAnotherDeviceColdOrWarm) {
    const auto isoAgo = [](int seconds) {
        return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODateWithMs).toLatin1();
    };
    for (const bool warm : {false, true}) {
        SCOPED_TRACE(warm ? "warm" : "cold");
        const QString id = addSpace(); // a space whose box an earlier session left behind
        const QString key = QStringLiteral("x");
        {
            BoxStore store;
            store.init(storageOf(id) + QStringLiteral("/.cache"));
            auto box = store.openBoxSync(QStringLiteral("zorvkeep"));
            box->put(QStringLiteral("zorvkeepMergeVersion"), Json("1"));
            box->put(QStringLiteral("note.") + uid(key), Json(noteRow(key, QStringLiteral("first"), {}, isoAgo(7200).constData()).dump()));
            ASSERT_TRUE(box->flushSync());
        }
        if (warm)
            test::run(ZorvkeepRowMergeHelper::getInstance(id).mergeRows(ZorvkeepDataType::tag, {Json{{"uuid", "t1"}, {"name", "x"}}}));

        // This session edits the note, as the note service writes and hands it on.
        ZorvNote edited = ZorvNote::fromJson(noteRow(key, QStringLiteral("local-newer"), {}, isoAgo(0).constData()));
        test::run(LocalZorvNoteService::getInstance(test::run(SpaceUtil::getDatabasePath(id))).batchInsertNotes({edited}));
        test::run(ZorvkeepServiceImpl::getInstance(id).sendData({edited.toJson()}, ZorvkeepDataType::note, id));

        // Another device's copy, edited an hour ago, arrives.
        ZorvkeepMessageReceiver receiver(id);
        EXPECT_TRUE(test::run(receiver.onMessage(dataMessage(QStringLiteral("note"), {noteRow(key, QStringLiteral("remote-older"), {}, isoAgo(3600).constData())}))));
        test::run(receiver.onMessageEnd());
        EXPECT_EQ(column(id, QStringLiteral("SELECT title FROM zorv_note")), QStringList{QStringLiteral("local-newer")});
    }
}

// A row whose time no date-time can hold used to be stored as the merged copy and then
// dropped by the conversion; the stored copy then won against every later edit of its uuid.
TEST_F(RowMergeHelperTest, ARowWithAnUnconvertibleTimeIsRefusedBeforeItIsRecorded) {
    const struct {
        const char *key;
        Json value;
    } bad[] = {{"updateTime", Json(std::int64_t(9'000'000'000'000'000'000))},
               {"createTime", Json(std::int64_t(-9'000'000'000'000'000))},
               {"deleteTime", Json(std::uint64_t(18'000'000'000'000'000'000ULL))}};
    ZorvkeepMessageReceiver receiver(space);
    for (const auto &b : bad) {
        SCOPED_TRACE(b.key);
        Json row = noteRow(QStringLiteral("r"), QStringLiteral("far future"));
        row[b.key] = b.value;
        test::LogCapture log;
        EXPECT_TRUE(test::run(receiver.onMessage(dataMessage(QStringLiteral("note"), {row}))));
        test::run(receiver.onMessageEnd());
        EXPECT_TRUE(log.contains(QStringLiteral("拒绝时间无法转换的数据(note): ") + uid(QStringLiteral("r")))) << log.text().toStdString();
        EXPECT_TRUE(boxValue(QStringLiteral("note.") + uid(QStringLiteral("r"))).is_null());
    }
    // The next valid edit is taken.
    EXPECT_TRUE(test::run(receiver.onMessage(dataMessage(QStringLiteral("note"), {noteRow(QStringLiteral("r"), QStringLiteral("valid"))}))));
    test::run(receiver.onMessageEnd());
    EXPECT_EQ(column(space, QStringLiteral("SELECT title FROM zorv_note")), QStringList{QStringLiteral("valid")});
}

// A stored copy that cannot be read ends the merge of its batch: the rows before it in
// the batch leave no copy behind either, so the box never holds copies of a batch
// whose rows did not reach the tables.
TEST_F(RowMergeHelperTest, ABrokenStoredCopyLeavesTheWholeBatchOutOfTheBox) {
    const QString cache = storageOf(space) + QStringLiteral("/.cache");
    ASSERT_TRUE(QDir().mkpath(cache));
    QFile file(cache + QStringLiteral("/zorvkeep.box"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"zorvkeepMergeVersion":"1","note.r2":"{broken"})");
    file.close();
    Json second = row(2000, "second");
    second["uuid"] = "r2";
    EXPECT_ANY_THROW(merge(ZorvkeepDataType::note, {row(1000, "first"), second}));
    EXPECT_TRUE(boxValue(QStringLiteral("note.r1")).is_null());
    EXPECT_TRUE(boxValue(QStringLiteral("note.r1.history")).is_null());
    // A batch without the broken row merges as usual.
    EXPECT_EQ(merge(ZorvkeepDataType::note, {row(1000, "first")}).size(), 1);
    EXPECT_EQ(boxValue(QStringLiteral("note.r1"))["title"], "first");
}
