#pragma once
// Statements run one after another inside one job of a database's worker: for a chain of steps
// (an opening, the first reads of a screen) that must not wait for a turn of the calling thread
// between its statements while that thread is busy building a window.
#include "zorvline_local/sql_value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace zorv {

class SqlExecutor;
class SqliteDatabase;

// The statements of one job, run at once on the worker (values bound as always).
class SqlSteps {
public:
    virtual ~SqlSteps() = default;
    virtual SqlRows query(const QString &sql, const SqlArgs &args = {}) = 0;
    virtual std::int64_t execute(const QString &sql, const SqlArgs &args = {}) = 0;
};

// What an opening runs on the worker besides the file's own steps.
struct SqliteOpenSteps {
    // Before the file is opened; an exception ends the opening with it (no connection is made).
    std::function<void()> before;
    // Once the file holds its version: in the opening's own job when it needed no creation or
    // upgrade, else in a job right after the upgrade. An exception fails the opening.
    std::function<void(SqlSteps &)> after;
};

// SqliteDatabase::open with steps of its own folded into its job.
QCoro::Task<std::shared_ptr<SqliteDatabase>> openSqliteDatabase(QString path, int version,
                                                                std::function<QCoro::Task<>(SqlExecutor &, int)> onCreate,
                                                                std::function<QCoro::Task<int>(SqlExecutor &, int, int)> onUpgrade,
                                                                SqliteOpenSteps steps);

// Told (the file's path as it was opened, what was found in SQLite's words) on the application's
// thread, once per connection, when damage is met in its file (SQLite finds it corrupt or no
// database); from then on that connection runs no statement that would write into the file.
using SqliteDamageHandler = std::function<void(const QString &path, const QString &detail)>;
void setSqliteDamageHandler(SqliteDamageHandler handler);
// Reads the whole file for damage (a quick check) as a request of its own, after the requests
// before it and before those after it; damage found is met as a statement would meet it. False
// when the file is damaged.
QCoro::Task<bool> checkSqliteDatabaseWhole(std::shared_ptr<SqliteDatabase> database);

// Runs `steps` in one job of the database's worker (after the requests before it).
QCoro::Task<> runSqlSteps(std::shared_ptr<SqliteDatabase> database, std::function<void(SqlSteps &)> steps);
// The same, with `atTurn` called on this thread once the job's turn has come (the requests before it
// have ended and no other can start until it ends), right before the steps go to the worker: what the
// steps need of this thread's state is taken there, with no statement of the connection between.
QCoro::Task<> runSqlSteps(std::shared_ptr<SqliteDatabase> database, std::function<void()> atTurn,
                          std::function<void(SqlSteps &)> steps);

} // namespace zorv
