/*
 * Brings a local SQLite database from one schema version to another by numbered steps, which
 * MigrationRunner picks from one static list and awaits in ascending order on the caller's
 * executor. The steps share helpers that come in two kinds: safeExecute and createIndexes log a
 * failure and go on, while a direct execute, query or transaction lets the exception out. That
 * choice decides whether a failing statement is passed over or stops the run. A step may also
 * throw MigrationDeferred, which lets later steps run but lowers the version that run returns. As
 * steps can therefore run again on a database they have already changed, they lean on existence
 * checks, IF NOT EXISTS and narrow WHERE clauses.
 */
#include "zorvline_local/migration_runner.h"

#include "local_doc_rows.h"
#include "zorvline_local/schema.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/log_util.h"

#include <algorithm>
#include <functional>

namespace zorv {

// ---------------------------------------------------------------------------
// Shared operations of the steps.

QCoro::Task<> Migration::safeExecute(SqlExecutor &db, QString sql, std::optional<QString> operation) {
    // Errors derived from std::exception end here, so the awaiting step goes on to its next
    // statement and gets no sign of the failure. A step that must know the outcome has to check
    // the database itself, as V24 does with its row counts, or call db.execute directly, as V23
    // does.
    try {
        co_await db.execute(sql);
    } catch (const std::exception &e) {
        // "already exists" is what SQLite reports when a table or index is created twice, the
        // expected case on a repeat, so it is dropped silently. A repeated ADD COLUMN is worded
        // differently ("duplicate column name") and is therefore printed.
        const QString text = QString::fromUtf8(e.what());
        if (!text.contains(QStringLiteral("already exists")))
            LogUtil::print(operation.value_or(QStringLiteral("SQL")) + QStringLiteral(" error: ") + text);
    }
}

QCoro::Task<bool> Migration::tableExists(SqlExecutor &db, QString table) {
    // The type filter leaves out views and indexes of the same name. The comparison with = is
    // case-sensitive, unlike table names in SQL statements, so the caller must give the name as it
    // was written at creation.
    const SqlRows rows =
        co_await db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?"), sqlArgs(table));
    co_return !rows.isEmpty();
}

QCoro::Task<bool> Migration::columnExists(SqlExecutor &db, QString table, QString column) {
    // False covers both a missing table and a missing column. A caller that then adds the column
    // on a missing table gets a failing ALTER, which is why V16, V28 and V29 test the table first.
    const bool hasTable = co_await tableExists(db, table);
    if (!hasTable)
        co_return false;
    SqlRows rows;
    try {
        // The table name is one of the steps' own constants.
        rows = co_await db.query(QStringLiteral("PRAGMA table_info(") + table + u')');
    } catch (...) {
        rows.clear();
    }
    bool found = false;
    for (const SqlRow &r : rows)
        if (r.value(QStringLiteral("name")).toOptText() == column)
            found = true;
    co_return found;
}

namespace {

QCoro::Task<> createTable(SqlExecutor &db, const char *table) {
    // The statement comes from the present schema, not from a text kept for the step's version. On
    // an existing table the "already exists" error is swallowed and the table keeps the columns it
    // has; missing ones have to come from addColumn.
    co_await Migration::safeExecute(db, AllSchemas::createSql(QString::fromLatin1(table)));
}

// Adds a column when missing; `declaration` is the column name and its type and constraints.
QCoro::Task<> addColumn(SqlExecutor &db, const char *table, const char *column, const char *declaration,
                        std::optional<QString> operation = std::nullopt) {
    // SQLite has no IF NOT EXISTS for ADD COLUMN, so the check is made beforehand. It is needed
    // even on a first upgrade: a table that an earlier step has just created from the present
    // schema can already hold the column.
    const bool exists = co_await Migration::columnExists(db, QString::fromLatin1(table), QString::fromLatin1(column));
    if (exists)
        co_return;
    // The declaration is read as UTF-8 because it may carry non-ASCII default text, as in V16;
    // table and column names go through Latin-1 and must stay plain ASCII.
    co_await Migration::safeExecute(db,
                                    QStringLiteral("ALTER TABLE ") + QLatin1String(table) +
                                        QStringLiteral(" ADD COLUMN ") + QString::fromUtf8(declaration),
                                    operation);
}

QList<IndexDef> syncIndexes() {
    // Used by both V4 and V14. If V4 runs while sync_task is still absent, an index on that table
    // fails and is logged without stopping the others; V14 asks for the whole list again after
    // creating the table.
    return IndexDefinitions::byNames("idx_update_record_status", "idx_update_record_type",
                                      "idx_sync_state_user_server", "idx_sync_state_type", "idx_sync_task_taskId",
                                      "idx_sync_task_status", "idx_sync_task_type", "idx_sync_task_operation",
                                      "idx_sync_task_createdAt");
}

// Turns a creation statement into its IF NOT EXISTS form.
QString ifNotExists(QString sql) {
    static const QString uniqueIndex = QStringLiteral("CREATE UNIQUE INDEX ");
    static const QString index = QStringLiteral("CREATE INDEX ");
    static const QString table = QStringLiteral("CREATE TABLE ");
    // The statement must not hold IF NOT EXISTS already, since "CREATE TABLE IF NOT EXISTS t" also
    // matches and would get the words twice. Matching is case-sensitive and just the first
    // occurrence changes: "CREATE INDEX i ON t(c)" becomes "CREATE INDEX IF NOT EXISTS i ON t(c)".
    if (sql.contains(uniqueIndex))
        return sql.replace(sql.indexOf(uniqueIndex), uniqueIndex.size(),
                           QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS "));
    if (sql.contains(index))
        return sql.replace(sql.indexOf(index), index.size(), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
    if (sql.contains(table))
        return sql.replace(sql.indexOf(table), table.size(), QStringLiteral("CREATE TABLE IF NOT EXISTS "));
    // Text with none of the three forms goes back unchanged.
    return sql;
}

// The nine AI employee tables and their 48 indexes, every statement run directly.
QCoro::Task<> createAiEmployeeGroup(SqlExecutor &db) {
    // Errors are not caught here, so a failing statement leaves the body and the transaction sees
    // it. Tables come before indexes because an index needs its table. Thanks to the IF NOT EXISTS
    // forms, V26 and V27 can both run this and the second pass adds just what is absent.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [](SqlExecutor &txn) -> QCoro::Task<> {
        for (const QString &table : AllSchemas::aiEmployeeTables())
            co_await txn.execute(ifNotExists(AllSchemas::createSql(table)));
        for (const QString &sql : AllSchemas::aiEmployeeIndexSqls())
            co_await txn.execute(ifNotExists(sql));
    };
    co_await db.transaction(body);
}

// Writes one JSON string value the way the provider configuration is stored.
QString jsonString(const QString &value) {
    QString out = QStringLiteral("\"");
    // One pass over the UTF-16 units, so a backslash written as part of an escape is not escaped
    // again. For example a"b becomes "a\"b" with its outer quotes.
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '"': out += QStringLiteral("\\\""); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// ---------------------------------------------------------------------------
// The steps.

template <int V>
class Step : public Migration {
public:
    // V is the version the database has reached once the step is done; run takes a step when from
    // < V <= to. Numbers may have gaps: after 8 comes 13, so a database at 8 goes straight on to
    // step 13.
    int version() const override { return V; }
};

class V1InitialMigration : public Step<1> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        // The tables in one job of the worker: a new user's first screen waits for them, and a
        // round trip to this thread for each would wait behind its painting.
        QList<SqlStatement> tables;
        for (const QString &sql : AllSchemas::allCreateSqls())
            tables.append(SqlStatement{sql, {}});
        // The list is captured by value and the function object is a named local: a lambda
        // coroutine reads its captures from the closure, not from its own frame, so the closure
        // must live until the awaited transaction ends.
        std::function<QCoro::Task<>(SqlExecutor &)> body = [tables](SqlExecutor &txn) -> QCoro::Task<> {
            co_await txn.batch(tables);
        };
        co_await db.transaction(body);
        // Runs after the table transaction, as indexes need their tables. An index that can't be
        // made is logged and does not undo the tables.
        co_await IndexDefinitions::createIndexes(db, IndexDefinitions::allIndexes());
    }
};

class V2UserTableMigration : public Step<2> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        co_await createTable(db, "zorv_user");
        co_await IndexDefinitions::createIndexes(db, IndexDefinitions::byNames("idx_user_userId", "idx_user_email"));
    }
};

