/*
 * Exercises the local note service against a SQLite space file: writes, history versions, soft
 * deletion, list filters, paging, counts and the tag relations that follow from a note's tags
 * text. The tests drive the service's coroutine calls to completion with test::run, then check the
 * outcome through the service's own queries and through raw SQL, which also shows rows the service
 * hides, such as deleted ones. Service and raw queries must look at the same database, and the
 * fixture's path selects it. Several tests depend on the order of writes, because row ids and
 * version counts build up within a test.
 */
#include "store_fixture.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_client/tags_text.h"

#include <QSet>

using namespace zorv;

namespace {
class NoteStoreTest : public StoreTest {
protected:
    // The service is looked up by path on each call and not kept, so a test that reassigns path
    // reaches the service of the other database from its next call on.
    LocalZorvNoteService &notes() { return LocalZorvNoteService::getInstance(path); }
    // The same text goes into textContent and noteContent while previewContent stays unset, which
    // later tests use to check that an absent text reads back as absent. The returned note is the
    // one to keep, since it carries the uuid and the times of the stored row.
    ZorvNote make(const QString &title, const QString &text, std::optional<QString> tags = std::nullopt,
                  std::optional<Moment> created = std::nullopt) {
        ZorvNote n;
        n.title = title;
        n.textContent = text;
        n.noteContent = text;
        n.tags = tags;
        n.createTime = created;
        return test::run(notes().createNote(n));
    }
    // COUNT(*) yields one row even when nothing matches, so an unknown note gives 0 and not an
    // empty column.
    int historyCount(const QString &uuid) {
        return column("SELECT COUNT(*) FROM zorv_note_record WHERE noteId = ?", sqlArgs(uuid)).value(0).toInt();
    }
    // Keeps the order of the list, so callers can check sorting too; a note without a title shows
    // up as an empty string and is not skipped.
    QStringList titles(const QList<ZorvNote> &list) {
        QStringList out;
        for (const auto &n : list)
            out << n.title.value_or(QString());
        return out;
    }
};
} // namespace

TEST_F(NoteStoreTest, WritesKeepAHistoryVersionEachAndUpdatesOfMissingNotesFail) {
    // The empty piece between the two commas must not become a tag, so "a,,b" gives just a and b.
    ZorvNote n = make("first", "text", QStringLiteral("a,,b"));
    EXPECT_EQ(n.userId, 0);
    EXPECT_TRUE(n.createTime && n.updateTime);
    EXPECT_EQ(historyCount(n.uuid), 1);
    EXPECT_EQ(test::run(notes().queryNoteTagList()), (QStringList{"a", "b"}));

    n.title = QStringLiteral("second");
    // In updateNote an absent tags value clears the relations. batchInsertNotes treats the same
    // value differently and leaves them alone.
    n.tags.reset();
    const ZorvResponse ok = test::run(notes().updateNote(n));
    EXPECT_EQ(ok.code, 200);
    EXPECT_EQ(historyCount(n.uuid), 2);
    EXPECT_TRUE(test::run(notes().queryNoteTagList()).isEmpty()); // no tags: relations gone

    // A missing note is not reported as updated and gets no history version.
    ZorvNote ghost;
    const ZorvResponse missing = test::run(notes().updateNote(ghost));
    EXPECT_EQ(missing.code, 404);
    EXPECT_EQ(historyCount(ghost.uuid), 0);
    EXPECT_TRUE(column("SELECT uuid FROM zorv_note WHERE uuid = ?", sqlArgs(ghost.uuid)).isEmpty());

    // Creating with an existing uuid replaces the row and adds a version.
    ZorvNote same = n;
    same.title = QStringLiteral("replaced");
    test::run(notes().createNote(same));
    // The query has no WHERE clause, so the one-element result also proves that no second row was
    // added.
    EXPECT_EQ(column("SELECT title FROM zorv_note"), QStringList{"replaced"});
    // The three versions come from the create, the update and the replacing create; the update of
    // the missing note added none.
    EXPECT_EQ(historyCount(n.uuid), 3);
}

