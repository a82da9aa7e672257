// Lexing a large pasted page: parse (gumbo), lex into the styled tree, and map inline styles.
#include "testsupport/bench_main.h"
#include "zorv_html/css_parser.h"
#include "zorv_html/html_document.h"
#include "zorv_html/html_parser.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <QFile>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

using namespace zorv::html;

namespace {

// A page like one copied from a web article or a word processor: paragraphs with inline
// styles and formatting, lists, tables, links, images and comments.
QByteArray pastedPage(qsizetype targetBytes)
{
    // The head and the `copyid` body are written once; the blocks below go inside this body, and
    // the closing tags are added after the loop.
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>p{margin:0}</style></head>"
                      "<body copyid=\"bench\">\n";
    int block = 0;
    // The size is tested before each whole block, so the last block is never cut: the page ends at
    // or a little past `targetBytes`. A target of 0 gives just the empty shell.
    while (html.size() < targetBytes) {
        // The running number goes into the class, ids and URLs, so blocks differ: the first has
        // `s0`, `d0` and `img0`, the second `s1`, `d1` and `img1`.
        const QByteArray n = QByteArray::number(block++);
        html += "<div class=\"section s" + n + "\" id=\"d" + n + "\"><h2 style=\"font-size:18pt;color:#333\">Heading "
            + n + "</h2>\n";
        html += "<p class=\"MsoNormal\" style=\"margin:0cm 0cm 8pt;line-height:150%;font-family:'Times New Roman',serif;"
                "mso-list:l0 level1 lfo1\">Some <b>bold</b>, <i>italic</i> and <span style=\"color:rgb(200, 30, 30);"
                "text-decoration:underline dotted\">coloured</span> text with a <a href=\"https://example.org/"
            + n + "\">link</a> &amp; an entity.<br>Second line <code>code()</code>.</p>\n";
        html += "<ul><li style=\"list-style:square inside\">one</li><li>two <sup>2</sup></li><li>three</li></ul>\n";
        html += "<table style=\"border:1px solid #ccc\"><tbody><tr><th class=\"h\">A</th><th>B</th></tr>"
                "<tr><td style=\"padding:4px 8px;text-align:center\">1</td><td>2</td></tr></tbody></table>\n";
        html += "<p><img id=\"img" + n + "\" src=\"https://example.org/i/" + n
            + ".png\" width=\"100\"><!-- comment --><font color=\"navy\" size=\"+1\">old</font></p></div>\n";
    }
    html += "</body></html>";
    return html;
}

// Built on the first call and kept for the whole process, so the cases that use it share one text
// of about 5 MB and the returned reference stays valid.
const QByteArray& page()
{
    static const QByteArray html = pastedPage(5 * 1024 * 1024);
    return html;
}

// Counts the root too, so a root with two childless children gives 3. The explicit stack keeps the
// depth of the tree off the call stack.
size_t countNodes(const StyledElement& root)
{
    size_t count = 0;
    std::vector<const StyledElement*> pending{&root};
    while (!pending.empty()) {
        const StyledElement* element = pending.back();
        pending.pop_back();
        ++count;
        for (const auto& child : element->children)
            pending.push_back(child.get());
    }
    return count;
}

double heapMegabytes()
{
    // `uordblks` is the bytes in use in malloc's arenas. Blocks that malloc takes straight from
    // mmap are counted in another field, so differences of this figure leave them out.
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

double peakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives `ru_maxrss` in kilobytes. It is a high-water mark, so freeing memory does not
    // lower it.
    return double(usage.ru_maxrss) / 1024.0;
}

// Peak resident memory of one case: the high-water mark is reset when the case starts, so
// each case reports its own peak (run one case per process for figures to compare).
struct PeakMemory {
    double startMegabytes = 0;

    // Reads one kilobyte figure from the process status. `key` must include the colon: for
    // "VmRSS:" a line "VmRSS:   204800 kB" is cut to "204800 kB", then to "204800", and gives 200.
    // An unreadable file or an absent key gives 0.
    static double statusMegabytes(const char* key)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(key))
                return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
        return 0;
    }
    void reset()
    {
        // Hands free heap pages back to the system first. Otherwise pages left from earlier work
        // would count in the starting figure, and a case that reuses them would show too little
        // growth.
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        // Writing 5 to `clear_refs` makes the kernel set VmHWM back to the current resident size.
        // The byte has reached the kernel when reset() returns, as destroying `clear` flushes and
        // closes it. If the file can't be opened, the old peak stays.
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        startMegabytes = statusMegabytes("VmRSS:");
    }
    // Growth of the peak over the resident memory at reset.
    double growthMegabytes() const { return statusMegabytes("VmHWM:") - startMegabytes; }
};

