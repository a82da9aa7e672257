#pragma once
#include <QCoro/QCoroTask>

namespace zorv {
class SqlExecutor;
}

namespace zorv::pilot {

// `session_summary`, one row per employee and device. `create` makes its first nine
// columns; the four pending columns are added after creation (step 14 and
// ensurePendingColumns), so they always stand after update_time.
class SessionSummarySchema {
public:
    static QCoro::Task<> create(SqlExecutor &transaction);
    // Adds the pending columns that the table lacks, then their two partial indexes.
    // Runs on the open connection, outside any transaction, to repair a file.
    static QCoro::Task<> ensurePendingColumns(SqlExecutor &connection);
};

} // namespace zorv::pilot
