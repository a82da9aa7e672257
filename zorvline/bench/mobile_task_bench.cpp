// Phone task speed: the task segment's load of 500 tasks with every task's item progress
// (target 300 ms); the phone task detail of a task of 1,000 items, every item expanded, to the
// painted page (100 ms).
#include "bench_space.h"
#include "task_bench_space.h"
#include "testsupport/bench_main.h"
#include "features/task/ui/detail/pages/task_info_controller.h"
#include "features/task/ui/detail/task_detail_controller.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/mobile/detail/mobile_task_detail_page.h"
#include "features/task/mobile/mobile_task_controller.h"
#include "features/task/mobile/task_list_controller.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <functional>

using namespace zorv;

namespace {

// Silences the log for a scope and puts the former sink back at its end. Declared first in each
// bench, it is destroyed last, so the space's teardown is silent too.
struct MobileTaskBenchQuiet {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~MobileTaskBenchQuiet() { LogUtil::setSink(previous); }
};

// Runs the event loop until `ready` holds or 30 s have passed, so a condition that never comes
// cannot hang the bench. processEvents() does not wait for new events here, so `ready` is checked
// again and again.
void mobileTaskBenchWait(const std::function<bool()> &ready) {
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_TaskSegmentLoadOf500WithProgress(benchmark::State &state) {
    MobileTaskBenchQuiet quiet;
    bench::TaskBenchSpace space(500);
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = bench::threadSeconds();
        auto *controller = new MobileTaskController;
        controller->onInitState(nullptr, nullptr);
        // The load counts as done only when the 500 tasks of status 0, a progress entry for each
        // and the week's total are all there. The 500 must match the size given to the space
        // above.
        mobileTaskBenchWait([&] {
            TaskListController *list = controller->listController;
            return list && !list->isLoading() && list->tasksByStatus.value(0).size() == 500 && list->progressMap.size() == 500 &&
                   controller->weekTotalText.has_value();
        });
        cpu += bench::threadSeconds() - cpuStart;
        state.PauseTiming();
        // The second load of the start-up ends outside the timing.
        bench::settle();
        // settle() gives the second load the chance to start and this wait sees it end, so the
        // controller is not disposed of in the middle of it.
        mobileTaskBenchWait([&] { return !controller->listController->isLoading(); });
        controller->onDispose();
        delete controller;
        bench::settle();
        state.ResumeTiming();
    }
    state.counters["tasks"] = 500;
    // kAvgIterations divides the sum by the iteration count: 0.5 s over 10 iterations reads as 50
    // ms.
    state.counters["ui_cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TaskSegmentLoadOf500WithProgress)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PhoneDetailOf1000ItemsPainted(benchmark::State &state) {
    MobileTaskBenchQuiet quiet;
    bench::TaskBenchSpace space(1, 1000);
    const QString taskId = QStringLiteral("t00000");
    // Holds the ids n0-0 to n0-999, which must match the items the bench space creates. An id
    // missing here could leave its branch closed, and the wait for 1,000 shown rows would run to
    // its time limit.
    QSet<QString> every;
    for (int n = 0; n < 1000; ++n)
        every.insert(QStringLiteral("n0-%1").arg(n));
    double cpu = 0;
    int rows = 0, made = 0;
    for (auto _ : state) {
        const double cpuStart = bench::threadSeconds();
        auto *controller = new TaskDetailController(taskId);
        // Set before the page is built, so it opens with the items already expanded.
        controller->taskNodeListController()->expandedNodeIds = every;
        auto *page = new MobileTaskDetailPage(controller);
        controller->setParent(page);
        page->resize(390, 844);
        page->show();
        mobileTaskBenchWait([&] {
            TaskNodeListController *tree = controller->taskNodeListController();
            return controller->task && tree->taskNodeList.size() == 1000 && page->shownRowCount() == 1000 &&
                   controller->taskInfoController->todayActualTime.has_value() && !page->rows().isEmpty();
        });
        // grab() forces the layout and paint into a pixmap; DoNotOptimize keeps the otherwise
        // unused result.
        benchmark::DoNotOptimize(page->grab());
        cpu += bench::threadSeconds() - cpuStart;
        rows = page->shownRowCount();
        // The rows shown and the row widgets made are counted apart: the wait asks for 1,000 of
        // the first but only one of the second, so the counters tell how many widgets the page
        // needed.
        made = int(page->rows().size());
        state.PauseTiming();
        delete page;
        bench::settle();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["row_widgets"] = made;
    state.counters["ui_cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PhoneDetailOf1000ItemsPainted)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
