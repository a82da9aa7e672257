/*
 * Runs the notes service, and the tags service beside it, on a real space and checks what each
 * write stores, hands on and announces. The fixture's listeners and its record of sent messages
 * put these steps in one list, so tests can check their order as well as their content. Writes are
 * followed by settle, because handing on and announcing may finish after the write itself has
 * returned. Other tests cover merging rows, renaming and deleting tags, and share queries against
 * a missing, an unreachable and a fake server.
 */
#include "service_fixture.h"
#include "handed_on_rows.h"
#include "core/utils/argument_error.h"
#include "core/event/data_change_notifier.h"
#include "features/note/service/note_service.h"
#include "features/sync/service/merged_records.h"
#include "features/links_tags/service/tag_service.h"
#include "core/utils/current_user.h"
#include "core/space/space_util.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_client/client.h"
#include "core/config/config_service.h"
#include "fake_maker_server/fake_maker_server.h"

#include <QHostAddress>
#include <QTcpServer>

#include <QRegularExpression>

#include <functional>
#include <string_view>
#include <vector>

using namespace zorv;

namespace {
// Adds two listeners to the base fixture, one for changed data and one for edit events. Both write
// into the inherited order list, where the hand-overs appear as "facade:" entries.
class NoteServiceTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        notes = &NoteServiceImpl::getInstance(spaceId);
        // Just the note events go into order, so that tag events do not disturb the checks of the
        // sequence, while events receives each one in full.
        notes->dataChangeNotifier().addListener(this, [this](const DataChangeEvent &e) -> QCoro::Task<> {
            if (e.dataType == ZorvkeepDataType::note)
                order.append(QStringLiteral("event:") + dataChangeTypeName(e.changeType));
            events.append(e.toJson());
            co_return;
        });
        EditServiceImpl::getInstance(spaceId).addListener(this, [this](const EditEvent &e) -> QCoro::Task<> {
            order.append(QStringLiteral("edit:") + editEventTypeName(e.type) + u':' + e.id);
            co_return;
        });
    }
    // Both callbacks capture this object, while the services belong to the space id and not to the
    // fixture. They are removed first so that nothing calls into a test that has ended.
    void TearDown() override {
        notes->dataChangeNotifier().removeListener(this);
        EditServiceImpl::getInstance(spaceId).removeListener(this);
        ServiceTest::TearDown();
    }
    NoteServiceImpl *notes = nullptr;
    QList<Json> events;
};
} // namespace

TEST_F(NoteServiceTest, CreateWritesThenHandsOnThenAnnounces) {
    ZorvNote n;
    n.title = QStringLiteral("hello");
    // Tags can be given as a JSON array or as a comma list. This one would yield names with
    // brackets and quotes in them if it were split at the comma.
    n.tags = QStringLiteral("[\"a\",\"b\"]");
    const auto created = test::run(notes->createNote(n));
    ASSERT_TRUE(created);
    settle();
    // The row is in the store by the time anything is handed on.
    EXPECT_TRUE(test::run(notes->queryNoteByUuid(created->uuid)));
    // The pattern drops the hand-over of the new tags, which the note's own sequence does not
    // depend on.
    const QStringList noteSteps = order.filter(QRegularExpression(QStringLiteral("note|event")));
    EXPECT_EQ(noteSteps, (QStringList{"facade:note", "event:create"}));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first().uuids, QStringList{created->uuid});
    // The note's tags exist, and only they: the array is not split at its comma.
    EXPECT_EQ(test::run(notes->queryNoteTagList()), (QStringList{"a", "b"}));
    QStringList tagNames;
    for (const ZorvTag &t : test::run(TagServiceImpl::getInstance(spaceId).queryAllTags()))
        tagNames << t.name;
    EXPECT_EQ(tagNames, (QStringList{"a", "b"}));
    // Without a back end the facade answers false.
    EXPECT_FALSE(test::run(ZorvkeepServiceImpl::getInstance(spaceId).sendData({created->toJson()},
                                                                               ZorvkeepDataType::note, spaceId)));
    // An empty list is answered with false too, not with success for having nothing to do.
    EXPECT_FALSE(test::run(ZorvkeepServiceImpl::getInstance(spaceId).sendData({}, ZorvkeepDataType::note, spaceId)));
}

