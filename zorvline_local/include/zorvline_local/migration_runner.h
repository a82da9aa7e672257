#pragma once
// Numbered schema steps: step 1 creates the current schema in a new file,
// steps 2 to 30 bring an older file up to date.
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zorv {

class SqlExecutor;

class Migration {
public:
    virtual ~Migration() = default;
    virtual int version() const = 0;
    virtual QCoro::Task<> up(SqlExecutor &db) = 0;

    // Runs one statement and never throws; failures other than "already exists" are printed.
    static QCoro::Task<> safeExecute(SqlExecutor &db, QString sql, std::optional<QString> operation = std::nullopt);
    static QCoro::Task<bool> tableExists(SqlExecutor &db, QString table);
    static QCoro::Task<bool> columnExists(SqlExecutor &db, QString table, QString column);
};

struct MigrationRunner {
    static const QList<std::shared_ptr<Migration>> &migrations();
    static int currentVersion();
    // Creation path of a new file: only step 1.
    static QCoro::Task<> runAll(SqlExecutor &db);
    // Upgrade path: the steps with from < version <= to, ascending.
    static QCoro::Task<> run(SqlExecutor &db, int from, int to);
};

} // namespace zorv
