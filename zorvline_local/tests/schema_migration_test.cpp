/*
 * Checks that a database file ends up with the same layout whether it is made new or brought up
 * from an older version. buildFixture leaves a file as an earlier version had it,
 * LocalDatabase::getInstance creates or upgrades, and the sqlite3 command-line tool then reads the
 * file through a connection of its own, so the checks see what is on disk. Other tests cover steps
 * that fail or are put off, and how openings and closes of a shared handle overlap. LocalDatabase
 * keeps its handle between calls, so TearDown closes it, and several tests close it themselves
 * before they open the same file again.
 */
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_zorv_doc_content_service.h"
#include "zorvline_local/local_zorv_doc_service.h"
#include "zorvline_local/migration_runner.h"
#include "zorvline_local/schema.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sqlite_database.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace zorv;

namespace {

// The layout a version-33 file must have, as listed for the schema.
const QStringList kTables{"zorv_note", "zorv_note_record", "zorv_note_share", "zorv_task", "zorv_task_node", "zorv_task_node_file", "zorv_task_node_issue", "zorv_task_node_link", "zorv_task_node_record", "zorv_task_node_note", "zorv_task_node_note_record", "zorv_doc_repository", "zorv_doc_group", "zorv_doc_node", "zorv_doc_node_content", "zorv_doc_node_content_record", "zorv_doc_node_record_record", "ai_chat_session", "ai_chat_message", "ai_generated_file", "ai_provider_config", "system_log", "ai_employee", "ai_employee_skill", "ai_employee_permission", "ai_employee_project", "ai_employee_note", "ai_employee_doc", "ai_employee_task", "ai_employee_session", "ai_employee_session_message", "zorv_update_record", "zorv_sync_state_record", "sync_task", "file_info", "upload_task", "zorv_file_info", "zorv_user", "zorv_link_set", "zorv_link", "zorv_tag", "zorv_tag_relation", "zorv_project", "zorv_project_note", "zorv_project_task", "zorv_project_document", "zorv_project_module", "zorv_project_skill", "zorv_project_issue", "zorv_project_permission", "zorv_sync_pending", "zorv_sync_pending_file"};
// Compared as a set for equality, so an index added to the schema must be added here, and the
// counts in the tests go up with it: 81 indexes, and 133 objects together with the 52 tables.
const QStringList kIndexes{"idx_note_uuid", "idx_note_userId", "idx_note_deleted_createTime", "idx_task_uuid", "idx_task_userId", "idx_task_node_file_uuid", "idx_task_node_file_taskNodeId", "idx_task_node_issue_uuid", "idx_task_node_issue_taskNodeId", "idx_task_node_link_uuid", "idx_task_node_link_taskNodeId", "idx_task_node_record_uuid", "idx_task_node_record_user_task", "idx_task_node_note_uuid", "idx_task_node_note_taskNodeId", "idx_task_node_note_record_uuid", "idx_task_node_note_record_taskNodeId", "idx_doc_node_content_uuid", "idx_doc_node_content_userId", "idx_doc_node_content_docNodeId", "idx_doc_node_content_record_uuid", "idx_doc_node_content_record_docNodeId", "idx_doc_node_record_record_uuid", "idx_doc_node_record_record_docNodeId", "idx_doc_node_docGroupId", "idx_link_set_uuid", "idx_link_set_userId", "idx_link_uuid", "idx_link_linkSetId", "idx_link_targetUuid", "idx_user_userId", "idx_user_email", "idx_note_share_uuid", "idx_note_share_userId", "idx_zorv_file_info_uuid", "idx_file_info_userId", "idx_file_info_fileUuid", "idx_file_info_fileType", "idx_upload_task_userId", "idx_upload_task_fileUuid", "idx_upload_task_uploadType", "idx_upload_task_isCompleted", "idx_update_record_status", "idx_update_record_type", "idx_sync_state_user_server", "idx_sync_state_type", "idx_sync_task_taskId", "idx_sync_task_status", "idx_sync_task_type", "idx_sync_task_operation", "idx_sync_task_createdAt", "idx_ai_chat_session_uuid", "idx_ai_chat_session_userId", "idx_ai_chat_message_sessionUuid", "idx_ai_generated_file_sessionUuid", "idx_system_log_uuid", "idx_system_log_spaceId", "idx_system_log_level", "idx_system_log_timestamp", "idx_system_log_module", "idx_zorv_tag_parent", "idx_zorv_tag_relation_tag", "idx_zorv_tag_relation_target", "idx_project_uuid", "idx_project_userId", "idx_project_spaceId", "idx_project_note_project", "idx_project_note_note", "idx_project_task_project", "idx_project_task_task", "idx_project_document_project", "idx_project_document_document", "idx_project_module_project", "idx_project_module_uuid", "idx_project_skill_project", "idx_project_skill_uuid", "idx_project_issue_project", "idx_project_issue_uuid", "idx_project_issue_status", "idx_project_permission_project", "idx_project_permission_type"};
// These are made by upgrade steps and not by the creation of a new file, so the upgrade test adds
// them to what it expects.
const QStringList kAiEmployeeIndexes{"idx_ai_employee_uuid", "idx_ai_employee_user_id", "idx_ai_employee_space_id", "idx_ai_employee_status", "idx_ai_employee_role", "idx_ai_skill_uuid", "idx_ai_skill_employee_uuid", "idx_ai_skill_category", "idx_ai_skill_type", "idx_ai_perm_uuid", "idx_ai_perm_employee_uuid", "idx_ai_perm_project_uuid", "idx_ai_perm_type", "idx_ai_perm_allowed", "idx_ai_ep_uuid", "idx_ai_ep_employee_uuid", "idx_ai_ep_project_uuid", "idx_ai_ep_status", "idx_ai_en_uuid", "idx_ai_en_employee_uuid", "idx_ai_en_note_uuid", "idx_ai_en_relation_type", "idx_ai_ed_uuid", "idx_ai_ed_unique_doc", "idx_ai_ed_employee_uuid", "idx_ai_ed_repo_id", "idx_ai_ed_group_id", "idx_ai_ed_node_id", "idx_ai_et_uuid", "idx_ai_et_employee_uuid", "idx_ai_et_task_id", "idx_ai_et_status", "idx_ai_et_relation_type", "idx_ai_employee_session_uuid", "idx_ai_employee_session_employee_uuid", "idx_ai_employee_session_project_uuid", "idx_ai_employee_session_user_id", "idx_ai_employee_session_status", "idx_ai_employee_session_last_msg", "idx_ai_employee_session_archived", "idx_ai_employee_msg_uuid", "idx_ai_employee_msg_session_uuid", "idx_ai_employee_msg_employee_uuid", "idx_ai_employee_msg_role", "idx_ai_employee_msg_type", "idx_ai_employee_msg_sort_order", "idx_ai_employee_msg_create_time", "idx_ai_employee_msg_tool_name"};

// Runs the sqlite3 tool on a file; one output line per row, fields joined by "|".
QStringList sqliteTool(const QString &path, const QString &sql) {
    QProcess p;
    // The arguments go to the program as a list, without a shell, so quotes in the SQL need no
    // further escaping. The tool has to be on the PATH.
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), path, sql});
    // These checks do not stop the test: after a failure the caller goes on with whatever output
    // there was.
    EXPECT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Dropping empty parts removes the piece after the last newline, but also a row whose only
    // field is NULL or empty. Queries that must show a NULL therefore use quote().
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return lines;
}

