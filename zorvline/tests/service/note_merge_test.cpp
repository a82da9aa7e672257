// Rows of notes and tags from another device merged into a real space file.
#include "service_fixture.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/links_tags/service/tag_service.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/box_store.h"

#include <QFile>

using namespace zorv;

namespace {

// Feeds rows through the merge of the notes and tags services, then looks at the result from three
// sides: the service's queries, the table itself and the merge box in the cache folder.
class NoteMergeTest : public ServiceTest {
protected:
    // Box writes may still be pending when a test ends. They are flushed while the space still
    // stands, before the base class tears it down.
    void TearDown() override {
        test::run(ZorvkeepRowMergeHelper::getInstance(spaceId).flush());
        ServiceTest::TearDown();
    }
    NoteServiceImpl &notes() { return NoteServiceImpl::getInstance(spaceId); }
    // A note row as another device sends it.
    static Json remote(const QString &uuid, const QString &title, const QString &updated,
                       const QString &tags = QString()) {
        // Every copy gets the same creation time, so in these tests it is the update time, and a
        // deletion time where one is added, that decides between two copies.
        ZorvNote n;
        n.uuid = uuid;
        n.title = title;
        n.tags = tags;
        n.createTime = Moment::tryParse(QStringLiteral("2024-01-01T00:00:00Z"));
        n.updateTime = Moment::tryParse(updated);
        return n.toJson();
    }
    // Returns the first column of each row as text, integers in decimal, so a flag of 1 compares
    // with "1". It reads the table directly and therefore also sees rows marked as deleted, which
    // the service's queries hide.
    QStringList column(const QString &sql, SqlArgs args = {}) {
        const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
        auto db = test::run(LocalDatabase::getInstance(path));
        QStringList out;
        for (const SqlRow &r : test::run(db->query(sql, args)))
            out << (r.at(0).isInt() ? QString::number(r.at(0).toInt()) : r.at(0).toText());
        return out;
    }
    // The merge box as another process would read it from the space's cache folder.
    Json boxOnDisk() {
        // Without the flush the files could lag behind what the helper holds in memory.
        test::run(ZorvkeepRowMergeHelper::getInstance(spaceId).flush());
        // A store of its own has to read from the folder, so the result shows what was written and
        // not the helper's open box.
        BoxStore store;
        store.init(spaceDir.filePath(".cache"));
        auto box = store.openBoxSync(QStringLiteral("zorvkeep"));
        Json out = Json::object();
        for (const QString &key : box->keys())
            out[key.toStdString()] = *box->get(key);
        return out;
    }
    static const QString kUuid;
};
// Fixed, so that successive copies within a test are copies of one and the same row.
const QString NoteMergeTest::kUuid = QStringLiteral("4f1c2b6e-1111-4222-8333-944455556666");

} // namespace

// Content and deletion state are decided separately. The content with the later update time wins
// whole, and the incoming one wins a tie. For the state, a deleted row counts by its deletion time
// and a living one by its update time.
TEST(RowMergeRule, LaterContentWinsWholeAndLaterExistenceDecidesDeletion) {
    struct Case {
        const char *name;
        Json existing, incoming;
        const char *winnerTitle;
        bool deleted;
    };
    // In the case of newer content with an older deletion, the update at 80 beats 60, so the title
    // is "new"; but the deletion at 40 is older than the living row's 60, so the row stays alive.
    // In the ISO case, 1704067200000 is the first instant of 2024 in UTC and the text is one
    // millisecond later, so it wins.
    const Case cases[] = {
        {"equal times: incoming wins with its deletion state",
         Json{{"title", "old"}, {"updateTime", 10}, {"deleted", false}},
         Json{{"title", "new"}, {"updateTime", 10}, {"deleted", true}}, "new", true},
        {"updated after a deletion brings the row back",
         Json{{"title", "old"}, {"updateTime", 50}, {"deleteTime", 50}, {"deleted", true}},
         Json{{"title", "new"}, {"updateTime", 60}}, "new", false},
        {"a later deletion stays against an older update",
         Json{{"title", "old"}, {"updateTime", 70}, {"deleteTime", 70}, {"deleted", true}},
         Json{{"title", "new"}, {"updateTime", 60}}, "old", true},
        {"newer content, older deletion: content incoming, state existing",
         Json{{"title", "old"}, {"updateTime", 60}, {"deleted", false}},
         Json{{"title", "new"}, {"updateTime", 80}, {"deleteTime", 40}, {"deleted", true}}, "new", false},
        {"ISO texts and integers compare alike",
         Json{{"title", "old"}, {"updateTime", 1704067200000}},
         Json{{"title", "new"}, {"updateTime", "2024-01-01T00:00:00.001Z"}}, "new", false},
        {"unreadable times lose to readable ones",
         Json{{"title", "old"}, {"updateTime", 5}},
         Json{{"title", "new"}, {"updateTime", "yesterday"}}, "old", false},
        {"both unreadable: incoming wins", Json{{"title", "old"}, {"updateTime", "?"}},
         Json{{"title", "new"}, {"updateTime", "??"}}, "new", false},
    };
    for (const Case &c : cases) {
        const Json merged = ZorvkeepRowMergeHelper::defaultRowMerge(c.existing, c.incoming);
        EXPECT_EQ(merged["title"], c.winnerTitle) << c.name;
        // The merged flag may be something other than a boolean when neither row had one, and
        // get<bool> would then throw. Such a value counts as not deleted.
        EXPECT_EQ(merged["deleted"].is_boolean() && merged["deleted"].get<bool>(), c.deleted) << c.name;
        // The deletion fields are present even when neither input had them, so a reader of the
        // merged row can rely on the keys.
        for (const char *key : {"deleted", "deleteTime", "deletedTime", "deletedBy", "deleteBy"})
            EXPECT_TRUE(merged.contains(key)) << c.name << " lacks " << key;
    }
}

