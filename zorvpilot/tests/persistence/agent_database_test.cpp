/*
 * Exercises the opening, stepwise upgrade and closing of the agent database by checking the real
 * file it leaves on disk. Most tests put a file into a known older state, let initialize() bring
 * it to version 22, then compare it with two expected maps, one of columns per table and one of
 * index definitions. The comparisons go mostly through the sqlite3 tool, whose separate connection
 * sees committed contents, while settings that belong to a connection are asked through the
 * manager's own. Order matters throughout: a file must be prepared and closed before initialize()
 * on that test's manager, because a second initialize() of an open manager does nothing. A new
 * step therefore needs both maps, the expected log lines and the literal 22s changed together.
 */
#include "persistence/agent_database_fixture.h"
#include "persistence/schemas/session_summary_schema.h"
#include "zorvpilot/persistence/stores/message_store.h"

#include <QFile>
#include <QProcess>
#include <QSet>

#include <chrono>
#include <thread>

#include <map>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

// Every table of a file at version 22, columns in CREATE order as
// "name TYPE[ NOT NULL][ DEFAULT value][ PKn]".
const std::map<QString, QStringList> kSchema22{
    {"employees",
     {"uuid TEXT PK1", "name TEXT NOT NULL", "avatar TEXT", "role TEXT DEFAULT 'assistant'",
      "status TEXT DEFAULT 'active'", "description TEXT", "system_prompt TEXT", "provider TEXT", "model TEXT",
      "api_key TEXT", "api_base_url TEXT", "model_config TEXT", "project_uuid TEXT", "project_name TEXT",
      "project_context TEXT", "work_path TEXT", "enable_tools INTEGER DEFAULT 1", "enable_mcp INTEGER DEFAULT 0",
      "mcp_config TEXT", "permission_config TEXT", "device_id TEXT", "current_device_id TEXT",
      "auto_approve INTEGER DEFAULT 0", "sort_order INTEGER DEFAULT 0", "is_pinned INTEGER DEFAULT 0",
      "deleted INTEGER DEFAULT 0", "deleted_time INTEGER", "create_time INTEGER NOT NULL",
      "update_time INTEGER NOT NULL"}},
    {"sessions",
     {"employee_id TEXT PK1", "config TEXT NOT NULL DEFAULT '{}'", "title TEXT DEFAULT '新对话'",
      "is_archived INTEGER DEFAULT 0", "is_pinned INTEGER DEFAULT 0", "deleted INTEGER DEFAULT 0",
      "delete_time INTEGER", "create_time INTEGER NOT NULL", "update_time INTEGER NOT NULL"}},
    {"messages",
     {"uuid TEXT PK1", "employee_id TEXT NOT NULL", "device_id TEXT NOT NULL DEFAULT ''",
      "role TEXT DEFAULT 'user'", "type TEXT DEFAULT 'text'", "content TEXT", "tool_call_id TEXT", "tool_name TEXT",
      "tool_arguments TEXT", "tool_result TEXT", "tool_calls TEXT", "processing_status TEXT DEFAULT 'none'",
      "processing_error TEXT", "input_tokens INTEGER", "output_tokens INTEGER", "is_read INTEGER DEFAULT 0",
      "metadata TEXT", "deleted INTEGER DEFAULT 0", "create_time INTEGER NOT NULL", "update_time INTEGER NOT NULL",
      "seq INTEGER NOT NULL"}},
    {"skills",
     {"uuid TEXT PK1", "employee_id TEXT NOT NULL", "device_id TEXT DEFAULT ''", "name TEXT NOT NULL",
      "description TEXT", "skill_type TEXT DEFAULT 'mcp'", "config TEXT", "global_skill_id TEXT", "origin_name TEXT",
      "enabled INTEGER DEFAULT 1", "sort_order INTEGER DEFAULT 0", "deleted INTEGER DEFAULT 0",
      "delete_time INTEGER", "create_time INTEGER NOT NULL", "update_time INTEGER NOT NULL"}},
    {"global_skills",
     {"uuid TEXT PK1", "name TEXT NOT NULL", "description TEXT", "skill_type TEXT DEFAULT 'config'", "config TEXT",
      "enabled INTEGER DEFAULT 1", "sort_order INTEGER DEFAULT 0", "deleted INTEGER DEFAULT 0",
      "delete_time INTEGER", "create_time INTEGER NOT NULL", "update_time INTEGER NOT NULL"}},
    {"device_configs",
     {"device_id TEXT PK1", "device_info TEXT NOT NULL DEFAULT '{}'", "env_vars TEXT NOT NULL DEFAULT '{}'",
      "create_time INTEGER NOT NULL", "update_time INTEGER NOT NULL"}},
    {"scheduled_tasks",
     {"uuid TEXT PK1", "employee_id TEXT", "name TEXT NOT NULL", "description TEXT",
      "schedule_type TEXT DEFAULT 'interval'", "schedule_expression TEXT DEFAULT 'PT1H'",
      "repeat_type TEXT DEFAULT 'recurring'", "task_config TEXT", "task_type TEXT DEFAULT 'reminder'",
      "enabled INTEGER DEFAULT 1", "deleted INTEGER DEFAULT 0", "start_at INTEGER", "end_at INTEGER",
      "last_executed_at INTEGER", "next_execution_at INTEGER", "last_execution_result TEXT",
      "last_execution_error TEXT", "consecutive_failures INTEGER DEFAULT 0",
      "max_consecutive_failures INTEGER DEFAULT 5", "sort_order INTEGER DEFAULT 0", "create_time INTEGER NOT NULL",
      "update_time INTEGER NOT NULL", "created_by_device_id TEXT"}},
    {"sync_watermark",
     {"employee_id TEXT NOT NULL PK1", "device_id TEXT NOT NULL DEFAULT '' PK2",
      "last_seq INTEGER NOT NULL DEFAULT 0", "clear_seq INTEGER DEFAULT NULL", "update_time INTEGER NOT NULL"}},
    {"mark_read_queue",
     {"id INTEGER PK1", "employee_id TEXT NOT NULL", "reader_device_id TEXT NOT NULL", "message_ids TEXT",
      "created_at INTEGER NOT NULL"}},
    {"session_summary",
     {"employee_id TEXT NOT NULL PK1", "device_id TEXT NOT NULL DEFAULT '' PK2",
      "unread_count INTEGER NOT NULL DEFAULT 0", "last_msg_id TEXT", "last_msg_role TEXT", "last_msg_content TEXT",
      "last_msg_time INTEGER", "last_msg_seq INTEGER", "update_time INTEGER NOT NULL", "pending_permission TEXT",
      "pending_confirm TEXT", "pending_permission_time INTEGER", "pending_confirm_time INTEGER"}},
    {"file_operations",
     {"id TEXT PK1", "employee_id TEXT NOT NULL", "message_id TEXT", "tool_call_id TEXT", "tool_name TEXT NOT NULL",
      "operation_type TEXT NOT NULL", "path TEXT NOT NULL", "file_size INTEGER", "extra TEXT",
      "success INTEGER NOT NULL DEFAULT 1", "error_message TEXT", "created_at INTEGER NOT NULL"}},
    {"todo_topics",
     {"id TEXT PK1", "employee_id TEXT NOT NULL", "title TEXT NOT NULL", "description TEXT DEFAULT ''",
      "status TEXT DEFAULT 'pending'", "sort_order INTEGER DEFAULT 0", "deleted INTEGER DEFAULT 0",
      "create_time INTEGER NOT NULL", "update_time INTEGER NOT NULL", "completed_at INTEGER"}},
    {"todo_task_items",
     {"id TEXT PK1", "employee_id TEXT NOT NULL", "topic_id TEXT NOT NULL", "title TEXT NOT NULL",
      "content TEXT DEFAULT ''", "status TEXT DEFAULT 'pending'", "sort_order INTEGER DEFAULT 0",
      "deleted INTEGER DEFAULT 0", "create_time INTEGER NOT NULL", "update_time INTEGER NOT NULL",
      "completed_at INTEGER"}},
    {"spec_items",
     {"id TEXT PK1", "employee_id TEXT NOT NULL", "title TEXT NOT NULL", "content TEXT DEFAULT ''",
      "status TEXT DEFAULT 'pending'", "priority TEXT DEFAULT 'medium'", "tags TEXT DEFAULT ''",
      "sort_order INTEGER DEFAULT 0", "deleted INTEGER DEFAULT 0", "create_time INTEGER NOT NULL",
      "update_time INTEGER NOT NULL"}},
    {"zorv_projects",
     {"uuid TEXT PK1", "user_id INTEGER", "space_id TEXT", "title TEXT NOT NULL", "description TEXT",
      "work_path TEXT", "git_url TEXT", "deleted INTEGER DEFAULT 0", "delete_by TEXT", "delete_time INTEGER",
      "create_by TEXT", "create_time INTEGER NOT NULL", "update_by TEXT", "update_time INTEGER NOT NULL"}},
    {"zorv_project_modules",
     {"uuid TEXT PK1", "project_uuid TEXT NOT NULL", "title TEXT NOT NULL", "description TEXT", "note_uuid TEXT",
      "sort_order INTEGER DEFAULT 0", "deleted INTEGER DEFAULT 0", "delete_by TEXT", "delete_time INTEGER",
      "create_by TEXT", "create_time INTEGER NOT NULL", "update_by TEXT", "update_time INTEGER NOT NULL"}},
    {"zorv_project_skills",
     {"uuid TEXT PK1", "project_uuid TEXT NOT NULL", "title TEXT NOT NULL", "description TEXT",
      "skill_type TEXT DEFAULT 'mcp'", "note_uuid TEXT", "document_uuid TEXT", "mcp_config TEXT", "file_config TEXT",
      "sort_order INTEGER DEFAULT 0", "deleted INTEGER DEFAULT 0", "delete_by TEXT", "delete_time INTEGER",
      "create_by TEXT", "create_time INTEGER NOT NULL", "update_by TEXT", "update_time INTEGER NOT NULL"}},
    {"zorv_project_issues",
     {"uuid TEXT PK1", "project_uuid TEXT NOT NULL", "title TEXT NOT NULL", "description TEXT",
      "status TEXT DEFAULT 'open'", "priority TEXT DEFAULT 'medium'", "assignee TEXT", "close_time INTEGER",
      "deleted INTEGER DEFAULT 0", "delete_by TEXT", "delete_time INTEGER", "create_by TEXT",
      "create_time INTEGER NOT NULL", "update_by TEXT", "update_time INTEGER NOT NULL"}},
    {"context_compression_meta",
     {"employee_id TEXT NOT NULL PK1", "device_id TEXT NOT NULL PK2", "prune_start_id TEXT NOT NULL DEFAULT ''",
      "last_compression_time INTEGER NOT NULL DEFAULT 0", "messages_since_compression INTEGER NOT NULL DEFAULT 0",
      "update_time INTEGER NOT NULL DEFAULT 0"}},
};

