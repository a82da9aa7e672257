/*
 * Runs SpecStore on device A's database and checks both what it returns and what it leaves in the
 * rows. A test saves entities built by one helper, calls a store method and reads the row back
 * through a lookup that also finds soft-deleted rows, so a set flag can be told from a missing
 * row. The store calls run one after another, so each step depends on the rows left by the steps
 * before it. One further test uses no store and covers the entity's map and text forms.
 */
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/persistence/stores/spec_store.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

class SpecStoreTest : public TwoDeviceStoreTest {
protected:
    // Each call builds a new store, so a later step sees only what reached the database. The
    // temporary lives until the end of the full expression, which is long enough because test::run
    // finishes the task inside that expression.
    SpecStore specs() { return SpecStore(deviceA()); }
    // The result is dereferenced unchecked, so the id must name a row that exists. Soft-deleted
    // rows count, which lets tests read the deleted flag itself.
    SpecItemEntity spec(const QString &id) { return *test::run(specs().findByIdIncludingDeleted(id)); }
};

// Creation and update time both come from updatedMs, so a test gives rows a known order with one
// number. The employee is fixed to e1; a test that needs another owner overwrites it.
SpecItemEntity specItem(const QString &id, const QString &status, std::int64_t updatedMs = 1000) {
    SpecItemEntity s;
    s.id = id;
    s.employeeId = QStringLiteral("e1");
    s.title = QStringLiteral("规格 ") + id;
    s.status = status;
    s.createTime = Moment::fromMillisecondsSinceEpoch(updatedMs);
    s.updateTime = s.createTime;
    return s;
}

// Keeps the order of the list, so comparing the result checks sorting as well as membership.
QStringList specIds(const QList<SpecItemEntity> &items) {
    QStringList ids;
    for (const SpecItemEntity &item : items)
        ids.append(item.id);
    return ids;
}

} // namespace

TEST_F(SpecStoreTest, ActiveAndCompletedLists) {
    for (const SpecItemEntity &s : {specItem(QStringLiteral("d"), QStringLiteral("draft"), 1),
                                    specItem(QStringLiteral("p"), QStringLiteral("pending"), 2),
                                    specItem(QStringLiteral("i"), QStringLiteral("in_progress"), 3),
                                    specItem(QStringLiteral("c1"), QStringLiteral("completed"), 10),
                                    specItem(QStringLiteral("c2"), QStringLiteral("completed"), 20),
                                    specItem(QStringLiteral("x"), QStringLiteral("archived"), 4)})
        test::run(specs().save(s));
    // The order follows the rising times 1, 2, 3. The archived spec has time 4 and would come last
    // if the list wrongly took it in.
    EXPECT_EQ(specIds(test::run(specs().findActiveByEmployee(QStringLiteral("e1")))),
              (QStringList{QStringLiteral("d"), QStringLiteral("p"), QStringLiteral("i")}));
    // Completed specs come newest first: time 20 before time 10, although c1 was saved first.
    EXPECT_EQ(specIds(test::run(specs().findCompletedByEmployee(QStringLiteral("e1"), 10))),
              (QStringList{QStringLiteral("c2"), QStringLiteral("c1")}));
    // With a limit of 1 the newer c2 remains, so the limit has to apply after the sorting.
    EXPECT_EQ(specIds(test::run(specs().findCompletedByEmployee(QStringLiteral("e1"), 1))), QStringList{QStringLiteral("c2")});
    // Archived specs are counted here although neither list returns them; the five counts add up
    // to the six saved rows.
    EXPECT_EQ(test::run(specs().countByStatus(QStringLiteral("e1"))),
              (QMap<QString, std::int64_t>{{QStringLiteral("draft"), 1},
                                           {QStringLiteral("pending"), 1},
                                           {QStringLiteral("in_progress"), 1},
                                           {QStringLiteral("completed"), 2},
                                           {QStringLiteral("archived"), 1}}));
    // An employee without specs still gets four entries, so an empty map cannot serve as the sign
    // for "no specs".
    EXPECT_EQ(test::run(specs().countByStatus(QStringLiteral("nobody"))).size(), 4);
}

