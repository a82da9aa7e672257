#include "persistence/migrations/migration.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

// Messages lose their json_data column.
QCoro::Task<> V4Migration::onUpgrade(SqlExecutor &transaction) {
    const bool hasJsonData = co_await columnExists(transaction, QStringLiteral("messages"), QStringLiteral("json_data"));
    if (!hasJsonData)
        co_return;
    co_await transaction.execute(QStringLiteral("CREATE TABLE messages_new (\n"
                                                "  uuid TEXT PRIMARY KEY,\n"
                                                "  employee_id TEXT NOT NULL,\n"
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
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_time INTEGER NOT NULL,\n"
                                                "  seq INTEGER NOT NULL\n"
                                                ")"));
    const QString columns = QStringLiteral(
        "uuid, employee_id, role, type, content, tool_call_id, tool_name, tool_arguments, tool_result, tool_calls, "
        "processing_status, processing_error, input_tokens, output_tokens, is_read, deleted, create_time, "
        "update_time, seq");
    co_await transaction.execute(QStringLiteral("INSERT INTO messages_new (") + columns + QStringLiteral(") SELECT ") +
                                 columns + QStringLiteral(" FROM messages"));
    co_await transaction.execute(QStringLiteral("DROP TABLE messages"));
    co_await transaction.execute(QStringLiteral("ALTER TABLE messages_new RENAME TO messages"));
    co_await transaction.execute(QStringLiteral("DROP INDEX IF EXISTS idx_messages_employee"));
    co_await transaction.execute(QStringLiteral("DROP INDEX IF EXISTS idx_messages_seq"));
    co_await transaction.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_messages_employee ON messages(employee_id, create_time)"));
    co_await transaction.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_messages_seq ON messages(seq)"));
}

} // namespace zorv::pilot
