// Shell services speed: a page of 50 log records among 100,000 and an export
// of 10,000; packing 100,000 rows into the upload cache and reading them back
// (time and peak memory); recording a recent item on the UI thread.
#include "testsupport/run_task.h"
#include "core/config/config_service.h"
#include "core/cache/data_cache_service.h"
#include "core/log/log_service.h"
#include "core/recent/recent_items_service.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/box_store.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/process_memory.h"
#include "zorvline_shared/secret_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

using namespace zorv;
using zorv::test::run;

namespace {

// Turns the event loop for 20 ms so that queued work can run. It checks no condition: work that
// needs longer is still pending when it returns.
void settle() {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

// Peak resident memory of the process in MiB, and a reset of that peak (Linux).
double peakRssMiB() {
    // The wanted line looks like "VmHWM: 204800 kB". rfind at position 0 tests for the prefix,
    // substr(6) cuts it off, and stod skips the blanks and stops at the unit; 204800 / 1024 gives
    // 200 MiB.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    // Reached when the file or the line does not exist, as on a system without /proc.
    return 0;
}
void resetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 to clear_refs makes Linux set the peak back to the current resident size. The
    // stream flushes when it is destroyed, so the reset has happened once the function returns.
    clear << "5";
}

// A configured space in a folder of its own; the console is quiet meanwhile.
struct BenchSpace {
    // Members are destroyed after the destructor body, so both folders outlast the closing of the
    // database.
    QTemporaryDir configDir, spaceDir;
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    LogUtil::Sink previous;
    BenchSpace() {
        previous = LogUtil::setSink([](const QString &) {});
        // The configuration is shared by the whole process; it is reset before init() so that a
        // space from an earlier case is not carried over.
        configService().resetForTests();
        run(configService().init(configDir.path()));
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        SpaceConfig c;
        c.uuid = id;
        c.storagePath = spaceDir.path();
        run(SpaceConfigService::instance().addConfig(c));
        // The space is made current only after its configuration has been added, so the id written
        // here already has an entry.
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, id);
    }
    // The order counts: pending work gets its moment first, then the database closes, and the
    // previous log sink returns last, so that messages from the closing stay quiet too.
    ~BenchSpace() {
        settle();
        run(LocalDatabase::close());
        LogUtil::setSink(previous);
    }
    std::shared_ptr<SqliteDatabase> db() { return run(LocalDatabase::getInstance(run(SpaceUtil::getDatabasePath(id)))); }
    void insertLogs(int count) {
        // Records are one second apart and end just before now: with 100,000 of them the first is
        // 100,000 s old (about 28 hours) and the last 1 s. The count is widened before
        // multiplying, so a large one does not overflow int.
        const qint64 base = Moment::now().millisecondsSinceEpoch() - qint64(count) * 1000;
        // At most 5,000 statements go into a batch, which bounds the list held in memory. A count
        // of 12,000 gives batches of 5,000, 5,000 and 2,000.
        for (int start = 0; start < count; start += 5000) {
            QList<SqlStatement> batch;
            for (int i = start; i < std::min(count, start + 5000); ++i)
                batch.append({QStringLiteral("INSERT INTO system_log (uuid, spaceId, level, message, stackTrace, module, "
                                             "timestamp, deleted, createTime, updateTime) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?)"),
                              sqlArgs(QUuid::createUuid().toString(QUuid::WithoutBraces), id,
                                      QString::fromLatin1(i % 3 ? "ERROR" : "WARNING"),
                                      QStringLiteral("同步失败: connection reset by peer #%1").arg(i),
                                      QStringLiteral("#0 frame\n#1 frame\n#2 frame"), QStringLiteral("SyncService"),
                                      static_cast<long long>(base + i * 1000), static_cast<long long>(base + i * 1000),
                                      static_cast<long long>(base + i * 1000))});
            run(db()->batch(batch));
        }
    }
};

} // namespace

static void BM_LogPageOf50Among100000(benchmark::State &state) {
    BenchSpace space;
    space.insertLogs(100000);
    LogServiceImpl &logs = LogServiceImpl::getInstance(space.id);
    settle();
    // With 50 records to a page, offset 0 is the first page and 5000 the 101st, which shows what
    // skipping rows costs.
    const int offset = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(run(logs.queryLogs(std::nullopt, 50, offset)));
}
BENCHMARK(BM_LogPageOf50Among100000)->Arg(0)->Arg(5000)->ArgNames({"offset"})->Unit(benchmark::kMillisecond);

