#pragma once
#include <QCoro/QCoroTask>
#include <QString>

namespace zorv {
class SqlExecutor;
}

namespace zorv::pilot {

// `todo_topics` with idx_todo_topics_employee.
class TodoTopicSchema {
public:
    static QCoro::Task<> create(SqlExecutor &transaction);
    // Adds completed_at to a table made without it; a failure (the column is there) is ignored.
    static QCoro::Task<> ensureColumn(SqlExecutor &transaction, QString table);
};

// `todo_task_items` with idx_todo_task_items_employee and idx_todo_task_items_topic.
class TodoTaskItemSchema {
public:
    static QCoro::Task<> create(SqlExecutor &transaction);
};

} // namespace zorv::pilot