class V3UserFieldsMigration : public Step<3> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        co_await addColumn(db, "zorv_user", "serverUrl", "serverUrl TEXT", QStringLiteral("ADD serverUrl"));
        co_await addColumn(db, "zorv_user", "isLocal", "isLocal INTEGER DEFAULT 0", QStringLiteral("ADD isLocal"));
    }
};

class V4SyncTablesMigration : public Step<4> {
public:
    // The second and third calls still run when a table exists already or can't be created, as
    // createTable swallows both cases.
    QCoro::Task<> up(SqlExecutor &db) override {
        co_await createTable(db, "zorv_update_record");
        co_await createTable(db, "zorv_sync_state_record");
        co_await IndexDefinitions::createIndexes(db, syncIndexes());
    }
};

class V5NoteServerMergeTimeMigration : public Step<5> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        co_await addColumn(db, "zorv_note", "serverMergeTime", "serverMergeTime INTEGER",
                           QStringLiteral("ADD serverMergeTime to note"));
    }
};

class V6FileTablesMigration : public Step<6> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        co_await createTable(db, "file_info");
        co_await createTable(db, "upload_task");
        co_await IndexDefinitions::createIndexes(
            db, IndexDefinitions::byNames("idx_zorv_file_info_uuid", "idx_file_info_userId", "idx_file_info_fileUuid",
                                           "idx_file_info_fileType", "idx_upload_task_userId",
                                           "idx_upload_task_fileUuid", "idx_upload_task_uploadType",
                                           "idx_upload_task_isCompleted"));
    }
};

