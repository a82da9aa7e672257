#include "persistence/migrations/migration.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

// Messages are kept per owner device.
QCoro::Task<> V7Migration::onUpgrade(SqlExecutor &transaction) {
    const bool hasDeviceId = co_await columnExists(transaction, QStringLiteral("messages"), QStringLiteral("device_id"));
    if (!hasDeviceId)
        co_await transaction.execute(QStringLiteral("ALTER TABLE messages ADD COLUMN device_id TEXT DEFAULT ''"));
    co_await transaction.execute(QStringLiteral("DROP INDEX IF EXISTS idx_messages_employee"));
    co_await transaction.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_messages_employee ON messages(employee_id, create_time)"));
    co_await transaction.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_messages_device ON messages(employee_id, device_id, create_time)"));
}

} // namespace zorv::pilot
