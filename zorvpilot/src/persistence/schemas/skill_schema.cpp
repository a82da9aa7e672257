/*
 * Creates the SQLite table of skills and an index for finding them by employee. The statements run
 * in order on the caller's executor, and a file that already has both is left unchanged.
 */
#include "persistence/schemas/skill_schema.h"

#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

QCoro::Task<> SkillSchema::create(SqlExecutor &transaction) {
    // Only uuid is unique, so one employee can have several skills of the same name. Leaving out
    // the optional columns gives an enabled 'mcp' skill that is not deleted and has sort_order 0.
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS skills (\n"
                                                "  uuid TEXT PRIMARY KEY,\n"
                                                "  employee_id TEXT NOT NULL,\n"
                                                "  device_id TEXT DEFAULT '',\n"
                                                "  name TEXT NOT NULL,\n"
                                                "  description TEXT,\n"
                                                "  skill_type TEXT DEFAULT 'mcp',\n"
                                                "  config TEXT,\n"
                                                "  global_skill_id TEXT,\n"
                                                "  origin_name TEXT,\n"
                                                "  enabled INTEGER DEFAULT 1,\n"
                                                "  sort_order INTEGER DEFAULT 0,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  delete_time INTEGER,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_time INTEGER NOT NULL\n"
                                                ")"));
    // employee_id is not part of the primary key, so without this index a search by it reads the
    // whole table.
    co_await transaction.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_skills_employee ON skills(employee_id)"));
}

} // namespace zorv::pilot
