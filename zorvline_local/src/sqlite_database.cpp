#include "zorvline_local/sqlite_database.h"

#include "zorvline_local/sqlite_steps.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <condition_variable>
#include <cstdint>
#include <coroutine>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zorv {

namespace {
std::atomic<int> g_sqliteJobsInFlight{0};
} // namespace

int sqliteJobsInFlight() { return g_sqliteJobsInFlight.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
class SqliteWorker;

namespace {
// What a worker's thread runs on: shared with the thread, so a worker destroyed by its own job
// leaves the thread a queue to end on.
struct SqliteWorkerState {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<std::function<void()>> jobs;
    bool stop = false;
    bool orphaned = false; // the worker went: what is still queued is dropped
    bool hasEnded = false;
};

// The workers of the process. Kept for the whole run (never destroyed): a worker may go with a
// static that is destroyed after this list would be.
struct SqliteWorkers {
    std::mutex mutex; // never held while a thread is joined or awaited
    std::set<SqliteWorker *> live;
    std::vector<std::thread> orphans; // threads of workers their own job destroyed
    bool routineAdded = false;
    bool ending = false;
};
SqliteWorkers &sqliteWorkers() {
    static auto *workers = new SqliteWorkers;
    return *workers;
}
void endSqliteWorkers();

void runSqliteWorker(SqliteWorkerState &state) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(state.mutex);
            state.wake.wait(lock, [&] { return state.stop || !state.jobs.empty(); });
            if (state.orphaned) {
                g_sqliteJobsInFlight.fetch_sub(static_cast<int>(state.jobs.size()), std::memory_order_relaxed);
                std::deque<std::function<void()>> dropped = std::move(state.jobs);
                state.jobs.clear();
                lock.unlock();
                dropped.clear();
                break;
            }
            if (state.jobs.empty())
                break;
            job = std::move(state.jobs.front());
            state.jobs.pop_front();
        }
        job();
        job = nullptr;
        g_sqliteJobsInFlight.fetch_sub(1, std::memory_order_relaxed);
    }
    {
        std::lock_guard lock(state.mutex);
        state.hasEnded = true;
    }
    state.ended.notify_all();
}
} // namespace

// The serial worker of one file: a thread that runs jobs in arrival order.
//
// The application's end stops every worker once it has run what it was given (a post routine of
// the application, which runs as the application's destructor starts): a job still running after
// main() would go on while the program's statics are destroyed (the keyword index's tables, the
// handles of other files, the log), and crash the program as it quits. A job given to a worker
// stopped that way is refused: post() answers false and the caller fails it at once (nothing
// would resume a coroutine that waits for it any more). A worker made during the end (by a job
// that opens another file) starts stopped.
//
// Each thread is joined once: by the end if it took the worker, else by the worker's destructor.
class SqliteWorker {
public:
    SqliteWorker() : _thread([state = _state] { runSqliteWorker(*state); }), _threadId(_thread.get_id()) {
        SqliteWorkers &workers = sqliteWorkers();
        std::lock_guard lock(workers.mutex);
        if (workers.ending) {
            markStopped();
            return;
        }
        workers.live.insert(this);
        if (!std::exchange(workers.routineAdded, true))
            qAddPostRoutine(endSqliteWorkers);
    }
    ~SqliteWorker() {
        bool endJoins = false;
        {
            SqliteWorkers &workers = sqliteWorkers();
            std::lock_guard lock(workers.mutex);
            workers.live.erase(this);
            endJoins = _endJoins;
        }
        const bool ownThread = std::this_thread::get_id() == _threadId;
        {
            std::lock_guard lock(_state->mutex);
            _state->stop = true;
            _state->orphaned = _state->orphaned || ownThread;
        }
        _state->wake.notify_one();
        if (ownThread) {
            // A job dropped the last handle of its own file: the thread ends once that job returns.
            if (!endJoins) {
                SqliteWorkers &workers = sqliteWorkers();
                std::lock_guard lock(workers.mutex);
                workers.orphans.push_back(std::move(_thread));
            }
            return;
        }
        if (endJoins) {
            std::unique_lock lock(_state->mutex);
            _state->ended.wait(lock, [this] { return _state->hasEnded; });
        } else if (_thread.joinable()) {
            _thread.join();
        }
    }
    // Whether the job was taken: false once the worker is stopped (the program ends).
    [[nodiscard]] bool post(std::function<void()> job) {
        {
            std::lock_guard lock(_state->mutex);
            if (_state->stop)
                return false;
            _state->jobs.push_back(std::move(job));
            g_sqliteJobsInFlight.fetch_add(1, std::memory_order_relaxed);
        }
        _state->wake.notify_one();
        return true;
    }
    // For the end, under the workers' lock: stops the worker (it runs what is queued, then ends)
    // and hands its thread over to be joined there.
    std::thread handOverToEnd() {
        _endJoins = true;
        markStopped();
        return std::move(_thread);
    }

private:
    void markStopped() {
        {
            std::lock_guard lock(_state->mutex);
            _state->stop = true;
        }
        _state->wake.notify_one();
    }

