// Diagram engine benchmarks: flowcharts of 100 and 1,000 nodes parsed, laid out and
// painted into a preview frame, and each step alone; subgraphs nested thousands deep; every
// other kind at about 100 and 1,000 elements, and inputs that once overflowed or hung.
#include "mermaid/layout/dagre_layout.h"
#include "mermaid/mermaid_render.h"
#include "mermaid/painter/chart_painter.h"
#include "mermaid/painter/mermaid_painter.h"
#include "mermaid/parser/mermaid_parser.h"
#include "testsupport/bench_main.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QDate>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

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
// Parse, layout and paint fitted into the preview frame, with no label shaped before.
void renderColdFitted(benchmark::State &state, const QString &code) {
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

void BM_FlowchartParseLayoutPaintCold(benchmark::State &state) { renderColdFitted(state, benchFlowchart(int(state.range(0)))); }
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

// The code of a kind at about n elements (n is 100 or 1,000).
QString kindCode(const QString &kind, int n) {
    QStringList lines;
    const bool large = n >= 1000;
    if (kind == QLatin1String("sequence")) {
        // 10 participants with 100 messages, or 100 with 1,000.
        const int people = large ? 100 : 10;
        lines << QStringLiteral("sequenceDiagram");
        for (int i = 0; i < people; ++i)
            lines << (i % 3 ? QStringLiteral("participant P%1 as 参与者%1").arg(i) : QStringLiteral("actor P%1").arg(i));
        for (int i = 0; i < n; ++i)
            lines << QStringLiteral("P%1%2P%3: 消息 %4").arg(i % people).arg(i % 2 ? QStringLiteral("->>") : QStringLiteral("-->>"))
                         .arg((i * 7 + 1) % people).arg(i);
    } else if (kind == QLatin1String("gantt")) {
        // n tasks spread over three years in sections of 20.
        lines << QStringLiteral("gantt") << QStringLiteral("dateFormat YYYY-MM-DD") << QStringLiteral("title 三年计划");
        for (int i = 0; i < n; ++i) {
            if (i % 20 == 0)
                lines << QStringLiteral("section 阶段 %1").arg(i / 20);
            const QDate start = QDate(2024, 1, 1).addDays(i * 1095 / n);
            lines << QStringLiteral("任务 %1 : %2t%1, %3, %4d").arg(i).arg(i % 5 == 0 ? QStringLiteral("crit, ") : QString())
                         .arg(start.toString(Qt::ISODate)).arg(3 + i % 20);
        }
    } else if (kind == QLatin1String("timeline")) {
        lines << QStringLiteral("timeline") << QStringLiteral("title 历史");
        const int periods = large ? 100 : 20;
        for (int i = 0; i < n; ++i)
            lines << (i % (n / periods) == 0 ? QStringLiteral("%1 : 事件 %2").arg(1900 + i / (n / periods)).arg(i)
                                             : QStringLiteral(": 事件 %1 with a few more words").arg(i));
    } else if (kind == QLatin1String("mindmap")) {
        // 100 nodes, or 2,000, four levels deep.
        const int count = large ? 2000 : 100;
        lines << QStringLiteral("mindmap") << QStringLiteral("  root((中心主题))");
        for (int i = 1; i < count; ++i) {
            const int depth = 1 + i % 4;
            lines << QString(2 + depth * 2, u' ') + (i % 3 ? QStringLiteral("分支 %1").arg(i) : QStringLiteral("Branch %1 idea").arg(i));
        }
    } else if (kind == QLatin1String("kanban")) {
        // 5 columns of 20 cards, or 20 of 100.
        const int columns = large ? 20 : 5;
        const int cards = large ? 100 : 20;
        lines << QStringLiteral("kanban");
        for (int c = 0; c < columns; ++c) {
            lines << QStringLiteral("c%1[第 %1 列] wip:%2").arg(c).arg(cards / 2);
            for (int t = 0; t < cards; ++t)
                lines << QStringLiteral("    t%1_%2[卡片 %2 的文字] @{ assigned: 'User %3', ticket: MC-%2, priority: 'High' }")
                             .arg(c).arg(t).arg(t % 7);
        }
    } else if (kind == QLatin1String("pie")) {
        lines << QStringLiteral("pie showData") << QStringLiteral("title 分布");
        for (int i = 0; i < (large ? 100 : 10); ++i)
            lines << QStringLiteral("\"项目 %1\" : %2").arg(i).arg(1 + i % 17);
    } else if (kind == QLatin1String("radar")) {
        const int axes = large ? 100 : 10;
        QStringList names;
        for (int i = 0; i < axes; ++i)
            names << QStringLiteral("维度%1").arg(i);
        lines << QStringLiteral("radar-beta") << QStringLiteral("axis ") + names.join(QStringLiteral(", "));
        for (int c = 0; c < 10; ++c) {
            QStringList values;
            for (int i = 0; i < axes; ++i)
                values << QString::number((i * 7 + c * 3) % 10);
            lines << QStringLiteral("curve k%1{%2}").arg(c).arg(values.join(QStringLiteral(", ")));
        }
    } else if (kind == QLatin1String("xy")) {
        // 100 points, or 10,000 over one line and one bar series.
        const int points = large ? 5000 : 50;
        QStringList values;
        for (int i = 0; i < points; ++i)
            values << QString::number((i * 37) % 1000);
        lines << QStringLiteral("xychart-beta") << QStringLiteral("y-axis 0 --> 1000");
        lines << QStringLiteral("bar [") + values.join(QStringLiteral(", ")) + u']';
        lines << QStringLiteral("line [") + values.join(QStringLiteral(", ")) + u']';
    }
    return lines.join(u'\n');
}

const char *const kKinds[] = {"sequence", "gantt", "timeline", "mindmap", "kanban", "pie", "radar", "xy"};

// Cold, as the first render of a diagram; the draw list's size and its ops by tag
// (ZORV_BENCH_TAGS=1) are reported.
void BM_KindParseLayoutPaintCold(benchmark::State &state) {
    const QString kind = QLatin1String(kKinds[state.range(0)]);
    const QString code = kindCode(kind, int(state.range(1)));
    renderColdFitted(state, code);
    const MermaidRenderedDiagram diagram = buildMermaidDiagram(code, MermaidStyle::dark(), QSizeF(960, 540));
    if (const auto *chart = dynamic_cast<const ChartPainter *>(diagram.painter.get())) {
        state.counters["ops"] = double(chart->drawList().ops().size());
        std::map<QString, int> tags;
        for (const MermaidDrawOp &op : chart->drawList().ops())
            ++tags[op.tag];
        if (qEnvironmentVariableIsSet("ZORV_BENCH_TAGS"))
            for (const auto &[tag, n] : tags)
                std::fprintf(stderr, "%s %s %d\n", qPrintable(kind), qPrintable(tag), n);
    }
    state.counters["contentWidth"] = diagram.contentSize().width();
    state.counters["contentHeight"] = diagram.contentSize().height();
    state.SetLabel(kind.toStdString());
}
BENCHMARK(BM_KindParseLayoutPaintCold)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {100, 1000}})
    ->Unit(benchmark::kMillisecond);

