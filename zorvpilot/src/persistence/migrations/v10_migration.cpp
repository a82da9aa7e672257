/*
 * Creates the tables for to-do groups and items together with their indexes, inside the caller's
 * transaction. The statements are awaited one after another, and an exception from one ends the
 * step and reaches the caller. Because of IF NOT EXISTS, a repeated run passes over what is
 * already there.
 */
#include "persistence/migrations/migration.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

// To-do groups and items; step 13 replaces both by topics and task items.
QCoro::Task<> V10Migration::onUpgrade(SqlExecutor &transaction) {
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS todo_groups (\n"
                                                "  id TEXT PRIMARY KEY,\n"
                                                "  employee_id TEXT NOT NULL,\n"
                                                "  name TEXT NOT NULL,\n"
                                                "  sort_order INTEGER DEFAULT 0,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_time INTEGER NOT NULL\n"
                                                ")"));
    // Must follow the table, since SQLite cannot index a table that does not exist.
    co_await transaction.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_todo_groups_employee ON todo_groups(employee_id)"));
    // group_id may be null and has no foreign key, so an item can stand without a group and SQLite
    // does not check the reference. completed_at may be null too, which leaves room for unfinished
    // items.
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS todo_items (\n"
                                                "  id TEXT PRIMARY KEY,\n"
                                                "  employee_id TEXT NOT NULL,\n"
                                                "  group_id TEXT,\n"
                                                "  content TEXT NOT NULL,\n"
                                                "  status TEXT DEFAULT 'pending',\n"
                                                "  sort_order INTEGER DEFAULT 0,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_time INTEGER NOT NULL,\n"
                                                "  completed_at INTEGER\n"
                                                ")"));
    co_await transaction.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_todo_items_employee ON todo_items(employee_id)"));
    // Serves lookups of the items in one group; the index above covers those by employee.
    co_await transaction.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_todo_items_group ON todo_items(group_id)"));
}

} // namespace zorv::pilot
