// Reading and writing a 10,000-element document, bounds and hit tests over it, and
// painting 2,000 labelled shapes into a 1920 × 1080 image (still, zooming, right after a
// zoom, without the raster cache, a zoom over a still board and the frames until it settles).
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/element_raster_cache.h"
#include "zorv_draw/elements/element_renderer.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/serialization/canvas_serializer.h"

#include "testsupport/bench_main.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zorv::draw {
namespace {

// Ten kinds in turn, each with its usual keys set.
Json elementObject(int i) {
    const double x = (i % 100) * 40.0;
    const double y = (i / 100) * 40.0;
    const std::string id = "element-" + std::to_string(i);
    Json rect = {{"left", x}, {"top", y}, {"right", x + 30}, {"bottom", y + 20}};
    Json stroke = {{"color", 4280361249u}, {"strokeWidth", 2.0}, {"opacity", 1.0}, {"paintingStyle", "stroke"}};
    Json e = {{"id", id}, {"layerId", "default"}, {"visible", true}, {"opacity", 1.0}, {"zIndex", i}, {"groupId", nullptr}};
    switch (i % 10) {
    case 0:
        e["type"] = "rect";
        e["rect"] = rect;
        e["borderRadius"] = 4.0;
        e["strokeStyle"] = stroke;
        e["fillStyle"] = {{"color", 4294962355u}, {"strokeWidth", 2.0}, {"opacity", 1.0}, {"paintingStyle", "fill"}};
        e["label"] = "矩形 " + std::to_string(i);
        break;
    case 1:
        e["type"] = "ellipse";
        e["rect"] = rect;
        e["strokeStyle"] = stroke;
        e["fillStyle"] = nullptr;
        break;
    case 2:
        e["type"] = "drawioShape";
        e["shapeKey"] = "flowchart.process";
        e["rect"] = rect;
        e["strokeStyle"] = stroke;
        e["properties"] = {{"radius", 4}};
        e["label"] = "Step";
        break;
    case 3:
        e["type"] = "text";
        e["position"] = {{"x", x}, {"y", y}};
        e["text"] = "Note " + std::to_string(i);
        e["style"] = {{"color", 4278190080u}, {"fontSize", 14.0}, {"fontWeight", 400}, {"height", 1.2}};
        break;
    case 4:
        e["type"] = "line";
        e["start"] = {{"x", x}, {"y", y}};
        e["end"] = {{"x", x + 30}, {"y", y + 20}};
        e["style"] = stroke;
        e["arrowStyle"] = {{"startArrowStyle", "none"}, {"endArrowStyle", "normal"}, {"headSize", 14.0}};
        e["label"] = "是";
        break;
    case 5: {
        e["type"] = "polyline";
        Json pts = Json::array();
        for (int k = 0; k < 4; ++k)
            pts.push_back({{"x", x + k * 10}, {"y", y + (k % 2) * 10}});
        e["points"] = pts;
        e["style"] = stroke;
        e["arrowStyle"] = {{"startArrowStyle", "none"}, {"endArrowStyle", "normal"}, {"headSize", 14.0}};
        break;
    }
    case 6:
        e["type"] = "curve";
        e["start"] = {{"x", x}, {"y", y}};
        e["end"] = {{"x", x + 30}, {"y", y}};
        e["control"] = {{"x", x + 15}, {"y", y + 20}};
        e["style"] = stroke;
        break;
    case 7:
        e["type"] = "arrow";
        e["start"] = {{"x", x}, {"y", y}};
        e["end"] = {{"x", x + 30}, {"y", y + 20}};
        e["headSize"] = 14.0;
        e["style"] = stroke;
        break;
    case 8: {
        e["type"] = "path";
        Json pts = Json::array();
        for (int k = 0; k < 20; ++k)
            pts.push_back({{"x", x + k * 1.5}, {"y", y + (k % 3)}, {"pressure", 0.5}, {"timestamp", 0.0}});
        e["points"] = pts;
        e["style"] = stroke;
        break;
    }
    default:
        e["type"] = "image";
        e["rect"] = rect;
        e["fit"] = "contain";
        e["url"] = "https://example.org/" + id + ".png";
        break;
    }
    return e;
}

const Json &document10k() {
    static const Json doc = [] {
        Json d = {{"schemaVersion", "2.0"}, {"metadata", {{"title", "bench"}}}};
        d["layers"] = Json::array({CanvasLayer{}.toJson()});
        Json elements = Json::array();
        for (int i = 0; i < 10000; ++i)
            elements.push_back(elementObject(i));
        d["elements"] = std::move(elements);
        return d;
    }();
    return doc;
}

const CanvasDocument &readDocument() {
    static const CanvasDocument doc = CanvasSerializer::fromJson(document10k());
    return doc;
}

void BM_ReadDocument10k(benchmark::State &state) {
    const Json &doc = document10k();
    for (auto _ : state)
        benchmark::DoNotOptimize(CanvasSerializer::fromJsonWithWarnings(doc));
}
BENCHMARK(BM_ReadDocument10k)->Unit(benchmark::kMillisecond);

void BM_ReadDocumentText10k(benchmark::State &state) {
    const std::string text = document10k().dump();
    state.counters["bytes"] = double(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(CanvasSerializer::fromJsonWithWarnings(CanvasSerializer::decodeText(text)));
}
BENCHMARK(BM_ReadDocumentText10k)->Unit(benchmark::kMillisecond);

// One element whose data object has many keys, the second time with an integer beyond
// 64 bits that sends the text through the JSON library's decoder: both stay linear.
void BM_DecodeManyKeys(benchmark::State &state) {
    std::string text = R"({"elements":[{"id":"w","type":"widget","widgetData":{)";
    for (int i = 0; i < 200000; ++i)
        text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += state.range(0) ? R"("big":18446744073709551616}}]})" : R"("big":1}}]})";
    for (auto _ : state)
        benchmark::DoNotOptimize(CanvasSerializer::fromJson(CanvasSerializer::decodeText(text)));
}
BENCHMARK(BM_DecodeManyKeys)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteDocument10k(benchmark::State &state) {
    const CanvasDocument &doc = readDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.toJson());
}
BENCHMARK(BM_WriteDocument10k)->Unit(benchmark::kMillisecond);

void BM_WriteDocumentText10k(benchmark::State &state) {
    const CanvasDocument &doc = readDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.toJson().dump());
}
BENCHMARK(BM_WriteDocumentText10k)->Unit(benchmark::kMillisecond);

