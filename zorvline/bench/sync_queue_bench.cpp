// Sync task queue speed: the queue's own work per task (store, status changes,
// events; the executor is a no-op double and the completion pause is off),
// the statistics over 10,000 stored tasks, and one event to 50 listeners.
#include "bench_space.h"
#include "features/sync/service/sync_service.h"
#include "features/sync/service/sync_state_notifier.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_local/small_stores.h"
#include "core/space/space_util.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/process_memory.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace zorv;
using zorv::test::run;

namespace {

// Each coroutine ends without waiting for anything, and those with a result report success, so the
// time measured around a task is that of the queue and its store.
struct NoOpFacade : SyncFacade {
    QCoro::Task<bool> uploadAllData(bool) override { co_return true; }
    QCoro::Task<bool> downloadAllData() override { co_return true; }
    QCoro::Task<bool> reloadAllData() override { co_return true; }
    QCoro::Task<> uploadFiles() override { co_return; }
    QCoro::Task<> uploadFile(QString) override { co_return; }
    QCoro::Task<> downloadFiles(QStringList) override { co_return; }
    QCoro::Task<bool> sendMessage(zorvkeep::ZorvkeepSyncMessage) override { co_return true; }
    QCoro::Task<bool> addBackupDataList(QList<BackupDataRow>, bool) override { co_return true; }
};

struct QueueSpace : bench::BenchSpace {
    QueueSpace() {
        SpaceConfig c = *run(SpaceConfigService::instance().queryConfig(id));
        c.serverType = QStringLiteral("file");
        // Dumping a Json object escapes the characters of the path that a JSON string cannot hold
        // as they are.
        c.serverConfig = QString::fromStdString(Json{{"basePath", spaceDir.path()}}.dump());
        run(SpaceConfigService::instance().updateConfig(c));
        auto facade = std::make_shared<NoOpFacade>();
        // The lambda holds a shared pointer, so the one facade lives as long as the factory and is
        // handed out for whatever space id is asked. The benchmarks fetch their queue after this
        // constructor has run.
        SyncServiceImpl::setFacadeFactoryForTests([facade](const QString &) { return facade; });
        SyncServiceImpl::setCompletionPauseForTests(std::chrono::milliseconds(0));
    }
    // This body runs before the base is destroyed, so `id` and the space are still there when the
    // timer is stopped.
    ~QueueSpace() {
        SyncServiceImpl::getInstance(id).stopSyncTimer();
        SyncServiceImpl::setFacadeFactoryForTests({});
    }
};

void BM_QueueOverheadPerTask(benchmark::State &state) {
    const LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    QueueSpace space;
    SyncServiceImpl &queue = SyncServiceImpl::getInstance(space.id);
    for (auto _ : state) {
        // Waiting for idle in each iteration keeps one task in the queue at a time. Without it the
        // loop would time the adding of tasks while the work piled up.
        run(queue.syncData(SyncOperation::sync));
        run(queue.waitIdle());
    }
    // The sink is put back by hand while the space still exists, so lines logged during its
    // teardown reach the previous sink.
    LogUtil::setSink(previous);
}
BENCHMARK(BM_QueueOverheadPerTask)->Unit(benchmark::kMillisecond);

void BM_TaskStatsOver10000Rows(benchmark::State &state) {
    QueueSpace space;
    SyncTaskDao &dao = SyncTaskDao::getInstance(run(SpaceUtil::getDatabasePath(space.id)));
    for (int i = 0; i < 10000; ++i) {
        zorv::SyncTask row;
        row.taskId = QStringLiteral("t-%1").arg(i);
        // Five status values in turn give 2,000 rows of each, and the times below rise by 1 ms per
        // row. The filling is outside the loop and not measured.
        row.status = SyncTaskStatus(i % 5);
        row.createdAt = row.updatedAt = 1700000000000 + i;
        run(dao.insert(row));
    }
    // The queue belongs to the same space id whose database path received the rows above.
    SyncServiceImpl &queue = SyncServiceImpl::getInstance(space.id);
    for (auto _ : state) {
        const sync::SyncTaskStats stats = run(queue.getTaskStats());
        benchmark::DoNotOptimize(stats.total);
    }
}
BENCHMARK(BM_TaskStatsOver10000Rows)->Unit(benchmark::kMillisecond);

void BM_OneEventTo50Listeners(benchmark::State &state) {
    sync::SyncStateNotifier &notifier = sync::SyncStateNotifier::getInstance(QStringLiteral("bench-notifier"));
    // Only the addresses matter: each of the 50 elements is the key under which a listener is
    // added and later removed. The values are not read.
    static int owners[50];
    // The listeners hold a reference to this local, so they must all be removed before the
    // function returns. The library may also call the function several times while it looks for an
    // iteration count, and listeners left behind would add to the next call's 50.
    int delivered = 0;
    for (int &o : owners)
        notifier.addListener(&o, [&delivered](const sync::SyncStateEvent &) -> QCoro::Task<> {
            ++delivered;
            co_return;
        });
    for (auto _ : state)
        run(notifier.notifyCompleted(1, 1));
    benchmark::DoNotOptimize(delivered);
    for (int &o : owners)
        notifier.removeListener(&o);
}
BENCHMARK(BM_OneEventTo50Listeners)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