class V7FileInfoSha256Migration : public Step<7> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        // Does nothing when file_info was just created by V6 from a schema that already has the
        // column.
        co_await addColumn(db, "file_info", "sha256", "sha256 TEXT", QStringLiteral("ADD sha256 to file_info"));
    }
};

class V8FileInfoSyncFieldsMigration : public Step<8> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        co_await addColumn(db, "file_info", "createTime", "createTime INTEGER");
        co_await addColumn(db, "file_info", "updateTime", "updateTime INTEGER");
        co_await addColumn(db, "file_info", "deleted", "deleted INTEGER DEFAULT 0");
        co_await addColumn(db, "file_info", "deleteTime", "deleteTime INTEGER");
        // Must follow the addColumn calls, because it reads and writes createTime. A row with
        // createTime NULL and createDate 1000 gets 1000; a row that has a createTime keeps it, so
        // a repeat changes nothing, and a row with both NULL stays NULL.
        co_await safeExecute(
            db, QStringLiteral(
                    "UPDATE file_info SET createTime = createDate WHERE createTime IS NULL AND createDate IS NOT NULL"));
    }
};

class V13ZorvFileInfoMigration : public Step<13> {
public:
    QCoro::Task<> up(SqlExecutor &db) override { co_await createTable(db, "zorv_file_info"); }
};

class V14SyncTaskMigration : public Step<14> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        co_await createTable(db, "sync_task");
        co_await IndexDefinitions::createIndexes(db, syncIndexes());
    }
};

class V16AiConfigFieldsMigration : public Step<16> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        // Without the table there is nothing to extend, and leaving early avoids two failing ALTER
        // statements in the log. V20 creates the table later from the present schema.
        const bool found = co_await tableExists(db, QStringLiteral("ai_provider_config"));
        if (!found)
            co_return;
        // SQLite accepts a NOT NULL column on an existing table just when it has a non-null
        // default, which the existing rows then take.
        co_await addColumn(db, "ai_provider_config", "name", "name TEXT NOT NULL DEFAULT \"未命名配置\"",
                           QStringLiteral("ADD name to ai_provider_config"));
        co_await addColumn(db, "ai_provider_config", "isSelected", "isSelected INTEGER DEFAULT 0",
                           QStringLiteral("ADD isSelected to ai_provider_config"));
    }
};

class V20RepairMigration : public Step<20> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        static const char *const tables[] = {"system_log", "ai_chat_session", "ai_chat_message",
                                             "ai_generated_file", "ai_provider_config"};
        // Tables already present are left alone, so this fills in whichever of the five are
        // absent.
        for (const char *t : tables)
            co_await createTable(db, t);
        // The indexes go in two separate calls, so a failure among the log indexes sends just that
        // group to the one-by-one retry.
        co_await IndexDefinitions::createIndexes(
            db, IndexDefinitions::byNames("idx_system_log_uuid", "idx_system_log_spaceId", "idx_system_log_level",
                                           "idx_system_log_timestamp", "idx_system_log_module"));
        co_await IndexDefinitions::createIndexes(
            db, IndexDefinitions::byNames("idx_ai_chat_session_uuid", "idx_ai_chat_session_userId",
                                           "idx_ai_chat_message_sessionUuid", "idx_ai_generated_file_sessionUuid"));
    }
};

