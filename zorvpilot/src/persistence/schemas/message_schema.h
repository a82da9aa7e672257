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
    // idx_messages_page: the live rows of one conversation in page order, so a page far
    // into a long conversation seeks to its rows instead of walking those before it.
    // Made on open when missing; the file's version stays as it is, and readers that
    // do not know the index ignore it. Does nothing while `messages` is absent.
    static QCoro::Task<> ensurePageIndex(SqlExecutor &database);
    // The connection's log of rows joining or leaving a conversation's live order: the
    // temporary table message_page_changes (the row's conversation and sort key, +1 or
    // -1), kept to its last entries by temporary triggers on `messages`. Nothing of it is
    // stored in the file. Does nothing while `messages` is absent.
    static QCoro::Task<> ensurePageTracking(SqlExecutor &database);
};

} // namespace zorv::pilot
