#pragma once
// The skills kept once per agent database and offered to every employee (table global_skills).
#include "zorvpilot/persistence/entities/global_skill_entity.h"
#include "zorvpilot/persistence/stores/stored_merge.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

namespace zorv {
class SqliteDatabase;
class SqlExecutor;
}

namespace zorv::pilot {

class DatabaseManager;

class GlobalSkillStore {
public:
    explicit GlobalSkillStore(DatabaseManager &databaseManager);

    QCoro::Task<std::optional<GlobalSkillEntity>> find(QString uuid);
    QCoro::Task<std::optional<GlobalSkillEntity>> findIncludingDeleted(QString uuid);
    // By sort_order, then the newest creation first.
    QCoro::Task<QList<GlobalSkillEntity>> findAll();
    QCoro::Task<QList<GlobalSkillEntity>> findAllIncludingDeleted();
    QCoro::Task<> save(GlobalSkillEntity skill);
    // The row of the uuid (deleted ones too) handed to `choose`, and the record it answers
    // saved, in one transaction: no other write commits between the read and the write, and on
    // a failure the row is as it was. `choose` runs inside the transaction: it must not wait on
    // this database.
    QCoro::Task<StoredMerge<GlobalSkillEntity>> mergeRow(QString uuid, MergeChoice<GlobalSkillEntity> choose);

private:
    std::shared_ptr<SqliteDatabase> db() const;
    QCoro::Task<> write(SqlExecutor &on, const GlobalSkillEntity &skill);
    DatabaseManager &_databaseManager;
};

} // namespace zorv::pilot
