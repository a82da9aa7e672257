// The code-symbols tool on large sources: a 50,000-line file of each language
// parsed as the worker parses it, a header whose 50,000 prototypes all sit in one
// extern "C" block (each prototype's block end lies past the file's end), and the
// time a call holds the calling thread before it waits for the worker.
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/code_symbols_tool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

// Sets both the minimum length of the language sources and the number of prototypes in the extern
// "C" header.
constexpr int kLines = 50000;

// Blocks of a language repeated up to kLines lines; %1 numbers the names.
QString repeatedSource(const QString &block) {
    // The newlines in the block give its length. A block needs at least one: with none, the
    // product in the loop condition stays 0 and the loop never ends.
    const int blockLines = int(block.count(QLatin1Char('\n')));
    QString out;
    // Only whole blocks are added, so the result can pass kLines a little. The 15-line Dart block
    // is repeated 3,334 times for 50,010 lines, while the 4-line Kotlin block gives exactly
    // 50,000. Each copy has every %1 replaced by its own number, which keeps the names distinct.
    for (int i = 0; i * blockLines < kLines; ++i)
        out += QString(block).replace(QStringLiteral("%1"), QString::number(i));
    return out;
}

// A source of the language of the file name's ending.
QString benchSource(const QString &fileName) {
    // Takes what follows the last dot, so "Big.java" gives "java". Without a dot lastIndexOf
    // returns -1 and the whole name is compared. The comparison is case-sensitive.
    const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1);
    // The string 'a { b' holds an opening brace with no partner, and the parameters of paint run
    // over two lines. Counting braces inside strings would put the end of the class in the wrong
    // place.
    if (name == QLatin1String("dart"))
        return repeatedSource(QStringLiteral("import 'package:a/b%1.dart';\n/// A shape.\nabstract class Shape%1 extends Base {\n"
                                             "  final int size = 3; // cached\n  int get area => size * 2;\n"
                                             "  Shape%1.named(int v) : size = v;\n  void paint(Canvas c,\n      Paint p) {\n"
                                             "    final s = 'a { b';\n    if (c.ok) {\n      c.draw(s);\n    }\n  }\n}\n"
                                             "void main%1() => run();\n"));
    // No braces here: the ends of the class and its functions follow from indentation alone, with
    // a blank line inside the class that must not end it.
    if (name == QLatin1String("py"))
        return repeatedSource(QStringLiteral("import os\nMAX_%1 = 10\n\n@dataclass\nclass Item%1:\n    \"\"\"An item.\"\"\"\n"
                                             "    @property\n    def name(self):\n        return self._n\n\n"
                                             "    def run(self, x):\n        if x:\n            return 1\n        return 2\n\n"
                                             "async def load%1():\n    pass\n"));
    if (name == QLatin1String("java"))
        return repeatedSource(QStringLiteral("import java.util.List;\n/** A service. */\npublic class Service%1 {\n"
                                             "    private final int count = 0; // counter\n    public Service%1(int c) {\n"
                                             "        this.count = c;\n    }\n    public String getName() {\n"
                                             "        return \"{\" + name;\n    }\n    void run() {\n        helper(1);\n    }\n}\n"));
    // The opening brace sits in a comment and the closing one in a string, so neither counts as
    // structure. The block also has a method declared in the class and defined outside it, and a
    // prototype split over two lines.
    if (name == QLatin1String("cpp"))
        return repeatedSource(QStringLiteral("#include <vector>\n#define MAX%1(a) (a)\nnamespace n%1 {\nclass Widget%1 : public Base {\n"
                                             "public:\n    virtual int area() const;\n};\n}\nint Widget%1::area() const {\n"
                                             "    /* { */ return \"}\"[0];\n}\nstatic const int kLimit%1 = 10;\n"
                                             "int compute%1(int a,\n              int b);\n"));
    if (name == QLatin1String("go"))
        return repeatedSource(QStringLiteral("import \"fmt\"\n// Server serves.\ntype Server%1 struct {\n\tname string\n}\n"
                                             "var count%1 int\nconst (\n\tA%1 = iota\n)\nfunc (s *Server%1) Start() error {\n"
                                             "\tif s.name == \"{\" {\n\t\treturn nil\n\t}\n\treturn nil\n}\nfunc run%1() {\n}\n"));
    // The lone brace is inside a template literal here, so backticks have to be treated as quotes
    // too.
    if (name == QLatin1String("ts"))
        return repeatedSource(QStringLiteral("import { a } from './a%1';\nexport interface Props%1 {\n  name: string;\n}\n"
                                             "type ID%1 = string;\n@Component()\nexport class View%1 extends Base {\n"
                                             "  render() {\n    return `{`;\n  }\n}\nexport const handler%1 = async (e) => {\n};\n"
                                             "let count%1: number = 0;\nfunction walk%1(node) {\n}\n"));
    // Besides the brace in a string, the lifetime 'a starts with a quote that is never closed, so
    // it can't be read as the start of a character literal.
    if (name == QLatin1String("rs"))
        return repeatedSource(QStringLiteral("use std::fmt;\n/// A point.\npub struct Point%1 {\n    x: f64,\n}\n"
                                             "impl Point%1 {\n    pub fn new(x: f64) -> Self {\n        let s = \"{\";\n"
                                             "        Self { x }\n    }\n}\nimpl<'a> Display for Point%1 {\n"
                                             "    fn fmt(&self, f: &'a mut F) -> R {\n        Ok(())\n    }\n}\nconst MAX%1: usize = 10;\n"));
    // Any other ending gets this Kotlin block; "big.kt" is the name that reaches it below.
    return repeatedSource(QStringLiteral("import kotlin.math\ndata class User%1(val n: String)\nfun run%1() {\n}\n"));
}

