#pragma once
#include <QCoro/QCoroTask>

namespace zorv {
class SqlExecutor;
}

namespace zorv::pilot {

// `sessions`, one row per employee.
class SessionSchema {
public:
    static QCoro::Task<> create(SqlExecutor &transaction);
};

} // namespace zorv::pilot
