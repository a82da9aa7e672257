#include "persistence/migrations/migration.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {
namespace {

QCoro::Task<> dropIndexIfExists(SqlExecutor &transaction, QString index) {
    try {
        const bool exists = co_await Migration::indexExists(transaction, index);
        if (exists)
            co_await transaction.execute(QStringLiteral("DROP INDEX ") + index); // one of this step's names
    } catch (const std::exception &) {
    }
}

} // namespace

// The index on skills is made anew.
QCoro::Task<> V19Migration::onUpgrade(SqlExecutor &transaction) {
    co_await dropIndexIfExists(transaction, QStringLiteral("idx_skills_employee"));
    co_await transaction.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_skills_employee ON skills(employee_id)"));
}

} // namespace zorv::pilot
