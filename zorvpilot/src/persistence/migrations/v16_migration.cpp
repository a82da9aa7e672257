#include "persistence/migrations/migration.h"
#include "persistence/schemas/global_skill_schema.h"

namespace zorv::pilot {

QCoro::Task<> V16Migration::onUpgrade(SqlExecutor &transaction) { co_await GlobalSkillSchema::create(transaction); }

} // namespace zorv::pilot