// Every index of a file at version 22 as SQLite keeps its definition, with the page
// index that opening the file adds.
const std::map<QString, QString> kIndexes22{
    {"idx_messages_page", "CREATE INDEX idx_messages_page ON messages(employee_id, device_id, create_time, seq, "
                          "uuid) WHERE deleted = 0"},
    {"idx_employees_device", "CREATE INDEX idx_employees_device ON employees(device_id)"},
    {"idx_messages_employee", "CREATE INDEX idx_messages_employee ON messages(employee_id, create_time)"},
    {"idx_messages_seq", "CREATE INDEX idx_messages_seq ON messages(seq)"},
    {"idx_messages_device", "CREATE INDEX idx_messages_device ON messages(employee_id, device_id, create_time)"},
    {"idx_skills_employee", "CREATE INDEX idx_skills_employee ON skills(employee_id)"},
    {"idx_scheduled_tasks_employee", "CREATE INDEX idx_scheduled_tasks_employee ON scheduled_tasks(employee_id)"},
    {"idx_summary_unread", "CREATE INDEX idx_summary_unread ON session_summary(unread_count) WHERE unread_count > 0"},
    {"idx_summary_last_msg_time", "CREATE INDEX idx_summary_last_msg_time ON session_summary(last_msg_time DESC)"},
    {"idx_summary_pending_permission", "CREATE INDEX idx_summary_pending_permission ON "
                                       "session_summary(pending_permission) WHERE pending_permission IS NOT NULL"},
    {"idx_summary_pending_confirm", "CREATE INDEX idx_summary_pending_confirm ON session_summary(pending_confirm) "
                                    "WHERE pending_confirm IS NOT NULL"},
    {"idx_file_ops_employee", "CREATE INDEX idx_file_ops_employee ON file_operations(employee_id, created_at DESC)"},
    {"idx_file_ops_message", "CREATE INDEX idx_file_ops_message ON file_operations(message_id)"},
    {"idx_todo_topics_employee", "CREATE INDEX idx_todo_topics_employee ON todo_topics(employee_id)"},
    {"idx_todo_task_items_employee", "CREATE INDEX idx_todo_task_items_employee ON todo_task_items(employee_id)"},
    {"idx_todo_task_items_topic", "CREATE INDEX idx_todo_task_items_topic ON todo_task_items(topic_id)"},
    {"idx_spec_items_employee", "CREATE INDEX idx_spec_items_employee ON spec_items(employee_id)"},
    {"idx_project_modules_project", "CREATE INDEX idx_project_modules_project ON zorv_project_modules(project_uuid)"},
    {"idx_project_skills_project", "CREATE INDEX idx_project_skills_project ON zorv_project_skills(project_uuid)"},
    {"idx_project_issues_project", "CREATE INDEX idx_project_issues_project ON zorv_project_issues(project_uuid)"},
};

// Rebuilds one table's columns in the notation of kSchema22 from what SQLite itself reports, so
// the two can be compared as plain lists. Column order counts, because rows come by cid. A table
// that does not exist yields no rows and hence an empty list.
QStringList columnsOf(const QString &path, const QString &table) {
    QStringList out;
    for (const QString &line : sqliteTool(path, QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                                               "pragma_table_info('%1') ORDER BY cid")
                                                    .arg(table))) {
        // Empty fields are kept here, so the five positions stay fixed even where a column has no
        // default. The row "status|TEXT|0|'active'|0" becomes "status TEXT DEFAULT 'active'". A
        // default that itself held "|" would shift the fields after it.
        const QStringList f = line.split(u'|');
        QString column = f[0] + u' ' + f[1];
        if (f[2] == u"1")
            column += QStringLiteral(" NOT NULL");
        // SQLite gives the default as its source text. An empty-string default arrives as two
        // quotes and an explicit DEFAULT NULL as the word NULL, so both are non-empty; a column
        // without a default arrives empty. That is why clear_seq is listed with DEFAULT NULL and
        // last_msg_id is not.
        if (!f[3].isEmpty())
            column += QStringLiteral(" DEFAULT ") + f[3];
        // The pk value is the column's 1-based place in the primary key, and 0 outside it. The
        // two-column key of sync_watermark thus gives PK1 and PK2, and a swapped key order would
        // show.
        if (f[4] != u"0")
            column += QStringLiteral(" PK") + f[4];
        out.append(column);
    }
    return out;
}

// The names come back as a set, so the order of creation does not matter to a comparison.
// Temporary tables of the program's connection cannot appear, since they belong to that connection
// and not to the file.
QSet<QString> objectNames(const QString &path, const char *type) {
    // The LIKE filter drops SQLite's own objects, above all the automatic indexes behind TEXT
    // primary keys; with them the index count would not be 20. The type is pasted into the
    // statement as it stands, so pass a plain word such as "table".
    const QStringList names = sqliteTool(
        path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = '%1' AND name NOT LIKE 'sqlite_%'").arg(type));
    return QSet<QString>(names.begin(), names.end());
}

// Maps each index name to its CREATE statement as stored, so a changed column, sort direction or
// WHERE clause shows up, and not just a missing index. Each definition must be on one line,
// because sqliteTool() splits its output at line ends. Automatic indexes have no sql text and are
// left out.
std::map<QString, QString> indexDefinitions(const QString &path) {
    std::map<QString, QString> out;
    // The line is cut at its first "|": the name is before it and everything after it is the
    // definition, further bars included. Splitting into fields would break a definition that uses
    // the || operator.
    for (const QString &line : sqliteTool(path, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = "
                                                               "'index' AND sql IS NOT NULL")))
        out[line.section(u'|', 0, 0)] = line.section(u'|', 1);
    return out;
}

