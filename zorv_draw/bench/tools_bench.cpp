// The drawing tools through a real controller: a pen move on a stroke of 5,000 samples (the
// preview shares the live list), the release of such a stroke, and a polyline tool move
// routed among 64 shapes.
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/canvas/canvas_events.h"
#include "zorv_draw/elements/path_element.h"
#include "zorv_draw/elements/shape_elements.h"

#include "testsupport/bench_main.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cmath>

namespace zorv::draw {
namespace {

const CanvasTransform kIdentity(1, QPointF());

// A wavy stroke: sample i, 0.7 units apart along x, so every sample is kept.
QPointF strokePoint(int i) { return {i * 0.7, 40 * std::sin(i * 0.05)}; }

void press(CanvasController &c, QPointF p) {
    c.dispatchCanvasEvent(CanvasPointerDownEvent(p, p, kIdentity, 1, 0, PointerDeviceKind::stylus, 0.5));
}
void move(CanvasController &c, QPointF p) {
    c.dispatchCanvasEvent(CanvasPointerMoveEvent(p, p, kIdentity, 1, QPointF(1, 0), 0, PointerDeviceKind::stylus, 0.5));
}
void release(CanvasController &c, QPointF p) { c.dispatchCanvasEvent(CanvasPointerUpEvent(p, p, kIdentity, 1, 0)); }

// A stroke of `samples` samples, pressed and not released.
int startStroke(CanvasController &c, int samples) {
    press(c, strokePoint(0));
    for (int i = 1; i < samples; ++i)
        move(c, strokePoint(i));
    return samples;
}

// One move on a stroke holding 5,000 to 6,000 samples, with a listener on the controller as
// a view has.
void BM_PenMoveOnAStrokeOf5000Samples(benchmark::State &state) {
    CanvasController c;
    qint64 notified = 0;
    QObject::connect(&c, &CanvasController::changed, [&] { notified += c.state().previewElement ? 1 : 0; });
    int next = startStroke(c, 5000);
    for (auto _ : state) {
        move(c, strokePoint(next++));
        if (next == 6000) {
            state.PauseTiming();
            release(c, strokePoint(next - 1));
            c.replaceElements({});
            next = startStroke(c, 5000);
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(notified);
}
BENCHMARK(BM_PenMoveOnAStrokeOf5000Samples)->Unit(benchmark::kMicrosecond);

// The release of a stroke of 5,000 samples: thinned, built and added as one undo step.
void BM_PenReleaseOf5000Samples(benchmark::State &state) {
    CanvasController c;
    for (auto _ : state) {
        state.PauseTiming();
        c.replaceElements({});
        startStroke(c, 5000);
        state.ResumeTiming();
        release(c, strokePoint(4999));
    }
    const auto stroke = c.elements().isEmpty() ? nullptr : elementCast<PathElement>(c.elements().last());
    state.counters["kept_points"] = stroke ? double(stroke->points().size()) : 0;
}
BENCHMARK(BM_PenReleaseOf5000Samples)->Unit(benchmark::kMillisecond);

// 64 shapes in an 8 x 8 grid; the polyline is pressed on the first shape's right side and
// moved over the grid, routed anew on every move.
void BM_PolylineMoveAmong64Shapes(benchmark::State &state) {
    CanvasController c;
    QList<ElementPtr> shapes;
    for (int i = 0; i < 64; ++i) {
        RectElement::Fields f;
        const double x = (i % 8) * 160.0, y = (i / 8) * 120.0;
        f.rect = {x, y, x + 100, y + 60};
        shapes << RectElement::create(QStringLiteral("s%1").arg(i), f);
    }
    c.replaceElements(shapes);
    c.setTool(QStringLiteral("polyline"));
    press(c, {101, 30});
    int i = 0;
    for (auto _ : state) {
        // Between the shapes, away from their snap points, across the whole grid.
        const int k = i++ % 49;
        move(c, {130.0 + (k % 7) * 160.0 + (i % 3), 90.0 + (k / 7) * 120.0});
    }
}
BENCHMARK(BM_PolylineMoveAmong64Shapes)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorv::draw

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QGuiApplication>(argc, argv); }
