#pragma once
// Numbered schema steps: step 1 creates the current schema in a new file,
// steps 2 to 33 bring an older file up to date.
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace zorv {

class SqlExecutor;

// Thrown by a step that could not complete but left the file as it found it:
// the other steps go on, and the file's version stays below the step so that
// the next opening runs it again.
class MigrationDeferred : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
    // What step 1 runs in a new file, in its order: the tables, then the indexes.
    static QStringList newFileStatements();
    // Upgrade path: the steps with from < version <= to, ascending. Gives the
    // version reached: `to`, or just below the first deferred step.
    static QCoro::Task<int> run(SqlExecutor &db, int from, int to);
};

} // namespace zorv
