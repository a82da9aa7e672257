#include "zorvline_local/sql_identifiers.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_local/sqlite_steps.h"
#include "zorvline_shared/fire_and_forget.h"
#include "testsupport/test_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <sqlite3.h>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {
class SqliteDatabaseTest : public ::testing::Test {
protected:
    std::shared_ptr<SqliteDatabase> openDb(const QString &name = QStringLiteral("a.db")) {
        auto db = test::run(SqliteDatabase::open(dir.filePath(name)));
        test::run(db->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v TEXT UNIQUE)")));
        return db;
    }
    QTemporaryDir dir;
};

QCoro::Task<std::int64_t> count(SqlExecutor &db) {
    const SqlRows rows = co_await db.query(QStringLiteral("SELECT COUNT(*) AS n FROM t"));
    co_return rows.first().value(QStringLiteral("n")).toInt();
}

// Runs this program as the child `mode` with `variable` naming `file` (and, with `perturb`,
// freed memory filled so that a read of it shows), waits up to `ms` for it to end well and
// answers what it printed; one still running then is killed.
QByteArray sqliteChildRun(const char *mode, const char *variable, const QString &file, int ms, bool perturb) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), file);
    if (perturb)
        env.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("85"));
    // The child ends while its job still runs, on purpose: what the job holds then is never freed,
    // which a leak check at its exit would count.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(mode)});
    EXPECT_TRUE(child.waitForStarted());
    const bool finished = child.waitForFinished(ms);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray said = child.readAll();
    EXPECT_TRUE(finished) << "still running after " << ms << " ms (a hang): " << said.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
    return said;
}
} // namespace

