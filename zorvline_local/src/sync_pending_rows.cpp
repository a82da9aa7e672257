#include "zorvline_local/sync_pending_rows.h"

#include "zorvline_local/local_task_service.h"
#include "zorvline_local/schema.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_local/sqlite_steps.h"
#include "zorvline_shared/log_util.h"

#include <exception>

namespace zorv {

namespace {

// The largest of the row's time columns (NULL counts as 0), as the trigger computes it.
QString pendingStampOf(const QStringList &columns, const char *row) {
    QStringList parts;
    for (const QString &c : columns)
        parts << QStringLiteral("coalesce(%1.%2, 0)").arg(QLatin1String(row), c);
    if (parts.isEmpty())
        return QStringLiteral("0");
    if (parts.size() == 1)
        return parts.first();
    return QStringLiteral("max(") + parts.join(QStringLiteral(", ")) + u')';
}

// The connection's triggers on each synced table that has a uuid.
void preparePendingTriggers(SqlSteps &db) {
    for (const QString &table : SyncPendingRows::tables()) {
        QStringList times;
        bool hasUuid = false;
        for (const SqlRow &r : db.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), sqlArgs(table))) {
            const QString name = r.at(0).toText();
            hasUuid = hasUuid || name == QLatin1String("uuid");
            if (SyncPendingRows::timeColumns().contains(name))
                times << name;
        }
        if (!hasUuid)
            continue;
        // The kept versions of a task item's note stay on this device; only its body travels.
        const QString when = table == QLatin1String("zorv_task_node_note_record")
                                 ? QStringLiteral("WHEN NEW.type IS NOT '%1' ").arg(LocalZorvTaskService::taskNodeNoteVersionType())
                                 : QString();
        // Delete, then insert: the write's own conflict clause (OR IGNORE, OR REPLACE) governs
        // the statements of its triggers too, and an ignored insert would keep an older stamp.
        const QString mark = QStringLiteral("DELETE FROM zorv_sync_pending WHERE tableName = '%1' AND uuid = NEW.uuid; "
                                            "INSERT INTO zorv_sync_pending (tableName, uuid, stamp) VALUES ('%1', NEW.uuid, %2);")
                                 .arg(table, pendingStampOf(times, "NEW"));
        db.execute(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS zorv_sync_pending_insert_%1 AFTER INSERT ON main.%1 "
                                  "%2BEGIN %3 END")
                       .arg(table, when, mark));
        db.execute(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS zorv_sync_pending_update_%1 AFTER UPDATE ON main.%1 "
                                  "%2BEGIN %3 END")
                       .arg(table, when, mark));
        db.execute(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS zorv_sync_pending_delete_%1 AFTER DELETE ON main.%1 "
                                  "BEGIN DELETE FROM zorv_sync_pending WHERE tableName = '%1' AND uuid = OLD.uuid; END")
                       .arg(table));
    }
}

// The triggers that mark a file row written here with the path of its bytes. A row that came
// from another device carries no path of this device; its download's path is forgotten again
// by the one who stores it (it came from the back end).
void preparePendingFileTriggers(SqlSteps &db) {
    const QString live = QStringLiteral("NEW.deleted IS NOT 1 AND coalesce(NEW.path, '') <> ''");
    const QString mark = QStringLiteral("INSERT OR IGNORE INTO zorv_sync_pending_file (uuid) VALUES (NEW.uuid);");
    db.execute(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS zorv_sync_pending_file_insert AFTER INSERT ON main.zorv_file_info "
                              "WHEN %1 BEGIN %2 END")
                   .arg(live, mark));
    // New bytes, or a deleted file brought back (its mark went while it was deleted).
    db.execute(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS zorv_sync_pending_file_update AFTER UPDATE OF path, deleted ON "
                              "main.zorv_file_info WHEN %1 AND (NEW.path IS NOT OLD.path OR OLD.deleted IS 1) BEGIN %2 END")
                   .arg(live, mark));
    db.execute(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS zorv_sync_pending_file_delete AFTER DELETE ON main.zorv_file_info "
                              "BEGIN DELETE FROM zorv_sync_pending_file WHERE uuid = OLD.uuid; END"));
}

bool hasTable(SqlSteps &db, const QString &name) {
    return !db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), sqlArgs(name)).isEmpty();
}

} // namespace

