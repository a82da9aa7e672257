#pragma once
// The scheduled tasks of a device, in the table scheduled_tasks of its agent database.
// Keeps no rows in memory; whole rows are written with INSERT OR REPLACE.
#include "zorvpilot/persistence/entities/scheduled_task_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

namespace zorv {
class SqliteDatabase;
class SqlRow;
}

namespace zorv::pilot {

class AgentClock;
class DatabaseManager;

class ScheduledTaskStore {
public:
    explicit ScheduledTaskStore(DatabaseManager &databaseManager, std::shared_ptr<AgentClock> clock = {});

    QCoro::Task<> save(AiScheduledTaskEntity task);
    // Saves the task unless its row is marked deleted, in one statement, so that a
    // late write never brings a deleted task back. True when the row was written.
    QCoro::Task<bool> saveUnlessDeleted(AiScheduledTaskEntity task);
    // Deleted rows are found too.
    QCoro::Task<std::optional<AiScheduledTaskEntity>> find(QString uuid);
    // Live tasks ordered by sort_order.
    QCoro::Task<QList<AiScheduledTaskEntity>> findByEmployee(QString employeeId);
    QCoro::Task<QList<AiScheduledTaskEntity>> findAll();
    // Marks the task deleted and disabled (`delete` of the store); an unknown uuid changes nothing.
    QCoro::Task<> remove(QString uuid);

    static AiScheduledTaskEntity rowToEntity(const SqlRow &row);

private:
    std::shared_ptr<SqliteDatabase> db() const;

    DatabaseManager &_databaseManager;
    std::shared_ptr<AgentClock> _clock;
};

} // namespace zorv::pilot