// Turns the keys of an expected map into a set, the form objectNames() returns, so that equality
// reports missing names as well as extra ones.
template <typename Map>
QSet<QString> keysOf(const Map &map) {
    QSet<QString> keys;
    for (const auto &[key, value] : map)
        keys.insert(key);
    return keys;
}

// The version stored in the file, read by the sqlite3 tool (the program's worker is not asked:
// this thread takes no turn meanwhile); -1 while it cannot be read.
int storedVersion(const QString &path) {
    // Unlike sqliteTool(), this raises no test failure when the tool exits with an error. The
    // caller polls while the file is being written, so a locked or half-prepared file is an
    // expected answer there.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), QStringLiteral("-cmd"),
                                        QStringLiteral(".timeout 2000"), path, QStringLiteral("PRAGMA user_version")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return -1;
    // Output that is not a number would convert to 0, which is also the version of a new file. The
    // flag keeps the two apart by returning -1 instead.
    bool ok = false;
    const int version = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toInt(&ok);
    return ok ? version : -1;
}

// Builds the exact lines a successful upgrade from the given version logs: one line with both
// versions, then a start and an end line per step. From 12 that is 1 + 2 * 10 = 21 lines, from 0
// it is 45, and from 22 upward just the first line.
QStringList chainLog(int from) {
    QStringList expected{QStringLiteral("当前数据库版本: %1, 目标版本: 22").arg(from)};
    for (int n = from + 1; n <= 22; ++n)
        expected << QStringLiteral("迁移到版本 %1 ...").arg(n) << QStringLiteral("迁移到版本 %1 完成").arg(n);
    return expected;
}

} // namespace

TEST_F(AgentDatabaseTest, NewFileRunsAllStepsAndHoldsExactlyTheTablesAndIndexesOfVersion22) {
    // The capture has to exist before initialize(), since the lines to be compared are printed
    // during that call.
    zorv::test::LogCapture capture;
    initialize();
    // The whole list is compared, so a skipped, repeated or reordered step fails here even if the
    // final tables happen to be right.
    EXPECT_EQ(taggedMessages(capture.lines(), QStringLiteral("DatabaseManager")), chainLog(0));
    EXPECT_TRUE(manager().isInitialized());
    EXPECT_EQ(manager().schemaVersion(), 22);

    // Looked at from outside, through the sqlite3 tool, while the connection is open.
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("PRAGMA user_version")), QStringList{"22"});
    // Write-ahead mode is recorded in the file itself, which is why another process can see it.
    // The foreign_keys and synchronous settings below belong to one connection and have to be read
    // through rows().
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("PRAGMA journal_mode")), QStringList{"wal"});
    // Equality of the two sets works both ways: a table that some step created and a later one
    // should have dropped fails the test just like a missing one.
    EXPECT_EQ(objectNames(path(), "table"), keysOf(kSchema22));
    // The fixed counts also guard the expected maps: an entry dropped from both the steps and the
    // map would pass the comparisons by name, but not these.
    EXPECT_EQ(objectNames(path(), "table").size(), 19);
    EXPECT_EQ(objectNames(path(), "index").size(), 20);
    // Compares the definitions and not just the names. The page index is among the 20 although no
    // step creates it; opening the file adds it.
    EXPECT_EQ(indexDefinitions(path()), kIndexes22);
    for (const auto &[table, columns] : kSchema22)
        EXPECT_EQ(columnsOf(path(), table), columns) << table.toStdString();
    // The connection enforces foreign keys (no table declares one).
    EXPECT_EQ(rows(QStringLiteral("PRAGMA foreign_keys")).first().at(0).toInt(), 1);
    // Commits of the write-ahead log do not wait for the disk (NORMAL).
    EXPECT_EQ(rows(QStringLiteral("PRAGMA synchronous")).first().at(0).toInt(), 1);
}

// Once the file is open, its settings, version, steps and extra indexes go through without a
// turn of the calling thread (at a start it builds and paints the first screen): they were
// some 180 requests, each resumed on it.
TEST_F(AgentDatabaseTest, ANewFilesStepsRunWithoutATurnOfTheCallingThread) {
    // The call runs up to its first suspension and returns with the work unfinished. The task is
    // kept and finished further down, after the check that needs this thread to be idle.
    QCoro::Task<> init = manager().initialize(directory());
    // The opening itself comes back on a turn; the rest is asked for in that same turn.
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        // Until the opening has come back, db() throws StateError, so the exception stands for
        // "not yet". Another kind of exception is not caught and would end the test.
        try {
            manager().db();
            return true;
        } catch (const StateError &) {
            return false;
        }
    }, std::chrono::seconds(30)));
    // From here this thread takes no turn of its loop, as while it builds a window.
    QStringList version;
    // The deadline turns a hang into a failed comparison after 30 seconds. If the steps did need
    // this thread they could not advance here at all, and the loop would otherwise spin for ever.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (version != QStringList{"22"} && std::chrono::steady_clock::now() < until) {
        // A plain sleep blocks the thread without running its event loop. Waiting with waitUntil()
        // or run() here would hand out the very turns the test must withhold, and it would then
        // pass whatever the steps depend on.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A failed read gives "-1", which differs from "22", so the loop just tries again.
        version = QStringList{QString::number(storedVersion(path()))};
    }
    EXPECT_EQ(version, QStringList{"22"}) << "the steps waited for the calling thread";
    // Now the event loop may run again and the coroutine can finish on this thread. The task is
    // moved because a QCoro task cannot be copied, and the state checks below rely on it being
    // complete.
    zorv::test::run(std::move(init));
    EXPECT_TRUE(manager().isInitialized());
    EXPECT_EQ(manager().schemaVersion(), 22);
    // The page index is made after the steps and so is not covered by the version reaching 22 in
    // the loop; it is checked once the task has ended.
    EXPECT_EQ(indexDefinitions(path()), kIndexes22);
    EXPECT_EQ(rows(QStringLiteral("PRAGMA foreign_keys")).first().at(0).toInt(), 1);
    // The value 1 means that SQLite overwrites deleted content with zeros. It is a setting of the
    // connection, so it has to be asked through the manager.
    EXPECT_EQ(rows(QStringLiteral("PRAGMA secure_delete")).first().at(0).toInt(), 1);
    // The connection's log of conversation orders is there (a temporary table of its own).
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM temp.sqlite_master WHERE name = 'message_page_changes'"))
                  .first()
                  .at(0)
                  .toInt(),
              1);
}

