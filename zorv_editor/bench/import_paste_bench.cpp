// Markdown import with served pictures, HTML paste of a large page, and picture
// sizes read from the header of a large JPEG.
#include "../tests/editor_asset_fixtures.h"
#include "testsupport/run_task.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/html_paste.h"
#include "zorv_editor/image_utils.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/process_memory.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zorv;
using namespace zorv::editor;
using namespace zorv::editor::fixtures;

namespace {

// About 1 MB of Markdown: headings, paragraphs with styles and links, lists,
// tasks, code, tables and quotes; `images` pictures spread over it.
QString largeMarkdown(int images, const TinyHttpServer *server) {
    // Appends one section of each Markdown kind per pass, all numbered with the same i, so a
    // section's text differs from the others only by its number and picture.
    QString out;
    int i = 0;
    int placed = 0;
    qsizetype bytes = 0;
    // Both goals must be met: 1 MiB of text and all pictures placed. Each section takes one
    // picture from the first on, so 200 pictures go into sections 0 to 199 and later sections have
    // none. Pass 0 for images when server is null, because placed grows only with a server and the
    // loop waits for it.
    while (bytes < 1024 * 1024 || placed < images) {
        const qsizetype before = out.size();
        const QString n = QString::number(i);
        out += QStringLiteral("## 第 %1 节 Section\n\n").arg(n);
        out += QStringLiteral("段落 %1 的 **粗体 bold** 与 [链接](https://example.com/%1) 以及 $E=mc^2$ 公式，"
                              "然后是普通文字 😀 and some plain English text to fill the line.\n\n")
                   .arg(n);
        out += QStringLiteral("- 列表项 %1\n- [x] 已完成 %1\n- [ ] 待办 %1\n\n1. 第一\n2. 第二\n\n").arg(n);
        out += QStringLiteral("```cpp\nint f%1() {\n    return %1;\n}\n```\n\n").arg(n);
        out += QStringLiteral("| 名称 | 数量 |\n|:--|--:|\n| 苹果 | %1 |\n| **梨** | 3 |\n\n> 引用 %1 简洁胜于复杂。\n\n---\n\n").arg(n);
        if (server && placed < images) {
            out += QStringLiteral("图片 ![p](%1) 之后\n\n").arg(server->url(QStringLiteral("/img/%1.png").arg(placed)));
            ++placed;
        }
        // Converts just the new section, not the whole text again. The UTF-8 size is counted
        // because a QString's length is in UTF-16 units: 段 is one unit but three bytes.
        bytes += out.mid(before).toUtf8().size();
        ++i;
    }
    return out;
}

QString largeHtmlPage() {
    QString out = QStringLiteral("<html><body>");
    qsizetype bytes = 0;
    for (int i = 0; bytes < 1024 * 1024; ++i) {
        const QString n = QString::number(i);
        const QString piece = QStringLiteral("<h2>标题 %1</h2><p style=\"color:#336699\">段落 %1 <b>粗体</b> <i>斜体</i> "
                              "<a href=\"https://example.com/%1\">链接</a> <span style=\"text-decoration:underline\">"
                              "下划线</span> 😀 plain text to fill.</p><ul><li>项 %1</li><li>项 <em>二</em></li></ul>"
                              "<pre lang=\"cpp\">int f() { return %1; }</pre><div><div><span>嵌套 %1</span></div></div>"
                              "<table><tr><td>a</td><td>b %1</td></tr></table>")
                                  .arg(n);
        // The outer tags are not counted, so the page passes 1 MiB by less than one piece plus
        // those tags.
        bytes += piece.toUtf8().size();
        out += piece;
    }
    return out + QStringLiteral("</body></html>");
}

QByteArray largeJpeg() {
    // Noise at full quality: about 20 MB.
    QImage image(3600, 2900, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on each run, so results compare over the same picture.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        // Format_RGB32 stores a pixel as one 32-bit word, which makes the cast fit. The OR below
        // sets the top byte to 0xFF, as that format expects.
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 100);
    return out;
}

void BM_ParseMarkdown1MbWith200ServedImages(benchmark::State &state) {
    TinyHttpServer server;
    const QByteArray png = pictureBytes("PNG", QSize(64, 48));
    // The paths must match the ones largeMarkdown writes, /img/0.png to /img/199.png, and the
    // count must match its images argument and the check on uploads.
    for (int i = 0; i < 200; ++i)
        server.answers["/img/" + QByteArray::number(i) + ".png"] = TinyHttpServer::Answer{200, png, {}, -1};
    const QString markdown = largeMarkdown(200, &server);
    std::size_t elements = 0;
    for (auto _ : state) {
        // A new directory and manager per iteration, so uploads starts empty and the count of 200
        // holds each time. Their setup and teardown fall inside the measured time.
        QTemporaryDir dir;
        TestAssetsManager manager(dir.path());
        ElementList result = test::run(parseMarkdown(manager, markdown));
        elements = result.size();
        state.PauseTiming();
        // Destroys the elements while the clock is stopped. Left to the end of the scope, their
        // destruction would run after ResumeTiming and be measured.
        result.clear();
        if (manager.uploads.size() != 200)
            state.SkipWithError("not every picture was stored");
        state.ResumeTiming();
    }
    state.counters["markdown_bytes"] = double(markdown.toUtf8().size());
    state.counters["elements"] = double(elements);
}
BENCHMARK(BM_ParseMarkdown1MbWith200ServedImages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseMarkdown1MbWithoutImages(benchmark::State &state) {
    // With no pictures the null server is never used and the size alone ends the loop. The manager
    // is shared by all iterations here, so its setup is not measured.
    const QString markdown = largeMarkdown(0, nullptr);
    QTemporaryDir dir;
    TestAssetsManager manager(dir.path());
    for (auto _ : state) {
        ElementList result = test::run(parseMarkdown(manager, markdown));
        state.PauseTiming();
        result.clear();
        state.ResumeTiming();
    }
    state.counters["markdown_bytes"] = double(markdown.toUtf8().size());
}
BENCHMARK(BM_ParseMarkdown1MbWithoutImages)->Unit(benchmark::kMillisecond)->Iterations(5);

// 40,000 list items, numbered or bulleted (numbering must cost no more than bullets), or a
// table of 40 rows by 1,000 columns.
void BM_ParseMarkdownLongListsAndWideTables(benchmark::State &state) {
    QString markdown;
    // Argument 0 makes bullets, 1 a numbered list and 2 the table; the label set at the end
    // follows the same mapping.
    if (state.range(0) == 2) {
        for (int row = 0; row < 40; ++row) {
            for (int column = 0; column < 1000; ++column)
                markdown += QStringLiteral("| c%1 ").arg(column);
            markdown += QStringLiteral("|\n");
            // Markdown wants the delimiter row right under the header, with one cell per column,
            // so it follows row 0 and the other 39 rows become the body.
            if (row == 0)
                markdown += QStringLiteral("|:-:").repeated(1000) + QStringLiteral("|\n");
        }
    } else {
        for (int i = 0; i < 40000; ++i)
            markdown += (state.range(0) == 1 ? QStringLiteral("%1. item\n").arg(i + 1) : QStringLiteral("- item\n"));
    }
    QTemporaryDir dir;
    TestAssetsManager manager(dir.path());
    for (auto _ : state) {
        ElementList result = test::run(parseMarkdown(manager, markdown));
        state.PauseTiming();
        result.clear();
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) == 2 ? "40x1000 table" : state.range(0) == 1 ? "numbered" : "bulleted");
}
BENCHMARK(BM_ParseMarkdownLongListsAndWideTables)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HtmlPaste1MbPage(benchmark::State &state) {
    const QString html = largeHtmlPage();
    QTemporaryDir dir;
    TestAssetsManager manager(dir.path());
    CopyService copies(dir.path());
    std::size_t blocks = 0;
    for (auto _ : state) {
        ElementList result = test::run(parseHtmlBlock(copies, &manager, html));
        // Read before the list is cleared below; the counter reports the last iteration's value.
        blocks = result.size();
        state.PauseTiming();
        result.clear();
        state.ResumeTiming();
    }
    state.counters["html_bytes"] = double(html.toUtf8().size());
    state.counters["blocks"] = double(blocks);
}
BENCHMARK(BM_HtmlPaste1MbPage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadImageBytesSize20MbJpeg(benchmark::State &state) {
    // Static, because the library may call this function several times while it looks for an
    // iteration count; the picture is encoded once, before the timed loop.
    static const QByteArray jpeg = largeJpeg();
    for (auto _ : state) {
        const ImageSize size = test::run(readImageBytesSize(jpeg));
        // 3600 is the width largeJpeg gives its image, so the two must change together.
        if (size.width != 3600)
            state.SkipWithError("wrong size");
    }
    state.counters["jpeg_bytes"] = double(jpeg.size());
}
BENCHMARK(BM_ReadImageBytesSize20MbJpeg)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // Must come before the application object, which picks its platform plugin when constructed.
    // The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    LogUtil::setSink([](const QString &) {}); // the import's per-picture lines
    // Qt has already taken its own options from argv, and this call takes the benchmark flags, so
    // it must precede the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