TEST_F(SqliteDatabaseTest, EveryValueIsBoundAndReadBackAsStored) {
    auto db = openDb();
    test::run(db->execute(QStringLiteral("CREATE TABLE v (a, b, c, d, e)")));
    const QString hostile = QStringLiteral("x'); DROP TABLE t; -- 100% _é漢");
    const QByteArray blob("\x00\x01\xff", 3);
    test::run(db->execute(QStringLiteral("INSERT INTO v VALUES (?, ?, ?, ?, ?)"),
                          sqlArgs(hostile, 9007199254740993LL, 2.5, nullptr, blob)));
    const SqlRows rows = test::run(db->query(QStringLiteral("SELECT * FROM v")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("a").toText(), hostile);
    EXPECT_EQ(rows[0].value("b").toInt(), 9007199254740993LL);
    EXPECT_EQ(rows[0].value("c").toOptReal(), 2.5);
    EXPECT_TRUE(rows[0].value("d").isNull());
    EXPECT_EQ(rows[0].value("e").toBlob(), blob);
    EXPECT_TRUE(rows[0].value("missing").isNull());
    EXPECT_EQ(test::run(count(*db)), 0); // the table is still there
    // A wrong number of arguments is refused rather than bound short.
    EXPECT_THROW(test::run(db->execute(QStringLiteral("INSERT INTO v VALUES (?, ?, ?, ?, ?)"), sqlArgs(1))),
                 SqliteError);
}

TEST_F(SqliteDatabaseTest, InsertReportsMinusOneWhenIgnored) {
    auto db = openDb();
    EXPECT_EQ(test::run(db->insert(QStringLiteral("INSERT OR IGNORE INTO t (v) VALUES (?)"), sqlArgs("a"))), 1);
    EXPECT_EQ(test::run(db->insert(QStringLiteral("INSERT OR IGNORE INTO t (v) VALUES (?)"), sqlArgs("a"))), -1);
    EXPECT_THROW(test::run(db->insert(QStringLiteral("INSERT INTO t (v) VALUES (?)"), sqlArgs("a"))), SqliteError);
}

TEST_F(SqliteDatabaseTest, NestedTransactionsJoinTheOpenOneAndRollBackAsAWhole) {
    auto db = openDb();
    // A nested request must not BEGIN again (SQLite would refuse it).
    test::run(db->transaction([](SqlExecutor &txn) -> QCoro::Task<> {
        EXPECT_TRUE(txn.inTransaction());
        co_await txn.execute(QStringLiteral("INSERT INTO t (v) VALUES ('outer')"));
        std::function<QCoro::Task<>(SqlExecutor &)> inner = [](SqlExecutor &i) -> QCoro::Task<> {
            co_await i.execute(QStringLiteral("INSERT INTO t (v) VALUES ('inner')"));
        };
        co_await txn.transaction(inner);
        QList<SqlStatement> statements{{QStringLiteral("INSERT INTO t (v) VALUES (?)"), sqlArgs("batch")}};
        co_await txn.batch(statements);
    }));
    EXPECT_EQ(test::run(count(*db)), 3);

    // A failure deep inside undoes everything of the outermost transaction.
    EXPECT_THROW(test::run(db->transaction([](SqlExecutor &txn) -> QCoro::Task<> {
                     co_await txn.execute(QStringLiteral("INSERT INTO t (v) VALUES ('x')"));
                     std::function<QCoro::Task<>(SqlExecutor &)> inner = [](SqlExecutor &i) -> QCoro::Task<> {
                         co_await i.execute(QStringLiteral("INSERT INTO t (v) VALUES ('outer')")); // unique
                     };
                     co_await txn.transaction(inner);
                 })),
                 SqliteError);
    EXPECT_EQ(test::run(count(*db)), 3);

    // A batch is all or nothing.
    QList<SqlStatement> batch{{QStringLiteral("INSERT INTO t (v) VALUES (?)"), sqlArgs("y")},
                              {QStringLiteral("INSERT INTO t (v) VALUES (?)"), sqlArgs("y")}};
    EXPECT_THROW(test::run(db->batch(batch)), SqliteError);
    EXPECT_EQ(test::run(count(*db)), 3);
}

TEST_F(SqliteDatabaseTest, StatementsFromOutsideWaitForAnOpenTransaction) {
    auto db = openDb();
    bool inserted = false;
    std::optional<std::int64_t> seenByOther;
    auto txnTask = db->transaction([&](SqlExecutor &txn) -> QCoro::Task<> {
        co_await txn.execute(QStringLiteral("INSERT INTO t (v) VALUES ('pending')"));
        inserted = true;
        // Give the other request every chance to run in between.
        for (int i = 0; i < 5; ++i)
            co_await txn.query(QStringLiteral("SELECT 1"));
        throw std::runtime_error("abort");
    });
    auto other = [&]() -> QCoro::Task<> { seenByOther = co_await count(*db); };
    auto otherTask = other();
    EXPECT_THROW(test::run(std::move(txnTask)), std::runtime_error);
    ASSERT_TRUE(test::waitUntil([&] { return seenByOther.has_value(); }));
    EXPECT_TRUE(inserted);
    EXPECT_EQ(*seenByOther, 0); // it ran after the rollback, not inside the transaction
}

TEST_F(SqliteDatabaseTest, ManyRequestsRunInArrivalOrderOnTheWorker) {
    auto db = openDb();
    std::vector<QCoro::Task<std::int64_t>> tasks;
    for (int i = 0; i < 40; ++i)
        tasks.push_back(db->insert(QStringLiteral("INSERT INTO t (v) VALUES (?)"), sqlArgs(QString::number(i))));
    std::int64_t last = 0;
    for (auto &t : tasks) {
        const std::int64_t id = test::run(std::move(t));
        EXPECT_GT(id, last);
        last = id;
    }
    EXPECT_EQ(test::run(count(*db)), 40);
}

TEST_F(SqliteDatabaseTest, OneHandlePerPathUntilClosed) {
    auto a = openDb();
    auto b = test::run(SqliteDatabase::open(dir.filePath("a.db")));
    EXPECT_EQ(a.get(), b.get());
    test::run(a->close());
    EXPECT_FALSE(b->isOpen());
    EXPECT_THROW(test::run(b->query(QStringLiteral("SELECT 1"))), SqliteError);
    auto c = test::run(SqliteDatabase::open(dir.filePath("a.db")));
    EXPECT_NE(c.get(), a.get());
    EXPECT_EQ(test::run(count(*c)), 0);
}

// A job that lets go of every other handle of its own file (on the file's worker): the request
// holds the file until it ends on the calling thread, where the last handle goes and the file
// closes; the worker never ends under its own job, which runs to its end.
TEST_F(SqliteDatabaseTest, AJobThatDropsTheOtherHandlesOfItsOwnFileEndsAndTheFileClosesAfterIt) {
    auto held = std::make_shared<std::shared_ptr<SqliteDatabase>>(openDb());
    const std::weak_ptr<SqliteDatabase> watched = *held;
    std::function<void(SqlSteps &)> steps = [held](SqlSteps &s) {
        s.execute(QStringLiteral("INSERT INTO t (v) VALUES ('before the drop')"));
        held->reset();
        s.execute(QStringLiteral("INSERT INTO t (v) VALUES ('after the drop')"));
    };
    QCoro::Task<> job = runSqlSteps(std::shared_ptr<SqliteDatabase>(*held), steps);
    test::run(std::move(job));
    EXPECT_FALSE(*held);
    EXPECT_TRUE(watched.expired()) << "the request's own handle outlived it";
    auto again = openDb();
    EXPECT_NE(again.get(), nullptr);
    EXPECT_EQ(test::run(count(*again)), 2);
}

TEST_F(SqliteDatabaseTest, OpeningWithAVersionCallsTheRightHandlerOnce) {
    const QString path = dir.filePath("v.db");
    QStringList calls;
    auto onCreate = [&](SqlExecutor &db, int v) -> QCoro::Task<> {
        calls << QStringLiteral("create %1").arg(v);
        co_await db.execute(QStringLiteral("CREATE TABLE x (a)"));
    };
    int reachable = 5; // how far an upgrade gets
    auto onUpgrade = [&](SqlExecutor &, int from, int to) -> QCoro::Task<int> {
        calls << QStringLiteral("upgrade %1 %2").arg(from).arg(to);
        co_return std::min(to, reachable);
    };
    auto db = test::run(SqliteDatabase::open(path, 3, onCreate, onUpgrade));
    EXPECT_EQ(test::run(db->userVersion()), 3);
    test::run(db->close());
    db = test::run(SqliteDatabase::open(path, 3, onCreate, onUpgrade)); // same version: nothing
    test::run(db->close());
    db = test::run(SqliteDatabase::open(path, 5, onCreate, onUpgrade));
    test::run(db->close());
    db = test::run(SqliteDatabase::open(path, 4, onCreate, onUpgrade)); // newer file: only re-marked
    EXPECT_EQ(test::run(db->userVersion()), 4);
    test::run(db->close());
    // An upgrade that stops short records where it got, and the next opening goes on from there.
    db = test::run(SqliteDatabase::open(path, 7, onCreate, onUpgrade));
    EXPECT_EQ(test::run(db->userVersion()), 5);
    test::run(db->close());
    reachable = 7;
    db = test::run(SqliteDatabase::open(path, 7, onCreate, onUpgrade));
    EXPECT_EQ(test::run(db->userVersion()), 7);
    test::run(db->close());
    EXPECT_EQ(calls, (QStringList{"create 3", "upgrade 3 5", "upgrade 4 7", "upgrade 5 7"}));
}

TEST_F(SqliteDatabaseTest, AFailingCreationLeavesTheFileUntouchedAndIsTriedAgain) {
    const QString path = dir.filePath("f.db");
    int attempts = 0;
    auto failing = [&](SqlExecutor &db, int) -> QCoro::Task<> {
        ++attempts;
        co_await db.execute(QStringLiteral("CREATE TABLE half (a)"));
        co_await db.execute(QStringLiteral("NOT SQL"));
    };
    EXPECT_THROW(test::run(SqliteDatabase::open(path, 2, failing)), SqliteError);
    EXPECT_THROW(test::run(SqliteDatabase::open(path, 2, failing)), SqliteError);
    EXPECT_EQ(attempts, 2);
    auto raw = test::run(SqliteDatabase::open(path));
    EXPECT_EQ(test::run(raw->userVersion()), 0);
    EXPECT_TRUE(test::run(raw->query(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'half'"))).isEmpty());
}

// Texts come back exactly as SQLite's own UTF-16 reading gives them, whatever bytes a
// text holds: valid UTF-8 of every length, noncharacters, encoded surrogates, overlong and
// cut sequences, stray continuation bytes, lead bytes past 0xF4, and random bytes.
TEST_F(SqliteDatabaseTest, AStatementKeepsNoCopyOfItsValuesOnceRun) {
    // A statement stays prepared for the next request: the values of a large note written
    // once must not stay held with it until then.
    auto db = openDb();
    test::run(db->execute(QStringLiteral("CREATE TABLE big (v TEXT, b BLOB)")));
    const QString insert = QStringLiteral("INSERT INTO big (v, b) VALUES (?, ?)");
    test::run(db->execute(insert, sqlArgs(QStringLiteral("small"), QByteArray("small"))));
    const QString text(4 * 1024 * 1024, u'\u4e2d'); // 12 MB as UTF-8
    const QByteArray blob(8 * 1024 * 1024, 'b');
    const sqlite3_int64 before = sqlite3_memory_used();
    test::run(db->execute(insert, sqlArgs(text, blob)));
    EXPECT_LT(sqlite3_memory_used() - before, 4 * 1024 * 1024);
    const SqlRows rows = test::run(db->query(QStringLiteral("SELECT length(v) AS n, length(b) AS m FROM big WHERE v = ?"),
                                             sqlArgs(text)));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("n").toInt(), text.size());
    EXPECT_EQ(rows[0].value("m").toInt(), blob.size());
    EXPECT_LT(sqlite3_memory_used() - before, 4 * 1024 * 1024);
}

TEST_F(SqliteDatabaseTest, LargeWritesOfATransactionCommitOrRollBackWhole) {
    // Large values are written out of the page cache before the transaction ends: a
    // failure still undoes them, and a commit keeps every one whole, in either journal.
    const QString text(2 * 1024 * 1024, u'\u4e2d');
    const QString other = text + u'b';
    const QString insert = QStringLiteral("INSERT INTO big (v) VALUES (?)");
    for (const QString &mode : {QStringLiteral("DELETE"), QStringLiteral("WAL")}) {
        SCOPED_TRACE(mode.toStdString());
        auto db = openDb(mode + QStringLiteral(".db"));
        test::run(db->query(QStringLiteral("PRAGMA journal_mode = ") + mode));
        test::run(db->execute(QStringLiteral("CREATE TABLE big (v TEXT)")));
        EXPECT_THROW(test::run(db->transaction([&](SqlExecutor &txn) -> QCoro::Task<> {
                         co_await txn.execute(insert, sqlArgs(text));
                         co_await txn.execute(insert, sqlArgs(other));
                         throw std::runtime_error("stop");
                     })),
                     std::runtime_error);
        const SqlRows none = test::run(db->query(QStringLiteral("SELECT COUNT(*) AS n FROM big")));
        EXPECT_EQ(none.first().value(QStringLiteral("n")).toInt(), 0);
        test::run(db->transaction([&](SqlExecutor &txn) -> QCoro::Task<> {
            co_await txn.execute(insert, sqlArgs(text));
            QList<SqlStatement> more{{insert, sqlArgs(other)}};
            co_await txn.batch(more);
        }));
        const SqlRows rows = test::run(db->query(QStringLiteral("SELECT v FROM big ORDER BY rowid")));
        ASSERT_EQ(rows.size(), 2);
        EXPECT_TRUE(rows[0].value(QStringLiteral("v")).toText() == text);
        EXPECT_TRUE(rows[1].value(QStringLiteral("v")).toText() == other);
    }
}

TEST_F(SqliteDatabaseTest, ALargeWriteLeavesTheConnectionsCacheSizeAsItWas) {
    // A large write runs with a small page cache; the size set for the connection comes back
    // after it, whether the statement ran, failed, or ran inside a transaction.
    auto db = openDb();
    test::run(db->execute(QStringLiteral("CREATE TABLE big (v TEXT CHECK (length(v) < 4000000))")));
    const auto cacheSize = [&] {
        return test::run(db->query(QStringLiteral("PRAGMA cache_size"))).first().value(QStringLiteral("cache_size")).toInt();
    };
    const QString insert = QStringLiteral("INSERT INTO big (v) VALUES (?)");
    const QString fits(3 * 1024 * 1024, u'x'), tooLong(4 * 1024 * 1024, u'x');
    for (const int size : {-32768, 5000}) {
        SCOPED_TRACE(size);
        test::run(db->execute(QStringLiteral("PRAGMA cache_size = %1").arg(size)));
        test::run(db->execute(insert, sqlArgs(fits)));
        EXPECT_EQ(cacheSize(), size);
        EXPECT_ANY_THROW(test::run(db->execute(insert, sqlArgs(tooLong))));
        EXPECT_EQ(cacheSize(), size);
        test::run(db->transaction([&](SqlExecutor &txn) -> QCoro::Task<> { co_await txn.execute(insert, sqlArgs(fits)); }));
        EXPECT_EQ(cacheSize(), size);
    }
    EXPECT_EQ(test::run(db->query(QStringLiteral("SELECT COUNT(*) AS n FROM big"))).first().value(QStringLiteral("n")).toInt(), 4);
}

TEST_F(SqliteDatabaseTest, TextsReadAsSqlitesOwnUtf16Reading) {
    auto db = openDb();
    test::run(db->execute(QStringLiteral("CREATE TABLE raw (n INTEGER PRIMARY KEY, b BLOB)")));
    QList<QByteArray> texts = {
        "", "ascii only", "\xe4\xb8\xad\xe6\x96\x87 mixed", "\xf0\x9f\x98\x80 emoji \xf4\x8f\xbf\xbf",
        "\xef\xbf\xbe\xef\xbf\xbf nonchars", "\xed\xa0\x80\xed\xbf\xbf surrogates", "\xc0\x80 \xc1\xbf \xe0\x80\x80 overlong",
        "\x80\xbf stray", "cut \xe4\xb8", "\xe4\xb8 cut then ascii", "\xf4\x90\x80\x80 above", "\xf8\x88\x80\x80\x80 five",
        "\xfc\x84\x80\x80\x80\x80 six", "\xfe\xff", "\xc2\x80\x80\x80\x80\x80\x80\x80\x80 long run", QByteArray("nul\0inside", 10),
        "\xdf\xbf\xe0\xa0\x80\xef\xbf\xbd\xf0\x90\x80\x80",
    };
    // Runs of three-byte characters broken in every way at their start, middle and end.
    const QByteArray run = QStringLiteral("中文字符串的一段长文本").toUtf8();
    for (const QByteArray &odd : {QByteArray(), QByteArray("\xe4\xb8"), QByteArray("\x80"), QByteArray("\xe4\xb8\xad\x80"),
                                  QByteArray("\xed\xa0\x80"), QByteArray("\xef\xbf\xbe"), QByteArray("\xe0\x80\x80"),
                                  QByteArray("\xe0\x81\xbf"), QByteArray("a"), QByteArray("\xf0\x9f\x98\x80")}) {
        texts.append(odd + run);
        texts.append(run + odd + run);
        texts.append(run + odd);
    }
    std::uint32_t seed = 20241217;
    for (int i = 0; i < 3000; ++i) {
        QByteArray bytes;
        seed = seed * 1664525u + 1013904223u;
        const int length = int(seed >> 26);
        for (int j = 0; j < length; ++j) {
            seed = seed * 1664525u + 1013904223u;
            // Mostly bytes from 0x80 on, where the readings could differ.
            bytes.append(char((seed >> 24) | ((seed >> 8) & 1 ? 0x80 : 0)));
        }
        texts.append(bytes);
    }
    QList<SqlStatement> inserts;
    for (int i = 0; i < texts.size(); ++i)
        inserts.append({QStringLiteral("INSERT INTO raw (n, b) VALUES (?, ?)"), sqlArgs(i, texts[i])});
    test::run(db->batch(inserts));
    const SqlRows rows = test::run(db->query(QStringLiteral("SELECT n, CAST(b AS TEXT) AS t FROM raw ORDER BY n")));
    ASSERT_EQ(rows.size(), texts.size());

    // SQLite's own reading, on a connection of its own.
    sqlite3 *own = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.filePath(QStringLiteral("a.db")).toUtf8().constData(), &own, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(own, "SELECT CAST(b AS TEXT) FROM raw ORDER BY n", -1, &statement, nullptr), SQLITE_OK);
    int n = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto *p = static_cast<const char16_t *>(sqlite3_column_text16(statement, 0));
        const QString expected = QString::fromUtf16(p, sqlite3_column_bytes16(statement, 0) / 2);
        const SqlValue &read = rows[n].at(1);
        ASSERT_TRUE(read.isText()) << n;
        EXPECT_EQ(read.toText(), expected) << "text " << n << ": " << texts[n].toHex().toStdString();
        EXPECT_EQ(read.toText().isNull(), expected.isNull()) << n;
        ++n;
    }
    EXPECT_EQ(n, texts.size());
    sqlite3_finalize(statement);
    sqlite3_close_v2(own);
}

// ---- a job still running as the program ends

namespace {
const char *const kJobAtExitChild = "sqlite-job-at-exit";

// Built before the text below, so destroyed after it: it keeps the process from ending before
// the job has, whether the job ends before the statics go or among them.
struct SqliteExitChildState {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool bodyEnded = false;
    bool ran = false;
    std::shared_ptr<SqliteDatabase> db;
    ~SqliteExitChildState() {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [this] { return ran; });
    }
};
SqliteExitChildState &sqliteExitChildState() {
    static SqliteExitChildState state;
    return state;
}
// A static the job reads at its end, as the program's jobs read the program's statics.
const std::string &sqliteExitChildText() {
    static const std::string text(4096, 'x');
    return text;
}

// Gives the worker a long statement as the application's last act, then ends.
const test::ChildMode sqliteJobAtExitChild(kJobAtExitChild, [] {
    SqliteExitChildState &state = sqliteExitChildState();
    state.db = test::run(SqliteDatabase::open(qEnvironmentVariable("ZORV_SQLITE_EXIT_DB")));
    (void)sqliteExitChildText();
    std::function<void(SqlSteps &)> steps = [&state](SqlSteps &db) {
        {
            std::unique_lock lock(state.mutex);
            state.started = true;
            state.changed.notify_all();
            state.changed.wait(lock, [&] { return state.bodyEnded; });
        }
        db.query(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000) "
                                "SELECT COUNT(*) FROM c"));
        if (sqliteExitChildText() != std::string(4096, 'x')) {
            std::fputs("the job read a static already destroyed\n", stdout);
            std::fflush(stdout);
            std::_Exit(3);
        }
        std::fputs("ran\n", stdout);
        std::fflush(stdout);
        std::lock_guard lock(state.mutex);
        state.ran = true;
        state.changed.notify_all();
    };
    fireAndForget(runSqlSteps(state.db, steps));
    if (!test::waitUntil([&] {
            std::lock_guard lock(state.mutex);
            return state.started;
        }))
        return 2;
    std::lock_guard lock(state.mutex);
    state.bodyEnded = true;
    state.changed.notify_all();
    return 0;
});
} // namespace

