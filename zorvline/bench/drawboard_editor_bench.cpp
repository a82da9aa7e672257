// The drawboard editor on a large board: 2,000 shapes and texts and one 5 MB embedded picture,
// stored as a drawboard note of a real space.
// - a shape dragged with the select tool: UI-thread time per pointer move, the autosave that
//   follows included (target 8 ms);
// - a click on the zoom bar and a step of a right-button pan drag, each until the page's repaint
//   that shows it (16 ms);
// - the page made and shown until its first painted frame with the board loaded (500 ms);
// - the board exported as PNG (3 s).
#include "bench_space.h"
#include "features/note/service/note_service.h"
#include "core/space/space_config_service.h"
#include "testsupport/bench_main.h"
#include "parts/editor/drawboard/shared/zorv_line_drawboard_png_export.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_view.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/canvas/canvas_events.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"
#include "zorv_draw/infinite_canvas/minimap_widget.h"
#include "zorv_draw/widgets/canvas_widget_layer.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

QString drawboardBenchDocument() {
    // Every element is turned into its own JSON text and the texts are joined inside the document
    // frame at the end, so the board takes the same way in as a stored one.
    QStringList parts;
    for (int i = 0; i < 2000; ++i) {
        // A grid of 50 columns and 40 rows. Element 57 is in column 7 of row 1, at (980, 110).
        // Boxes of 120 × 80 on steps of 140 × 110 leave gaps of 20 and 30, so they do not overlap.
        const double x = (i % 50) * 140.0, y = (i / 50) * 110.0;
        // Every fourth element is a text, which gives 500 texts and 1,500 boxes. Ids keep the
        // running index, so t3 exists and r3 does not; the drag benchmark needs r0, the box at the
        // origin.
        if (i % 4 == 3) {
            draw::TextElement::Fields t;
            t.position = QPointF(x, y);
            t.text = QStringLiteral("第%1条 note").arg(i);
            parts << QString::fromStdString(draw::TextElement::create(QStringLiteral("t%1").arg(i), t)->toJson().dump());
        } else {
            draw::RectElement::Fields r;
            r.rect = draw::Rect::fromLTRB(x, y, x + 120, y + 80);
            r.label.label = QStringLiteral("框%1").arg(i);
            parts << QString::fromStdString(draw::RectElement::create(QStringLiteral("r%1").arg(i), r)->toJson().dump());
        }
    }
    // A noisy picture whose PNG is about 5 MB.
    QImage noise(1300, 1000, QImage::Format_RGB32);
    // The fixed seed gives the same pixels in every run, so the size of the picture does not vary
    // between measurements.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    // Noise hardly compresses: 1,300 × 1,000 pixels with 3 colour bytes each stay near 3.9 million
    // bytes. Base64 writes 4 characters for 3 bytes, so the picture takes about 5.2 million
    // characters of the document.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG");
    draw::ImageElement::Fields image;
    // The picture lies left of the grid, from x = -1400 to -100, one unit per pixel, so it covers
    // none of the shapes.
    image.rect = draw::Rect::fromLTRB(-1400, 0, -100, 1000);
    image.imageData = QString::fromLatin1(png.toBase64());
    parts << QString::fromStdString(draw::ImageElement::create(QStringLiteral("picture"), image)->toJson().dump());
    return QStringLiteral("{\"schemaVersion\":\"2.0\",\"elements\":[") + parts.join(u',') + QStringLiteral("]}");
}

struct DrawboardBenchSpace {
    bench::BenchSpace space;
    ZorvNote note;
    DrawboardBenchSpace() {
        LogUtil::setSink([](const QString &) {});
        test::run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        ZorvNote n;
        n.title = QStringLiteral("大白板");
        n.noteType = QStringLiteral("drawboard");
        n.noteContent = drawboardBenchDocument();
        // The note that the service hands back is kept, and every editor in this benchmark is
        // opened on it.
        note = *test::run(NoteServiceImpl::getInstance(space.id).createNote(n));
    }
};

// The board is built on the first call, which is why a benchmark that times the opening calls this
// once before its loop.
DrawboardBenchSpace &drawboardBenchSpace() { return bench::shared<DrawboardBenchSpace>(); }

struct OpenBoard {
    // The view holds a plain pointer to the controller. Members are destroyed in reverse order, so
    // with the controller declared first the view goes first; the explicit resets below keep to
    // the same order.
    std::unique_ptr<ZorvDrawContentController> controller;
    std::unique_ptr<ZorvDrawContentView> view;
};

