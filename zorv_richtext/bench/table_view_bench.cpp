// The table row's speed on a shown editor over a table of 1,000 rows: a keystroke in a cell from
// the input method event to the end of the paint (with the cell heights reused by cell
// identity, and without, for comparison); scroll frames from the table's top to its bottom;
// and the table toolbar following a scroll, placed once per frame.
#include "commands/command_fixtures.h"
#include "editor_bench_fixture.h"
#include "testsupport/bench_main.h"
#include "widgets/table/table_grid_metrics.h"
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QInputMethodEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// CPU time of the calling thread: under a loaded machine, wall time mostly measures waiting.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct TableViewBench : ShownEditorBench {
    explicit TableViewBench(int rows)
        : ShownEditorBench({para("p0", "A table of many rows"), table("t", rows, 3), para("p2", "after")}) {}
    void caretInCell(int row, int column) {
        const QString text = cellText(controller.document(), 1, row, column);
        controller.setSelection(
            DocumentSelection::collapsed(DocumentPosition::tableCell("t", 1, row, column, int(text.size()))));
    }
};

// arg 0: rows; arg 1: 1 to reuse cell heights by cell identity, 0 to measure every cell again.
void BM_TableCellKeystrokeToPaint(benchmark::State &state) {
    TableViewBench bench(int(state.range(0)));
    const bool reuse = state.range(1) != 0;
    double worst = 0;
    double total = 0;
    double cpu = 0;
    int measured = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Cells of the visible rows in turn, so that none grows long.
        bench.caretInCell(2 + (i % 10), i % 3);
        ++i;
        bench.settle();
        if (!reuse)
            TableCellMeasurementCache::shared().clear();
        const int before = TableCellMeasurementCache::shared().measurements();
        state.ResumeTiming();
        const double cpuStart = threadCpuMs();
        const double ms = bench.typeAndPaint();
        cpu += threadCpuMs() - cpuStart;
        state.PauseTiming();
        measured += TableCellMeasurementCache::shared().measurements() - before;
        worst = std::max(worst, ms);
        total += ms;
        state.ResumeTiming();
    }
    state.counters["mean_ms"] = total / std::max(1, i);
    state.counters["ui_thread_cpu_ms"] = cpu / std::max(1, i);
    state.counters["worst_ms"] = worst;
    state.counters["cells_measured_per_key"] = double(measured) / std::max(1, i);
}
BENCHMARK(BM_TableCellKeystrokeToPaint)
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

// Counts the moves of the table toolbar in the window.
class MoveCounter final : public QObject {
public:
    int moves = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Move)
            ++moves;
        return false;
    }
};

// Scroll frames over the table from its top to its bottom, 240 a step, with a turn of the
// event loop between steps; with the caret in the table, the toolbar follows each step (arg 1)
// or stays hidden (arg 0).
void BM_TableScrollFrames(benchmark::State &state) {
    const bool withToolbar = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        TableViewBench bench(int(state.range(0)));
        if (withToolbar) {
            // The caret in the last row keeps the toolbar's table in view all the way.
            bench.caretInCell(int(state.range(0)) - 1, 0);
            bench.settle();
        }
        bench.editor->jumpToScrollOffset(0);
        bench.settle();
        MoveCounter counter;
        QWidget *blocker = bench.window->findChild<QWidget *>(QStringLiteral("table-floating-toolbar-hit-test-blocker"));
        if (blocker)
            blocker->installEventFilter(&counter);
        state.ResumeTiming();
        QElapsedTimer clock;
        std::vector<double> frames;
        std::vector<double> cpuFrames;
        std::vector<double> idleTurns;
        int steps = 0;
        int stepsWithSeveralMoves = 0;
        while (bench.editor->scrollOffset() < bench.editor->maxScrollExtent() - 1) {
            const int movesBefore = counter.moves;
            clock.start();
            double cpuStart = threadCpuMs();
            bench.editor->userScrollTo(bench.editor->scrollOffset() + 240);
            bench.editor->flushFrames(1);
            frames.push_back(clock.nsecsElapsed() / 1e6);
            cpuFrames.push_back(threadCpuMs() - cpuStart);
            while (bench.editor->hasPendingFrameWork()) {
                clock.start();
                cpuStart = threadCpuMs();
                bench.editor->flushFrames(1);
                frames.push_back(clock.nsecsElapsed() / 1e6);
                cpuFrames.push_back(threadCpuMs() - cpuStart);
            }
            // The turn of the event loop between frames, where the table makes the cells ahead
            // of the scroll and lets far ones go: measured apart from the frames.
            const double idleStart = threadCpuMs();
            QCoreApplication::processEvents();
            idleTurns.push_back(threadCpuMs() - idleStart);
            ++steps;
            if (counter.moves - movesBefore > 1)
                ++stepsWithSeveralMoves;
        }
        state.PauseTiming();
        std::sort(frames.begin(), frames.end());
        state.counters["frames"] = double(frames.size());
        state.counters["median_ms"] = frames[frames.size() / 2];
        state.counters["p99_ms"] = frames[size_t(double(frames.size()) * 0.99)];
        state.counters["worst_ms"] = frames.back();
        std::sort(cpuFrames.begin(), cpuFrames.end());
        state.counters["ui_cpu_median_ms"] = cpuFrames[cpuFrames.size() / 2];
        state.counters["ui_cpu_p99_ms"] = cpuFrames[size_t(double(cpuFrames.size()) * 0.99)];
        std::sort(idleTurns.begin(), idleTurns.end());
        state.counters["idle_turn_cpu_median_ms"] = idleTurns[idleTurns.size() / 2];
        state.counters["idle_turn_cpu_worst_ms"] = idleTurns.back();
        if (withToolbar) {
            state.counters["toolbar_moves_per_step"] = double(counter.moves) / std::max(1, steps);
            state.counters["steps_with_several_moves"] = stepsWithSeveralMoves;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TableScrollFrames)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
