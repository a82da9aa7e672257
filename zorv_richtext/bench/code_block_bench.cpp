// Code blocks: a keystroke in a 2,000-line code block from the input method event to the end of
// the paint; a caret move in it (the kept tokens: no highlighting again); highlighting 50,000
// code units (the lexer and the token walk; the styled span after a character typed at its end).
#include "editor_bench_fixture.h"
#include "richtext_fixtures.h"
#include "testsupport/bench_main.h"
#include "widgets/code/code_syntax_highlighter.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/highlight/code_highlighter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Lines of a small C++ program, repeated: keywords, types, strings, numbers and comments.
QString codeBenchSource(int lines) {
    static const char *pattern[] = {
        "int add(int a, int b) {",   "    // sum of two numbers",  "    return a + b * 2;",
        "}",                         "auto s = \"text\"; // note", "for (int i = 0; i < 9; ++i)",
        "    total += values[i];",   "struct Point { double x; };",
    };
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out << QString::fromLatin1(pattern[i % 8]);
    return out.join(u'\n');
}

struct CodeBench : ShownEditorBench {
    explicit CodeBench(int lines)
        : ShownEditorBench({para("p", "before"), CodeBlockNode::create("code", {codeBenchSource(lines), "cpp"})}) {}
    void caretInCode(int offset) {
        controller.setSelection(DocumentSelection::collapsed(DocumentPosition::code("code", 1, offset)));
    }
};

void BM_KeystrokeInCodeBlock(benchmark::State &state) {
    CodeBench bench(int(state.range(0)));
    double worst = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Type near the top, where the visible lines are.
        bench.caretInCode(3 + (i++ % 40));
        bench.settle();
        state.ResumeTiming();
        worst = std::max(worst, bench.typeAndPaint());
    }
    state.counters["worst_ms"] = worst;
    state.counters["code_units"] = double(bench.controller.document()->block(1)->plainText().size());
}
BENCHMARK(BM_KeystrokeInCodeBlock)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_CaretMoveInCodeBlock(benchmark::State &state) {
    CodeBench bench(int(state.range(0)));
    const int runsBefore = codeHighlightRuns();
    int i = 0;
    for (auto _ : state) {
        bench.caretInCode(5 + (i++ % 200));
        bench.editor->flushFrames();
    }
    state.counters["highlight_runs"] = double(codeHighlightRuns() - runsBefore);
}
BENCHMARK(BM_CaretMoveInCodeBlock)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_HighlightCode(benchmark::State &state) {
    QString code = codeBenchSource(4000).left(int(state.range(0)));
    for (auto _ : state) {
        const std::optional<highlight::HighlightNodes> nodes = highlight::CodeHighlighter::shared().parse(code, "cpp");
        benchmark::DoNotOptimize(flattenHighlightNodes(*nodes));
    }
    state.counters["code_units"] = double(code.size());
}
BENCHMARK(BM_HighlightCode)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_HighlightCodeSpan(benchmark::State &state) {
    const QString base = codeBenchSource(4000).left(int(state.range(0)) - 1);
    TextStyleSpec style;
    style.fontSize = 13.5;
    style.height = 1.6;
    int i = 0;
    for (auto _ : state) {
        // A new text each time: a character typed at the end, so the code is lexed again from
        // its last line and the rest of the span is kept.
        const QString code = base + QChar(u'a' + (i++ % 26));
        benchmark::DoNotOptimize(codeSpan(code, "cpp", style, std::nullopt));
    }
}
BENCHMARK(BM_HighlightCodeSpan)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