TEST_F(NoteServiceTest, ACreatedNotesAnnouncedRowIsItsJsonMap) {
    // Short texts and long ones (made on a worker), with characters of every UTF-8 length and
    // unpaired surrogates: the announced row is the note's own JSON map, byte for byte.
    const QString mixed = QStringLiteral("a\u00e9\u4e2d") + QString::fromUtf16(u"\U0001F600") + QChar(0xD800) +
                          u'x' + QChar(0xDC00) + QChar(0xFFFF);
    // Tests a high surrogate with nothing after it, where code looking for the second half could
    // run past the end.
    const QString tail = QString(1, QChar(0xD83D)); // a high surrogate at the very end
    // An unpaired surrogate has no UTF-8 form and has to be replaced. The announced row and toJson
    // must replace it in the same way, or the bytes differ.
    const struct {
        QString content;
        std::optional<QString> text;
    } cases[] = {
        {QStringLiteral("[]"), std::nullopt},
        {mixed + tail, mixed},
        {mixed.repeated(40000) + tail, QStringLiteral("正文").repeated(150000) + tail},
    };
    // The third case is the long one: 9 units repeated 40000 times plus the tail make 360001 units
    // of content, beside 300001 units of text.
    for (const auto &c : cases) {
        // Drops the events of the previous case, whose rows belong to another note.
        events.clear();
        ZorvNote n;
        n.title = QStringLiteral("t");
        n.noteContent = c.content;
        n.textContent = c.text;
        const auto created = test::run(notes->createNote(n));
        ASSERT_TRUE(created);
        settle();
        ASSERT_FALSE(events.isEmpty());
        for (const Json &event : events) {
            ASSERT_EQ(event["data"].size(), 1u);
            // Compared inside EXPECT_TRUE so that a failure prints the content's size and not two
            // rows of several hundred thousand characters.
            EXPECT_TRUE(event["data"][0].dump() == created->toJson().dump()) << c.content.size();
        }
    }
}