const QStringList &SyncPendingRows::tables() {
    static const QStringList list{
        QStringLiteral("zorv_tag"),           QStringLiteral("zorv_file_info"),        QStringLiteral("zorv_note"),
        QStringLiteral("zorv_doc_repository"), QStringLiteral("zorv_doc_group"),        QStringLiteral("zorv_doc_node"),
        QStringLiteral("zorv_doc_node_content"), QStringLiteral("zorv_task"),           QStringLiteral("zorv_task_node"),
        QStringLiteral("zorv_task_node_note_record"), QStringLiteral("zorv_task_node_file"),   QStringLiteral("zorv_task_node_issue"),
        QStringLiteral("zorv_task_node_link"), QStringLiteral("zorv_task_node_record"), QStringLiteral("zorv_link_set"),
        QStringLiteral("zorv_link"),
    };
    return list;
}

const QStringList &SyncPendingRows::timeColumns() {
    static const QStringList list{QStringLiteral("pidTime"),     QStringLiteral("createTime"), QStringLiteral("createdTime"),
                                  QStringLiteral("createdOn"),   QStringLiteral("updateTime"), QStringLiteral("updatedTime"),
                                  QStringLiteral("modifiedOn"),  QStringLiteral("deleteTime"), QStringLiteral("deletedTime")};
    return list;
}

void SyncPendingRows::prepare(SqlSteps &db) {
    // A file made before the table was listed gets it here; a file that cannot be written
    // (opened read-only) takes no write to mark, and gets no triggers.
    bool files = false;
    try {
        QString create = AllSchemas::createSql(kTable);
        create.replace(QStringLiteral("CREATE TABLE "), QStringLiteral("CREATE TABLE IF NOT EXISTS "));
        db.execute(create);
        files = hasTable(db, QStringLiteral("zorv_file_info"));
        if (files && !hasTable(db, kFilesTable)) {
            // A file made before the marks were kept: whether its uploads all ran is not known,
            // so each file with bytes here is offered once (an upload finds the bytes it already
            // sent on the back end and skips them).
            db.execute(QStringLiteral("SAVEPOINT zorv_sync_pending_files"));
            try {
                db.execute(AllSchemas::createSql(kFilesTable));
                db.execute(QStringLiteral("INSERT INTO zorv_sync_pending_file (uuid) SELECT uuid FROM zorv_file_info "
                                          "WHERE deleted IS NOT 1 AND coalesce(path, '') <> ''"));
            } catch (...) {
                db.execute(QStringLiteral("ROLLBACK TO zorv_sync_pending_files"));
                db.execute(QStringLiteral("RELEASE zorv_sync_pending_files"));
                throw;
            }
            db.execute(QStringLiteral("RELEASE zorv_sync_pending_files"));
        }
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("[LocalDatabase] 无法准备同步待发记录: ") + QString::fromUtf8(e.what()));
        return;
    }
    // Triggers of this connection only (TEMP): they are made again at each opening from the
    // columns the file has, and a file opened by an older program carries none of them. All of
    // them in one change of the connection's temporary schema, which commits once.
    db.execute(QStringLiteral("SAVEPOINT zorv_sync_pending_triggers"));
    try {
        preparePendingTriggers(db);
        if (files)
            preparePendingFileTriggers(db);
    } catch (...) {
        db.execute(QStringLiteral("ROLLBACK TO zorv_sync_pending_triggers"));
        db.execute(QStringLiteral("RELEASE zorv_sync_pending_triggers"));
        throw;
    }
    db.execute(QStringLiteral("RELEASE zorv_sync_pending_triggers"));
}

QCoro::Task<> SyncPendingRows::forget(SqlExecutor &db, QString table, QList<Taken> rows) {
    checkedIdentifier(table, tables());
    if (rows.isEmpty())
        co_return;
    QList<SqlStatement> statements;
    statements.reserve(rows.size());
    const QString sql = QStringLiteral("DELETE FROM zorv_sync_pending WHERE tableName = ? AND uuid = ? AND stamp <= ?");
    for (const Taken &row : rows)
        statements.append(SqlStatement{sql, sqlArgs(table, row.uuid, static_cast<long long>(row.stamp))});
    co_await db.batch(std::move(statements));
}