// Bounds of freshly read elements: text and labels are laid out on this first use.
void BM_BoundsFirstUse10k(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        const CanvasDocument doc = CanvasSerializer::fromJson(document10k());
        state.ResumeTiming();
        for (const ElementPtr &e : doc.elements)
            benchmark::DoNotOptimize(e->bounds());
    }
}
BENCHMARK(BM_BoundsFirstUse10k)->Unit(benchmark::kMillisecond);

void BM_Bounds10k(benchmark::State &state) {
    const CanvasDocument &doc = readDocument();
    for (const ElementPtr &e : doc.elements)
        e->bounds();
    for (auto _ : state) {
        for (const ElementPtr &e : doc.elements)
            benchmark::DoNotOptimize(e->bounds());
    }
}
BENCHMARK(BM_Bounds10k)->Unit(benchmark::kMillisecond);

void BM_HitTest10k(benchmark::State &state) {
    const CanvasDocument &doc = readDocument();
    for (const ElementPtr &e : doc.elements)
        e->bounds();
    int hits = 0;
    for (auto _ : state) {
        for (const ElementPtr &e : doc.elements)
            hits += e->hitTest({2015, 2010}) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_HitTest10k)->Unit(benchmark::kMillisecond);

QList<ElementPtr> labelledShapes() {
    QList<ElementPtr> shapes;
    for (int i = 0; i < 2000; ++i) {
        const double x = (i % 50) * 38.0 + 4;
        const double y = (i / 50) * 27.0 + 4;
        shapes.append(RectElement::create(
            QStringLiteral("s%1").arg(i),
            {.rect = {x, y, x + 34, y + 22},
             .borderRadius = 3,
             .strokeStyle = PaintStyle{0xFF334155, 1.5},
             .fillStyle = PaintStyle{0xFFE0F2FE, 2, 1, StrokeJoin::round, PaintingStyle::fill},
             .label = {QStringLiteral("节点%1").arg(i % 100), TextStyle{kBlack, 10, 400, 1.2, std::nullopt}, TextAlign::center,
                       EdgeInsets::all(2)}}));
    }
    return shapes;
}

void paintShapes(QImage &image, const QList<ElementPtr> &shapes, double shift = 0) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(shift, 0);
    for (const ElementPtr &e : shapes)
        ElementRendererRegistry::render(p, *e);
}

// A still frame: the shapes have been painted alike before, so they come from their images.
void BM_Paint2000LabelledShapes(benchmark::State &state) {
    const QList<ElementPtr> shapes = labelledShapes();
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    ElementRasterCache::setMakingTimePerFrame(-1);
    for (int i = 0; i < 2; ++i)
        paintShapes(image, shapes);
    ElementRasterCache::setMakingTimePerFrame(6'000'000);
    for (auto _ : state)
        paintShapes(image, shapes);
}
BENCHMARK(BM_Paint2000LabelledShapes)->Unit(benchmark::kMillisecond);

