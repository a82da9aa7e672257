#include "persistence/migrations/migration.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

// Spec groups and items; step 13 drops the groups.
QCoro::Task<> V12Migration::onUpgrade(SqlExecutor &transaction) {
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS spec_groups (\n"
                                                "  id TEXT PRIMARY KEY,\n"
                                                "  employee_id TEXT NOT NULL,\n"
                                                "  name TEXT NOT NULL,\n"
                                                "  sort_order INTEGER DEFAULT 0,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_time INTEGER NOT NULL\n"
                                                ")"));
    co_await transaction.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_spec_groups_employee ON spec_groups(employee_id)"));
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS spec_items (\n"
                                                "  id TEXT PRIMARY KEY,\n"
                                                "  employee_id TEXT NOT NULL,\n"
                                                "  group_id TEXT,\n"
                                                "  title TEXT NOT NULL,\n"
                                                "  content TEXT DEFAULT '',\n"
                                                "  status TEXT DEFAULT 'pending',\n"
                                                "  priority TEXT DEFAULT 'medium',\n"
                                                "  tags TEXT DEFAULT '',\n"
                                                "  sort_order INTEGER DEFAULT 0,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_time INTEGER NOT NULL\n"
                                                ")"));
    co_await transaction.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_spec_items_employee ON spec_items(employee_id)"));
    co_await transaction.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_spec_items_group ON spec_items(group_id)"));
}

} // namespace zorv::pilot