TEST_F(NoteStoreTest, SoftDeleteAndRestoreFromAVersion) {
    ZorvNote n = make("v1", "one", QStringLiteral("x"));
    // Taken while the note has a single version. After the update the same unordered query would
    // return two rows, and first() could be either.
    const QString firstVersion = column("SELECT uuid FROM zorv_note_record WHERE noteId = ?", sqlArgs(n.uuid)).first();
    n.title = QStringLiteral("v2");
    n.textContent = QStringLiteral("two");
    test::run(notes().updateNote(n));
    // A restore needs the version and the note's uuid to belong together, and the comparison
    // respects case: the upper-case form finds nothing, and neither does a foreign uuid. Both
    // leave the note at v2.
    EXPECT_FALSE(test::run(notes().restoreFromRecord(firstVersion, n.uuid.toUpper())));
    EXPECT_FALSE(test::run(notes().restoreFromRecord(firstVersion, QStringLiteral("other"))));
    const auto restored = test::run(notes().restoreFromRecord(firstVersion, n.uuid));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->title, QStringLiteral("v1"));
    EXPECT_EQ(test::run(notes().queryNoteByUuid(n.uuid))->textContent, QStringLiteral("one"));
    // Restoring is itself a write with its own version: create, update and restore make three, so
    // the v2 state stays in the history.
    EXPECT_EQ(test::run(notes().queryNoteRecords(n.uuid)).size(), 3);

    // An unknown uuid beside a real one does not stop the real one from being deleted, and an
    // empty list is accepted as nothing to do.
    test::run(notes().deleteNote({n.uuid, QStringLiteral("missing")}));
    test::run(notes().deleteNote({}));
    EXPECT_FALSE(test::run(notes().queryNoteByUuid(n.uuid)));
    // The look-up by uuid finds no note any more, yet its row is still in the table with the flag
    // set, and its tag x has left the tag list.
    EXPECT_EQ(column("SELECT deleted FROM zorv_note"), QStringList{"1"});
    EXPECT_TRUE(test::run(notes().queryNoteTagList()).isEmpty());
}

TEST_F(NoteStoreTest, LargeTextIsReadInPiecesAndListsCarryCutTexts) {
    QString big;
    for (int i = 0; i < 200000; ++i)
        big += QChar(u'a' + i % 26);
    // Index 150000 held 'g' (150000 % 26 is 6). The new character takes three bytes in UTF-8, so
    // from here on byte offsets and character offsets differ, and pieces cut by the wrong unit
    // would not join up to the same text.
    big[150000] = QChar(0x6f22); // a CJK character deep inside
    ZorvNote n = make("big", big);
    const auto back = test::run(notes().queryNoteByUuid(n.uuid));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->noteContent, big);
    EXPECT_EQ(back->textContent, big);
    EXPECT_FALSE(back->previewContent); // NULL stays null
    const auto list = test::run(notes().queryNoteList({}, {}, {}, std::nullopt));
    ASSERT_EQ(list.size(), 1);
    // A list entry holds the first 4096 of the 200000 characters and no noteContent at all. Code
    // that needs the whole text, for instance to save the note again, has to fetch it by uuid
    // first.
    EXPECT_EQ(list[0].textContent->size(), 4096);
    EXPECT_FALSE(list[0].noteContent);
    const QString version = column("SELECT uuid FROM zorv_note_record").first();
    EXPECT_EQ(test::run(notes().queryNoteRecord(version))->noteContent, big);
}

