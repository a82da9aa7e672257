// Status bar speed: one status check over 10,000 queued sync tasks (under 5 ms on the UI
// thread), the sync task popup's first paint with 50 rows, one countdown redraw (under 1 ms).
#include "bench_space.h"
#include "features/sync/service/sync_service.h"
#include "core/space/space_util.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "features/task/desktop/app_bar_timer/app_bar_timer_view.h"
#include "shell/status_bar/global_status_bar_controller.h"
#include "features/sync/ui/sync_list_popup/sync_list_popup.h"
#include "features/sync/ui/sync_list_popup/sync_list_popup_controller.h"
#include "zorvline_local/small_stores.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

// The sink is swapped while the member is initialised and put back by the destructor. The
// benchmarks declare this before their space, so it is destroyed last and the teardown of the
// space is silent too.
struct StatusBarBenchQuiet {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~StatusBarBenchQuiet() { LogUtil::setSink(previous); }
};

// A current space whose queue holds `count` tasks of mixed status, stored in one transaction.
struct StatusBarBenchSpace : bench::BenchSpace {
    explicit StatusBarBenchSpace(int count) {
        // The result is dereferenced untested, so this relies on the base having stored a
        // configuration under `id`.
        SpaceConfig c = *test::run(SpaceConfigService::instance().queryConfig(id));
        c.serverType = QStringLiteral("file");
        c.serverConfig = QStringLiteral("{\"basePath\":\"") + spaceDir.path() + QStringLiteral("/backend\"}");
        test::run(SpaceConfigService::instance().updateConfig(c));
        // The controllers of the benchmarks are given no space id, so the current space is named
        // here before any of them is built.
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, id);
        const QString path = test::run(SpaceUtil::getDatabasePath(id));
        auto db = test::run(LocalDatabase::getInstance(path));
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
        // Outside a transaction SQLite commits each insert on its own, which would make filling
        // 10,000 rows far slower.
        test::run(db->execute(QStringLiteral("BEGIN")));
        for (int i = 0; i < count; ++i) {
            SyncTask r;
            r.taskId = QStringLiteral("bench-%1").arg(i);
            // Status repeats every 5 rows and type every 3, so 15 rows in a row cover each pairing
            // once. 10,000 tasks give 2,000 of each status.
            r.status = SyncTaskStatus(i % 5);
            r.type = i % 3 == 0 ? SyncTaskType::file : SyncTaskType::data;
            r.targetUuids = QStringLiteral("[\"a\",\"b\",\"c\",\"d\",\"e\"]");
            // Going back 1000 ms per task for creation and 500 ms for the update keeps the update
            // from lying before the creation: task 10 was created 10 s ago and updated 5 s ago.
            r.createdAt = now - i * 1000;
            r.updatedAt = now - i * 500;
            // Error text goes with status value 3 and progress 40 with value 1, so tasks 3, 8, 13
            // carry the text and tasks 1, 6, 11 the progress.
            r.errorMessage = i % 5 == 3 ? std::optional<QString>(QStringLiteral("连接超时")) : std::nullopt;
            r.progress = i % 5 == 1 ? 40 : 0;
            test::run(SyncTaskDao::getInstance(path).insert(r));
        }
        test::run(db->execute(QStringLiteral("COMMIT")));
    }
};

void BM_StatusCheckOver10000Tasks(benchmark::State &state) {
    StatusBarBenchQuiet quiet;
    StatusBarBenchSpace space(10000);
    GlobalStatusBarController controller;
    controller.onInit(nullptr, nullptr);
    // One check runs before the loop, so that work done just the first time is not measured.
    test::run(controller.refresh());
    // Wall time of a whole check (the count runs on the database's worker) and the UI
    // thread's own share of it (thread CPU time).
    double uiMs = 0;
    for (auto _ : state) {
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        test::run(controller.refresh());
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        // The nanosecond difference can be negative when a second has rolled over, and the sum is
        // still right: from 1 s 900,000,000 ns to 2 s 100,000,000 ns gives 1000 - 800 = 200 ms.
        uiMs += (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
    }
    state.counters["ui_thread_ms_per_refresh"] = uiMs / double(state.iterations());
    controller.onDispose();
}
BENCHMARK(BM_StatusCheckOver10000Tasks)->Unit(benchmark::kMillisecond);

void BM_SyncPopupFirstPaintWith50Rows(benchmark::State &state) {
    StatusBarBenchQuiet quiet;
    StatusBarBenchSpace space(200);
    SyncListPopupController::setDebounceForTests(std::chrono::milliseconds(300));
    for (auto _ : state) {
        // The controller is made and its tasks are loaded with the clock stopped, so the measured
        // part starts with building the view.
        state.PauseTiming();
        auto *controller = new SyncListPopupController;
        test::run(controller->loadTasks());
        state.ResumeTiming();
        auto *view = new SyncListPopupView(controller, {});
        view->resize(540, 600);
        // The loop below pumps events until a row exists. It has no time limit, so the space must
        // hold tasks or it would never end.
        view->mount();
        // Rows are made as they come into view: the first paint shows the first screenfuls.
        while (view->rows().isEmpty())
            QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view->grab());
        state.PauseTiming();
        // The view was given the controller's pointer, so it is disposed and deleted first. All of
        // the teardown stays outside the measured time.
        view->dispose();
        delete view;
        delete controller;
        bench::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SyncPopupFirstPaintWith50Rows)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OneCountdownRedraw(benchmark::State &state) {
    StatusBarBenchQuiet quiet;
    bench::BenchSpace space;
    configService().writeConfig<qint64>(TaskTimerKeys::maxDuration, qint64(1500000));
    configService().writeConfig<bool>(TaskTimerKeys::isRunning, true);
    // The stored state is that of a running timer whose last time lies 60000 ms, one minute, back.
    // It is written before the controller is built and reads it.
    configService().writeConfig<qint64>(TaskTimerKeys::lastTime, QDateTime::currentMSecsSinceEpoch() - 60000);
    auto *controller = new AppBarTimerController;
    auto *view = new AppBarTimerView(controller);
    view->resize(120, 30);
    view->show();
    view->mount();
    controller->readTimerState();
    // Events left over from showing and mounting are handled here, so they are not counted in the
    // first iteration.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // The count is taken before the update, so a build made inside updateView() itself also
        // ends the wait. Taken afterwards, the loop could wait for a build that never comes.
        const int before = view->buildCount();
        controller->updateView();
        while (view->buildCount() == before)
            QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view->grab());
    }
    delete view;
    delete controller;
}
BENCHMARK(BM_OneCountdownRedraw)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // QApplication picks its platform plugin while it is constructed, so the variable must be set
    // before that. A value given by the caller is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