TEST_F(NoteServiceTest, TagRowsASaveCreatedTravelOnceAfterTheNote) {
    // One message can carry several rows, so the rows of all tag messages are gathered into one
    // list before they are counted.
    auto tagRows = [&] {
        QList<Json> out;
        for (const SyncDataMessage &m : sent)
            if (m.dataType == QStringLiteral("tag"))
                out += m.rows;
        return out;
    };
    ZorvNote n;
    n.title = QStringLiteral("tagged");
    n.tags = QStringLiteral("fresh");
    const auto created = test::run(notes->createNote(n));
    settle();
    // The new tag's row travels once, after the note's row, as it is stored.
    const QList<Json> first = tagRows();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.first()["name"], "fresh");
    // Read from the local store and not from the sent message, so the uuid that travelled is
    // compared with the one actually saved.
    const std::optional<ZorvTag> stored = test::run(LocalTagService::getInstance(
        test::run(SpaceUtil::getDatabasePath(spaceId))).getTagByName(QStringLiteral("fresh")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(first.first()["uuid"].get<QString>(), stored->uuid);
    // The note goes first and the tag it created follows.
    EXPECT_EQ(order.filter(QStringLiteral("facade:")), (QStringList{"facade:note", "facade:tag"}));

    // Saves that name only existing tags hand none on; a new name on update does.
    struct Case {
        const char *name;
        const char *tags;
        QStringList expected;
    } cases[] = {
        {"same tag again", "fresh", {}},
        {"no tags", "", {}},
        {"an existing and a new one", "fresh,later", {"later"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are emptied per case, so the names collected below come from this one update.
        sent.clear();
        order.clear();
        // Starts from the note as created each time, so an earlier case's tags do not carry over
        // into the edit.
        ZorvNote edit = *created;
        edit.tags = QString::fromUtf8(c.tags);
        EXPECT_EQ(test::run(notes->updateNote(edit)).code, 200);
        settle();
        QStringList names;
        for (const Json &row : tagRows())
            names << row["name"].get<QString>();
        EXPECT_EQ(names, c.expected);
    }
    // A second note naming the same tag hands none on either.
    sent.clear();
    ZorvNote other;
    // Written as an array and in the other order, which must make no difference to finding the
    // existing tags.
    other.tags = QStringLiteral("[\"later\",\"fresh\"]");
    test::run(notes->createNote(other));
    settle();
    EXPECT_TRUE(tagRows().isEmpty());
}

TEST_F(NoteServiceTest, UpdateOfAMissingNoteIsNotReportedAsDone) {
    // Never saved, so no row has its uuid.
    ZorvNote ghost;
    const ZorvResponse r = test::run(notes->updateNote(ghost));
    settle();
    EXPECT_EQ(r.code, 404);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    // The refused update must not leave a history version behind for a note that does not exist.
    EXPECT_TRUE(test::run(notes->queryNoteRecords(ghost.uuid)).isEmpty());
}

TEST_F(NoteServiceTest, DeleteHandsOnFoundNotesAsUpdatesAndTellsEditorsOfEveryUuid) {
    ZorvNote n;
    n.title = QStringLiteral("bye");
    const auto created = test::run(notes->createNote(n));
    settle();
    order.clear();
    sent.clear();
    // One uuid exists and one does not. The missing one must neither stop the deletion nor produce
    // a row to hand on.
    test::run(notes->deleteNote({created->uuid, QStringLiteral("missing")}));
    settle();
    // The deletion travels as an update, since the row stays and is just marked. The edit event
    // goes out for both uuids, so an editor open on a note unknown here is told as well.
    EXPECT_EQ(order, (QStringList{"facade:note", "event:update", "edit:noteDeleted:" + created->uuid,
                                  "edit:noteDeleted:missing"}));
    ASSERT_EQ(sent.size(), 1);
    const Json row = sent.first().rows.first();
    // The row handed on is the note's JSON form, where the flag is a boolean and not the 0 or 1 of
    // the table.
    EXPECT_EQ(row["deleted"], true);
    EXPECT_FALSE(row.contains("deleteBy")); // nobody signed in
    EXPECT_FALSE(test::run(notes->queryNoteByUuid(created->uuid)));
}

// Each write of a note reaches the data-change listeners once, with its change type, as a
// document's or a task's does: a listener that reloads on each event reloads once per write.
TEST_F(NoteServiceTest, EachNoteWriteIsAnnouncedOnce) {
    ZorvNote n;
    n.title = QStringLiteral("一次");
    const std::optional<ZorvNote> created = test::run(notes->createNote(n));
    ASSERT_TRUE(created);
    struct Case {
        const char *name;
        std::function<void()> write;
        const char *changeType;
    };
    // The note is created before the table, because the other cases need its uuid; the first
    // entry's write therefore does nothing. The cases run in order on the one note, and the
    // deletion comes last.
    const std::vector<Case> cases = {
        {"create", [] {}, "create"},
        {"update",
         [&] {
             // Fetched again, so the edit starts from what is stored at that moment.
             ZorvNote edit = *test::run(notes->queryNoteByUuid(created->uuid));
             edit.title = QStringLiteral("两次");
             // A failing ASSERT inside a lambda leaves just the lambda, so the loop below still
             // goes on to count the events.
             ASSERT_EQ(test::run(notes->updateNote(edit)).code, 200);
         },
         "update"},
        {"restore",
         [&] {
             const QList<ZorvNoteRecord> versions = test::run(notes->queryNoteRecords(created->uuid));
             // The create and the update before this case have left versions to restore from.
             ASSERT_FALSE(versions.isEmpty());
             ASSERT_TRUE(test::run(notes->restoreFromRecord(versions.last().uuid, created->uuid)));
         },
         "update"},
        {"delete", [&] { test::run(notes->deleteNote({created->uuid})); }, "update"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The events of the creation were raised before the loop, so clearing them here would
        // leave the first case with nothing to count.
        if (std::string_view(c.name) != "create")
            events.clear();
        c.write();
        settle();
        // Events about other data are set aside by comparing the whole uuid list, so an event that
        // named this note together with others would not be counted either.
        QList<Json> ofNote;
        for (const Json &e : events)
            if (e["dataUuids"] == Json::array({created->uuid}))
                ofNote << e;
        // On failure the total number of events is printed, which tells a note announced twice
        // from one not announced.
        ASSERT_EQ(ofNote.size(), 1) << events.size();
        EXPECT_EQ(ofNote.first()["changeType"], c.changeType);
        EXPECT_EQ(ofNote.first()["dataType"], "note");
    }
}

TEST_F(NoteServiceTest, DeletionsCarryTheSignedInUser) {
    ZorvNote n;
    n.title = QStringLiteral("mine");
    const auto created = test::run(notes->createNote(n));
    settle();
    sent.clear();
    // The provider is shared by the whole process, so it is put back right after the deletion,
    // before an ASSERT can end the test early.
    CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("42")); });
    test::run(notes->deleteNote({created->uuid}));
    CurrentUser::setProvider({});
    settle();
    ASSERT_EQ(sent.size(), 1);
    const Json row = sent.first().rows.first();
    // The signed-in user is recorded both as the one who deleted the note and as the one who last
    // changed it.
    EXPECT_EQ(row["deleteBy"], "42");
    EXPECT_EQ(row["updateBy"], "42");
    // Confirms that the provider is gone and later tests start with nobody signed in.
    EXPECT_EQ(CurrentUser::idText(), std::nullopt);
}

TEST_F(NoteServiceTest, MergedRowsAreStoredWithoutHandOverOrEvents) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The row is in column form, with flags as 0 and 1 and times in milliseconds. The checks below
    // show that top 1 is read as true and that the creation time comes back unchanged.
    Json row = {{"id", 7}, {"uuid", uuid}, {"title", "from afar"}, {"tags", "m"}, {"top", 1}, {"favorite", 0}, {"deleted", 0},
                {"createTime", 1700000000000LL}, {"updateTime", 1700000000000LL}};
    // A row that is no record is named once the good one is stored.
    EXPECT_THROW(test::run(notes->mergeRows({row, Json("not a map")})), UnreadableRecordsError);
    settle();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    // The call threw, yet the readable row was stored: one bad entry does not cost the others
    // their merge.
    const auto stored = test::run(notes->queryNoteByUuid(uuid));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->top);
    EXPECT_EQ(stored->createTime->millisecondsSinceEpoch(), 1700000000000LL);
    // A merged row gets a history version just as a local write does.
    EXPECT_EQ(test::run(notes->queryNoteRecords(uuid)).size(), 1);
    EXPECT_EQ(test::run(notes->queryNoteTagList()), QStringList{"m"});
}

