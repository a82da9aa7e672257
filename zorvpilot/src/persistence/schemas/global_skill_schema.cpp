#include "persistence/schemas/global_skill_schema.h"

#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

QCoro::Task<> GlobalSkillSchema::create(SqlExecutor &transaction) {
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS global_skills (\n"
                                                "  uuid TEXT PRIMARY KEY,\n"
                                                "  name TEXT NOT NULL,\n"
                                                "  description TEXT,\n"
                                                "  skill_type TEXT DEFAULT 'config',\n"
                                                "  config TEXT,\n"
                                                "  enabled INTEGER DEFAULT 1,\n"
                                                "  sort_order INTEGER DEFAULT 0,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  delete_time INTEGER,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_time INTEGER NOT NULL\n"
                                                ")"));
}

} // namespace zorv::pilot