// Texts up to one piece come with the row, longer ones piece by piece: the same text either way,
// counted in characters (an emoji is one), by uuid and by a list of uuids.
TEST_F(NoteStoreTest, TextsAtThePieceBoundaryReadBackWhole) {
    const int piece = LocalZorvNoteService::kChunkSize;
    // Builds a text of the given number of characters, not QString units: an emoji takes two
    // units, the character at each index with i % 7 == 3 takes one. Eight characters therefore
    // have size 15, and a reader that mixes up the two counts would cut in the wrong place.
    auto emoji = [](int characters) {
        QString t;
        for (int i = 0; i < characters; ++i)
            t += i % 7 == 3 ? QStringLiteral("漢") : QStringLiteral("😀");
        return t;
    };
    // Covers no text, one character, one below, exactly at and one above the piece size, and a
    // text that needs two full pieces and a rest of 5.
    const QList<QString> texts = {QString(""), emoji(1), emoji(piece - 1), emoji(piece), emoji(piece + 1), emoji(2 * piece + 5)};
    QStringList uuids;
    for (const QString &text : texts) {
        const ZorvNote n = make("t", text);
        uuids.append(n.uuid);
        const auto back = test::run(notes().queryNoteByUuid(n.uuid));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->noteContent, text) << text.size();
        EXPECT_EQ(back->textContent, text) << text.size();
        EXPECT_FALSE(back->previewContent);
    }
    const QList<ZorvNote> listed = test::run(notes().queryNoteByUuidList(uuids));
    ASSERT_EQ(listed.size(), texts.size());
    // Notes are matched by uuid because the test does not rely on the list coming back in the
    // order of the request.
    for (const ZorvNote &n : listed)
        EXPECT_EQ(n.textContent, texts[uuids.indexOf(n.uuid)]);
}

TEST_F(NoteStoreTest, LiveNotesPageInRowOrderWholeAndWithoutTheDeleted) {
    QStringList made;
    // Note 4 is three characters longer than one piece, so a page has to mix a text read in pieces
    // with texts of one character.
    for (int i = 0; i < 7; ++i)
        made.append(make(QStringLiteral("n%1").arg(i), i == 4 ? QString(LocalZorvNoteService::kChunkSize + 3, u'字') : QStringLiteral("短")).uuid);
    test::run(notes().deleteNote({made[2]}));
    QStringList seen;
    std::int64_t after = 0;
    for (;;) {
        const QList<ZorvNote> page = test::run(notes().queryLiveNotesAfterId(after, 3));
        if (page.isEmpty())
            break;
        EXPECT_LE(page.size(), 3);
        for (const ZorvNote &n : page) {
            seen.append(n.uuid);
            EXPECT_EQ(n.noteContent->size(), n.uuid == made[4] ? LocalZorvNoteService::kChunkSize + 3 : 1);
        }
        // The bound is exclusive and is the row id of the last note seen. It has to move on after
        // each page, or the loop would read the same page again and not end.
        after = *page.last().id;
    }
    // Removed only after the loop, because the loop compares against made[4]; taking out index 2
    // earlier would shift the long note to index 3.
    made.removeAt(2);
    EXPECT_EQ(seen, made);
}

TEST_F(NoteStoreTest, KeywordMatchesLiterallyAndTagsFilter) {
    make("plain abc", "nothing", QStringLiteral("work"));
    make("with a_c", "x", QStringLiteral("home,work"));
    make("percent", "100% sure", QStringLiteral("home"));
    make("quote", "it's", std::nullopt);
    make("slash", "back\\slash", std::nullopt);
    // An unescaped underscore in a LIKE pattern matches any one character, so "a_c" would also
    // find "plain abc". The lone "_" below would match every note with some text.
    EXPECT_EQ(titles(test::run(notes().queryNoteList("a_c", {}, {}, std::nullopt))), QStringList{"with a_c"});
    EXPECT_EQ(titles(test::run(notes().queryNoteList("0%", {}, {}, std::nullopt))), QStringList{"percent"});
    // The keyword is k\s once C++ has read the literal. A backslash must be matched as itself even
    // where it serves as the escape character for the other two.
    EXPECT_EQ(titles(test::run(notes().queryNoteList("k\\s", {}, {}, std::nullopt))), QStringList{"slash"});
    EXPECT_EQ(titles(test::run(notes().queryNoteList("_", {}, {}, std::nullopt))), QStringList{"with a_c"});
    EXPECT_EQ(titles(test::run(notes().queryNoteList("'", {}, {}, std::nullopt))), QStringList{"quote"});
    // Several tags mean any of them, not all: "with a_c" has both and appears once, the other two
    // have one each. Sorting takes the list order out of the comparison.
    auto tagged = titles(test::run(notes().queryNoteList({}, {"work", "home"}, {}, std::nullopt)));
    tagged.sort();
    EXPECT_EQ(tagged, (QStringList{"percent", "plain abc", "with a_c"}));
}