// Inserts rows that name just the required columns and reads back what the table definitions fill
// in, then tries the two-column keys and the lack of foreign keys. A changed default alters the
// meaning of rows whose writers leave the column out.
TEST_F(AgentDatabaseTest, DefaultsKeysAndTheEmptyDeviceIdOfANewFile) {
    initialize();
    auto db = manager().db();
    zorv::test::run(db->execute(QStringLiteral("INSERT INTO sessions (employee_id, create_time, update_time) VALUES ('e', 1, 1)")));
    zorv::test::run(db->execute(QStringLiteral("INSERT INTO scheduled_tasks (uuid, name, create_time, update_time) VALUES ('t', 'n', 1, 1)")));
    zorv::test::run(db->execute(QStringLiteral("INSERT INTO device_configs (device_id, create_time, update_time) VALUES ('d', 1, 1)")));
    EXPECT_EQ(rows(QStringLiteral("SELECT title FROM sessions")).first().at(0).toText(), QStringLiteral("新对话"));
    const SqlRow task = rows(QStringLiteral("SELECT schedule_type, schedule_expression, repeat_type, task_type FROM scheduled_tasks")).first();
    // The values are compared as one list in the order of the SELECT, so the column order in the
    // statement and in the expectation must match.
    EXPECT_EQ(task.values(), (QList<SqlValue>{"interval", "PT1H", "recurring", "reminder"}));
    const SqlRow config = rows(QStringLiteral("SELECT device_info, env_vars FROM device_configs")).first();
    EXPECT_EQ(config.values(), (QList<SqlValue>{"{}", "{}"}));

    // '' is a device id of its own; a pair that exists already is refused.
    for (const char *table : {"sync_watermark", "session_summary"}) {
        // Both tables have the key (employee_id, device_id). For employee 'e' the ids '' and
        // 'dev-a' make two rows, and a second '' collides with the first. The empty string has to
        // be bound as text: as NULL, the first insert would already fail on NOT NULL.
        const QString insert = QStringLiteral("INSERT INTO %1 (employee_id, device_id, update_time) VALUES ('e', ?, 1)").arg(table);
        zorv::test::run(db->execute(insert, sqlArgs("")));
        zorv::test::run(db->execute(insert, sqlArgs("dev-a")));
        EXPECT_THROW(zorv::test::run(db->execute(insert, sqlArgs(""))), SqliteError) << table;
    }
    // No foreign keys: removing an employee leaves its rows.
    zorv::test::run(db->execute(QStringLiteral("INSERT INTO employees (uuid, name, create_time, update_time) VALUES ('e', 'E', 1, 1)")));
    // The message names employee 'e' but no table definition ties it to that row. Seq has no
    // default, so the insert must supply it.
    zorv::test::run(db->execute(QStringLiteral("INSERT INTO messages (uuid, employee_id, create_time, update_time, seq) VALUES ('m', 'e', 1, 1, 1)")));
    zorv::test::run(db->execute(QStringLiteral("DELETE FROM employees")));
    // Enforcement is switched on for this connection, so a foreign key added to messages later
    // would make the DELETE above fail or take the message along. Code that removes an employee
    // has to deal with the dependent rows itself.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM messages")).first().at(0).toInt(), 1);
}

// Managers are looked up by device id and handed out by reference, so the addresses tell whether
// two lookups met the same one. The state of one manager must not leak into another.
TEST_F(AgentDatabaseTest, OneManagerPerDeviceIdAndASecondInitializeDoesNothing) {
    EXPECT_EQ(&DatabaseManager::getInstance(deviceId()), &manager());
    DatabaseManager &other = DatabaseManager::getInstance(deviceId() + QStringLiteral("-b"));
    EXPECT_NE(&other, &manager());
    // A null id is accepted and has a manager of its own; it does not fall back to one that exists
    // already.
    DatabaseManager &empty = DatabaseManager::getInstance(QString());
    EXPECT_NE(&empty, &manager());

    // A try block is used in place of EXPECT_THROW because the text is checked too. FAIL() leaves
    // the test when nothing is thrown, and the message is compared byte for byte, so rewording it
    // in the manager breaks this test.
    try {
        manager().db();
        FAIL() << "db() of a manager that was never initialized";
    } catch (const StateError &e) {
        EXPECT_STREQ(e.what(), "DatabaseManager 未初始化，请先调用 initialize()。当前实例可能尚未执行初始化流程。");
    }
    initialize();
    // Created between the two calls, so it holds lines of the second one alone. Even the line with
    // the versions must be missing, which shows that the call returned before looking at the file.
    zorv::test::LogCapture capture;
    initialize();
    EXPECT_TRUE(capture.lines().isEmpty());
    // The sibling was looked up but never initialized, and opening this manager must not have
    // marked it as open.
    EXPECT_FALSE(other.isInitialized());
}

// The program's close waits for an opening under way and closes what it opened: no handle is left
// open behind it (the write-ahead log is folded into the file and removed), and the next
// initialize opens the file again. Before, the opening ended after the close, open and in use.
TEST_F(AgentDatabaseTest, TheCloseWaitsForAnOpeningUnderWayAndClosesItToo) {
    // The call comes back at its first suspension with the opening still pending. That is the
    // state the close has to meet.
    QCoro::Task<> opening = manager().initialize(directory());
    // Without this check the test could pass for nothing: had the opening finished at once, the
    // close below would be an ordinary close of an open file.
    ASSERT_FALSE(manager().isInitialized()) << "the opening was to be under way";
    // Closes the managers of the whole process, not just this one, and runs until the close is
    // complete. The opening has to be settled within this call.
    zorv::test::run(DatabaseManager::closeAll());
    // The task is still awaited after the close, so an exception from the interrupted opening
    // would surface here and not be lost with the task.
    zorv::test::run(std::move(opening));
    EXPECT_FALSE(manager().isInitialized());
    EXPECT_THROW(manager().db(), StateError);
    // SQLite folds in and removes the -wal file when the last connection closes, so a leftover
    // file points to an open handle. Check this before the tool is used: its own connection
    // creates and removes that file as well.
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral("-wal"))) << "a handle was left open";
    // Version 22 shows that the close let the steps run to their end and did not cut them off part
    // way.
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("PRAGMA user_version")), QStringList{QStringLiteral("22")});
    initialize();
    // A closed manager can be used again: after the close a new initialize() opens the file anew
    // instead of being taken for a second call. The query below proves that the new connection
    // works.
    EXPECT_TRUE(manager().db()->isOpen());
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM employees")).first().at(0).toInt(), 0);
}

// Covers a file exactly at the target and one from a later program. Both are opened as they are,
// with neither steps nor a lowering of the version.
TEST_F(AgentDatabaseTest, FilesAt22And30RunNoStep) {
    for (const int version : {22, 30}) {
        SCOPED_TRACE(version);
        QTemporaryDir dir;
        const QString file = QDir(dir.path()).filePath(QStringLiteral("zorvpilot.db"));
        // The file gets a version number and nothing else. The empty schema makes any step that
        // ran by mistake visible as a table.
        runOnFile(file, {QStringLiteral("PRAGMA user_version = %1").arg(version)});
        // Each round takes a manager of its own. With a shared one, the second initialize() would
        // do nothing and version 30 would go untested.
        DatabaseManager &m = DatabaseManager::getInstance(uniqueDeviceId());
        zorv::test::LogCapture capture;
        zorv::test::run(m.initialize(dir.path()));
        EXPECT_EQ(taggedMessages(capture.lines(), QStringLiteral("DatabaseManager")),
                  QStringList{QStringLiteral("当前数据库版本: %1, 目标版本: 22").arg(version)});
        EXPECT_TRUE(m.isInitialized());
        // Reports the number stored in the file, so it can be above the target: 30 stays 30.
        EXPECT_EQ(m.schemaVersion(), version);
        // Nothing was created: the file holds no table at all.
        EXPECT_TRUE(objectNames(file, "table").isEmpty());
        // Opening would normally add the page index on messages. This file has no such table, and
        // the opening must still succeed and leave the version alone.
        EXPECT_EQ(sqliteTool(file, QStringLiteral("PRAGMA user_version")), QStringList{QString::number(version)});
        EXPECT_EQ(sqliteTool(file, QStringLiteral("PRAGMA journal_mode")), QStringList{"wal"});
    }
}

