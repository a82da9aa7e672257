/*
 * Creates the storage for scheduled tasks through an executor that the caller supplies.
 */
#pragma once
#include <QCoro/QCoroTask>

namespace zorv {
class SqlExecutor;
}

namespace zorv::pilot {

// `scheduled_tasks` and idx_scheduled_tasks_employee.
class ScheduledTaskSchema {
public:
    static QCoro::Task<> create(SqlExecutor &transaction);
};

} // namespace zorv::pilot