TEST_F(NoteStoreTest, DayFilterUsesTheLocalDayAndPagesGoBackInTime) {
    // The day runs from local midnight up to, but not including, the next one: one millisecond
    // before is out, second 86399 (23:59:59) is in, second 86400 is out.
    const Moment day = Moment::local(2024, 3, 5);
    make("before midnight", "", std::nullopt, day.addMilliseconds(-1));
    make("at midnight", "", std::nullopt, day);
    make("late", "", std::nullopt, day.addSeconds(86399));
    make("next day", "", std::nullopt, day.addSeconds(86400));
    auto onDay = titles(test::run(notes().queryNoteList({}, {}, "2024-03-05", std::nullopt)));
    EXPECT_EQ(onDay, (QStringList{"late", "at midnight"}));
    // A day text that cannot be read as a date sets no filter, so all four notes come back and not
    // an empty list.
    EXPECT_EQ(test::run(notes().queryNoteList({}, {}, "not a date", std::nullopt)).size(), 4);
    for (int i = 0; i < 25; ++i)
        make(QStringLiteral("bulk %1").arg(i), "", std::nullopt, day.addDays(10).addSeconds(i));
    const auto first = test::run(notes().queryNoteList({}, {}, {}, std::nullopt));
    ASSERT_EQ(first.size(), 20);
    // The creation time of the last note works as an exclusive upper bound. Of 29 notes the first
    // page takes bulk 24 down to bulk 5, which leaves bulk 4 to 0 and the four notes around March
    // 5, nine in all.
    const auto second = test::run(notes().queryNoteList({}, {}, {}, first.last().createTime));
    EXPECT_EQ(second.size(), 9);
    EXPECT_EQ(second.first().title, QStringLiteral("bulk 4"));
}

TEST_F(NoteStoreTest, CountsHeatMapAndMergedInserts) {
    make("now", "");
    make("old", "", std::nullopt, Moment::now().addDays(-30));
    const ZorvResponse counts = test::run(notes().queryCount());
    EXPECT_EQ(counts.data.value()["allTotal"], 2);
    EXPECT_EQ(counts.data.value()["weekTotal"], 1);
    const ZorvResponse heat = test::run(notes().queryHeartMap());
    // The heat map has an entry per day with notes, so two notes 30 days apart make two entries.
    EXPECT_EQ(heat.data.value()["list"].size(), 2u);

    ZorvNote a, b;
    a.title = QStringLiteral("merged a");
    a.tags = QStringLiteral("m");
    b.title = QStringLiteral("merged b");
    test::run(notes().batchInsertNotes({a, b}));
    EXPECT_EQ(historyCount(a.uuid), 1);
    // Unknown uuids are left out of the result without an error, so its size can be smaller than
    // the request.
    EXPECT_EQ(test::run(notes().queryNoteByUuidList({a.uuid, b.uuid, "missing"})).size(), 2);
    EXPECT_EQ(test::run(notes().queryNoteTagList()), QStringList{"m"});
}

TEST_F(NoteStoreTest, HeatMapCountsNotesPerLocalDay) {
    const Moment now = Moment::now();
    // Starts from local midnight and not from the current time, so the offsets below stay inside
    // one local day. At one hour east of UTC, 00:20 is 23:20 UTC of the day before; at one hour
    // west, 23:40 is 00:40 UTC of the day after.
    const Moment day = Moment::local(now.year(), now.month(), now.day()).addDays(-3);
    make("just after midnight", "", std::nullopt, day.addSeconds(20 * 60)); // east of UTC: the UTC day before
    make("late evening", "", std::nullopt, day.addSeconds(23 * 3600 + 40 * 60));
    // Lies outside the span the heat map covers, so it must not add a second entry.
    make("a year and a day ago", "", std::nullopt, now.addDays(-366));
    const Json list = test::run(notes().queryHeartMap()).data.value()["list"];
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["date"].get<QString>(), QDate(day.year(), day.month(), day.day()).toString(Qt::ISODate));
    EXPECT_EQ(list[0]["count"], 2);
}