    std::shared_ptr<SqliteWorkerState> _state = std::make_shared<SqliteWorkerState>();
    std::thread _thread;
    const std::thread::id _threadId;
    bool _endJoins = false; // guarded by the workers' lock
};

namespace {
void endSqliteWorkers() {
    SqliteWorkers &workers = sqliteWorkers();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(workers.mutex);
        workers.routineAdded = false; // a later application adds it again
        workers.ending = true;
        for (SqliteWorker *worker : workers.live)
            threads.push_back(worker->handOverToEnd());
        workers.live.clear();
        for (std::thread &thread : workers.orphans)
            threads.push_back(std::move(thread));
        workers.orphans.clear();
    }
    // Joined without the lock: a job may still open or drop a file.
    for (std::thread &thread : threads)
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
        else if (thread.joinable())
            thread.detach();
    std::lock_guard lock(workers.mutex);
    workers.ending = false;
}
} // namespace

namespace {

// An object of the calling thread through which a finished job resumes its coroutine there.
QObject *callerContext() {
    static thread_local QObject *context = new QObject();
    return context;
}

// Stored UTF-8 text as sqlite3_column_text16 gives it, character for character (invalid
// bytes included), but without SQLite's intermediate UTF-16 copy.
QString textOfUtf8(const unsigned char *p, int bytes) {
    // The bits a lead byte from 0xC0 on keeps.
    static constexpr unsigned char kLeadBits[64] = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
    };
    if (bytes <= 0 || !p)
        return QString(QLatin1String("")); // an empty text, not a null one
    const unsigned char *const end = p + bytes;
    if (std::all_of(p, end, [](unsigned char b) { return b < 0x80; }))
        return QString::fromLatin1(reinterpret_cast<const char *>(p), bytes);
    // Never more units than bytes; the string then takes exactly what it needs.
    static thread_local std::u16string buffer;
    if (buffer.size() < size_t(bytes))
        buffer.resize(size_t(bytes));
    char16_t *const start = buffer.data();
    char16_t *d = start;
    while (p != end) {
        // Runs of three-byte characters (most CJK text): lead, two continuations and a
        // byte that continues nothing, tested four bytes at once.
        while (end - p >= 4) {
            const std::uint32_t w = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                    std::uint32_t(p[3]) << 24;
            if ((w & 0x00C0C0F0u) != 0x008080E0u || (w & 0xC0000000u) == 0x80000000u)
                break;
            std::uint32_t c = ((w & 0x0Fu) << 12) | ((w >> 2) & 0xFC0u) | ((w >> 16) & 0x3Fu);
            if (c < 0x80 || (c & 0xF800) == 0xD800 || c >= 0xFFFE)
                c = 0xFFFD;
            *d++ = char16_t(c);
            p += 3;
        }
        if (p == end)
            break;
        std::uint32_t c = *p++;
        if (c < 0xC0) { // ASCII, or a stray continuation byte taken as it is
            *d++ = char16_t(c);
            continue;
        }
        const auto continuation = [&](std::ptrdiff_t at) { return end - p > at && (p[at] & 0xC0) == 0x80; };
        if (c >= 0xE0 && c < 0xF0 && continuation(0) && continuation(1) && !continuation(2)) {
            c = ((c & 0x0F) << 12) | (std::uint32_t(p[0] & 0x3F) << 6) | (p[1] & 0x3F); // the common case
            p += 2;
        } else if (c < 0xE0 && continuation(0) && !continuation(1)) {
            c = ((c & 0x1F) << 6) | (p[0] & 0x3F);
            p += 1;
        } else {
            c = kLeadBits[c - 0xC0];
            while (p != end && (*p & 0xC0) == 0x80)
                c = (c << 6) + (0x3F & *p++);
        }
        if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
            c = 0xFFFD;
        if (c <= 0xFFFF) {
            *d++ = char16_t(c);
        } else {
            const auto low0 = std::uint8_t(((c >> 10) & 0x3F) + (((c - 0x10000) >> 10) & 0xC0));
            const auto high0 = std::uint8_t(0xD8 + (((c - 0x10000) >> 18) & 0x03));
            const auto low1 = std::uint8_t(c & 0xFF);
            const auto high1 = std::uint8_t(0xDC + ((c >> 8) & 0x03));
            *d++ = char16_t(low0 | (high0 << 8));
            *d++ = char16_t(low1 | (high1 << 8));
        }
    }
    return QString::fromUtf16(start, d - start);
}

// The files (as full paths without links) in which damage was met in this run.
std::mutex &damageMetLock() {
    static std::mutex m;
    return m;
}
std::set<QString> &damageMetFiles() {
    static std::set<QString> files;
    return files;
}

std::mutex &damageHandlerLock() {
    static std::mutex m;
    return m;
}
SqliteDamageHandler &damageHandler() {
    static SqliteDamageHandler handler;
    return handler;
}

