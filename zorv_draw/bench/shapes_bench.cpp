// The shape registry's one-time fill (parsing the built-in stencils), and one stencil's
// path, paint and hit test.
#include "zorv_draw/elements/drawio_shape_definitions.h"
#include "zorv_draw/elements/element_renderer.h"
#include "zorv_draw/elements/shape_definition.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/stencils/builtin_stencils.h"
#include "zorv_draw/stencils/stencil_parser.h"
#include "zorv_draw/stencils/stencil_renderer.h"
#include "zorvline_shared/process_memory.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace zorv::draw {
namespace {

// Every built-in stencil text parsed and made a definition, as registration does.
void BM_ParseAll145Stencils(benchmark::State &state) {
    QList<QByteArray> texts;
    for (const StencilLibrary &library : BuiltinStencils::libraries())
        texts.append(library.xmlTexts);
    texts.append(texts.mid(0, 10)); // as many again as the generic ten
    for (auto _ : state) {
        for (const QByteArray &text : texts)
            benchmark::DoNotOptimize(StencilRenderer::shapeDefinitionFor(StencilParser::parse(text)));
    }
    state.counters["stencils"] = double(texts.size());
}
BENCHMARK(BM_ParseAll145Stencils)->Unit(benchmark::kMillisecond);

// registerAll of both sets again, once their texts are in memory.
void BM_RegisterAll(benchmark::State &state) {
    ensureDrawioShapeDefinitionsRegistered();
    for (auto _ : state) {
        DrawioShapeDefinitions::registerAll();
        BuiltinStencils::registerAll();
    }
}
BENCHMARK(BM_RegisterAll)->Unit(benchmark::kMillisecond);

const Json &noProperties() {
    static const Json none = Json::object();
    return none;
}

// The outline path and the whole paint (outline, foreground commands) of one stencil in a
// 120 × 80 rectangle, the generic stencils' own size, drawn directly.
void BM_StencilPathAndPaint(benchmark::State &state, const char *key) {
    ensureDrawioShapeDefinitionsRegistered();
    const ShapeDefinitionPtr d = ShapeDefinitionRegistry::definitionFor(QLatin1String(key));
    QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const Rect r{20, 20, 140, 100};
    const PaintStyle stroke{0xFF425264, 1.6};
    const PaintStyle fill{0xFFE3F2FD, 1, 1, StrokeJoin::round, PaintingStyle::fill};
    for (auto _ : state) {
        benchmark::DoNotOptimize(d->pathFor(r, noProperties()));
        d->paint(p, r, noProperties(), fill, stroke, 1);
    }
}
BENCHMARK_CAPTURE(BM_StencilPathAndPaint, process, "flowchart.process")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StencilPathAndPaint, multiDocument, "flowchart.multiDocument")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StencilPathAndPaint, smiley, "basic.smiley")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StencilPathAndPaint, circularArrow, "arrows.circularArrow")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StencilPathAndPaint, serviceTask, "bpmn.task.service")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StencilPathAndPaint, terminateEvent, "bpmn.endEvent.terminate")->Unit(benchmark::kMicrosecond);

// The same stencil as a labelled element through its renderer on a still canvas: painted
// from its cached image.
void BM_StencilElementPaint(benchmark::State &state, const char *key) {
    ensureDrawioShapeDefinitionsRegistered();
    const auto element = DrawioShapeElement::create(
        QStringLiteral("s"), {.shapeKey = QLatin1String(key), .rect = {20, 20, 140, 100},
                              .strokeStyle = PaintStyle{0xFF425264, 1.6},
                              .fillStyle = PaintStyle{0xFFE3F2FD, 1, 1, StrokeJoin::round, PaintingStyle::fill},
                              .label = {QStringLiteral("标签 Label")}});
    QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (auto _ : state)
        ElementRendererRegistry::render(p, *element);
}
BENCHMARK_CAPTURE(BM_StencilElementPaint, smiley, "basic.smiley")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StencilElementPaint, serviceTask, "bpmn.task.service")->Unit(benchmark::kMicrosecond);

// One hit test of a stencil shape element: near its outline (a hit) and inside it unfilled (a miss).
void BM_StencilHitTest(benchmark::State &state, const char *key) {
    ensureDrawioShapeDefinitionsRegistered();
    const auto element = DrawioShapeElement::create(QStringLiteral("s"), {.shapeKey = QLatin1String(key), .rect = {0, 0, 160, 120},
                                                                          .rotation = 0.3});
    bool hits = false;
    for (auto _ : state) {
        hits ^= element->hitTest({2, 60});
        hits ^= element->hitTest({80, 60});
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK_CAPTURE(BM_StencilHitTest, process, "flowchart.process")->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(BM_StencilHitTest, circularArrow, "arrows.circularArrow")->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(BM_StencilHitTest, serviceTask, "bpmn.task.service")->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(BM_StencilHitTest, procedural, "cloud")->Unit(benchmark::kNanosecond);

} // namespace
} // namespace zorv::draw

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The first whiteboard use: reading the libraries and registering everything, once.
    QElapsedTimer first;
    first.start();
    zorv::draw::ensureDrawioShapeDefinitionsRegistered();
    std::printf("first registration of every shape: %.2f ms\n", double(first.nsecsElapsed()) / 1e6);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
