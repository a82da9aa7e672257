// The editor view's speed: a keystroke in a 10,000-block document from the input method event
// to the end of the paint, and one in a paragraph of up to 4,000,000 characters on one line;
// scrolling a 100,000-block document from top to bottom frame by
// frame, with the memory it keeps; Enter in a 100,000-block document; the layout index at
// 1,000,000 blocks.
#include "editor_bench_fixture.h"
#include "richtext_fixtures.h"
#include "testsupport/bench_main.h"
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/widgets/block_layout_index.h"
#include "zorv_richtext/widgets/shared_text_layout_cache.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unistd.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// A shown editor over a document of paragraphs.
struct ViewBench : ShownEditorBench {
    explicit ViewBench(int blocks) : ShownEditorBench(paragraphs(blocks)) {}
    void caretAtEnd(int index) {
        const BlockPtr &block = controller.document()->block(index);
        controller.setSelection(DocumentSelection::collapsed(
            DocumentPosition::text(block->id(), index, int(block->plainText().size()))));
    }
};

void BM_KeystrokeInputToPaint(benchmark::State &state) {
    ViewBench bench(int(state.range(0)));
    double worst = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Type into the visible rows in turn, so that none grows long.
        bench.caretAtEnd(2 + (i++ % 12));
        bench.settle();
        state.ResumeTiming();
        worst = std::max(worst, bench.typeAndPaint());
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_KeystrokeInputToPaint)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(300);

// A keystroke in the middle of one paragraph of n characters on a single line (words of
// five letters, so that a word pushed to the next line moves every line after it): the
// paragraph is laid out in pieces, and only those near the keystroke are laid out at once.
void BM_KeystrokeInLongSingleLineParagraph(benchmark::State &state) {
    ViewBench bench(3);
    const int n = int(state.range(0));
    const QString text = QStringLiteral("word ").repeated(n / 5);
    const DocumentPtr before = bench.controller.document();
    const QString id = before->block(1)->id();
    bench.controller.replaceDocument(RichTextDocument::create(
        1, BlockVector{before->block(0), TextBlockNode::paragraph(id, InlineList{TextRun::create(text)}),
                       before->block(2)}));
    bench.settle();
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.controller.setSelection(
            DocumentSelection::collapsed(DocumentPosition::text(id, 1, int(text.size() / 2))));
        bench.settle();
        state.ResumeTiming();
        worst = std::max(worst, bench.typeAndPaint());
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_KeystrokeInLongSingleLineParagraph)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScrollTopToBottom(benchmark::State &state) {
    const int blocks = int(state.range(0));
    const double step = double(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        ViewBench bench(blocks);
        const double before = residentMegabytes();
        state.ResumeTiming();
        QElapsedTimer clock;
        std::vector<double> frames;
        double peakRows = 0;
        int peakLayouts = 0;
        while (bench.editor->scrollOffset() < bench.editor->maxScrollExtent() - 1) {
            // One scroll step, then each frame it causes (the heights measured in one frame
            // lay the list out again in the next) timed on its own.
            clock.start();
            bench.editor->userScrollTo(bench.editor->scrollOffset() + step);
            bench.editor->flushFrames(1);
            frames.push_back(clock.nsecsElapsed() / 1e6);
            while (bench.editor->hasPendingFrameWork()) {
                clock.start();
                bench.editor->flushFrames(1);
                frames.push_back(clock.nsecsElapsed() / 1e6);
            }
            QCoreApplication::processEvents(); // the event loop between frames
            peakRows = std::max(peakRows, double(bench.editor->builtRows().size()));
            peakLayouts = std::max(peakLayouts, bench.editor->layoutCache().length());
        }
        state.PauseTiming();
        std::sort(frames.begin(), frames.end());
        state.counters["frames"] = double(frames.size());
        state.counters["median_ms"] = frames[frames.size() / 2];
        state.counters["p99_ms"] = frames[size_t(double(frames.size()) * 0.99)];
        state.counters["worst_ms"] = frames.back();
        state.counters["rss_growth_mb"] = residentMegabytes() - before;
        state.counters["peak_rows"] = peakRows;
        state.counters["peak_layouts"] = peakLayouts;
        state.counters["measured_blocks"] = bench.editor->measuredBlockCount();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScrollTopToBottom)->Args({100000, 240})->Unit(benchmark::kSecond)->Iterations(1);

void BM_EnterInLargeDocument(benchmark::State &state) {
    ViewBench bench(int(state.range(0)));
    QElapsedTimer clock;
    QElapsedTimer view;
    double worst = 0;
    double viewTotal = 0;
    double viewWorst = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.caretAtEnd(5);
        bench.settle();
        state.ResumeTiming();
        clock.start();
        bench.controller.enter(QStringLiteral("enter-%1").arg(i++));
        view.start();
        bench.editor->flushFrames();
        const double viewMs = view.nsecsElapsed() / 1e6;
        viewTotal += viewMs;
        viewWorst = std::max(viewWorst, viewMs);
        worst = std::max(worst, clock.nsecsElapsed() / 1e6);
    }
    state.counters["worst_ms"] = worst;
    // The view's part: from the notification's frame to the end of its after-frame work.
    state.counters["view_mean_ms"] = viewTotal / double(std::max(1, i));
    state.counters["view_worst_ms"] = viewWorst;
}
BENCHMARK(BM_EnterInLargeDocument)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(30);

