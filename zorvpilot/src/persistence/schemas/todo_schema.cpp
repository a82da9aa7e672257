/*
 * Creates the SQLite tables of to-do topics and their task items, with indexes, and gives tables
 * made earlier the completed_at column. Each create runs CREATE TABLE, then its indexes, then the
 * shared ensureColumn with its own table name. A new table gets completed_at from CREATE TABLE; an
 * older one, which CREATE TABLE skips, gets it from ensureColumn.
 */
#include "persistence/schemas/todo_schema.h"

#include "persistence/migrations/migration.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

QCoro::Task<> TodoTopicSchema::ensureColumn(SqlExecutor &transaction, QString table) {
    // The table name is one of this file's constants.
    co_await Migration::executeIgnoringFailure(transaction, QStringLiteral("ALTER TABLE ") + table +
                                                                QStringLiteral(" ADD COLUMN ") +
                                                                QStringLiteral("completed_at") + u' ' +
                                                                QStringLiteral("INTEGER"));
}

QCoro::Task<> TodoTopicSchema::create(SqlExecutor &transaction) {
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS todo_topics (\n"
                                                "  id TEXT PRIMARY KEY,\n"
                                                "  employee_id TEXT NOT NULL,\n"
                                                "  title TEXT NOT NULL,\n"
                                                "  description TEXT DEFAULT '',\n"
                                                "  status TEXT DEFAULT 'pending',\n"
                                                "  sort_order INTEGER DEFAULT 0,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_time INTEGER NOT NULL,\n"
                                                "  completed_at INTEGER\n"
                                                ")"));
    co_await transaction.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_todo_topics_employee ON todo_topics(employee_id)"));
    // Has to come after the CREATE TABLE, as ALTER TABLE needs the table. On a new table the
    // column is there already, and SQLite's duplicate column error is the expected outcome.
    co_await ensureColumn(transaction, QStringLiteral("todo_topics"));
}

QCoro::Task<> TodoTaskItemSchema::create(SqlExecutor &transaction) {
    // topic_id has no foreign key, so SQLite neither checks that the topic exists nor removes
    // items along with it. employee_id is stored here as well as on the topic, so items can be
    // found by employee without a join.
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS todo_task_items (\n"
                                                "  id TEXT PRIMARY KEY,\n"
                                                "  employee_id TEXT NOT NULL,\n"
                                                "  topic_id TEXT NOT NULL,\n"
                                                "  title TEXT NOT NULL,\n"
                                                "  content TEXT DEFAULT '',\n"
                                                "  status TEXT DEFAULT 'pending',\n"
                                                "  sort_order INTEGER DEFAULT 0,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_time INTEGER NOT NULL,\n"
                                                "  completed_at INTEGER\n"
                                                ")"));
    co_await transaction.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_todo_task_items_employee ON todo_task_items(employee_id)"));
    co_await transaction.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_todo_task_items_topic ON todo_task_items(topic_id)"));
    // Rows already in an older table get NULL in completed_at, since the added column has no
    // default.
    co_await TodoTopicSchema::ensureColumn(transaction, QStringLiteral("todo_task_items"));
}

} // namespace zorv::pilot