TEST_F(NoteStoreTest, MergedDeletionsAndEmptiedTagsDropTheirRelations) {
    ZorvNote kept = make("kept", "", QStringLiteral("a"));
    ZorvNote gone = make("gone", "", QStringLiteral("a,b"));
    ZorvNote emptied = make("emptied", "", QStringLiteral("c"));
    ZorvNote unknown = make("unknown", "", QStringLiteral("d"));
    gone.deleted = true;
    // An empty text is still a tags value and clears the relations, unlike the reset two lines of
    // setup later, which means that the row says nothing about tags.
    emptied.tags = QString();
    unknown.tags.reset(); // a row that carries no tags value keeps its relations
    test::run(notes().batchInsertNotes({kept, gone, emptied, unknown}));
    // Tag a survives through the kept note alone, b went with the deleted note, c with the emptied
    // one, and d stays because its row carried no tags.
    EXPECT_EQ(test::run(notes().queryNoteTagList()), (QStringList{"a", "d"}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_tag_relation WHERE deleted = 0 AND targetId = ?", sqlArgs(gone.uuid)),
              QStringList{"0"});
}

TEST_F(NoteStoreTest, ANoteAndItsTagStepsCommitTogether) {
    // A failing step of the caller inside the write rolls back the note, its
    // history version, its tags and its relations.
    ZorvNote n;
    n.title = QStringLiteral("t");
    n.tags = QStringLiteral("one,two");
    // The step runs on the executor of the write's own transaction. Its insert fails in SQLite,
    // and the error has to travel through the service to the caller, undoing all that was written
    // before it.
    LocalZorvNoteService::TransactionSteps failing = [](SqlExecutor &txn, const ZorvNote &) -> QCoro::Task<> {
        co_await txn.execute(QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
    };
    EXPECT_THROW(test::run(notes().createNote(n, failing)), SqliteError);
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_note"), QStringList{"0"});
    EXPECT_EQ(historyCount(n.uuid), 0);
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_tag"), QStringList{"0"});
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_tag_relation"), QStringList{"0"});

    // The caller's steps see the note and its relations as written, and the
    // same update rolled back leaves the previous version in place.
    ZorvNote stored = make("t", "", QStringLiteral("one,two"));
    QStringList seen;
    // Captures seen by reference, which is sound here because test::run finishes the write before
    // seen goes out of scope. The query must go through txn, as the new relations are not
    // committed yet.
    LocalZorvNoteService::TransactionSteps look = [&seen](SqlExecutor &txn, const ZorvNote &note) -> QCoro::Task<> {
        const SqlRows rows = co_await txn.query(
            QStringLiteral("SELECT t.name FROM zorv_tag_relation r JOIN zorv_tag t ON t.uuid = r.tagUuid "
                           "WHERE r.targetId = ? AND r.deleted = 0 ORDER BY t.name"),
            sqlArgs(note.uuid));
        for (const SqlRow &r : rows)
            seen << r.at(0).toText();
    };
    stored.tags = QStringLiteral("three");
    EXPECT_EQ(test::run(notes().updateNote(stored, look)).code, 200);
    EXPECT_EQ(seen, QStringList{"three"});
    stored.tags = QStringLiteral("four");
    EXPECT_THROW(test::run(notes().updateNote(stored, failing)), SqliteError);
    // The create and the update to "three" make two versions; the failed update to "four" leaves
    // neither a version nor a tag.
    EXPECT_EQ(historyCount(stored.uuid), 2);
    EXPECT_EQ(test::run(notes().queryNoteTagList()), QStringList{"three"});
}

TEST_F(NoteStoreTest, TagSavesRunningBesideANoteWriteFinishAndShareOneRow) {
    // The tag store's locks and the write's transaction never wait on each other.
    auto &tags = LocalTagService::getInstance(path);
    ZorvNote n;
    n.tags = QStringLiteral("shared,x1,x2,x3");
    // The three calls are made before any result is waited for, so their work can overlap. Waiting
    // for each one in turn would no longer test for a deadlock or a doubled tag row.
    auto write = notes().createNote(n);
    ZorvTag shared(QStringLiteral("shared"));
    auto save = tags.saveTag(shared);
    auto relate = tags.addTagRelation(QStringLiteral("some-tag"), QStringLiteral("note"), QStringLiteral("other"));
    const ZorvNote written = test::run(std::move(write));
    const ZorvTag saved = test::run(std::move(save));
    test::run(std::move(relate));
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_tag WHERE name = 'shared'"), QStringList{"1"});
    // Whichever of the two writes the tag first, the other must take over its row: the note's
    // relation has to point at the uuid that saveTag returned.
    EXPECT_EQ(column("SELECT t.uuid FROM zorv_tag_relation r JOIN zorv_tag t ON t.uuid = r.tagUuid WHERE r.targetId = ? "
                     "AND t.name = 'shared'",
                     sqlArgs(written.uuid)),
              QStringList{saved.uuid});
}

TEST_F(NoteStoreTest, TagsTextsWrittenAsJsonArraysMakeOnlyTheirNames) {
    ZorvNote n = make("json", "", QStringLiteral(R"(["a","b"])"));
    EXPECT_EQ(column("SELECT name FROM zorv_tag ORDER BY name"), (QStringList{"a", "b"}));
    // The comma inside "c, d" belongs to the name. Splitting this text at commas would make tags
    // with brackets and quotes in them.
    n.tags = QStringLiteral(R"(["b","c, d"])");
    test::run(notes().updateNote(n));
    ZorvNote merged;
    merged.title = QStringLiteral("merged");
    merged.tags = QStringLiteral(R"(["a","e"])");
    test::run(notes().batchInsertNotes({merged}));
    EXPECT_EQ(column("SELECT name FROM zorv_tag ORDER BY name"), (QStringList{"a", "b", "c, d", "e"}));
    EXPECT_EQ(titles(test::run(notes().queryNoteList({}, {"c, d"}, {}, std::nullopt))), QStringList{"json"});
    EXPECT_EQ(titles(test::run(notes().queryNoteList({}, {"e"}, {}, std::nullopt))), QStringList{"merged"});
}

TEST_F(NoteStoreTest, PagesReachNotesThatShareACreationTimeOrHaveNone) {
    const Moment same = Moment::local(2024, 6, 1, 12);
    for (int i = 0; i < 25; ++i)
        make(QStringLiteral("same %1").arg(i), "", std::nullopt, same);
    // Inserted as a batch because createNote fills in a creation time, while the batch keeps it
    // absent.
    QList<ZorvNote> undated;
    for (int i = 0; i < 3; ++i) {
        ZorvNote n;
        n.title = QStringLiteral("undated %1").arg(i);
        undated.append(n);
    }
    test::run(notes().batchInsertNotes(undated));
    make("newest", "", std::nullopt, same.addSeconds(1));

    QStringList seen;
    QList<int> sizes;
    std::optional<NoteListCursor> cursor;
    for (int guard = 0; guard < 10; ++guard) {
        const auto page = test::run(notes().queryNoteList({}, {}, {}, std::nullopt, cursor));
        sizes << int(page.size());
        for (const auto &n : page)
            seen << n.uuid;
        // Leaves before the cursor moves, so after the loop it still points behind the first page
        // and the last query reads the second page again.
        if (page.size() < LocalZorvNoteService::kPageSize)
            break;
        cursor = NoteListCursor::after(page.last());
        ASSERT_TRUE(cursor);
    }
    // The first page holds the newest note and 19 of the 25 that share a time; the second has the
    // other 6 and the 3 undated ones. A cursor made of the time alone would skip those 6 or repeat
    // the 19.
    EXPECT_EQ(sizes, (QList<int>{20, 9}));
    EXPECT_EQ(seen.size(), 29);
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), 29);
    // Undated notes come last.
    const auto last = test::run(notes().queryNoteList({}, {}, {}, std::nullopt, cursor));
    EXPECT_EQ(last.last().createTime, std::nullopt);
}

