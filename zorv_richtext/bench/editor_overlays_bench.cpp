// The editor's menus: opening the context menu in a 10,000-block document, from the right
// press to the end of the menu's paint (the selection it acts on, the rows, the placement,
// the window's repaint).
#include "editor_bench_fixture.h"
#include "richtext_fixtures.h"
#include "testsupport/bench_main.h"
#include "widgets/popup/editor_overlay_host.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

void BM_OpenContextMenu(benchmark::State &state) {
    ShownEditorBench bench(paragraphs(int(state.range(0))));
    ZorvRichTextEditor &editor = *bench.editor;
    QWidget *viewport = editor.viewport();
    const auto pointAt = [&](int index, int offset) {
        const BlockPtr &block = bench.controller.document()->block(index);
        const std::optional<QRectF> rect =
            editor.geometryRegistry().caretRectForPosition(DocumentPosition::text(block->id(), index, offset));
        return viewport->mapFromGlobal(rect.value_or(QRectF()).center());
    };
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::RightButton, buttons, {});
        QApplication::sendEvent(viewport, &event);
    };
    EditorOverlayHost *host = EditorOverlayHost::of(&editor);
    double worst = 0;
    int i = 0;
    for (auto _ : state) {
        // A press outside the selection moves the caret before the menu opens.
        const QPointF at = pointAt(1 + (i % 10), 1 + (i % 3));
        ++i;
        QElapsedTimer clock;
        clock.start();
        send(QEvent::MouseButtonPress, at, Qt::RightButton);
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
        editor.flushFrames();
        host->window()->repaint();
        worst = std::max(worst, clock.nsecsElapsed() / 1e6);
        state.PauseTiming();
        if (!host->canPop())
            state.SkipWithError("no menu");
        host->pop();
        bench.settle();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_OpenContextMenu)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