QSet<QString> objects(const QString &path, const char *type) {
    const QStringList lines = sqliteTool(
        path, QStringLiteral("SELECT name FROM sqlite_master WHERE type='%1' AND name NOT LIKE 'sqlite_%'").arg(type));
    // A set, because sqlite_master lists objects in the order they were made, which differs
    // between a new and an upgraded file.
    return QSet<QString>(lines.begin(), lines.end());
}

// table -> sorted "column|type|notnull|default|pk" (default quotes normalised).
std::map<QString, QStringList> columns(const QString &path) {
    std::map<QString, QStringList> out;
    // Sorted by column name, since ALTER TABLE puts a new column at the end, where a new file may
    // have it in the middle. The names starting with sqlite_ belong to SQLite itself.
    const QStringList lines = sqliteTool(
        path, QStringLiteral("SELECT m.name, p.name, p.type, p.\"notnull\", p.dflt_value, p.pk FROM sqlite_master m "
                             "JOIN pragma_table_info(m.name) p WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' "
                             "ORDER BY m.name, p.name"));
    for (const QString &line : lines) {
        // The table name is cut off at the first bar: "zorv_tag|name|TEXT|1||0" is filed under
        // zorv_tag as "name|TEXT|1||0".
        const int cut = line.indexOf(u'|');
        QString rest = line.mid(cut + 1);
        rest.replace(u'"', u'\'');
        out[line.left(cut)].append(rest);
    }
    return out;
}

// No output gives 0 as well, the same as a file whose version was never set.
int userVersion(const QString &path) { return sqliteTool(path, QStringLiteral("PRAGMA user_version")).value(0).toInt(); }

// When each table and column came into being, by the steps that make them.
const std::map<QString, int> kTableIntroduced{
    {"zorv_user", 2}, {"zorv_update_record", 4}, {"zorv_sync_state_record", 4}, {"file_info", 6},
    {"upload_task", 6}, {"zorv_file_info", 13}, {"sync_task", 14}, {"zorv_tag", 21}, {"zorv_tag_relation", 21},
    {"zorv_project", 22}, {"zorv_project_note", 22}, {"zorv_project_task", 22}, {"zorv_project_document", 22},
    {"zorv_project_module", 22}, {"zorv_project_skill", 22}, {"zorv_project_issue", 22},
    {"zorv_project_permission", 22}, {"ai_employee", 26}, {"ai_employee_skill", 26}, {"ai_employee_permission", 26},
    {"ai_employee_project", 26}, {"ai_employee_note", 26}, {"ai_employee_doc", 26}, {"ai_employee_task", 26},
    {"ai_employee_session", 26}, {"ai_employee_session_message", 26},
    // Made by the opening of a file of any version, not by a step: no fixture has it.
    {"zorv_sync_pending", 34}, {"zorv_sync_pending_file", 34}};
// A column together with the step that adds it.
struct AddedColumn {
    const char *table;
    const char *column;
    int version;
};
// buildFixture drops the entries whose version is above that of the fixture. A step that adds a
// column to a table needs a line here, or older fixtures would already have the column.
const AddedColumn kAddedColumns[] = {
    {"zorv_user", "serverUrl", 3},        {"zorv_user", "isLocal", 3},
    {"zorv_note", "serverMergeTime", 5},  {"file_info", "sha256", 7},
    {"file_info", "createTime", 8},       {"file_info", "updateTime", 8},
    {"file_info", "deleted", 8},          {"file_info", "deleteTime", 8},
    {"ai_provider_config", "name", 16},   {"ai_provider_config", "isSelected", 16},
    {"zorv_project_skill", "skillType", 23}, {"zorv_project_skill", "documentUuid", 23},
    {"zorv_project_skill", "fileConfig", 23}, {"sync_task", "deletable", 25},
    {"ai_employee_session", "provider_config", 28}, {"zorv_project", "gitUrl", 30},
};

// A file as an earlier program left it at `version`: the tables of the first
// version (task nodes with a required taskId), then the real steps up to
// `version`, then without the columns that later steps add.
QCoro::Task<> buildFixture(QString path, int version) {
    // Opened without a version or a creation handler, so the file starts empty and the body below
    // decides what goes in.
    auto db = co_await SqliteDatabase::open(path);
    // The coroutine reads `version` from the closure object, so the closure is kept in a named
    // variable that lives until the transaction is done.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [version](SqlExecutor &txn) -> QCoro::Task<> {
        QSet<QString> created;
        for (const QString &table : AllSchemas::tableNames()) {
            auto it = kTableIntroduced.find(table);
            // A table that is not in the map counts as one of the first version.
            if (it != kTableIntroduced.end() && it->second > 1)
                continue;
            // The text is that of the current schema, which is why later columns have to be taken
            // out again at the end.
            QString sql = AllSchemas::createSql(table);
            // The current text has taskId optional; putting the constraint back gives the copying
            // step 24 something to change. The replacement looks for this exact wording, so a
            // change to the column's text in the schema has to be followed here.
            if (table == QStringLiteral("zorv_task_node"))
                sql.replace(QStringLiteral("taskId TEXT,"), QStringLiteral("taskId TEXT NOT NULL,"));
            co_await txn.execute(sql);
            created.insert(table);
        }
        // An index on a table that does not exist yet would fail, so those of later tables are
        // left out.
        for (const IndexDef &d : IndexDefinitions::allIndexes())
            if (created.contains(QString::fromLatin1(d.table)))
                co_await txn.execute(d.createIfNotExistsSql());
        // The start version is not run itself: a fixture of version 12 gets the steps 2 to 12, and
        // one of version 1 gets none.
        co_await MigrationRunner::run(txn, 1, version);
        for (const auto &c : kAddedColumns) {
            if (c.version <= version)
                continue;
            // The table itself may not be there yet. In a fixture of version 12 zorv_project has
            // still to come with step 22, so there is no gitUrl to drop.
            const bool exists =
                co_await Migration::columnExists(txn, QString::fromLatin1(c.table), QString::fromLatin1(c.column));
            if (exists)
                co_await txn.execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(c.table, c.column));
        }
        co_await txn.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
    };
    co_await db->transaction(body);
    co_await db->close();
}

