// The codecs on large documents: the document JSON both ways on 10,000 blocks (about
// 2 MB), the Markdown reader and writer on 1 MB, the reader on lines of unclosed
// brackets, and the HTML reader on 1 MB holding a 500-row table.
#include "testsupport/bench_main.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/html_codec.h"
#include "zorv_richtext/codec/markdown_codec.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"

#include <benchmark/benchmark.h>

using namespace zorv;
using namespace zorv::richtext;

namespace {

QString sentence(int i) {
    return QStringLiteral("Block %1 holds a sentence of ordinary prose with some ünïcödé in it. ")
        .arg(i);
}

InlineList richContent(int i) {
    TextAttributes bold;
    bold.bold = true;
    TextAttributes link;
    link.url = QStringLiteral("https://example.org/page/%1?q=a&b=c").arg(i);
    link.italic = true;
    TextAttributes colour;
    colour.color = 0xFF336699LL;
    colour.fontSize = 14.5;
    return InlineList{TextRun::create(sentence(i)), TextRun::create(QStringLiteral("bold words"), bold),
                      TextRun::create(QStringLiteral(" and "), {}), TextRun::create(QStringLiteral("a link"), link),
                      TextRun::create(QStringLiteral(" in colour."), colour)};
}

BlockPtr tableBlock(int i) {
    std::vector<TableRow> rows;
    for (int r = 0; r < 4; ++r) {
        std::vector<TableCellPtr> cells;
        for (int c = 0; c < 3; ++c) {
            TableCellNode::Fields f;
            f.id = QStringLiteral("t%1-r%2-c%3").arg(i).arg(r).arg(c);
            f.blocks = BlockVector{TextBlockNode::paragraph(f.id + QStringLiteral("-p"),
                                                            InlineList{TextRun::create(QStringLiteral("cell %1").arg(c))})};
            f.isHeader = r == 0;
            cells.push_back(TableCellNode::create(std::move(f)));
        }
        rows.emplace_back(std::move(cells));
    }
    TableModel model;
    model.rows = SharedList<TableRow>(std::move(rows));
    return TableBlockNode::create(QStringLiteral("t%1").arg(i), std::move(model));
}

// A mixed document: paragraphs with marks, headings, list items, code, images and tables.
DocumentPtr largeDocument(int count) {
    std::vector<BlockPtr> blocks;
    blocks.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("block-%1").arg(i);
        switch (i % 20) {
        case 0: {
            BlockAttributes a;
            a.level = 2;
            blocks.push_back(TextBlockNode::create(id, BlockType::heading,
                                                   InlineList{TextRun::create(QStringLiteral("Section %1").arg(i))}, a));
            break;
        }
        case 5:
        case 6: {
            BlockAttributes a;
            a.listType = i % 2 ? QStringLiteral("task") : QStringLiteral("ordered");
            a.checked = i % 3 == 0;
            blocks.push_back(TextBlockNode::create(id, BlockType::listItem, richContent(i), a));
            break;
        }
        case 10:
            blocks.push_back(CodeBlockNode::create(
                id, {QStringLiteral("int main() {\n    return %1;\n}\n").arg(i), QStringLiteral("cpp")}));
            break;
        case 15: {
            ImageBlockFields f;
            f.assetId = QStringLiteral("asset-%1").arg(i);
            f.width = 1200;
            f.height = 800;
            f.showWidth = 600.0;
            f.caption = QStringLiteral("Figure %1").arg(i);
            blocks.push_back(ImageBlockNode::create(id, std::move(f)));
            break;
        }
        case 19:
            blocks.push_back(i % 100 == 99 ? tableBlock(i)
                                           : TextBlockNode::paragraph(id, InlineList{TextRun::create(sentence(i))}));
            break;
        default:
            blocks.push_back(TextBlockNode::paragraph(
                id, i % 3 ? InlineList{TextRun::create(sentence(i))} : richContent(i)));
        }
    }
    return RichTextDocument::create(1, BlockVector(std::move(blocks)));
}

const DocumentPtr &benchDocument() {
    static const DocumentPtr document = largeDocument(10000);
    return document;
}