// Damage met in the file at `file` (the connection's own path): remembered for the run, and told
// to the handler on the application's thread.
void noteDamage(const QString &file, const QString &detail) {
    const QString canonical = QFileInfo(file).canonicalFilePath();
    {
        const std::lock_guard<std::mutex> held(damageMetLock());
        damageMetFiles().insert(canonical.isEmpty() ? file : canonical);
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [file, detail] {
            SqliteDamageHandler handler;
            {
                const std::lock_guard<std::mutex> held(damageHandlerLock());
                handler = damageHandler();
            }
            if (handler)
                handler(file, detail);
        },
        Qt::QueuedConnection);
}

bool isDamageCode(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

[[noreturn]] void fail(sqlite3 *db, int rc, const QString &sql = {}) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    Q_UNUSED(sql); // statement texts may be long; the message names the fault
    // Damage found while the file is in use names the file, not only SQLite's phrase.
    if (isDamageCode(rc)) {
        const char *file = db ? sqlite3_db_filename(db, "main") : nullptr;
        message = std::string("数据库文件已损坏") + (file && *file ? std::string(": ") + file : std::string()) + " (" +
                  message + ")";
    }
    throw SqliteError(rc, message);
}

} // namespace

// ---------------------------------------------------------------------------
// The connection: used only on its worker thread, apart from the flags.
class SqliteConnection {
public:
    explicit SqliteConnection(QString path) : path(std::move(path)) {}
    ~SqliteConnection() {
        // The worker is stopped first; then the handle is closed on this thread.
        worker.reset();
        closeNow();
    }

    // Awaits fn(connection) run on the worker; the coroutine resumes on the caller's thread.
    template <typename T>
    class Call {
    public:
        Call(SqliteConnection *c, std::function<T(SqliteConnection &)> fn) : _c(c), _fn(std::move(fn)) {}
        bool await_ready() const noexcept { return false; }
        // A job the stopped worker refuses fails at once: the coroutine goes on with the error.
        bool await_suspend(std::coroutine_handle<> h) {
            QPointer<QObject> context = callerContext();
            const bool taken = _c->worker->post([this, h, context] {
                try {
                    _result.emplace(_fn(*_c));
                } catch (...) {
                    _error = std::current_exception();
                }
                QMetaObject::invokeMethod(context, [h] { h.resume(); }, Qt::QueuedConnection);
            });
            if (!taken)
                _error = std::make_exception_ptr(SqliteError(SQLITE_MISUSE, "database is closed: the program is ending"));
            return taken;
        }
        T await_resume() {
            if (_error)
                std::rethrow_exception(_error);
            return std::move(*_result);
        }

    private:
        SqliteConnection *_c;
        std::function<T(SqliteConnection &)> _fn;
        std::optional<T> _result;
        std::exception_ptr _error;
    };

    // A coroutine around a named awaiter: this compiler destroys a temporary
    // awaiter with members twice, so awaiters are never temporaries here.
    template <typename F, typename T = std::invoke_result_t<F, SqliteConnection &>>
    QCoro::Task<T> call(F fn) {
        Call<T> awaiter(this, std::function<T(SqliteConnection &)>(std::move(fn)));
        co_return co_await awaiter;
    }