TEST_F(NoteServiceTest, AnEmptySpaceIdIsRefused) {
    try {
        NoteServiceImpl::getInstance(QString());
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.name(), QStringLiteral("spaceId"));
        EXPECT_EQ(e.message(), QStringLiteral("不能为空"));
    }
    try {
        ZorvkeepServiceImpl::getInstance(QString());
        FAIL();
    } catch (const ArgumentError &e) {
        // The text of what() is the argument's name followed by the message, the two parts checked
        // separately above.
        EXPECT_STREQ(e.what(), "spaceId不能为空");
    }
    // These two services accept an empty id, so the refusal belongs to the notes and hand-over
    // services and is no general rule.
    EXPECT_NO_THROW(EditServiceImpl::getInstance(QString()));
    EXPECT_NO_THROW(TagServiceImpl::getInstance(QString()));
    // Both ways of asking lead to the same object, so listeners added through one are seen through
    // the other.
    EXPECT_EQ(&NoteService::get(spaceId), &NoteServiceImpl::getInstance(spaceId));
}

TEST_F(NoteServiceTest, TagRenameAndDeleteChangeWholeNamesAndTravel) {
    // Dereferences the result at once, so it is meant for notes whose creation is expected to
    // succeed.
    auto make = [&](const char *title, const char *tags) {
        ZorvNote n;
        n.title = QString::fromUtf8(title);
        n.tags = QString::fromUtf8(tags);
        return *test::run(notes->createNote(n));
    };
    const ZorvNote a = make("a", "work,home");
    // "homework" contains both "work" and "home", so a rename or deletion that replaced text
    // instead of whole names would damage this note.
    const ZorvNote b = make("b", "homework");
    settle();
    order.clear();
    sent.clear();
    TagServiceImpl &tags = TagServiceImpl::getInstance(spaceId);
    const TagOperationResult renamed = test::run(tags.renameTag("work", "job"));
    settle();
    // Counts the changed notes: "a" has the tag "work", while "b" merely has it inside a longer
    // name.
    EXPECT_EQ(renamed.affectedCount, 1);
    EXPECT_EQ(test::run(notes->queryNoteByUuid(a.uuid))->tags, QStringLiteral("job,home"));
    EXPECT_EQ(test::run(notes->queryNoteByUuid(b.uuid))->tags, QStringLiteral("homework"));
    ASSERT_GE(sent.size(), 2);
    // The changed note goes out before the tag rows. The size check above allows more messages, so
    // these lines fix just the first two.
    EXPECT_EQ(sent[0].dataType, QStringLiteral("note"));
    EXPECT_EQ(sent[0].uuids, QStringList{a.uuid});
    EXPECT_EQ(sent[1].dataType, QStringLiteral("tag"));

    const std::int64_t removed = test::run(tags.deleteTag("home"));
    settle();
    // deleteTag returns the number of notes it changed, here note "a" alone.
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(test::run(notes->queryNoteByUuid(a.uuid))->tags, QStringLiteral("job"));
    EXPECT_EQ(test::run(notes->queryNoteByUuid(b.uuid))->tags, QStringLiteral("homework"));
    // The name is free again for a later note.
    make("c", "home");
    EXPECT_TRUE(test::run(tags.queryNoteTags()).contains(QStringLiteral("home")));
}

