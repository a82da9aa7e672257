#pragma once
#include <QCoro/QCoroTask>

namespace zorv {
class SqlExecutor;
}

namespace zorv::pilot {

// `file_operations` with its two indexes.
class FileOperationSchema {
public:
    static QCoro::Task<> create(SqlExecutor &transaction);
};

} // namespace zorv::pilot
