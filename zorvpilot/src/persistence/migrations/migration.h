#pragma once
// One step of the agent database's schema: `version` is the version the step
// produces. A step runs inside the write transaction it is given and uses only
// that executor (the database lock is not re-entrant).
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace zorv {
class SqlExecutor;
}

namespace zorv::pilot {

class Migration {
public:
    virtual ~Migration() = default;
    virtual int version() const = 0;
    virtual QCoro::Task<> onUpgrade(SqlExecutor &transaction) = 0;

    // A table is present when sqlite_master holds it; a column when the table's
    // PRAGMA table_info lists it.
    static QCoro::Task<bool> tableExists(SqlExecutor &transaction, QString table);
    static QCoro::Task<bool> columnExists(SqlExecutor &transaction, QString table, QString column);
    static QCoro::Task<bool> indexExists(SqlExecutor &transaction, QString index);
    // Runs a statement whose failure the step ignores (a column that is already there).
    static QCoro::Task<> executeIgnoringFailure(SqlExecutor &transaction, QString sql);
    // Now, in whole milliseconds since the epoch.
    static std::int64_t nowMilliseconds();
};

// V1Migration to V22Migration, in order.
std::vector<std::unique_ptr<Migration>> createAgentMigrations();

#define ZORV_AGENT_MIGRATION(N)                                                                                        \
    class V##N##Migration final : public Migration {                                                                   \
    public:                                                                                                            \
        int version() const override { return N; }                                                                     \
        QCoro::Task<> onUpgrade(SqlExecutor &transaction) override;                                                    \
    };

ZORV_AGENT_MIGRATION(1)
ZORV_AGENT_MIGRATION(2)
ZORV_AGENT_MIGRATION(3)
ZORV_AGENT_MIGRATION(4)
ZORV_AGENT_MIGRATION(5)
ZORV_AGENT_MIGRATION(6)
ZORV_AGENT_MIGRATION(7)
ZORV_AGENT_MIGRATION(8)
ZORV_AGENT_MIGRATION(9)
ZORV_AGENT_MIGRATION(10)
ZORV_AGENT_MIGRATION(11)
ZORV_AGENT_MIGRATION(12)
ZORV_AGENT_MIGRATION(13)
ZORV_AGENT_MIGRATION(14)
ZORV_AGENT_MIGRATION(15)
ZORV_AGENT_MIGRATION(16)
ZORV_AGENT_MIGRATION(17)
ZORV_AGENT_MIGRATION(18)
ZORV_AGENT_MIGRATION(19)
ZORV_AGENT_MIGRATION(20)
ZORV_AGENT_MIGRATION(21)
ZORV_AGENT_MIGRATION(22)

#undef ZORV_AGENT_MIGRATION

} // namespace zorv::pilot
