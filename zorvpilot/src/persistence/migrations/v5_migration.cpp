#include "persistence/migrations/migration.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

QCoro::Task<> V5Migration::onUpgrade(SqlExecutor &transaction) {
    const bool hasClearSeq =
        co_await columnExists(transaction, QStringLiteral("sync_watermark"), QStringLiteral("clear_seq"));
    if (!hasClearSeq)
        co_await transaction.execute(QStringLiteral("ALTER TABLE sync_watermark ADD COLUMN clear_seq INTEGER DEFAULT NULL"));
}

} // namespace zorv::pilot
