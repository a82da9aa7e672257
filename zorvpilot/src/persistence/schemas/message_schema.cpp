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

} // namespace zorv::pilot