// Each test gets its own temporary folder. TearDown runs before the member `dir` is destroyed, so
// the files are closed by the time the folder is removed.
class SchemaTest : public ::testing::Test {
protected:
    // Makes a new file the way the program does. The folder "fresh" is not there beforehand; the
    // opening makes it.
    QString fresh() {
        const QString path = dir.filePath("fresh/zorvline_local.db");
        auto db = test::run(LocalDatabase::getInstance(path));
        EXPECT_TRUE(db->isOpen());
        return path;
    }
    QString fixture(int version, const QString &name) {
        const QString path = dir.filePath(name);
        test::run(buildFixture(path, version));
        // Checked here so that a fixture that went wrong is reported as such and not as a fault of
        // the upgrade under test.
        EXPECT_EQ(userVersion(path), version);
        return path;
    }
    void TearDown() override { test::run(LocalDatabase::close()); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SchemaTest, ANewFileHasVersion33AndExactlyTheListedTablesAndIndexes) {
    // The capture has to begin before the file is opened, as the lines looked for are written
    // during the opening.
    test::LogCapture log;
    const QString path = fresh();
    EXPECT_EQ(userVersion(path), 33);
    EXPECT_EQ(objects(path, "table"), QSet<QString>(kTables.begin(), kTables.end()));
    EXPECT_EQ(objects(path, "index"), QSet<QString>(kIndexes.begin(), kIndexes.end()));
    // The sets above would hide a name listed twice; the sizes of the lists show it.
    EXPECT_EQ(kTables.size(), 52);
    EXPECT_EQ(kIndexes.size(), 81);
    // Opening line, then the creation line; no upgrade steps.
    const QString text = log.text();
    const auto opening = text.indexOf(QStringLiteral("[LocalDatabase] Opening database: ") + path +
                                      QStringLiteral(", target version: 33"));
    const auto creating = text.indexOf(QStringLiteral("[LocalDatabase] Creating database, version: 33"));
    EXPECT_GE(opening, 0);
    // A line that was not found has index -1, so this also fails when the creation line is
    // missing.
    EXPECT_GT(creating, opening);
    EXPECT_FALSE(text.contains(QStringLiteral("[MigrationRunner]")));
    // An index that cannot be made is logged and not thrown by createIndexes, so the log is looked
    // at as well as the file.
    EXPECT_FALSE(text.contains(QStringLiteral("Error creating index")));
}

TEST_F(SchemaTest, ColumnDeclarationsOfTheNewFile) {
    const auto cols = columns(fresh());
    // A few declarations that carry constraints and defaults.
    const QStringList tag = cols.at("zorv_tag");
    // Read as name, type, NOT NULL, default, primary key: the tag's name is a required text
    // without a default, and sortOrder is optional with default 0.
    EXPECT_TRUE(tag.contains(QStringLiteral("name|TEXT|1||0")));
    EXPECT_TRUE(tag.contains(QStringLiteral("sortOrder|INTEGER|0|0|0")));
    EXPECT_TRUE(cols.at("zorv_task_node").contains(QStringLiteral("taskId|TEXT|0||0")));
    EXPECT_TRUE(cols.at("ai_provider_config").contains(QStringLiteral("name|TEXT|1|'未命名配置'|0")));
    // references is an SQL keyword, so the schema has to quote this column name.
    EXPECT_TRUE(cols.at("ai_employee_session_message").contains(QStringLiteral("references|TEXT|0||0")));
    EXPECT_TRUE(cols.at("sync_task").contains(QStringLiteral("targetUuids|TEXT|1|'[]'|0")));
    EXPECT_EQ(cols.at("zorv_note").size(), 20);
}

// A new file made one statement at a time, each its own job of the worker: the tables, then the
// indexes, in the transaction that sets the version.
QCoro::Task<> buildStatementByStatement(QString path) {
    // Goes past LocalDatabase and MigrationRunner, so that the reference file owes nothing to the
    // two ways of creation compared with it.
    SqliteDatabase::CreateHandler create = [](SqlExecutor &txn, int) -> QCoro::Task<> {
        for (const QString &sql : AllSchemas::allCreateSqls())
            co_await txn.execute(sql);
        for (const IndexDef &d : IndexDefinitions::allIndexes())
            co_await txn.execute(d.createIfNotExistsSql());
    };
    auto db = co_await SqliteDatabase::open(path, LocalDatabase::databaseVersion(), create);
    co_await db->close();
}

// A new file as the opening makes it (in one job of the worker), and as the creation step makes it
// in a file that is there already, hold the same schema, rows and version as one made a statement
// at a time.
TEST_F(SchemaTest, ANewFileHoldsWhatOneStatementAtATimeMakes) {
    const QString reference = dir.filePath(QStringLiteral("reference.db"));
    test::run(buildStatementByStatement(reference));
    const QString byStep = dir.filePath(QStringLiteral("step.db"));
    {
        // The second way: the creation step of MigrationRunner, run by the plain opening in the
        // file at its own path.
        SqliteDatabase::CreateHandler create = [](SqlExecutor &txn, int) { return MigrationRunner::runAll(txn); };
        auto db = test::run(SqliteDatabase::open(byStep, LocalDatabase::databaseVersion(), create));
        test::run(db->close());
    }
    const QString opened = fresh();
    // Closed before the comparison, so that the file is read as a finished program leaves it.
    test::run(LocalDatabase::close());
    // With rootpage in the list the comparison is strict: tables and indexes have to be made in
    // the same order to land on the same pages.
    const QString master = QStringLiteral("SELECT type, name, tbl_name, rootpage, sql FROM sqlite_master ORDER BY type, name");
    // 52 tables and 81 indexes make 133. Checking the reference first keeps two equally empty
    // files from passing as equal.
    EXPECT_EQ(sqliteTool(reference, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'")),
              QStringList{QStringLiteral("133")});
    for (const QString &made : {opened, byStep}) {
        SCOPED_TRACE(made.toStdString());
        EXPECT_EQ(sqliteTool(made, master), sqliteTool(reference, master));
        // Every table's rows, with the schema, as the sqlite3 tool writes them out.
        EXPECT_EQ(sqliteTool(made, QStringLiteral(".dump")), sqliteTool(reference, QStringLiteral(".dump")));
        EXPECT_EQ(userVersion(made), userVersion(reference));
        // An equal page count shows that no pages were left over, for example by something made
        // and dropped again.
        EXPECT_EQ(sqliteTool(made, QStringLiteral("PRAGMA page_count")),
                  sqliteTool(reference, QStringLiteral("PRAGMA page_count")));
    }
}

// A new file is made beside its path and then takes its place: whatever stood there (nothing, an
// empty file, a half-made file a start left beside it when it ended), the path holds the whole
// file and nothing is left beside it.
TEST_F(SchemaTest, ANewFileTakesItsPlaceWholeAndLeavesNothingBeside) {
    const struct {
        const char *name;
        // Puts the folder into the state the case is about, before anything is opened.
        std::function<void(const QString &)> before; // given the path
    } cases[] = {
        {"no file", [](const QString &) {}},
        {"an empty file", [](const QString &path) { QFile f(path); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }},
        {"a half-made file beside it", [](const QString &path) {
             // The path with "-new" added is where the file is built before it takes its place.
             // These 5000 bytes are no database, so the opening has to discard them and start
             // over.
             QFile f(path + QStringLiteral("-new"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(5000, '\x11'));
         }},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so that the listing below sees just the files of that case.
        const QString folder = dir.filePath(QStringLiteral("new%1").arg(++n));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/zorvline_local.db");
        c.before(path);
        test::run(LocalDatabase::getInstance(path));
        // Closed before the folder is listed, so that files which exist while the database is open
        // are not counted as left behind.
        test::run(LocalDatabase::close());
        EXPECT_EQ(userVersion(path), 33);
        EXPECT_EQ(objects(path, "table").size(), 52);
        QStringList left = QDir(folder).entryList(QDir::Files);
        left.removeAll(QStringLiteral("zorvline_local.db"));
        // The "-sound" file is the mark a proper close leaves and is expected. Any other name,
        // such as the "-new" file, fails the check.
        left.removeAll(QStringLiteral("zorvline_local.db-sound"));
        EXPECT_EQ(left, QStringList());
    }
}

// A statement of the new schema that fails (a table of that name is there already) fails the whole
// creation, as one at a time did: the file keeps nothing of it and its version stays 0.
TEST_F(SchemaTest, AFailedCreationIsReportedAndLeavesNothingBehind) {
    const QString path = dir.filePath(QStringLiteral("taken/zorvline_local.db"));
    // The tool makes a file but no folder, so the folder has to be there first.
    QDir().mkpath(dir.filePath(QStringLiteral("taken")));
    // The file now has content but still version 0, so the opening treats it as one to be created,
    // and creates into it.
    sqliteTool(path, QStringLiteral("CREATE TABLE zorv_tag (x)"));
    test::LogCapture log;
    try {
        test::run(LocalDatabase::getInstance(path));
        // Without this line a creation that wrongly went through would pass the try block
        // unnoticed.
        ADD_FAILURE() << "the creation succeeded";
    } catch (const SqliteError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("zorv_tag already exists"))) << e.what();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("[LocalDatabase] Creating database, version: 33")));
    EXPECT_EQ(userVersion(path), 0);
    // Just the clashing table remains: the tables made before the clash were rolled back with the
    // rest.
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT name FROM sqlite_master")), QStringList{QStringLiteral("zorv_tag")});
    // The file can be made once the clash is gone.
    sqliteTool(path, QStringLiteral("DROP TABLE zorv_tag"));
    // No close is needed in between, as a failed opening leaves no handle to be given out again.
    test::run(LocalDatabase::getInstance(path));
    EXPECT_EQ(userVersion(path), 33);
    EXPECT_EQ(objects(path, "table").size(), 52);
}

