// The marks of synced rows that local writes leave until the sync cache has taken them: made in
// the write's own transaction by the connection's triggers, whatever form the write takes, and
// dropped only for a version no later than the one taken.
#include "store_fixture.h"

#include "zorvline_local/sync_pending_rows.h"

#include <QProcess>

#include <functional>

using namespace zorv;

namespace {

class SyncPendingRowsTest : public StoreTest {
protected:
    QStringList marks() {
        return column(QStringLiteral("SELECT tableName || ' ' || uuid || ' ' || stamp FROM zorv_sync_pending "
                                     "ORDER BY tableName, uuid"));
    }
    void exec(const QString &sql) { test::run(db()->execute(sql)); }
};

} // namespace

TEST_F(SyncPendingRowsTest, EveryFormOfWriteMarksTheRowWithItsLatestStamp) {
    // Each step runs on the state the steps before it left; the marks after it.
    const struct {
        const char *name;
        const char *sql;
        QStringList marks;
    } steps[] = {
        {"an insert", "INSERT INTO zorv_note (uuid, title, createTime, updateTime) VALUES ('n1', 'a', 100, 200)",
         {"zorv_note n1 200"}},
        {"an update", "UPDATE zorv_note SET title = 'b', updateTime = 300 WHERE uuid = 'n1'", {"zorv_note n1 300"}},
        {"a soft delete", "UPDATE zorv_note SET deleted = 1, deleteTime = 400 WHERE uuid = 'n1'", {"zorv_note n1 400"}},
        // A write whose own conflict clause would govern an insert of its triggers.
        {"an update or ignore", "UPDATE OR IGNORE zorv_note SET deleteTime = 500 WHERE uuid = 'n1'", {"zorv_note n1 500"}},
        {"an insert or replace", "INSERT OR REPLACE INTO zorv_note (uuid, title, updateTime) VALUES ('n1', 'c', 600)",
         {"zorv_note n1 600"}},
        {"an ignored insert", "INSERT OR IGNORE INTO zorv_note (uuid, title, updateTime) VALUES ('n1', 'd', 700)",
         {"zorv_note n1 600"}},
        {"a row without times", "INSERT INTO zorv_tag (uuid, name) VALUES ('t1', '标签')", {"zorv_note n1 600", "zorv_tag t1 0"}},
        {"file times", "INSERT INTO zorv_file_info (uuid, name, createdOn, modifiedOn) VALUES ('f1', 'x.png', 10, 20)",
         {"zorv_file_info f1 20", "zorv_note n1 600", "zorv_tag t1 0"}},
        {"the latest of its times",
         "INSERT INTO zorv_task_node (uuid, name, createTime, updateTime) VALUES ('i1', '事项', 40, 30)",
         {"zorv_file_info f1 20", "zorv_note n1 600", "zorv_tag t1 0", "zorv_task_node i1 40"}},
        // A row removed for good has nothing left to offer.
        {"a hard delete", "DELETE FROM zorv_file_info WHERE uuid = 'f1'",
         {"zorv_note n1 600", "zorv_tag t1 0", "zorv_task_node i1 40"}},
        // History and the kept versions of an item's note stay on this device; its body travels.
        {"a history row", "INSERT INTO zorv_note_record (uuid, noteId, updateTime) VALUES ('h1', 'n1', 50)",
         {"zorv_note n1 600", "zorv_tag t1 0", "zorv_task_node i1 40"}},
        {"a kept note version",
         "INSERT INTO zorv_task_node_note_record (uuid, type, taskNodeId, updateTime) VALUES ('v1', 'version', 'i1', 60)",
         {"zorv_note n1 600", "zorv_tag t1 0", "zorv_task_node i1 40"}},
        {"a note body",
         "INSERT INTO zorv_task_node_note_record (uuid, type, taskNodeId, updateTime) VALUES ('b1', 'content', 'i1', 70)",
         {"zorv_note n1 600", "zorv_tag t1 0", "zorv_task_node i1 40", "zorv_task_node_note_record b1 70"}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        exec(QString::fromUtf8(step.sql));
        EXPECT_EQ(marks(), step.marks);
    }
}

TEST_F(SyncPendingRowsTest, AMarkIsPartOfItsWritesTransaction) {
    exec(QStringLiteral("INSERT INTO zorv_note (uuid, title, updateTime) VALUES ('kept', 'a', 100)"));
    // A transaction that fails after its write leaves neither the row nor its mark.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [](SqlExecutor &txn) -> QCoro::Task<> {
        co_await txn.execute(QStringLiteral("INSERT INTO zorv_note (uuid, title, updateTime) VALUES ('gone', 'b', 200)"));
        co_await txn.execute(QStringLiteral("UPDATE zorv_note SET updateTime = 300 WHERE uuid = 'kept'"));
        throw std::runtime_error("the write fails");
    };
    EXPECT_THROW(test::run(db()->transaction(body)), std::runtime_error);
    EXPECT_EQ(marks(), QStringList{QStringLiteral("zorv_note kept 100")});
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM zorv_note")), QStringList{QStringLiteral("1")});
}

