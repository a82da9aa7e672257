// Task workspace speed: "/task" over 10,000 tasks from its construction to the painted first
// page with every row's progress (target 150 ms); a search keystroke to the repainted rows
// (50 ms); a frame of the card view scrolling (8 ms); the detail of a task of 1,000 items
// to all panes painted (300 ms).
#include "bench_space.h"
#include "task_bench_space.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "testsupport/bench_main.h"
#include "features/task/ui/detail/pages/task_info_controller.h"
#include "features/task/ui/detail/pages/task_node_info_controller.h"
#include "features/task/ui/detail/task_detail_controller.h"
#include "features/task/desktop/detail/task_detail_page.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/desktop/task_controller.h"
#include "features/task/desktop/task_page.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/layout/global_tab_view.h"
#include "zorvline_local/sqlite_database.h"
#include "kit/table/page_table.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <functional>

using namespace zorv;

namespace {

// Four benchmarks drive the real list and detail pages over generated tasks and stop each
// measurement when the controllers report their data and the widget has been grabbed. The list
// benchmarks share a fixture that starts a refresh without waiting for it; each then pumps the
// event loop until its own condition holds. Work that trails a measurement is waited for with the
// timer paused, so that it does not run into the next pass. This guard mutes the log during a
// benchmark and restores the former sink when it ends.
struct TaskWorkspaceBenchQuiet {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~TaskWorkspaceBenchQuiet() { LogUtil::setSink(previous); }
};

// Runs the event loop until the condition holds (at most 30 s).
void taskWorkspaceBenchWait(const std::function<bool()> &ready) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before any event is processed, so one that already holds costs no
    // event pass. Running out of time is not reported: the caller simply continues.
    while (!ready() && clock.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One keystroke into the field, as typing delivers it.
void taskWorkspaceBenchType(QWidget *field, const QString &text, int key = 0) {
    // A character travels in the text with key 0; a key such as Backspace travels in the key code
    // with empty text. sendEvent delivers synchronously, so events on the stack are enough.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &release);
}

// The list page of a new remembered controller in a 1200 x 800 window, all statuses shown.
struct TaskWorkspaceBenchList {
    TaskController *controller = TaskController::makeRemembered();
    TaskPage *page;
    TaskWorkspaceBenchList() {
        // The tab controller is put in place before the page is constructed, so the page is built
        // with it.
        controller->statusTabController = new GlobalTabController(3, 0, controller);
        page = new TaskPage(controller);
        page->resize(1200, 800);
        page->show();
        // The refresh is only started here; a user of the fixture has to wait for rowsWithProgress
        // before reading rows.
        fireAndForget(controller->refresh());
    }
    ~TaskWorkspaceBenchList() {
        // A load still running would work on a page about to be deleted, so it is waited for
        // first. The page then goes before the cache is cleared, because it was built on the
        // remembered controller.
        taskWorkspaceBenchWait([this] { return !controller->pageController->isLoading(); });
        delete page;
        TaskController::clearCache();
        bench::settle();
    }
    bool rowsWithProgress() const {
        const auto &rows = controller->pageController->rows();
        // Only the last row is checked for progress. An empty result counts as not ready, so a
        // filter that matches nothing would use up the whole 30 s.
        return !controller->pageController->isLoading() && !rows.isEmpty() && rows.last()->contains("progress");
    }
};

void BM_TaskListFirstPageOf10000Painted(benchmark::State &state) {
    TaskWorkspaceBenchQuiet quiet;
    bench::TaskBenchSpace space(10'000);
    for (auto _ : state) {
        TaskWorkspaceBenchList list;
        taskWorkspaceBenchWait([&] { return list.rowsWithProgress(); });
        benchmark::DoNotOptimize(list.page->grab());
        state.PauseTiming();
        // The heat map's and the figures' loads that follow end outside the timing.
        taskWorkspaceBenchWait([&] { return list.controller->weekCompleteText.has_value(); });
        state.ResumeTiming();
    }
    state.counters["tasks"] = 10'000;
}
BENCHMARK(BM_TaskListFirstPageOf10000Painted)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SearchKeystrokeToRepaintedRows(benchmark::State &state) {
    TaskWorkspaceBenchQuiet quiet;
    bench::TaskBenchSpace space(10'000);
    TaskWorkspaceBenchList list;
    // The first page's trailing loads finish here, so they do not mix with the loads counted
    // below.
    taskWorkspaceBenchWait([&] { return list.controller->weekCompleteText.has_value() && list.rowsWithProgress(); });
    QLineEdit *edit = list.page->searchField()->edit();
    edit->setFocus();
    // The field reacts to typing only, not to a text set from code.
    for (const QString &key : {QStringLiteral("任"), QStringLiteral("务"), QStringLiteral(" "), QStringLiteral("1")})
        taskWorkspaceBenchType(edit, key);
    taskWorkspaceBenchWait([&] { return !list.controller->pageController->isLoading() && list.rowsWithProgress(); });
    bench::settle();
    int n = 0;
    for (auto _ : state) {
        // The old rows already satisfy rowsWithProgress, so the count from before the keystroke is
        // what tells a new load from the old result.
        const int loads = list.controller->pageController->loadCount();
        // "任务 12", "任务 1", "任务 12", ...: each keystroke a new filter.
        if (++n % 2)
            taskWorkspaceBenchType(edit, QStringLiteral("2"));
        else
            taskWorkspaceBenchType(edit, QString(), Qt::Key_Backspace);
        taskWorkspaceBenchWait([&] { return list.controller->pageController->loadCount() > loads && list.rowsWithProgress(); });
        benchmark::DoNotOptimize(list.page->table()->grab());
        state.PauseTiming();
        // Each pass starts from an idle list; a leftover load could otherwise raise loadCount and
        // end the next wait too early.
        taskWorkspaceBenchWait([&] { return !list.controller->pageController->isLoading(); });
        bench::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchKeystrokeToRepaintedRows)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CardViewScrollFrame(benchmark::State &state) {
    TaskWorkspaceBenchQuiet quiet;
    bench::TaskBenchSpace space(200);
    TaskWorkspaceBenchList list;
    list.controller->viewType = TaskViewType::card;
    list.controller->updateView();
    // The row data can be ready before the cards are, so the wait also asks for the full page of
    // 20 cards.
    taskWorkspaceBenchWait([&] { return list.controller->weekCompleteText.has_value() && list.rowsWithProgress() &&
                                        list.page->cards().size() == 20; });
    // The cast is unchecked and holds only while cardScroll returns a QScrollArea.
    auto *scroll = static_cast<QScrollArea *>(list.page->cardScroll());
    QScrollBar *bar = scroll->verticalScrollBar();
    QCoreApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        // Down and up again in 40 px steps, a frame painted at each.
        const int range = std::max(1, bar->maximum());
        // The position runs over twice the range and its second half is mirrored. With a range of
        // 100, at goes 0, 40, 80, 120, 160, 0 and the bar 0, 40, 80, 80, 40, 0.
        const int at = (step++ * 40) % (2 * range);
        bar->setValue(at <= range ? at : 2 * range - at);
        benchmark::DoNotOptimize(scroll->viewport()->grab());
    }
    state.counters["range"] = bar->maximum();
}
BENCHMARK(BM_CardViewScrollFrame)->Unit(benchmark::kMillisecond);

void BM_DetailOfA1000ItemTaskPainted(benchmark::State &state) {
    TaskWorkspaceBenchQuiet quiet;
    bench::TaskBenchSpace space(1, 1000);
    const QString taskId = QStringLiteral("t00000");
    for (auto _ : state) {
        auto *controller = new TaskDetailController(taskId);
        auto *page = new TaskDetailPage(controller);
        // The page owns the controller from here on, so deleting the page below frees both.
        controller->setParent(page);
        page->resize(1200, 800);
        page->show();
        taskWorkspaceBenchWait([&] {
            TaskNodeListController *tree = controller->taskNodeListController();
            // The task is tested first, so the tree and the panes are looked into only once it is
            // loaded. The item pane needs a selected node, and has_value lets a loaded time of
            // zero count as ready.
            return controller->task && tree->taskNodeList.size() == 1000 && tree->selectedNode &&
                   controller->taskNodeInfoController->taskNode && controller->taskInfoController->todayActualTime.has_value();
        });
        benchmark::DoNotOptimize(page->grab());
        // Deleting the page with its 1,000 items stays outside the figure, and the next pass
        // builds everything anew over the same stored task.
        state.PauseTiming();
        delete page;
        bench::settle();
        state.ResumeTiming();
    }
    state.counters["items"] = 1000;
}
BENCHMARK(BM_DetailOfA1000ItemTaskPainted)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