void BM_ParseFiftyThousandLines(benchmark::State &state, const char *fileName) {
    const QString path = QString::fromLatin1(fileName);
    // The source is built before the loop, and the same file name goes to the parser, so text and
    // language match.
    const QString text = benchSource(path);
    std::size_t symbols = 0;
    for (auto _ : state) {
        // Calls the parser directly on text in memory, so neither file reading nor a thread switch
        // is in the timing.
        const QList<CodeSymbol> list = CodeSymbolsTool::parseSymbols(path, text, std::nullopt, QStringLiteral("all"));
        symbols = std::size_t(list.size());
        benchmark::DoNotOptimize(list);
    }
    // Reports the real line count, which differs between languages because only whole blocks are
    // repeated.
    state.counters["lines"] = double(text.count(QLatin1Char('\n')));
    state.counters["symbols"] = double(symbols);
}
// The second argument becomes part of the benchmark's name in the report; the third is passed on
// as fileName.
BENCHMARK_CAPTURE(BM_ParseFiftyThousandLines, dart, "big.dart")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseFiftyThousandLines, python, "big.py")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseFiftyThousandLines, java, "Big.java")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseFiftyThousandLines, cpp, "big.cpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseFiftyThousandLines, go, "big.go")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseFiftyThousandLines, typescript, "big.ts")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseFiftyThousandLines, rust, "big.rs")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseFiftyThousandLines, generic, "big.kt")->Unit(benchmark::kMillisecond);

QString externHeader() {
    // The block opens on the second line and closes after the last prototype, so with kLines at
    // 50,000 the header has 50,003 lines.
    QString out = QStringLiteral("#pragma once\nextern \"C\" {\n");
    for (int i = 0; i < kLines; ++i)
        out += QStringLiteral("int zv_call_%1(const char *name, int flags);\n").arg(i);
    out += QStringLiteral("}\n");
    return out;
}

void BM_ExternCHeader(benchmark::State &state) {
    const QString text = externHeader();
    std::size_t symbols = 0;
    for (auto _ : state) {
        const QList<CodeSymbol> list = CodeSymbolsTool::parseSymbols(QStringLiteral("api.h"), text, std::nullopt, QStringLiteral("all"));
        symbols = std::size_t(list.size());
        benchmark::DoNotOptimize(list);
    }
    state.counters["symbols"] = double(symbols);
}
BENCHMARK(BM_ExternCHeader)->Unit(benchmark::kMillisecond);

// The calling thread's share of a call on the extern "C" header: from execute until
// the call waits for its worker (reading and parsing run there).
void BM_ExecuteHoldsTheCaller(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("api.h"));
    {
        // The inner scope closes the file, and so flushes it, before the tool reads it. With the
        // file still open, the last buffered part could be absent from disk.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(externHeader().toUtf8());
    }
    CodeSymbolsTool tool;
    double worstMs = 0;
    for (auto _ : state) {
        Json args = Json::object();
        args["path"] = path;
        args["symbol_type"] = "class";
        QElapsedTimer held;
        // Started after the arguments are built, so that only execute() itself is measured.
        held.start();
        auto task = tool.execute(args);
        // Read as soon as execute() hands back its task and before the task is run to its end, so
        // the worker's share stays out of the figure.
        const double ms = double(held.nsecsElapsed()) / 1e6;
        // Keeps the slowest call, because an average over 20 iterations would hide a single long
        // stall.
        worstMs = std::max(worstMs, ms);
        // The library expects seconds: 0.25 ms is passed as 0.00025. UseManualTime below makes
        // this the reported time.
        state.SetIterationTime(ms / 1000.0);
        state.PauseTiming();
        // The task is finished inside the iteration, so no worker is still parsing when the next
        // call is measured.
        const tool::ToolResult result = zorv::test::run(std::move(task));
        benchmark::DoNotOptimize(result);
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_ExecuteHoldsTheCaller)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