TEST_F(SyncPendingRowsTest, ATakenVersionDropsOnlyMarksNoLaterThanIt) {
    exec(QStringLiteral("INSERT INTO zorv_note (uuid, updateTime) VALUES ('old', 100), ('new', 300), ('same', 200)"));
    // The cache took versions stamped 200 of each: a later edit of "new" keeps its mark.
    QList<SyncPendingRows::Taken> taken{{QStringLiteral("old"), 200}, {QStringLiteral("new"), 200}, {QStringLiteral("same"), 200},
                                        {QStringLiteral("unknown"), 900}};
    test::run(SyncPendingRows::forget(*db(), QStringLiteral("zorv_note"), taken));
    EXPECT_EQ(marks(), QStringList{QStringLiteral("zorv_note new 300")});
    // Only the listed tables are named in a statement.
    EXPECT_ANY_THROW(test::run(SyncPendingRows::forget(*db(), QStringLiteral("zorv_note; DROP TABLE zorv_note"), taken)));
    EXPECT_ANY_THROW(test::run(SyncPendingRows::page(*db(), QStringLiteral("sqlite_master"), QString(), 10)));
}

TEST_F(SyncPendingRowsTest, PagesGoInUuidOrderAndOrphansAreDropped) {
    for (int i = 0; i < 5; ++i)
        exec(QStringLiteral("INSERT INTO zorv_task (uuid, name, updateTime) VALUES ('t%1', '任务 %1', %1)").arg(i));
    SqlRows first = test::run(SyncPendingRows::page(*db(), QStringLiteral("zorv_task"), QString(), 2));
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first.at(1).value(QStringLiteral("name")).toText(), QStringLiteral("任务 1"));
    SqlRows rest = test::run(SyncPendingRows::page(*db(), QStringLiteral("zorv_task"), QStringLiteral("t1"), 10));
    ASSERT_EQ(rest.size(), 3);
    EXPECT_EQ(rest.first().value(QStringLiteral("uuid")).toText(), QStringLiteral("t2"));
    // Marks whose row went by a connection without the triggers, or of no synced table.
    exec(QStringLiteral("INSERT INTO zorv_sync_pending VALUES ('zorv_task', 'gone', 1), ('zorv_user', 'u', 1)"));
    test::run(SyncPendingRows::dropOrphans(*db()));
    EXPECT_EQ(test::run(SyncPendingRows::count(*db())), 5);
}

TEST_F(SyncPendingRowsTest, AFileOpenedAgainOrMadeBeforeTheMarksIsMarkedToo) {
    exec(QStringLiteral("INSERT INTO zorv_note (uuid, updateTime) VALUES ('a', 1)"));
    // A file of a program that kept no marks: the table is gone.
    exec(QStringLiteral("DROP TABLE zorv_sync_pending"));
    test::run(LocalDatabase::close());
    exec(QStringLiteral("UPDATE zorv_note SET updateTime = 2 WHERE uuid = 'a'"));
    EXPECT_EQ(marks(), QStringList{QStringLiteral("zorv_note a 2")});
    // A write by another program (its own connection, without the triggers) leaves no mark and fails nothing.
    test::run(LocalDatabase::close());
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {path, QStringLiteral("INSERT INTO zorv_note (uuid, updateTime) VALUES ('b', 3)")});
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(marks(), QStringList{QStringLiteral("zorv_note a 2")});
}