// A file written at version 2: messages without sequence numbers and with json_data,
// watermarks without device ids, skills without the later columns.
TEST_F(AgentDatabaseTest, FileAtVersion2NumbersMessagesByCreateTimeThenUuid) {
    // The version is written last; at 2, initialize() starts with step 3. The tables are spelled
    // out in their old shape and the message rows are given out of order, so numbering by order of
    // insertion would be caught.
    runOnFile(path(), {
        QStringLiteral("CREATE TABLE employees (uuid TEXT PRIMARY KEY, name TEXT NOT NULL, avatar TEXT, role TEXT DEFAULT 'assistant', status TEXT DEFAULT 'active', description TEXT, system_prompt TEXT, provider TEXT, model TEXT, api_key TEXT, api_base_url TEXT, model_config TEXT, project_uuid TEXT, project_name TEXT, project_context TEXT, work_path TEXT, enable_tools INTEGER DEFAULT 1, enable_mcp INTEGER DEFAULT 0, mcp_config TEXT, permission_config TEXT, device_id TEXT, current_device_id TEXT, auto_approve INTEGER DEFAULT 0, sort_order INTEGER DEFAULT 0, is_pinned INTEGER DEFAULT 0, deleted INTEGER DEFAULT 0, deleted_time INTEGER, create_time INTEGER NOT NULL, update_time INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE sessions (employee_id TEXT PRIMARY KEY, config TEXT NOT NULL DEFAULT '{}', title TEXT DEFAULT '新对话', is_archived INTEGER DEFAULT 0, is_pinned INTEGER DEFAULT 0, deleted INTEGER DEFAULT 0, delete_time INTEGER, create_time INTEGER NOT NULL, update_time INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE messages (uuid TEXT PRIMARY KEY, employee_id TEXT NOT NULL, role TEXT DEFAULT 'user', type TEXT DEFAULT 'text', content TEXT, tool_call_id TEXT, tool_name TEXT, tool_arguments TEXT, tool_result TEXT, tool_calls TEXT, processing_status TEXT DEFAULT 'none', processing_error TEXT, input_tokens INTEGER, output_tokens INTEGER, is_read INTEGER DEFAULT 0, deleted INTEGER DEFAULT 0, create_time INTEGER NOT NULL, update_time INTEGER NOT NULL, json_data TEXT)"),
        QStringLiteral("CREATE INDEX idx_messages_employee ON messages(employee_id, create_time)"),
        QStringLiteral("CREATE TABLE skills (uuid TEXT PRIMARY KEY, employee_id TEXT NOT NULL, name TEXT NOT NULL, description TEXT, skill_type TEXT DEFAULT 'mcp', config TEXT, enabled INTEGER DEFAULT 1, sort_order INTEGER DEFAULT 0, deleted INTEGER DEFAULT 0, create_time INTEGER NOT NULL, update_time INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE device_configs (device_id TEXT PRIMARY KEY, device_info TEXT NOT NULL DEFAULT '{}', env_vars TEXT NOT NULL DEFAULT '{}', create_time INTEGER NOT NULL, update_time INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE scheduled_tasks (uuid TEXT PRIMARY KEY, employee_id TEXT, name TEXT NOT NULL, description TEXT, schedule_type TEXT DEFAULT 'interval', schedule_expression TEXT DEFAULT 'PT1H', repeat_type TEXT DEFAULT 'recurring', task_config TEXT, task_type TEXT DEFAULT 'reminder', enabled INTEGER DEFAULT 1, deleted INTEGER DEFAULT 0, start_at INTEGER, end_at INTEGER, last_executed_at INTEGER, next_execution_at INTEGER, last_execution_result TEXT, last_execution_error TEXT, consecutive_failures INTEGER DEFAULT 0, max_consecutive_failures INTEGER DEFAULT 5, sort_order INTEGER DEFAULT 0, create_time INTEGER NOT NULL, update_time INTEGER NOT NULL, created_by_device_id TEXT)"),
        QStringLiteral("CREATE TABLE sync_watermark (employee_id TEXT PRIMARY KEY, last_seq INTEGER NOT NULL DEFAULT 0, update_time INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX idx_employees_device ON employees(device_id)"),
        QStringLiteral("CREATE INDEX idx_scheduled_tasks_employee ON scheduled_tasks(employee_id)"),
        // Equal times are ordered by uuid; the rows are inserted out of order.
        QStringLiteral("INSERT INTO messages (uuid, employee_id, role, content, is_read, create_time, update_time, json_data) VALUES "
                       "('m-d', 'e1', 'assistant', '最后 🎉', 0, 200, 200, '{}'), ('m-b', 'e1', 'user', 'b', 1, 100, 100, '{}'), "
                       "('m-a', 'e1', 'assistant', 'a', 0, 100, 100, NULL), ('m-c', 'e2', 'user', 'c', 0, 50, 50, NULL)"),
        QStringLiteral("INSERT INTO skills (uuid, employee_id, name, create_time, update_time) VALUES ('s1', 'e1', 'files', 1, 1)"),
        QStringLiteral("INSERT INTO sync_watermark (employee_id, last_seq, update_time) VALUES ('e1', 7, 9)"),
        QStringLiteral("PRAGMA user_version = 2"),
    });
    // The rows also feed the summary check at the end. For e1 the unread assistant messages m-a
    // and m-d count 2, while m-b is a read message of the user. For e2 the unread m-c comes from
    // the user and counts 0.
    zorv::test::LogCapture capture;
    initialize();
    EXPECT_EQ(taggedMessages(capture.lines(), QStringLiteral("DatabaseManager")), chainLog(2));
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("PRAGMA user_version")), QStringList{"22"});

    // One sequence runs over the whole table and not per employee. The message of e2 at time 50
    // comes first with 1, then m-a and m-b tie at 100 and are ordered by uuid as 2 and 3, and m-d
    // at 200 gets 4.
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("SELECT uuid, seq FROM messages ORDER BY seq")),
              (QStringList{"m-c|1", "m-a|2", "m-b|3", "m-d|4"}));
    // The same tables and indexes as a new file.
    EXPECT_EQ(objectNames(path(), "table"), keysOf(kSchema22));
    // Names and definitions must match those of a new file even though the columns of some tables
    // stand in another order. Code that reads by position in SELECT * would therefore differ
    // between new and upgraded files.
    EXPECT_EQ(indexDefinitions(path()), kIndexes22);
    // Columns added by ALTER stand at the end with the ALTER statement's constraints.
    QStringList messages = kSchema22.at("messages");
    // Takes the two late columns out of the list for a new file and appends them again at its end.
    // What remains ends with seq and has no json_data, so the upgrade must also have got rid of
    // the old column.
    messages.removeAll(QStringLiteral("device_id TEXT NOT NULL DEFAULT ''"));
    messages.removeAll(QStringLiteral("metadata TEXT"));
    // On an upgraded file messages.device_id lacks NOT NULL, unlike in a new one. The table itself
    // therefore does not keep a NULL device id out, and queries cannot rely on that.
    messages << QStringLiteral("device_id TEXT DEFAULT ''") << QStringLiteral("metadata TEXT");
    EXPECT_EQ(columnsOf(path(), QStringLiteral("messages")), messages);
    // For skills the difference is the other way round: the upgraded column is NOT NULL, while a
    // new file allows NULL. Code that writes skills has to give a device id that suits both.
    EXPECT_EQ(columnsOf(path(), QStringLiteral("skills")),
              (QStringList{"uuid TEXT PK1", "employee_id TEXT NOT NULL", "name TEXT NOT NULL", "description TEXT",
                           "skill_type TEXT DEFAULT 'mcp'", "config TEXT", "enabled INTEGER DEFAULT 1",
                           "sort_order INTEGER DEFAULT 0", "deleted INTEGER DEFAULT 0", "create_time INTEGER NOT NULL",
                           "update_time INTEGER NOT NULL", "device_id TEXT NOT NULL DEFAULT ''", "delete_time INTEGER",
                           "global_skill_id TEXT", "origin_name TEXT"}));
    // This table must equal a new one column for column. A primary key cannot be widened by ALTER
    // TABLE in SQLite, so it has to be rebuilt with its rows copied over.
    EXPECT_EQ(columnsOf(path(), QStringLiteral("sync_watermark")), kSchema22.at("sync_watermark"));
    // The quote() calls keep '' and NULL apart, which the tool would both print as nothing. The
    // old watermark 7 and its time 9 must survive the change of the key, or the position of the
    // sync would be lost.
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("SELECT employee_id, quote(device_id), last_seq, quote(clear_seq), update_time FROM sync_watermark")),
              QStringList{"e1|''|7|NULL|9"});
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("SELECT uuid, quote(device_id) FROM skills")), QStringList{"s1|''"});
    // Step 9 summed up the messages present.
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("SELECT employee_id, device_id, unread_count, last_msg_id, last_msg_content, last_msg_time, last_msg_seq FROM session_summary ORDER BY employee_id")),
              (QStringList{"e1||2|m-d|最后 🎉|200|4", "e2||0|m-c|c|50|1"}));
}

