#include "zorvline_local/local_database.h"

#include "zorvline_local/migration_runner.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/log_util.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>
#include <vector>

namespace zorv {
namespace {

AsyncMutex &lock() {
    static AsyncMutex m;
    return m;
}

// Path to handle, in insertion order.
std::vector<std::pair<QString, std::shared_ptr<SqliteDatabase>>> &cache() {
    static std::vector<std::pair<QString, std::shared_ptr<SqliteDatabase>>> c;
    return c;
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> initDatabase(QString path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        throw std::runtime_error("cannot create the database folder " + folder.toStdString());
    const int version = LocalDatabase::databaseVersion();
    LogUtil::print(QStringLiteral("[LocalDatabase] Opening database: ") + path + QStringLiteral(", target version: ") +
                   QString::number(version));
    SqliteDatabase::CreateHandler onCreate = [](SqlExecutor &db, int v) -> QCoro::Task<> {
        LogUtil::print(QStringLiteral("[LocalDatabase] Creating database, version: ") + QString::number(v));
        co_await MigrationRunner::runAll(db);
    };
    SqliteDatabase::UpgradeHandler onUpgrade = [](SqlExecutor &db, int oldVersion, int newVersion) -> QCoro::Task<int> {
        LogUtil::print(QStringLiteral("[LocalDatabase] Upgrading database from ") + QString::number(oldVersion) +
                       QStringLiteral(" to ") + QString::number(newVersion));
        const int reached = co_await MigrationRunner::run(db, oldVersion, newVersion);
        co_return reached;
    };
    SearchIndex::prepareConnections();
    std::shared_ptr<SqliteDatabase> db = co_await SqliteDatabase::open(path, version, onCreate, onUpgrade);
    // The file holds sealed columns: what a write replaces (a key stored in plain text by an
    // earlier version) is overwritten with zeros, whatever the library was built with.
    co_await db->execute(QStringLiteral("PRAGMA secure_delete = ON"));
    // A merge of a few hundred rows touches pages all over the indexes; with the default
    // 2 MB of cache its transaction spills pages to the file before its end, and each spill
    // waits for a sync of the journal. 32 MB (taken only as pages are used) keeps such a
    // transaction to the syncs of its commit.
    co_await db->execute(QStringLiteral("PRAGMA cache_size = -32768"));
    // The keyword index sees every write from here on.
    co_await SearchIndex::attach(db);
    co_return db;
}

} // namespace

int LocalDatabase::databaseVersion() {
    static const int version = MigrationRunner::currentVersion();
    return version;
}

QString LocalDatabase::defaultDatabasePath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/zorvline_local.db");
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalDatabase::getInstance(std::optional<QString> path) {
    auto guard = co_await lock().lock();
    const QString key = path.value_or(defaultDatabasePath());
    auto &c = cache();
    std::shared_ptr<SqliteDatabase> stale;
    for (auto it = c.begin(); it != c.end(); ++it) {
        if (it->first != key)
            continue;
        if (it->second && it->second->isOpen() && !it->second->needsReopen()) {
            std::shared_ptr<SqliteDatabase> cached = it->second; // a copy: the cache keeps its handle
            co_return cached;
        }
        if (it->second && it->second->isOpen())
            stale = it->second;
        c.erase(it);
        break;
    }
    // The handle was opened while the space's file could not be written: it stays read-only
    // however the folder changes, so it makes way for a new one (read-only again while the
    // file still cannot be written). Statements already under way on it end first.
    if (stale) {
        LogUtil::print(QStringLiteral("[LocalDatabase] Reopening a database that was opened read-only: ") + key);
        try {
            co_await SearchIndex::detach(stale);
        } catch (...) {
        }
        co_await stale->close();
    }
    auto db = co_await initDatabase(key);
    c.emplace_back(key, db);
    co_return db;
}

QCoro::Task<> LocalDatabase::close() {
    auto handles = std::exchange(cache(), {});
    for (auto &[path, db] : handles) {
        if (db && db->isOpen()) {
            co_await SearchIndex::detach(db);
            co_await db->close();
        }
    }
}

} // namespace zorv
