#include "persistence/migrations/migration.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

// Context compression bookkeeping; every file keeps the table.
QCoro::Task<> V22Migration::onUpgrade(SqlExecutor &transaction) {
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS context_compression_meta (\n"
                                                "  employee_id TEXT NOT NULL,\n"
                                                "  device_id TEXT NOT NULL,\n"
                                                "  prune_start_id TEXT NOT NULL DEFAULT '',\n"
                                                "  last_compression_time INTEGER NOT NULL DEFAULT 0,\n"
                                                "  messages_since_compression INTEGER NOT NULL DEFAULT 0,\n"
                                                "  update_time INTEGER NOT NULL DEFAULT 0,\n"
                                                "  PRIMARY KEY (employee_id, device_id)\n"
                                                ")"));
}

} // namespace zorv::pilot