// A file at version 1 whose employees still carry their space ids.
TEST_F(AgentDatabaseTest, FileAtVersion1MovesEmployeesFromSpaceIdsToDeviceIds) {
    // Four employees cover the cases of the move: a space id with a NULL device id, with an empty
    // one, with one already set, and neither of the two.
    runOnFile(path(), {
        QStringLiteral("CREATE TABLE employees (uuid TEXT PRIMARY KEY, name TEXT NOT NULL, avatar TEXT, role TEXT DEFAULT 'assistant', status TEXT DEFAULT 'active', description TEXT, system_prompt TEXT, provider TEXT, model TEXT, api_key TEXT, api_base_url TEXT, model_config TEXT, project_uuid TEXT, project_name TEXT, project_context TEXT, work_path TEXT, enable_tools INTEGER DEFAULT 1, enable_mcp INTEGER DEFAULT 0, mcp_config TEXT, permission_config TEXT, space_id TEXT, device_id TEXT, current_device_id TEXT, auto_approve INTEGER DEFAULT 0, sort_order INTEGER DEFAULT 0, is_pinned INTEGER DEFAULT 0, deleted INTEGER DEFAULT 0, deleted_time INTEGER, create_time INTEGER NOT NULL, update_time INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX idx_employees_space ON employees(space_id)"),
        QStringLiteral("INSERT INTO employees (uuid, name, space_id, device_id, create_time, update_time) VALUES "
                       "('a', 'A', 'space-1', NULL, 1, 2), ('b', 'B', 'space-2', '', 1, 2), ('c', 'C', 'space-3', 'dev-c', 1, 2), ('d', 'D', NULL, NULL, 1, 2)"),
        QStringLiteral("PRAGMA user_version = 1"),
    });
    // These tables already have their later columns, such as device_id, metadata and seq on
    // messages, although the version says 1. Steps that add such a column must accept finding it
    // there.
    runOnFile(path(), {
        QStringLiteral("CREATE TABLE sessions (employee_id TEXT PRIMARY KEY, config TEXT NOT NULL DEFAULT '{}', title TEXT DEFAULT '新对话', is_archived INTEGER DEFAULT 0, is_pinned INTEGER DEFAULT 0, deleted INTEGER DEFAULT 0, delete_time INTEGER, create_time INTEGER NOT NULL, update_time INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE messages (uuid TEXT PRIMARY KEY, employee_id TEXT NOT NULL, device_id TEXT NOT NULL DEFAULT '', role TEXT DEFAULT 'user', type TEXT DEFAULT 'text', content TEXT, tool_call_id TEXT, tool_name TEXT, tool_arguments TEXT, tool_result TEXT, tool_calls TEXT, processing_status TEXT DEFAULT 'none', processing_error TEXT, input_tokens INTEGER, output_tokens INTEGER, is_read INTEGER DEFAULT 0, metadata TEXT, deleted INTEGER DEFAULT 0, create_time INTEGER NOT NULL, update_time INTEGER NOT NULL, seq INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE skills (uuid TEXT PRIMARY KEY, employee_id TEXT NOT NULL, device_id TEXT DEFAULT '', name TEXT NOT NULL, description TEXT, skill_type TEXT DEFAULT 'mcp', config TEXT, global_skill_id TEXT, origin_name TEXT, enabled INTEGER DEFAULT 1, sort_order INTEGER DEFAULT 0, deleted INTEGER DEFAULT 0, delete_time INTEGER, create_time INTEGER NOT NULL, update_time INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE device_configs (device_id TEXT PRIMARY KEY, device_info TEXT NOT NULL DEFAULT '{}', env_vars TEXT NOT NULL DEFAULT '{}', create_time INTEGER NOT NULL, update_time INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE scheduled_tasks (uuid TEXT PRIMARY KEY, employee_id TEXT, name TEXT NOT NULL, description TEXT, schedule_type TEXT DEFAULT 'interval', schedule_expression TEXT DEFAULT 'PT1H', repeat_type TEXT DEFAULT 'recurring', task_config TEXT, task_type TEXT DEFAULT 'reminder', enabled INTEGER DEFAULT 1, deleted INTEGER DEFAULT 0, start_at INTEGER, end_at INTEGER, last_executed_at INTEGER, next_execution_at INTEGER, last_execution_result TEXT, last_execution_error TEXT, consecutive_failures INTEGER DEFAULT 0, max_consecutive_failures INTEGER DEFAULT 5, sort_order INTEGER DEFAULT 0, create_time INTEGER NOT NULL, update_time INTEGER NOT NULL, created_by_device_id TEXT)"),
        QStringLiteral("CREATE INDEX idx_scheduled_tasks_employee ON scheduled_tasks(employee_id)"),
    });
    initialize();
    // An exact match also means that space_id is gone. It stood just before device_id, so the
    // remaining columns keep the order of a new file.
    EXPECT_EQ(columnsOf(path(), QStringLiteral("employees")), kSchema22.at("employees"));
    // The space id fills in where the device id was NULL or empty (a and b). An existing device id
    // wins, so c keeps 'dev-c' and 'space-3' is dropped. With neither, d stays NULL and does not
    // become ''.
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("SELECT uuid, quote(device_id) FROM employees ORDER BY uuid")),
              (QStringList{"a|'space-1'", "b|'space-2'", "c|'dev-c'", "d|NULL"}));
    EXPECT_EQ(objectNames(path(), "table"), keysOf(kSchema22));
    // The old index idx_employees_space is not in the expected map, so it must have gone together
    // with its column.
    EXPECT_EQ(indexDefinitions(path()), kIndexes22);
}

// A file at version 8: step 9 builds the summaries from the messages present.
TEST_F(AgentDatabaseTest, FileAtVersion8SummarisesEachConversationFromItsMessages) {
    // The rows aim at the rules of the summary. For e1 on dev-a, u1 is from the user, a2 is read
    // and a3 is deleted, which leaves a1 as the one unread message. The last message is a2 at time
    // 30, because the later a3 does not count.
    buildFileAtVersion(path(), 8, {
        QStringLiteral("INSERT INTO messages (uuid, employee_id, device_id, role, content, is_read, deleted, create_time, update_time, seq) VALUES "
                       "('u1', 'e1', 'dev-a', 'user', 'hi', 0, 0, 10, 10, 1),"
                       "('a1', 'e1', 'dev-a', 'assistant', 'unread', 0, 0, 20, 20, 2),"
                       "('a2', 'e1', 'dev-a', 'assistant', 'read', 1, 0, 30, 30, 3),"
                       "('a3', 'e1', 'dev-a', 'assistant', 'gone', 0, 1, 40, 40, 4),"
                       "('b1', 'e1', '', 'assistant', 'other device', 0, 0, 5, 5, 1),"
                       "('x1', 'e2', 'dev-a', 'assistant', 'deleted', 0, 1, 7, 7, 1)"),
    });
    zorv::test::LogCapture capture;
    initialize();
    EXPECT_EQ(taggedMessages(capture.lines(), QStringLiteral("DatabaseManager")), chainLog(8));
    // Three rows are expected, one per pair of employee and device. The pair of e2 has nothing but
    // a deleted message and still gets a row, with 0 unread and NULLs for the last message. The
    // update time is checked for being positive and not for a value.
    EXPECT_EQ(sqliteTool(path(), QStringLiteral(
                                     "SELECT employee_id, quote(device_id), unread_count, quote(last_msg_id), quote(last_msg_role), "
                                     "quote(last_msg_content), quote(last_msg_time), quote(last_msg_seq), update_time > 0 "
                                     "FROM session_summary ORDER BY employee_id, device_id")),
              (QStringList{"e1|''|1|'b1'|'assistant'|'other device'|5|1|1",
                           "e1|'dev-a'|1|'a2'|'assistant'|'read'|30|3|1",
                           "e2|'dev-a'|0|NULL|NULL|NULL|NULL|NULL|1"}));
    // Step 9 is not the last word on this table: by version 22 it must also have the four pending
    // columns, in the same places as in a new file.
    EXPECT_EQ(columnsOf(path(), QStringLiteral("session_summary")), kSchema22.at("session_summary"));
}