class V21TagTablesMigration : public Step<21> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        co_await createTable(db, "zorv_tag");
        co_await createTable(db, "zorv_tag_relation");
        co_await IndexDefinitions::createIndexes(
            db, IndexDefinitions::byNames("idx_zorv_tag_parent", "idx_zorv_tag_relation_tag", "idx_zorv_tag_relation_target"));
    }
};

class V22ProjectTablesMigration : public Step<22> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        static const char *const tables[] = {"zorv_project",        "zorv_project_note",  "zorv_project_task",
                                             "zorv_project_document", "zorv_project_module", "zorv_project_skill",
                                             "zorv_project_issue",  "zorv_project_permission"};
        // All the tables are tried before the first index. A table that fails is logged, and the
        // indexes of the others are still made through the retry in createIndexes.
        for (const char *t : tables)
            co_await createTable(db, t);
        co_await IndexDefinitions::createIndexes(
            db, IndexDefinitions::byNames("idx_project_uuid", "idx_project_userId", "idx_project_spaceId", "idx_project_note_project",
                     "idx_project_note_note", "idx_project_task_project", "idx_project_task_task",
                     "idx_project_document_project", "idx_project_document_document", "idx_project_module_project",
                     "idx_project_module_uuid", "idx_project_skill_project", "idx_project_skill_uuid",
                     "idx_project_issue_project", "idx_project_issue_uuid", "idx_project_issue_status",
                     "idx_project_permission_project", "idx_project_permission_type"));
    }
};

class V23SkillFieldsMigration : public Step<23> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        static const char *const columns[] = {"skillType", "documentUuid", "fileConfig"};
        for (const char *column : columns) {
            // Checked column by column, so a run that stopped halfway continues with the columns
            // still absent.
            const bool found = co_await columnExists(db, QStringLiteral("zorv_project_skill"), QString::fromLatin1(column));
            // Uses execute directly: a failing ALTER, for instance on a missing table, leaves up()
            // as an exception, and run logs it and stops before the later steps.
            if (!found)
                co_await db.execute(QStringLiteral("ALTER TABLE zorv_project_skill ADD COLUMN ") +
                                    QLatin1String(column) + QStringLiteral(" TEXT"));
        }
    }
};

// Rebuilds zorv_task_node from the present schema: create a second table beside it, copy the rows,
// compare the counts, and then drop the old one, rename the new one and make the indexes. The
// order matters, because up to the DROP the old table is untouched and the step can still back
// out.
class V24TaskNodeNullableTaskIdMigration : public Step<24> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        // The same list serves the INSERT and the SELECT, so the two tables may order their
        // columns differently. A column outside the list is not carried over, and the count check
        // would not notice that, since it compares rows.
        static const QString columns = QStringLiteral(
            "id, uuid, userId, taskId, puuid, orderIndex, name, description, difficulty, estimatedTime, actualTime, "
            "isCompleted, completeDate, deleted, deleteBy, deleteTime, createBy, createTime, updateBy, updateTime");
        QString create = AllSchemas::createSql(QStringLiteral("zorv_task_node"));
        // The replacement needs the exact text "CREATE TABLE zorv_task_node (" in the schema. If
        // that wording changes, nothing is replaced, the new table is not created, the copy fails
        // and the step is deferred.
        create.replace(QStringLiteral("CREATE TABLE zorv_task_node ("), QStringLiteral("CREATE TABLE zorv_task_node_new ("));
        co_await safeExecute(db, create);
        // The old table goes only when every row is in the new one; otherwise the
        // incomplete copy is removed and the old table stays as it was.
        bool complete = false;
        try {
            co_await db.execute(QStringLiteral("INSERT INTO zorv_task_node_new (") + columns +
                                QStringLiteral(") SELECT ") + columns + QStringLiteral(" FROM zorv_task_node"));
            // Two empty tables count as complete, as 0 equals 0. If the INSERT threw, this query
            // is not reached and complete stays false.
            const SqlRows counts = co_await db.query(QStringLiteral(
                "SELECT (SELECT COUNT(*) FROM zorv_task_node) AS oldCount, "
                "(SELECT COUNT(*) FROM zorv_task_node_new) AS newCount"));
            complete = !counts.isEmpty() && counts.first().value(QStringLiteral("oldCount")).toInt() ==
                                                counts.first().value(QStringLiteral("newCount")).toInt();
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("SQL error: ") + QString::fromUtf8(e.what()));
        }
        // The cleanup stands after the try block because C++ does not allow co_await inside a
        // catch handler.
        if (!complete) {
            LogUtil::print(QStringLiteral("[V24Migration] zorv_task_node copy incomplete, table kept as it was"));
            // Removes the partial copy so that the next attempt starts with an empty table instead
            // of inserting the same rows a second time.
            co_await safeExecute(db, QStringLiteral("DROP TABLE IF EXISTS zorv_task_node_new"));
            // Thrown outside the try above, so it reaches run, which goes on with the later steps
            // but returns a version below 24, leaving this one to be tried again.
            throw MigrationDeferred("zorv_task_node copy incomplete");
        }
        // SQLite drops a table's indexes along with it, and the copy was created without these
        // three, so they are made again below once the table has its final name.
        co_await safeExecute(db, QStringLiteral("DROP TABLE zorv_task_node"));
        co_await safeExecute(db, QStringLiteral("ALTER TABLE zorv_task_node_new RENAME TO zorv_task_node"));
        static const std::pair<const char *, const char *> indexes[] = {{"idx_zorv_task_node_taskId", "taskId"},
                                                                         {"idx_zorv_task_node_uuid", "uuid"},
                                                                         {"idx_zorv_task_node_puuid", "puuid"}};
        for (const auto &[name, column] : indexes) {
            // Index names are unique in the whole database, not per table, so a leftover of the
            // same name would block the CREATE.
            co_await safeExecute(db, QStringLiteral("DROP INDEX IF EXISTS ") + QLatin1String(name));
            co_await safeExecute(db, QStringLiteral("CREATE INDEX ") + QLatin1String(name) +
                                         QStringLiteral(" ON zorv_task_node(") + QLatin1String(column) + u')');
        }
    }
};

