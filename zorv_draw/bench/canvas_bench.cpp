// Frames of the canvas layer: a pan over 5,000 elements, a drag of a shape with 20 bound
// connectors among 5,000 elements (also with 50 visible snapshot cards, which must not be
// captured again while they do not change), and the dot grid at zoom 0.1 on a 3840 x 2160 view.
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/rendering/grid_renderer.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/widgets/canvas_widget_gesture_controller.h"
#include "zorv_draw/widgets/canvas_widget_layer.h"
#include "zorv_draw/widgets/widget_element_registry.h"

#include "testsupport/bench_main.h"

#include <QApplication>
#include <QImage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace zorv::draw {
namespace {

// Rectangles in a 100-column grid, every tenth with a label.
QList<ElementPtr> canvasBenchElements(int count) {
    QList<ElementPtr> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        RectElement::Fields f;
        const double x = (i % 100) * 60.0, y = (i / 100) * 60.0;
        f.rect = {x, y, x + 40, y + 30};
        f.strokeStyle.color = 0xFF2563EB;
        f.strokeStyle.strokeWidth = 2;
        if (i % 10 == 0)
            f.label.label = QStringLiteral("节点 %1").arg(i);
        ElementCommon c;
        c.zIndex = i;
        list << RectElement::create(QStringLiteral("e%1").arg(i), f, c);
    }
    return list;
}

class CanvasBenchCard : public CanvasEmbeddedView {
public:
    void paint(QPainter &p, QSizeF size) override {
        p.fillRect(QRectF(QPointF(), size), QColor(0x10, 0xB9, 0x81));
        p.drawText(QRectF(QPointF(), size), Qt::AlignCenter, QStringLiteral("卡片"));
    }
};

class CanvasBenchCardBuilder : public WidgetElementBuilder {
public:
    std::unique_ptr<CanvasEmbeddedView> build(const CanvasWidgetElement &, const CanvasWidgetBuildContext &) override {
        return std::make_unique<CanvasBenchCard>();
    }
};

struct CanvasBenchRig {
    CanvasController canvas;
    InfiniteCanvasController view{&canvas};
    CanvasWidgetGestureController gestures;
    CanvasWidgetLayer layer{&view, InfiniteCanvasConfig::desktopEditor(0xFFFBFCFD, false), &gestures};
    QImage image{1200, 800, QImage::Format_ARGB32_Premultiplied};

    CanvasBenchRig() { view.setViewportSize(image.size()); }
    void frame() {
        QPainter p(&image);
        layer.paint(p, image.size());
    }
};

void BM_PanFrame5000Elements(benchmark::State &state) {
    CanvasBenchRig rig;
    rig.canvas.replaceElements(canvasBenchElements(5000));
    rig.frame();
    double dx = 3;
    for (auto _ : state) {
        rig.view.pan({dx, 1});
        rig.frame();
        dx = -dx;
    }
}
BENCHMARK(BM_PanFrame5000Elements)->Unit(benchmark::kMillisecond);

// A shape at the middle of the view, bound by 20 lines to shapes around it.
void canvasBenchBindConnectors(CanvasController &canvas) {
    QList<ElementPtr> list = canvasBenchElements(5000);
    RectElement::Fields hub;
    hub.rect = {560, 360, 640, 440};
    hub.strokeStyle.strokeWidth = 2;
    list << RectElement::create(QStringLiteral("hub"), hub);
    for (int i = 0; i < 20; ++i) {
        LineElement::Fields f;
        f.start = {600, 360};
        f.end = {(i % 10) * 60.0 + 20, (i / 10) * 60.0 + 15};
        f.startBinding = SnapBinding{QStringLiteral("hub"), QStringLiteral("top")};
        f.endBinding = SnapBinding{QStringLiteral("e%1").arg(i), QStringLiteral("center")};
        list << LineElement::create(QStringLiteral("l%1").arg(i), f);
    }
    canvas.replaceElements(list);
    canvas.select(QStringLiteral("hub"));
}