void BM_ParseDocument(benchmark::State& state)
{
    const QByteArray& html = page();
    double documentMegabytes = 0;
    for (auto _ : state) {
        const double before = heapMegabytes();
        auto document = HtmlDocument::parse(html);
        // Must be read while `document` is alive. The document is freed at the end of each
        // iteration, so the time includes its teardown, and the counter shows the last iteration's
        // figure.
        documentMegabytes = heapMegabytes() - before;
        benchmark::DoNotOptimize(document.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * html.size());
    state.counters["dom_MB"] = documentMegabytes;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);

void BM_LexDomTree(benchmark::State& state)
{
    // Parsed once outside the loop, so the timed part is lexing alone.
    const auto document = HtmlDocument::parse(page());
    size_t nodes = 0;
    double treeMegabytes = 0;
    // The first lex of the process also pays for faulting in fresh heap pages; report it apart.
    QElapsedTimer cold;
    cold.start();
    // The returned tree is a temporary destroyed at the end of this statement, so `cold_ms` covers
    // building and freeing it.
    HtmlParser::lexDomTree(document, {}, HtmlParser::allTags(), TextStyle{});
    state.counters["cold_ms"] = double(cold.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
        const double before = heapMegabytes();
        auto root = HtmlParser::lexDomTree(document, {}, HtmlParser::allTags(), TextStyle{});
        treeMegabytes = heapMegabytes() - before;
        // Counting the nodes is kept out of the measured time. The clock runs again before `root`
        // goes out of scope, so freeing the tree is timed.
        state.PauseTiming();
        nodes = countNodes(*root);
        state.ResumeTiming();
    }
    state.counters["nodes"] = double(nodes);
    // `kIsRate` divides the value by the elapsed time, so it needs the total over all iterations:
    // nodes of one tree times the iterations.
    state.counters["nodes_per_s"] = benchmark::Counter(double(nodes) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    state.counters["tree_MB"] = treeMegabytes;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_LexDomTree)->Unit(benchmark::kMillisecond);

// What the paste does end to end: parse, lex, and merge every node's inline style.
void BM_PastePage(benchmark::State& state)
{
    const QByteArray& html = page();
    size_t nodes = 0;
    PeakMemory peak;
    // Comes after page(), so the source text is part of the starting memory and not of the growth.
    peak.reset();
    for (auto _ : state) {
        auto document = HtmlDocument::parse(html);
        auto root = HtmlParser::lexDomTree(document, {}, HtmlParser::allTags(), TextStyle{});
        nodes = 0;
        // The stack holds plain pointers; `root` owns the tree and outlives the walk.
        std::vector<StyledElement*> pending{root.get()};
        while (!pending.empty()) {
            StyledElement* element = pending.back();
            pending.pop_back();
            ++nodes;
            // Some nodes carry no DOM element, table sections for example, and so have no
            // attribute to read.
            if (!element->node.isNull()) {
                const QString style = element->node.attribute(QStringLiteral("style"));
                // A null string means the attribute is absent; an empty `style=""` is not null and
                // still goes to the CSS mapping.
                if (!style.isNull()) {
                    // A malformed text yields no style and the node keeps its own. Otherwise the
                    // fields set inline win over the tag's defaults, and the node is given another
                    // record, since style records are shared and must not be changed in place.
                    if (const auto inline_ = inlineCssToStyle(style))
                        element->style = element->style->merge(*inline_);
                }
            }
            for (const auto& child : element->children)
                pending.push_back(child.get());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * html.size());
    state.counters["nodes_per_s"] = benchmark::Counter(double(nodes) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    const double inputMegabytes = double(html.size()) / (1024.0 * 1024.0);
    state.counters["input_MB"] = inputMegabytes;
    // The trees are already freed here, but VmHWM keeps the highest value reached since reset().
    state.counters["peak_growth_MB"] = peak.growthMegabytes();
    state.counters["peak_MB_per_input_MB"] = peak.growthMegabytes() / inputMegabytes;
}
BENCHMARK(BM_PastePage)->Unit(benchmark::kMillisecond);

// One huge "style" attribute of about 15 MB, in three shapes: many short declarations, one
// declaration with a very long list of terms, and an embedded image in a data URL.
QString hugeStyle(int shape)
{
    const qsizetype target = 15 * 1024 * 1024;
    QString text;
    // The longest repeated piece is the 65 characters of shape 0. An append starts at `target - 1`
    // at the latest and so ends at `target + 64` at most, which means the text never outgrows this
    // reservation.
    text.reserve(target + 64);
    switch (shape) {
    case 0:
        while (text.size() < target)
            text += QStringLiteral("color:#333;font-size:12pt;margin:0 0 8pt;mso-list:l0 level1 lfo1;");
        break;
    case 1:
        text += QStringLiteral("margin:");
        // Each pass adds 16 characters with four terms, so the single declaration ends up with
        // 983040 passes and about 3.9 million terms.
        while (text.size() < target)
            text += QStringLiteral(" 1px 2px 3px 4px");
        break;
    default:
        text += QStringLiteral("color:red;background-image:url(data:image/png;base64,");
        while (text.size() < target)
            text += QStringLiteral("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk");
        // Closes the `url(` opened before the loop, so the value is complete however many chunks
        // went in.
        text += QStringLiteral(")");
        break;
    }
    return text;
}

void BM_HugeStyleAttribute(benchmark::State& state)
{
    const QString text = hugeStyle(int(state.range(0)));
    // The UTF-8 copy is a temporary, gone before reset(), so it does not show in the growth. The
    // text is plain ASCII, hence one byte per character here against two in the QString.
    const double inputMegabytes = double(text.toUtf8().size()) / (1024.0 * 1024.0);
    PeakMemory peak;
    peak.reset();
    for (auto _ : state)
        benchmark::DoNotOptimize(inlineCssToStyle(text));
    state.counters["input_MB"] = inputMegabytes;
    state.counters["peak_growth_MB"] = peak.growthMegabytes();
    state.counters["peak_MB_per_input_MB"] = peak.growthMegabytes() / inputMegabytes;
}
// One fixed iteration per shape, so each reported peak comes from a single mapping of the text.
BENCHMARK(BM_HugeStyleAttribute)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// Deeply nested markup: parse, lex and tear down. Arguments: 0 for <span>, 1 for <div>; the depth.
void BM_DeepNesting(benchmark::State& state)
{
    const char* tag = state.range(0) == 0 ? "span" : "div";
    const int depth = int(state.range(1));
    QByteArray html;
    // The tags are never closed; the parser has to close them at the end of input. A depth of
    // 20000 with `<span>` makes 120003 bytes, "end" included.
    for (int i = 0; i < depth; ++i)
        html += QByteArray("<") + tag + ">";
    html += "end";
    for (auto _ : state) {
        auto document = HtmlDocument::parse(html);
        auto root = HtmlParser::lexDomTree(document, {}, HtmlParser::allTags(), TextStyle{});
        benchmark::DoNotOptimize(root.get());
    }
    state.counters["input_MB"] = double(html.size()) / (1024.0 * 1024.0);
}
// All depths are far above `HtmlDocument::maxNestingDepth` (512), so most start tags are left out
// of the tree and their content joins the enclosing element.
BENCHMARK(BM_DeepNesting)
    ->Args({0, 20000})
    ->Args({1, 20000})
    ->Args({1, 40000})
    ->Args({0, 400000})
    ->Args({1, 400000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A clipboard-sized paste (about 2 KB): the cost of the guard around the parser, and of a page the
// parser gives up on (argument 1), whose failed assertion is contained and becomes the parse error.
void BM_SmallPaste(benchmark::State& state)
{
    QByteArray html;
    while (html.size() < 2048)
        html += "<p>Some <b>bold</b> and <a href=\"https://example.org/\">linked</a> text.</p><ul><li>one<li>two</ul>";
    if (state.range(0) == 1)
        html += "<table><math><select><mi>t<select><td><font>";
    // The parser prints each failed assertion; keep the report readable.
    const int savedError = dup(STDERR_FILENO);
    // Everything written to standard error during the loop is dropped; `savedError` keeps the real
    // stream reachable.
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDERR_FILENO);
    size_t failed = 0;
    for (auto _ : state) {
        try {
            auto document = HtmlDocument::parse(html);
            benchmark::DoNotOptimize(document.get());
        } catch (const HtmlParseError&) {
            ++failed;
        }
    }
    // The stream must be restored before `savedError` is closed, as that descriptor is the only
    // one kept here for it.
    dup2(savedError, STDERR_FILENO);
    close(devNull);
    close(savedError);
    // The share of iterations that ended in the parse error: 0 when none did, 1 when each did.
    state.counters["failed"] = double(failed) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * html.size());
}
BENCHMARK(BM_SmallPaste)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_InlineCss(benchmark::State& state)
{
    const QString text = QStringLiteral(
        "margin:0cm 0cm 8pt;line-height:150%;font-family:'Times New Roman',serif;color:rgb(200, 30, 30);"
        "text-decoration:underline dotted;border-left:2px solid #ccc;mso-list:l0 level1 lfo1");
    for (auto _ : state)
        benchmark::DoNotOptimize(inlineCssToStyle(text));
    // One item is one whole attribute text of seven declarations, so the rate is in attributes,
    // not declarations.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InlineCss);

}  // namespace

// The BENCHMARK lines register their cases during static initialization, so they are in place
// before main runs.
int main(int argc, char **argv) { return zorv::test::runPlainBenchmarks(argc, argv); }
