#pragma once
// The spec items of AI employees (table spec_items). Keeps nothing in memory.
#include "zorvpilot/persistence/entities/spec_item_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QStringList>

#include <memory>

namespace zorv {
class SqliteDatabase;
class SqlExecutor;
}

namespace zorv::pilot {

class DatabaseManager;

class SpecStore {
public:
    explicit SpecStore(DatabaseManager &databaseManager);

    // Live "draft", "pending" and "in_progress" items by sort_order, then create_time.
    QCoro::Task<QList<SpecItemEntity>> findActiveByEmployee(QString employeeId);
    // Live "completed" items, most recently updated first.
    QCoro::Task<QList<SpecItemEntity>> findCompletedByEmployee(QString employeeId, std::int64_t limit);
    QCoro::Task<std::optional<SpecItemEntity>> findByIdIncludingDeleted(QString id);
    // The four statuses always, others when present.
    QCoro::Task<QMap<QString, std::int64_t>> countByStatus(QString employeeId);

    QCoro::Task<> save(SpecItemEntity spec);
    QCoro::Task<> updateStatus(QString id, QString status);
    QCoro::Task<> updateContent(QString id, std::optional<QString> title, std::optional<QString> content);
    QCoro::Task<> softDelete(QString id);
    // Removes the employee's completed items for good, deleted ones too.
    QCoro::Task<> deleteCompletedByEmployee(QString employeeId);
    QCoro::Task<> reorderSpecs(QStringList specIds);

    // Read and written in one transaction; a deletion on either side wins. The list
    // form merges in list order, a transaction per 500 rows.
    QCoro::Task<bool> upsertFromRemote(SpecItemEntity spec);
    QCoro::Task<std::int64_t> upsertAllFromRemote(QList<SpecItemEntity> specs);

private:
    std::shared_ptr<SqliteDatabase> db() const;
    static QCoro::Task<> writeSpec(SqlExecutor &executor, SpecItemEntity spec);
    static QCoro::Task<bool> mergeSpec(SqlExecutor &executor, SpecItemEntity spec);

    DatabaseManager &_databaseManager;
};

} // namespace zorv::pilot
