#include "zorvline_local/local_database.h"
#include "zorvline_local/local_database_openings.h"
#include "zorvline_local/local_database_reads.h"

#include "zorvline_local/migration_runner.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_local/sqlite_steps.h"
#include "zorvline_local/sync_pending_rows.h"
#include "zorvline_local/storage_failure.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>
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

// A file found damaged (at its opening or in use), as it was then: asked for again unchanged, it
// fails at once, without another check and without any connection that could write into it.
struct DamagedFile {
    qint64 size = -1;
    QDateTime modified;
    QString message;
    QString detail; // what the check found, in SQLite's words
};
QHash<QString, DamagedFile> &damagedFiles() {
    static QHash<QString, DamagedFile> files;
    return files;
}
std::map<int, LocalDatabase::DamageListener> &damageListeners() {
    static std::map<int, LocalDatabase::DamageListener> listeners;
    return listeners;
}

QString damagedMessage(const QString &path) {
    return QStringLiteral("空间数据库已损坏：%1。为保护其中的数据，程序不会写入它。你可以打开其他空间，或从同步后端或 ZIP 导出恢复此空间。")
        .arg(QDir::toNativeSeparators(path));
}

// The file is known damaged from now on (until it is replaced): named in the log and to the
// listeners, once.
void reportDamaged(const QString &path, const QString &damage) {
    if (damagedFiles().contains(path))
        return;
    const QFileInfo info(path);
    const QString message = damagedMessage(path);
    damagedFiles().insert(path, DamagedFile{info.size(), info.lastModified(), message, damage});
    LogUtil::print(QStringLiteral("[LocalDatabase] ") + message + QStringLiteral(" (") + damage + u')');
    const std::map<int, LocalDatabase::DamageListener> listeners = damageListeners();
    for (const auto &[id, listener] : listeners) {
        try {
            listener(path, message);
        } catch (...) {
        }
    }
}

// Damage met in a file in use (by a statement, or by the whole check after an opening that left
// it out) is reported as damage found at the opening is: the listeners are told (a turn after the
// statement that met it), the file is refused to later openings until it is replaced, and the
// connection writes nothing more into it.
void listenForDamageInUse() {
    static const bool installed = [] {
        setSqliteDamageHandler([](const QString &path, const QString &detail) { reportDamaged(path, detail); });
        return true;
    }();
    Q_UNUSED(installed);
}

// What a quick integrity check of an existing file finds: none when it is sound (or new, or
// cannot be opened at all, which the opening then reports), else the damage in SQLite's words.
// Runs on a worker; a hot journal left by a killed program is rolled back as any opening would.
std::optional<QString> damageOf(const QString &path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0)
        return std::nullopt;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close_v2(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 5000);
    std::optional<QString> damage;
    QStringList findings;
    sqlite3_stmt *check = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(5)", -1, &check, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(check)) == SQLITE_ROW)
            findings << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
    }
    if (rc != SQLITE_DONE) {
        if (storageFailureKindOfCode(rc) == StorageFailureKind::damaged)
            damage = QString::fromUtf8(sqlite3_errmsg(db));
    } else if (findings != QStringList{QStringLiteral("ok")}) {
        damage = findings.join(QStringLiteral("; ")).left(500);
    }
    sqlite3_finalize(check);
    sqlite3_close_v2(db);
    return damage;
}

// The file as this program left it at its last close, when no damage had been met in it: its
// size, modification time and header, kept beside it. A file found so at its next opening has not
// changed since it was last known sound, so the whole-file check is left out; any other file
// (killed while open, with a journal left, changed by another program, copied in) is checked.
QString soundStampPath(const QString &path) { return path + QStringLiteral("-sound"); }

std::optional<QByteArray> stampOf(const QString &path) {
    std::error_code error;
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = f.read(100);
    return QByteArray::number(quint64(size)) + ' ' +
           QByteArray::number(qint64(modified.time_since_epoch().count())) + ' ' + header.toHex();
}

bool leftSound(const QString &path) {
    if (QFileInfo::exists(path + QStringLiteral("-journal")) || QFileInfo::exists(path + QStringLiteral("-wal")))
        return false;
    QFile stamp(soundStampPath(path));
    if (!stamp.open(QIODevice::ReadOnly))
        return false;
    const std::optional<QByteArray> now = stampOf(path);
    return now && stamp.readAll() == *now;
}

void markLeftSound(const QString &path) {
    const std::optional<QByteArray> stamp = stampOf(path);
    QSaveFile f(soundStampPath(path));
    if (!stamp || SqliteDatabase::damageMetIn(path) || !f.open(QIODevice::WriteOnly) || f.write(*stamp) != stamp->size() ||
        !f.commit())
        QFile::remove(soundStampPath(path)); // checked whole at the next opening
}

