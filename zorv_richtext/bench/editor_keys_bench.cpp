// Keys and drags of the editor view: Backspace and the arrow keys in a 10,000-block document, Enter at 10,000 and 100,000 blocks,
// from the key event to the end of the paint; one auto-scroll frame of a drag selection over
// 100,000 blocks (the scroll step, the rows it builds, the paint and the selection extension).
#include "editor_bench_fixture.h"
#include "richtext_fixtures.h"
#include "testsupport/bench_main.h"
#include "widgets/selection_gesture_overlay.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

struct KeysBench : ShownEditorBench {
    explicit KeysBench(int blocks) : ShownEditorBench(paragraphs(blocks)) {}
    void caretAtEnd(int index) {
        const BlockPtr &block = controller.document()->block(index);
        controller.setSelection(DocumentSelection::collapsed(
            DocumentPosition::text(block->id(), index, int(block->plainText().size()))));
    }
    // Milliseconds from the key event to the end of the paint.
    double keyAndPaint(int key) {
        QElapsedTimer clock;
        clock.start();
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &event);
        editor->flushFrames();
        return clock.nsecsElapsed() / 1e6;
    }
};

void BM_BackspaceToPaint(benchmark::State &state) {
    KeysBench bench(int(state.range(0)));
    double worst = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.caretAtEnd(2 + (i++ % 12));
        bench.controller.insertText(QStringLiteral("x"));
        bench.settle();
        state.ResumeTiming();
        worst = std::max(worst, bench.keyAndPaint(Qt::Key_Backspace));
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_BackspaceToPaint)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_ArrowKeyToPaint(benchmark::State &state) {
    KeysBench bench(int(state.range(0)));
    const int keys[] = {Qt::Key_Left, Qt::Key_Down, Qt::Key_Right, Qt::Key_Up};
    double worst = 0;
    int i = 0;
    bench.caretAtEnd(6);
    bench.settle();
    for (auto _ : state) {
        worst = std::max(worst, bench.keyAndPaint(keys[i++ % 4]));
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_ArrowKeyToPaint)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(400);

// Enter at the end of a block near the top, from the key event to the end of the paint, at
// 10,000 and 100,000 blocks. Target: under 16 ms, near-linear in the document's size.
void BM_EnterToPaint(benchmark::State &state) {
    KeysBench bench(int(state.range(0)));
    double worst = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.caretAtEnd(2 + (i++ % 12));
        bench.settle();
        state.ResumeTiming();
        worst = std::max(worst, bench.keyAndPaint(Qt::Key_Return));
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_EnterToPaint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(200);

// A drag held below the bottom edge: each frame scrolls by the auto-scroll step and extends
// the selection once.
void BM_DragSelectAutoScrollFrame(benchmark::State &state) {
    ShownEditorBench bench(paragraphs(int(state.range(0))));
    ZorvRichTextEditor &editor = *bench.editor;
    QWidget *viewport = editor.viewport();
    const auto send = [viewport](QEvent::Type type, const QPointF &at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    const auto start = [&] {
        editor.jumpToScrollOffset(0);
        bench.settle();
        send(QEvent::MouseButtonPress, QPointF(200, 60), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, QPointF(200, viewport->height() + 20), Qt::NoButton, Qt::LeftButton);
        bench.settle();
    };
    start();
    SelectionGestureOverlay &gestures = *editor.privateState().gestures;
    double worst = 0;
    for (auto _ : state) {
        if (!gestures.isAutoScrolling()) {
            state.PauseTiming();
            send(QEvent::MouseButtonRelease, QPointF(200, viewport->height() + 20), Qt::LeftButton, Qt::NoButton);
            start();
            state.ResumeTiming();
        }
        QElapsedTimer clock;
        clock.start();
        gestures.autoScrollTick();
        editor.flushFrames();
        worst = std::max(worst, clock.nsecsElapsed() / 1e6);
    }
    send(QEvent::MouseButtonRelease, QPointF(200, viewport->height() + 20), Qt::LeftButton, Qt::NoButton);
    state.counters["worst_ms"] = worst;
    state.counters["extent_block"] = double(bench.controller.selection()->extent.blockIndex);
}
BENCHMARK(BM_DragSelectAutoScrollFrame)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(600);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