// Every frame moved by a new fraction of a pixel (as in an animated zoom): each shape is
// drawn directly.
void BM_Paint2000LabelledShapesMoving(benchmark::State &state) {
    const QList<ElementPtr> shapes = labelledShapes();
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    paintShapes(image, shapes); // the labels are laid out once, as on the first frame
    double shift = 0;
    for (auto _ : state) {
        shift = shift > 0.9 ? 0 : shift + 0.0001;
        paintShapes(image, shapes, shift);
    }
}
BENCHMARK(BM_Paint2000LabelledShapesMoving)->Unit(benchmark::kMillisecond);

// The frame after a zoom has settled, when the shapes make their images: all of them
// (argument 0), or as many as 6 ms of the frame allow (argument 1), the rest drawn directly.
void BM_Paint2000LabelledShapesMakingImages(benchmark::State &state) {
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    ElementRasterCache::setMakingTimePerFrame(state.range(0) ? 6'000'000 : -1);
    for (auto _ : state) {
        state.PauseTiming();
        auto shapes = std::make_unique<QList<ElementPtr>>(labelledShapes());
        paintShapes(image, *shapes);
        QThread::msleep(20); // a new window of making time
        state.ResumeTiming();
        paintShapes(image, *shapes);
        state.PauseTiming();
        shapes.reset();
        state.ResumeTiming();
    }
    ElementRasterCache::setMakingTimePerFrame(6'000'000);
}
BENCHMARK(BM_Paint2000LabelledShapesMakingImages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void paintShapesZoomed(QImage &image, const QList<ElementPtr> &shapes, double zoom) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(960, 540);
    p.scale(zoom, zoom);
    p.translate(-960, -540);
    for (const ElementPtr &e : shapes)
        ElementRendererRegistry::render(p, *e);
}

// A zoom over a still board: every frame at a new scale, between 1 and 1.25. The images of
// the still board stand in, scaled.
void BM_ZoomStep2000LabelledShapes(benchmark::State &state) {
    const QList<ElementPtr> shapes = labelledShapes();
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    ElementRasterCache::setMakingTimePerFrame(-1);
    for (int i = 0; i < 2; ++i)
        paintShapesZoomed(image, shapes, 1);
    ElementRasterCache::setMakingTimePerFrame(6'000'000);
    double zoom = 1;
    for (auto _ : state) {
        zoom = zoom >= 1.25 ? 1.001 : zoom + 0.01;
        paintShapesZoomed(image, shapes, zoom);
    }
}
BENCHMARK(BM_ZoomStep2000LabelledShapes)->Unit(benchmark::kMillisecond);

// The frames after a zoom from 1 to 1.2 has stopped, until every shape has its image at the
// new scale again: the time is the longest of those frames; the median and the 90th
// percentile of all of them are counters.
void BM_ZoomSettleFrames2000LabelledShapes(benchmark::State &state) {
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> all;
    double frames = 0;
    for (auto _ : state) {
        const QList<ElementPtr> shapes = labelledShapes();
        ElementRasterCache::setMakingTimePerFrame(-1);
        for (int i = 0; i < 2; ++i)
            paintShapesZoomed(image, shapes, 1);
        ElementRasterCache::setMakingTimePerFrame(6'000'000);
        for (double zoom = 1.02; zoom < 1.2; zoom += 0.02)
            paintShapesZoomed(image, shapes, zoom);
        ElementRasterCache::takeLaterFrameRequest();
        double longest = 0;
        int count = 0;
        QElapsedTimer frame;
        do {
            QThread::msleep(10); // the rest of a 16 ms frame
            frame.start();
            paintShapesZoomed(image, shapes, 1.2);
            const double ms = frame.nsecsElapsed() / 1e6;
            all.push_back(ms);
            longest = std::max(longest, ms);
            ++count;
        } while (ElementRasterCache::takeLaterFrameRequest() && count < 500);
        frames = count;
        state.SetIterationTime(longest / 1000);
    }
    std::sort(all.begin(), all.end());
    state.counters["frames_to_settle"] = frames;
    state.counters["median_frame_ms"] = all[all.size() / 2];
    state.counters["p90_frame_ms"] = all[size_t(double(all.size()) * 0.9)];
}
BENCHMARK(BM_ZoomSettleFrames2000LabelledShapes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same shapes without the raster cache, as every frame was drawn before it.
void BM_Paint2000LabelledShapesUncached(benchmark::State &state) {
    ElementRasterCache::setEnabled(false);
    const QList<ElementPtr> shapes = labelledShapes();
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    paintShapes(image, shapes);
    for (auto _ : state)
        paintShapes(image, shapes);
    ElementRasterCache::setEnabled(true);
}
BENCHMARK(BM_Paint2000LabelledShapesUncached)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorv::draw

// A GUI application for the fonts.
int main(int argc, char **argv) { return zorv::test::runBenchmarks<QGuiApplication>(argc, argv); }
