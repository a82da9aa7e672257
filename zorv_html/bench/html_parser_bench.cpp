// Lexing a large pasted page: parse (gumbo), lex into the styled tree, and map inline styles.
#include "zorv_html/css_parser.h"
#include "zorv_html/html_document.h"
#include "zorv_html/html_parser.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <vector>

using namespace zorv::html;

namespace {

// A page like one copied from a web article or a word processor: paragraphs with inline
// styles and formatting, lists, tables, links, images and comments.
QByteArray pastedPage(qsizetype targetBytes)
{
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>p{margin:0}</style></head>"
                      "<body copyid=\"bench\">\n";
    int block = 0;
    while (html.size() < targetBytes) {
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

const QByteArray& page()
{
    static const QByteArray html = pastedPage(5 * 1024 * 1024);
    return html;
}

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
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

double peakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_ParseDocument(benchmark::State& state)
{
    const QByteArray& html = page();
    double documentMegabytes = 0;
    for (auto _ : state) {
        const double before = heapMegabytes();
        auto document = HtmlDocument::parse(html);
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
    const auto document = HtmlDocument::parse(page());
    size_t nodes = 0;
    double treeMegabytes = 0;
    // The first lex of the process also pays for faulting in fresh heap pages; report it apart.
    QElapsedTimer cold;
    cold.start();
    HtmlParser::lexDomTree(document, {}, HtmlParser::allTags(), TextStyle{});
    state.counters["cold_ms"] = double(cold.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
        const double before = heapMegabytes();
        auto root = HtmlParser::lexDomTree(document, {}, HtmlParser::allTags(), TextStyle{});
        treeMegabytes = heapMegabytes() - before;
        state.PauseTiming();
        nodes = countNodes(*root);
        state.ResumeTiming();
    }
    state.counters["nodes"] = double(nodes);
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
    for (auto _ : state) {
        auto document = HtmlDocument::parse(html);
        auto root = HtmlParser::lexDomTree(document, {}, HtmlParser::allTags(), TextStyle{});
        nodes = 0;
        std::vector<StyledElement*> pending{root.get()};
        while (!pending.empty()) {
            StyledElement* element = pending.back();
            pending.pop_back();
            ++nodes;
            if (!element->node.isNull()) {
                const QString style = element->node.attribute(QStringLiteral("style"));
                if (!style.isNull()) {
                    if (const auto inline_ = inlineCssToStyle(style))
                        element->style = element->style.merge(*inline_);
                }
            }
            for (const auto& child : element->children)
                pending.push_back(child.get());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * html.size());
    state.counters["nodes_per_s"] = benchmark::Counter(double(nodes) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_PastePage)->Unit(benchmark::kMillisecond);

void BM_InlineCss(benchmark::State& state)
{
    const QString text = QStringLiteral(
        "margin:0cm 0cm 8pt;line-height:150%;font-family:'Times New Roman',serif;color:rgb(200, 30, 30);"
        "text-decoration:underline dotted;border-left:2px solid #ccc;mso-list:l0 level1 lfo1");
    for (auto _ : state)
        benchmark::DoNotOptimize(inlineCssToStyle(text));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InlineCss);

}  // namespace

BENCHMARK_MAIN();
