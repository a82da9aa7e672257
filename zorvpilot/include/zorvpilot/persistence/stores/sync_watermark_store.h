#pragma once
// Per conversation (employee, owner device): the highest message number this database
// holds (last_seq) and, on the owner, the number up to which it was cleared (clear_seq).
#include "zorvpilot/persistence/entities/sync_watermark_entity.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zorv {
class SqliteDatabase;
}

namespace zorv::pilot {

class DatabaseManager;

class SyncWatermarkStore {
public:
    explicit SyncWatermarkStore(DatabaseManager &databaseManager);

    QCoro::Task<std::optional<SyncWatermarkEntity>> getWatermark(QString employeeId, QString deviceId);
    // 0 without a row.
    QCoro::Task<std::int64_t> getLastSeq(QString employeeId, QString deviceId);
    QCoro::Task<std::optional<std::int64_t>> getClearSeq(QString employeeId, QString deviceId);
    // With enforceMax the stored value never goes down; without it, it is replaced.
    QCoro::Task<> resetLastSeq(QString employeeId, std::int64_t seq, QString deviceId, bool enforceMax = true);
    // Never moves an earlier, larger clear number back; last_seq stays.
    QCoro::Task<> setClearSeq(QString employeeId, std::int64_t clearSeq, QString deviceId);
    QCoro::Task<> clearClearSeq(QString employeeId, QString deviceId);

private:
    std::shared_ptr<SqliteDatabase> db() const;
    DatabaseManager &_databaseManager;
};

} // namespace zorv::pilot