class V25SyncTaskDeletableMigration : public Step<25> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        // The check and the change share one transaction. The co_return inside the loop leaves
        // just this body, so the transaction then ends normally with nothing changed.
        std::function<QCoro::Task<>(SqlExecutor &)> body = [](SqlExecutor &txn) -> QCoro::Task<> {
            const SqlRows rows = co_await txn.query(QStringLiteral("PRAGMA table_info(sync_task)"));
            for (const SqlRow &r : rows) {
                if (r.value(QStringLiteral("name")).toOptText() == QStringLiteral("deletable")) {
                    LogUtil::print(QStringLiteral("[V25Migration] deletable column already exists in sync_task table"));
                    co_return;
                }
            }
            // Rows already in the table read as 1. An absent sync_task gives no rows above, so
            // this statement then fails and the exception ends the run.
            co_await txn.execute(QStringLiteral("ALTER TABLE sync_task ADD COLUMN deletable INTEGER DEFAULT 1"));
            LogUtil::print(QStringLiteral("[V25Migration] Added deletable column to sync_task table"));
        };
        co_await db.transaction(body);
    }
};

class V26AiEmployeeTablesMigration : public Step<26> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        co_await createAiEmployeeGroup(db);
        LogUtil::print(QStringLiteral("[V26Migration] Created 9 tables and 48 indexes for AI employee management"));
    }
};

class V27AiEmployeeRepairMigration : public Step<27> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        // Repeats V26's work for databases where some of these tables or indexes are absent; on a
        // full set the statements have no effect.
        co_await createAiEmployeeGroup(db);
        LogUtil::print(
            QStringLiteral("[V27Migration] Verified/created 9 tables and 48 indexes for AI employee management"));
    }
};