// A file's bytes written here are marked with its row until an upload forgets them; a row from
// another device, which names no bytes of this device, and a deleted one are not offered.
TEST_F(SyncPendingRowsTest, AFileWithBytesHereIsMarkedUntilItsUploadForgetsIt) {
    const auto unsent = [&] { return test::run(SyncPendingRows::unsentFiles(*db(), QString(), 100)); };
    const struct {
        const char *name;
        const char *sql;
        QStringList unsent;
    } steps[] = {
        {"a file written here", "INSERT INTO zorv_file_info (uuid, name, path) VALUES ('f1', 'a.png', '/s/assets/f1/a.png')",
         {"f1"}},
        {"a row from another device", "INSERT INTO zorv_file_info (uuid, name, modifiedOn) VALUES ('f2', 'b.png', 5)", {"f1"}},
        {"an empty path", "INSERT INTO zorv_file_info (uuid, name, path) VALUES ('f3', 'c.png', '')", {"f1"}},
        {"its bytes fetched", "UPDATE zorv_file_info SET path = '/s/assets/f2/b.png' WHERE uuid = 'f2'", {"f1", "f2"}},
        {"another column changed", "UPDATE zorv_file_info SET modifiedOn = 9 WHERE uuid = 'f1'", {"f1", "f2"}},
        {"a deleted file", "UPDATE zorv_file_info SET deleted = 1 WHERE uuid = 'f1'", {"f2"}},
        {"a file written deleted", "INSERT INTO zorv_file_info (uuid, name, path, deleted) VALUES ('f4', 'd.png', '/p', 1)",
         {"f2"}},
        {"a row removed", "DELETE FROM zorv_file_info WHERE uuid = 'f2'", {}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        exec(QString::fromUtf8(step.sql));
        EXPECT_EQ(unsent(), step.unsent);
    }
    // A deleted file brought back is offered again.
    exec(QStringLiteral("UPDATE zorv_file_info SET deleted = 0 WHERE uuid = 'f1'"));
    EXPECT_EQ(unsent(), QStringList{QStringLiteral("f1")});
    test::run(SyncPendingRows::forgetFiles(*db(), QStringList{QStringLiteral("f1")}));

    for (int i = 0; i < 5; ++i)
        exec(QStringLiteral("INSERT INTO zorv_file_info (uuid, name, path) VALUES ('p%1', 'x.png', '/p/%1')").arg(i));
    EXPECT_EQ(test::run(SyncPendingRows::unsentFiles(*db(), QStringLiteral("p1"), 2)), (QStringList{"p2", "p3"}));
    test::run(SyncPendingRows::forgetFiles(*db(), QStringList{"p0", "p3"}));
    EXPECT_EQ(unsent(), (QStringList{"p1", "p2", "p4"}));
    // A mark is part of its write's transaction: a failed write leaves none.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [](SqlExecutor &txn) -> QCoro::Task<> {
        co_await txn.execute(QStringLiteral("INSERT INTO zorv_file_info (uuid, name, path) VALUES ('gone', 'g.png', '/g')"));
        throw std::runtime_error("the write fails");
    };
    EXPECT_THROW(test::run(db()->transaction(body)), std::runtime_error);
    EXPECT_EQ(unsent(), (QStringList{"p1", "p2", "p4"}));
}

TEST_F(SyncPendingRowsTest, AFileMadeBeforeTheFileMarksOffersEachFileWithBytesOnce) {
    exec(QStringLiteral("INSERT INTO zorv_file_info (uuid, name, path) VALUES ('a', 'a.png', '/p/a'), ('b', 'b.png', NULL), "
                        "('c', 'c.png', '/p/c')"));
    exec(QStringLiteral("UPDATE zorv_file_info SET deleted = 1 WHERE uuid = 'c'"));
    exec(QStringLiteral("DROP TABLE zorv_sync_pending_file"));
    test::run(LocalDatabase::close());
    EXPECT_EQ(test::run(SyncPendingRows::unsentFiles(*db(), QString(), 100)), QStringList{QStringLiteral("a")});
    // Once made, the table is not filled again at the next opening.
    test::run(SyncPendingRows::forgetFiles(*db(), QStringList{QStringLiteral("a")}));
    test::run(LocalDatabase::close());
    EXPECT_EQ(test::run(SyncPendingRows::unsentFiles(*db(), QString(), 100)), QStringList());
}