// A file at version 12: to-do groups become topics, spec items lose their groups.
TEST_F(AgentDatabaseTest, FileAtVersion12TurnsGroupsIntoTopics) {
    // The groups cover mixed work, all live items done, no items at all, and a deleted group.
    // Among the items there are a deleted one (i4), one without a group (i5) and one in the
    // deleted group (i6).
    buildFileAtVersion(path(), 12, {
        QStringLiteral("INSERT INTO todo_groups (id, employee_id, name, sort_order, deleted, create_time, update_time) VALUES "
                       "('g-work', 'e1', '工作', 1, 0, 1, 2), ('g-done', 'e1', 'done', 2, 0, 1, 2), "
                       "('g-empty', 'e1', 'empty', 3, 0, 1, 2), ('g-old', 'e1', 'old', 4, 1, 1, 2)"),
        QStringLiteral("INSERT INTO todo_items (id, employee_id, group_id, content, status, sort_order, deleted, create_time, update_time, completed_at) VALUES "
                       "('i1', 'e1', 'g-work', 'write', 'in_progress', 0, 0, 1, 2, NULL),"
                       "('i2', 'e1', 'g-work', 'test', 'completed', 1, 0, 1, 2, 5),"
                       "('i3', 'e1', 'g-done', 'ship', 'completed', 0, 0, 1, 2, 6),"
                       "('i4', 'e1', 'g-done', 'dropped', 'pending', 1, 1, 1, 2, NULL),"
                       "('i5', 'e1', NULL, 'loose', 'pending', 0, 0, 1, 2, NULL),"
                       "('i6', 'e1', 'g-old', 'in old', 'pending', 0, 0, 1, 2, NULL)"),
        QStringLiteral("INSERT INTO spec_groups (id, employee_id, name, create_time, update_time) VALUES ('sg', 'e1', 'g', 1, 1)"),
        QStringLiteral("INSERT INTO spec_items (id, employee_id, group_id, title, content, status, priority, tags, sort_order, deleted, create_time, update_time) VALUES "
                       "('s1', 'e1', 'sg', 'Spec', 'body', 'done', 'high', 'a,b', 3, 0, 1, 2)"),
    });
    initialize();
    // A topic's status comes from its live items. g-work has one in progress and one completed, so
    // it is in_progress. In g-done the pending i4 is deleted, which leaves i3 and gives completed
    // with a time. g-empty has none and is pending. The deleted g-old gets no topic, so the
    // topic_id of i6 below points to no row.
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("SELECT id, title, description, status, completed_at IS NOT NULL, sort_order FROM todo_topics ORDER BY id")),
              (QStringList{"g-done|done||completed|1|2", "g-empty|empty||pending|0|3", "g-work|工作||in_progress|0|1"}));
    // Deleted items and items without a group stay behind; a live item of a deleted
    // group is carried over with its group's id.
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("SELECT id, topic_id, title, content, status, quote(completed_at) FROM todo_task_items ORDER BY id")),
              (QStringList{"i1|g-work|write||in_progress|NULL", "i2|g-work|test||completed|5", "i3|g-done|ship||completed|6",
                           "i6|g-old|in old||pending|NULL"}));
    // The spec row keeps its id and its values; what it loses is the link to group 'sg'. The
    // expected status 'done' shows that values are copied as they are and not mapped to the new
    // default.
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("SELECT id, title, content, status, priority, tags, sort_order FROM spec_items")),
              QStringList{"s1|Spec|body|done|high|a,b|3"});
    EXPECT_EQ(objectNames(path(), "table"), keysOf(kSchema22));
    EXPECT_EQ(indexDefinitions(path()), kIndexes22);
    for (const char *table : {"todo_topics", "todo_task_items", "spec_items"})
        EXPECT_EQ(columnsOf(path(), QString::fromLatin1(table)), kSchema22.at(QString::fromLatin1(table))) << table;
}

// Step 13 fails half-way (the to-do items lack a column it copies): the file stays at
// version 12 exactly as it was, and the next initialize runs steps 13 to 22.
TEST_F(AgentDatabaseTest, AFailingStepLeavesTheFileAtTheLastStepAndTheNextInitializeResumes) {
    // The missing column makes step 13 fail when it copies the items. The group and spec rows are
    // there so that a step which is undone incompletely has something to lose.
    buildFileAtVersion(path(), 12, {
        QStringLiteral("INSERT INTO todo_groups (id, employee_id, name, create_time, update_time) VALUES ('g', 'e1', 'G', 1, 1)"),
        QStringLiteral("INSERT INTO spec_items (id, employee_id, group_id, title, create_time, update_time) VALUES ('s', 'e1', 'sg', 'S', 1, 1)"),
        QStringLiteral("ALTER TABLE todo_items DROP COLUMN completed_at"),
        QStringLiteral("INSERT INTO todo_items (id, employee_id, group_id, content, create_time, update_time) VALUES ('i', 'e1', 'g', 'item', 1, 1)"),
    });
    // Taken before the first attempt, as the state the failed step must restore. The version 12
    // tables are not described by kSchema22, so the file itself is the reference.
    const QSet<QString> tablesBefore = objectNames(path(), "table");
    const std::map<QString, QString> indexesBefore = indexDefinitions(path());

    {
        // This capture lives in a block of its own, so that the one for the second attempt is
        // separate from it.
        zorv::test::LogCapture capture;
        EXPECT_THROW(initialize(), SqliteError);
        const QStringList log = taggedMessages(capture.lines(), QStringLiteral("DatabaseManager"));
        // An assertion and not an expectation, because the lines below index into the list.
        // Exactly three lines also means that step 14 was not tried after the failure of step 13.
        ASSERT_EQ(log.size(), 3) << log.join(u'\n').toStdString();
        EXPECT_EQ(log[0], QStringLiteral("当前数据库版本: 12, 目标版本: 22"));
        EXPECT_EQ(log[1], QStringLiteral("迁移到版本 13 ..."));
        // What follows the prefix is the text of the error, so just the prefix is fixed. The
        // column name is looked for separately, to be sure the step failed for the reason planned
        // here and not for another one.
        EXPECT_TRUE(log[2].startsWith(QStringLiteral("迁移到版本 13 失败: "))) << log[2].toStdString();
        EXPECT_TRUE(log[2].contains(QStringLiteral("completed_at"))) << log[2].toStdString();
    }
    EXPECT_FALSE(manager().isInitialized());
    // After a failed upgrade the manager must not hand out a connection, since callers would then
    // work on tables of version 12 with queries meant for 22.
    EXPECT_THROW(manager().db(), StateError);
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("PRAGMA user_version")), QStringList{"12"});
    // Table changes are transactional in SQLite, so whatever the step created or dropped before
    // the error has to be undone by the rollback, along with its version number.
    EXPECT_EQ(objectNames(path(), "table"), tablesBefore);
    EXPECT_EQ(indexDefinitions(path()), indexesBefore);
    EXPECT_EQ(columnsOf(path(), QStringLiteral("spec_items")).first(), QStringLiteral("id TEXT PK1"));
    // The old group_id column shows that spec_items was not left in its new form, which a
    // comparison of table names could not reveal.
    EXPECT_TRUE(columnsOf(path(), QStringLiteral("spec_items")).contains(QStringLiteral("group_id TEXT")));

    // Removes the cause of the failure from outside the manager. The column comes back with NULL
    // in the existing item, which is a valid value for the step to copy.
    runOnFile(path(), {QStringLiteral("ALTER TABLE todo_items ADD COLUMN completed_at INTEGER")});
    zorv::test::LogCapture capture;
    initialize();
    // The second run starts from 12 again and repeats step 13 from its beginning, giving the same
    // 21 lines as an upgrade that never failed.
    EXPECT_EQ(taggedMessages(capture.lines(), QStringLiteral("DatabaseManager")), chainLog(12));
    EXPECT_TRUE(manager().isInitialized());
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("PRAGMA user_version")), QStringList{"22"});
    // A single row shows that the item survived the first attempt and was copied once, not twice.
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("SELECT id, topic_id FROM todo_task_items")), QStringList{"i|g"});
    EXPECT_EQ(objectNames(path(), "table"), keysOf(kSchema22));
}

