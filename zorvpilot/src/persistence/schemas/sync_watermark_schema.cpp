/*
 * Builds the statement for the watermark table as text and runs it on the caller's executor.
 */
#include "persistence/schemas/sync_watermark_schema.h"

#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

// With false the statement fails if the table exists; with true it leaves that table alone.
QString SyncWatermarkSchema::createTableSql(bool ifNotExists) {
    return QStringLiteral("CREATE TABLE ") + (ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString()) +
           QStringLiteral("sync_watermark (\n"
                          "  employee_id TEXT NOT NULL,\n"
                          "  device_id TEXT NOT NULL DEFAULT '',\n"
                          "  last_seq INTEGER NOT NULL DEFAULT 0,\n"
                          "  clear_seq INTEGER DEFAULT NULL,\n"
                          "  update_time INTEGER NOT NULL,\n"
                          "  PRIMARY KEY (employee_id, device_id)\n"
                          ")");
}

// Passing true lets this run again on a file that already has the table.
QCoro::Task<> SyncWatermarkSchema::create(SqlExecutor &transaction) {
    co_await transaction.execute(createTableSql(true));
}

} // namespace zorv::pilot
