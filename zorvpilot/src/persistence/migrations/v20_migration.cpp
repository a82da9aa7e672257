#include "persistence/migrations/migration.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {
namespace {

QCoro::Task<> addColumnIfNotExists(SqlExecutor &transaction) {
    const bool exists =
        co_await Migration::columnExists(transaction, QStringLiteral("skills"), QStringLiteral("global_skill_id"));
    if (!exists)
        co_await transaction.execute(QStringLiteral("ALTER TABLE skills ADD COLUMN global_skill_id TEXT"));
}

} // namespace

QCoro::Task<> V20Migration::onUpgrade(SqlExecutor &transaction) { co_await addColumnIfNotExists(transaction); }

} // namespace zorv::pilot