// The program quits while a long statement runs (its last save, a search, the keyword index's
// build): the statement ends and the program's statics go after it, not under it.
TEST(SqliteDatabaseExit, AJobRunningAsTheProgramEndsFinishesBeforeTheStaticsGo) {
    QTemporaryDir dir;
    const QByteArray said = sqliteChildRun(kJobAtExitChild, "ZORV_SQLITE_EXIT_DB", dir.filePath(QStringLiteral("exit.db")), 120000, true);
    EXPECT_TRUE(said.contains("ran")) << said.toStdString();
}

// ---- a job that opens or drops another file as the program ends

namespace {
const char *const kOpenAtEndChild = "sqlite-open-at-end";
const char *const kDropAtEndChild = "sqlite-drop-at-end";

struct SqliteEndChildState {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool ending = false;
    std::shared_ptr<SqliteDatabase> db;
    std::shared_ptr<SqliteDatabase> other; // dropped by the job
};
SqliteEndChildState &sqliteEndChildState() {
    static auto *state = new SqliteEndChildState; // kept: the job may outlive main()
    return *state;
}

// Runs a job that, once the application's end has begun to stop the workers, opens a second
// file (or drops the last handle of one it was given).
int runJobAtEndChild(bool drop) {
    SqliteEndChildState &state = sqliteEndChildState();
    const QString first = qEnvironmentVariable("ZORV_SQLITE_END_DB");
    const QString second = first + QStringLiteral(".other");
    state.db = test::run(SqliteDatabase::open(first));
    if (drop)
        state.other = test::run(SqliteDatabase::open(second));
    // Added after the workers' own routine, so run before it.
    qAddPostRoutine([] {
        SqliteEndChildState &s = sqliteEndChildState();
        std::lock_guard lock(s.mutex);
        s.ending = true;
        s.changed.notify_all();
    });
    std::function<void(SqlSteps &)> steps = [&state, second, drop](SqlSteps &) {
        {
            std::unique_lock lock(state.mutex);
            state.started = true;
            state.changed.notify_all();
            state.changed.wait(lock, [&] { return state.ending; });
        }
        // The end goes on to stop the workers meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (drop)
            state.other.reset(); // its only handle
        else
            fireAndForget(SqliteDatabase::open(second));
        std::fputs("ran\n", stdout);
        std::fflush(stdout);
    };
    fireAndForget(runSqlSteps(state.db, std::move(steps)));
    if (!test::waitUntil([&] {
            std::lock_guard lock(state.mutex);
            return state.started;
        }))
        return 2;
    return 0;
}
const test::ChildMode sqliteOpenAtEndChild(kOpenAtEndChild, [] { return runJobAtEndChild(false); });
const test::ChildMode sqliteDropAtEndChild(kDropAtEndChild, [] { return runJobAtEndChild(true); });
} // namespace

