#include "persistence/migrations/migration.h"
#include "persistence/schemas/employee_schema.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

// Employees move from space ids to device ids: the table is rebuilt without space_id.
QCoro::Task<> V2Migration::onUpgrade(SqlExecutor &transaction) {
    const bool hasSpaceId = co_await columnExists(transaction, QStringLiteral("employees"), QStringLiteral("space_id"));
    if (!hasSpaceId)
        co_return;
    co_await transaction.execute(QStringLiteral(
        "UPDATE employees SET device_id = space_id WHERE (device_id IS NULL OR device_id = '') AND space_id IS NOT NULL"));
    co_await transaction.execute(QStringLiteral("DROP INDEX IF EXISTS idx_employees_space"));
    co_await transaction.execute(EmployeeSchema::createTableSql(QStringLiteral("employees_new"), false));
    const QString columns = EmployeeSchema::columns().join(QStringLiteral(", "));
    co_await transaction.execute(QStringLiteral("INSERT INTO employees_new (") + columns + QStringLiteral(") SELECT ") +
                                 columns + QStringLiteral(" FROM employees"));
    co_await transaction.execute(QStringLiteral("DROP TABLE employees"));
    co_await transaction.execute(QStringLiteral("ALTER TABLE employees_new RENAME TO employees"));
    co_await transaction.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_employees_device ON employees(device_id)"));
}

} // namespace zorv::pilot