TEST_F(NoteStoreTest, ANoteStaysUnderItsTagWhenTheTagRowArrivesFromAnotherDevice) {
    make("here", "", QStringLiteral("work"));
    ZorvTag fromAfar(QStringLiteral("work")); // the same name under another uuid
    test::run(LocalTagService::getInstance(path).batchInsertTags({fromAfar}));
    // The incoming row replaces the local one under its own uuid. Relations refer to tags by uuid,
    // so the note's relation has to move along, or the filter below would lose the note.
    EXPECT_EQ(column("SELECT uuid FROM zorv_tag WHERE name = 'work'"), QStringList{fromAfar.uuid});
    EXPECT_EQ(titles(test::run(notes().queryNoteList({}, {"work"}, {}, std::nullopt))), QStringList{"here"});
    EXPECT_EQ(test::run(notes().queryNoteTagList()), QStringList{"work"});
}

// Merged rows write their tag relations in one batch; they end as the row-by-row steps leave
// them, also for a uuid that comes twice and a deletion between its copies.
TEST_F(NoteStoreTest, MergedTagRelationsInOneBatchEndAsRowByRow) {
    auto note = [](const char *uuid, std::optional<QString> tags, bool deleted = false) {
        ZorvNote n;
        n.uuid = QString::fromLatin1(uuid);
        n.title = n.uuid;
        n.tags = std::move(tags);
        n.deleted = deleted;
        return n;
    };
    // Later copies win: n1 ends with c only, n2 with nothing, n4 is deleted and then comes back
    // with d, and n5's doubled, padded name counts once.
    const QList<ZorvNote> merged = {
        note("n1", QStringLiteral("a,b")),       note("n2", QStringLiteral(R"(["b","c"])")),
        note("n3", std::nullopt),                note("n1", QStringLiteral("c")),
        note("n4", QStringLiteral("a"), true),   note("n2", QString()),
        note("n4", QStringLiteral("d")),         note("n5", QStringLiteral(" a , a ")),
        note("n6", QStringLiteral("e"), true),
    };
    const QString relations = QStringLiteral("SELECT r.targetId || ':' || t.name || ':' || r.deleted FROM zorv_tag_relation r "
                                             "JOIN zorv_tag t ON t.uuid = r.tagUuid ORDER BY r.targetId, t.name");
    test::run(notes().batchInsertNotes(merged));
    const QStringList batched = column(relations);
    const QStringList tagNames = column(QStringLiteral("SELECT name FROM zorv_tag ORDER BY name"));

    // The same rows, their relations written one row at a time, in another space.
    path = dir.filePath("plain/zorvline_local.db");
    // Fetched after path has changed, so this service, notes() and the SQL checks below work on
    // the new space; the results of the first one had to be read before.
    LocalTagService &plainTags = LocalTagService::getInstance(path);
    for (const ZorvNote &n : merged) {
        ZorvNote bare = n;
        // Without tags and deletion flag the batch writes just the note row, which leaves the
        // relations to the explicit tag calls below.
        bare.tags.reset();
        bare.deleted = false;
        test::run(notes().batchInsertNotes({bare}));
        // Deletion goes before tags, as n6 carries both. Its tag e is never written on this path,
        // so the comparison of names also proves that the batch does not create it.
        if (n.deleted)
            test::run(plainTags.removeAllTagsByTarget(QStringLiteral("note"), n.uuid));
        else if (n.tags)
            test::run(plainTags.refreshTagsForTarget(tagNamesForServices(n.tags), QStringLiteral("note"), n.uuid));
    }
    EXPECT_EQ(column(relations), batched);
    EXPECT_EQ(column(QStringLiteral("SELECT name FROM zorv_tag ORDER BY name")), tagNames);
    // The live relations are n1 with c, n4 with d and n5 with a. This guards against both ways
    // agreeing on a wrong or empty result.
    EXPECT_EQ(batched.filter(QStringLiteral(":0")).size(), 3) << batched.join(u' ').toStdString();
}