TEST_F(SchemaTest, OlderFilesAreUpgradedToTheSameLayoutAsANewOne) {
    const auto freshCols = columns(fresh());
    const QSet<QString> freshIndexes = objects(dir.filePath("fresh/zorvline_local.db"), "index");
    // The versions stand before different steps: 12 before zorv_file_info (13), 23 before the task
    // node copy (24), 27 before the session settings (28) and 29 before gitUrl (30), while 1 goes
    // through the whole row of steps.
    for (int version : {1, 12, 23, 27, 29}) {
        SCOPED_TRACE(version);
        const QString path = fixture(version, QStringLiteral("v%1.db").arg(version));
        test::run(LocalDatabase::getInstance(path));
        EXPECT_EQ(userVersion(path), 33);
        auto upgraded = columns(path);
        // The device-binding columns exist only in upgraded files.
        QStringList &employee = upgraded["ai_employee"];
        for (const char *c : {"bindCount|INTEGER|0|0|0", "bindDeviceNames|TEXT|0||0", "bindSpaceIds|TEXT|0||0",
                              "lastBindTime|INTEGER|0||0"})
            EXPECT_TRUE(employee.removeOne(QString::fromLatin1(c))) << c;
        // A table missing from the upgraded file gets an empty entry from operator[] and fails
        // here. The size check after the loop therefore catches the opposite, a table the new file
        // does not have.
        for (const auto &[table, cols] : freshCols)
            EXPECT_EQ(upgraded[table], cols) << table.toStdString();
        EXPECT_EQ(upgraded.size(), freshCols.size());
        // Indexes: the new file's, plus those only upgrades make, minus the one
        // a file that got zorv_file_info from step 13 never gets.
        QSet<QString> expected = freshIndexes;
        // The expectation starts from the indexes of a new file, so an index added to the schema
        // is required of upgraded files too.
        expected.unite(QSet<QString>(kAiEmployeeIndexes.begin(), kAiEmployeeIndexes.end()));
        for (const char *i : {"idx_ai_employee_bind_count", "idx_ai_employee_last_bind_time",
                              "idx_zorv_task_node_taskId", "idx_zorv_task_node_uuid", "idx_zorv_task_node_puuid"})
            expected.insert(QString::fromLatin1(i));
        expected.remove(QStringLiteral("idx_zorv_file_info_uuid"));
        EXPECT_EQ(objects(path, "index"), expected);
    }
}

