/*
 * Supplies the checks that schema steps use to look at the database, and builds the list of steps.
 * The table and column checks are passed on to the shared zorv::Migration class, while the index
 * check queries sqlite_master itself. The helpers are coroutines holding a reference to the
 * executor, so it must outlive the awaited task.
 */
#include "persistence/migrations/migration.h"

#include "zorvline_local/migration_runner.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/moment.h"

namespace zorv::pilot {

QCoro::Task<bool> Migration::tableExists(SqlExecutor &transaction, QString table) {
    // The zorv:: qualifier is needed: plain Migration means this class here, and the call would
    // recurse without end.
    co_return co_await zorv::Migration::tableExists(transaction, std::move(table));
}

QCoro::Task<bool> Migration::columnExists(SqlExecutor &transaction, QString table, QString column) {
    co_return co_await zorv::Migration::columnExists(transaction, std::move(table), std::move(column));
}

QCoro::Task<bool> Migration::indexExists(SqlExecutor &transaction, QString index) {
    const SqlRows rows = co_await transaction.query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name = ?"), sqlArgs(index));
    co_return !rows.isEmpty();
}

// Drops every std::exception whatever its cause, so a step that relies on the statement's effect
// has to check it afterwards, for instance with columnExists.
QCoro::Task<> Migration::executeIgnoringFailure(SqlExecutor &transaction, QString sql) {
    try {
        co_await transaction.execute(std::move(sql));
    } catch (const std::exception &) {
    }
}

std::int64_t Migration::nowMilliseconds() { return Moment::now().millisecondsSinceEpoch(); }

std::vector<std::unique_ptr<Migration>> createAgentMigrations() {
    std::vector<std::unique_ptr<Migration>> steps;
    // Index i holds version i + 1, so index 0 is version 1 and index 21 is version 22. A new step
    // is declared in the header and appended at the end.
    steps.push_back(std::make_unique<V1Migration>());
    steps.push_back(std::make_unique<V2Migration>());
    steps.push_back(std::make_unique<V3Migration>());
    steps.push_back(std::make_unique<V4Migration>());
    steps.push_back(std::make_unique<V5Migration>());
    steps.push_back(std::make_unique<V6Migration>());
    steps.push_back(std::make_unique<V7Migration>());
    steps.push_back(std::make_unique<V8Migration>());
    steps.push_back(std::make_unique<V9Migration>());
    steps.push_back(std::make_unique<V10Migration>());
    steps.push_back(std::make_unique<V11Migration>());
    steps.push_back(std::make_unique<V12Migration>());
    steps.push_back(std::make_unique<V13Migration>());
    steps.push_back(std::make_unique<V14Migration>());
    steps.push_back(std::make_unique<V15Migration>());
    steps.push_back(std::make_unique<V16Migration>());
    steps.push_back(std::make_unique<V17Migration>());
    steps.push_back(std::make_unique<V18Migration>());
    steps.push_back(std::make_unique<V19Migration>());
    steps.push_back(std::make_unique<V20Migration>());
    steps.push_back(std::make_unique<V21Migration>());
    steps.push_back(std::make_unique<V22Migration>());
    return steps;
}

} // namespace zorv::pilot
