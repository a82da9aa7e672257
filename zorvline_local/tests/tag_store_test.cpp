/*
 * Checks that tag names stay in step in the two forms they are kept in: as text in the tags column
 * of notes and tasks, and as zorv_tag rows tied to their targets by zorv_tag_relation. The plain
 * TEST cases parse and rewrite the text without a database; the TagStoreTest cases drive the tag
 * and scan services on a fresh file and then read the tables back with SQL. Dropping a name from a
 * target flags its relation as deleted and keeps the row, so several cases compare uuids to see
 * that a row came back rather than being made anew.
 */
#include "store_fixture.h"
#include "zorvline_local/local_tag_scan_service.h"
#include "zorvline_local/local_tag_service.h"

using namespace zorv;

namespace {
class TagStoreTest : public StoreTest {
protected:
    LocalTagService &tags() { return LocalTagService::getInstance(path); }
    void note(const QString &uuid, const QString &tagsText, int deleted = 0) {
        test::run(db()->execute(QStringLiteral("INSERT INTO zorv_note (uuid, userId, tags, deleted, updateTime) VALUES (?, 0, ?, ?, ?)"),
                                sqlArgs(uuid, tagsText, deleted, 1000)));
    }
    // A relation whose deleted is NULL is left out too, since NULL = 0 is not true in SQL. The
    // tag's own deleted flag is not looked at.
    QStringList liveRelations(const QString &target) {
        return column(QStringLiteral("SELECT t.name FROM zorv_tag_relation r JOIN zorv_tag t ON t.uuid = r.tagUuid "
                                     "WHERE r.targetId = ? AND r.deleted = 0 ORDER BY t.name"),
                      sqlArgs(target));
    }
};
} // namespace