    // --- worker side ---
    void openNow() {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            if (db)
                sqlite3_close_v2(db);
            db = nullptr;
            throw SqliteError(rc, message);
        }
        sqlite3_extended_result_codes(db, 0);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *encoding = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &encoding, nullptr) == SQLITE_OK &&
            sqlite3_step(encoding) == SQLITE_ROW)
            utf8File = qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(encoding, 0)), "UTF-8") == 0;
        sqlite3_finalize(encoding);
    }
    void closeNow() {
        for (sqlite3_stmt *s : cache)
            sqlite3_finalize(s);
        cache.clear();
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }

    // Every failure of a statement ends here: damage met in the file stops every later write.
    [[noreturn]] void failHere(int rc, const QString &sql = {}) {
        if (isDamageCode(rc))
            markDamaged(QString::fromUtf8(sqlite3_errmsg(db)));
        fail(db, rc, sql);
    }
    void markDamaged(const QString &detail) {
        if (damaged.exchange(true))
            return;
        // SQLite itself refuses writes too, whatever statement comes.
        if (db)
            sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
        noteDamage(path, detail);
    }
    // The whole file read for damage; false when damage is found (then met as a statement meets it).
    bool runCheck() {
        if (damaged.load(std::memory_order_relaxed))
            return false;
        if (!db)
            return true;
        QStringList findings;
        sqlite3_stmt *check = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(5)", -1, &check, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(check)) == SQLITE_ROW)
                findings << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
        }
        std::optional<QString> damage;
        if (rc != SQLITE_DONE) {
            if (isDamageCode(rc))
                damage = QString::fromUtf8(sqlite3_errmsg(db));
        } else if (findings != QStringList{QStringLiteral("ok")}) {
            damage = findings.join(QStringLiteral("; ")).left(500);
        }
        sqlite3_finalize(check);
        // The pages read are let go of: later reads go to the file, as before the check.
        sqlite3_db_release_memory(db);
        if (damage)
            markDamaged(*damage);
        return !damage;
    }

    // A statement that would write into a file known to be damaged is not run.
    void refuseWriteIfDamaged(sqlite3_stmt *stmt) const {
        if (!damaged.load(std::memory_order_relaxed) || sqlite3_stmt_readonly(stmt))
            return;
        throw SqliteError(SQLITE_CORRUPT, "数据库文件已损坏，不再写入: " + path.toStdString());
    }

    sqlite3_stmt *prepare(const QString &sql) {
        if (!db)
            throw SqliteError(SQLITE_MISUSE, "database is closed");
        auto it = cache.find(sql);
        if (it != cache.end()) {
            sqlite3_reset(*it);
            sqlite3_clear_bindings(*it);
            return *it;
        }
        sqlite3_stmt *stmt = nullptr;
        const int rc = sqlite3_prepare16_v3(db, sql.utf16(), int(sql.size() * 2), SQLITE_PREPARE_PERSISTENT, &stmt,
                                            nullptr);
        if (rc != SQLITE_OK)
            failHere(rc, sql);
        if (!stmt) // only a comment or blanks
            throw SqliteError(SQLITE_MISUSE, "empty statement");
        if (cache.size() >= 200) {
            for (sqlite3_stmt *s : cache)
                sqlite3_finalize(s);
            cache.clear();
        }
        cache.insert(sql, stmt);
        return stmt;
    }

    // Values are bound without a copy of their own (a note's text runs to many megabytes):
    // `args` outlives the statement's run, and `release` lets go of them after it.
    void bind(sqlite3_stmt *stmt, const SqlArgs &args) {
        const int expected = sqlite3_bind_parameter_count(stmt);
        if (expected != args.size())
            throw SqliteError(SQLITE_RANGE, "statement expects " + std::to_string(expected) + " arguments, got " +
                                                std::to_string(args.size()));
        for (int i = 0; i < args.size(); ++i) {
            const int pos = i + 1;
            int rc = SQLITE_OK;
            std::visit(
                [&](const auto &v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, std::monostate>)
                        rc = sqlite3_bind_null(stmt, pos);
                    else if constexpr (std::is_same_v<V, std::int64_t>)
                        rc = sqlite3_bind_int64(stmt, pos, v);
                    else if constexpr (std::is_same_v<V, double>)
                        rc = sqlite3_bind_double(stmt, pos, v);
                    else if constexpr (std::is_same_v<V, QString>)
                        rc = sqlite3_bind_text16(stmt, pos, v.utf16(), int(v.size() * 2), SQLITE_STATIC);
                    else
                        rc = sqlite3_bind_blob(stmt, pos, v.constData(), int(v.size()), SQLITE_STATIC);
                },
                args.at(i).variant());
            if (rc != SQLITE_OK)
                failHere(rc);
        }
    }

    // After a run: the statement is reset and its values (or SQLite's copies of them) let go.
    static void release(sqlite3_stmt *stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }

    SqlValue column(sqlite3_stmt *stmt, int i) const {
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return SqlValue(static_cast<long long>(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT:
            return SqlValue(sqlite3_column_double(stmt, i));
        case SQLITE_TEXT: {
            if (utf8File) {
                const auto *p = sqlite3_column_text(stmt, i);
                return SqlValue(textOfUtf8(p, sqlite3_column_bytes(stmt, i)));
            }
            const auto *p = static_cast<const char16_t *>(sqlite3_column_text16(stmt, i));
            const int bytes = sqlite3_column_bytes16(stmt, i);
            return SqlValue(QString::fromUtf16(p, bytes / 2));
        }
        case SQLITE_BLOB: {
            const auto *p = static_cast<const char *>(sqlite3_column_blob(stmt, i));
            return SqlValue(QByteArray(p, sqlite3_column_bytes(stmt, i)));
        }
        default:
            return SqlValue();
        }
    }

    SqlRows runQuery(const QString &sql, const SqlArgs &args) {
        sqlite3_stmt *stmt = prepare(sql);
        refuseWriteIfDamaged(stmt);
        bind(stmt, args);
        SqlRows rows;
        std::shared_ptr<const QStringList> names;
        const int n = sqlite3_column_count(stmt);
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                sqlite3_reset(stmt);
                failHere(rc, sql);
            }
            if (!names) {
                auto list = std::make_shared<QStringList>();
                for (int i = 0; i < n; ++i)
                    list->append(QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(stmt, i))));
                names = std::move(list);
            }
            QList<SqlValue> values;
            values.reserve(n);
            for (int i = 0; i < n; ++i)
                values.append(column(stmt, i));
            rows.append(SqlRow(names, std::move(values)));
        }
        release(stmt);
        return rows;
    }

    std::int64_t runExecute(const QString &sql, const SqlArgs &args) {
        sqlite3_stmt *stmt = prepare(sql);
        refuseWriteIfDamaged(stmt);
        bind(stmt, args);
        const qsizetype bytes = boundBytes(args);
        const SmallCacheWhileLarge cacheGuard(db, bytes >= kLargeWriteBytes);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) {
            noteReadOnlyFailure(rc);
            failHere(rc, sql);
        }
        sqlite3_clear_bindings(stmt);
        const std::int64_t changes = sqlite3_changes64(db);
        spareMemory(bytes);
        return changes;
    }

    // A write of large values (a note of many megabytes) fills the page cache with its pages
    // and the allocator with the copies SQLite made: inside a transaction its pages are written
    // out and let go of before the next statement adds its own, and once the write is
    // committed the memory goes back to the system.
    static constexpr qsizetype kLargeWriteBytes = 1 << 20;

    static qsizetype boundBytes(const SqlArgs &args) {
        qsizetype bytes = 0;
        for (const SqlValue &v : args) {
            if (const auto *text = std::get_if<QString>(&v.variant()))
                bytes += text->size() * 2;
            else if (const auto *blob = std::get_if<QByteArray>(&v.variant()))
                bytes += blob->size();
        }
        return bytes;
    }

    // While a statement writes large values, the page cache is kept small, so that the pages of
    // its record are written out as they are made instead of filling the cache first; the
    // connection's own size comes back when the statement ends, whether it ran or failed.
    class SmallCacheWhileLarge {
    public:
        static constexpr int kPagesKiB = 2048;
        SmallCacheWhileLarge(sqlite3 *db, bool large) : _db(large ? db : nullptr) {
            if (!_db)
                return;
            sqlite3_stmt *q = nullptr;
            if (sqlite3_prepare_v2(_db, "PRAGMA cache_size", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
                _before = sqlite3_column_int(q, 0);
            sqlite3_finalize(q);
            // A positive size counts pages (of 4 KiB here), a negative one KiB; only a larger cache is cut.
            const long long kib = _before < 0 ? -static_cast<long long>(_before) : 4LL * _before;
            if (kib <= kPagesKiB) {
                _db = nullptr;
                return;
            }
            set(-kPagesKiB);
        }
        ~SmallCacheWhileLarge() {
            if (_db)
                set(_before);
        }
        SmallCacheWhileLarge(const SmallCacheWhileLarge &) = delete;
        SmallCacheWhileLarge &operator=(const SmallCacheWhileLarge &) = delete;

    private:
        void set(int size) {
            const std::string sql = "PRAGMA cache_size = " + std::to_string(size);
            sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr);
        }
        sqlite3 *_db;
        int _before = 0;
    };

    void spareMemory(qsizetype bytes) {
        const bool inTransaction = !sqlite3_get_autocommit(db);
        if (bytes >= kLargeWriteBytes) {
            largeWrite = true;
            if (inTransaction)
                sqlite3_db_cacheflush(db); // a failure leaves the pages to the commit
            sqlite3_db_release_memory(db);
        }
        if (largeWrite && !inTransaction) {
            largeWrite = false;
            sqlite3_db_release_memory(db);
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
        }
    }

    // A file that could not be written when it was opened gives a read-only connection for good,
    // even once it can be written again: such a write failure asks for a fresh connection.
    void noteReadOnlyFailure(int rc) {
        if ((rc & 0xff) == SQLITE_READONLY && db && sqlite3_db_readonly(db, "main") == 1)
            readOnlyOpen.store(true, std::memory_order_relaxed);
    }

    std::int64_t runInsert(const QString &sql, const SqlArgs &args) {
        const std::int64_t changes = runExecute(sql, args);
        return changes == 0 ? -1 : sqlite3_last_insert_rowid(db);
    }

    void runStatements(const QList<SqlStatement> &statements, bool ownTransaction) {
        if (ownTransaction)
            runExecute(QStringLiteral("BEGIN IMMEDIATE"), {});
        try {
            for (const auto &s : statements)
                runExecute(s.sql, s.args);
            if (ownTransaction)
                runExecute(QStringLiteral("COMMIT"), {});
        } catch (...) {
            if (ownTransaction)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // The opening of a file, with the caller's steps folded into its job.
    static QCoro::Task<std::shared_ptr<SqliteDatabase>> openDatabase(QString path, int version,
                                                                     SqliteDatabase::CreateHandler onCreate,
                                                                     SqliteDatabase::UpgradeHandler onUpgrade,
                                                                     SqliteOpenSteps steps);
    // The whole-file check, as a request of the handle.
    static QCoro::Task<bool> checkWhole(std::shared_ptr<SqliteDatabase> database);
    // The steps in one job, as a request of the handle (after the requests before it).
    static QCoro::Task<> runSteps(std::shared_ptr<SqliteDatabase> database, std::function<void(SqlSteps &)> steps,
                                  std::function<void()> atTurn = {});

    QString path;
    sqlite3 *db = nullptr;
    bool utf8File = false; // texts are stored as UTF-8: read without SQLite's UTF-16 copy
    bool largeWrite = false; // a statement of this transaction wrote large values
    std::atomic<bool> readOnlyOpen{false}; // set on the worker, read on the caller's thread
    // Damage was met in the file: from then on nothing is written into it through this connection.
    std::atomic<bool> damaged{false};
    QHash<QString, sqlite3_stmt *> cache;
    std::unique_ptr<SqliteWorker> worker = std::make_unique<SqliteWorker>();
    AsyncMutex lock;    // held by each top-level request, a transaction for its whole length
    bool closed = false; // set on the caller's thread
};

// Steps of a job, run straight on the connection (on its worker).
class ConnectionSteps final : public SqlSteps {
public:
    explicit ConnectionSteps(SqliteConnection &connection) : _connection(connection) {}
    SqlRows query(const QString &sql, const SqlArgs &args) override { return _connection.runQuery(sql, args); }
    std::int64_t execute(const QString &sql, const SqlArgs &args) override { return _connection.runExecute(sql, args); }

private:
    SqliteConnection &_connection;
};

// ---------------------------------------------------------------------------
// The requests of one connection as coroutines. (Lambdas are always named
// before a co_await here: this compiler destroys a lambda temporary that sits
// in a co_await expression twice.)
namespace {
QCoro::Task<SqlRows> runQuery(SqliteConnection *c, QString sql, SqlArgs args) {
    auto job = [sql = std::move(sql), args = std::move(args)](SqliteConnection &conn) {
        return conn.runQuery(sql, args);
    };
    co_return co_await c->call(std::move(job));
}
QCoro::Task<std::int64_t> runExecute(SqliteConnection *c, QString sql, SqlArgs args) {
    auto job = [sql = std::move(sql), args = std::move(args)](SqliteConnection &conn) {
        return conn.runExecute(sql, args);
    };
    co_return co_await c->call(std::move(job));
}
QCoro::Task<std::int64_t> runInsert(SqliteConnection *c, QString sql, SqlArgs args) {
    auto job = [sql = std::move(sql), args = std::move(args)](SqliteConnection &conn) {
        return conn.runInsert(sql, args);
    };
    co_return co_await c->call(std::move(job));
}
QCoro::Task<> runStatements(SqliteConnection *c, QList<SqlStatement> statements, bool ownTransaction) {
    auto job = [statements = std::move(statements), ownTransaction](SqliteConnection &conn) {
        conn.runStatements(statements, ownTransaction);
        return true;
    };
    co_await c->call(std::move(job));
}
QCoro::Task<> rollbackIfOpen(SqliteConnection *c) {
    auto job = [](SqliteConnection &conn) {
        if (conn.db && !sqlite3_get_autocommit(conn.db))
            sqlite3_exec(conn.db, "ROLLBACK", nullptr, nullptr, nullptr);
        return true;
    };
    co_await c->call(std::move(job));
}
QCoro::Task<> closeConnection(SqliteConnection *c) {
    auto job = [](SqliteConnection &conn) {
        conn.closeNow();
        return true;
    };
    co_await c->call(std::move(job));
}
} // namespace

// An open transaction: its statements go straight to the worker (the lock is held).
class SqlTransaction : public SqlExecutor {
public:
    explicit SqlTransaction(SqliteConnection *c) : _c(c) {}
    QCoro::Task<SqlRows> query(QString sql, SqlArgs args) override {
        co_return co_await runQuery(_c, std::move(sql), std::move(args));
    }
    QCoro::Task<std::int64_t> execute(QString sql, SqlArgs args) override {
        co_return co_await runExecute(_c, std::move(sql), std::move(args));
    }
    QCoro::Task<std::int64_t> insert(QString sql, SqlArgs args) override {
        co_return co_await runInsert(_c, std::move(sql), std::move(args));
    }
    QCoro::Task<> batch(QList<SqlStatement> statements) override {
        co_await runStatements(_c, std::move(statements), false);
    }
    QCoro::Task<> transaction(std::function<QCoro::Task<>(SqlExecutor &)> body) override {
        co_await body(*this); // joins the open transaction
    }
    bool inTransaction() const override { return true; }

    // Runs body inside BEGIN … COMMIT, rolling back on failure.
    static QCoro::Task<> run(SqliteConnection *c, QString begin, std::function<QCoro::Task<>(SqlExecutor &)> body) {
        co_await runExecute(c, begin, {});
        SqlTransaction txn(c);
        std::exception_ptr error;
        try {
            co_await body(txn);
            co_await runExecute(c, QStringLiteral("COMMIT"), {});
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            co_await rollbackIfOpen(c);
            std::rethrow_exception(error);
        }
    }

private:
    SqliteConnection *_c;
};

// ---------------------------------------------------------------------------
namespace {
std::map<QString, std::weak_ptr<SqliteDatabase>> &openHandles() {
    static std::map<QString, std::weak_ptr<SqliteDatabase>> handles;
    return handles;
}
AsyncMutex &openLock() {
    static AsyncMutex lock;
    return lock;
}
} // namespace

SqliteDatabase::SqliteDatabase(QString path)
    : _connection(std::make_shared<SqliteConnection>(path)), _path(std::move(path)) {}

SqliteDatabase::~SqliteDatabase() = default;

bool SqliteDatabase::isOpen() const { return !_connection->closed; }

bool SqliteDatabase::damageMetIn(const QString &path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const std::lock_guard<std::mutex> held(damageMetLock());
    return damageMetFiles().count(canonical.isEmpty() ? path : canonical) > 0;
}

void setSqliteDamageHandler(SqliteDamageHandler handler) {
    const std::lock_guard<std::mutex> held(damageHandlerLock());
    damageHandler() = std::move(handler);
}

bool SqliteDatabase::needsReopen() const { return _connection->readOnlyOpen.load(std::memory_order_relaxed); }

QCoro::Task<std::shared_ptr<SqliteDatabase>> SqliteDatabase::open(QString path, int version, CreateHandler onCreate,
                                                                  UpgradeHandler onUpgrade) {
    SqliteOpenSteps steps;
    co_return co_await SqliteConnection::openDatabase(std::move(path), version, std::move(onCreate), std::move(onUpgrade),
                                                      std::move(steps));
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> openSqliteDatabase(QString path, int version,
                                                                SqliteDatabase::CreateHandler onCreate,
                                                                SqliteDatabase::UpgradeHandler onUpgrade,
                                                                SqliteOpenSteps steps) {
    co_return co_await SqliteConnection::openDatabase(std::move(path), version, std::move(onCreate), std::move(onUpgrade),
                                                      std::move(steps));
}

QCoro::Task<> runSqlSteps(std::shared_ptr<SqliteDatabase> database, std::function<void(SqlSteps &)> steps) {
    co_await SqliteConnection::runSteps(std::move(database), std::move(steps));
}

QCoro::Task<bool> checkSqliteDatabaseWhole(std::shared_ptr<SqliteDatabase> database) {
    co_return co_await SqliteConnection::checkWhole(std::move(database));
}

QCoro::Task<> runSqlSteps(std::shared_ptr<SqliteDatabase> database, std::function<void()> atTurn,
                          std::function<void(SqlSteps &)> steps) {
    co_await SqliteConnection::runSteps(std::move(database), std::move(steps), std::move(atTurn));
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> SqliteConnection::openDatabase(QString path, int version,
                                                                           SqliteDatabase::CreateHandler onCreate,
                                                                           SqliteDatabase::UpgradeHandler onUpgrade,
                                                                           SqliteOpenSteps steps) {
    auto guard = co_await openLock().lock();
    auto &handles = openHandles();
    if (auto it = handles.find(path); it != handles.end()) {
        if (auto existing = it->second.lock(); existing && existing->isOpen()) {
            if (steps.before || steps.after) {
                std::function<void(SqlSteps &)> again = [before = steps.before, after = steps.after](SqlSteps &s) {
                    if (before)
                        before();
                    if (after)
                        after(s);
                };
                try {
                    co_await runSteps(existing, std::move(again));
                } catch (const SqliteError &) {
                    // Closed while the steps waited for it (the program's exit closes every
                    // handle): a connection of its own is made below.
                    if (existing->isOpen())
                        throw;
                }
            }
            if (existing->isOpen())
                co_return existing;
        }
        if (auto left = handles.find(path); left != handles.end() && !(left->second.lock() && left->second.lock()->isOpen()))
            handles.erase(left);
    }
    std::shared_ptr<SqliteDatabase> db(new SqliteDatabase(path));
    SqliteConnection *c = db->_connection.get();
    // The file opened, its version read and, when it holds that version already, the caller's
    // steps run: all in one job, so that none of them waits for a turn of the calling thread.
    struct Opened {
        int stored = 0;
        bool stepsRan = false;
    };
    auto openJob = [version, before = steps.before, after = steps.after](SqliteConnection &conn) {
        if (before)
            before();
        conn.openNow();
        Opened opened;
        if (version > 0) {
            const SqlRows rows = conn.runQuery(QStringLiteral("PRAGMA user_version"), {});
            opened.stored = rows.isEmpty() ? 0 : int(rows.first().at(0).toInt());
        }
        if (after && (version <= 0 || opened.stored == version)) {
            ConnectionSteps s(conn);
            after(s);
            opened.stepsRan = true;
        }
        return opened;
    };
    std::exception_ptr error;
    Opened opened;
    try {
        opened = co_await c->call(std::move(openJob));
    } catch (...) {
        error = std::current_exception();
    }
    if (!error && version > 0 && opened.stored != version) {
        try {
            std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &txn) -> QCoro::Task<> {
                const SqlRows rows = co_await txn.query(QStringLiteral("PRAGMA user_version"));
                const int current = rows.isEmpty() ? 0 : int(rows.first().at(0).toInt());
                int reached = version;
                if (current == 0) {
                    if (onCreate)
                        co_await onCreate(txn, version);
                } else if (current < version) {
                    if (onUpgrade) {
                        const int upgraded = co_await onUpgrade(txn, current, version);
                        reached = std::clamp(upgraded, current, version);
                    }
                }
                // The version is program text, never input.
                co_await txn.execute(QStringLiteral("PRAGMA user_version = %1").arg(reached));
            };
            co_await SqlTransaction::run(c, QStringLiteral("BEGIN EXCLUSIVE"), body);
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (!error && steps.after && !opened.stepsRan) {
        try {
            co_await runSteps(db, steps.after);
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (error) {
        co_await db->close();
        std::rethrow_exception(error);
    }
    handles[path] = db;
    co_return db;
}

QCoro::Task<int> SqliteDatabase::userVersion() {
    const SqlRows rows = co_await query(QStringLiteral("PRAGMA user_version"));
    co_return rows.isEmpty() ? 0 : int(rows.first().at(0).toInt());
}

QCoro::Task<> SqliteDatabase::close() {
    // Its last owner may go while the close waits for the requests before it or for the worker.
    auto keep = shared_from_this();
    if (_connection->closed)
        co_return;
    auto guard = co_await _connection->lock.lock();
    if (_connection->closed)
        co_return;
    _connection->closed = true;
    auto &handles = openHandles();
    if (auto it = handles.find(_path); it != handles.end() && it->second.lock().get() == this)
        handles.erase(it);
    co_await closeConnection(_connection.get());
}

namespace {
void throwIfClosed(const SqliteConnection &c) {
    if (c.closed)
        throw SqliteError(SQLITE_MISUSE, "database is closed");
}
} // namespace

QCoro::Task<bool> SqliteConnection::checkWhole(std::shared_ptr<SqliteDatabase> database) {
    SqliteConnection &c = *database->_connection;
    throwIfClosed(c);
    auto guard = co_await c.lock.lock();
    throwIfClosed(c);
    auto job = [](SqliteConnection &conn) { return conn.runCheck(); };
    co_return co_await c.call(std::move(job));
}

QCoro::Task<> SqliteConnection::runSteps(std::shared_ptr<SqliteDatabase> database, std::function<void(SqlSteps &)> steps,
                                         std::function<void()> atTurn) {
    SqliteConnection &c = *database->_connection;
    throwIfClosed(c);
    auto guard = co_await c.lock.lock();
    throwIfClosed(c);
    if (atTurn)
        atTurn();
    auto job = [steps = std::move(steps)](SqliteConnection &conn) {
        ConnectionSteps s(conn);
        steps(s);
        return true;
    };
    co_await c.call(std::move(job));
}

QCoro::Task<SqlRows> SqliteDatabase::query(QString sql, SqlArgs args) {
    auto keep = shared_from_this();
    throwIfClosed(*_connection);
    auto guard = co_await _connection->lock.lock();
    throwIfClosed(*_connection);
    co_return co_await runQuery(_connection.get(), std::move(sql), std::move(args));
}

QCoro::Task<std::int64_t> SqliteDatabase::execute(QString sql, SqlArgs args) {
    auto keep = shared_from_this();
    throwIfClosed(*_connection);
    auto guard = co_await _connection->lock.lock();
    throwIfClosed(*_connection);
    co_return co_await runExecute(_connection.get(), std::move(sql), std::move(args));
}

QCoro::Task<std::int64_t> SqliteDatabase::insert(QString sql, SqlArgs args) {
    auto keep = shared_from_this();
    throwIfClosed(*_connection);
    auto guard = co_await _connection->lock.lock();
    throwIfClosed(*_connection);
    co_return co_await runInsert(_connection.get(), std::move(sql), std::move(args));
}

QCoro::Task<> SqliteDatabase::batch(QList<SqlStatement> statements) {
    auto keep = shared_from_this();
    throwIfClosed(*_connection);
    auto guard = co_await _connection->lock.lock();
    throwIfClosed(*_connection);
    co_await runStatements(_connection.get(), std::move(statements), true);
}

QCoro::Task<> SqliteDatabase::transaction(std::function<QCoro::Task<>(SqlExecutor &)> body) {
    auto keep = shared_from_this();
    throwIfClosed(*_connection);
    auto guard = co_await _connection->lock.lock();
    throwIfClosed(*_connection);
    co_await SqlTransaction::run(_connection.get(), QStringLiteral("BEGIN IMMEDIATE"), std::move(body));
}

QCoro::Task<> SqliteDatabase::readTransaction(std::function<QCoro::Task<>(SqlExecutor &)> body) {
    auto keep = shared_from_this();
    throwIfClosed(*_connection);
    auto guard = co_await _connection->lock.lock();
    throwIfClosed(*_connection);
    co_await SqlTransaction::run(_connection.get(), QStringLiteral("BEGIN DEFERRED"), std::move(body));
}

} // namespace zorv
