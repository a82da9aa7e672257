#pragma once
// What the agents' file tools touched, per employee and per message (table file_operations).
#include "zorvpilot/persistence/entities/file_operation_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

namespace zorv {
class SqliteDatabase;
}

namespace zorv::pilot {

class DatabaseManager;

class FileOperationStore {
public:
    explicit FileOperationStore(DatabaseManager &databaseManager);

    // A plain insert: an id that exists fails with the database's constraint error.
    QCoro::Task<> save(FileOperationEntity entity);
    // Newest first.
    QCoro::Task<QList<FileOperationEntity>> findByEmployee(QString employeeId, std::int64_t limit, std::int64_t offset);
    // Oldest first.
    QCoro::Task<QList<FileOperationEntity>> findByMessageId(QString messageId);
    // Removed for good.
    QCoro::Task<> deleteByEmployee(QString employeeId);

private:
    std::shared_ptr<SqliteDatabase> db() const;
    DatabaseManager &_databaseManager;
};

} // namespace zorv::pilot