// The same Enter without a view: what the controller and the model cost alone.
void BM_EnterControllerOnly(benchmark::State &state) {
    ZorvRichTextController controller;
    controller.replaceDocument(RichTextDocument::create(1, BlockVector(paragraphs(int(state.range(0))))));
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const BlockPtr &block = controller.document()->block(5);
        controller.setSelection(DocumentSelection::collapsed(
            DocumentPosition::text(block->id(), 5, int(block->plainText().size()))));
        state.ResumeTiming();
        controller.enter(QStringLiteral("enter-%1").arg(i++));
    }
}
BENCHMARK(BM_EnterControllerOnly)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(30);

std::vector<double> benchExtents(int n) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> extent(20, 400);
    std::vector<double> extents(static_cast<size_t>(n), 0.0);
    for (double &e : extents)
        e = extent(random);
    return extents;
}

void BM_LayoutIndexReset(benchmark::State &state) {
    const int n = int(state.range(0));
    const std::vector<double> extents = benchExtents(n);
    const std::vector<bool> measured(size_t(n), false);
    const std::vector<double> spacings(size_t(n), 8.8);
    BlockLayoutIndex index;
    for (auto _ : state) {
        index.reset(extents, measured, spacings, 48);
        benchmark::DoNotOptimize(index.totalExtent());
    }
}
BENCHMARK(BM_LayoutIndexReset)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LayoutIndexUpdate(benchmark::State &state) {
    const int n = int(state.range(0));
    BlockLayoutIndex index(benchExtents(n), std::vector<bool>(size_t(n), false), std::vector<double>(size_t(n), 8.8), 48);
    std::mt19937 random(3);
    for (auto _ : state) {
        const int i = int(random() % unsigned(n));
        benchmark::DoNotOptimize(index.updateExtent(i, 30 + double(random() % 300)));
        benchmark::DoNotOptimize(index.updateTrailingSpacing(i, 2.4 + double(random() % 3)));
    }
}
BENCHMARK(BM_LayoutIndexUpdate)->Arg(1000000)->Unit(benchmark::kNanosecond);

void BM_LayoutIndexVisibleRange(benchmark::State &state) {
    const int n = int(state.range(0));
    BlockLayoutIndex index(benchExtents(n), std::vector<bool>(size_t(n), true), std::vector<double>(size_t(n), 8.8), 48);
    const double total = index.totalExtent();
    std::mt19937 random(5);
    std::uniform_real_distribution<double> at(0, total);
    for (auto _ : state) {
        const double y = at(random);
        benchmark::DoNotOptimize(index.visibleRange(y - 600, y + 1400));
        benchmark::DoNotOptimize(index.topFor(int(random() % unsigned(n))));
    }
}
BENCHMARK(BM_LayoutIndexVisibleRange)->Arg(1000000)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
