/*
 * Exercises session rows in SQLite through three layers: the text of the list query, the store
 * that reads and writes rows, and the manager that adds change events on top. Manager and store
 * both work on device A's database, so a row saved through one is read back through the other.
 * Coroutine tasks are driven to completion by test::run, normally one at a time; the last test
 * starts two before waiting, to let a delete and a save overlap. An event recorder is made before
 * the calls it has to see.
 */
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/persistence/stores/session_store.h"
#include "zorvpilot/service/session_manager.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

class SessionStoreTest : public TwoDeviceStoreTest {
protected:
    // Looked up by device id on each call; the first test checks that one id gives the same object
    // and another id a different one.
    SessionManager &manager() { return SessionManager::getInstance(idA()); }
    // A new store for each call: what the tests rely on between calls is in the database, not in
    // the store object.
    SessionStore store() { return SessionStore(deviceA()); }
};

// Reduces events to their types, so that one comparison checks both their number and their order.
QList<SessionChangeType> sessionChangeTypes(const QList<SessionChangeEvent> &events) {
    QList<SessionChangeType> types;
    for (const SessionChangeEvent &e : events)
        types.append(e.type);
    return types;
}

} // namespace

// The first flag drops the deleted filter and the second the archived one, independently of each
// other. The whole text is compared, so a change in spacing or in the sort order fails here too.
TEST(SessionStoreQuery, TheStatementOfEachListCase) {
    EXPECT_EQ(SessionStore::findAllSql(false, false),
              QStringLiteral("SELECT * FROM sessions WHERE deleted != 1 AND is_archived != 1 "
                             "ORDER BY is_pinned DESC, update_time DESC"));
    EXPECT_EQ(SessionStore::findAllSql(true, false),
              QStringLiteral("SELECT * FROM sessions WHERE deleted != 1 ORDER BY is_pinned DESC, update_time DESC"));
    EXPECT_EQ(SessionStore::findAllSql(false, true),
              QStringLiteral("SELECT * FROM sessions WHERE is_archived != 1 ORDER BY is_pinned DESC, update_time DESC"));
    // Two blanks, no WHERE.
    EXPECT_EQ(SessionStore::findAllSql(true, true),
              QStringLiteral("SELECT * FROM sessions  ORDER BY is_pinned DESC, update_time DESC"));
}

// Follows one session through create, repeated get, delete and revival, then deletes an id that
// has no row. The event list at the end covers all of these calls, so adding a call in between
// changes the expected list.
TEST_F(SessionStoreTest, GetOrCreateMakesRevivesAndAnnounces) {
    EXPECT_EQ(&SessionManager::getInstance(idA()), &manager());
    EXPECT_NE(&SessionManager::getInstance(idB()), &manager());
    EventRecorder<SessionChangeEvent> events(manager().onSessionEvent());
    const AiEmployeeSessionEntity created = test::run(manager().getOrCreateSession(QStringLiteral("e1")));
    // Read from the file itself and not through the entity. The last column is the result of the
    // comparison: 1 means that both times were written equal.
    EXPECT_EQ(sqliteTool(pathA(), QStringLiteral("SELECT title, config, create_time = update_time FROM sessions")),
              QStringList{QStringLiteral("新对话|{}|1")});
    // The whole row is kept as text, so that the second get is shown to write nothing at all, not
    // even a new update_time.
    const QStringList before = sqliteTool(pathA(), QStringLiteral("SELECT * FROM sessions"));
    test::run(manager().getOrCreateSession(QStringLiteral("e1")));
    EXPECT_EQ(sqliteTool(pathA(), QStringLiteral("SELECT * FROM sessions")), before);

    test::run(manager().deleteSession(QStringLiteral("e1")));
    // getSession still returns a deleted session, so the optional can be dereferenced here; only
    // the lists filter it out.
    const AiEmployeeSessionEntity deleted = *test::run(manager().getSession(QStringLiteral("e1")));
    EXPECT_TRUE(deleted.isEffectivelyDeleted());
    EXPECT_EQ(deleted.deleteTime, deleted.updateTime);
    // Lets the clock move on by some milliseconds; a revival in the same millisecond as the delete
    // could otherwise carry an equal time and fail the strict comparison below.
    test::pump(std::chrono::milliseconds(3));
    const AiEmployeeSessionEntity revived = test::run(manager().getOrCreateSession(QStringLiteral("e1")));
    EXPECT_EQ(revived.deleted, 0);
    EXPECT_FALSE(revived.deleteTime);
    EXPECT_GT(revived.updateTime, deleted.updateTime);
    // Revival keeps the first creation time and only clears the deletion. Compared in whole
    // milliseconds.
    EXPECT_EQ(revived.createTime.millisecondsSinceEpoch(), created.createTime.millisecondsSinceEpoch());

    // Deleting an unknown id creates no row, yet it is announced: this is the last deleted event
    // in the list below.
    test::run(manager().deleteSession(QStringLiteral("nobody")));
    EXPECT_FALSE(test::run(manager().getSession(QStringLiteral("nobody"))));
    // In call order: the create, the get that changed nothing, the delete, the revival, and the
    // delete of an unknown id. A created event therefore does not prove that a row was inserted.
    EXPECT_EQ(sessionChangeTypes(events.events()),
              (QList<SessionChangeType>{SessionChangeType::created, SessionChangeType::created, SessionChangeType::deleted,
                                        SessionChangeType::created, SessionChangeType::deleted}));
}

