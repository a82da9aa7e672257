#include "persistence/migrations/migration.h"
#include "persistence/schemas/session_summary_schema.h"

namespace zorv::pilot {

// Pending permission and confirmation requests on the summaries.
QCoro::Task<> V14Migration::onUpgrade(SqlExecutor &transaction) {
    const bool hasSummaries = co_await tableExists(transaction, QStringLiteral("session_summary"));
    if (!hasSummaries)
        co_await SessionSummarySchema::create(transaction);
    co_await SessionSummarySchema::ensurePendingColumns(transaction);
}

} // namespace zorv::pilot