// Damages the summary table of an open, current file and lets ensurePendingColumns() mend it.
// Since the version is already 22, no step would run to do this.
TEST_F(AgentDatabaseTest, PendingColumnsAreRepairedOnTheOpenConnection) {
    initialize();
    auto db = manager().db();
    zorv::test::run(db->execute(QStringLiteral("DROP INDEX idx_summary_pending_permission")));
    // This index must go before its column, because SQLite refuses to drop a column that an index
    // uses. The index dropped above is on a column that stays; it tests that an index is restored
    // even when its column was never missing.
    zorv::test::run(db->execute(QStringLiteral("DROP INDEX idx_summary_pending_confirm")));
    zorv::test::run(db->execute(QStringLiteral("ALTER TABLE session_summary DROP COLUMN pending_confirm")));
    zorv::test::run(db->execute(QStringLiteral("ALTER TABLE session_summary DROP COLUMN pending_permission_time")));
    zorv::test::run(SessionSummarySchema::ensurePendingColumns(*db));
    // Columns added again stand at the end of the table, so the expected list moves the two there.
    // pending_confirm comes before pending_permission_time, which fixes the order in which the
    // repair adds them.
    QStringList expected = kSchema22.at("session_summary");
    expected.removeAll(QStringLiteral("pending_confirm TEXT"));
    expected.removeAll(QStringLiteral("pending_permission_time INTEGER"));
    expected << QStringLiteral("pending_confirm TEXT") << QStringLiteral("pending_permission_time INTEGER");
    EXPECT_EQ(columnsOf(path(), QStringLiteral("session_summary")), expected);
    EXPECT_EQ(indexDefinitions(path()), kIndexes22);
    // With every column present it only (re)creates the indexes.
    zorv::test::run(SessionSummarySchema::ensurePendingColumns(*db));
    // Adding a column that exists is an error in SQLite, so the second call has to look before it
    // alters. The unchanged list shows that it added nothing.
    EXPECT_EQ(columnsOf(path(), QStringLiteral("session_summary")), expected);
}

// A file an earlier version left at 22 gets the page index on open, keeps its version
// and reads the same pages as walking the whole order.
TEST_F(AgentDatabaseTest, AFileAt22GetsThePageIndexOnOpenAndReadsTheSamePages) {
    // Makes 3000 rows in which pairs share a create_time, since i / 2 is an integer division.
    // Within a pair the odd row has the lower seq: i = 0 gets 2 and i = 1 gets 1, so row 0001
    // comes before 0000. Ordering by time and uuid alone would thus be wrong. Each 97th row is
    // deleted, 31 in all, which leaves 2969 live ones.
    const QString rowsOf = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
        "INSERT INTO messages (uuid, employee_id, device_id, create_time, update_time, seq, deleted) "
        "SELECT printf('%1%04d', i), '%2', '%3', 100000 + i / 2, 0, CASE WHEN i % 2 THEN i ELSE i + 2 END, "
        "i % 97 = 0 FROM n");
    // Only the 'p' rows belong to the conversation that is read. The 'o' rows share its device and
    // the 'x' rows its employee, with the same times, so a read that forgets one of the two
    // conditions returns foreign ids.
    buildFileAtVersion(path(), 22,
                       {rowsOf.arg(QStringLiteral("p"), QStringLiteral("e1"), deviceId()),
                        rowsOf.arg(QStringLiteral("o"), QStringLiteral("e2"), deviceId()),
                        rowsOf.arg(QStringLiteral("x"), QStringLiteral("e1"), QStringLiteral("peer"))});
    // The steps alone do not make this index. If one of them did, the rest of the test would no
    // longer show that opening the file adds it.
    ASSERT_FALSE(indexDefinitions(path()).contains(QStringLiteral("idx_messages_page")));
    const QString walk = QStringLiteral("SELECT uuid FROM messages WHERE employee_id = 'e1' AND device_id = '%1' "
                                        "AND deleted = 0 ORDER BY create_time ASC, seq ASC, uuid ASC LIMIT %2 OFFSET %3");
    // Each pair is limit and offset. With 2969 live rows, the read at 2950 gets just 19 of its 200
    // and the one at 2967 the last row but one. The offsets jump back and forth, so a read may
    // start on either side of rows remembered earlier.
    const std::pair<int, int> reads[] = {{200, 2600}, {200, 1200}, {150, 1000}, {200, 2950}, {200, 50}, {1, 2967}};
    std::vector<QStringList> walked;
    // The reference pages are read by the tool before the index exists, so they come from sorting
    // the rows and cannot share a mistake with the index or the store.
    for (const auto &[limit, offset] : reads)
        walked.push_back(sqliteTool(path(), walk.arg(deviceId()).arg(limit).arg(offset)));

    zorv::test::LogCapture capture;
    initialize();
    // Just the line with the versions is logged: the index is added without a step, and the
    // version therefore stays 22.
    EXPECT_EQ(taggedMessages(capture.lines(), QStringLiteral("DatabaseManager")),
              QStringList{QStringLiteral("当前数据库版本: 22, 目标版本: 22")});
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("PRAGMA user_version")), QStringList{"22"});
    EXPECT_EQ(indexDefinitions(path()), kIndexes22);

    // The page read and the reads from a known row seek in the index, with no sort.
    const QString live = QStringLiteral("SELECT * FROM messages WHERE employee_id = ? AND device_id = ? AND deleted = 0");
    // Two values for the two placeholders of the live query. Its deleted = 0 is written out and
    // not bound, because the index covers live rows alone and SQLite uses it when the query
    // plainly states the same condition.
    const SqlArgs conversation = sqlArgs(QStringLiteral("e1"), deviceId());
    // Seven values in placeholder order: employee, device, the time twice, seq twice, and the
    // uuid. They need not match an existing row, because the statements are planned and not run.
    const SqlArgs fromRow = sqlArgs(QStringLiteral("e1"), deviceId(), 100500, 100500, 7, 7, QStringLiteral("p"));
    // The plain bound on create_time in the second and third query adds nothing to the result, but
    // gives the index a range to start from, which the OR group cannot. The third runs in
    // descending order, so the same index has to serve when read backwards.
    const std::pair<QString, SqlArgs> plans[] = {
        {live + QStringLiteral(" ORDER BY create_time ASC, seq ASC, uuid ASC LIMIT 200 OFFSET 2600"), conversation},
        {live + QStringLiteral(" AND create_time >= ? AND (create_time > ? OR seq > ? OR (seq = ? AND uuid >= ?))"
                               " ORDER BY create_time ASC, seq ASC, uuid ASC LIMIT 200"),
         fromRow},
        {live + QStringLiteral(" AND create_time <= ? AND (create_time < ? OR seq < ? OR (seq = ? AND (uuid < ? OR "
                               "uuid IS NULL))) ORDER BY create_time DESC, seq DESC, uuid DESC LIMIT 200"),
         fromRow}};
    for (const auto &[sql, args] : plans) {
        QStringList plan;
        for (const SqlRow &row : rows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, args))
            plan.append(row.value(QStringLiteral("detail")).toText());
        // A plan can have several rows, so their details are joined and searched as one text.
        const QString joined = plan.join(u';');
        EXPECT_TRUE(joined.contains(QStringLiteral("USING INDEX idx_messages_page"))) << joined.toStdString();
        // SQLite reports a temporary B-tree when it has to sort. Its absence means that the index
        // already delivers the rows in the order asked for, so a page does not cost a sort of the
        // whole conversation.
        EXPECT_FALSE(joined.contains(QStringLiteral("TEMP B-TREE"))) << joined.toStdString();
    }

    // Each read twice: the second starts from the rows the first remembered.
    MessageStore store(manager());
    // The reads must be made in the same order in both passes, because what the store remembers
    // depends on the ones before. The pass number in the failure text tells a wrong first read
    // from a wrong reuse.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < std::size(reads); ++i) {
            QStringList ids;
            for (const ChatMessage &m :
                 zorv::test::run(store.getMessages(deviceId(), QStringLiteral("e1"), reads[i].first, reads[i].second)))
                ids.append(m.id);
            // The ids are compared as ordered lists, so a swapped pair with equal times fails too.
            // walked[i] belongs to reads[i], as both were filled in the same order.
            EXPECT_EQ(ids, walked[i]) << pass << " " << reads[i].first << "@" << reads[i].second;
        }

    // A second open finds the index and leaves the file as it is.
    DatabaseManager &again = DatabaseManager::getInstance(uniqueDeviceId());
    // A new device id gives a manager that is not yet initialized, while the same directory leads
    // it to the same file. The first manager still has that file open, so this is a second
    // connection beside it.
    zorv::test::run(again.initialize(directory()));
    EXPECT_EQ(indexDefinitions(path()), kIndexes22);
}