// Five rows cover the plain, pinned, archived and deleted cases. They are saved with fixed times,
// so the expected order does not depend on the clock.
TEST_F(SessionStoreTest, ListsHideDeletedAndArchivedSessions) {
    const auto session = [](const char *id, std::int64_t pinned, std::int64_t archived, std::int64_t deleted,
                            std::int64_t updated) {
        AiEmployeeSessionEntity s(QLatin1String(id), Moment::fromMillisecondsSinceEpoch(1),
                                  Moment::fromMillisecondsSinceEpoch(updated));
        s.isPinned = pinned;
        s.isArchived = archived;
        s.deleted = deleted;
        return s;
    };
    // The pinned row has the oldest time, 5, and must still come first; the archived and deleted
    // rows have the newest, 30 and 40, so they would lead the unpinned rows if a filter let them
    // through.
    for (const AiEmployeeSessionEntity &s : {session("old", 0, 0, 0, 10), session("new", 0, 0, 0, 20),
                                             session("pinned", 1, 0, 0, 5), session("archived", 0, 1, 0, 30),
                                             session("deleted", 0, 0, 1, 40)})
        test::run(store().save(s));
    QStringList ids;
    for (const AiEmployeeSessionEntity &s : test::run(manager().getAllSessions()))
        ids.append(s.employeeId);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("pinned"), QStringLiteral("new"), QStringLiteral("old")}));
    // Both flags set list all five rows. With only the first set the archived row stays out, which
    // leaves four.
    EXPECT_EQ(test::run(manager().getAllSessions(true, true)).size(), 5);
    EXPECT_EQ(test::run(manager().getAllSessions(true, false)).size(), 4);
}

// A session holds one configuration per device id. Reporting a provider must add or change that
// device's entry alone and leave the other fields of an existing entry as they were.
TEST_F(SessionStoreTest, ADeviceReportsItsProviderConfiguration) {
    AiEmployeeSessionEntity session = test::run(manager().getOrCreateSession(QStringLiteral("e1")));
    DeviceSessionConfig own;
    own.systemPromptOverride = QStringLiteral("你是助手");
    own.totalMessageCount = 3;
    session.setConfig(idA(), own);
    test::run(manager().save(session));

    // Made after the setup, so the create and the save above are not in the list compared at the
    // end.
    EventRecorder<SessionChangeEvent> events(manager().onSessionEvent());
    // Device B has no entry yet, so this call has to add one; the next call meets the entry saved
    // above for device A.
    test::run(manager().updateDeviceConfig(QStringLiteral("e1"), idB(), QStringLiteral(R"({"provider":"ollama"})")));
    test::run(manager().updateDeviceConfig(QStringLiteral("e1"), idA(), QStringLiteral(R"({"provider":"openai"})")));
    const AiEmployeeSessionEntity stored = *test::run(manager().getSession(QStringLiteral("e1")));
    // Stops the test before the pointers from configFor are dereferenced if an entry is missing.
    ASSERT_EQ(stored.config.size(), 2u);
    const DeviceSessionConfig *reported = stored.configFor(idB());
    EXPECT_EQ(reported->providerConfig, QStringLiteral(R"({"provider":"ollama"})"));
    // A newly added entry has only the provider set: its counters start at 0 and its prompt
    // override is absent.
    EXPECT_EQ(reported->totalInputTokens, 0);
    EXPECT_FALSE(reported->systemPromptOverride);
    const DeviceSessionConfig *mine = stored.configFor(idA());
    // The prompt and the count of 3 were saved before the provider was reported, so they show that
    // the entry was changed in place and not replaced.
    EXPECT_EQ(mine->systemPromptOverride, QStringLiteral("你是助手"));
    EXPECT_EQ(mine->totalMessageCount, 3);
    EXPECT_EQ(mine->providerConfig, QStringLiteral(R"({"provider":"openai"})"));
    // Two updates give four events: a created and an updated for each, although the session
    // existed before.
    EXPECT_EQ(sessionChangeTypes(events.events()),
              (QList<SessionChangeType>{SessionChangeType::created, SessionChangeType::updated, SessionChangeType::created,
                                        SessionChangeType::updated}));
}

