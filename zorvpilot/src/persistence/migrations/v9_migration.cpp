#include "persistence/migrations/migration.h"
#include "persistence/schemas/session_summary_schema.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {
namespace {

// One summary per (employee, device) pair found in the messages: the unread
// assistant messages and the newest live message.
QCoro::Task<> initializeSummaries(SqlExecutor &transaction) {
    co_await transaction.execute(
        QStringLiteral(
            "INSERT OR IGNORE INTO session_summary (employee_id, device_id, unread_count, last_msg_id, last_msg_role, "
            "last_msg_content, last_msg_time, last_msg_seq, update_time) "
            "SELECT p.employee_id, p.device_id, "
            "(SELECT COUNT(*) FROM messages c WHERE c.employee_id IS p.employee_id AND c.device_id IS p.device_id "
            "AND c.role = 'assistant' AND c.is_read = 0 AND c.deleted = 0), "
            "l.uuid, l.role, l.content, l.create_time, l.seq, ? "
            "FROM (SELECT DISTINCT employee_id, device_id FROM messages) p "
            "LEFT JOIN messages l ON l.uuid = (SELECT m.uuid FROM messages m WHERE m.employee_id IS p.employee_id "
            "AND m.device_id IS p.device_id AND m.deleted = 0 ORDER BY m.create_time DESC LIMIT 1)"),
        sqlArgs(Migration::nowMilliseconds()));
}

} // namespace

QCoro::Task<> V9Migration::onUpgrade(SqlExecutor &transaction) {
    co_await SessionSummarySchema::create(transaction);
    co_await initializeSummaries(transaction);
}

} // namespace zorv::pilot
