#include "persistence/migrations/migration.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

// A table that nothing reads or writes any more; every file keeps it.
QCoro::Task<> V6Migration::onUpgrade(SqlExecutor &transaction) {
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS mark_read_queue (\n"
                                                "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                                "  employee_id TEXT NOT NULL,\n"
                                                "  reader_device_id TEXT NOT NULL,\n"
                                                "  message_ids TEXT,\n"
                                                "  created_at INTEGER NOT NULL\n"
                                                ")"));
}

} // namespace zorv::pilot