// Rows are inserted with plain SQL, because the entity would not write such values. Empty or NULL
// columns read as defaults, while a value of the wrong form makes the read throw.
TEST_F(SessionStoreTest, StoredRowsThatDoNotReadFailTheRead) {
    const qint64 now = Moment::now().millisecondsSinceEpoch();
    execA(QStringLiteral("INSERT INTO sessions (employee_id, config, title, create_time, update_time) VALUES (?, ?, NULL, ?, ?)"),
          sqlArgs(QStringLiteral("empty"), QStringLiteral(""), now, now));
    const AiEmployeeSessionEntity empty = *test::run(store().find(QStringLiteral("empty")));
    EXPECT_TRUE(empty.config.empty());
    EXPECT_EQ(empty.title, QStringLiteral("新对话"));
    // Valid JSON, but an array where an object keyed by device id is needed.
    execA(QStringLiteral("INSERT INTO sessions (employee_id, config, create_time, update_time) VALUES ('bad', '[1]', 1, 1)"));
    EXPECT_THROW(test::run(store().find(QStringLiteral("bad"))), std::invalid_argument);
    // SQLite stores text that is no number even in a numeric column, so such a row can exist and
    // the read has to check the type.
    execA(QStringLiteral("INSERT INTO sessions (employee_id, config, create_time, update_time) VALUES ('time', '{}', 'x', 1)"));
    EXPECT_THROW(test::run(store().find(QStringLiteral("time"))), std::invalid_argument);
}

// Covers the entity without a database: its map form, the deletion rule, copies with changes, and
// the input that fromMap refuses.
TEST(SessionEntityMap, KeysFlagsAndCopies) {
    AiEmployeeSessionEntity s(QStringLiteral("e1"), Moment::fromMillisecondsSinceEpoch(1700000000000),
                              Moment::fromMillisecondsSinceEpoch(1700000000500));
    DeviceSessionConfig entry;
    entry.providerConfig = QStringLiteral(R"({"provider":"openai","apiKey":"sk-map"})");
    entry.totalInputTokens = 10;
    entry.updateTime = Moment::fromMillisecondsSinceEpoch(1700000000400);
    s.setConfig(QStringLiteral("dev-a"), entry);
    s.isPinned = 1;
    // Compares serialized text, so key names, key order and number formats must all match the
    // fixture.
    EXPECT_EQ(s.toMap().dump(), recordFixture(QStringLiteral("session.json")).dump());
    EXPECT_EQ(AiEmployeeSessionEntity::fromMap(s.toMap()), s);
    EXPECT_EQ(s.toString(), QStringLiteral("AiEmployeeSessionEntity(employeeId: e1, title: 新对话, configDevices: [dev-a])"));

    // The deleted flag alone does not decide. With both times at 1700000000500 the session counts
    // as deleted; moving updateTime to 1700000000501 makes the change newer than the deletion, and
    // it counts as live; with no deletion time the flag decides again.
    s.deleted = 1;
    s.deleteTime = s.updateTime;
    EXPECT_TRUE(s.isEffectivelyDeleted());
    s.updateTime = s.updateTime.addMilliseconds(1);
    EXPECT_FALSE(s.isEffectivelyDeleted());
    s.deleteTime.reset();
    EXPECT_TRUE(s.isEffectivelyDeleted());

    AiEmployeeSessionChanges clear;
    // An optional inside an optional: the outer one, being set, says that the field changes, and
    // the empty inner one says that it changes to nothing. Fields left unset, such as config, are
    // copied as they are.
    clear.deleteTime = std::optional<Moment>();
    s.deleteTime = Moment::fromMillisecondsSinceEpoch(5);
    EXPECT_FALSE(s.copyWith(clear).deleteTime);
    EXPECT_EQ(s.copyWith(clear).config, s.config);
    // The first map has a number where a device's configuration object belongs; the second has no
    // employeeId.
    EXPECT_THROW(AiEmployeeSessionEntity::fromMap(Json{{"employeeId", "e"}, {"config", {{"dev", 1}}}}), std::invalid_argument);
    EXPECT_THROW(AiEmployeeSessionEntity::fromMap(Json{{"config", Json::object()}}), std::invalid_argument);
}