static void BM_LogExportOf10000(benchmark::State &state) {
    BenchSpace space;
    // The table holds more records than the 10,000 the case is named after.
    space.insertLogs(12000);
    LogServiceImpl &logs = LogServiceImpl::getInstance(space.id);
    settle();
    // Every iteration exports to the same path inside the space's temporary folder, so the size
    // taken after the loop is that of the last export.
    const QString path = space.spaceDir.filePath(QStringLiteral("export.json"));
    for (auto _ : state)
        run(logs.exportLogs(path, std::nullopt));
    state.counters["fileMiB"] = double(QFile(path).size()) / (1024 * 1024);
}
BENCHMARK(BM_LogExportOf10000)->Unit(benchmark::kMillisecond);

// 100,000 live tasks of about 400 bytes each, packed and read back once per iteration.
static void BM_PackAndReadBack100000Rows(benchmark::State &state) {
    BenchSpace space;
    const QString description = QStringLiteral("任务说明 with some words of description. ").repeated(8);
    // The rows are inserted once, in 20 batches of 5,000, before the timed loop; both iterations
    // pack the same table.
    for (int start = 0; start < 100000; start += 5000) {
        QList<SqlStatement> batch;
        for (int i = start; i < start + 5000; ++i)
            batch.append({QStringLiteral("INSERT INTO zorv_task (uuid, userId, name, description, tags, urgency, "
                                         "importance, isCompleted, deleted, createTime, updateTime) "
                                         "VALUES (?, 1, ?, ?, ?, 2, 3, 0, 0, ?, ?)"),
                          sqlArgs(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("任务 %1").arg(i),
                                  description, QStringLiteral("[\"工作\",\"计划\"]"),
                                  static_cast<long long>(1700000000000LL + i), static_cast<long long>(1700000000000LL + i))});
        run(space.db()->batch(batch));
    }
    // Kept outside the loop for the counters after it. They are overwritten and not summed, so the
    // report shows the last iteration.
    double packMs = 0, readMs = 0, peak = 0, before = 0;
    for (auto _ : state) {
        // Left-over work gets a moment to finish before the peak is reset. The value read straight
        // after the reset is the baseline from which peakGrowthMiB is counted.
        settle();
        resetPeakRss();
        before = peakRssMiB();
        auto cache = DataCacheService::create(space.id);
        QElapsedTimer timer;
        timer.start();
        if (qEnvironmentVariableIsSet("ZORV_BENCH_TRACE"))
            LogUtil::setSink([&timer](const QString &line) { fprintf(stderr, "%lld %s\n", timer.elapsed(), qPrintable(line)); });
        const bool packed = run(cache->packLocalData());
        packMs = double(timer.elapsed());
        // Restarting the timer separates reading back from packing.
        timer.restart();
        const QList<BackupDataRow> rows = run(cache->readCachedData());
        readMs = double(timer.elapsed());
        // Taken before the trace block below, so the second store opened there does not add to the
        // peak.
        peak = peakRssMiB();
        if (qEnvironmentVariableIsSet("ZORV_BENCH_TRACE")) {
            // With tracing on, a separate store opens the same box again to show what an opening
            // costs by itself. That falls in the iteration's total time but not in packMs or
            // readMs.
            BoxStore fresh;
            fresh.init(space.spaceDir.filePath(QStringLiteral(".cache")));
            QElapsedTimer opening;
            opening.start();
            const int n = fresh.openBoxSync(DataCacheServiceImpl::kBoxName)->length();
            fprintf(stderr, "reopened %d entries in %lld ms\n", n, opening.elapsed());
        }
        // A failed packing or a short read marks the case as an error, so that its times are not
        // taken for those of a full round trip.
        if (!packed || rows.size() != 100000)
            state.SkipWithError("the cache did not hold every row");
        // Emptied so that the next iteration does not start from a filled cache.
        run(cache->clearCache());
    }
    state.counters["packMs"] = packMs;
    state.counters["readMs"] = readMs;
    state.counters["peakRssMiB"] = peak;
    state.counters["peakGrowthMiB"] = peak - before;
}
BENCHMARK(BM_PackAndReadBack100000Rows)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_AddRecentItemOnTheUiThread(benchmark::State &state) {
    BenchSpace space;
    // The first 20 ids are already recorded when timing starts. The loop then cycles through 40,
    // so note-0 to note-19 are repeats from the outset and note-20 to note-39 are new on the first
    // round.
    for (int i = 0; i < 20; ++i)
        recentItemsService().addNote(QStringLiteral("note-%1").arg(i), QStringLiteral("笔记标题 %1").arg(i));
    int i = 0;
    for (auto _ : state)
        recentItemsService().addNote(QStringLiteral("note-%1").arg(i++ % 40), QStringLiteral("会议记录 🙂"));
}
BENCHMARK(BM_AddRecentItemOnTheUiThread)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before the cases run, because their timers and event loops
    // depend on it.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