TEST_F(SchemaTest, UpgradeFromVersion12RunsThePendingStepsInOrderAndKeepsRows) {
    const QString path = fixture(12, QStringLiteral("v12.db"));
    // The doubled quote is SQL for a single one, so the title is a'b. The node is there to go
    // through the table copy of step 24.
    sqliteTool(path, QStringLiteral(
                         "INSERT INTO zorv_note (uuid, title, serverMergeTime, createTime) VALUES ('n1', 'a''b', 7, 1);"
                         "INSERT INTO zorv_task_node (uuid, taskId, name, orderIndex) VALUES ('t1', 'task', 'node', 3);"));
    test::LogCapture log;
    auto db = test::run(LocalDatabase::getInstance(path));
    EXPECT_TRUE(log.contains(QStringLiteral("[LocalDatabase] Upgrading database from 12 to 33")));
    // The numbers have gaps, since not every version has a step; the file still ends at 33 and not
    // at the count of steps.
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[MigrationRunner] Pending migrations: [13, 14, 16, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33]")));
    EXPECT_TRUE(log.contains(QStringLiteral("[MigrationRunner] All migrations completed")));
    EXPECT_LT(log.text().indexOf(QStringLiteral("Running migration 23")),
              log.text().indexOf(QStringLiteral("Running migration 24")));
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT uuid, title, serverMergeTime FROM zorv_note")),
              QStringList{QStringLiteral("n1|a'b|7")});
    // This row was copied into a new table, so equal values here show that the copy kept the
    // columns in their places.
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT uuid, taskId, name, orderIndex FROM zorv_task_node")),
              QStringList{QStringLiteral("t1|task|node|3")});
    // taskId is optional now.
    test::run(db->execute(QStringLiteral("INSERT INTO zorv_task_node (uuid) VALUES ('t2')")));
}

TEST_F(SchemaTest, AVersion30FileGetsTheNoteListIndexAndKeepsItsNotes) {
    // The fixture is made with the current index list, so the index that step 31 brings is there
    // already and has to be dropped by hand.
    const QString path = fixture(30, QStringLiteral("v30.db"));
    // A file of the previous version has no such index.
    sqliteTool(path, QStringLiteral("DROP INDEX idx_note_deleted_createTime"));
    // One deleted note and one without a time: the first must stay out of the list and the second
    // must keep its place in it.
    sqliteTool(path, QStringLiteral("INSERT INTO zorv_note (uuid, title, deleted, createTime) VALUES "
                                    "('a', 'old', 0, 1), ('b', 'gone', 1, 3), ('c', 'new', 0, 2), ('d', 'no time', 0, NULL)"));
    const QString page = QStringLiteral(
        "SELECT id FROM zorv_note WHERE deleted = 0 ORDER BY createTime DESC, id DESC LIMIT 20");
    // Before the upgrade the query has to sort. Without this check the later one could pass on a
    // file that never needed the index.
    EXPECT_TRUE(sqliteTool(path, QStringLiteral("EXPLAIN QUERY PLAN ") + page).join(u' ').contains(
        QStringLiteral("TEMP B-TREE FOR ORDER BY")));
    test::LogCapture log;
    test::run(LocalDatabase::getInstance(path));
    EXPECT_TRUE(log.contains(QStringLiteral("[MigrationRunner] Pending migrations: [31, 32, 33]")));
    EXPECT_TRUE(log.contains(QStringLiteral("[MigrationRunner] All migrations completed")));
    EXPECT_EQ(userVersion(path), 33);
    EXPECT_TRUE(objects(path, "index").contains(QStringLiteral("idx_note_deleted_createTime")));
    // The first page is read from the index in order, without a sort of every note.
    const QString plan = sqliteTool(path, QStringLiteral("EXPLAIN QUERY PLAN ") + page).join(u' ');
    EXPECT_TRUE(plan.contains(QStringLiteral("idx_note_deleted_createTime"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
    // SQLite sorts NULL below every number, so in descending order the note without a time comes
    // last: c (2), a (1), d (NULL).
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT uuid FROM zorv_note WHERE deleted = 0 ORDER BY createTime DESC, id DESC")),
              (QStringList{"c", "a", "d"}));
    // The deleted note is still stored; it was just filtered out above.
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT count(*) FROM zorv_note")), QStringList{"4"});
}

TEST_F(SchemaTest, AVersion31FileGetsTheFolderIndexAndReadsItsDocumentsTheSame) {
    // As with version 30, the current index list puts the index into the fixture, and it is
    // dropped to get the older state.
    const QString path = fixture(31, QStringLiteral("v31.db"));
    sqliteTool(path, QStringLiteral("DROP INDEX idx_doc_node_docGroupId"));
    sqliteTool(path, QStringLiteral(
                         "INSERT INTO zorv_doc_node (uuid, userId, docRepoId, docGroupId, title, orderIndex, deleted, createTime) VALUES "
                         "('a', 0, 'r', 'g1', '第一篇', 2, 0, 5), ('b', 0, 'r', 'g2', 'other', 0, 0, 1), "
                         "('c', 0, 'r', 'g1', '😀 emoji', 0, 0, 3), ('d', 0, 'r', 'g1', 'gone', 1, 1, 4), "
                         "('e', 0, 'r', NULL, 'loose', 0, 0, 2)"));
    const QString folder = QStringLiteral(
        "SELECT uuid, title, orderIndex, createTime FROM zorv_doc_node WHERE deleted = 0 AND userId = 0 AND docGroupId = 'g1' "
        "ORDER BY createTime");
    // Taken before the upgrade, to be compared with the result of the same query afterwards.
    const QStringList before = sqliteTool(path, folder);
    // Shows that the older file really reads the whole table, so that the change of plan below
    // means something.
    EXPECT_TRUE(sqliteTool(path, QStringLiteral("EXPLAIN QUERY PLAN ") + folder).join(u' ').contains(
        QStringLiteral("SCAN zorv_doc_node")));
    test::LogCapture log;
    test::run(LocalDatabase::getInstance(path));
    EXPECT_TRUE(log.contains(QStringLiteral("[MigrationRunner] Pending migrations: [32, 33]")));
    EXPECT_TRUE(log.contains(QStringLiteral("[MigrationRunner] All migrations completed")));
    EXPECT_EQ(userVersion(path), 33);
    EXPECT_TRUE(objects(path, "index").contains(QStringLiteral("idx_doc_node_docGroupId")));
    // A folder's documents are found through the index, not by reading every document.
    const QString plan = sqliteTool(path, QStringLiteral("EXPLAIN QUERY PLAN ") + folder).join(u' ');
    EXPECT_TRUE(plan.contains(QStringLiteral("idx_doc_node_docGroupId"))) << plan.toStdString();
    EXPECT_EQ(sqliteTool(path, folder), before);
    // Of the five rows b is in another group, d is deleted and e has no group; c (time 3) comes
    // before a (time 5).
    EXPECT_EQ(before, (QStringList{QStringLiteral("c|😀 emoji|0|3"), QStringLiteral("a|第一篇|2|5")}));
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT count(*) FROM zorv_doc_node")), QStringList{"5"});
    // The store reads the old rows of the folder as before.
    const QList<ZorvDocNode> nodes = test::run(LocalZorvDocService::getInstance(path).queryDocNodeList(QStringLiteral("g1")));
    QStringList titles;
    for (const ZorvDocNode &n : nodes)
        titles << n.title.value_or(QString());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("😀 emoji"), QStringLiteral("第一篇")}));
}