// Inputs that overflowed, hung or went quadratic before: each built and painted, or refused.
QString faultCode(int which) {
    switch (which) {
    case 0:
        return QStringLiteral("gantt\nTask : 9999999999d");
    case 1:
        return QStringLiteral("gantt\ndateFormat YYYY-MM-DD\nLong : a1, 2024-01-01, 9999-12-31\nShort : 2024-02-01, 3d");
    case 2:
        return QStringLiteral("radar-beta\naxis A, B, C, D\ncurve k{1, 2, 3, 4}\nticks 2000000000");
    case 3:
        return QStringLiteral("pie\nBig : ") + QString(400, u'9') + QStringLiteral("\nSmall : 1");
    default: {
        QString code = QStringLiteral("mindmap\n  中心\n");
        for (int i = 0; i < 5000; ++i)
            code += QStringLiteral("    分支\n");
        return code;
    }
    }
}

void BM_FaultInputs(benchmark::State &state) {
    const QString code = faultCode(int(state.range(0)));
    QImage frame(800, 450, QImage::Format_ARGB32_Premultiplied);
    static const char *const names[] = {"gantt 9999999999d", "gantt to 9999-12-31", "radar ticks 2e9", "pie 400 digits",
                                        "mindmap 5000 x node"};
    for (auto _ : state) {
        try {
            const MermaidRenderedDiagram diagram = buildMermaidDiagram(code, MermaidStyle::dark(), QSizeF(960, 540));
            paintFitted(diagram, frame);
        } catch (const MermaidFormatError &) {
            // refused, as the first input must be
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_FaultInputs)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Large inputs of the kinds that index their items: n gantt tasks each `after` the one
// before, and a pie of n slices; built (parsed, laid out, drawn into a list) at 4,000 and
// 16,000, with the time per item as a counter, so growth beyond linear shows.
QString linearKindCode(int kind, int n) {
    QStringList lines;
    if (kind == 0) {
        lines << QStringLiteral("gantt") << QStringLiteral("dateFormat YYYY-MM-DD");
        lines << QStringLiteral("任务 0 : t0, 2024-01-01, 1d");
        for (int i = 1; i < n; ++i)
            lines << QStringLiteral("任务 %1 : t%1, after t%2, 1d").arg(i).arg(i - 1);
    } else {
        lines << QStringLiteral("pie showData");
        for (int i = 0; i < n; ++i)
            lines << QStringLiteral("\"项目 %1\" : %2").arg(i).arg(1 + i % 17);
    }
    return lines.join(u'\n');
}

void BM_LinearKindsBuild(benchmark::State &state) {
    const int n = int(state.range(1));
    const QString code = linearKindCode(int(state.range(0)), n);
    renderColdFitted(state, code);
    state.counters["us_per_item"] = benchmark::Counter(double(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                              benchmark::Counter::kInvert);
    state.SetLabel(state.range(0) == 0 ? "gantt after chain" : "pie slices");
}
BENCHMARK(BM_LinearKindsBuild)->ArgsProduct({{0, 1}, {4000, 16000}})->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QGuiApplication>(argc, argv); }
