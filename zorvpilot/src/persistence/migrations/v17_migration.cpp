#include "persistence/migrations/migration.h"
#include "persistence/schemas/project_schema.h"

namespace zorv::pilot {

QCoro::Task<> V17Migration::onUpgrade(SqlExecutor &transaction) { co_await ProjectSchema::create(transaction); }

} // namespace zorv::pilot