// Page contents stored so far without their page's repository, group or title (the Markdown
// import's), and those a move left in the old group, are put where their page is, so that the
// searches find them; their update times and texts stay, and contents without a node are left.
TEST_F(SchemaTest, AVersion32FilePutsPageContentsWhereTheirPagesAre) {
    const QString path = fixture(32, QStringLiteral("v32.db"));
    // One content for each case: c1 has no place of its own, c2 names the group its page has left,
    // c3 is right already, c4 has a title that differs from its page's, and c5 points to a page
    // that does not exist.
    sqliteTool(path, QStringLiteral(
                         "INSERT INTO zorv_doc_repository (uuid, userId, title, deleted) VALUES ('r', 0, '库', 0);"
                         "INSERT INTO zorv_doc_group (uuid, userId, docRepoId, title, deleted) VALUES "
                         "('g1', 0, 'r', 'old', 0), ('g2', 0, 'r', 'new', 0);"
                         "INSERT INTO zorv_doc_node (uuid, userId, docRepoId, docGroupId, title, deleted) VALUES "
                         "('imported', 0, 'r', 'g2', '导入的页 😀', 0), ('moved', 0, 'r', 'g2', '移走的页', 0), "
                         "('kept', 0, 'r', 'g1', '原样', 0), ('titled', 0, 'r', 'g1', '节点标题', 0);"
                         "INSERT INTO zorv_doc_node_content (uuid, userId, docNodeId, docRepoId, docGroupId, title, textContent, "
                         "deleted, createTime, updateTime) VALUES "
                         "('c1', 0, 'imported', NULL, '', NULL, 'needle 一', 0, 1, 11), "
                         "('c2', 0, 'moved', 'r', 'g1', '移走的页', 'needle 二', 0, 2, 12), "
                         "('c3', 0, 'kept', 'r', 'g1', '原样', 'needle 三', 0, 3, 13), "
                         "('c4', 0, 'titled', 'r', 'g1', '自己的标题', 'needle 四', 0, 4, 14), "
                         "('c5', 0, 'no-node', NULL, NULL, NULL, 'needle 五', 0, 5, 15);"));
    // quote() makes a NULL visible, which the tool would otherwise print as nothing.
    const QString contents = QStringLiteral(
        "SELECT uuid, quote(docRepoId), quote(docGroupId), quote(title), textContent, updateTime FROM zorv_doc_node_content "
        "ORDER BY uuid");
    test::LogCapture log;
    test::run(LocalDatabase::getInstance(path));
    EXPECT_TRUE(log.contains(QStringLiteral("[MigrationRunner] Pending migrations: [33]")));
    // The two are c1 and c2. c4 is not counted: its own title is kept although the page has
    // another.
    EXPECT_TRUE(log.contains(QStringLiteral("[V33Migration] 2 page contents placed at their pages")));
    EXPECT_EQ(userVersion(path), 33);
    EXPECT_EQ(sqliteTool(path, contents),
              (QStringList{QStringLiteral("c1|'r'|'g2'|'导入的页 😀'|needle 一|11"), QStringLiteral("c2|'r'|'g2'|'移走的页'|needle 二|12"),
                           QStringLiteral("c3|'r'|'g1'|'原样'|needle 三|13"), QStringLiteral("c4|'r'|'g1'|'自己的标题'|needle 四|14"),
                           QStringLiteral("c5|NULL|NULL|NULL|needle 五|15")}));
    // The searches find the mended pages in their group.
    QStringList found;
    // Searches group g2 alone. c1 had no such group before and c2 still named g1, so finding both
    // depends on the step.
    for (const ZorvDocNodeContent &c : test::run(LocalZorvDocContentService::getInstance(path).searchDocByKeyword(
             QStringLiteral("g2"), QStringLiteral("r"), QStringLiteral("needle"), std::nullopt)))
        found << c.title.value_or(QString());
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("导入的页 😀"), QStringLiteral("移走的页")}));
    // A second opening has nothing left to do.
    test::run(LocalDatabase::close());
    // A new capture, since the first one already holds lines of the runner and the check below
    // wants none.
    test::LogCapture again;
    test::run(LocalDatabase::getInstance(path));
    EXPECT_FALSE(again.contains(QStringLiteral("[MigrationRunner]")));
}