QCoro::Task<SqlRows> SyncPendingRows::page(SqlExecutor &db, QString table, QString afterUuid, int limit) {
    const QString &name = checkedIdentifier(table, tables());
    const QString sql = QStringLiteral("SELECT t.* FROM zorv_sync_pending p JOIN %1 t ON t.uuid = p.uuid "
                                       "WHERE p.tableName = ? AND p.uuid > ? ORDER BY p.uuid LIMIT ?")
                            .arg(name);
    SqlRows rows = co_await db.query(sql, sqlArgs(table, afterUuid, limit));
    co_return rows;
}

QCoro::Task<SqlRows> SyncPendingRows::pageSince(SqlExecutor &db, QString table, std::optional<std::int64_t> since,
                                                QString afterUuid, int limit) {
    const QString &name = checkedIdentifier(table, tables());
    QStringList conditions{QStringLiteral("t.uuid > ?")};
    SqlArgs args = sqlArgs(afterUuid);
    if (name == QLatin1String("zorv_task_node_note_record")) {
        conditions << QStringLiteral("t.type IS NOT ?");
        args.append(SqlValue(LocalZorvTaskService::taskNodeNoteVersionType()));
    }
    if (since) {
        QStringList times;
        const SqlRows columns = co_await db.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), sqlArgs(name));
        for (const SqlRow &r : columns)
            if (timeColumns().contains(r.at(0).toText()))
                times << r.at(0).toText();
        conditions << pendingStampOf(times, "t") + QStringLiteral(" >= ?");
        args.append(SqlValue(static_cast<long long>(*since)));
    }
    args.append(SqlValue(limit));
    const QString sql =
        QStringLiteral("SELECT t.* FROM %1 t WHERE %2 ORDER BY t.uuid LIMIT ?").arg(name, conditions.join(QStringLiteral(" AND ")));
    SqlRows rows = co_await db.query(sql, args);
    co_return rows;
}

QCoro::Task<> SyncPendingRows::dropOrphans(SqlExecutor &db) {
    QList<SqlStatement> statements;
    QStringList quoted;
    for (const QString &table : tables()) {
        quoted << u'\'' + table + u'\'';
        statements.append(SqlStatement{
            QStringLiteral("DELETE FROM zorv_sync_pending WHERE tableName = '%1' AND NOT EXISTS "
                           "(SELECT 1 FROM %1 t WHERE t.uuid = zorv_sync_pending.uuid)")
                .arg(table),
            {}});
    }
    statements.append(SqlStatement{
        QStringLiteral("DELETE FROM zorv_sync_pending WHERE tableName NOT IN (%1)").arg(quoted.join(u',')), {}});
    co_await db.batch(std::move(statements));
}

QCoro::Task<QStringList> SyncPendingRows::unsentFiles(SqlExecutor &db, QString afterUuid, int limit) {
    QList<SqlStatement> cleanUp{SqlStatement{
        QStringLiteral("DELETE FROM zorv_sync_pending_file WHERE uuid > ? AND NOT EXISTS (SELECT 1 FROM zorv_file_info t "
                       "WHERE t.uuid = zorv_sync_pending_file.uuid AND t.deleted IS NOT 1)"),
        sqlArgs(afterUuid)}};
    co_await db.batch(std::move(cleanUp));
    const SqlRows rows = co_await db.query(
        QStringLiteral("SELECT uuid FROM zorv_sync_pending_file WHERE uuid > ? ORDER BY uuid LIMIT ?"), sqlArgs(afterUuid, limit));
    QStringList uuids;
    uuids.reserve(rows.size());
    for (const SqlRow &r : rows)
        uuids.append(r.at(0).toText());
    co_return uuids;
}

QCoro::Task<> SyncPendingRows::forgetFiles(SqlExecutor &db, QStringList uuids) {
    if (uuids.isEmpty())
        co_return;
    QList<SqlStatement> statements;
    statements.reserve(uuids.size());
    for (const QString &uuid : uuids)
        statements.append(SqlStatement{QStringLiteral("DELETE FROM zorv_sync_pending_file WHERE uuid = ?"), sqlArgs(uuid)});
    co_await db.batch(std::move(statements));
}

QCoro::Task<int> SyncPendingRows::count(SqlExecutor &db) {
    const SqlRows rows = co_await db.query(QStringLiteral("SELECT COUNT(*) FROM zorv_sync_pending"));
    co_return int(rows.isEmpty() ? 0 : rows.first().at(0).toInt());
}

} // namespace zorv