// Writes what the file holds to the disk; false when it cannot be opened or synced.
bool syncToDisk(const QByteArray &name) {
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// A new file (none yet, or empty) made whole in one go on this worker: the schema of step 1 and
// the version, through a connection of its own, into a file beside the path that then takes its
// place. A crash leaves either no file (made again at the next opening) or the whole one, so the
// file is written without a rollback journal and synced once, then its folder (a journal's commit
// waited for four or five syncs). True when it is made; on any failure nothing is left of it, and
// the opening makes it step by step, which reports the failure as before.
bool createNewFile(const QString &path, int version) {
    const QFileInfo info(path);
    if (info.exists() && (!info.isFile() || info.size() > 0))
        return false;
    // Named as the opening's own connection names it.
    const QByteArray target = path.toUtf8();
    const QByteArray made = target + "-new";
    ::unlink(made.constData()); // left by a start that ended while making it
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(made.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        ::unlink(made.constData());
        return false;
    }
    auto run = [db](const QString &sql) {
        return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    // The file is nobody's until it takes the path's place, and it is synced whole before that.
    bool ok = run(QStringLiteral("PRAGMA journal_mode = OFF")) && run(QStringLiteral("PRAGMA synchronous = OFF")) &&
              run(QStringLiteral("BEGIN EXCLUSIVE"));
    const QStringList statements = MigrationRunner::newFileStatements();
    for (qsizetype i = 0; ok && i < statements.size(); ++i)
        ok = run(statements.at(i));
    // The version is program text, never input.
    ok = ok && run(QStringLiteral("PRAGMA user_version = %1").arg(version)) && run(QStringLiteral("COMMIT"));
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    ok = ok && syncToDisk(made);
    if (ok) {
        // An empty file is replaced; a file made at the path meanwhile is never.
        ok = (info.exists() ? ::rename(made.constData(), target.constData()) : ::link(made.constData(), target.constData())) == 0;
    }
    ::unlink(made.constData());
    if (ok)
        syncToDisk(QFile::encodeName(info.absolutePath())); // else it may be made again after a crash
    return ok;
}

[[noreturn]] void throwDamaged(const QString &message, const QString &detail) {
    throw StorageFailureError(StorageFailure{StorageFailureKind::damaged, detail}, message);
}

// The first reads' outcome, awaited by their caller while the opening goes on.
struct FirstReads {
    std::function<void(SqlSteps &)> reads;
    bool done = false;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    void finish(std::exception_ptr failure) {
        if (done)
            return;
        done = true;
        error = std::move(failure);
        // At once, not a turn later: the caller's lists go into the screen being built.
        if (const std::coroutine_handle<> h = std::exchange(waiter, {}))
            h.resume();
    }
};

class FirstReadsDone {
public:
    explicit FirstReadsDone(std::shared_ptr<FirstReads> reads) : _reads(std::move(reads)) {}
    bool await_ready() const noexcept { return _reads->done; }
    void await_suspend(std::coroutine_handle<> h) { _reads->waiter = h; }
    void await_resume() const {
        if (_reads->error)
            std::rethrow_exception(_reads->error);
    }

private:
    std::shared_ptr<FirstReads> _reads;
};

// Damage found by the check before the opening: the file is left unopened.
struct DamageFound {};

QCoro::Task<std::shared_ptr<SqliteDatabase>> initDatabase(QString path, std::shared_ptr<FirstReads> first) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        throw std::runtime_error("cannot create the database folder " + folder.toStdString());
    const int version = LocalDatabase::databaseVersion();
    LogUtil::print(QStringLiteral("[LocalDatabase] Opening database: ") + path + QStringLiteral(", target version: ") +
                   QString::number(version));
    // A damaged file is named before anything (the schema steps, the services) writes into it. A
    // new one is made, opened, set up and read in the same job of the database's worker: the first
    // screen of a new user waits for it, and this thread, busy building that screen, would let a
    // step at a time through.
    struct Checked {
        std::optional<QString> damage;
        bool created = false;
        bool leftOut = false; // left sound: the whole check comes after the opening
    };
    Checked checked;
    std::exception_ptr readsFailure;
    SqliteOpenSteps steps;
    steps.before = [path, version, &checked] {
        if (createNewFile(path, version)) {
            checked.created = true;
            return;
        }
        if (leftSound(path)) {
            checked.leftOut = true;
            return;
        }
        checked.damage = damageOf(path);
        if (checked.damage)
            throw DamageFound{};
    };
    steps.after = [&first, &readsFailure](SqlSteps &db) {
        // The file holds sealed columns: what a write replaces (a key stored in plain text by an
        // earlier version) is overwritten with zeros, whatever the library was built with.
        db.execute(QStringLiteral("PRAGMA secure_delete = ON"));
        // A merge of a few hundred rows touches pages all over the indexes; with the default
        // 2 MB of cache its transaction spills pages to the file before its end, and each spill
        // waits for a sync of the journal. 32 MB (taken only as pages are used) keeps such a
        // transaction to the syncs of its commit.
        db.execute(QStringLiteral("PRAGMA cache_size = -32768"));
        // Every write of a synced row marks it until the sync cache has taken it.
        SyncPendingRows::prepare(db);
        if (first && first->reads) {
            try {
                first->reads(db);
            } catch (...) {
                readsFailure = std::current_exception();
            }
        }
    };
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
    std::shared_ptr<SqliteDatabase> db;
    bool damaged = false;
    try {
        db = co_await openSqliteDatabase(path, version, onCreate, onUpgrade, steps);
    } catch (const DamageFound &) {
        damaged = true;
    }
    if (damaged) {
        const QString damage = checked.damage.value_or(QString());
        reportDamaged(path, damage);
        throwDamaged(damagedMessage(path), damage);
    }
    if (checked.created)
        LogUtil::print(QStringLiteral("[LocalDatabase] Creating database, version: ") + QString::number(version));
    // The reads are done: their caller goes on while the index is attached.
    if (first)
        first->finish(readsFailure);
    // The keyword index sees every write from here on.
    co_await SearchIndex::attach(db);
    // A file that matches its mark may still have rotted on the disk (or been put back with its
    // old time): read whole at once, as the first request after the opening, so that no write
    // reaches it before the check has ended.
    if (checked.leftOut) {
        std::function<QCoro::Task<>()> check = [db]() -> QCoro::Task<> {
            try {
                co_await checkSqliteDatabaseWhole(db);
            } catch (...) {
                // closed meanwhile
            }
        };
        fireAndForget(std::move(check));
    }
    co_return db;
}

bool &openingsRefused() {
    static bool refused = false;
    return refused;
}

void refuseWhenClosing() {
    if (openingsRefused())
        // Not a failure of the asker's: the exit drops what still reads once it closed the files.
        throw SqliteError(SQLITE_MISUSE, "the program is ending: its databases do not open again");
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> openInstance(QString key, std::shared_ptr<FirstReads> first) {
    listenForDamageInUse();
    refuseWhenClosing();
    auto guard = co_await lock().lock();
    // Asked for before the refusal began and let through the lock after the exit's close.
    refuseWhenClosing();
    if (const auto damaged = damagedFiles().constFind(key); damaged != damagedFiles().constEnd()) {
        const QFileInfo info(key);
        if (info.exists() && info.size() == damaged->size && info.lastModified() == damaged->modified)
            throwDamaged(damaged->message, damaged->detail);
        damagedFiles().remove(key); // replaced or restored since: checked again
    }
    auto &c = cache();
    std::shared_ptr<SqliteDatabase> stale;
    for (auto it = c.begin(); it != c.end(); ++it) {
        if (it->first != key)
            continue;
        if (it->second && it->second->isOpen() && !it->second->needsReopen()) {
            std::shared_ptr<SqliteDatabase> cached = it->second; // a copy: the cache keeps its handle
            if (first && first->reads) {
                std::exception_ptr failure;
                try {
                    co_await runSqlSteps(cached, first->reads);
                } catch (...) {
                    failure = std::current_exception();
                }
                first->finish(failure);
            }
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
    auto db = co_await initDatabase(key, first);
    c.emplace_back(key, db);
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

int LocalDatabase::addDamageListener(DamageListener listener) {
    static int next = 0;
    damageListeners().emplace(++next, std::move(listener));
    return next;
}

void LocalDatabase::removeDamageListener(int id) { damageListeners().erase(id); }

QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalDatabase::getInstance(std::optional<QString> path) {
    co_return co_await openInstance(path.value_or(defaultDatabasePath()), nullptr);
}

QCoro::Task<> readLocalDatabase(QString path, std::function<void(SqlSteps &)> reads) {
    auto first = std::make_shared<FirstReads>();
    first->reads = std::move(reads);
    // The opening (or the handle's lookup) goes on without this caller, which waits only for its
    // reads. A failure before they ran is theirs to report; one after them (the index's
    // attaching) reaches the uncaught-error handler, as nobody else waits for it.
    std::function<QCoro::Task<>()> opening = [path, first]() -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await openInstance(path, first);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            co_return;
        const bool theirs = !first->done;
        first->finish(failure);
        if (!theirs)
            std::rethrow_exception(failure);
    };
    fireAndForget(std::move(opening));
    FirstReadsDone done(first);
    co_await done;
}

void refuseLocalDatabaseOpenings(bool refuse) { openingsRefused() = refuse; }

QCoro::Task<> LocalDatabase::close() {
    // Under the openings' lock: an opening under way ends first and its handle is closed here
    // too, and a handle asked for meanwhile is opened after the close, not one it closes.
    auto guard = co_await lock().lock();
    auto handles = std::exchange(cache(), {});
    for (auto &[path, db] : handles) {
        if (db && db->isOpen()) {
            co_await SearchIndex::detach(db);
            co_await db->close();
            markLeftSound(path);
        }
    }
}

} // namespace zorv