// The program quits while a job opens another file, or drops the last handle of one: the quit
// does not wait on itself.
TEST(SqliteDatabaseExit, AJobThatOpensOrDropsAFileAsTheProgramEndsDoesNotHangTheQuit) {
    for (const char *mode : {kOpenAtEndChild, kDropAtEndChild}) {
        SCOPED_TRACE(mode);
        QTemporaryDir dir;
        const QByteArray said = sqliteChildRun(mode, "ZORV_SQLITE_END_DB", dir.filePath(QStringLiteral("end.db")), 20000, false);
        EXPECT_TRUE(said.contains("ran")) << said.toStdString();
    }
}

// ---- writes handed to the worker as the program ends

namespace {
const char *const kWriteAtEndChild = "sqlite-write-at-end";

std::shared_ptr<SqliteDatabase> &writeAtEndDatabase() {
    static auto *db = new std::shared_ptr<SqliteDatabase>; // kept: used after main()
    return *db;
}
std::shared_ptr<SqliteDatabase> &idleAtEndDatabase() {
    static auto *db = new std::shared_ptr<SqliteDatabase>;
    return *db;
}

QCoro::Task<> writeAtEnd(std::shared_ptr<SqliteDatabase> db, QString value) {
    try {
        co_await db->execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), sqlArgs(value));
        std::fprintf(stdout, "%s stored\n", qPrintable(value));
    } catch (const SqliteError &e) {
        std::fprintf(stdout, "%s refused: %s\n", qPrintable(value), e.what());
    }
    std::fflush(stdout);
}