void BM_EncodeJson(benchmark::State &state) {
    const DocumentPtr &document = benchDocument();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string json = RichTextJsonCodec::encodeUtf8(*document);
        bytes = json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(bytes));
}
BENCHMARK(BM_EncodeJson)->Unit(benchmark::kMillisecond);

// The same document through the JSON value and its dump (how the text was written
// before the text writer, and what toJson callers still pay).
void BM_EncodeJsonValue(benchmark::State &state) {
    const DocumentPtr &document = benchDocument();
    for (auto _ : state) {
        std::string json = toJson(*document).dump(-1, ' ', false, Json::error_handler_t::replace);
        benchmark::DoNotOptimize(json.data());
    }
}
BENCHMARK(BM_EncodeJsonValue)->Unit(benchmark::kMillisecond);

void BM_DecodeJson(benchmark::State &state) {
    const std::string json = RichTextJsonCodec::encodeUtf8(*benchDocument());
    for (auto _ : state) {
        DocumentPtr document = RichTextJsonCodec::decodeUtf8(json);
        benchmark::DoNotOptimize(document.get());
    }
    state.counters["MB"] = double(json.size()) / 1e6;
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(json.size()));
}
BENCHMARK(BM_DecodeJson)->Unit(benchmark::kMillisecond);

// About 1 MB of Markdown from the writer.
QString markdownOfOneMegabyte() {
    QString markdown;
    int count = 1000;
    while (true) {
        markdown = MarkdownCodec::encode(*largeDocument(count));
        if (markdown.toUtf8().size() >= 1000000)
            return markdown;
        count = int(count * 1.3);
    }
}

