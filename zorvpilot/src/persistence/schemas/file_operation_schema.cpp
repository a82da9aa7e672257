#include "persistence/schemas/file_operation_schema.h"

#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

QCoro::Task<> FileOperationSchema::create(SqlExecutor &transaction) {
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS file_operations (\n"
                                                "  id TEXT PRIMARY KEY,\n"
                                                "  employee_id TEXT NOT NULL,\n"
                                                "  message_id TEXT,\n"
                                                "  tool_call_id TEXT,\n"
                                                "  tool_name TEXT NOT NULL,\n"
                                                "  operation_type TEXT NOT NULL,\n"
                                                "  path TEXT NOT NULL,\n"
                                                "  file_size INTEGER,\n"
                                                "  extra TEXT,\n"
                                                "  success INTEGER NOT NULL DEFAULT 1,\n"
                                                "  error_message TEXT,\n"
                                                "  created_at INTEGER NOT NULL\n"
                                                ")"));
    co_await transaction.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_file_ops_employee ON file_operations(employee_id, created_at DESC)"));
    co_await transaction.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_file_ops_message ON file_operations(message_id)"));
}

} // namespace zorv::pilot