// Hands one write to the worker of a file just before the program ends, and another to the idle
// worker of a second file once the end has stopped the workers.
const test::ChildMode sqliteWriteAtEndChild(kWriteAtEndChild, [] {
    // Added before the first worker adds the workers' own routine, so run after it.
    qAddPostRoutine([] { fireAndForget(writeAtEnd(idleAtEndDatabase(), QStringLiteral("late"))); });
    const QString path = qEnvironmentVariable("ZORV_SQLITE_WRITE_END_DB");
    for (auto *db : {&writeAtEndDatabase(), &idleAtEndDatabase()}) {
        *db = test::run(SqliteDatabase::open(db == &writeAtEndDatabase() ? path : path + QStringLiteral(".idle")));
        test::run((*db)->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t (v TEXT)")));
    }
    fireAndForget(writeAtEnd(writeAtEndDatabase(), QStringLiteral("last")));
    return 0;
});
} // namespace

// A write handed to the worker before the program ends is stored; one handed in after the end
// stopped the workers fails at once and its caller sees why. Before, the late one was dropped and
// what awaited it never went on.
TEST(SqliteDatabaseExit, AWriteHandedInAsTheProgramEndsIsStoredOrRefusedNeverDropped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("write-end.db"));
    const QByteArray said = sqliteChildRun(kWriteAtEndChild, "ZORV_SQLITE_WRITE_END_DB", path, 60000, true);
    EXPECT_TRUE(said.contains("late refused: database is closed")) << said.toStdString();
    EXPECT_FALSE(said.contains("late stored")) << said.toStdString();
    auto db = test::run(SqliteDatabase::open(path));
    const SqlRows rows = test::run(db->query(QStringLiteral("SELECT v FROM t ORDER BY rowid")));
    QStringList kept;
    for (const SqlRow &row : rows)
        kept << row.at(0).toText();
    EXPECT_EQ(kept, QStringList({QStringLiteral("last")}));
    test::run(db->close());
    auto idle = test::run(SqliteDatabase::open(path + QStringLiteral(".idle")));
    EXPECT_EQ(test::run(idle->query(QStringLiteral("SELECT v FROM t"))).size(), 0);
    test::run(idle->close());
}

