#include "zorvpilot/persistence/database_manager.h"

#include "persistence/migrations/migration.h"
#include "persistence/schemas/message_schema.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"
#include "zorvpilot/utils/logger.h"

#include <QDir>

#include <algorithm>
#include <exception>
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
        // One still opening holds its connection in its own steps: it is left alone.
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
    const QString path = QDir(directory).filePath(fileName());
    std::exception_ptr failure;
    try {
        _connection = co_await SqliteDatabase::open(path);
        co_await _connection->execute(QStringLiteral("PRAGMA journal_mode = WAL;"));
        // With write-ahead logging a commit need not wait for the disk: the file stays
        // whole on any crash, and only a power loss can undo the latest commits.
        co_await _connection->execute(QStringLiteral("PRAGMA synchronous = NORMAL;"));
        co_await _connection->execute(QStringLiteral("PRAGMA foreign_keys = ON;"));
        // API keys are sealed here: what a write replaces is overwritten with zeros, whatever
        // the library was built with.
        co_await _connection->execute(QStringLiteral("PRAGMA secure_delete = ON;"));
        const SqlRows rows = co_await _connection->query(QStringLiteral("PRAGMA user_version"));
        _schemaVersion = rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("user_version")).toInt(0);
        co_await runMigrations();
        co_await ensureExtraIndexes();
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

QCoro::Task<> DatabaseManager::ensureExtraIndexes() {
    // Only reads are faster with them: a file they cannot be added to is used without them.
    const struct {
        QCoro::Task<> (*make)(SqlExecutor &);
        const char *failed;
    } steps[] = {{&MessageSchema::ensurePageIndex, "创建索引 idx_messages_page 失败"},
                 {&MessageSchema::ensurePageTracking, "创建临时表 message_page_changes 失败"}};
    for (const auto &step : steps) {
        std::exception_ptr failure;
        try {
            co_await step.make(*_connection);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            databaseLog().error(QString::fromUtf8(step.failed), failure);
    }
}

QCoro::Task<> DatabaseManager::runMigrations() {
    databaseLog().info(QStringLiteral("当前数据库版本: %1, 目标版本: %2").arg(_schemaVersion).arg(kTargetVersion));
    if (_schemaVersion >= kTargetVersion)
        co_return;
    std::vector<Migration *> pending;
    for (const auto &step : agentMigrations())
        if (step->version() > _schemaVersion && step->version() < kTargetVersion + 1)
            pending.push_back(step.get());
    std::sort(pending.begin(), pending.end(), [](Migration *a, Migration *b) { return a->version() < b->version(); });

    for (Migration *step : pending) {
        const int version = step->version();
        databaseLog().info(QStringLiteral("迁移到版本 %1 ...").arg(version));
        std::function<QCoro::Task<>(SqlExecutor &)> body = [step, version](SqlExecutor &transaction) -> QCoro::Task<> {
            co_await step->onUpgrade(transaction);
            // The version is the step's own number, never input.
            co_await transaction.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
        };
        std::exception_ptr failure;
        try {
            co_await _connection->transaction(body);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            databaseLog().error(QStringLiteral("迁移到版本 %1 失败").arg(version), failure);
            std::rethrow_exception(failure);
        }
        _schemaVersion = version;
        databaseLog().info(QStringLiteral("迁移到版本 %1 完成").arg(version));
    }
}

} // namespace zorv::pilot
