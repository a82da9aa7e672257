#include "zorvpilot/persistence/database_manager.h"

#include "persistence/migrations/migration.h"
#include "persistence/schemas/message_schema.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_local/sqlite_steps.h"
#include "zorvline_shared/instance_map.h"
#include "zorvpilot/utils/logger.h"

#include <QDir>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zorv::pilot {
namespace {

const Logger &databaseLog() {
    static const Logger log(QStringLiteral("DatabaseManager"));
    return log;
}

InstanceMap<DatabaseManager> &databaseInstances() {
    static InstanceMap<DatabaseManager> instances;
    return instances;
}

// Every instance made, in the order made (they live as long as the process).
std::vector<DatabaseManager *> &databaseManagers() {
    static std::vector<DatabaseManager *> managers;
    return managers;
}

const std::vector<std::unique_ptr<Migration>> &agentMigrations() {
    static const std::vector<std::unique_ptr<Migration>> steps = createAgentMigrations();
    return steps;
}

// The statements of one job of the worker as an executor: each runs at once, so that a schema
// step written for an executor runs to its end inside the job, its statements waiting for no
// turn of the calling thread (a new file's steps were some 180 requests, each resumed on it).
class StepsExecutor final : public SqlExecutor {
public:
    StepsExecutor(SqlSteps &steps, bool inTransaction) : _steps(steps), _inTransaction(inTransaction) {}
    QCoro::Task<SqlRows> query(QString sql, SqlArgs args) override {
        SqlRows rows = _steps.query(sql, args);
        co_return rows;
    }
    QCoro::Task<std::int64_t> execute(QString sql, SqlArgs args) override {
        const std::int64_t changed = _steps.execute(sql, args);
        co_return changed;
    }
    QCoro::Task<std::int64_t> insert(QString sql, SqlArgs args) override {
        const std::int64_t changed = _steps.execute(sql, args);
        if (changed == 0)
            co_return -1;
        const SqlRows rows = _steps.query(QStringLiteral("SELECT last_insert_rowid()"));
        co_return rows.isEmpty() ? std::int64_t(-1) : rows.first().at(0).toInt(-1);
    }
    QCoro::Task<> batch(QList<SqlStatement> statements) override {
        // All or none, inside the step's transaction or not.
        _steps.execute(QStringLiteral("SAVEPOINT agent_batch"));
        try {
            for (const SqlStatement &statement : statements)
                _steps.execute(statement.sql, statement.args);
        } catch (...) {
            _steps.execute(QStringLiteral("ROLLBACK TO agent_batch"));
            _steps.execute(QStringLiteral("RELEASE agent_batch"));
            throw;
        }
        _steps.execute(QStringLiteral("RELEASE agent_batch"));
        co_return;
    }
    QCoro::Task<> transaction(std::function<QCoro::Task<>(SqlExecutor &)> body) override {
        // Steps run inside the transaction they are given: a nested one joins it.
        co_await body(*this);
    }
    bool inTransaction() const override { return _inTransaction; }

private:
    SqlSteps &_steps;
    bool _inTransaction;
};

QCoro::Task<> agentStepInJob(const std::function<QCoro::Task<>(SqlExecutor &)> &step, SqlExecutor &executor,
                             std::exception_ptr &failure, bool &ended) {
    try {
        co_await step(executor);
    } catch (...) {
        failure = std::current_exception();
    }
    ended = true;
}

// Runs `step` to its end on this thread (the job's): its statements are done at once, so it
// never waits; one that did (a step awaiting anything but its executor) is refused.
void runAgentStepInJob(const std::function<QCoro::Task<>(SqlExecutor &)> &step, SqlExecutor &executor) {
    std::exception_ptr failure;
    bool ended = false;
    QCoro::Task<> task = agentStepInJob(step, executor, failure, ended);
    if (!ended)
        throw std::logic_error("a schema step of the agent database waited for more than its statements");
    if (failure)
        std::rethrow_exception(failure);
}

// What the opening's job did, logged on the calling thread once it is done.
struct AgentOpening {
    std::int64_t storedVersion = 0;
    std::vector<int> migrated;           // the steps committed, in order
    int failedVersion = 0;               // the step that failed, if one did
    std::exception_ptr migrationFailure; // and why
    std::vector<std::pair<const char *, std::exception_ptr>> extraFailures;
};

void ensureExtraIndexesInJob(SqlSteps &steps, AgentOpening &opening) {
    // Only reads are faster with them: a file they cannot be added to is used without them.
    const struct {
        QCoro::Task<> (*make)(SqlExecutor &);
        const char *failed;
    } extras[] = {{&MessageSchema::ensurePageIndex, "创建索引 idx_messages_page 失败"},
                  {&MessageSchema::ensurePageTracking, "创建临时表 message_page_changes 失败"}};
    StepsExecutor executor(steps, false);
    for (const auto &extra : extras) {
        const std::function<QCoro::Task<>(SqlExecutor &)> make = extra.make;
        try {
            runAgentStepInJob(make, executor);
        } catch (...) {
            opening.extraFailures.emplace_back(extra.failed, std::current_exception());
        }
    }
}

void runMigrationsInJob(SqlSteps &steps, AgentOpening &opening, std::int64_t target) {
    if (opening.storedVersion >= target)
        return;
    std::vector<Migration *> pending;
    for (const auto &step : agentMigrations())
        if (step->version() > opening.storedVersion && step->version() < target + 1)
            pending.push_back(step.get());
    std::sort(pending.begin(), pending.end(), [](Migration *a, Migration *b) { return a->version() < b->version(); });
    // A transaction per step, as before: a failing step leaves the file at the last one done.
    StepsExecutor executor(steps, true);
    for (Migration *step : pending) {
        const int version = step->version();
        const std::function<QCoro::Task<>(SqlExecutor &)> body = [step](SqlExecutor &transaction) {
            return step->onUpgrade(transaction);
        };
        try {
            steps.execute(QStringLiteral("BEGIN IMMEDIATE"));
            runAgentStepInJob(body, executor);
            // The version is the step's own number, never input.
            steps.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
            steps.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            opening.failedVersion = version;
            opening.migrationFailure = std::current_exception();
            try {
                steps.execute(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
            return;
        }
        opening.migrated.push_back(version);
    }
}

} // namespace

DatabaseManager::DatabaseManager(QString deviceId) : _deviceId(std::move(deviceId)) {}

DatabaseManager &DatabaseManager::getInstance(const QString &deviceId) {
    return databaseInstances().get(deviceId, [&] {
        auto *manager = new DatabaseManager(deviceId);
        databaseManagers().push_back(manager);
        return manager;
    });
}

QCoro::Task<> DatabaseManager::closeAll() {
    const std::vector<DatabaseManager *> managers = databaseManagers();
    for (DatabaseManager *manager : managers) {
        // An opening under way ends first: what it opened is closed here too, not left open
        // behind the close.
        auto opening = co_await manager->_opening.lock();
        if (!manager->_initialized)
            continue;
        std::shared_ptr<SqliteDatabase> connection = std::exchange(manager->_connection, nullptr);
        manager->_initialized = false;
        if (!connection)
            continue;
        std::exception_ptr failure;
        try {
            co_await connection->close();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            databaseLog().error(QStringLiteral("关闭数据库失败"), failure);
    }
}

QString DatabaseManager::fileName() { return QStringLiteral("zorvpilot.db"); }

std::shared_ptr<SqliteDatabase> DatabaseManager::db() const {
    if (!_connection)
        throw StateError("DatabaseManager 未初始化，请先调用 initialize()。当前实例可能尚未执行初始化流程。");
    return _connection;
}

QCoro::Task<> DatabaseManager::initialize(QString directory) {
    if (_initialized)
        co_return;
    // One opening at a time; the close waits for it.
    auto opening = co_await _opening.lock();
    if (_initialized)
        co_return;
    const QString path = QDir(directory).filePath(fileName());
    std::exception_ptr failure;
    try {
        _connection = co_await SqliteDatabase::open(path);
        // The connection's settings, the version, the steps and the extra indexes in one job of
        // the worker: a new user's start made them some 180 requests, each resumed on this
        // thread while it built and painted the first screen.
        AgentOpening opening;
        const std::int64_t target = kTargetVersion;
        std::function<void(SqlSteps &)> steps = [&opening, target](SqlSteps &s) {
            s.execute(QStringLiteral("PRAGMA journal_mode = WAL;"));
            // With write-ahead logging a commit need not wait for the disk: the file stays
            // whole on any crash, and only a power loss can undo the latest commits.
            s.execute(QStringLiteral("PRAGMA synchronous = NORMAL;"));
            s.execute(QStringLiteral("PRAGMA foreign_keys = ON;"));
            // API keys are sealed here: what a write replaces is overwritten with zeros, whatever
            // the library was built with.
            s.execute(QStringLiteral("PRAGMA secure_delete = ON;"));
            const SqlRows rows = s.query(QStringLiteral("PRAGMA user_version"));
            opening.storedVersion = rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("user_version")).toInt(0);
            runMigrationsInJob(s, opening, target);
            if (opening.migrationFailure)
                return;
            ensureExtraIndexesInJob(s, opening);
        };
        co_await runSqlSteps(_connection, steps);
        _schemaVersion = opening.storedVersion;
        databaseLog().info(QStringLiteral("当前数据库版本: %1, 目标版本: %2").arg(_schemaVersion).arg(kTargetVersion));
        for (const int version : opening.migrated) {
            databaseLog().info(QStringLiteral("迁移到版本 %1 ...").arg(version));
            _schemaVersion = version;
            databaseLog().info(QStringLiteral("迁移到版本 %1 完成").arg(version));
        }
        if (opening.migrationFailure) {
            databaseLog().info(QStringLiteral("迁移到版本 %1 ...").arg(opening.failedVersion));
            databaseLog().error(QStringLiteral("迁移到版本 %1 失败").arg(opening.failedVersion), opening.migrationFailure);
            std::rethrow_exception(opening.migrationFailure);
        }
        for (const auto &[message, error] : opening.extraFailures)
            databaseLog().error(QString::fromUtf8(message), error);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing stays open after a failed attempt; the next one opens the file anew.
        if (auto connection = std::exchange(_connection, nullptr)) {
            try {
                co_await connection->close();
            } catch (...) {
            }
        }
        std::rethrow_exception(failure);
    }
    _initialized = true;
}

} // namespace zorv::pilot
