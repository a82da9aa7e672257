/*
 * Checks the user, sync task and log stores against a real database supplied by the fixture. Each
 * test gets its store through `getInstance(path)` and uses `test::run` to wait for each
 * asynchronous call. Rows are mostly written through the store and read back. Raw SQL through
 * `db()` on the same database sets up values the tests don't write through a store, such as a NULL
 * flag or an unknown status text.
 */
#include "store_fixture.h"
#include "zorvline_local/small_stores.h"
#include "zorvline_local/sql_identifiers.h"

#include <QList>
#include <QStringList>

using namespace zorv;

using SmallStoresTest = StoreTest;

namespace {
// Keeps the order of the list, so comparing the result checks the sorting as well as which tasks
// came back.
QStringList ids(const QList<SyncTask> &list) {
    QStringList out;
    for (const auto &t : list)
        out << t.taskId;
    return out;
}
} // namespace

TEST_F(SmallStoresTest, UsersReadAsMapsWithFlagsAndTimes) {
    auto &users = LocalUserService::getInstance(path);
    EXPECT_TRUE(test::run(users.queryAllUsers()).isEmpty());
    EXPECT_FALSE(test::run(users.queryUserById(1)));
    // A NULL `isLocal` must read as false rather than null, and the row with `createTime` 10 must
    // come before the one with 0.
    test::run(db()->execute(QStringLiteral("INSERT INTO zorv_user (email, userId, isLocal, createTime) VALUES "
                                           "('a@x', 5, NULL, 0), ('b@x', 6, 1, 10)")));
    const auto all = test::run(users.queryAllUsers());
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0]["email"], "b@x");
    EXPECT_EQ(all[0]["isLocal"], true);
    EXPECT_EQ(all[1]["isLocal"], false);
    EXPECT_FALSE(all[1]["createTime"].is_null()); // 0 is the epoch, not nothing
}

TEST_F(SmallStoresTest, SyncTasksKeepTheirQueueState) {
    auto &dao = SyncTaskDao::getInstance(path);
    for (int i = 0; i < 3; ++i) {
        SyncTask t;
        t.taskId = QStringLiteral("t%1").arg(i);
        t.createdAt = 100 + i;
        t.updatedAt = 100 + i;
        // Quoted items without surrounding brackets are a valid form of the target list; this one
        // must read as a and b.
        t.targetUuids = QStringLiteral("\"a\",\"b\"");
        test::run(dao.insert(t));
    }
    // Three tasks are pending but the limit is 2, and the oldest, t0, comes first.
    const auto pending = test::run(dao.queryPending(2));
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0].taskId, QStringLiteral("t0"));
    EXPECT_EQ(pending[0].targetUuidList(), (QStringList{"a", "b"}));
    // A task whose id was never set can't be matched to a row, so `update` must throw rather than
    // report zero rows changed.
    SyncTask noId;
    EXPECT_THROW(test::run(dao.update(noId)), std::invalid_argument);
    SyncTask t = pending[0];
    t.status = SyncTaskStatus::failed;
    EXPECT_EQ(test::run(dao.update(t)), 1);
    // `t` still carries the 100 it was read with, so a larger value shows that `update` sets the
    // time itself.
    EXPECT_GT(test::run(dao.queryByTaskId("t0"))->updatedAt, 100);
    // Raw SQL stores texts that differ from the enum names: the operation is matched despite its
    // upper case, and the unknown status falls back to pending.
    test::run(db()->execute(QStringLiteral("UPDATE sync_task SET operation = 'SYNCTIMER', status = 'odd' WHERE taskId = 't1'")));
    const auto odd = test::run(dao.queryByTaskId("t1"));
    EXPECT_EQ(odd->operation, SyncOperation::syncTimer);
    EXPECT_EQ(odd->status, SyncTaskStatus::pending);
    // Counts go by the stored text, so t1 counts under "odd" although it reads as pending. A known
    // status without rows must still be present with 0, since `at()` needs the key.
    const auto counts = test::run(dao.getStatusCount());
    EXPECT_EQ(counts.at("failed"), 1);
    EXPECT_EQ(counts.at("odd"), 1);
    EXPECT_EQ(counts.at("cancelled"), 0);
    EXPECT_EQ(test::run(dao.deleteByTaskId("t2")), 1);
    SyncTask text;
    // Brackets, spaces and empty items are dropped, while a lone word with neither brackets nor
    // quotes, as below, gives no targets.
    text.targetUuids = QStringLiteral("[ a ,,b ]");
    EXPECT_EQ(text.targetUuidList(), (QStringList{"a", "b"}));
    text.targetUuids = QStringLiteral("x");
    EXPECT_TRUE(text.targetUuidList().isEmpty());
}