TEST_F(NoteMergeTest, RowsFromAnotherDeviceMergeByRowTimeIntoTheSpaceFile) {
    // The listener is here for the end of the test, which expects that no merge has triggered it.
    notes().dataChangeNotifier().addListener(this, [this](const DataChangeEvent &) -> QCoro::Task<> {
        order.append(QStringLiteral("event"));
        co_return;
    });
    // First copy: stored as it came, written to the table with a history version and relations.
    const Json first = remote(kUuid, "v1", "2024-02-01T10:00:00Z", "work,home");
    test::run(notes().mergeRows({first}));
    EXPECT_EQ(column("SELECT title FROM zorv_note WHERE uuid = ?", sqlArgs(kUuid)), QStringList{"v1"});
    EXPECT_EQ(test::run(notes().queryNoteList({}, {"work"}, {}, std::nullopt)).size(), 1);

    // An older copy from a slower device does not overwrite the newer one.
    test::run(notes().mergeRows({remote(kUuid, "stale", "2024-01-15T10:00:00Z", "stale")}));
    EXPECT_EQ(column("SELECT title FROM zorv_note WHERE uuid = ?", sqlArgs(kUuid)), QStringList{"v1"});
    // The losing copy's tag must not turn up either: relations follow the row that won.
    EXPECT_EQ(test::run(notes().queryNoteTagList()), (QStringList{"home", "work"}));

    // A deletion made later on the other device deletes it here, relations included.
    Json gone = remote(kUuid, "v1", "2024-02-01T10:00:00Z", "work,home");
    // The update time is the same as in the stored copy, so it is the later deletion time that
    // makes this copy count as deleted.
    gone["deleted"] = true;
    gone["deleteTime"] = "2024-03-01T00:00:00Z";
    test::run(notes().mergeRows({gone}));
    EXPECT_FALSE(test::run(notes().queryNoteByUuid(kUuid)));
    // The row is marked and kept, and that is what a later copy can bring back.
    EXPECT_EQ(column("SELECT deleted FROM zorv_note WHERE uuid = ?", sqlArgs(kUuid)), QStringList{"1"});
    EXPECT_TRUE(test::run(notes().queryNoteTagList()).isEmpty());

    // A copy edited after that deletion brings the note back.
    test::run(notes().mergeRows({remote(kUuid, "v2", "2024-04-01T00:00:00Z", "work")}));
    const auto back = test::run(notes().queryNoteByUuid(kUuid));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, QStringLiteral("v2"));
    EXPECT_EQ(test::run(notes().queryNoteTagList()), QStringList{"work"});

    // The box in the space's cache folder holds the last copy and the copies by row time.
    const Json box = boxOnDisk();
    EXPECT_EQ(box["zorvkeepMergeVersion"], "1");
    // Box values are JSON written as text, so each is parsed once more after the box itself has
    // been read.
    const Json last = Json::parse(box["note." + kUuid.toStdString()].get<std::string>());
    EXPECT_EQ(last["title"], "v2");
    const Json history = Json::parse(box["note." + kUuid.toStdString() + ".history"].get<std::string>());
    QStringList titles;
    for (const Json &h : history)
        titles << h["title"].get<QString>();
    EXPECT_EQ(titles, (QStringList{"v1", "v1", "v1", "v2"})); // the stale copy lost: the stored one was kept again
    EXPECT_EQ(ZorvkeepRowMergeHelper::getInstance(spaceId).queryCount(QStringLiteral("note")), 1);

    // Merging raises no event and hands nothing on.
    test::pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(order.filter(QStringLiteral("event")).isEmpty());
    EXPECT_TRUE(sent.isEmpty());
    // The callback captures this test object, so it must not stay registered once the test is
    // over.
    notes().dataChangeNotifier().removeListener(this);
}