// A tag is a # followed by letters or digits and ends at the first other character: "#a,b" gives
// "a" and "#with-hyphen" gives "with". Chinese characters belong to a name, but the accented e
// does not, so that text gives "caf". A repeated tag is listed once, and a full-width # starts
// none.
TEST(TagUtils, ExtractTags) {
    struct Case {
        const char *text;
        QStringList expected;
    } cases[] = {
        {"#work and #工作 then #work again", {"work", "工作"}},
        {"#a,b", {"a"}},
        {"##double", {"double"}},
        {"#with-hyphen", {"with"}},
        {"# blank and end #", {}},
        {"＃fullwidth", {}},
        {"#caf\xc3\xa9", {"caf"}},
        {"#2024 digits", {"2024"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TagUtils::extractTags(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST_F(NoteServiceTest, ShareQueriesAskNothingWithoutASignedInUser) {
    // The four queries come back empty or false without a signed-in user, and nothing is thrown.
    EXPECT_FALSE(test::run(notes->queryShareNote(QStringLiteral("s"), QStringLiteral("pw"))));
    EXPECT_FALSE(test::run(notes->checkPassword(QStringLiteral("s"), QStringLiteral("pw"))));
    EXPECT_FALSE(test::run(notes->isPublic(QStringLiteral("s"))));
    EXPECT_FALSE(test::run(notes->queryShare(QStringLiteral("n"))));
    EXPECT_EQ(test::run(notes->getSharePublicUrl()), NoteServiceImpl::kDefaultSharePublicUrl);
    // A configured address replaces the built-in default and is returned as written, with its
    // final slash.
    configService().writeConfig(NoteServiceImpl::kSharePublicUrlKey, QStringLiteral("https://share.example.org/"));
    EXPECT_EQ(test::run(notes->getSharePublicUrl()), QStringLiteral("https://share.example.org/"));

    // With a client, a server that cannot be reached fails the query unchanged.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    auto client = std::make_shared<Client>(url, nullptr);
    CurrentUser::setClientProvider([client] { return client; });
    // A failed connection must not be read as "not public", so the exception is passed on and not
    // turned into false.
    EXPECT_THROW(test::run(notes->isPublic(QStringLiteral("s"))), ClientException);
    CurrentUser::setClientProvider({});
}

TEST_F(NoteServiceTest, RenamingOntoTheNameOfADeletedTagRevivesItAndSendsBothRows) {
    TagServiceImpl &tags = TagServiceImpl::getInstance(spaceId);
    const ZorvTag done = test::run(tags.saveTag(ZorvTag(QStringLiteral("done"))));
    // The deleted tag's row stays in the store, and the rename below meets it under the same name.
    test::run(tags.deleteTag(QStringLiteral("done")));
    ZorvNote n;
    n.title = QStringLiteral("t");
    n.tags = QStringLiteral("todo,x");
    const ZorvNote created = *test::run(notes->createNote(n));
    const QString todoUuid = test::run(LocalTagService::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId)))
                                           .getTagByName(QStringLiteral("todo")))
                                 ->uuid;
    settle();
    sent.clear();

    const TagOperationResult result = test::run(tags.renameTag(QStringLiteral("todo"), QStringLiteral("done")));
    settle();
    EXPECT_EQ(result.affectedCount, 1);
    // The new name takes the old one's place in the list, and "x" keeps its own.
    EXPECT_EQ(test::run(notes->queryNoteByUuid(created.uuid))->tags, QStringLiteral("done,x"));
    // A query by tag finds the note under the new name, so its relation has moved along with its
    // text.
    EXPECT_EQ(test::run(notes->queryNoteList({}, {QStringLiteral("done")}, {}, std::nullopt)).size(), 1);
    QList<Json> tagRows;
    for (const auto &m : sent)
        if (m.dataType == QStringLiteral("tag"))
            tagRows += m.rows;
    ASSERT_EQ(tagRows.size(), 2);
    EXPECT_EQ(tagRows[0]["uuid"].get<QString>(), done.uuid);
    EXPECT_EQ(tagRows[0]["deleted"], 0);
    EXPECT_EQ(tagRows[1]["uuid"].get<QString>(), todoUuid);
    EXPECT_EQ(tagRows[1]["deleted"], 1);
}

TEST_F(NoteServiceTest, NullShareAnswersReadAsFalseAndTheDefaultAddress) {
    using test::FakeMakerServer;
    using test::FakeReply;
    using test::FakeRequest;
    FakeMakerServer server(false);
    // The handlers capture this variable by reference, so a later assignment changes the reply of
    // all five methods without registering them again.
    Json answer = nullptr;
    for (const char *method : {"checkPassword", "isPublic", "getSharePublicUrl", "queryShare", "queryShareNote"})
        server.rpc(QStringLiteral("zorvNoteShare"), QString::fromLatin1(method),
                   [&answer](const FakeRequest &) { return FakeReply::json(answer); });
    auto client = std::make_shared<Client>(server.baseUrl(), nullptr);
    CurrentUser::setClientProvider([client] { return client; });

    EXPECT_FALSE(test::run(notes->checkPassword(QStringLiteral("s"), QStringLiteral("pw"))));
    EXPECT_FALSE(test::run(notes->isPublic(QStringLiteral("s"))));
    EXPECT_EQ(test::run(notes->getSharePublicUrl()), NoteServiceImpl::kDefaultSharePublicUrl);
    EXPECT_FALSE(test::run(notes->queryShare(QStringLiteral("n"))));
    EXPECT_FALSE(test::run(notes->queryShareNote(QStringLiteral("s"), QStringLiteral("pw"))));
    // The five calls above made one request each, so the false and default results come from the
    // server's null and not from a query that was skipped.
    ASSERT_EQ(server.requests().size(), 5);
    // The body is compared as text, which fixes the order of the fields: the arguments first and
    // the method last.
    EXPECT_EQ(server.requests()[0].body, R"({"uuid":"s","pwd":"pw","method":"checkPassword"})");

    answer = true;
    EXPECT_TRUE(test::run(notes->checkPassword(QStringLiteral("s"), QStringLiteral("pw"))));
    EXPECT_TRUE(test::run(notes->isPublic(QStringLiteral("s"))));
    // An address from the server is used in place of the default that the null answer led to.
    answer = "https://share.example.org/x/";
    EXPECT_EQ(test::run(notes->getSharePublicUrl()), QStringLiteral("https://share.example.org/x/"));
    // An answer of the wrong type still fails.
    answer = "yes";
    // Null has a defined meaning, but a text where a boolean belongs does not, so it must fail and
    // not count as true or false.
    EXPECT_THROW(test::run(notes->isPublic(QStringLiteral("s"))), std::exception);
    CurrentUser::setClientProvider({});
}

TEST_F(NoteServiceTest, CreateAndDeleteAnnouncementsAndTheEditEventText) {
    DataChangeNotifier &notifier = DataChangeNotifier::getInstance(spaceId);
    // The second row has no uuid. It still travels in the event's data, which has two entries, but
    // adds nothing to the list of uuids, which has one.
    const QList<Json> rows{Json{{"uuid", "n1"}}, Json{{"title", "no uuid"}}};
    test::run(notifier.notifyCreate(rows));
    test::run(notifier.notifyDelete({Json{{"uuid", "n2"}}}));
    // There is no settle before this: once the notify calls have returned, the listener has
    // already run.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0]["changeType"], "create");
    EXPECT_EQ(events[0]["dataType"], "note");
    EXPECT_EQ(events[0]["source"], "local");
    EXPECT_EQ(events[0]["dataUuids"], Json::array({"n1"}));
    EXPECT_EQ(events[0]["data"].size(), 2u);
    EXPECT_EQ(events[1]["changeType"], "delete");
    EXPECT_EQ(events[1]["dataUuids"], Json::array({"n2"}));

    const EditEvent edit(EditEventType::noteDeleted, QStringLiteral("n1"), spaceId);
    // The time is taken from the event itself, since it was stamped at construction and a fresh
    // reading of the clock could differ.
    EXPECT_EQ(edit.toString(), QStringLiteral("EditEvent(type: EditEventType.noteDeleted, id: n1, spaceId: ") + spaceId +
                                   QStringLiteral(", timestamp: ") + edit.timestamp.toIso8601String() + u')');
}

// What a deletion of notes or of a tag stores on this device is what travels, column by column;
// a row stamped ahead of the clock moves the stamp after it on both sides. Deleting again (or
// a name only a deleted tag holds) stores and sends nothing.
TEST_F(NoteServiceTest, NoteAndTagDeletionsStoreTheRowsTheyHandOn) {
    CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("42")); });
    TagServiceImpl &tags = TagServiceImpl::getInstance(spaceId);
    struct Case {
        const char *name;
        bool tag;          // the tag "gone", or two notes
        long long aheadMs; // how far the row's stored time runs ahead of the clock
    } cases[] = {{"notes", false, 0}, {"notes ahead", false, 5000}, {"tag", true, 0}, {"tag ahead", true, 5000}};
    // Each round makes its own pair of notes with the tag "gone", and the tag is deleted by the
    // end of the round, so the next one starts without it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto make = [&](const QString &title) {
            ZorvNote n;
            n.title = title;
            n.tags = QStringLiteral("gone");
            return *test::run(notes->createNote(n));
        };
        const ZorvNote a = make(QStringLiteral("a"));
        const ZorvNote b = make(QStringLiteral("b"));
        settle();
        // The tag of the current round is the one that queryAllTags lists, since those of earlier
        // rounds are deleted and left out.
        const QString tagUuid = test::run(tags.queryAllTags()).first().uuid;
        const QString kind = c.tag ? QStringLiteral("tag") : QStringLiteral("note");
        const QString uuid = c.tag ? tagUuid : a.uuid;
        auto db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId))));
        // The time is set directly in the table, to act as a row stamped by a device whose clock
        // runs ahead.
        if (c.aheadMs > 0)
            test::run(db->execute(QStringLiteral("UPDATE ") + (c.tag ? QStringLiteral("zorv_tag") : QStringLiteral("zorv_note")) +
                                      QStringLiteral(" SET updateTime = ? WHERE uuid = ?"),
                                  sqlArgs(Moment::now().millisecondsSinceEpoch() + c.aheadMs, uuid)));
        // Does the deletion and returns just the messages of the kind under test. Deleting a tag
        // also changes the notes that carry it, and those rows are not deletions.
        auto remove = [&] {
            sent.clear();
            if (c.tag)
                test::run(tags.deleteTag(QStringLiteral("gone")));
            else
                test::run(notes->deleteNote({a.uuid, b.uuid, QStringLiteral("missing")}));
            settle();
            QList<SyncDataMessage> deletions;
            for (const SyncDataMessage &m : sent)
                if (m.dataType == kind)
                    deletions << m;
            return deletions;
        };
        // Compares each row that travelled with the stored one, the deleting user included, and
        // returns what travelled as kind and uuid.
        const QStringList travelled = test::expectDeletionsHandedOnAsStored(spaceId, remove(), QStringLiteral("42"));
        QStringList expected = c.tag ? QStringList{QStringLiteral("tag:") + tagUuid}
                                     : QStringList{QStringLiteral("note:") + a.uuid, QStringLiteral("note:") + b.uuid};
        // The uuids are random, so the pair has no fixed order until it is sorted.
        expected.sort();
        EXPECT_EQ(travelled, expected);
        const Json once = test::storedRecordJson(spaceId, kind, uuid);
        if (c.aheadMs > 0) {
            // With the row 5000 ms ahead, a stamp from the plain clock would be older than the
            // update it follows. The bound takes off 1000 ms for the time that has passed since
            // the row was altered.
            EXPECT_GT(test::recordTimeMs(once["deleteTime"]), Moment::now().millisecondsSinceEpoch() + c.aheadMs - 1000);
        }
        // The second deletion finds nothing left to do, so nothing travels, and the stored row
        // must not get a new stamp either.
        EXPECT_TRUE(remove().isEmpty());
        EXPECT_EQ(test::storedRecordJson(spaceId, kind, uuid), once);
        if (!c.tag)
            test::run(tags.deleteTag(QStringLiteral("gone"))); // the next case makes the tag again
        settle();
    }
}
