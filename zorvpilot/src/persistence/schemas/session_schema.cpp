/*
 * Creates the SQLite table of sessions, keyed by employee, on the executor that the caller passes
 * in; a table already there is left unchanged.
 */
#include "persistence/schemas/session_schema.h"

#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

QCoro::Task<> SessionSchema::create(SqlExecutor &transaction) {
    // employee_id alone is the key, so a second plain insert for the same employee fails. Leaving
    // out config stores an empty JSON object, '{}', while passing NULL for it is rejected.
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS sessions (\n"
                                                "  employee_id TEXT PRIMARY KEY,\n"
                                                "  config TEXT NOT NULL DEFAULT '{}',\n"
                                                "  title TEXT DEFAULT '新对话',\n"
                                                "  is_archived INTEGER DEFAULT 0,\n"
                                                "  is_pinned INTEGER DEFAULT 0,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  delete_time INTEGER,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_time INTEGER NOT NULL\n"
                                                ")"));
}

} // namespace zorv::pilot