// The row for e2 is completed too, so it shows whether the clear for e1 stays within its employee.
TEST_F(SpecStoreTest, ChangesDeletionsAndClears) {
    test::run(specs().save(specItem(QStringLiteral("a"), QStringLiteral("pending"))));
    test::run(specs().save(specItem(QStringLiteral("b"), QStringLiteral("completed"))));
    test::run(specs().save(specItem(QStringLiteral("c"), QStringLiteral("completed"))));
    SpecItemEntity other = specItem(QStringLiteral("o"), QStringLiteral("completed"));
    other.employeeId = QStringLiteral("e2");
    test::run(specs().save(other));

    // With neither title nor content given, the whole entity has to compare equal afterwards, not
    // just the two fields.
    const SpecItemEntity before = spec(QStringLiteral("a"));
    test::run(specs().updateContent(QStringLiteral("a"), std::nullopt, std::nullopt));
    EXPECT_EQ(spec(QStringLiteral("a")), before);
    // An empty string is a given value, unlike std::nullopt, so it clears the title instead of
    // leaving it alone.
    test::run(specs().updateContent(QStringLiteral("a"), QStringLiteral(""), QStringLiteral("## 范围")));
    EXPECT_EQ(spec(QStringLiteral("a")).title, QString());
    EXPECT_EQ(spec(QStringLiteral("a")).content, QStringLiteral("## 范围"));
    test::run(specs().updateStatus(QStringLiteral("a"), QStringLiteral("in_progress")));
    EXPECT_EQ(spec(QStringLiteral("a")).status, QStringLiteral("in_progress"));

    // The place in the list becomes the sort order, counted from 0: c gets 0 and a gets 1.
    test::run(specs().reorderSpecs({QStringLiteral("c"), QStringLiteral("a")}));
    EXPECT_EQ(spec(QStringLiteral("a")).sortOrder, 1);
    test::run(specs().softDelete(QStringLiteral("c")));
    EXPECT_EQ(spec(QStringLiteral("c")).deleted, 1);
    // This removes rows for good, so even the lookup that includes deleted rows finds neither b
    // nor c. Spec a survives because its status is in_progress by now, and o because it belongs to
    // e2.
    test::run(specs().deleteCompletedByEmployee(QStringLiteral("e1")));
    EXPECT_FALSE(test::run(specs().findByIdIncludingDeleted(QStringLiteral("b"))));
    EXPECT_FALSE(test::run(specs().findByIdIncludingDeleted(QStringLiteral("c")))); // soft-deleted ones too
    EXPECT_TRUE(test::run(specs().findByIdIncludingDeleted(QStringLiteral("a"))));
    EXPECT_TRUE(test::run(specs().findByIdIncludingDeleted(QStringLiteral("o"))));
}

// The local row is deleted at time 100 and the peer's copy is live at 200. The merge takes the
// fields of the newer side but keeps the deletion, so the result mixes both: content "peer" with
// deleted still 1.
TEST_F(SpecStoreTest, PeerRowsMergeWithDeletionWinning) {
    SpecItemEntity local = specItem(QStringLiteral("s"), QStringLiteral("pending"), 100);
    local.deleted = 1;
    test::run(specs().save(local));
    SpecItemEntity remote = local;
    remote.deleted = 0;
    remote.content = QStringLiteral("peer");
    remote.updateTime = Moment::fromMillisecondsSinceEpoch(200);
    EXPECT_TRUE(test::run(specs().upsertFromRemote(remote)));
    EXPECT_EQ(spec(QStringLiteral("s")).deleted, 1);
    EXPECT_EQ(spec(QStringLiteral("s")).content, QStringLiteral("peer"));
    EXPECT_FALSE(test::run(specs().upsertFromRemote(remote))); // nothing newer, nothing changed

    SpecItemEntity fresh = specItem(QStringLiteral("f"), QStringLiteral("draft"));
    fresh.deleted = 1;
    // The result counts the rows written, not the rows passed in: fresh is new and counts 1,
    // remote was merged above and counts 0.
    EXPECT_EQ(test::run(specs().upsertAllFromRemote({fresh, remote})), 1);
    EXPECT_EQ(spec(QStringLiteral("f")).deleted, 1);
}

