#pragma once
#include <QCoro/QCoroTask>
#include <QString>

namespace zorv {
class SqlExecutor;
}

namespace zorv::pilot {

// `employees` and idx_employees_device.
class EmployeeSchema {
public:
    static QCoro::Task<> create(SqlExecutor &transaction);
    // The CREATE TABLE statement under another name (the rebuild of step 2 uses employees_new).
    static QString createTableSql(const QString &table, bool ifNotExists);
    static const QStringList &columns(); // the 29 columns in table order
};

} // namespace zorv::pilot
