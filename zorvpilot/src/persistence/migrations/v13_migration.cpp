#include "persistence/migrations/migration.h"
#include "persistence/schemas/todo_schema.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {
namespace {

// Spec items lose their groups.
QCoro::Task<> migrateSpecItems(SqlExecutor &transaction) {
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS spec_items_new (\n"
                                                "  id TEXT PRIMARY KEY,\n"
                                                "  employee_id TEXT NOT NULL,\n"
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
    const QString columns = QStringLiteral(
        "id, employee_id, title, content, status, priority, tags, sort_order, deleted, create_time, update_time");
    co_await transaction.execute(QStringLiteral("INSERT OR IGNORE INTO spec_items_new (") + columns +
                                 QStringLiteral(") SELECT ") + columns + QStringLiteral(" FROM spec_items"));
    co_await transaction.execute(QStringLiteral("DROP TABLE IF EXISTS spec_items"));
    co_await transaction.execute(QStringLiteral("ALTER TABLE spec_items_new RENAME TO spec_items"));
    co_await transaction.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_spec_items_employee ON spec_items(employee_id)"));
    co_await transaction.execute(QStringLiteral("DROP TABLE IF EXISTS spec_groups"));
    co_await transaction.execute(QStringLiteral("DROP INDEX IF EXISTS idx_spec_groups_employee"));
}

// Live to-do groups become topics; their live items become task items. Items without
// a group cannot be carried (topic_id is NOT NULL) and are left behind.
QCoro::Task<> migrateTodos(SqlExecutor &transaction) {
    co_await TodoTopicSchema::create(transaction);
    co_await transaction.execute(QStringLiteral(
        "INSERT OR IGNORE INTO todo_topics (id, employee_id, title, description, status, sort_order, deleted, "
        "create_time, update_time, completed_at) "
        "SELECT id, employee_id, name, '', 'pending', sort_order, deleted, create_time, update_time, NULL "
        "FROM todo_groups WHERE deleted = 0"));
    co_await transaction.execute(QStringLiteral("DROP TABLE IF EXISTS todo_groups"));
    co_await transaction.execute(QStringLiteral("DROP INDEX IF EXISTS idx_todo_groups_employee"));

    co_await TodoTaskItemSchema::create(transaction);
    co_await transaction.execute(QStringLiteral(
        "INSERT OR IGNORE INTO todo_task_items (id, employee_id, topic_id, title, content, status, sort_order, "
        "deleted, create_time, update_time, completed_at) "
        "SELECT id, employee_id, group_id, content, '', status, sort_order, deleted, create_time, update_time, "
        "completed_at FROM todo_items WHERE deleted = 0"));
    co_await transaction.execute(QStringLiteral("DROP TABLE IF EXISTS todo_items"));
    co_await transaction.execute(QStringLiteral("DROP INDEX IF EXISTS idx_todo_items_employee"));
    co_await transaction.execute(QStringLiteral("DROP INDEX IF EXISTS idx_todo_items_group"));
}

// A topic is in progress when one of its live items is; completed when all of its
// live items (at least one) are.
QCoro::Task<> recalculateTopicStatuses(SqlExecutor &transaction) {
    co_await transaction.execute(QStringLiteral(
        "UPDATE todo_topics SET status = 'in_progress' WHERE deleted = 0 AND EXISTS (SELECT 1 FROM todo_task_items i "
        "WHERE i.topic_id = todo_topics.id AND i.deleted = 0 AND i.status = 'in_progress')"));
    co_await transaction.execute(
        QStringLiteral(
            "UPDATE todo_topics SET status = 'completed', completed_at = ? WHERE deleted = 0 "
            "AND status IS NOT 'completed' "
            "AND EXISTS (SELECT 1 FROM todo_task_items i WHERE i.topic_id = todo_topics.id AND i.deleted = 0) "
            "AND NOT EXISTS (SELECT 1 FROM todo_task_items i WHERE i.topic_id = todo_topics.id AND i.deleted = 0 "
            "AND i.status IS NOT 'completed')"),
        sqlArgs(Migration::nowMilliseconds()));
}

} // namespace

QCoro::Task<> V13Migration::onUpgrade(SqlExecutor &transaction) {
    co_await migrateSpecItems(transaction);
    co_await migrateTodos(transaction);
    co_await recalculateTopicStatuses(transaction);
}

} // namespace zorv::pilot
