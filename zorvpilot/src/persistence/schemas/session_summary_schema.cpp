/*
 * Creates the SQLite table of session summaries and adds the pending columns to tables that lack
 * them. ensurePendingColumns needs the table that create makes: it reads which columns exist, adds
 * the absent ones and then indexes two of them. Both methods can run again on the same file
 * without changing what is there.
 */
#include "persistence/schemas/session_summary_schema.h"

#include "zorvline_local/sqlite_database.h"

#include <QStringList>

namespace zorv::pilot {

QCoro::Task<> SessionSummarySchema::create(SqlExecutor &transaction) {
    // NOT NULL on both key columns keeps one row per pair: SQLite treats NULLs in such a key as
    // distinct, so NULL device ids would let duplicates in.
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS session_summary (\n"
                                                "  employee_id TEXT NOT NULL,\n"
                                                "  device_id TEXT NOT NULL DEFAULT '',\n"
                                                "  unread_count INTEGER NOT NULL DEFAULT 0,\n"
                                                "  last_msg_id TEXT,\n"
                                                "  last_msg_role TEXT,\n"
                                                "  last_msg_content TEXT,\n"
                                                "  last_msg_time INTEGER,\n"
                                                "  last_msg_seq INTEGER,\n"
                                                "  update_time INTEGER NOT NULL,\n"
                                                "  PRIMARY KEY (employee_id, device_id)\n"
                                                ")"));
    // A partial index that leaves out rows with nothing unread. SQLite can use it only for queries
    // whose WHERE implies unread_count > 0.
    co_await transaction.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_summary_unread ON session_summary(unread_count) WHERE unread_count > 0"));
    co_await transaction.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_summary_last_msg_time ON session_summary(last_msg_time DESC)"));
}

QCoro::Task<> SessionSummarySchema::ensurePendingColumns(SqlExecutor &connection) {
    // An absent table gives no rows here rather than an error, so the first ALTER TABLE below
    // would be what fails.
    const SqlRows rows = co_await connection.query(QStringLiteral("PRAGMA table_info(session_summary)"));
    QStringList present;
    for (const SqlRow &row : rows)
        present.append(row.value(QStringLiteral("name")).toText());
    struct PendingColumn {
        const char *name;
        const char *statement;
    };
    static const PendingColumn kColumns[] = {
        {"pending_permission", "ALTER TABLE session_summary ADD COLUMN pending_permission TEXT"},
        {"pending_confirm", "ALTER TABLE session_summary ADD COLUMN pending_confirm TEXT"},
        {"pending_permission_time", "ALTER TABLE session_summary ADD COLUMN pending_permission_time INTEGER"},
        {"pending_confirm_time", "ALTER TABLE session_summary ADD COLUMN pending_confirm_time INTEGER"},
    };
    for (const PendingColumn &column : kColumns) {
        // SQLite's ADD COLUMN has no IF NOT EXISTS and fails on a duplicate name, hence the check.
        // A table holding pending_permission and pending_confirm gains just the two time columns,
        // and a second run adds none.
        if (!present.contains(QLatin1String(column.name)))
            co_await connection.execute(QString::fromLatin1(column.statement));
    }
    // Has to follow the loop, which may only now have added the indexed column.
    co_await connection.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_summary_pending_permission ON "
                                               "session_summary(pending_permission) WHERE pending_permission IS NOT NULL"));
    co_await connection.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_summary_pending_confirm ON "
                                               "session_summary(pending_confirm) WHERE pending_confirm IS NOT NULL"));
}

} // namespace zorv::pilot
