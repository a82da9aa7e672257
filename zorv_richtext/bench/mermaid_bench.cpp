// Diagram engine benchmarks: flowcharts of 100 and 1,000 nodes parsed, laid out and
// painted into a preview frame, and each step alone; subgraphs nested thousands deep.
#include "mermaid/layout/dagre_layout.h"
#include "mermaid/mermaid_render.h"
#include "mermaid/painter/mermaid_painter.h"
#include "mermaid/parser/mermaid_parser.h"
#include "testsupport/bench_main.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

using namespace zorv::richtext::mermaid;

// A flowchart of n nodes in varied shapes with Latin and Chinese labels, about 1.3 edges
// per node (some labelled, some dotted, a few against the flow).
QString benchFlowchart(int n) {
    QRandomGenerator random(42);
    QStringList lines{QStringLiteral("flowchart TD")};
    const char *shapes[][2] = {{"[", "]"}, {"(", ")"}, {"{", "}"}, {"([", "])"}, {"((", "))"}, {"[[", "]]"}};
    for (int i = 0; i < n; ++i) {
        const auto &shape = shapes[random.bounded(6)];
        const QString label = i % 3 == 0 ? QStringLiteral("步骤 %1 处理").arg(i) : QStringLiteral("Step %1 check").arg(i);
        lines.append(QStringLiteral("n%1%2%3%4").arg(i).arg(QLatin1String(shape[0]), label, QLatin1String(shape[1])));
    }
    for (int i = 1; i < n; ++i) {
        const int parent = random.bounded(std::max(1, i - 8), i);
        const QString arrow = i % 7 == 0 ? QStringLiteral("-.->") : QStringLiteral("-->");
        const QString label = i % 5 == 0 ? QStringLiteral("|是|") : QString();
        lines.append(QStringLiteral("n%1 %2%3 n%4").arg(parent).arg(arrow, label).arg(i));
        if (i % 4 == 0)
            lines.append(QStringLiteral("n%1 --> n%2").arg(random.bounded(i)).arg(i));
        if (i % 25 == 0)
            lines.append(QStringLiteral("n%1 --> n%2").arg(i).arg(random.bounded(i)));
    }
    return lines.join(u'\n');
}

double fitScale(const MermaidRenderedDiagram &diagram, const QImage &frame) {
    const QSizeF content = diagram.contentSize();
    return std::min({(frame.width() - 40) / content.width(), (frame.height() - 40) / content.height(), 5.0});
}

// What the preview shows first: the whole diagram fitted into an 800 x 450 frame (labels
// smaller than 3 pixels are not drawn).
void paintFitted(const MermaidRenderedDiagram &diagram, QImage &frame) {
    QPainter painter(&frame);
    const QSizeF content = diagram.contentSize();
    const double scale = fitScale(diagram, frame);
    painter.translate((frame.width() - content.width() * scale) / 2, (frame.height() - content.height() * scale) / 2);
    painter.scale(scale, scale);
    paintMermaidDiagram(painter, diagram, content);
}

// Zoomed in to 1:1 on the middle of the diagram: every label in the frame is shaped and drawn.
void paintReadable(const MermaidRenderedDiagram &diagram, QImage &frame) {
    QPainter painter(&frame);
    const QSizeF content = diagram.contentSize();
    painter.translate(frame.width() / 2.0 - content.width() / 2, frame.height() / 2.0 - content.height() / 2);
    paintMermaidDiagram(painter, diagram, content);
}

// Cold: no label has been shaped before (the first render of a diagram).
void BM_FlowchartParseLayoutPaintCold(benchmark::State &state) {
    const QString code = benchFlowchart(int(state.range(0)));
    QImage frame(800, 450, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        MermaidPainter::clearSharedTextLayouts();
        state.ResumeTiming();
        const MermaidRenderedDiagram diagram = buildMermaidDiagram(code, MermaidStyle::dark(), QSizeF(960, 540));
        paintFitted(diagram, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_FlowchartParseLayoutPaintCold)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_FlowchartParseLayoutPaintReadableCold(benchmark::State &state) {
    const QString code = benchFlowchart(int(state.range(0)));
    QImage frame(800, 450, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        MermaidPainter::clearSharedTextLayouts();
        state.ResumeTiming();
        const MermaidRenderedDiagram diagram = buildMermaidDiagram(code, MermaidStyle::dark(), QSizeF(960, 540));
        paintReadable(diagram, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_FlowchartParseLayoutPaintReadableCold)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Warm: the labels were shaped by an earlier render (a re-render after an edit, or the
// preview's view building what the code block sized).
void BM_FlowchartParseLayoutPaint(benchmark::State &state) {
    const QString code = benchFlowchart(int(state.range(0)));
    QImage frame(800, 450, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const MermaidRenderedDiagram diagram = buildMermaidDiagram(code, MermaidStyle::dark(), QSizeF(960, 540));
        paintFitted(diagram, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_FlowchartParseLayoutPaint)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_FlowchartParse(benchmark::State &state) {
    const QString code = benchFlowchart(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MermaidParser::parseWithData(code));
}
BENCHMARK(BM_FlowchartParse)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_FlowchartLayout(benchmark::State &state) {
    const auto parsed = MermaidParser::parseWithData(benchFlowchart(int(state.range(0))));
    for (auto _ : state) {
        MermaidDiagramData data = parsed->data;
        DagreLayout layout;
        benchmark::DoNotOptimize(layout.computeLayout(data, *MermaidStyle::dark(), QSizeF(960, 540)));
    }
}
BENCHMARK(BM_FlowchartLayout)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_FlowchartPaintOnly(benchmark::State &state) {
    const MermaidRenderedDiagram diagram =
        buildMermaidDiagram(benchFlowchart(int(state.range(0))), MermaidStyle::dark(), QSizeF(960, 540));
    QImage frame(800, 450, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        paintFitted(diagram, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["fitScale"] = fitScale(diagram, frame);
    state.counters["contentWidth"] = diagram.contentSize().width();
    state.counters["contentHeight"] = diagram.contentSize().height();
}
BENCHMARK(BM_FlowchartPaintOnly)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Subgraphs nested `levels` deep, one node in each (4,000 levels: about 100 KB of source).
QString nestedSubgraphFlowchart(int levels) {
    QStringList lines{QStringLiteral("flowchart TD")};
    for (int i = 0; i < levels; ++i) {
        lines.append(QStringLiteral("subgraph s%1").arg(i));
        lines.append(QStringLiteral("n%1").arg(i));
    }
    for (int i = 0; i < levels; ++i)
        lines.append(QStringLiteral("end"));
    return lines.join(u'\n');
}

void BM_NestedSubgraphsParse(benchmark::State &state) {
    const QString code = nestedSubgraphFlowchart(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MermaidParser::parseWithData(code));
}
BENCHMARK(BM_NestedSubgraphsParse)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Parse, layout and painted bounds: what a render builds before anything is shown.
void BM_NestedSubgraphsBuild(benchmark::State &state) {
    const QString code = nestedSubgraphFlowchart(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(buildMermaidDiagram(code, MermaidStyle::dark(), QSizeF(960, 540)));
}
BENCHMARK(BM_NestedSubgraphsBuild)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QGuiApplication>(argc, argv); }
