// The whiteboard's side panels: an inspector rebuild on a controller notification, the shape
// panel's first paint of every preview, and a search keystroke in the shape panel.
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/ui/left_shape_panel.h"
#include "zorv_draw/ui/right_inspector_panel.h"
#include "zorv_draw/ui/search_box.h"
#include "zorv_draw/ui/shape_preview_icon.h"
#include "zorv_draw/ui/shape_palettes.h"

#include "testsupport/bench_main.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace zorv::draw {
namespace {

// A board of 200 labelled rectangles with one selected, the inspector shown; each iteration
// moves the selection by one unit (one notification) and lets the inspector read it.
void BM_InspectorRebuildOnANotification(benchmark::State &state) {
    CanvasController canvas;
    QList<ElementPtr> list;
    for (int i = 0; i < 200; ++i) {
        RectElement::Fields f;
        f.rect = {i * 10.0, 0, i * 10.0 + 8, 8};
        f.label.label = QStringLiteral("节点 %1").arg(i);
        list << RectElement::create(QStringLiteral("r%1").arg(i), f);
    }
    canvas.replaceElements(list);
    canvas.addLayer();
    canvas.select(QStringLiteral("r7"));
    RightInspectorPanel panel(&canvas);
    panel.resize(RightInspectorPanel::kWidth, 1400);
    panel.show();
    QCoreApplication::processEvents();
    double d = 1;
    for (auto _ : state) {
        canvas.moveSelected({d, 0}, false);
        d = -d;
    }
}
BENCHMARK(BM_InspectorRebuildOnANotification)->Unit(benchmark::kMillisecond);

// The shape panel made and painted once into an image, every group expanded: the 110
// previews are drawn for the first time.
void BM_ShapePanelFirstPaintOfEveryPreview(benchmark::State &state) {
    CanvasController canvas;
    int previews = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = std::make_unique<LeftShapePanel>(&canvas, [] {});
        panel->resize(LeftShapePanel::kWidth, 9000); // every tile inside the view
        panel->show(); // children paint only when shown
        panel->widget()->layout()->activate();
        QImage image(panel->size(), QImage::Format_ARGB32_Premultiplied);
        state.ResumeTiming();
        panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        state.PauseTiming();
        previews = 0;
        for (ShapePreviewIcon *icon : panel->findChildren<ShapePreviewIcon *>())
            previews += icon->paintCount();
        panel.reset();
        state.ResumeTiming();
    }
    state.counters["previews_painted"] = previews;
}
BENCHMARK(BM_ShapePanelFirstPaintOfEveryPreview)->Unit(benchmark::kMillisecond);

// A keystroke in the search: "a" then "ar" then back, each rebuilding the results.
void BM_ShapePanelSearchKeystroke(benchmark::State &state) {
    CanvasController canvas;
    LeftShapePanel panel(&canvas, [] {});
    panel.resize(LeftShapePanel::kWidth, 900);
    panel.show();
    QCoreApplication::processEvents();
    const QStringList queries = {QStringLiteral("a"), QStringLiteral("ar"), QStringLiteral("arr"), QStringLiteral("ar")};
    int i = 0;
    for (auto _ : state) {
        panel.searchBox()->setText(queries[i++ % queries.size()]);
        // Laid out and painted as the next frame would.
        QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
        panel.render(&image);
    }
}
BENCHMARK(BM_ShapePanelSearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorv::draw

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