OpenBoard drawboardBenchOpen() {
    DrawboardBenchSpace &s = drawboardBenchSpace();
    OpenBoard b;
    // Each opening gets its own provider and controller over the stored note. Returning the struct
    // moves only the owning pointers, so the address given to the view stays valid.
    b.controller = std::make_unique<ZorvDrawContentController>(std::make_shared<ZorvNoteProvider>(s.note, std::nullopt, s.space.id));
    b.view = std::make_unique<ZorvDrawContentView>(b.controller.get());
    b.view->resize(1400, 900);
    return b;
}

void BM_DrawboardDragMoveOnALargeBoard(benchmark::State &state) {
    OpenBoard b = drawboardBenchOpen();
    b.view->show();
    // The document is loaded after the view is shown, and r0 can be looked up only once it is
    // there.
    bench::waitUntil([&] { return b.controller->hasLoadedDocument(); });
    bench::settle();
    draw::CanvasController &canvas = *b.controller->canvasController();
    b.controller->setCanvasTool(QStringLiteral("select"));
    QWidget *surface = b.view->canvasWidget()->viewport();
    // The box r0 spans (0, 0) to (120, 80), so its centre is (60, 40) on the board. Mouse events
    // carry widget positions, hence the conversion through the view controller.
    const QPointF world = canvas.elementById(QStringLiteral("r0"))->bounds().center();
    QPointF at = b.controller->viewController()->worldToScreen(world);
    // Events are sent and not posted, so the handler has finished when the call returns and its
    // time falls inside the measurement.
    auto send = [&](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, surface->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(surface, &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // Work that the press has put off runs now, so that the first timed move does not pay for it.
    QApplication::processEvents();
    double step = 1;
    for (auto _ : state) {
        const double cpu = bench::threadSeconds();
        QElapsedTimer wall;
        wall.start();
        // The pointer swings one pixel right and back while it sinks by half a pixel each time, so
        // no move repeats the last position. After 60 moves it is 30 pixels lower and at its first
        // x again.
        at += QPointF(step, 0.5);
        step = -step;
        send(QEvent::MouseMove, at, Qt::LeftButton);
        // The turn of the event loop that follows the move: the board's autosave runs in it.
        QApplication::processEvents();
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        state.counters["cpu_ms"] = benchmark::Counter((bench::threadSeconds() - cpu) * 1000, benchmark::Counter::kAvgIterations);
    }
    // The release ends the drag while the view still exists, and the settling after it lets the
    // follow-up work finish before the teardown.
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    bench::settle();
    b.view.reset();
    b.controller.reset();
    bench::settle();
}

// The editor's zoom bar and canvas settled: no frame or drawing of the board is to come.
bool drawboardBenchSettled(const OpenBoard &b) {
    // The minimap is optional: when the view has none, the canvas layer alone decides.
    const auto *minimap = b.view->findChild<draw::MinimapWidget *>();
    return b.view->canvasWidget()->layer().isSettled() && (!minimap || minimap->isSettled());
}

// A click on the zoom bar's "−" (then "+", in turn) and the page's repaint that shows it: the
// canvas, the minimap and the zoom bar. The event loop then runs until the page has settled.
void BM_DrawboardZoomBarStepOnALargeBoard(benchmark::State &state) {
    OpenBoard b = drawboardBenchOpen();
    b.view->show();
    bench::waitUntil([&] { return b.controller->hasLoadedDocument(); });
    // A loaded document may still have drawing to come. Waiting for that too keeps the first click
    // from being charged with it.
    bench::waitUntil([&] { return drawboardBenchSettled(b); });
    draw::ZoomIconButton *zoomOut = nullptr, *zoomIn = nullptr;
    for (draw::ZoomIconButton *button : b.view->findChildren<draw::ZoomIconButton *>()) {
        // The buttons are recognised by their tooltips, 缩小 for zooming out and 放大 for zooming in.
        // If these texts change, the pointers stay null and the benchmark stops with an error.
        if (button->toolTip() == QStringLiteral("缩小"))
            zoomOut = button;
        else if (button->toolTip() == QStringLiteral("放大"))
            zoomIn = button;
    }
    if (!zoomOut || !zoomIn) {
        state.SkipWithError("no zoom bar");
        return;
    }
    bool out = true;
    double cpuMs = 0;
    for (auto _ : state) {
        const double cpu = bench::threadSeconds();
        QElapsedTimer wall;
        wall.start();
        (out ? zoomOut : zoomIn)->click();
        // Unlike update, repaint paints before it returns, so the time includes the drawing and
        // not just a request for it.
        b.view->repaint();
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        // The sum over the iterations is divided by their number in the counter below: 100 ms over
        // 20 clicks shows as 5.
        cpuMs += (bench::threadSeconds() - cpu) * 1000;
        // Zooming out and in by turns keeps the board near its first scale; 20 clicks one way
        // would change how much there is to draw.
        out = !out;
        // The redrawing that follows a click is waited for outside the measured time, so the next
        // click starts from a finished page.
        state.PauseTiming();
        bench::waitUntil([&] { return drawboardBenchSettled(b); });
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    b.view.reset();
    b.controller.reset();
    bench::settle();
}

// A step of a right-button drag on the canvas (a whole number of pixels) and the page's
// repaint that shows it.
void BM_DrawboardPanDragStepOnALargeBoard(benchmark::State &state) {
    OpenBoard b = drawboardBenchOpen();
    b.view->show();
    bench::waitUntil([&] { return b.controller->hasLoadedDocument(); });
    bench::waitUntil([&] { return drawboardBenchSettled(b); });
    QWidget *surface = b.view->canvasWidget()->viewport();
    QPointF at(500, 400);
    // The changed button and the held buttons are passed separately: a move changes none while the
    // right one is held, and a release names the right button with none held any more.
    auto send = [&](QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, surface->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(surface, &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    int direction = 1;
    double cpuMs = 0;
    for (auto _ : state) {
        const double cpu = bench::threadSeconds();
        QElapsedTimer wall;
        wall.start();
        // Whole pixels in both directions, 23 across and 11 down, or back when the direction has
        // turned.
        at += QPointF(23 * direction, 11 * direction);
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::RightButton);
        b.view->repaint();
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        cpuMs += (bench::threadSeconds() - cpu) * 1000;
        // Turning round keeps the pointer inside the 1400 × 900 view. From 500 it reaches 822
        // after 14 steps and turns, then 293 after 23 more; the step after a turn is within the
        // limits again, so the direction does not flip twice.
        if (at.x() > 800 || at.x() < 300)
            direction = -direction;
    }
    send(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    b.view.reset();
    b.controller.reset();
    bench::settle();
}

void BM_DrawboardLargeBoardToFirstPaint(benchmark::State &state) {
    // Building the space and its board here keeps that cost out of the first iteration, which
    // would otherwise trigger it inside its own timing.
    drawboardBenchSpace();
    for (auto _ : state) {
        const double cpu = bench::threadSeconds();
        QElapsedTimer wall;
        wall.start();
        OpenBoard b = drawboardBenchOpen();
        b.view->show();
        bench::waitUntil([&] { return b.controller->hasLoadedDocument(); });
        // The document may have loaded without a frame being drawn yet, so the viewport is painted
        // at once and the time ends with the board on it.
        b.view->canvasWidget()->viewport()->repaint();
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        state.counters["cpu_ms"] = benchmark::Counter((bench::threadSeconds() - cpu) * 1000, benchmark::Counter::kAvgIterations);
        state.PauseTiming();
        // The next opening must start with neither view nor controller left, so both go now, view
        // first, and their remaining events are handled off the clock.
        b.view.reset();
        b.controller.reset();
        bench::settle();
        state.ResumeTiming();
    }
}

void BM_DrawboardLargeBoardPngExport(benchmark::State &state) {
    OpenBoard b = drawboardBenchOpen();
    b.view->show();
    bench::waitUntil([&] { return b.controller->hasLoadedDocument(); });
    for (auto _ : state) {
        const double cpu = bench::threadSeconds();
        QElapsedTimer wall;
        wall.start();
        // Serializing the board is part of every export and is timed with it. The exporter gets
        // this text together with the live canvas.
        const QString document = b.controller->serializeDocument();
        // The call waits until the export task has delivered its bytes, so the time covers the
        // whole picture.
        const QByteArray png = test::run(exportZorvLineDrawboardPng(*b.controller->canvasController(), document, 2.0));
        benchmark::DoNotOptimize(png.size());
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        state.counters["cpu_ms"] = benchmark::Counter((bench::threadSeconds() - cpu) * 1000, benchmark::Counter::kAvgIterations);
    }
    b.view.reset();
    b.controller.reset();
    bench::settle();
}

} // namespace

// The iteration count is fixed here and below. With manual time the library would otherwise repeat
// until the reported times add up, however long the untimed waits between them take.
BENCHMARK(BM_DrawboardDragMoveOnALargeBoard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_DrawboardZoomBarStepOnALargeBoard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DrawboardPanDragStepOnALargeBoard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_DrawboardLargeBoardToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DrawboardLargeBoardPngExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) { return test::runBenchmarks<QApplication>(argc, argv); }
