// What the marks of rows the sync cache has not taken cost: the connection's triggers made at
// each opening, the start's pass over a space of 100,000 notes with nothing or a hundred rows
// marked, and the writes that mark their rows.
#include "testsupport/run_task.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_local/sqlite_steps.h"
#include "zorvline_local/sync_pending_rows.h"
#include "zorvline_shared/process_memory.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

using namespace zorv;
using zorv::test::run;

namespace {

// A space database of 100,000 notes whose marks are all taken, built once.
struct PendingSpace {
    static constexpr int kNotes = 100000;
    QTemporaryDir dir;
    QString path;
    PendingSpace() {
        path = dir.filePath(QStringLiteral("zorvline_local.db"));
        auto db = run(LocalDatabase::getInstance(path));
        const qint64 base = 1700000000000LL;
        for (int start = 0; start < kNotes; start += 5000) {
            QList<SqlStatement> batch;
            for (int i = start; i < start + 5000; ++i)
                batch.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, noteType, textContent, deleted, "
                                             "createTime, updateTime) VALUES (?, 0, ?, 'richtext', ?, 0, ?, ?)"),
                              sqlArgs(QStringLiteral("10000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')),
                                      QStringLiteral("笔记 %1").arg(i), QStringLiteral("正文 %1 ").repeated(40).arg(i),
                                      static_cast<long long>(base + i), static_cast<long long>(base + i))});
            run(db->batch(batch));
        }
        run(db->execute(QStringLiteral("DELETE FROM zorv_sync_pending")));
        run(LocalDatabase::close());
    }
    static PendingSpace &get() {
        static PendingSpace space;
        return space;
    }
};

std::shared_ptr<SqliteDatabase> openedSpace() {
    return run(LocalDatabase::getInstance(PendingSpace::get().path));
}

} // namespace

// The triggers on the sixteen synced tables, made on a connection of its own (as each opening does).
static void BM_PrepareMarksAtOpening(benchmark::State &state) {
    const QString path = PendingSpace::get().path;
    const std::function<void(SqlSteps &)> prepare = [](SqlSteps &steps) { SyncPendingRows::prepare(steps); };
    for (auto _ : state) {
        state.PauseTiming();
        auto db = run(SqliteDatabase::open(path));
        state.ResumeTiming();
        run(runSqlSteps(db, prepare));
        state.PauseTiming();
        run(db->close());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PrepareMarksAtOpening)->Unit(benchmark::kMillisecond);

// The start's pass when every row was taken: one count.
static void BM_PassWithNothingMarkedOver100kNotes(benchmark::State &state) {
    auto db = openedSpace();
    for (auto _ : state)
        benchmark::DoNotOptimize(run(SyncPendingRows::count(*db)));
}
BENCHMARK(BM_PassWithNothingMarkedOver100kNotes)->Unit(benchmark::kMicrosecond);

// A hundred notes committed before a kill: the orphan sweep and their page, in one pass.
static void BM_PassWith100MarkedOver100kNotes(benchmark::State &state) {
    auto db = openedSpace();
    run(db->execute(QStringLiteral("UPDATE zorv_note SET updateTime = updateTime + 1 WHERE id % 1000 = 0")));
    for (auto _ : state) {
        run(SyncPendingRows::dropOrphans(*db));
        for (const QString &table : SyncPendingRows::tables()) {
            const SqlRows rows = run(SyncPendingRows::page(*db, table, QString(), 100));
            benchmark::DoNotOptimize(rows.size());
        }
    }
    run(db->execute(QStringLiteral("DELETE FROM zorv_sync_pending")));
}
BENCHMARK(BM_PassWith100MarkedOver100kNotes)->Unit(benchmark::kMillisecond);

// 500 note updates in one transaction, with the triggers (arg 1) or on a connection without them (0).
static void BM_UpdateFiveHundredNotes(benchmark::State &state) {
    const bool marked = state.range(0) == 1;
    std::shared_ptr<SqliteDatabase> db = marked ? openedSpace() : run(SqliteDatabase::open(PendingSpace::get().path));
    long long stamp = 1800000000000LL;
    for (auto _ : state) {
        QList<SqlStatement> batch;
        for (int i = 0; i < 500; ++i)
            batch.append({QStringLiteral("UPDATE zorv_note SET title = ?, updateTime = ? WHERE uuid = ?"),
                          sqlArgs(QStringLiteral("改 %1").arg(i), ++stamp,
                                  QStringLiteral("10000000-0000-4000-8000-%1").arg(i * 97, 12, 10, QLatin1Char('0')))});
        run(db->batch(batch));
    }
    run(db->execute(QStringLiteral("DELETE FROM zorv_sync_pending")));
    if (!marked)
        run(db->close());
}
BENCHMARK(BM_UpdateFiveHundredNotes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    run(LocalDatabase::close());
    return 0;
}