void BM_DecodeMarkdown(benchmark::State &state) {
    const QString markdown = markdownOfOneMegabyte();
    for (auto _ : state) {
        DocumentPtr document = MarkdownCodec::decode(markdown);
        benchmark::DoNotOptimize(document.get());
    }
    const qint64 bytes = markdown.toUtf8().size();
    state.counters["MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_DecodeMarkdown)->Unit(benchmark::kMillisecond);

// The writer on the same document (about 1 MB of Markdown).
void BM_EncodeMarkdown(benchmark::State &state) {
    const QString markdown = markdownOfOneMegabyte();
    const DocumentPtr document = MarkdownCodec::decode(markdown);
    for (auto _ : state) {
        QString out = MarkdownCodec::encode(*document);
        benchmark::DoNotOptimize(out.data());
    }
    const qint64 bytes = markdown.toUtf8().size();
    state.counters["MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_EncodeMarkdown)->Unit(benchmark::kMillisecond);

// One paragraph of n characters of URLs without a blank between them: each URL is
// checked within itself, so the time grows linearly with n.
void BM_EncodeMarkdownUrlLine(benchmark::State &state) {
    const QString line = QStringLiteral("https://a.b/c_d)").repeated(state.range(0) / 16);
    const DocumentPtr document =
        RichTextDocument::create(1, BlockVector{TextBlockNode::paragraph("p", InlineList{TextRun::create(line)})});
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownCodec::encode(*document));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EncodeMarkdownUrlLine)
    ->RangeMultiplier(4)
    ->Range(4000, 256000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// One line of n unclosed "[": the link scan remembers what it found, so the time grows
// linearly with n (a pattern tried at every bracket took seconds for a few thousand).
void BM_DecodeMarkdownUnclosedBrackets(benchmark::State &state) {
    const QString line(qsizetype(state.range(0)), u'[');
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownCodec::decode(line));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeMarkdownUnclosedBrackets)
    ->RangeMultiplier(4)
    ->Range(4000, 256000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Many "[a](" without a ")": each target search starts where the last one stopped.
void BM_DecodeMarkdownUnclosedTargets(benchmark::State &state) {
    const QString line = QStringLiteral("![a](b").repeated(state.range(0) / 6);
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownCodec::decode(line));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeMarkdownUnclosedTargets)
    ->RangeMultiplier(4)
    ->Range(4000, 256000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// "[" n times, then "](<" and n letters without ">": every bracket shares the one
// target in angle brackets, which is scanned once.
void BM_DecodeMarkdownSharedAngleTarget(benchmark::State &state) {
    const int n = int(state.range(0));
    const QString line = QString(n, u'[') + QStringLiteral("](<") + QString(n, u'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownCodec::decode(line));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeMarkdownSharedAngleTarget)
    ->RangeMultiplier(4)
    ->Range(5000, 80000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// "![" n times, n letters of alt text, then a source and an unclosed title: the alt
// text is never copied and the title is scanned once.
void BM_DecodeMarkdownSharedImageTitle(benchmark::State &state) {
    const int n = int(state.range(0));
    const QString line = QStringLiteral("![").repeated(n) + QString(n, u'a') + QStringLiteral("](s \"") + QString(n, u't');
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownCodec::decode(line));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeMarkdownSharedImageTitle)
    ->RangeMultiplier(4)
    ->Range(5000, 80000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Pasted HTML nested n deep (0: divs, 1: list items, 2: tables), a letter at every
// level: bounded to 512 levels before parsing, read in time linear in n.
void BM_DecodeHtmlNested(benchmark::State &state) {
    static const char *const shapes[][2] = {{"<div>x", "</div>"},
                                            {"<ul><li>x", "</li></ul>"},
                                            {"<table><tr><td>x", "</td></tr></table>"}};
    const auto &shape = shapes[state.range(0)];
    const int n = int(state.range(1));
    const QString html =
        QString::fromLatin1(shape[0]).repeated(n) + QString::fromLatin1(shape[1]).repeated(n);
    for (auto _ : state) {
        DocumentPtr document = HtmlCodec::decode(html);
        benchmark::DoNotOptimize(document.get());
    }
    state.counters["KB"] = double(html.toUtf8().size()) / 1e3;
}
BENCHMARK(BM_DecodeHtmlNested)
    ->ArgsProduct({{0, 1, 2}, {2000, 20000, 100000}})
    ->Unit(benchmark::kMillisecond);

// A saved page of about 1 MB: head with style and script, nested containers, lists,
// a 500-row table with spans, then paragraphs up to the size.
QString htmlOfOneMegabyte() {
    QString html = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Report</title>"
        "<style>body{font:14px sans-serif} td{padding:2px}</style>"
        "<script>window.dataLayer=[];function t(){return 1}</script></head><body>"
        "<nav><ul><li><a href=\"/\">Home</a></li><li><a href=\"/docs\">Docs</a></li></ul></nav>"
        "<main><div class=\"content\"><h1>Quarterly report</h1>");
    html += QStringLiteral("<table><thead><tr><th>#</th><th>Name</th><th>Region</th><th>Amount</th><th>Notes</th></tr></thead><tbody>");
    for (int r = 0; r < 500; ++r) {
        html += QStringLiteral("<tr><td>%1</td><td><b>Item %1</b></td>").arg(r);
        if (r % 50 == 0)
            html += QStringLiteral("<td rowspan=\"2\">North &amp; East</td>");
        else if (r % 50 != 1)
            html += QStringLiteral("<td>South</td>");
        html += QStringLiteral("<td style=\"text-align: right\">%1.00</td><td><span style=\"color: #c00\">late</span> "
                               "and <a href=\"https://example.org/%1\">details</a></td></tr>")
                    .arg(r * 17);
    }
    html += QStringLiteral("</tbody></table>");
    int i = 0;
    while (html.toUtf8().size() < 1000000) {
        html += QStringLiteral("<div><p>Paragraph %1 with <strong>bold</strong>, <em>italic</em> and "
                               "<a href=\"https://example.org/p/%1\">a link</a> &mdash; &quot;quoted&quot; text "
                               "that runs on for a while like real prose does.</p>"
                               "<ul><li>first point</li><li><input type=\"checkbox\" checked> done</li></ul></div>")
                    .arg(i++);
    }
    return html + QStringLiteral("</div></main><footer>&copy; 2026</footer></body></html>");
}

void BM_DecodeHtml(benchmark::State &state) {
    const QString html = htmlOfOneMegabyte();
    for (auto _ : state) {
        DocumentPtr document = HtmlCodec::decode(html);
        benchmark::DoNotOptimize(document.get());
    }
    const qint64 bytes = html.toUtf8().size();
    state.counters["MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_DecodeHtml)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return zorv::test::runPlainBenchmarks(argc, argv); }