class V28SessionProviderConfigMigration : public Step<28> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        const bool found = co_await tableExists(db, QStringLiteral("ai_employee_session"));
        if (!found) {
            LogUtil::print(QStringLiteral("[V28Migration] Table ai_employee_session does not exist, skipping."));
            co_return;
        }
        const bool hasColumn =
            co_await columnExists(db, QStringLiteral("ai_employee_session"), QStringLiteral("provider_config"));
        if (hasColumn) {
            LogUtil::print(QStringLiteral("[V28Migration] Column provider_config already exists in ai_employee_session"));
        } else {
            // A failure here is swallowed, but the query below names the column and would then
            // throw, so the step can't pass as completed without it.
            co_await safeExecute(db, QStringLiteral("ALTER TABLE ai_employee_session ADD COLUMN provider_config TEXT"),
                                 QStringLiteral("ADD provider_config to ai_employee_session"));
            LogUtil::print(QStringLiteral("[V28Migration] Added provider_config column to ai_employee_session"));
        }
        LogUtil::print(QStringLiteral("[V28Migration] Starting data migration for existing sessions..."));
        // The LEFT JOIN keeps sessions whose employee row is gone; their employee columns are NULL
        // and they are counted as skipped. Filtering on provider_config IS NULL means a repeated
        // run takes up just the sessions not yet filled, and sessions marked deleted are left out.
        const SqlRows rows = co_await db.query(QStringLiteral(
            "SELECT s.uuid AS uuid, s.employeeUuid AS employeeUuid, e.provider AS provider, e.model AS model, "
            "e.apiKey AS apiKey, e.apiBaseUrl AS apiBaseUrl FROM ai_employee_session s "
            "LEFT JOIN ai_employee e ON s.employeeUuid = e.uuid "
            "WHERE s.provider_config IS NULL AND s.deleted = 0"));
        int migrated = 0, skipped = 0;
        for (const SqlRow &r : rows) {
            const auto provider = r.value(QStringLiteral("provider")).toOptText();
            const auto model = r.value(QStringLiteral("model")).toOptText();
            // The key is copied in the form the employee row stores it.
            const auto apiKey = r.value(QStringLiteral("apiKey")).toOptText();
            // Tests for NULL, not for emptiness: an empty model is still written as "model":"".
            // Skipped sessions keep a NULL provider_config and are looked at again if the step
            // reruns.
            if (!provider || !model || !apiKey) {
                ++skipped;
                continue;
            }
            // With provider p, model m, key k and no base URL the result is
            // {"type":"p","model":"m","apiKey":"k"}. The closing brace is added last so that
            // baseUrl can be appended when it is neither NULL nor empty.
            QString json = QStringLiteral("{\"type\":") + jsonString(*provider) + QStringLiteral(",\"model\":") +
                           jsonString(*model) + QStringLiteral(",\"apiKey\":") + jsonString(*apiKey);
            const auto baseUrl = r.value(QStringLiteral("apiBaseUrl")).toOptText();
            if (baseUrl && !baseUrl->isEmpty())
                json += QStringLiteral(",\"baseUrl\":") + jsonString(*baseUrl);
            json += u'}';
            // The values are bound, so quotes in the JSON need no SQL escaping. The rows were all
            // read beforehand, so these updates don't disturb the loop. An error ends the step,
            // and the sessions already written are passed over by the next attempt.
            co_await db.execute(QStringLiteral("UPDATE ai_employee_session SET provider_config = ? WHERE uuid = ?"),
                                sqlArgs(json, r.value(QStringLiteral("uuid"))));
            ++migrated;
        }
        LogUtil::print(QStringLiteral("[V28Migration] Data migration completed: ") + QString::number(migrated) +
                       QStringLiteral(" sessions migrated, ") + QString::number(skipped) +
                       QStringLiteral(" sessions skipped (no employee config)"));
    }
};

class V29AiEmployeeDeviceBindMigration : public Step<29> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        const bool found = co_await tableExists(db, QStringLiteral("ai_employee"));
        if (!found) {
            LogUtil::print(QStringLiteral("[V29Migration] Table ai_employee does not exist, skipping."));
            co_return;
        }
        co_await addColumn(db, "ai_employee", "bindSpaceIds", "bindSpaceIds TEXT",
                           QStringLiteral("ADD bindSpaceIds to ai_employee"));
        co_await addColumn(db, "ai_employee", "bindDeviceNames", "bindDeviceNames TEXT",
                           QStringLiteral("ADD bindDeviceNames to ai_employee"));
        co_await addColumn(db, "ai_employee", "bindCount", "bindCount INTEGER DEFAULT 0",
                           QStringLiteral("ADD bindCount to ai_employee"));
        co_await addColumn(db, "ai_employee", "lastBindTime", "lastBindTime INTEGER",
                           QStringLiteral("ADD lastBindTime to ai_employee"));
        // The index statements follow the addColumn calls because they name the new columns.
        co_await safeExecute(db, QStringLiteral(
                                     "CREATE INDEX IF NOT EXISTS idx_ai_employee_bind_count ON ai_employee(bindCount)"));
        co_await safeExecute(
            db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ai_employee_last_bind_time ON ai_employee(lastBindTime)"));
        LogUtil::print(QStringLiteral("[V29Migration] Added device binding columns to ai_employee"));
    }
};