// ---- a close whose caller lets go of its handle meanwhile

namespace {
const char *const kCloseOwnerGoneChild = "sqlite-close-owner-gone";

// Asks for a close and drops the caller's handle, the last one, at once: once with the close
// waiting behind a write, once with only its own job on the worker.
const test::ChildMode sqliteCloseOwnerGoneChild(kCloseOwnerGoneChild, [] {
    const QString path = qEnvironmentVariable("ZORV_SQLITE_CLOSE_DB");
    for (const bool behindAWrite : {true, false}) {
        auto db = test::run(SqliteDatabase::open(path));
        test::run(db->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t (v TEXT)")));
        QCoro::Task<std::int64_t> writing = db->execute(
            QStringLiteral("INSERT INTO t (v) VALUES (?)"),
            sqlArgs(behindAWrite ? QStringLiteral("behind a write") : QStringLiteral("alone")));
        if (!behindAWrite)
            test::run(std::move(writing));
        QCoro::Task<> closing = db->close();
        db.reset();
        if (behindAWrite)
            test::run(std::move(writing));
        test::run(std::move(closing));
    }
    std::fputs("closed\n", stdout);
    std::fflush(stdout);
    return 0;
});
} // namespace

// A close whose caller drops the last handle as soon as it asked for it ends, the file closed and
// the write before it kept. Before, the close went on in the freed handle (a crash).
TEST(SqliteDatabaseClose, ACloseWhoseLastOwnerGoesMeanwhileEndsAndKeepsTheWriteBeforeIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("close.db"));
    const QByteArray said = sqliteChildRun(kCloseOwnerGoneChild, "ZORV_SQLITE_CLOSE_DB", path, 60000, true);
    EXPECT_TRUE(said.contains("closed")) << said.toStdString();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    auto db = test::run(SqliteDatabase::open(path));
    const SqlRows rows = test::run(db->query(QStringLiteral("SELECT v FROM t ORDER BY rowid")));
    QStringList kept;
    for (const SqlRow &row : rows)
        kept << row.at(0).toText();
    EXPECT_EQ(kept, QStringList({QStringLiteral("behind a write"), QStringLiteral("alone")}));
    test::run(db->close());
}

TEST(SqlIdentifiers, OnlyNamesOfTheFixedListPassAndLikePatternsAreLiteral) {
    EXPECT_EQ(checkedIdentifier(QStringLiteral("textContent"), {"noteContent", "textContent"}),
              QStringLiteral("textContent"));
    EXPECT_THROW(checkedIdentifier(QStringLiteral("textContent) FROM x --"), {"noteContent", "textContent"}),
                 SqlIdentifierError);
    EXPECT_EQ(likeContains(QStringLiteral("a_c%\\")), QStringLiteral("%a\\_c\\%\\\\%"));
}
