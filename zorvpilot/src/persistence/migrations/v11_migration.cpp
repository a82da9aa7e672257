#include "persistence/migrations/migration.h"
#include "persistence/schemas/file_operation_schema.h"

namespace zorv::pilot {

QCoro::Task<> V11Migration::onUpgrade(SqlExecutor &transaction) { co_await FileOperationSchema::create(transaction); }

} // namespace zorv::pilot