void BM_DragBoundShapeAmong5000(benchmark::State &state) {
    CanvasBenchRig rig;
    canvasBenchBindConnectors(rig.canvas);
    const int cards = int(state.range(0));
    if (cards > 0) {
        WidgetElementRegistry::registerBuilder(QStringLiteral("bench_card"), std::make_shared<CanvasBenchCardBuilder>());
        QList<ElementPtr> list = rig.canvas.elements();
        for (int i = 0; i < cards; ++i) {
            CanvasWidgetElement::Fields f;
            const double x = 20 + (i % 10) * 116.0, y = 480 + (i / 10) * 62.0;
            f.worldRect = {x, y, x + 250, y + 150};
            f.widgetType = QStringLiteral("bench_card");
            f.renderMode = CanvasWidgetRenderMode::snapshot;
            list << CanvasWidgetElement::create(QStringLiteral("card%1").arg(i), f);
        }
        rig.canvas.replaceElements(list);
        rig.canvas.select(QStringLiteral("hub"));
        // The view zoomed so the cards are at full detail.
        rig.view.setTransform(CanvasTransform(1, {0, 0}));
    }
    rig.frame();
    QCoreApplication::processEvents();
    rig.frame();
    const int capturesBefore = rig.layer.captureCount();
    double d = 2;
    for (auto _ : state) {
        rig.canvas.moveSelected({d, 1}, false);
        rig.frame();
        QCoreApplication::processEvents(); // the post-frame step, where captures would run
        d = -d;
    }
    state.counters["captures_during_drag"] = rig.layer.captureCount() - capturesBefore;
    state.counters["cards_captured"] = capturesBefore;
}
BENCHMARK(BM_DragBoundShapeAmong5000)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_GridFrameAtZoom01On4K(benchmark::State &state) {
    QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    const InfiniteCanvasConfig config = InfiniteCanvasConfig::desktopEditor(0xFFFBFCFD, false);
    const CanvasTransform transform(0.1, {13, 7});
    for (auto _ : state) {
        QPainter p(&image);
        GridRenderer::render(p, image.size(), transform, config);
    }
    const auto layout = GridRenderer::layoutFor(image.size(), transform, config);
    state.counters["dots"] = layout ? double(layout->markCount()) : 0;
}
BENCHMARK(BM_GridFrameAtZoom01On4K)->Unit(benchmark::kMillisecond);

// The whiteboard of 2,000 labelled boxes (50 columns) in a 1400 x 900 view, painted by the
// canvas layer as the view does.
struct ZoomBenchRig : CanvasBenchRig {
    ZoomBenchRig() {
        image = QImage(1400, 900, QImage::Format_ARGB32_Premultiplied);
        view.setViewportSize(image.size());
        QList<ElementPtr> list;
        for (int i = 0; i < 2000; ++i) {
            RectElement::Fields f;
            const double x = (i % 50) * 140.0, y = (i / 50) * 110.0;
            f.rect = {x, y, x + 120, y + 80};
            f.label.label = QStringLiteral("框%1").arg(i);
            list << RectElement::create(QStringLiteral("r%1").arg(i), f);
        }
        canvas.replaceElements(list);
        view.setTransform(CanvasTransform(0.48, {0, 0}));
        for (int i = 0; i < 3; ++i)
            frame();
        std::vector<double> unused;
        settle(unused);
    }
    // Runs the event loop as the view does, with a frame whenever the layer asks for one, until
    // the layer has settled (its shapes' pictures made between frames); the frames' times in ms.
    void settle(std::vector<double> &frames) {
        for (int n = 0; !layer.isSettled() && n < 2000; ++n) {
            QEventLoop loop;
            bool wanted = false;
            const auto asked = QObject::connect(&layer, &CanvasWidgetLayer::repaintNeeded, &loop, [&] {
                wanted = true;
                loop.quit();
            });
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
            QObject::disconnect(asked);
            if (wanted) {
                QElapsedTimer t;
                t.start();
                frame();
                frames.push_back(double(t.nsecsElapsed()) / 1e6);
            }
        }
    }
};

// One click of the zoom bar (in and out in turn) and the frame that shows it; the frames that
// follow until the layer has settled, and the time until then (the pictures made between
// frames), are counters.
void BM_ZoomClickFrame2000Shapes(benchmark::State &state) {
    ZoomBenchRig rig;
    bool out = true;
    std::vector<double> settleFrames;
    std::vector<double> settleTimes;
    for (auto _ : state) {
        out ? rig.view.zoomOut(QPointF(700, 450)) : rig.view.zoomIn(QPointF(700, 450));
        out = !out;
        rig.frame();
        state.PauseTiming();
        QElapsedTimer settling;
        settling.start();
        rig.settle(settleFrames);
        settleTimes.push_back(double(settling.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
    }
    std::sort(settleFrames.begin(), settleFrames.end());
    if (!settleFrames.empty()) {
        state.counters["settle_frames_per_click"] = double(settleFrames.size()) / double(state.iterations());
        state.counters["settle_frame_p50_ms"] = settleFrames[settleFrames.size() / 2];
        state.counters["settle_frame_max_ms"] = settleFrames.back();
    }
    std::sort(settleTimes.begin(), settleTimes.end());
    if (!settleTimes.empty())
        state.counters["settled_after_p50_ms"] = settleTimes[settleTimes.size() / 2];
}
BENCHMARK(BM_ZoomClickFrame2000Shapes)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same board panned by a fraction of a pixel every frame.
void BM_PanFrame2000Shapes(benchmark::State &state) {
    ZoomBenchRig rig;
    double d = 0.37;
    for (auto _ : state) {
        rig.view.pan({d, 0.21});
        rig.frame();
        d = -d;
    }
}
BENCHMARK(BM_PanFrame2000Shapes)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorv::draw

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