TEST_F(SmallStoresTest, LogRecordsPerSpace) {
    auto &logs = LocalSystemLogService::getInstance(path);
    auto make = [](const char *uuid, const char *space, LogLevel level, std::int64_t ms) {
        SystemLog l;
        l.uuid = QString::fromLatin1(uuid);
        l.spaceId = QString::fromLatin1(space);
        l.level = level;
        l.message = QStringLiteral("m");
        l.timestamp = Moment::fromMillisecondsSinceEpoch(ms);
        l.extra = Json{{"n", 3}};
        return l;
    };
    test::run(logs.insertLog(make("1", "s", LogLevel::error, 1000)));
    test::run(logs.insertLog(make("2", "s", LogLevel::info, 2000)));
    test::run(logs.insertLog(make("3", "other", LogLevel::info, 3000)));
    // No level means every level. Record 3 is the newest but belongs to another space; of the
    // rest, 2 (at 2000) comes before 1 (at 1000).
    const auto all = test::run(logs.queryLogs(std::nullopt, 10, 0, "s"));
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].uuid, QStringLiteral("2"));
    // The number 3 put into `extra` comes back as the text "3", so readers can't count on the
    // original JSON type.
    EXPECT_EQ(all[0].extra.value()["n"], "3");
    EXPECT_EQ(test::run(logs.queryLogs(LogLevel::error, 10, 0, "s")).size(), 1);
    EXPECT_EQ(logLevelFromString("warning"), LogLevel::warning);
    // An unknown level name falls back to info instead of failing.
    EXPECT_EQ(logLevelFromString("loud"), LogLevel::info);
    // The cut-off is exclusive: the record at 1000 goes, the one at exactly 2000 stays.
    EXPECT_EQ(test::run(logs.deleteOldLogs(Moment::fromMillisecondsSinceEpoch(2000), "s")), 1);
    test::run(logs.clearAllLogs("s"));
    EXPECT_TRUE(test::run(logs.queryLogs(std::nullopt, 10, 0, "s")).isEmpty());
}

TEST_F(SmallStoresTest, SyncTasksByStatusInTheAskedOrder) {
    auto &dao = SyncTaskDao::getInstance(path);
    const SyncTaskStatus statuses[] = {SyncTaskStatus::failed, SyncTaskStatus::pending, SyncTaskStatus::failed,
                                       SyncTaskStatus::failed};
    for (int i = 0; i < 4; ++i) {
        SyncTask t;
        t.taskId = QStringLiteral("s%1").arg(i);
        t.status = statuses[i];
        t.createdAt = 100 + i;
        // Update times fall from 200 to 197 while creation times rise from 100 to 103, so sorting
        // by the wrong column shows.
        t.updatedAt = 200 - i;
        test::run(dao.insert(t));
    }
    EXPECT_EQ(ids(test::run(dao.queryByStatus(SyncTaskStatus::failed))), (QStringList{"s3", "s2", "s0"}));
    // Sorting comes before the limit: s0 (200) and s2 (198) are kept, s3 (197) is cut.
    EXPECT_EQ(ids(test::run(dao.queryByStatus(SyncTaskStatus::failed, QStringLiteral("updatedAt DESC"), 2))),
              (QStringList{"s0", "s2"}));
    EXPECT_EQ(ids(test::run(dao.queryByStatus(SyncTaskStatus::pending, QStringLiteral("createdAt ASC")))),
              QStringList{"s1"});
    EXPECT_TRUE(test::run(dao.queryByStatus(SyncTaskStatus::running)).isEmpty());
    // The order is SQL text and can't be bound as a value, so anything beyond an accepted column
    // and direction must be refused.
    EXPECT_THROW(test::run(dao.queryByStatus(SyncTaskStatus::failed, QStringLiteral("createdAt; DROP TABLE sync_task"))),
                 SqlIdentifierError);
}

