// Task store speed: a deep page of the task page with a tag filter over
// 10,000 tasks, and the merge of 10,000 incoming task nodes.
#include "testsupport/run_task.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_task_service.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/process_memory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <exception>
#include <optional>

using namespace zorv;
using zorv::test::run;

namespace {

// Builds the same uuid-shaped text for the same pair on every run, so rows can name each other
// without a lookup. Both numbers are zero-padded decimals: group 2 with i 41 gives
// "00000002-0000-4000-8000-000000000041". Group 1 holds tags, 2 tasks and 4 task nodes, which
// keeps the three kinds apart.
QString fixedUuid(int group, int i) {
    return QStringLiteral("%1-0000-4000-8000-%2").arg(group, 8, 10, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
}

// 10,000 tasks, each with two of twenty tags; every task carries "tag0" or "tag1".
struct TaskSpace {
    static constexpr int kTasks = 10000;
    QTemporaryDir dir;
    QString path;
    TaskSpace() {
        path = dir.filePath("zorvline_local.db");
        auto db = run(LocalDatabase::getInstance(path));
        // Everything goes into one batch of 30,020 statements: 20 tags, then per task one task row
        // and two relation rows. The tags come first, so each relation is inserted after the tag
        // and the task it names.
        QList<SqlStatement> batch;
        for (int t = 0; t < 20; ++t)
            batch.append({QStringLiteral("INSERT INTO zorv_tag (uuid, name, createTime, updateTime) VALUES (?, ?, 0, 0)"),
                          sqlArgs(fixedUuid(1, t), QStringLiteral("tag%1").arg(t))});
        const long long base = 1700000000000LL;
        for (int i = 0; i < kTasks; ++i) {
            const QString uuid = fixedUuid(2, i);
            // The first tag is 0 or 1 and the second 2 to 19, so the two are always different.
            // Task 41 gets 41 % 2 = 1 and 2 + 41 % 18 = 7, hence "tag1,tag7".
            const int t0 = i % 2, t1 = 2 + i % 18;
            batch.append({QStringLiteral("INSERT INTO zorv_task (uuid, userId, name, description, tags, difficulty, "
                                         "urgency, importance, estimatedTime, isCompleted, completeDate, deleted, "
                                         "createTime, updateTime) VALUES (?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)"),
                          sqlArgs(uuid, QStringLiteral("Task %1").arg(i), QStringLiteral("description of task %1").arg(i),
                                  QStringLiteral("tag%1,tag%2").arg(t0).arg(t1), i % 5, i % 3 == 0, i % 7 == 0,
                                  (i % 11) * 600000LL, i % 4 == 0, i % 4 == 0 ? base + i * 1000LL : SqlValue(),
                                  base + i * 1000LL, base + i * 1000LL)});
            // The tags are stored twice, as names in the task row and as relation rows here; both
            // must come from the same t0 and t1. The relation's uuid joins tag and task number, so
            // no two relations share one.
            for (int t : {t0, t1})
                batch.append({QStringLiteral("INSERT INTO zorv_tag_relation (uuid, tagUuid, targetType, targetId, "
                                             "deleted, createTime) VALUES (?, ?, 'task', ?, 0, 0)"),
                              sqlArgs(QStringLiteral("%1-0000-4000-8000-%2")
                                          .arg(30000000 + t, 8, 10, QLatin1Char('0'))
                                          .arg(i, 12, 10, QLatin1Char('0')),
                                      fixedUuid(1, t), uuid)});
        }
        run(db->batch(batch));
    }
    // The store is filled on the first call and then reused, because the benchmark library may
    // call a benchmark function several times while it settles the iteration count. The folder
    // lives until the program ends.
    static TaskSpace &get() {
        static TaskSpace space;
        return space;
    }
};

} // namespace

static void BM_TaskPageAtOffset9000Of10000WithTagFilter(benchmark::State &state) {
    auto &space = TaskSpace::get();
    auto &tasks = LocalZorvTaskService::getInstance(space.path);
    ZorvPageRequest request;
    request.page = 451; // offset 9,000 with 20 per page
    request.pageSize = 20;
    ZorvPageFilter tags;
    tags.fn = QStringLiteral("tags");
    tags.fvList = Json::array({"tag0", "tag1"});
    // Each task carries exactly one of these two tags, so a filter that accepts either one matches
    // all 10,000 tasks, and the page at offset 9,000 is still full.
    request.globalFilters = QList<ZorvPageFilter>{tags};
    for (auto _ : state) {
        const ZorvResponse page = run(tasks.queryPage(request));
        if ((*page.data)["list"].size() != 20 || (*page.data)["total"] != TaskSpace::kTasks)
            state.SkipWithError("unexpected page");
    }
}
BENCHMARK(BM_TaskPageAtOffset9000Of10000WithTagFilter)->Unit(benchmark::kMillisecond);

// From the rows as they arrive (JSON maps) to the committed batch.
static void BM_Merge10000IncomingTaskNodes(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("zorvline_local.db");
    auto &tasks = LocalZorvTaskService::getInstance(path);
    int round = 0;
    for (auto _ : state) {
        // Building the incoming rows is kept out of the measured time; reading them into nodes and
        // storing them is inside it.
        state.PauseTiming();
        QList<Json> rows;
        rows.reserve(10000);
        const QString when = Moment::fromMillisecondsSinceEpoch(1700000000000LL + round).toRecordString();
        // Ten nodes form a chain in each of 1,000 tasks. Node 23 belongs to task 2, has node 22 as
        // its puuid and orderIndex 3; node 20 starts that chain with a null puuid.
        for (int i = 0; i < 10000; ++i)
            rows.append(Json{{"uuid", fixedUuid(4, i)},
                             {"taskId", fixedUuid(2, i / 10)},
                             {"puuid", i % 10 ? Json(fixedUuid(4, i - 1)) : Json()},
                             {"orderIndex", i % 10},
                             {"name", QStringLiteral("node %1 round %2").arg(i).arg(round)},
                             {"description", "a step of the task"},
                             {"isCompleted", i % 3 == 0},
                             {"deleted", false},
                             {"createTime", when},
                             {"updateTime", when}});
        // The next round sends the same uuids with another name and a time taken 1 ms later, so
        // from the second round on the nodes meet rows of their own uuid.
        ++round;
        state.ResumeTiming();
        QList<ZorvTaskNode> nodes;
        nodes.reserve(rows.size());
        for (const Json &row : rows)
            nodes.append(ZorvTaskNode::fromJson(row));
        run(tasks.batchInsertTaskNodes(nodes));
    }
    // Closes the database before the temporary folder is removed at the end of the function. This
    // closes every cached handle, not just the one for this path.
    run(LocalDatabase::close());
}
BENCHMARK(BM_Merge10000IncomingTaskNodes)->Unit(benchmark::kMillisecond)->Iterations(5);

// The application object is made before any benchmark runs and outlives them all. It also takes
// the arguments Qt knows out of argv before the benchmark library reads the rest.
int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