class V30ProjectGitUrlMigration : public Step<30> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        // There is no check beforehand: when the column exists, SQLite's "duplicate column name"
        // error is logged by safeExecute and the step still counts as completed.
        co_await safeExecute(db, QStringLiteral("ALTER TABLE zorv_project ADD COLUMN gitUrl TEXT"));
    }
};

class V31NoteListIndexMigration : public Step<31> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        // An index that can't be made is logged inside createIndexes, so it does not hold back the
        // version.
        co_await IndexDefinitions::createIndexes(db, IndexDefinitions::byNames("idx_note_deleted_createTime"));
    }
};

class V32DocNodeGroupIndexMigration : public Step<32> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        co_await IndexDefinitions::createIndexes(db, IndexDefinitions::byNames("idx_doc_node_docGroupId"));
    }
};

// Page contents that an import stored without their repository, group and title, and those a
// page's move left in its old group, take their node's: the searches keep only contents of a
// live repository (and of the group asked for), so such pages were never found.
class V33DocContentPlacementMigration : public Step<33> {
public:
    QCoro::Task<> up(SqlExecutor &db) override {
        // Executed directly, so an error stops the run instead of being logged and passed over.
        // The returned number goes into the log line alone.
        const std::int64_t placed = co_await db.execute(doc_rows::placeContentsAtNodes(false, QString()));
        LogUtil::print(QStringLiteral("[V33Migration] %1 page contents placed at their pages").arg(placed));
    }
};

} // namespace

// ---------------------------------------------------------------------------

QCoro::Task<> IndexDefinitions::createIndexes(SqlExecutor &db, QList<IndexDef> defs) {
    // All in one job of the worker; when one fails, each again on its own (those made are left
    // alone), so that a failure is one console line and the others are still made.
    QList<SqlStatement> statements;
    statements.reserve(defs.size());
    // The IF NOT EXISTS form is what makes the second pass below possible, since an index that is
    // already there is then no error.
    for (const IndexDef &d : defs)
        statements.append(SqlStatement{d.createIfNotExistsSql(), {}});
    // Carries the outcome out of the handler, because the retry awaits and co_await is not allowed
    // in a catch block. The first error is not printed, as createIndex reports it again with the
    // index name.
    bool together = true;
    try {
        co_await db.batch(std::move(statements));
    } catch (const std::exception &) {
        together = false;
    }
    if (together)
        co_return;
    for (const IndexDef &d : defs)
        co_await createIndex(db, d);
}

QCoro::Task<> IndexDefinitions::createIndex(SqlExecutor &db, IndexDef def) {
    try {
        // Used for the retry of a failed batch. The exception stops here, so one bad index does
        // not keep the following ones from being tried.
        co_await db.execute(def.createIfNotExistsSql());
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        if (!text.contains(QStringLiteral("already exists")))
            LogUtil::print(QStringLiteral("Error creating index ") + QLatin1String(def.name) + QStringLiteral(": ") +
                           text);
    }
}

const QList<std::shared_ptr<Migration>> &MigrationRunner::migrations() {
    // Built on the first call and then shared by all callers. A new step takes effect once it is
    // entered here: run selects from this list and currentVersion derives its number from it. The
    // steps hold no state, so the same objects serve repeated runs.
    static const QList<std::shared_ptr<Migration>> list{
        std::make_shared<V1InitialMigration>(),
        std::make_shared<V2UserTableMigration>(),
        std::make_shared<V3UserFieldsMigration>(),
        std::make_shared<V4SyncTablesMigration>(),
        std::make_shared<V5NoteServerMergeTimeMigration>(),
        std::make_shared<V6FileTablesMigration>(),
        std::make_shared<V7FileInfoSha256Migration>(),
        std::make_shared<V8FileInfoSyncFieldsMigration>(),
        std::make_shared<V13ZorvFileInfoMigration>(),
        std::make_shared<V14SyncTaskMigration>(),
        std::make_shared<V16AiConfigFieldsMigration>(),
        std::make_shared<V20RepairMigration>(),
        std::make_shared<V21TagTablesMigration>(),
        std::make_shared<V22ProjectTablesMigration>(),
        std::make_shared<V23SkillFieldsMigration>(),
        std::make_shared<V24TaskNodeNullableTaskIdMigration>(),
        std::make_shared<V25SyncTaskDeletableMigration>(),
        std::make_shared<V26AiEmployeeTablesMigration>(),
        std::make_shared<V27AiEmployeeRepairMigration>(),
        std::make_shared<V28SessionProviderConfigMigration>(),
        std::make_shared<V29AiEmployeeDeviceBindMigration>(),
        std::make_shared<V30ProjectGitUrlMigration>(),
        std::make_shared<V31NoteListIndexMigration>(),
        std::make_shared<V32DocNodeGroupIndexMigration>(),
        std::make_shared<V33DocContentPlacementMigration>(),
    };
    return list;
}