TEST_F(NoteMergeTest, TagRowsMergeByRowTimeAndAnOlderCopyChangesNothing) {
    auto &tags = TagServiceImpl::getInstance(spaceId);
    const QString uuid = QStringLiteral("0b7a4b1e-2222-4333-8444-955566667777");
    const Json newer{{"uuid", uuid}, {"name", "project"}, {"color", "#ff0000"}, {"deleted", 0},
                     {"createTime", 1000}, {"updateTime", 3000}};
    // Same tag, but updated at 2000 against the stored 3000, so its green colour must lose.
    const Json older{{"uuid", uuid}, {"name", "project"}, {"color", "#00ff00"}, {"deleted", 0},
                     {"createTime", 1000}, {"updateTime", 2000}};
    test::run(tags.mergeRows({newer}));
    test::run(tags.mergeRows({older}));
    EXPECT_EQ(column("SELECT color FROM zorv_tag WHERE uuid = ?", sqlArgs(uuid)), QStringList{"#ff0000"});
    Json deleted = newer;
    deleted["deleted"] = 1;
    // Later than the stored update at 3000, so the deletion holds.
    deleted["deleteTime"] = 4000;
    test::run(tags.mergeRows({deleted}));
    EXPECT_TRUE(test::run(tags.queryAllTags()).isEmpty());
    // The count leaves out rows that are deleted.
    EXPECT_EQ(ZorvkeepRowMergeHelper::getInstance(spaceId).queryCount(QStringLiteral("tag")), 0);
}

TEST_F(NoteMergeTest, AFirstMergeFillsTheBoxFromTheLocalTablesOnce) {
    ZorvNote local;
    local.title = QStringLiteral("written here before any merge");
    local.tags = QStringLiteral("mine");
    // The note is created through the service before any merge, so at this point it is in the
    // local tables and the box has yet to be filled.
    const auto created = test::run(notes().createNote(local));
    ASSERT_TRUE(created);
    // An incoming copy older than the local row loses against the refilled copy.
    Json older = created->toJson();
    older["title"] = "older remote copy";
    older["updateTime"] = "2000-01-01T00:00:00Z";
    older["createTime"] = "2000-01-01T00:00:00Z";
    // The first merge fills the box from the tables before it compares. Without that the incoming
    // copy would be the first one known, and its title would overwrite the local note.
    test::run(notes().mergeRows({older}));
    EXPECT_EQ(test::run(notes().queryNoteByUuid(created->uuid))->title, local.title);
    auto &merger = ZorvkeepRowMergeHelper::getInstance(spaceId);
    EXPECT_EQ(merger.queryCount(QStringLiteral("note")), 1);
    EXPECT_EQ(merger.queryCount(QStringLiteral("tag")), 1); // the tag "mine"
    const Json box = boxOnDisk();
    EXPECT_EQ(box["zorvkeepMergeVersion"], "1");
    // The refilled copy is in column form: times as milliseconds, flags as 0 and 1.
    const Json history =
        Json::parse(box["note." + created->uuid.toStdString() + ".history"].get<std::string>());
    // The first entry is the copy taken from the local table, the second the outcome of the merge.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_TRUE(history[0]["updateTime"].is_number_integer());
    EXPECT_EQ(history[0]["deleted"], 0);
}

TEST_F(NoteMergeTest, ALocalEditAfterAMergeKeepsAgainstAnOlderIncomingCopy) {
    // Leaves a February copy in the box, which the local edit below then outdates.
    test::run(notes().mergeRows({remote(kUuid, "from February", "2024-02-01T10:00:00Z")}));
    auto note = test::run(notes().queryNoteByUuid(kUuid));
    ASSERT_TRUE(note);
    note->title = QStringLiteral("edited here today");
    // The note passed in still carries its February time. The edit can beat the March copy because
    // the service stamps the row anew when it saves.
    EXPECT_EQ(test::run(notes().updateNote(*note)).code, 200);
    // Newer than the box's February copy but older than the local edit.
    test::run(notes().mergeRows({remote(kUuid, "from March", "2024-03-01T10:00:00Z")}));
    EXPECT_EQ(test::run(notes().queryNoteByUuid(kUuid))->title, QStringLiteral("edited here today"));
}

TEST_F(NoteMergeTest, ASpaceWithoutConfigurationHasNoBox) {
    const QString unknown = QStringLiteral("no-such-space");
    // Without a configured space there is no place for the box, and the rows must be reported as
    // failed instead of vanishing. Counting fails likewise and does not answer 0.
    EXPECT_THROW(test::run(ZorvkeepRowMergeHelper::getInstance(unknown).mergeRows(
                     ZorvkeepDataType::note, {remote(kUuid, "x", "2024-01-01T00:00:00Z")})),
                 std::exception);
    EXPECT_THROW(ZorvkeepRowMergeHelper::getInstance(unknown).queryCount(QStringLiteral("note")), std::runtime_error);
}