TEST_F(SchemaTest, TaskNodeCopyThatCannotCompleteKeepsTheOldTable) {
    const QString path = fixture(23, QStringLiteral("v23.db"));
    // A table the copy cannot take whole (one column missing).
    sqliteTool(path, QStringLiteral("INSERT INTO zorv_task_node (uuid, taskId, name) VALUES ('t1', 'x', 'kept');"
                                    "ALTER TABLE zorv_task_node DROP COLUMN description;"));
    test::LogCapture log;
    // The opening does not throw: a copy that cannot complete puts the step off, where other
    // errors fail the whole upgrade.
    test::run(LocalDatabase::getInstance(path));
    // The file opens with the later steps done, but stays below the copy step.
    EXPECT_EQ(userVersion(path), 23);
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT uuid, name FROM zorv_task_node")),
              QStringList{QStringLiteral("t1|kept")});
    EXPECT_TRUE(objects(path, "table").contains(QStringLiteral("zorv_task_node")));
    // The half-filled copy must be gone as well, or the next attempt would run into it.
    EXPECT_FALSE(objects(path, "table").contains(QStringLiteral("zorv_task_node_new")));
    // ai_employee comes with step 26, so the steps after the deferred one did run.
    EXPECT_TRUE(objects(path, "table").contains(QStringLiteral("ai_employee")));
    EXPECT_TRUE(log.contains(QStringLiteral("copy incomplete")));
    EXPECT_TRUE(log.contains(QStringLiteral("[MigrationRunner] Migration 24 deferred")));
    EXPECT_FALSE(log.contains(QStringLiteral("[MigrationRunner] All migrations completed")));

    // Once the table can be copied, the next opening finishes the step.
    test::run(LocalDatabase::close());
    // The missing column is put back while the database is closed, and the next opening finds a
    // table it can copy.
    sqliteTool(path, QStringLiteral("ALTER TABLE zorv_task_node ADD COLUMN description TEXT"));
    test::run(LocalDatabase::getInstance(path));
    EXPECT_EQ(userVersion(path), 33);
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT uuid, name FROM zorv_task_node")),
              QStringList{QStringLiteral("t1|kept")});
    // The tool itself checks its exit code, so this fails if taskId were still required.
    sqliteTool(path, QStringLiteral("INSERT INTO zorv_task_node (uuid) VALUES ('no task')"));
}

TEST_F(SchemaTest, AFailingStepLeavesTheFileAtItsVersionAndIsTriedAgain) {
    const QString path = fixture(22, QStringLiteral("v22.db"));
    // Step 23 adds columns to this table, so without it the step cannot run.
    sqliteTool(path, QStringLiteral("DROP TABLE zorv_project_skill"));
    test::LogCapture log;
    EXPECT_THROW(test::run(LocalDatabase::getInstance(path)), SqliteError);
    EXPECT_TRUE(log.contains(QStringLiteral("[MigrationRunner] Migration 23 failed: ")));
    EXPECT_EQ(userVersion(path), 22);
    EXPECT_FALSE(objects(path, "table").contains(QStringLiteral("ai_employee"))); // rolled back as a whole
    // The second call fails the same way: it makes a new attempt and does not hand out a handle
    // from the failed one.
    EXPECT_THROW(test::run(LocalDatabase::getInstance(path)), SqliteError);
}

TEST_F(SchemaTest, StepsOnFilesThatAlreadyHaveTheirChanges) {
    // gitUrl already there: one "SQL error" line, nothing else changes.
    const QString path = fixture(29, QStringLiteral("v29.db"));
    // Step 30 adds this column, and the fixture of version 29 was made without it.
    sqliteTool(path, QStringLiteral("ALTER TABLE zorv_project ADD COLUMN gitUrl TEXT"));
    test::LogCapture log;
    test::run(LocalDatabase::getInstance(path));
    const QStringList lines = log.lines().filter(QStringLiteral("duplicate column name: gitUrl"));
    // A fatal check, as the next line reads the first element.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("SQL error: ")));
    // A newer file is only re-marked.
    sqliteTool(path, QStringLiteral("PRAGMA user_version = 34"));
    // Without this close the next call could give back the handle already open and never look at
    // the changed version.
    test::run(LocalDatabase::close());
    test::LogCapture log2;
    test::run(LocalDatabase::getInstance(path));
    EXPECT_EQ(userVersion(path), 33);
    EXPECT_FALSE(log2.contains(QStringLiteral("[MigrationRunner]")));
}

TEST_F(SchemaTest, SessionProviderConfigIsFilledFromTheEmployee) {
    const QString path = fixture(27, QStringLiteral("v27.db"));
    // The key of e1 holds a quote and a real line break, which JSON has to escape. e3 has no
    // provider, s4 belongs to no known employee, and s5 is deleted.
    sqliteTool(path, QStringLiteral(
        "INSERT INTO ai_employee (uuid, name, provider, model, apiKey, apiBaseUrl) VALUES "
        "('e1', 'A', 'openai', 'gpt', 'k\"1\n', ''), ('e2', 'B', 'ollama', 'm', 'k2', 'http://h'), "
        "('e3', 'C', NULL, 'm', 'k3', NULL);"
        "INSERT INTO ai_employee_session (uuid, employeeUuid, deleted) VALUES "
        "('s1', 'e1', 0), ('s2', 'e2', 0), ('s3', 'e3', 0), ('s4', 'nobody', 0), ('s5', 'e2', 1);"));
    test::LogCapture log;
    test::run(LocalDatabase::getInstance(path));
    const QStringList rows =
        sqliteTool(path, QStringLiteral("SELECT uuid, quote(provider_config) FROM ai_employee_session ORDER BY uuid"));
    // The text is compared exactly, so the order of the JSON keys counts. The line break appears
    // as a backslash and an n, which also keeps the row on one line of the tool's output.
    EXPECT_EQ(rows, (QStringList{
                        QStringLiteral("s1|'{\"type\":\"openai\",\"model\":\"gpt\",\"apiKey\":\"k\\\"1\\n\"}'"),
                        QStringLiteral("s2|'{\"type\":\"ollama\",\"model\":\"m\",\"apiKey\":\"k2\",\"baseUrl\":\"http://h\"}'"),
                        QStringLiteral("s3|NULL"), QStringLiteral("s4|NULL"), QStringLiteral("s5|NULL")}));
    // Migrated are s1 and s2, skipped are s3 and s4. The deleted s5 is in neither number.
    EXPECT_TRUE(log.contains(
        QStringLiteral("[V28Migration] Data migration completed: 2 sessions migrated, 2 sessions skipped (no employee config)")));
}