// A copy merged from another device as a delete starts (its time and title set ahead by that
// device), written before the delete's write: the deletion is stamped after that copy's time and
// keeps its title, or the copy stands whole. (A delete that read the row first wrote the row it
// had read back over the copy, with a time behind the copy's.)
TEST_F(SessionStoreTest, ADeleteOverACopyMergedAsItStartsIsStampedAfterThatCopy) {
    SessionStore sessions = store();
    const Moment start = Moment::fromMillisecondsSinceEpoch(2);
    AiEmployeeSessionEntity session(QStringLiteral("e"), start, start);
    session.title = QStringLiteral("会话");
    test::run(sessions.save(session));
    AiEmployeeSessionEntity merged = session;
    merged.title = QStringLiteral("改过的会话 🌏");
    // One hour ahead of the local clock, so a deletion stamped with the plain current time would
    // be older than the copy and fail the check below.
    merged.updateTime = Moment::now().addMilliseconds(60 * 60 * 1000);
    // Both calls are made before either task is waited for. Running remove to its end first would
    // leave no overlap to test.
    QCoro::Task<> removing = sessions.remove(QStringLiteral("e"));
    QCoro::Task<> merging = sessions.save(merged); // the worker runs it before the delete's next job
    test::run(std::move(removing));
    test::run(std::move(merging));
    const AiEmployeeSessionEntity stored = *test::run(sessions.find(QStringLiteral("e")));
    const std::int64_t copyTime = merged.updateTime.millisecondsSinceEpoch();
    EXPECT_EQ(stored.title, merged.title);
    // Either write may come last, so both outcomes are accepted; a mixture of the two, such as a
    // deletion with the older title, is not.
    if (stored.deleted == 1) { // the deletion came last: after the copy's time
        EXPECT_GT(stored.updateTime.millisecondsSinceEpoch(), copyTime);
        EXPECT_EQ(stored.deleteTime, std::optional<Moment>(stored.updateTime));
    } else { // the copy came last, whole
        EXPECT_EQ(stored.updateTime.millisecondsSinceEpoch(), copyTime);
        EXPECT_FALSE(stored.deleteTime);
    }
    // A delete on its own: after the row's time, set ahead; no row, nothing written.
    test::run(sessions.remove(QStringLiteral("e")));
    const AiEmployeeSessionEntity deleted = *test::run(sessions.find(QStringLiteral("e")));
    EXPECT_EQ(deleted.deleted, 1);
    // The maximum covers both outcomes above: the stored time is either the copy's own or that of
    // a deletion stamped after it.
    EXPECT_GT(deleted.updateTime.millisecondsSinceEpoch(), std::max(copyTime, stored.updateTime.millisecondsSinceEpoch()));
    EXPECT_EQ(deleted.deleteTime, std::optional<Moment>(deleted.updateTime));
    EXPECT_EQ(deleted.title, merged.title);
    test::run(sessions.remove(QStringLiteral("nobody")));
    EXPECT_FALSE(test::run(sessions.find(QStringLiteral("nobody"))));
}