TEST(SpecEntityMap, KeysAndDefaults) {
    SpecItemEntity s = specItem(QStringLiteral("spec_1700000000000"), QStringLiteral("draft"), 1700000000000);
    s.priority = QStringLiteral("high");
    s.tags = QStringLiteral("ui, 性能");
    // Comparing the dumped text also catches a value written with another JSON type, such as a
    // number turned into a string.
    EXPECT_EQ(s.toMap().dump(), recordFixture(QStringLiteral("spec_item.json")).dump());
    EXPECT_EQ(SpecItemEntity::fromMap(s.toMap()), s);
    // Only the three keys given here are needed to build a spec; the fields checked next fall back
    // to their defaults.
    const SpecItemEntity sparse = SpecItemEntity::fromMap(Json{{"id", "x"}, {"employeeId", "e"}, {"title", "t"}});
    EXPECT_EQ(sparse.priority, QStringLiteral("medium"));
    EXPECT_EQ(sparse.tags, QString());
    EXPECT_EQ(sparse.status, QStringLiteral("pending"));
    // The title has no default: without it the map is refused with an exception rather than read
    // as an empty title.
    EXPECT_THROW(SpecItemEntity::fromMap(Json{{"id", "x"}, {"employeeId", "e"}}), std::invalid_argument);
    EXPECT_EQ(s.toString(), QStringLiteral("SpecItemEntity(id: spec_1700000000000, title: 规格 spec_1700000000000, status: draft)"));
}

// The screens set "not_started" and "paused" too: a spec so set stays in the active list, where
// it was by its place; the stored status is kept as it is and the other lists do not change.
TEST_F(SpecStoreTest, ScreenStatusesStayInTheActiveList) {
    for (const SpecItemEntity &s : {specItem(QStringLiteral("n"), QStringLiteral("not_started"), 1),
                                    specItem(QStringLiteral("i"), QStringLiteral("in_progress"), 2),
                                    specItem(QStringLiteral("p"), QStringLiteral("paused"), 3),
                                    specItem(QStringLiteral("c"), QStringLiteral("completed"), 4),
                                    specItem(QStringLiteral("x"), QStringLiteral("archived"), 5)})
        test::run(specs().save(s));
    EXPECT_EQ(specIds(test::run(specs().findActiveByEmployee(QStringLiteral("e1")))),
              (QStringList{QStringLiteral("n"), QStringLiteral("i"), QStringLiteral("p")}));
    EXPECT_EQ(specIds(test::run(specs().findCompletedByEmployee(QStringLiteral("e1"), 10))), QStringList{QStringLiteral("c")});

    // A status change through the store keeps the item in the active list, with the status as set.
    test::run(specs().updateStatus(QStringLiteral("i"), QStringLiteral("paused")));
    // Leaving the completed status moves c back into the active list, so the completed list ends
    // up empty.
    test::run(specs().updateStatus(QStringLiteral("c"), QStringLiteral("not_started")));
    const QList<SpecItemEntity> active = test::run(specs().findActiveByEmployee(QStringLiteral("e1")));
    // Spec i keeps its second place after its status change, and c comes last, in line with its
    // creation time of 4.
    EXPECT_EQ(specIds(active), (QStringList{QStringLiteral("n"), QStringLiteral("i"), QStringLiteral("p"), QStringLiteral("c")}));
    EXPECT_EQ(spec(QStringLiteral("i")).status, QStringLiteral("paused"));
    EXPECT_EQ(spec(QStringLiteral("c")).status, QStringLiteral("not_started"));
    EXPECT_TRUE(test::run(specs().findCompletedByEmployee(QStringLiteral("e1"), 10)).isEmpty());
}
