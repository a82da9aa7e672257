#include "persistence/migrations/migration.h"
#include "persistence/schemas/sync_watermark_schema.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {
namespace {

// Watermarks are kept per peer device; the old rows become the device '' rows.
QCoro::Task<> migrateSyncWatermark(SqlExecutor &transaction) {
    const bool hasDeviceId =
        co_await Migration::columnExists(transaction, QStringLiteral("sync_watermark"), QStringLiteral("device_id"));
    if (hasDeviceId)
        co_return;
    co_await transaction.execute(QStringLiteral("ALTER TABLE sync_watermark RENAME TO sync_watermark_old"));
    co_await transaction.execute(SyncWatermarkSchema::createTableSql(false));
    co_await transaction.execute(QStringLiteral(
        "INSERT INTO sync_watermark (employee_id, device_id, last_seq, clear_seq, update_time) "
        "SELECT employee_id, '', last_seq, clear_seq, update_time FROM sync_watermark_old"));
    co_await transaction.execute(QStringLiteral("DROP TABLE sync_watermark_old"));
}

QCoro::Task<> addDeviceIdToSkills(SqlExecutor &transaction) {
    const bool hasDeviceId =
        co_await Migration::columnExists(transaction, QStringLiteral("skills"), QStringLiteral("device_id"));
    if (!hasDeviceId)
        co_await transaction.execute(QStringLiteral("ALTER TABLE skills ADD COLUMN device_id TEXT NOT NULL DEFAULT ''"));
}

} // namespace

QCoro::Task<> V8Migration::onUpgrade(SqlExecutor &transaction) {
    co_await migrateSyncWatermark(transaction);
    co_await addDeviceIdToSkills(transaction);
}

} // namespace zorv::pilot
