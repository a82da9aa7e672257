#pragma once
// The skills kept once per agent database and offered to every employee (table global_skills).
#include "zorvpilot/persistence/entities/global_skill_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

namespace zorv {
class SqliteDatabase;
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

private:
    std::shared_ptr<SqliteDatabase> db() const;
    DatabaseManager &_databaseManager;
};

} // namespace zorv::pilot
