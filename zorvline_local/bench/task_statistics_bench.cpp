// Task statistics speed over 100,000 event records of 200 tasks with 5 nodes
// each, spread over two years: the day, week and month charts, the top five and
// the counters; and the actual-time look-up of a new record.
#include "testsupport/run_task.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_task_record_service.h"
#include "zorvline_local/local_task_statistics.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/process_memory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <exception>
#include <optional>
#include <random>

using namespace zorv;
using zorv::test::run;

namespace {

// Builds uuid-shaped text from a kind and an index, both padded with zeros in decimal: uuidOf(2,
// 17) gives 00000002-0000-4000-8000-000000000017. Tasks are kind 1, nodes kind 2 and records kind
// 3, so a row's key can be worked out again from its index without a query, and the kinds never
// collide.
QString uuidOf(int kind, int i) {
    return QStringLiteral("%1-0000-4000-8000-%2").arg(kind, 8, 10, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
}

// The seeded database that the benchmarks share. The temporary directory is a member because
// QTemporaryDir removes its files when destroyed, so the database file lasts as long as this
// object.
struct BigSpace {
    static constexpr int kRecords = 100000;
    static constexpr int kTasks = 200;
    static constexpr int kNodesPerTask = 5;
    QTemporaryDir dir;
    QString path;
    BigSpace() {
        path = dir.filePath("zorvline_local.db");
        auto db = run(LocalDatabase::getInstance(path));
        // The fixed seed repeats the same draws on each run, so timings of separate runs compare
        // over like data.
        std::mt19937 rng(7);
        const long long start = Moment::local(2024, 1, 1).millisecondsSinceEpoch();
        const long long span = 2LL * 365 * 86400000;
        QList<SqlStatement> rows;
        for (int t = 0; t < kTasks; ++t) {
            const long long done = start + static_cast<long long>(rng() % span);
            // Every third task (t = 0, 3, 6 and so on, 67 of the 200) stays open and binds a null
            // completeDate; the other 133 are completed a day after their createTime.
            rows.append({QStringLiteral("INSERT INTO zorv_task (uuid, userId, name, isCompleted, completeDate, "
                                        "createTime, deleted) VALUES (?, 0, ?, ?, ?, ?, 0)"),
                         sqlArgs(uuidOf(1, t), QStringLiteral("task %1").arg(t), t % 3 ? 1 : 0,
                                 t % 3 ? std::optional<long long>(done) : std::nullopt, done - 86400000)});
            // Nodes are all completed, those of open tasks too. Each one ends an hour before the
            // one prior to it: node 4 ends four hours before done, still 20 hours after its
            // createTime.
            for (int n = 0; n < kNodesPerTask; ++n)
                rows.append({QStringLiteral("INSERT INTO zorv_task_node (uuid, userId, taskId, name, isCompleted, "
                                            "completeDate, createTime, deleted) VALUES (?, 0, ?, ?, 1, ?, ?, 0)"),
                             sqlArgs(uuidOf(2, t * kNodesPerTask + n), uuidOf(1, t), QStringLiteral("node %1").arg(n),
                                     done - n * 3600000LL, done - 86400000)});
        }
        run(db->batch(rows));
        // "progress" stands twice, so it is drawn about twice as often as each other type, for
        // around a third of the records.
        static const char *const types[] = {"startTimer", "stopTimer", "progress", "progress", "completed", "cancel"};
        // Ten batches of 10,000 keep each statement list bounded. The inner loop does not test
        // kRecords, so that constant must stay a multiple of 10,000.
        for (int first = 0; first < kRecords; first += 10000) {
            QList<SqlStatement> batch;
            for (int i = first; i < first + 10000; ++i) {
                const int t = int(rng() % kTasks);
                const int n = int(rng() % kNodesPerTask);
                const QString type = QString::fromLatin1(types[rng() % std::size(types)]);
                // Timer events belong to the task as a whole and bind a null taskNodeId. Other
                // events take node t * 5 + n, the formula used for the node rows, so a record's
                // node is always one of its own task's: task 3 with n = 2 gives node 17.
                const bool timer = type.endsWith(QLatin1String("Timer"));
                batch.append({QStringLiteral("INSERT INTO zorv_task_node_record (uuid, userId, taskId, taskNodeId, "
                                             "eventType, eventTime, actualTime, deleted, createTime) VALUES "
                                             "(?, 0, ?, ?, ?, ?, ?, 0, ?)"),
                              sqlArgs(uuidOf(3, i), uuidOf(1, t),
                                      timer ? std::nullopt : std::optional<QString>(uuidOf(2, t * kNodesPerTask + n)),
                                      type, start + static_cast<long long>(rng() % span), static_cast<long long>(rng() % 3600000),
                                      start + static_cast<long long>(rng() % span))});
            }
            run(db->batch(batch));
        }
    }
    // Built on the first call and reused afterwards. Callers fetch it before their timing loop,
    // which keeps the seeding out of the measured time.
    static BigSpace &get() {
        static BigSpace space;
        return space;
    }
};

using Query = QCoro::Task<ZorvResponse> (LocalZorvTaskStatisticService::*)(int);

// The timing loop for statistics that take one int, passed as a member pointer. The seeded times
// start in 2024, so that is the year asked for.
void statistic(benchmark::State &state, Query query) {
    auto &space = BigSpace::get();
    auto &stats = LocalZorvTaskStatisticService::getInstance(space.path);
    for (auto _ : state) {
        const ZorvResponse r = run((stats.*query)(2024));
        // An empty answer marks the run as failed, so a query that found nothing is not reported
        // as a fast one. The data test comes first because the next one dereferences it.
        if (!r.data || (*r.data)["totalList"].empty())
            state.SkipWithError("no rows");
    }
}

} // namespace

// BENCHMARK registers a function that takes only the state, so each query gets a thin wrapper that
// binds its member pointer.
static void BM_DailyDurationOver100kRecords(benchmark::State &state) {
    statistic(state, &LocalZorvTaskStatisticService::queryTaskDailyDurationStatistics);
}
BENCHMARK(BM_DailyDurationOver100kRecords)->Unit(benchmark::kMillisecond);

static void BM_WeeklyDurationOver100kRecords(benchmark::State &state) {
    statistic(state, &LocalZorvTaskStatisticService::queryTaskWeeklyDurationStatistics);
}
BENCHMARK(BM_WeeklyDurationOver100kRecords)->Unit(benchmark::kMillisecond);

static void BM_MonthlyDurationOver100kRecords(benchmark::State &state) {
    statistic(state, &LocalZorvTaskStatisticService::queryTaskMonthlyDurationStatistics);
}
BENCHMARK(BM_MonthlyDurationOver100kRecords)->Unit(benchmark::kMillisecond);

static void BM_Top5TasksOver100kRecords(benchmark::State &state) {
    statistic(state, &LocalZorvTaskStatisticService::queryTaskTop5TaskDurationStatistics);
}
BENCHMARK(BM_Top5TasksOver100kRecords)->Unit(benchmark::kMillisecond);

static void BM_Top5NodesOver100kRecords(benchmark::State &state) {
    statistic(state, &LocalZorvTaskStatisticService::queryTaskTop5TaskNodeDurationStatistics);
}
BENCHMARK(BM_Top5NodesOver100kRecords)->Unit(benchmark::kMillisecond);

static void BM_DailyTaskCompletions(benchmark::State &state) {
    statistic(state, &LocalZorvTaskStatisticService::queryTaskDailyCountStatistics);
}
BENCHMARK(BM_DailyTaskCompletions)->Unit(benchmark::kMillisecond);

// Calls the service directly, since queryTaskStatistics takes no argument and does not fit Query.
static void BM_CountersAndTodayTimeOver100kRecords(benchmark::State &state) {
    auto &space = BigSpace::get();
    auto &stats = LocalZorvTaskStatisticService::getInstance(space.path);
    for (auto _ : state)
        benchmark::DoNotOptimize(run(stats.queryTaskStatistics()));
}
BENCHMARK(BM_CountersAndTodayTimeOver100kRecords)->Unit(benchmark::kMillisecond);

// The index wraps after 200 tasks, so the time is spread over tasks with differing records instead
// of resting on one.
static void BM_TaskTotalOver100kRecords(benchmark::State &state) {
    auto &space = BigSpace::get();
    auto &records = LocalZorvTaskNodeRecordService::getInstance(space.path);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(run(records.queryTaskActualTime(uuidOf(1, i++ % BigSpace::kTasks))));
}
BENCHMARK(BM_TaskTotalOver100kRecords)->Unit(benchmark::kMillisecond);

// Each iteration adds a record to the shared database, and those rows stay. It is registered last,
// so in the default order the other benchmarks read the table before it grows.
static void BM_CreateRecordWithActualTimeLookUp(benchmark::State &state) {
    auto &space = BigSpace::get();
    auto &records = LocalZorvTaskNodeRecordService::getInstance(space.path);
    int i = 0;
    for (auto _ : state) {
        ZorvTaskNodeRecord r;
        r.taskId = uuidOf(1, i++ % BigSpace::kTasks);
        r.eventType = QStringLiteral("progress");
        benchmark::DoNotOptimize(run(records.createTaskNodeRecord(r)));
    }
}
BENCHMARK(BM_CreateRecordWithActualTimeLookUp)->Unit(benchmark::kMillisecond);

// The application object exists before the benchmarks because Qt's event loops need one. Seeding
// waits until the first selected benchmark asks for the space.
int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
