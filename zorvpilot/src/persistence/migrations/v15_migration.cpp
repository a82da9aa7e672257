#include "persistence/migrations/migration.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

QCoro::Task<> V15Migration::onUpgrade(SqlExecutor &transaction) {
    const bool hasMetadata = co_await columnExists(transaction, QStringLiteral("messages"), QStringLiteral("metadata"));
    if (!hasMetadata)
        co_await transaction.execute(QStringLiteral("ALTER TABLE messages ADD COLUMN metadata TEXT"));
}

} // namespace zorv::pilot
