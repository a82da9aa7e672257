#pragma once
#include <QCoro/QCoroTask>

namespace zorv {
class SqlExecutor;
}

namespace zorv::pilot {

// `messages` with idx_messages_employee (three columns here; steps 3 and 7 narrow it)
// and idx_messages_seq, then the metadata column for tables made without it.
class MessageSchema {
public:
    static QCoro::Task<> create(SqlExecutor &transaction);
};

} // namespace zorv::pilot
