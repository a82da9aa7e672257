#pragma once
// The skills of AI employees (table skills). On a file whose table lacks the newer
// columns global_skill_id and origin_name, saves write the older column set.
#include "zorvline_local/sql_value.h"
#include "zorvpilot/persistence/entities/ai_employee_skill_entity.h"
#include "zorvpilot/persistence/stores/stored_merge.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zorv {
class SqliteDatabase;
class SqlExecutor;
}

namespace zorv::pilot {

class DatabaseManager;

class SkillStore {
public:
    explicit SkillStore(DatabaseManager &databaseManager);

    // Live skills of the employee by sort_order.
    QCoro::Task<QList<AiEmployeeSkillEntity>> findByEmployee(QString employeeId);
    QCoro::Task<std::optional<AiEmployeeSkillEntity>> find(QString uuid);
    QCoro::Task<std::optional<AiEmployeeSkillEntity>> findIncludingDeleted(QString uuid);
    // Every skill of every employee, deleted ones too.
    QCoro::Task<QList<AiEmployeeSkillEntity>> findAll();
    QCoro::Task<> save(AiEmployeeSkillEntity skill);
    // Soft delete (`delete`): update_time is left as it is.
    QCoro::Task<> remove(QString uuid);
    // Soft-deletes the rows of `removed`, then saves `saved` in order, all in one
    // transaction: on a failure no row has changed. `onSaveFailed` hears which save failed.
    // The row of the uuid (deleted ones too) handed to `choose`, and the record it answers
    // saved, in one transaction: no other write commits between the read and the write, and on
    // a failure the row is as it was. `choose` runs inside the transaction: it must not wait on
    // this database.
    QCoro::Task<StoredMerge<AiEmployeeSkillEntity>> mergeRow(QString uuid, MergeChoice<AiEmployeeSkillEntity> choose);
    QCoro::Task<> replace(QStringList removed, QList<AiEmployeeSkillEntity> saved,
                          std::function<void(int, const AiEmployeeSkillEntity &, std::exception_ptr)> onSaveFailed = {});

private:
    QCoro::Task<> knowColumns();
    QCoro::Task<> write(SqlExecutor &on, const AiEmployeeSkillEntity &skill);
    QCoro::Task<> softDelete(SqlExecutor &on, QString uuid);
    std::shared_ptr<SqliteDatabase> db() const;
    QCoro::Task<bool> hasColumn(QString column);
    QList<AiEmployeeSkillEntity> skills(const SqlRows &rows) const;
    AiEmployeeSkillEntity rowToEntity(const SqlRow &row) const;

    DatabaseManager &_databaseManager;
    std::optional<bool> _hasNewColumns; // kept for the life of this object
};

} // namespace zorv::pilot