TEST_F(SchemaTest, IndexCreationNeverFailsAndIsQuietTheSecondTime) {
    const QString path = fresh();
    auto db = test::run(LocalDatabase::getInstance(path));
    test::LogCapture log;
    test::run(IndexDefinitions::createIndexes(*db, IndexDefinitions::allIndexes()));
    // The indexes are all there from the creation, and asking for them again must leave no line in
    // the log.
    EXPECT_TRUE(log.lines().isEmpty());
    // The failing definition stands first, so that the second shows that the work goes on after an
    // error.
    QList<IndexDef> defs{{"idx_missing", "no_such_table", "a"}, {"idx_x_uuid", "zorv_note", "uuid"}};
    test::run(IndexDefinitions::createIndexes(*db, defs));
    EXPECT_EQ(log.lines().filter(QStringLiteral("Error creating index idx_missing: ")).size(), 1);
    EXPECT_TRUE(objects(path, "index").contains(QStringLiteral("idx_x_uuid")));
}

TEST_F(SchemaTest, OneHandlePerPathEvenWhenAskedTogether) {
    const QString path = dir.filePath("deep/er/zorvline_local.db");
    test::LogCapture log;
    // A QCoro task starts running at the call, so both openings are under way before either is
    // waited for.
    auto a = LocalDatabase::getInstance(path);
    auto b = LocalDatabase::getInstance(path);
    auto ha = test::run(std::move(a));
    auto hb = test::run(std::move(b));
    EXPECT_EQ(ha.get(), hb.get());
    // Equal handles could still come from two openings with one thrown away; the single log line
    // rules that out.
    EXPECT_EQ(log.lines().filter(QStringLiteral("[LocalDatabase] Opening database")).size(), 1);
    // Closed by its holder and not through LocalDatabase::close, which therefore has to notice
    // that its kept handle is no longer open.
    test::run(ha->close());
    auto hc = test::run(LocalDatabase::getInstance(path));
    // `ha` is still held here, so the new object cannot have got the old address and the
    // comparison means something.
    EXPECT_NE(hc.get(), ha.get());
    EXPECT_TRUE(hc->isOpen());
}

TEST_F(SchemaTest, CallsInARowShareTheCachedHandle) {
    const QString path = dir.filePath("row/zorvline_local.db");
    test::LogCapture log;
    auto first = test::run(LocalDatabase::getInstance(path));
    auto second = test::run(LocalDatabase::getInstance(path));
    auto third = test::run(LocalDatabase::getInstance(path));
    // Three null handles would be equal too, so the first is checked before the comparisons.
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first.get(), third.get());
    EXPECT_EQ(log.lines().filter(QStringLiteral("[LocalDatabase] Opening database")).size(), 1);
}

// The close waits for an opening under way (here an older file being brought up to date) and
// closes what it opened: no handle is left open behind it, the file is at the new version, and
// it is marked as left sound. The next opening makes a new handle.
TEST_F(SchemaTest, ACloseDuringAnUpgradeWaitsForItAndLeavesNoHandleOpen) {
    // At version 30 the file has steps 31 to 33 before it, which gives the opening work to do
    // while the close is called.
    const QString path = fixture(30, QStringLiteral("closing-upgrade.db"));
    // Shared between the test and the task, so that the test can look whether the opening has put
    // its result there yet.
    auto opened = std::make_shared<std::shared_ptr<SqliteDatabase>>();
    QCoro::Task<> opening = test::spawnTask([path, opened]() -> QCoro::Task<> {
        *opened = co_await LocalDatabase::getInstance(path);
    });
    // The precondition of the whole test: if the opening were already done, the close would have
    // nothing to wait for.
    ASSERT_FALSE(*opened) << "the opening was to be under way";
    // The close is waited for first and the opening second; the other way round the opening would
    // be finished before the close began to matter.
    test::run(LocalDatabase::close());
    test::run(std::move(opening));
    ASSERT_TRUE(*opened);
    EXPECT_FALSE((*opened)->isOpen()) << "an opening under way was left open by the close";
    EXPECT_EQ(userVersion(path), LocalDatabase::databaseVersion());
    // A journal left on disk would mean a transaction that was cut off.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-sound")));
    auto again = test::run(LocalDatabase::getInstance(path));
    // The old handle is still held through `opened`, so a different address does mean a different
    // object.
    EXPECT_NE(again.get(), opened->get());
    EXPECT_TRUE(again->isOpen());
}

// A handle asked for while the close runs is one that stays open: a write through it is stored.
TEST_F(SchemaTest, AHandleAskedForDuringTheCloseStaysOpenAndKeepsItsWrites) {
    const QString path = fresh();
    auto open = test::run(LocalDatabase::getInstance(path));
    // The keyword index has changes to save: the close waits for that save.
    const std::shared_ptr<SearchIndex> index = SearchIndex::of(*open);
    ASSERT_TRUE(index);
    // The index is built before the insert, so that the new note is a change it has yet to save
    // when the close comes.
    test::run(index->ensureBuilt());
    test::run(open->execute(QStringLiteral("INSERT INTO zorv_note (uuid, title) VALUES ('n-before', '之前')")));
    // The test lets go of its own handle before the close, so that it no longer takes part in what
    // follows.
    open.reset();
    // Started but not waited for: the handle in the next line has to be asked for while the close
    // is under way, so the two lines must stay in this order and ahead of both waits.
    QCoro::Task<> closing = LocalDatabase::close();
    QCoro::Task<std::shared_ptr<SqliteDatabase>> during = LocalDatabase::getInstance(path);
    test::run(std::move(closing));
    auto db = test::run(std::move(during));
    ASSERT_TRUE(db);
    // Checked after the close has finished, since a handle given out early and closed afterwards
    // is the case to catch.
    EXPECT_TRUE(db->isOpen()) << "the handle given during the close was closed by it";
    try {
        test::run(db->execute(QStringLiteral("INSERT INTO zorv_tag (uuid, name) VALUES ('t-during', '关闭中')")));
    } catch (const std::exception &e) {
        ADD_FAILURE() << "the write failed: " << e.what();
    }
    // Closed before the tool reads the file, so that the row is looked for in what the close left
    // on disk.
    test::run(LocalDatabase::close());
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT name FROM zorv_tag WHERE uuid = 't-during'")),
              QStringList{QStringLiteral("关闭中")});
}