TEST_F(SmallStoresTest, SyncTasksReadAsTheNewestPageAndByIds) {
    auto &dao = SyncTaskDao::getInstance(path);
    // s0..s5: updated 300, 500, 500, 400, 100, 600; s1 and s2 tie, s2 created later.
    const std::int64_t updated[] = {300, 500, 500, 400, 100, 600};
    const SyncTaskStatus statuses[] = {SyncTaskStatus::pending, SyncTaskStatus::failed, SyncTaskStatus::pending,
                                       SyncTaskStatus::completed, SyncTaskStatus::completed, SyncTaskStatus::cancelled};
    for (int i = 0; i < 6; ++i) {
        SyncTask t;
        t.taskId = QStringLiteral("s%1").arg(i);
        t.status = statuses[i];
        t.createdAt = 100 + i;
        t.updatedAt = updated[i];
        if (t.status == SyncTaskStatus::completed)
            t.completedAt = updated[i];
        test::run(dao.insert(t));
    }
    // Equal update times are settled by the later creation, so s2 precedes s1; s0 (300) and s4
    // (100) fall outside the four.
    EXPECT_EQ(ids(test::run(dao.queryRecent(std::nullopt, 4))), (QStringList{"s5", "s2", "s1", "s3"}));
    EXPECT_EQ(ids(test::run(dao.queryRecent(SyncTaskStatus::pending, 50))), (QStringList{"s2", "s0"}));
    EXPECT_TRUE(test::run(dao.queryRecent(SyncTaskStatus::running, 50)).isEmpty());
    // A limit of 0 means no rows, not an unlimited read.
    EXPECT_TRUE(test::run(dao.queryRecent(std::nullopt, 0)).isEmpty());

    // By ids: unknown and repeated ids are left out, and a long list is read whole.
    QStringList asked{"s4", "missing", "s1", "s4"};
    QStringList got = ids(test::run(dao.queryByTaskIds(asked)));
    // Sorted first because the order of a lookup by ids is not part of what is checked.
    got.sort();
    EXPECT_EQ(got, (QStringList{"s1", "s4"}));
    EXPECT_TRUE(test::run(dao.queryByTaskIds({})).isEmpty());
    QStringList many;
    for (int i = 0; i < 1200; ++i)
        many << QStringLiteral("x%1").arg(i);
    // The one known id comes after 1200 unknown ones, so a lookup that read only the start of the
    // list would miss it.
    many << "s0";
    EXPECT_EQ(ids(test::run(dao.queryByTaskIds(many))), QStringList{"s0"});

    // Completed before the cut-off go; a completed one at the cut-off and other states stay.
    EXPECT_EQ(test::run(dao.deleteCompletedBefore(400)), 1);
    EXPECT_FALSE(test::run(dao.queryByTaskId("s4")));
    EXPECT_TRUE(test::run(dao.queryByTaskId("s3")));
    // Only s3, completed at 400, is left to delete; s0, s1, s2 and s5 were never completed and
    // stay, however old.
    EXPECT_EQ(test::run(dao.deleteCompletedBefore(1000)), 1);
    EXPECT_EQ(test::run(dao.queryAll()).size(), 4);
}