int MigrationRunner::currentVersion() {
    // With the present list this gives 33; an empty list would give 0.
    int highest = 0;
    for (const auto &m : migrations())
        highest = std::max(highest, m->version());
    return highest;
}

QStringList MigrationRunner::newFileStatements() {
    // Uses the same two sources as V1, tables ahead of the indexes that refer to them, so a file
    // built from these statements gets the same schema as one built by that step.
    QStringList statements = AllSchemas::allCreateSqls();
    for (const IndexDef &d : IndexDefinitions::allIndexes())
        statements.append(d.createIfNotExistsSql());
    return statements;
}

QCoro::Task<> MigrationRunner::runAll(SqlExecutor &db) {
    // Runs step 1 alone, as its statements come from the complete present schema. The step gets
    // the transaction's executor and calls transaction on it again, so that executor has to accept
    // a nested call.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [](SqlExecutor &txn) -> QCoro::Task<> {
        for (const auto &m : migrations()) {
            if (m->version() == 1) {
                co_await m->up(txn);
                break;
            }
        }
    };
    co_await db.transaction(body);
}

QCoro::Task<int> MigrationRunner::run(SqlExecutor &db, int from, int to) {
    // Equal versions return at once without logging. With from above to no step matches, and to is
    // returned after the log lines.
    if (from == to)
        co_return to;
    LogUtil::print(QStringLiteral("[MigrationRunner] Running migrations: ") + QString::number(from) +
                   QStringLiteral(" -> ") + QString::number(to));
    QList<std::shared_ptr<Migration>> pending;
    for (const auto &m : migrations())
        if (m->version() > from && m->version() <= to)
            pending.append(m);
    QStringList versions;
    for (const auto &m : pending)
        versions << QString::number(m->version());
    LogUtil::print(QStringLiteral("[MigrationRunner] Pending migrations: [") + versions.join(QStringLiteral(", ")) +
                   u']');
    // Sorts a local copy of the pointers, so the shared list keeps its order. Steps build on
    // earlier ones, for example V8 on the table from V6, so a step entered out of place must still
    // run by number.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const auto &a, const auto &b) { return a->version() < b->version(); });
    // Starts from the target, not from the last step's number: going to 19 returns 19 although the
    // last step run is 16.
    int reached = to;
    for (const auto &m : pending) {
        LogUtil::print(QStringLiteral("[MigrationRunner] Running migration ") + QString::number(m->version()));
        bool deferred = false;
        try {
            co_await m->up(db);
        } catch (const MigrationDeferred &e) {
            LogUtil::print(QStringLiteral("[MigrationRunner] Migration ") + QString::number(m->version()) +
                           QStringLiteral(" deferred to the next opening: ") + QString::fromUtf8(e.what()));
            // One below the deferred step, so that the condition version > from selects it next
            // time. From 23 to 33 with step 24 deferred, steps 25 to 33 still run but the result
            // is 23; a later run from 23 repeats 24 to 33. The minimum keeps the lowest step if
            // several are deferred.
            reached = std::min(reached, m->version() - 1);
            deferred = true;
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("[MigrationRunner] Migration ") + QString::number(m->version()) +
                           QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
            // Ends the run: later steps are not started and the caller gets the exception instead
            // of a version. Changes by earlier steps are not undone here.
            throw;
        }
        if (!deferred)
            LogUtil::print(QStringLiteral("[MigrationRunner] Migration ") + QString::number(m->version()) +
                           QStringLiteral(" completed"));
    }
    if (reached == to)
        LogUtil::print(QStringLiteral("[MigrationRunner] All migrations completed"));
    // May be lower than to, so the caller must record this value as the database's version;
    // recording to instead would lose a deferred step.
    co_return reached;
}

} // namespace zorv