TEST(TagsText, ParseSerializeAndRewrite) {
    EXPECT_EQ(LocalTagService::parseTags(QString()), QStringList());
    // Blanks around a name and empty parts go, while order and duplicates stay.
    EXPECT_EQ(LocalTagService::parseTags(QStringLiteral(" a , ,b,,a ")), (QStringList{"a", "b", "a"}));
    EXPECT_EQ(LocalTagService::serializeTags({}), QString());
    EXPECT_EQ(LocalTagService::serializeTags({"a", "b"}), QStringLiteral("a,b"));
    struct Case {
        const char *tags;
        std::optional<QString> newName, oldName, removeName;
        // No value means the text needs no change; an empty string is a change that took the last
        // name away. Renaming b to a in "a,b" gives "a,a": the rewrite does not merge duplicates.
        std::optional<QString> expected;
    } cases[] = {
        {"a,b,c", {}, {}, QStringLiteral("b"), QStringLiteral("a,c")},
        {"a,b", {}, {}, QStringLiteral("x"), std::nullopt},
        {"a", {}, {}, QStringLiteral("a"), QString()},
        {"a, b", QStringLiteral("z"), QStringLiteral("b"), {}, QStringLiteral("a,z")},
        {"a,b", QStringLiteral("a"), QStringLiteral("b"), {}, QStringLiteral("a,a")},
        {"a,b", QStringLiteral("a"), QStringLiteral("a"), {}, std::nullopt},
        {"homework", {}, {}, QStringLiteral("work"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocalTagService::updateTagsField(QString::fromUtf8(c.tags), c.newName, c.oldName, c.removeName),
                  c.expected)
            << c.tags;
}

TEST(TagsText, ScanReadsJsonArraysAndDigitOnlyNames) {
    EXPECT_EQ(LocalTagScanService::parseTags(QStringLiteral("[\"b\",\"c\",\"\"]")), (QStringList{"b", "c"}));
    EXPECT_EQ(LocalTagScanService::parseTags(QStringLiteral("a, b")), (QStringList{"a", "b"}));
    // A name of digits only is a name, not a JSON number.
    EXPECT_EQ(LocalTagScanService::parseTags(QStringLiteral("2024")), QStringList{"2024"});
    // This text is split at its comma like any plain list, so "true" stays a name as well.
    EXPECT_EQ(LocalTagScanService::parseTags(QStringLiteral("2024,true")), (QStringList{"2024", "true"}));
}

TEST_F(TagStoreTest, RefreshMakesRelationsExactlyTheNamesAndRevivesRowsInPlace) {
    // Trimming and dropping the empty entry leave "work" twice, which must end as one tag and one
    // relation.
    test::run(tags().refreshTagsForTarget({" work ", "", "work"}, "note", "n1"));
    EXPECT_EQ(liveRelations("n1"), QStringList{"work"});
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_tag WHERE name = 'work'"), QStringList{"1"});
    const auto before = rows("SELECT uuid, createTime FROM zorv_tag_relation WHERE targetId = 'n1'");
    // An empty list takes every name off the target.
    test::run(tags().refreshTagsForTarget({}, "note", "n1"));
    EXPECT_TRUE(liveRelations("n1").isEmpty());
    test::run(tags().refreshTagsForTarget({"work"}, "note", "n1"));
    const auto after = rows("SELECT uuid, createTime FROM zorv_tag_relation WHERE targetId = 'n1'");
    ASSERT_EQ(after.size(), 1);
    // The same uuid and createTime show that the deleted relation was revived; a new row would
    // differ in its uuid.
    EXPECT_EQ(after.first().values(), before.first().values());
}

TEST_F(TagStoreTest, RefreshOfManyTargetsLeavesExactlyTheNamedRelationsLive) {
    // Before: n1 a,b live; n2 a deleted; n3 a and n4 b with no flag; n5 a live; a task t1 a live.
    test::run(tags().refreshTagsForTarget({"a", "b"}, "note", "n1"));
    test::run(tags().refreshTagsForTarget({"a"}, "note", "n2"));
    test::run(tags().refreshTagsForTarget({"a"}, "note", "n3"));
    test::run(tags().refreshTagsForTarget({"b"}, "note", "n4"));
    test::run(tags().refreshTagsForTarget({"a"}, "note", "n5"));
    test::run(tags().refreshTagsForTarget({"a"}, "task", "t1"));
    test::run(db()->execute(QStringLiteral("UPDATE zorv_tag_relation SET deleted = 1 WHERE targetId = 'n2'")));
    test::run(db()->execute(QStringLiteral("UPDATE zorv_tag_relation SET deleted = NULL WHERE targetId IN ('n3', 'n4')")));
    // Each row reads type:id:name:deleted:uuid. The uuid comes last so that the first three fields
    // can serve as a key and the first four as the state without it.
    const QString state = QStringLiteral(
        "SELECT r.targetType || ':' || r.targetId || ':' || t.name || ':' || IFNULL(r.deleted, 'null') || ':' || r.uuid "
        "FROM zorv_tag_relation r JOIN zorv_tag t ON t.uuid = r.tagUuid ORDER BY r.targetType, r.targetId, t.name");
    const QStringList before = column(state);
    // n5 is listed twice and the later entry wins: a is dropped and b, named twice there, is added
    // once. n3 with an empty list loses its a, and n6 starts with no relations.
    const QList<std::pair<QString, QStringList>> targets{
        {"n1", {"a", " c "}}, {"n2", {"a"}}, {"n3", {}}, {"n4", {"b"}}, {"n5", {"a"}}, {"n5", {"b", "", "b"}}, {"n6", {"c"}}};
    // The coroutine reaches its captures through this closure, so the closure has to outlive both
    // transactions that run it.
    std::function<QCoro::Task<>(SqlExecutor &)> refresh = [&](SqlExecutor &txn) -> QCoro::Task<> {
        co_await tags().refreshTagsForTargets(txn, targets, QStringLiteral("note"));
    };
    test::run(db()->transaction(refresh));
    const QStringList after = column(state);
    // Without the uuid: what each relation is now; existing rows keep their uuid.
    QStringList flags;
    QHash<QString, QString> uuidOf;
    for (const QString &row : after) {
        flags << row.section(u':', 0, 3);
        uuidOf.insert(row.section(u':', 0, 2), row.section(u':', 4));
    }
    // The unflagged rows end with a definite value: n3's a becomes 1 and n4's b becomes 0. The
    // task t1 keeps its a because the refresh covers notes only.
    EXPECT_EQ(flags, (QStringList{"note:n1:a:0", "note:n1:b:1", "note:n1:c:0", "note:n2:a:0", "note:n3:a:1",
                                  "note:n4:b:0", "note:n5:a:1", "note:n5:b:0", "note:n6:c:0", "task:t1:a:0"}));
    // Seven relations existed before and ten exist now; the new ones (c of n1, b of n5, c of n6)
    // have no earlier uuid to compare.
    for (const QString &row : before)
        EXPECT_EQ(uuidOf.value(row.section(u':', 0, 2)), row.section(u':', 4)) << row.toStdString();
    // The same refresh again changes nothing.
    test::run(db()->transaction(refresh));
    // This compares flags and uuids; the times of the rows are not part of the state text.
    EXPECT_EQ(column(state), after);
}

TEST_F(TagStoreTest, ADeletedTagNameCanBeUsedAgain) {
    const ZorvTag saved = test::run(tags().saveTag(ZorvTag("old")));
    EXPECT_EQ(test::run(tags().deleteTag("old")), 1);
    EXPECT_FALSE(test::run(tags().getTagByName("old")));
    // Saving the name again brings the same row back instead of failing on the unique name.
    ZorvTag again("old");
    again.color = QStringLiteral("#f00");
    const ZorvTag revived = test::run(tags().saveTag(again));
    // The tag returned carries the uuid of the old row, not that of the object passed in, so later
    // work has to use the returned one.
    EXPECT_EQ(revived.uuid, saved.uuid);
    const auto live = test::run(tags().getTagByName("old"));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->color, QStringLiteral("#f00"));
    EXPECT_FALSE(live->deleteTime);
    test::run(tags().refreshTagsForTarget({"old"}, "note", "n1"));
    EXPECT_EQ(liveRelations("n1"), QStringList{"old"});
}

TEST_F(TagStoreTest, StatisticsCountLiveRelationsOfLiveTags) {
    test::run(tags().refreshTagsForTarget({"a", "b"}, "note", "n1"));
    test::run(tags().refreshTagsForTarget({"a"}, "task", "t1"));
    test::run(tags().saveTag(ZorvTag("empty")));
    test::run(tags().refreshTagsForTarget({"gone"}, "note", "n2"));
    test::run(tags().deleteTag("gone"));
    const auto stats = test::run(tags().getAllTagStatistics(true));
    // The three are a, b and "empty", which is listed although nothing relates to it; the deleted
    // "gone" is left out despite its note.
    ASSERT_EQ(stats.size(), 3);
    EXPECT_EQ(stats[0].name, QStringLiteral("a"));
    EXPECT_EQ(stats[0].noteCount, 1);
    EXPECT_EQ(stats[0].taskCount, 1);
    EXPECT_EQ(stats[2].name, QStringLiteral("empty"));
    EXPECT_EQ(stats[2].noteCount, 0);
}

TEST_F(TagStoreTest, RenameAndRemoveChangeWholeNamesOnly) {
    note("n1", "work,home");
    note("n2", "homework");
    note("n3", "Work");
    note("n4", "a_c,work");
    note("n5", "x, work"); // blank before the name: not matched
    note("n6", "work", 1);  // deleted rows are never changed
    note("n7", "abc");
    // With false the call renames the name to the last argument; with true, as below, it removes
    // the name.
    auto changed = test::run(LocalTagService::batchUpdateEntityTags(db(), "zorv_note", false, "work", QStringLiteral("job")));
    QStringList uuids;
    for (const auto &r : changed)
        uuids << r["uuid"].get<QString>();
    // n3 stays out because case counts. n5 stays out although updateTagsField would trim its
    // blank: choosing the rows is stricter than rewriting their text.
    EXPECT_EQ(uuids, (QStringList{"n1", "n4"}));
    EXPECT_EQ(column("SELECT tags FROM zorv_note ORDER BY uuid"),
              (QStringList{"job,home", "homework", "Work", "a_c,job", "x, work", "work", "abc"}));
    // "a_c" is a name, not a pattern: "abc" keeps its text.
    changed = test::run(LocalTagService::batchUpdateEntityTags(db(), "zorv_note", true, "a_c"));
    // Only n4 holds the name. Its text was "a_c,job" after the rename above, so "job" is left.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0]["tags"], "job");
    EXPECT_TRUE(test::run(LocalTagService::batchUpdateEntityTags(db(), "zorv_note", true, "nothing")).isEmpty());
    // SQL cannot bind a table name as a parameter, so an unaccepted name has to be refused rather
    // than run.
    EXPECT_THROW(test::run(LocalTagService::batchUpdateEntityTags(db(), "zorv_note; DROP TABLE x", true, "a")),
                 std::invalid_argument);
}

TEST_F(TagStoreTest, FullScansCreateTagsAndRelationsAcrossPages) {
    // 501 tagged notes: two pages; digit-only names count as names.
    std::function<QCoro::Task<>(SqlExecutor &)> fill = [](SqlExecutor &txn) -> QCoro::Task<> {
        // Notes n0 to n499 carry "a,b" with times 1000 to 1499, and n500 carries "2024" with time
        // 1500.
        for (int i = 0; i < 501; ++i)
            co_await txn.execute(QStringLiteral("INSERT INTO zorv_note (uuid, userId, tags, deleted, updateTime) VALUES (?, 0, ?, 0, ?)"),
                                 sqlArgs(QStringLiteral("n%1").arg(i), i == 500 ? QStringLiteral("2024") : QStringLiteral("a,b"),
                                         1000 + i));
        // The task holds its names as a JSON array, the other form the scan reads, and has the
        // latest time of all rows.
        co_await txn.execute(QStringLiteral("INSERT INTO zorv_task (uuid, userId, tags, deleted, updateTime) VALUES ('t1', 0, '[\"b\",\"c\"]', 0, 5000)"));
    };
    test::run(db()->transaction(fill));
    auto &scan = LocalTagScanService::getInstance(path);
    const TagScanResult created = test::run(scan.scanTags());
    EXPECT_EQ(created.tagsCreated, 4); // a, b, 2024, c
    // A new tag takes the latest updateTime among the rows that name it: a gets 1499 from n499,
    // while b gets 5000 from the task although 500 notes name it too.
    EXPECT_EQ(column("SELECT name || ':' || updateTime FROM zorv_tag ORDER BY name"),
              (QStringList{"2024:1500", "a:1499", "b:5000", "c:5000"}));
    EXPECT_EQ(test::run(scan.scanTags()).tagsCreated, 0);
    const TagScanResult relations = test::run(scan.scanTagRelations());
    // Two for each of the 500 notes, one for n500 and two for the task make 1003.
    EXPECT_EQ(relations.relationsCreated, 500 * 2 + 1 + 2);
    test::run(scan.refreshUseCount());
    // The count spans both target types: 500 notes and one task.
    EXPECT_EQ(column("SELECT useCount FROM zorv_tag WHERE name = 'b'"), QStringList{"501"});
    // An id without a note is passed over and not counted.
    EXPECT_EQ(test::run(scan.scanNotesByIds({"n500", "missing"})), 1);
    EXPECT_EQ(liveRelations("n500"), QStringList{"2024"});
}

TEST_F(TagStoreTest, TagRowsReadBackAsWritten) {
    ZorvTag t("x");
    t.sortOrder = 3;
    // A time before the epoch is a negative number and must come back as such, not as a missing
    // time.
    t.createTime = Moment::fromMillisecondsSinceEpoch(-1); // before 1970
    t.deleted = true;
    test::run(tags().batchInsertTags({t}));
    const auto r = rows("SELECT * FROM zorv_tag WHERE name = 'x'");
    ZorvTag back = ZorvTag::fromRow(r.first());
    EXPECT_EQ(back.uuid, t.uuid);
    EXPECT_EQ(back.createTime->millisecondsSinceEpoch(), -1);
    EXPECT_TRUE(back.deleted);
    Json m = t.toMap();
    // A deleted value of 2 reads as not deleted, and a null sortOrder falls back to 0 although t
    // had 3.
    m["deleted"] = 2;
    m["sortOrder"] = nullptr;
    const ZorvTag odd = ZorvTag::fromMap(m);
    EXPECT_FALSE(odd.deleted);
    EXPECT_EQ(odd.sortOrder, 0);
    // A name alone is not enough for a tag; the gap is reported as the tag's own error type.
    EXPECT_THROW(ZorvTag::fromMap(Json{{"name", "x"}}), ZorvTagFormatError);
}

TEST_F(TagStoreTest, AMergedRowOfALocalNameTakesOverItsRelations) {
    test::run(tags().refreshTagsForTarget({"work"}, "note", "n1"));
    test::run(tags().refreshTagsForTarget({"work"}, "note", "n2"));
    const QString localUuid = test::run(tags().getTagByName("work"))->uuid;
    // The other device's "work" already relates n2 (a deleted relation here) and n3.
    ZorvTag incoming(QStringLiteral("work"));
    incoming.color = QStringLiteral("#0f0");
    // These relations are stored before the tag they point to, whose row only comes with the batch
    // insert below.
    test::run(db()->execute(QStringLiteral("INSERT INTO zorv_tag_relation (uuid, tagUuid, targetType, targetId, deleted) "
                                           "VALUES ('r2', ?, 'note', 'n2', 1), ('r3', ?, 'note', 'n3', 0)"),
                            sqlArgs(incoming.uuid, incoming.uuid)));
    test::run(tags().batchInsertTags({incoming}));

    const auto live = test::run(tags().getTagByName("work"));
    ASSERT_TRUE(live);
    // The incoming uuid wins over the local one, so the relations of the local tag have to move to
    // it.
    EXPECT_EQ(live->uuid, incoming.uuid);
    EXPECT_EQ(live->color, QStringLiteral("#0f0"));
    for (const char *target : {"n1", "n2", "n3"})
        EXPECT_EQ(liveRelations(target), QStringList{"work"}) << target;
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_tag_relation WHERE tagUuid = ?", sqlArgs(localUuid)), QStringList{"0"});
    // Four relations went in: two of the local tag, for n1 and n2, plus r2 and r3. The one for n1
    // moves over and the two for n2 become one live row, which leaves three.
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_tag_relation"), QStringList{"3"});
}

TEST_F(TagStoreTest, RenamingOntoANameOnlyADeletedTagHoldsRevivesThatRow) {
    const ZorvTag done = test::run(tags().saveTag(ZorvTag("done")));
    test::run(tags().deleteTag("done"));
    ZorvTag todo("todo");
    todo.color = QStringLiteral("#00f");
    todo = test::run(tags().saveTag(todo));
    test::run(tags().refreshTagsForTarget({"todo"}, "note", "n1"));

    const TagOperationResult result = test::run(tags().renameTag("todo", "done"));
    EXPECT_EQ(result.affectedCount, 1);
    const auto revived = test::run(tags().getTagByName("done"));
    ASSERT_TRUE(revived);
    EXPECT_EQ(revived->uuid, done.uuid);
    EXPECT_EQ(revived->color, QStringLiteral("#00f")); // the renamed tag's fields
    EXPECT_FALSE(revived->deleteTime);
    EXPECT_EQ(liveRelations("n1"), QStringList{"done"});
    EXPECT_FALSE(test::run(tags().getTagByName("todo")));
    // The renamed tag's row is kept as deleted under its old name, where only the any-state lookup
    // finds it.
    const auto retired = test::run(tags().getTagByNameAnyState("todo"));
    ASSERT_TRUE(retired);
    EXPECT_EQ(retired->uuid, todo.uuid);
    EXPECT_TRUE(retired->deleted);

    // A live holder of the name still refuses the rename and changes nothing.
    test::run(tags().saveTag(ZorvTag("other")));
    // "done" is live again since the rename above, so this time its row does not give way and the
    // call throws.
    EXPECT_THROW(test::run(tags().renameTag("other", "done")), SqliteError);
    EXPECT_TRUE(test::run(tags().getTagByName("other")));
    EXPECT_EQ(liveRelations("n1"), QStringList{"done"});
}
