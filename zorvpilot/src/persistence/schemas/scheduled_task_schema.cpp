/*
 * Creates the SQLite table of scheduled tasks and an index for finding them by employee. Both
 * statements run in order on the caller's executor, and a file that already has the table and
 * index is left unchanged. A row holds a task's schedule together with its last result and failure
 * count.
 */
#include "persistence/schemas/scheduled_task_schema.h"

#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

QCoro::Task<> ScheduledTaskSchema::create(SqlExecutor &transaction) {
    // An insert that gives only uuid, name, create_time and update_time makes an enabled,
    // recurring 'interval' task of type 'reminder' with expression 'PT1H', no failures and a limit
    // of 5. The limit is only stored: no constraint here ties it to consecutive_failures.
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS scheduled_tasks (\n"
                                                "  uuid TEXT PRIMARY KEY,\n"
                                                "  employee_id TEXT,\n"
                                                "  name TEXT NOT NULL,\n"
                                                "  description TEXT,\n"
                                                "  schedule_type TEXT DEFAULT 'interval',\n"
                                                "  schedule_expression TEXT DEFAULT 'PT1H',\n"
                                                "  repeat_type TEXT DEFAULT 'recurring',\n"
                                                "  task_config TEXT,\n"
                                                "  task_type TEXT DEFAULT 'reminder',\n"
                                                "  enabled INTEGER DEFAULT 1,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  start_at INTEGER,\n"
                                                "  end_at INTEGER,\n"
                                                "  last_executed_at INTEGER,\n"
                                                "  next_execution_at INTEGER,\n"
                                                "  last_execution_result TEXT,\n"
                                                "  last_execution_error TEXT,\n"
                                                "  consecutive_failures INTEGER DEFAULT 0,\n"
                                                "  max_consecutive_failures INTEGER DEFAULT 5,\n"
                                                "  sort_order INTEGER DEFAULT 0,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_time INTEGER NOT NULL,\n"
                                                "  created_by_device_id TEXT\n"
                                                ")"));
    // employee_id may be NULL, so a task can stand without an employee; SQLite indexes such rows
    // too.
    co_await transaction.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_scheduled_tasks_employee ON scheduled_tasks(employee_id)"));
}

} // namespace zorv::pilot
