#include "persistence/migrations/migration.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

// Skills and global skills record when they were deleted.
QCoro::Task<> V18Migration::onUpgrade(SqlExecutor &transaction) {
    const bool skillsHaveIt = co_await columnExists(transaction, QStringLiteral("skills"), QStringLiteral("delete_time"));
    if (!skillsHaveIt)
        co_await transaction.execute(QStringLiteral("ALTER TABLE skills ADD COLUMN delete_time INTEGER"));
    const bool globalSkillsHaveIt =
        co_await columnExists(transaction, QStringLiteral("global_skills"), QStringLiteral("delete_time"));
    if (!globalSkillsHaveIt)
        co_await transaction.execute(QStringLiteral("ALTER TABLE global_skills ADD COLUMN delete_time INTEGER"));
}

} // namespace zorv::pilot
