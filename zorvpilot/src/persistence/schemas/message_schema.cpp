#include "persistence/schemas/message_schema.h"

#include "persistence/migrations/migration.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

QCoro::Task<> MessageSchema::create(SqlExecutor &transaction) {
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS messages (\n"
                                                "  uuid TEXT PRIMARY KEY,\n"
                                                "  employee_id TEXT NOT NULL,\n"
                                                "  device_id TEXT NOT NULL DEFAULT '',\n"
                                                "  role TEXT DEFAULT 'user',\n"
                                                "  type TEXT DEFAULT 'text',\n"
                                                "  content TEXT,\n"
                                                "  tool_call_id TEXT,\n"
                                                "  tool_name TEXT,\n"
                                                "  tool_arguments TEXT,\n"
                                                "  tool_result TEXT,\n"
                                                "  tool_calls TEXT,\n"
                                                "  processing_status TEXT DEFAULT 'none',\n"
                                                "  processing_error TEXT,\n"
                                                "  input_tokens INTEGER,\n"
                                                "  output_tokens INTEGER,\n"
                                                "  is_read INTEGER DEFAULT 0,\n"
                                                "  metadata TEXT,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_time INTEGER NOT NULL,\n"
                                                "  seq INTEGER NOT NULL\n"
                                                ")"));
    co_await transaction.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_messages_employee ON messages(employee_id, device_id, create_time)"));
    co_await transaction.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_messages_seq ON messages(seq)"));
    co_await Migration::executeIgnoringFailure(transaction, QStringLiteral("ALTER TABLE messages ADD COLUMN metadata TEXT"));
}

QCoro::Task<> MessageSchema::ensurePageIndex(SqlExecutor &database) {
    // One co_await per statement: g++ 12 mishandles them inside || and &&.
    const bool hasTable = co_await Migration::tableExists(database, QStringLiteral("messages"));
    if (!hasTable)
        co_return;
    const bool hasIndex = co_await Migration::indexExists(database, QStringLiteral("idx_messages_page"));
    if (hasIndex)
        co_return;
    // Matches the page reads: their WHERE (deleted = 0 as written) and their ORDER BY.
    co_await database.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_messages_page ON messages"
                                             "(employee_id, device_id, create_time, seq, uuid) WHERE deleted = 0"));
}

QCoro::Task<> MessageSchema::ensurePageTracking(SqlExecutor &database) {
    const bool hasTable = co_await Migration::tableExists(database, QStringLiteral("messages"));
    if (!hasTable)
        co_return;
    // A row that INSERT OR REPLACE takes away fires the delete trigger only with this on.
    co_await database.execute(QStringLiteral("PRAGMA recursive_triggers = ON"));
    co_await database.execute(QStringLiteral(
        "CREATE TEMP TABLE IF NOT EXISTS message_page_changes (id INTEGER PRIMARY KEY, employee_id, device_id, "
        "create_time, seq, uuid, delta INTEGER NOT NULL)"));
    // One entry of `row` ("NEW" or "OLD") with `delta`, when the row is live.
    const auto entry = [](const char *row, int delta) {
        return QStringLiteral("INSERT INTO message_page_changes (employee_id, device_id, create_time, seq, uuid, delta) "
                              "SELECT %1.employee_id, %1.device_id, %1.create_time, %1.seq, %1.uuid, %2 "
                              "WHERE %1.deleted = 0; ")
            .arg(QLatin1String(row))
            .arg(delta);
    };
    // The newest 4096 entries stay: a page known before those is read by walking again.
    const QString trim = QStringLiteral(
        "DELETE FROM message_page_changes WHERE id <= (SELECT MAX(id) FROM message_page_changes) - 4096; END");
    const QString create = QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS ");
    const QString added = create + QStringLiteral("message_page_added AFTER INSERT ON main.messages BEGIN ") +
                          entry("NEW", 1) + trim;
    co_await database.execute(added);
    const QString removed = create + QStringLiteral("message_page_removed AFTER DELETE ON main.messages BEGIN ") +
                            entry("OLD", -1) + trim;
    co_await database.execute(removed);
    const QString moved =
        create +
        QStringLiteral("message_page_moved AFTER UPDATE OF employee_id, device_id, create_time, seq, uuid, deleted "
                       "ON main.messages WHEN (OLD.deleted = 0 OR NEW.deleted = 0) AND NOT (OLD.deleted IS NEW.deleted "
                       "AND OLD.employee_id IS NEW.employee_id AND OLD.device_id IS NEW.device_id AND "
                       "OLD.create_time IS NEW.create_time AND OLD.seq IS NEW.seq AND OLD.uuid IS NEW.uuid) BEGIN ") +
        entry("OLD", -1) + entry("NEW", 1) + trim;
    co_await database.execute(moved);
}

} // namespace zorv::pilot
