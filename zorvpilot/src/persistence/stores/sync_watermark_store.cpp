/*
 * Keeps one sync position per pair of employee and device in the sync_watermark table: last_seq
 * for progress and clear_seq for a clear point that may be absent. The readers go through
 * getWatermark, and the writers insert or update the row in a single SQL statement, so they need
 * no read beforehand. Each of the two numbers can be changed without disturbing the other in an
 * existing row.
 */
#include "zorvpilot/persistence/stores/sync_watermark_store.h"

#include "persistence/stores/store_access.h"

namespace zorv::pilot {
namespace {
long long watermarkNow() { return static_cast<long long>(Moment::now().millisecondsSinceEpoch()); }
} // namespace

SyncWatermarkStore::SyncWatermarkStore(DatabaseManager &databaseManager) : _databaseManager(databaseManager) {}

std::shared_ptr<SqliteDatabase> SyncWatermarkStore::db() const {
    return storeDatabase(_databaseManager, "SyncWatermarkStore");
}

QCoro::Task<std::optional<SyncWatermarkEntity>> SyncWatermarkStore::getWatermark(QString employeeId, QString deviceId) {
    auto database = db();
    const SqlRows rows =
        co_await database->query(QStringLiteral("SELECT * FROM sync_watermark WHERE employee_id = ? AND device_id = ?"),
                                 sqlArgs(employeeId, deviceId));
    // No row means that nothing was recorded for the pair yet; getLastSeq turns this into 0 and
    // getClearSeq into nullopt.
    if (rows.isEmpty())
        co_return std::nullopt;
    const SqlRow &row = rows.first();
    Json map = Json::object();
    map["employeeId"] = sqlValueToJson(row.value(QStringLiteral("employee_id")));
    map["deviceId"] = row.value(QStringLiteral("device_id")).toText();
    map["lastSeq"] = sqlValueToJson(row.value(QStringLiteral("last_seq")));
    // A NULL column is passed on as JSON null, so an absent clear point is not mistaken for
    // position 0.
    map["clearSeq"] = sqlValueToJson(row.value(QStringLiteral("clear_seq")));
    map["updateTime"] = sqlValueToJson(row.value(QStringLiteral("update_time")));
    co_return SyncWatermarkEntity::fromMap(map);
}

QCoro::Task<std::int64_t> SyncWatermarkStore::getLastSeq(QString employeeId, QString deviceId) {
    const auto watermark = co_await getWatermark(employeeId, deviceId);
    co_return watermark ? watermark->lastSeq : 0;
}

QCoro::Task<std::optional<std::int64_t>> SyncWatermarkStore::getClearSeq(QString employeeId, QString deviceId) {
    const auto watermark = co_await getWatermark(employeeId, deviceId);
    if (!watermark)
        co_return std::nullopt;
    co_return watermark->clearSeq;
}

QCoro::Task<> SyncWatermarkStore::resetLastSeq(QString employeeId, std::int64_t seq, QString deviceId,
                                               bool enforceMax) {
    auto database = db();
    // With enforceMax the stored position cannot go back: with 40 stored, a seq of 25 leaves 40.
    // Without it the row takes 25. A new row takes seq as given in both cases, and clear_seq of an
    // existing row is not touched.
    const QString rule = enforceMax ? QStringLiteral("last_seq = MAX(last_seq, excluded.last_seq)")
                                    : QStringLiteral("last_seq = excluded.last_seq");
    co_await database->execute(
        QStringLiteral("INSERT INTO sync_watermark (employee_id, device_id, last_seq, update_time) VALUES (?, ?, ?, ?) "
                       "ON CONFLICT(employee_id, device_id) DO UPDATE SET ") +
            rule + QStringLiteral(", update_time = excluded.update_time"),
        sqlArgs(employeeId, deviceId, static_cast<long long>(seq), watermarkNow()));
}

QCoro::Task<> SyncWatermarkStore::setClearSeq(QString employeeId, std::int64_t clearSeq, QString deviceId) {
    auto database = db();
    // The subquery fills last_seq for the insert and falls back to 0 for a new pair, which is why
    // both ids are bound twice. On a conflict only clear_seq and update_time change. SQLite's MAX
    // of two values is NULL if one is NULL, hence the inner COALESCE: NULL and 12 give 12, while
    // 30 and 12 stay at 30.
    co_await database->execute(
        QStringLiteral("INSERT INTO sync_watermark (employee_id, device_id, last_seq, clear_seq, update_time) "
                       "VALUES (?, ?, COALESCE((SELECT last_seq FROM sync_watermark WHERE employee_id = ? AND "
                       "device_id = ?), 0), ?, ?) "
                       "ON CONFLICT(employee_id, device_id) DO UPDATE SET "
                       "clear_seq = MAX(COALESCE(clear_seq, 0), excluded.clear_seq), update_time = excluded.update_time"),
        sqlArgs(employeeId, deviceId, employeeId, deviceId, static_cast<long long>(clearSeq), watermarkNow()));
}

// This is the way to lower a clear point, since setClearSeq only raises it: after 30 is reset to
// NULL, a later 12 is accepted. A pair without a row stays without one.
QCoro::Task<> SyncWatermarkStore::clearClearSeq(QString employeeId, QString deviceId) {
    auto database = db();
    co_await database->execute(
        QStringLiteral("UPDATE sync_watermark SET clear_seq = NULL, update_time = ? WHERE employee_id = ? AND device_id = ?"),
        sqlArgs(watermarkNow(), employeeId, deviceId));
}

} // namespace zorv::pilot
