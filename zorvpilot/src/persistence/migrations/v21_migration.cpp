#include "persistence/migrations/migration.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

QCoro::Task<> V21Migration::onUpgrade(SqlExecutor &transaction) {
    const bool exists = co_await columnExists(transaction, QStringLiteral("skills"), QStringLiteral("origin_name"));
    if (!exists)
        co_await transaction.execute(QStringLiteral("ALTER TABLE skills ADD COLUMN origin_name TEXT"));
}

} // namespace zorv::pilot
