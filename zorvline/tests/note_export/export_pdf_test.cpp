// The PDF export of notes: the rich-text layout checked with poppler's tools, the
// controller's outcomes, and the dialog on a real window.
#include "../desktop_kit/kit_test_window.h"
#include "../service/service_fixture.h"

#include "features/files/service/file/zorvline_path_utils.h"
#include "features/note/service/pdf_export_utils.h"
#include "features/note/service/pdf_page_flow.h"
#include "features/note/ui/detail/pdf/export_pdf_dialog.h"
#include "features/note/ui/detail/pdf/note_export_rules.h"
#include "features/note/ui/detail/pdf/rich_text_pdf_layout.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/table_model.h"
#include "zorv_richtext/text_attributes.h"
#include "zorvline_shared/json.h"

#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// Runs one of the command-line tools and gives back its standard output as UTF-8. A tool that does
// not start, takes over 60 seconds or ends with another code than 0 records a failure with its
// error output and gives a null string, so the test goes on with empty text.
QString exportPdfTool(const QString &tool, const QStringList &args) {
    QProcess p;
    p.start(tool, args);
    // The wait has to come first: the exit code means something once the process has ended, and
    // the short circuit keeps it from being read before.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Expects bare block objects joined by commas and adds the surrounding document itself, so an
// empty string stands for a document without blocks.
std::vector<richtext::BlockPtr> exportPdfBlocks(const std::string &blocksJson) {
    const richtext::DocumentPtr doc =
        richtext::RichTextJsonCodec::decodeUtf8(R"({"version":1,"blocks":[)" + blocksJson + "]}");
    return doc->blocks();
}

// Builds one text block as JSON. The text is escaped by Json::dump, but id, type and attrs are
// pasted in unchanged, so attrs must be a complete JSON object such as {"level":9}.
std::string exportPdfText(const std::string &id, const std::string &type, const std::string &text,
                          const std::string &attrs = {}) {
    std::string block = R"({"id":")" + id + R"(","type":")" + type + "\"";
    // Without attributes the key is left out altogether. That is how the tests get a heading with
    // no level, as opposed to one with level 0.
    if (!attrs.empty())
        block += R"(,"attrs":)" + attrs;
    return block + R"(,"content":[{"type":"text","text":)" + Json(text).dump() + "}]}";
}

// Encodes a picture of one colour in memory and returns it as a Base64 data URI, so a block can
// carry its image without any file.
QString exportPdfPngDataUri(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes, which must therefore live as long as the buffer and
    // is filled once save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

class ExportPdfTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        folders = test::run(SpaceAssetFolders::of(spaceId));
    }
    // The file saver is shared by the whole process, and some tests install one that refers to the
    // fixture or to local variables. Clearing it here keeps a later test from calling into objects
    // that are gone.
    void TearDown() override {
        PdfExportUtils::setFileSaver({});
        ServiceTest::TearDown();
    }
    // The file is flushed and closed when f goes out of scope, so a tool started after the call
    // reads the complete content.
    QString writeFile(const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The size can be chosen, but the tests mostly need a file that decodes; the colour tells one
    // picture from another.
    QString picture(const QString &path, QColor colour, int w = 200, int h = 100) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Lays the blocks out, checks that the result begins like a PDF and writes it to the temporary
    // folder, since the tools read files. The report receives the places of the blocks, so
    // geometry can be compared with the drawn page.
    QString render(const std::vector<richtext::BlockPtr> &blocks, const QString &title, PdfLayoutReport *report,
                   std::vector<std::optional<QString>> resolved = {}) {
        RichTextPdfInput input;
        input.blocks = blocks;
        input.title = title;
        input.resolvedImages = std::move(resolved);
        input.folders = folders;
        const QByteArray pdf = RichTextPdfLayout::render(input, report);
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
        // The counter goes up with each file, so one test can render several documents without
        // overwriting an earlier one.
        return writeFile(out.filePath(QStringLiteral("note-%1.pdf").arg(++written)), pdf);
    }
    // Page 0 stands for the whole document, while another number limits the tool to that page by
    // giving it as both first and last. The "-" at the end sends the text to standard output.
    static QString text(const QString &pdf, int page = 0) {
        QStringList args{QStringLiteral("-layout")};
        if (page > 0)
            args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
        return exportPdfTool(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
    }
    // Turns the event loop until the condition holds or the time is up. It does not report a
    // timeout, so each caller checks the result itself.
    static void waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = 5000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end)
            test::pump(10ms);
    }
    static int imageCount(const QString &pdf) {
        const QStringList lines = exportPdfTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                      .split(u'\n', Qt::SkipEmptyParts);
        // Three lines, for example, mean one picture. If the tool failed there are no lines at
        // all, and the lower bound turns 0 - 2 into 0 instead of a negative count.
        return std::max(0, int(lines.size()) - 2); // two header lines
    }
    // Page 1 at 72 dpi: one pixel is one point.
    QImage page(const QString &pdf, int number = 1) {
        const QString stem = out.filePath(QStringLiteral("page-%1").arg(++written));
        // With -singlefile the tool adds no page number to the name, so the result is exactly the
        // stem plus ".png", which the next line loads.
        exportPdfTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                                   QString::number(number), QStringLiteral("-l"), QString::number(number),
                                                   QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, stem});
        return QImage(stem + QStringLiteral(".png"));
    }
    static const PdfLayoutReport::Placed *placed(const PdfLayoutReport &report, int index) {
        return index < report.blocks.size() ? &report.blocks[index] : nullptr;
    }

    SpaceAssetFolders folders;
    // Holds what the tests write and is removed together with the fixture. It starts empty for
    // each test, which the check for a cancelled export relies on.
    QTemporaryDir out;
    // Shared by the PDFs and the page images to give each a name of its own.
    int written = 0;
};

// Word boxes of pdftotext: the height of a word's box follows its font size.
QList<QPair<QString, double>> exportPdfWordHeights(const QString &pdf) {
    const QString html = exportPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // Groups 1 to 4 are the edges of the box and group 5 is the word. The raw string needs its own
    // delimiter, because the pattern contains a closing bracket followed by a quote, which would
    // end a plain one.
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<QPair<QString, double>> out;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // Bottom edge minus top edge, so the value is a height in points whatever the place of the
        // word on the page.
        out.append({m.captured(5), m.captured(4).toDouble() - m.captured(2).toDouble()});
    }
    return out;
}

// Shows the dialog and marks when it has closed.
QCoro::Task<> exportPdfShowAndMark(QWidget *context, ExportPdfController *controller, bool *closed) {
    // The coroutine resumes here when the dialog has closed, so the flag tells the test about the
    // closing itself and not about the end of the export. Context, controller and flag must all
    // outlive the task.
    co_await showExportPdfDialog(context, controller);
    *closed = true;
}

// The first word that matches exactly wins, so a word to be measured should occur once in the
// document. A missing word records a failure and gives 0.
double exportPdfHeightOf(const QList<QPair<QString, double>> &words, const QString &text) {
    for (const auto &[w, h] : words)
        if (w == text)
            return h;
    ADD_FAILURE() << "no word " << text.toStdString();
    return 0;
}

} // namespace

TEST_F(ExportPdfTest, EveryBlockKindIsLaidOutByItsRule) {
    // The order is part of the test: the two indented paragraphs must stay at positions 4 and 5 of
    // the report, and the three ordered items must follow one another to be numbered 1 to 3.
    const std::string blocks =
        exportPdfText("h0", "heading", "LevelZero", R"({"level":0})") + "," +
        exportPdfText("h9", "heading", "LevelNine", R"({"level":9})") + "," +
        exportPdfText("hn", "heading", "NoLevel") + "," + exportPdfText("p", "paragraph", "BodyText") + "," +
        exportPdfText("in", "paragraph", "Negative", R"({"indent":-3})") + "," +
        exportPdfText("iw", "paragraph", "Deep", R"({"indent":12})") + "," +
        exportPdfText("o1", "listItem", "first", R"({"listType":"ordered"})") + "," +
        exportPdfText("o2", "listItem", "second", R"({"listType":"ordered"})") + "," +
        exportPdfText("o3", "listItem", "third", R"({"listType":"ordered"})") + "," +
        exportPdfText("c1", "listItem", "unchecked", R"({"listType":"ordered","checked":false})") + "," +
        exportPdfText("c2", "paragraph", "done", R"({"checked":true})") + "," +
        exportPdfText("b1", "listItem", "bullet", R"({"listType":"bullet"})") + "," +
        exportPdfText("q", "quote", "QuotedItem", R"({"listType":"bullet"})") + "," +
        R"({"id":"code","type":"code","code":"int main() { // 中文注释\n  return 0;\n}","language":" cpp "},)"
        R"({"id":"t","type":"table","table":{"rows":[)"
        R"([{"id":"a","blocks":[{"id":"a1","type":"paragraph","content":[{"type":"text","text":"HeadA"}]}],"isHeader":true},)"
        R"({"id":"b","blocks":[{"id":"b1","type":"paragraph","content":[{"type":"text","text":"HeadB"}]}],"isHeader":true},)"
        R"({"id":"c","blocks":[{"id":"c1","type":"paragraph","content":[{"type":"text","text":"HeadC"}]}],"isHeader":true}],)"
        R"([{"id":"d","blocks":[{"id":"d1","type":"paragraph","content":[{"type":"text","text":"OnlyOne"}]}]}],)"
        R"([{"id":"e","blocks":[{"id":"e1","type":"paragraph","content":[{"type":"text","text":"Hidden"}]}],"covered":true},)"
        R"({"id":"f","blocks":[{"id":"f1","type":"paragraph","content":[{"type":"text","text":"Second"}]}]}]]}},)"
        R"({"id":"t0","type":"table","table":{"rows":[]}},)"
        R"({"id":"img","type":"image","assetId":")" + exportPdfPngDataUri(120, 60, QColor(200, 30, 30)).toStdString() +
        R"(","caption":"红色图片"},)"
        R"({"id":"web","type":"image","assetId":"https://example.com/a.png","caption":"网络图片"},)"
        R"({"id":"svg","type":"image","assetId":"data:image/svg+xml,<svg/>","altText":"SvgAlt"},)"
        R"({"id":"f0","type":"file","name":"empty.txt","size":0},)"
        R"({"id":"f1","type":"file","name":"half.bin","size":1536},)"
        R"({"id":"f2","type":"file","name":"huge.iso","size":1099511627776},)"
        R"({"id":"v1","type":"video","assetId":"clip-asset"},)"
        R"({"id":"v2","type":"video"},)"
        R"({"id":"em","type":"embed","embedType":" ","data":{}},)"
        R"({"id":"k","type":"callout","content":[{"type":"text","text":" CalloutBody "}],"variant":"warning","title":"CalloutTitle"},)"
        R"({"id":"d","type":"divider"})";
    PdfLayoutReport report;
    const QString pdf = render(exportPdfBlocks(blocks), QStringLiteral("  导出标题  "), &report);

    QString all = text(pdf);
    // The layout mode of pdftotext pads with blanks to keep columns in place. Runs of them are
    // reduced to one, so that the expected strings can be found whatever the spacing.
    all.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    // Several rules meet in this list. A check state replaces the list marker, a quote may carry a
    // bullet, and the title loses its outer blanks. 1536 bytes are 1.5 KB, and 1024 to the fourth
    // power still reads as 1024.0 GB because no larger unit is used.
    for (const char *expected :
         {"导出标题", "1. first", "2. second", "3. third", "[x] done", "- bullet", "- QuotedItem",
          "中文注释", "cpp", "HeadA", "HeadC", "OnlyOne", "Second", "表格", "空表格", "红色图片", "图片", "网络图片",
          "SvgAlt", "empty.txt", "half.bin · 1.5 KB", "huge.iso · 1024.0 GB", "clip-asset", "视频内容", "custom",
          "CalloutTitle", "CalloutBody"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << "\n" << all.toStdString();
    // pdftotext may drop the narrow space between the brackets.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\[ ?\\] unchecked")).match(all).hasMatch());
    EXPECT_FALSE(all.contains(QStringLiteral("Hidden"))); // a covered cell is blank
    // A file of size 0 shows its name alone, without the dot that separates name and size.
    EXPECT_FALSE(all.contains(QStringLiteral("empty.txt ·")));
    // The page number may come out with or without blanks around it, hence the optional spaces in
    // the pattern.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("第\\s?1\\s?页")).match(all).hasMatch());

    // Fonts: the CJK font for text and headings, a monospace font for code; no built-in Courier.
    const QString fonts = exportPdfTool(QStringLiteral("pdffonts"), {pdf});
    EXPECT_TRUE(fonts.contains(QStringLiteral("NotoSansCJK"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("JetBrainsMono"))) << fonts.toStdString();
    EXPECT_FALSE(fonts.contains(QStringLiteral("Courier"))) << fonts.toStdString();
    // Only the PNG data URI is a picture; the address and the SVG without Base64 are placeholders.
    EXPECT_EQ(imageCount(pdf), 1);

    // Heading sizes: level 0 and a missing level as level 1 (24), level 9 as level 6 (14).
    const auto words = exportPdfWordHeights(pdf);
    // Sizes are compared as ratios to body text, because the height of a word's box grows with the
    // font size but is not equal to it. Body text is 14, so a level 1 heading should be about 24 /
    // 14 = 1.71 times as high.
    const double body = exportPdfHeightOf(words, QStringLiteral("BodyText"));
    EXPECT_NEAR(exportPdfHeightOf(words, QStringLiteral("LevelZero")) / body, 24.0 / 14, 0.05);
    EXPECT_NEAR(exportPdfHeightOf(words, QStringLiteral("NoLevel")) / body, 24.0 / 14, 0.05);
    EXPECT_NEAR(exportPdfHeightOf(words, QStringLiteral("LevelNine")) / body, 1.0, 0.05);

    // Indents: -3 gives none, 12 gives 8 × 18.
    ASSERT_GE(report.blocks.size(), 6);
    EXPECT_EQ(report.blocks[4].rect.left(), 0);
    EXPECT_EQ(report.blocks[5].rect.left(), 144);

    // Quote and callout boxes, drawn where the layout put them (72 dpi: a pixel is a point).
    const QImage first = page(pdf);
    ASSERT_FALSE(first.isNull());
    // Rectangles in the report count from inside the page margin, while the image covers the whole
    // page, so the margin is added on both axes. The first box of the kind on page 1 is taken; if
    // there is none, a failure is recorded and an empty rectangle returned.
    auto boxOf = [&](const QString &kind) {
        for (const auto &b : report.blocks)
            if (b.kind == kind && b.page == 0)
                return b.rect.translated(RichTextPdfLayout::kMargin, RichTextPdfLayout::kMargin);
        ADD_FAILURE() << "no box " << kind.toStdString() << " on page 1";
        return QRectF();
    };
    const QRectF quote = boxOf(QStringLiteral("quote"));
    // One pixel inside the left edge lies on the quote's bar. The next sample is taken close to
    // the upper right corner, where no text gets in the way of the background.
    EXPECT_EQ(first.pixelColor(QPoint(int(quote.left()) + 1, int(quote.center().y()))), QColor(0xD0, 0xD0, 0xD0));
    EXPECT_EQ(first.pixelColor(QPoint(int(quote.right()) - 4, int(quote.top()) + 3)), QColor(0xF5, 0xF5, 0xF5));
    const QRectF code = boxOf(QStringLiteral("code"));
    // The code lines are short, so a point near the right edge shows the plain background of the
    // box.
    EXPECT_EQ(first.pixelColor(QPoint(int(code.right()) - 6, int(code.center().y()))), QColor(0xF5, 0xF5, 0xF5));
    first.save(out.filePath(QStringLiteral("first-page.png")));
    // Set this variable to a path to keep the PDF for a look at it, since the temporary folder
    // goes away with the test. QFile::copy does not replace an existing file, so an older copy has
    // to be removed first.
    if (qEnvironmentVariableIsSet("ZORV_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("ZORV_KEEP_PDF"));
}

TEST_F(ExportPdfTest, CalloutBoxAndAnEmptyDocumentWithATitleOfBlanks) {
    PdfLayoutReport report;
    // The callout has a title but no content, and the document title consists of blanks, so the
    // callout should be the single thing placed.
    const QString pdf = render(exportPdfBlocks(R"({"id":"k","type":"callout","content":[],"variant":"info","title":"提示"})"),
                               QStringLiteral("   "), &report);
    ASSERT_EQ(report.blocks.size(), 1); // no header box
    const QRectF box = report.blocks[0].rect.translated(RichTextPdfLayout::kMargin, RichTextPdfLayout::kMargin);
    const QImage first = page(pdf);
    // Taken 6 points in from the right edge, beyond the short title, so it hits the background
    // colour of the "info" variant.
    EXPECT_EQ(first.pixelColor(QPoint(int(box.right()) - 6, int(box.center().y()))), QColor(0xF3, 0xF6, 0xFF));
    const QString all = text(pdf);
    EXPECT_TRUE(all.contains(QStringLiteral("提示")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("第\\s?1\\s?页")).match(all).hasMatch());

    PdfLayoutReport none;
    const QString empty = render({}, QStringLiteral("只有标题"), &none);
    // A document without blocks still gets a page that carries the title. The title is not counted
    // among the report's blocks, which is why that list stays empty.
    EXPECT_EQ(none.pageCount, 1);
    EXPECT_TRUE(none.blocks.isEmpty());
    EXPECT_TRUE(text(empty).contains(QStringLiteral("只有标题")));
}

// Pictures come from other devices' notes: local files only inside the space's asset
// folders, decoded within the allocation limit; everything else is the placeholder.
TEST_F(ExportPdfTest, PicturesAreReadOnlyFromTheSpaceAssetFolders) {
    QTemporaryDir elsewhere;
    const QString outside = picture(elsewhere.filePath(QStringLiteral("secret.png")), Qt::blue);
    const QString inside = picture(folders.assets + QStringLiteral("/p1/p1.png"), Qt::green);
    // The blank and the Chinese character in the name check that the URL form used below leads
    // back to the same file.
    const QString insideByUri = picture(folders.assets + QStringLiteral("/p2/图 2.png"), Qt::yellow);
    // A PNG whose header claims 60000 × 60000 pixels: far beyond the allocation limit.
    QByteArray huge = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray::fromHex("0000ea600000ea600806000000");
    huge += QByteArray::fromHex("00000000") + QByteArray::fromHex("0000000049454e44ae426082");
    // Four bytes per pixel would make 14.4 billion bytes for a file of a few dozen. It lies inside
    // the asset folder on purpose, so its place alone is no reason to refuse it.
    const QString bomb = writeFile(folders.assets + QStringLiteral("/p3/bomb.png"), huge);
    const QString linkOut = folders.assets + QStringLiteral("/p4/link.png");
    QDir().mkpath(QFileInfo(linkOut).absolutePath());
    // The link itself lies inside the asset folder and points out of it, so comparing the path as
    // written would let it through. Creating it is asserted, as a missing link would also end as a
    // placeholder and the case would pass for the wrong reason.
    ASSERT_TRUE(QFile::link(outside, linkOut));

    // Each row is one way to name a picture, with the result expected. The label becomes the
    // alternative text and also marks the row in failure messages.
    const struct {
        QString file;
        bool shown;
        const char *label;
    } cases[] = {
        {outside, false, "Outside"},
        {QUrl::fromLocalFile(outside).toString(), false, "OutsideUri"},
        {inside, true, "Inside"},
        {QUrl::fromLocalFile(insideByUri).toString(), true, "InsideUri"},
        {bomb, false, "Bomb"},
        {linkOut, false, "LinkOut"},
        {folders.assets + QStringLiteral("/missing.png"), false, "Missing"},
    };
    for (const auto &c : cases) {
        const std::string block = R"({"id":"i","type":"image","file":)" + Json(c.file).dump() +
                                  R"(,"altText":")" + c.label + "\"}";
        PdfLayoutReport report;
        const QString pdf = render(exportPdfBlocks(block), QString(), &report);
        EXPECT_EQ(imageCount(pdf), c.shown ? 1 : 0) << c.label;
        // The label is printed by the placeholder and not beside a drawn picture, so each case is
        // checked from two sides: either an image is embedded or the label is found in the text.
        EXPECT_EQ(text(pdf).contains(QString::fromLatin1(c.label)), !c.shown) << c.label;
    }
    // The resolver's answer comes first.
    PdfLayoutReport report;
    // The block's own file does not exist, so an embedded picture can come from nothing but the
    // resolved source passed along with it.
    const QString pdf = render(exportPdfBlocks(R"({"id":"i","type":"image","file":"/nowhere.png"})"), QString(), &report,
                               {inside});
    EXPECT_EQ(imageCount(pdf), 1);
}

// Code keeps to the page: a block of 300 lines goes on over the following pages, and ordered
// numbers continue as the editor numbers them.
TEST_F(ExportPdfTest, LongCodeBreaksAcrossPages) {
    // QString::arg replaces every place of the same marker, so the number appears twice in each
    // line: the first one reads line_1 = "第1行".
    QString code;
    for (int i = 1; i <= 300; ++i)
        code += QStringLiteral("line_%1 = \"第%1行\"\n").arg(i);
    const std::string blocks = R"({"id":"c","type":"code","code":)" + Json(code).dump() + "}";
    PdfLayoutReport report;
    const QString pdf = render(exportPdfBlocks(blocks), QStringLiteral("代码"), &report);
    EXPECT_GE(report.pageCount, 5);
    // The last line must turn up on the last page, which shows that the code is carried on to its
    // end and not cut at a page border.
    EXPECT_TRUE(text(pdf, report.pageCount).contains(QStringLiteral("line_300")));
    EXPECT_TRUE(text(pdf, 2).contains(QStringLiteral("第")));
}

TEST(NoteExportRules, SizesLabelsAndSources) {
    // Zero and negative sizes give an empty text. Plain bytes have no decimal place, larger units
    // have one: 1536 / 1024 = 1.5 KB and 2097152 / 1048576 = 2.0 MB. GB is the largest unit, so a
    // terabyte is 1024.0 GB.
    const std::pair<qint64, const char *> sizes[] = {{0, ""}, {-5, ""}, {1, "1 B"}, {512, "512 B"}, {1536, "1.5 KB"},
                                                     {2097152, "2.0 MB"}, {1099511627776, "1024.0 GB"}};
    for (const auto &[bytes, shown] : sizes)
        EXPECT_EQ(note_export::formattedSize(bytes), QString::fromUtf8(shown)) << bytes;
    // Both kinds of slash separate folders, in any mixture, and what follows the last of them is
    // the name. Outer blanks are dropped first, so a source of blanks has no name at all.
    EXPECT_EQ(note_export::fileNameOf(QStringLiteral(" a/b\\c.mp4 ")), QStringLiteral("c.mp4"));
    EXPECT_EQ(note_export::fileNameOf(QStringLiteral("a\\b/c.mp4")), QStringLiteral("c.mp4"));
    EXPECT_FALSE(note_export::fileNameOf(QStringLiteral("  ")));
    // Schemes are compared without regard to case and to blanks around them. An ftp address does
    // not count as remote here.
    EXPECT_TRUE(note_export::isRemoteSource(QStringLiteral(" HTTPS://x.org/a ")));
    EXPECT_FALSE(note_export::isRemoteSource(QStringLiteral("ftp://x.org/a")));
    EXPECT_TRUE(note_export::isImageDataUri(QStringLiteral("  DATA:Image/png;base64,AA")));
    EXPECT_FALSE(note_export::isImageDataUri(QStringLiteral("data:text/plain,AA")));
    // Three ways to get no bytes: no comma after the header, a header without the Base64 mark, and
    // data that is not valid Base64. The last check shows that the mark may be written in
    // capitals.
    EXPECT_FALSE(note_export::dataUriBytes(QStringLiteral("data:image/png;base64")));
    EXPECT_FALSE(note_export::dataUriBytes(QStringLiteral("data:image/svg+xml,<svg/>")));
    EXPECT_FALSE(note_export::dataUriBytes(QStringLiteral("data:image/png;base64,@@@")));
    EXPECT_EQ(*note_export::dataUriBytes(QStringLiteral("data:image/png;BASE64,aGk=")), QByteArray("hi"));

    // Builds a video block from the named fields; those left out keep their defaults, so each
    // check shows the effect of the one field it sets.
    auto video = [](richtext::VideoBlockFields f) { return richtext::VideoBlockNode::create(QStringLiteral("v"), f); };
    EXPECT_EQ(note_export::videoTitle(*video({.assetId = QStringLiteral("asset-1")})), QStringLiteral("asset-1"));
    EXPECT_EQ(note_export::videoSubtitle(*video({.assetId = QStringLiteral("asset-1")})), QStringLiteral("asset-1"));
    EXPECT_EQ(note_export::videoTitle(*video({})), QStringLiteral("视频内容"));
    EXPECT_EQ(note_export::videoSubtitle(*video({})), QString());
    // Without an asset id the file name at the end of the playback address serves as the title.
    // With neither, the title is a fixed text and the subtitle is empty.
    EXPECT_EQ(note_export::videoTitle(*video({.playbackUrl = QStringLiteral("https://x/y/clip.mp4")})),
              QStringLiteral("clip.mp4"));
}

// ---- the controller and the dialog ----

class ExportPdfControllerTest : public ExportPdfTest {
protected:
    // Replaces the save panel by one that answers at once and notes what it was asked. The answer
    // is read when the panel is called, so a test sets it before starting the export; an empty
    // answer stands for a cancelled panel.
    void SetUp() override {
        ExportPdfTest::SetUp();
        PdfExportUtils::setFileSaver([this](QString name, QStringList extensions) -> QCoro::Task<std::optional<QString>> {
            askedNames << name;
            askedExtensions = extensions;
            std::optional<QString> chosen = answer;
            co_return chosen;
        });
    }
    // Makes a controller with fixed names, gives it the space and starts recording its status
    // texts. The listener is added before the controller is returned, so no step of a later run is
    // missed.
    std::unique_ptr<ExportPdfController> controllerOf(std::vector<ExportPdfBlock> blocks,
                                                      ExportPdfImageResolver resolver = {}) {
        auto c = std::make_unique<ExportPdfController>(std::move(blocks), QStringLiteral("周报.pdf"),
                                                       QStringLiteral("周报"), std::move(resolver));
        c->spaceId = spaceId;
        // The listener holds the bare pointer, because the unique_ptr is moved out to the caller.
        // A notification that leaves the text unchanged is skipped, so the list shows the steps
        // and not the number of notifications.
        c->addListener([this, raw = c.get()] {
            if (statuses.isEmpty() || statuses.last() != raw->statusText)
                statuses << raw->statusText;
        });
        return c;
    }
    // Empty at the start of each test, so a test that does not set it runs the cancelled case.
    std::optional<QString> answer;
    // Shared by all controllers a test creates, so the statuses of a second controller would be
    // added after those of the first.
    QStringList askedNames, askedExtensions, statuses;
};

TEST_F(ExportPdfControllerTest, ARichTextExportReportsEachStepAndWritesTheFile) {
    answer = out.filePath(QStringLiteral("周报 🙂.pdf"));
    QList<QString> asked;
    // Answers with a source for i2 and with nothing for i1, and notes each id. It is a coroutine
    // with captures, so the function object has to stay alive while one of its calls is running.
    auto resolver = [&asked, this](std::shared_ptr<const richtext::ImageBlockNode> block)
        -> QCoro::Task<std::optional<QString>> {
        asked << block->id();
        std::optional<QString> source;
        if (block->id() == u"i2")
            source = picture(folders.assets + QStringLiteral("/r/r.png"), Qt::red);
        co_return source;
    };
    auto c = controllerOf(ExportPdfController::richTextBlocks(exportPdfBlocks(
                              exportPdfText("p", "paragraph", "正文") + R"(,{"id":"i1","type":"image"},)" +
                              R"({"id":"i2","type":"image"})")),
                          resolver);
    test::run(c->startExport());
    // The exact list fixes the order as well as the texts: fonts, then content, then the file,
    // with nothing between or after.
    EXPECT_EQ(statuses, (QStringList{"正在导出PDF...", "正在加载字体...", "正在转换内容...", "正在写入文件...", "导出完成"}));
    EXPECT_TRUE(c->isCompleted);
    EXPECT_FALSE(c->isExporting || c->hasError || c->isCancelled);
    EXPECT_EQ(asked, (QList<QString>{"i1", "i2"}));
    EXPECT_EQ(askedNames, QStringList{"周报.pdf"});
    EXPECT_EQ(askedExtensions, QStringList{"pdf"});
    // Two image blocks but one embedded picture: i1 got no source and falls back to a placeholder,
    // and the export still completes.
    EXPECT_EQ(imageCount(*answer), 1);
    EXPECT_TRUE(text(*answer).contains(QStringLiteral("正文")));

    // A second run of a finished controller keeps its outcome; a run while one runs returns at once.
    auto again = controllerOf({});
    // The flag is set by hand to stand for a run in progress. The status list is shared and stays
    // at five entries, so the call returned without reporting anything.
    again->isExporting = true;
    test::run(again->startExport());
    EXPECT_TRUE(statuses.size() == 5);
}

TEST_F(ExportPdfControllerTest, FailuresAndCancellingAreReportedAsSuch) {
    // A cancelled save panel: nothing written, no claim of success, the dialog asked to close.
    {
        // This case has to come before the one that sets an answer, since it relies on the answer
        // still being empty.
        auto c = controllerOf({});
        // The spy must be connected before the export starts, because the signal is sent during
        // the run and would be missed later.
        QSignalSpy close(c.get(), &ExportPdfController::closeRequested);
        test::run(c->startExport());
        EXPECT_TRUE(c->isCancelled);
        EXPECT_FALSE(c->isCompleted);
        EXPECT_NE(c->statusText, QStringLiteral("导出完成"));
        EXPECT_EQ(close.count(), 1);
        EXPECT_TRUE(QDir(out.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
    }
    // A mixed list.
    askedNames.clear();
    {
        // Rich-text blocks and block editor blocks in one list have no common way of being laid
        // out, so the export ends with an error. That happens before the panel is opened, as the
        // empty list of asked names shows.
        std::vector<ExportPdfBlock> mixed = ExportPdfController::richTextBlocks(exportPdfBlocks(exportPdfText("p", "paragraph", "x")));
        editor::ElementList elements = editor::parseElementsJson(R"([{"type":"text","level":0,"text":"y"}])");
        for (ExportPdfBlock &b : ExportPdfController::zorvBlocks(elements))
            mixed.push_back(b);
        auto c = controllerOf(std::move(mixed));
        test::run(c->startExport());
        EXPECT_TRUE(c->hasError);
        EXPECT_TRUE(c->statusText.startsWith(QStringLiteral("导出失败: ")));
        EXPECT_TRUE(c->statusText.contains(QStringLiteral("不支持的PDF导出数据")));
        EXPECT_TRUE(askedNames.isEmpty());
    }
    // A file that cannot be written.
    {
        // The path is accepted by the panel but its folders do not exist. The export does not
        // create them, and the failed write is reported with its own reason after the common
        // prefix.
        answer = out.filePath(QStringLiteral("no/such/folder/x.pdf"));
        auto c = controllerOf({});
        test::run(c->startExport());
        EXPECT_TRUE(c->hasError);
        EXPECT_TRUE(c->statusText.startsWith(QStringLiteral("导出失败: 无法写入文件"))) << c->statusText.toStdString();
    }
}

TEST_F(ExportPdfControllerTest, BlockEditorBlocksGoToTheBlockEditorExport) {
    // Old blocks take another route through the controller, but the outcome flags and the chosen
    // path work as they do for rich text.
    answer = out.filePath(QStringLiteral("legacy.pdf"));
    editor::ElementList elements = editor::parseElementsJson(R"([{"type":"text","level":0,"text":"旧格式内容"}])");
    auto c = controllerOf(ExportPdfController::zorvBlocks(elements));
    test::run(c->startExport());
    EXPECT_TRUE(c->isCompleted) << c->statusText.toStdString();
    EXPECT_TRUE(text(*answer).contains(QStringLiteral("旧格式内容")));
    // Cancelled there too: no claim.
    answer.reset();
    // The same elements are turned into blocks a second time, so the one thing that differs from
    // the first run is the empty answer.
    auto cancelled = controllerOf(ExportPdfController::zorvBlocks(elements));
    test::run(cancelled->startExport());
    EXPECT_TRUE(cancelled->isCancelled);
    EXPECT_FALSE(cancelled->isCompleted);
}

TEST_F(ExportPdfControllerTest, TheDialogShowsTheStatusAndClosesOnlyWhenAllowed) {
    kit_test::KitWindow win(QSize(900, 700));
    // The save panel waits until the test answers, so the running state can be looked at.
    bool panelOpen = false;
    bool released = false;
    std::optional<QString> *reply = &answer;
    // A coroutine lambda keeps its captures in the stored function object, so the saver must not
    // be replaced while a call is waiting. The answer is reached through a pointer and read after
    // the release, so a test can still change it while the panel is open.
    PdfExportUtils::setFileSaver([&panelOpen, &released, reply](QString, QStringList) -> QCoro::Task<std::optional<QString>> {
        panelOpen = true;
        // Waits in short sleeps instead of blocking, so the event loop goes on and the dialog can
        // be painted and inspected meanwhile.
        while (!released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        // Taken back at once, so that the second export below waits at its own panel again.
        released = false;
        std::optional<QString> chosen = *reply;
        co_return chosen;
    });
    answer = out.filePath(QStringLiteral("dialog.pdf"));
    auto c = controllerOf(ExportPdfController::richTextBlocks(exportPdfBlocks(exportPdfText("p", "paragraph", "对话框"))));
    bool closed = false;
    // Showing the dialog also starts the export: the test makes no call to startExport, yet the
    // first status is there as soon as the dialog is found.
    QCoro::Task<> shown = exportPdfShowAndMark(&win.window, c.get(), &closed);
    waitFor([&] { return kit_test::shownInPopups<ExportPdfDialog>(win.window) != nullptr; });
    auto *dialog = kit_test::shownInPopups<ExportPdfDialog>(win.window);
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.first(), QStringLiteral("正在导出PDF..."));
    // At most 300 turns of 10 ms, about three seconds. The assertion after it tells a panel that
    // did open from a wait that ran out.
    for (int i = 0; i < 300 && !panelOpen; ++i)
        test::pump(10ms);
    ASSERT_TRUE(panelOpen);
    win.settle();
    // While the panel is open the export is in its writing step. The progress bar shows, and there
    // is no × to close the box with.
    EXPECT_EQ(dialog->statusLine()->text(), QStringLiteral("正在写入文件..."));
    EXPECT_TRUE(dialog->progressBar()->isVisible());
    EXPECT_FALSE(dialog->frame()->closeButton()->isVisible());
    EXPECT_EQ(dialog->frame()->width(), 400);

    released = true;
    waitFor([&] { return c->isCompleted; });
    win.settle();
    EXPECT_EQ(dialog->statusLine()->text(), QStringLiteral("导出完成"));
    EXPECT_FALSE(dialog->progressBar()->isVisible());
    ASSERT_TRUE(dialog->frame()->closeButton()->isVisible());
    // A successful export leaves the box open, so the result can be read. It closes after the
    // click on the × that has now appeared.
    EXPECT_FALSE(closed);
    win.click(dialog->frame()->closeButton());
    waitFor([&] { return closed; });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(QFile::exists(*answer));

    // A cancelled save closes the dialog by itself.
    panelOpen = false;
    // Both the flag and the answer are left over from the first export and are reset before the
    // second starts; otherwise the wait would end too early and the file would be saved instead of
    // cancelled.
    answer.reset();
    auto c2 = controllerOf({});
    bool closed2 = false;
    QCoro::Task<> shown2 = exportPdfShowAndMark(&win.window, c2.get(), &closed2);
    for (int i = 0; i < 300 && !panelOpen; ++i)
        test::pump(10ms);
    released = true;
    // Nothing is clicked this time: releasing the panel with an empty answer is enough to make the
    // box close.
    waitFor([&] { return closed2; });
    EXPECT_TRUE(closed2);
    EXPECT_TRUE(c2->isCancelled);
}

namespace {

// Starts from default attributes and lets the callback set what the test is about, so each mark is
// tried alone.
richtext::TextAttributes exportPdfMark(const std::function<void(richtext::TextAttributes &)> &set) {
    richtext::TextAttributes a;
    set(a);
    return a;
}

// The text runs of pdftohtml's reading of a PDF: each with the family of its font, whether
// it is bold and the link it lies under ("" for none).
struct ExportPdfRun {
    // Without tags and outer blanks, so that it can be compared with a word as written in the
    // test.
    QString text;
    QString family;
    bool bold = false;
    QString link;
};

// Reads the XML in two steps: first the fonts by their number, then the text lines, each cut into
// linked, bold and plain pieces. Pieces keep the order of the output, and every piece of a line
// gets the font of that line.
QList<ExportPdfRun> exportPdfRuns(const QString &pdf) {
    const QString xml = exportPdfTool(QStringLiteral("pdftohtml"),
                                      {QStringLiteral("-xml"), QStringLiteral("-stdout"), QStringLiteral("-i"),
                                       QStringLiteral("-q"), pdf});
    // The lines name their font by number, so the families are collected before any line is read.
    QMap<QString, QString> families;
    static const QRegularExpression fontspec(QStringLiteral(R"re(<fontspec id="(\d+)"[^>]*family="([^"]*)")re"));
    for (auto it = fontspec.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        families[m.captured(1)] = m.captured(2);
    }
    static const QRegularExpression line(QStringLiteral(R"re(<text [^>]*font="(\d+)"[^>]*>(.*?)</text>)re"));
    // The order of the alternatives matters: a link is tried first and takes in whatever stands
    // inside it, then bold text, then plain text. Groups 1 and 2 belong to the link, 3 to bold and
    // 4 to plain, so "a <b>B</b>" gives a plain "a" and a bold "B".
    static const QRegularExpression piece(QStringLiteral(R"re(<a href="([^"]*)">(.*?)</a>|<b>(.*?)</b>|([^<]+))re"));
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QList<ExportPdfRun> runs;
    for (auto it = line.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        for (auto p = piece.globalMatch(m.captured(2)); p.hasNext();) {
            const auto q = p.next();
            ExportPdfRun run;
            run.family = families.value(m.captured(1));
            // A group with a length above zero tells which alternative has matched. Bold inside a
            // link is found by looking for its tag in the linked text.
            if (q.capturedLength(1) > 0) {
                // Addresses are escaped in the XML, so "?b=1&amp;c=2" has to be turned back before
                // it is compared with the address in the note.
                run.link = q.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
                run.bold = q.captured(2).contains(QStringLiteral("<b>"));
                run.text = q.captured(2);
            } else if (q.capturedLength(3) > 0) {
                run.bold = true;
                run.text = q.captured(3);
            } else {
                run.text = q.captured(4);
            }
            // The tags go before the entity is turned back, so that text from the note cannot be
            // taken for markup. Trimming lets words be looked up exactly, and pieces that were
            // nothing but blanks are dropped below.
            run.text = run.text.remove(tags).replace(QStringLiteral("&amp;"), QStringLiteral("&")).trimmed();
            if (!run.text.isEmpty())
                runs.append(run);
        }
    }
    return runs;
}

// The box of the n-th (from 0) word `text` of page 1, in points.
QRectF exportPdfWordBox(const QString &pdf, const QString &text, int n = 0) {
    // Limited to the first page, as the boxes are laid over an image of that page. They count in
    // points from the top left corner, so scaling alone turns them into pixels.
    const QString html = exportPdfTool(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                        QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The counter goes down when the word matches and not for other words. With n = 1 the
        // first match finds 1, leaves 0 and goes on; the second match finds 0 and is returned.
        if (m.captured(5) == text && n-- == 0)
            return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                          QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
    }
    ADD_FAILURE() << "no word " << text.toStdString();
    return {};
}

// Counts the darker half of the grey scale as ink, so light backgrounds and the faint rims of
// smoothed letters are left out. The point must lie inside the image.
bool exportPdfInk(const QImage &page, int x, int y) { return qGray(page.pixel(x, y)) < 128; }

// The rows of the box that hold ink: [first, last].
std::pair<int, int> exportPdfInkRows(const QImage &page, const QRect &box) {
    // Goes through the rows from top to bottom and leaves a row at its first ink pixel, since one
    // is enough. The first row found stays, the last one moves on. A box without ink gives -1 for
    // both.
    int first = -1, last = -1;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (exportPdfInk(page, x, y)) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

// How far right the ink of the top third of the box's inked rows starts of where its bottom
// third's starts, in pixels (the left edge: a slanted word's top may pass its box's right).
double exportPdfSlant(const QImage &page, const QRect &box) {
    const auto [first, last] = exportPdfInkRows(page, box);
    if (first < 0)
        return 0;
    // Averages the leftmost ink pixel of each row in the range. Rows without ink are not counted,
    // and a range without any gives 0 instead of a division by zero.
    auto meanLeft = [&](int top, int bottom) {
        double sum = 0;
        int count = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (exportPdfInk(page, x, y)) {
                    sum += x;
                    ++count;
                    break;
                }
        return count ? sum / count : 0.0;
    };
    // With ink from row 10 to row 40 a third is 10 rows, so rows 10 to 20 are compared with rows
    // 30 to 40. If the ink starts at 52 on average above and at 48 below, the slant is 4 pixels to
    // the right; upright letters stay near 0.
    const int third = (last - first) / 3;
    return meanLeft(first, first + third) - meanLeft(last - third, last);
}

// The largest share of the box's columns that one of its inked rows inks.
double exportPdfWidestRow(const QImage &page, const QRect &box) {
    const auto [first, last] = exportPdfInkRows(page, box);
    double widest = 0;
    // If there is no ink, first is -1 and the loop ends before its first turn, leaving 0. The
    // bound on the start and the lower limit for the width keep the loop inside the box and the
    // division defined.
    for (int y = std::max(first, box.top()); first >= 0 && y <= last; ++y) {
        int inked = 0;
        for (int x = box.left(); x <= box.right(); ++x)
            inked += exportPdfInk(page, x, y) ? 1 : 0;
        // A row with 45 inked columns in a box 50 wide gives 0.9. A line through the word fills
        // nearly the whole row, while letters alone leave gaps.
        widest = std::max(widest, double(inked) / std::max(1, box.width()));
    }
    return widest;
}

} // namespace

// Bold, italics, strike-through, monospace runs and links are in the PDF as the note shows
// them, in every kind of text block: links open from the PDF (web and mail addresses; other
// schemes keep the link's look without becoming a link).
TEST_F(ExportPdfControllerTest, MarksAndLinksAreInThePdfAsTheNoteShowsThem) {
    using richtext::TextRun;
    const auto bold = exportPdfMark([](auto &a) { a.bold = true; });
    const auto italic = exportPdfMark([](auto &a) { a.italic = true; });
    const auto struck = exportPdfMark([](auto &a) { a.lineThrough = true; });
    const auto code = exportPdfMark([](auto &a) { a.fontFamily = QStringLiteral("monospace"); });
    // Two lambdas are needed: the outer one takes the address and the inner one copies the pointer
    // into the callback that sets it.
    const auto linkTo = [](const char *url) { return exportPdfMark([url](auto &a) { a.url = QString::fromUtf8(url); }); };
    // The type and attributes have defaults, so the same helper makes plain paragraphs, the
    // heading and the bullet item.
    auto paragraph = [](QString id, richtext::InlineList content, richtext::BlockType type = richtext::BlockType::paragraph,
                        richtext::BlockAttributes attributes = {}) -> richtext::BlockPtr {
        return richtext::TextBlockNode::create(std::move(id), type, std::move(content), std::move(attributes));
    };
    richtext::BlockAttributes item;
    item.listType = QStringLiteral("bullet");
    richtext::BlockAttributes level2;
    level2.level = 2;
    richtext::TableModel table;
    // One row of two cells, one with a bold word and one with a link, to show that marks survive
    // inside table cells too.
    table.rows = {richtext::TableRow{
        richtext::TableCellNode::create({QStringLiteral("c1"), {paragraph("c1p", {TextRun::create("CellBold", bold)})}}),
        richtext::TableCellNode::create(
            {QStringLiteral("c2"), {paragraph("c2p", {TextRun::create("CellLink", linkTo("https://example.org/cell"))})}})}};
    // In the first paragraph plain blanks separate the marked words, so the tools report each as a
    // word of its own. The second repeats the slanted and the struck word without marks; it must
    // come after the first, because the boxes are picked by their order on the page.
    std::vector<richtext::BlockPtr> blocks{
        paragraph("p", {TextRun::create("plain "), TextRun::create("BoldWord", bold), TextRun::create(" "),
                        TextRun::create("HHHHHH", italic), TextRun::create(" "), TextRun::create("oooooo", struck),
                        TextRun::create(" "), TextRun::create("codeword", code), TextRun::create(" "),
                        TextRun::create("WebLink", linkTo("https://example.org/a?b=1&c=2")), TextRun::create(" "),
                        TextRun::create("MailLink", linkTo("mailto:team@example.org")), TextRun::create(" "),
                        TextRun::create("ScriptLink", linkTo("javascript:alert(1)"))}),
        paragraph("r", {TextRun::create("HHHHHH oooooo")}),
        paragraph("h", {TextRun::create("HeadLink", linkTo("https://example.org/head"))}, richtext::BlockType::heading,
                  level2),
        paragraph("l", {TextRun::create("item "), TextRun::create("ItemBold", bold)}, richtext::BlockType::paragraph, item),
        richtext::TableBlockNode::create("t", table),
        richtext::CalloutBlockNode::create("c", {TextRun::create("  CalloutLink", linkTo("https://example.org/callout"))}),
    };
    answer = out.filePath(QStringLiteral("marks.pdf"));
    auto c = controllerOf(ExportPdfController::richTextBlocks(blocks));
    test::run(c->startExport());
    ASSERT_TRUE(c->isCompleted) << c->statusText.toStdString();

    const QList<ExportPdfRun> runs = exportPdfRuns(*answer);
    // Finds a run by its exact text. If there is none, the failure lists the runs that were read,
    // which shows whether a word is missing or was merged with its neighbours.
    auto runOf = [&runs](const QString &text) -> ExportPdfRun {
        for (const ExportPdfRun &run : runs)
            if (run.text == text)
                return run;
        QStringList all;
        for (const ExportPdfRun &run : runs)
            all << run.text;
        ADD_FAILURE() << "no run " << text.toStdString() << " in " << all.join(u'|').toStdString();
        return {};
    };
    struct Case {
        const char *text;
        bool bold;
        const char *link;
    };
    // The heading's link carries no bold mark and is still expected bold, since headings are. The
    // script address must leave its text in place with no link, and the blanks before the
    // callout's link are gone after trimming.
    for (const Case &k : std::vector<Case>{{"plain", false, ""},
                                           {"BoldWord", true, ""},
                                           {"WebLink", false, "https://example.org/a?b=1&c=2"},
                                           {"MailLink", false, "mailto:team@example.org"},
                                           {"ScriptLink", false, ""},
                                           {"HeadLink", true, "https://example.org/head"},
                                           {"ItemBold", true, ""},
                                           {"CellBold", true, ""},
                                           {"CellLink", false, "https://example.org/cell"},
                                           {"CalloutLink", false, "https://example.org/callout"}}) {
        const ExportPdfRun run = runOf(QString::fromUtf8(k.text));
        EXPECT_EQ(run.bold, k.bold) << k.text;
        EXPECT_EQ(run.link.toStdString(), k.link) << k.text;
    }
    EXPECT_TRUE(runOf(QStringLiteral("codeword")).family.contains(QStringLiteral("JetBrains")))
        << runOf(QStringLiteral("codeword")).family.toStdString();
    // The counter-check: plain text must use another family, or the check before it would also
    // pass if the whole document were monospace.
    EXPECT_FALSE(runOf(QStringLiteral("plain")).family.contains(QStringLiteral("JetBrains")));

    // Italics lean and strike-through crosses its word, beside the same words unmarked.
    const QString stem = out.filePath(QStringLiteral("marks-page"));
    exportPdfTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-f"),
                                               QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                               QStringLiteral("-singlefile"), QStringLiteral("-png"), *answer, stem});
    const QImage page(stem + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    // The page was drawn at 144 dpi, which is two pixels for each point of 1/72 inch, so 56.5
    // points become pixel 113.
    auto pixels = [](const QRectF &points) {
        return QRect(QPoint(int(points.left() * 2), int(points.top() * 2)),
                     QPoint(int(points.right() * 2), int(points.bottom() * 2)));
    };
    // Index 0 is the italic word in the first paragraph, index 1 the same word without marks in
    // the second.
    const double leaning = exportPdfSlant(page, pixels(exportPdfWordBox(*answer, QStringLiteral("HHHHHH"), 0)));
    const double upright = exportPdfSlant(page, pixels(exportPdfWordBox(*answer, QStringLiteral("HHHHHH"), 1)));
    // The upright word is subtracted, so what the letter shapes themselves add to the measure
    // cancels out and the lean remains, in pixels at 144 dpi.
    EXPECT_GT(leaning - upright, 1.5) << leaning << " " << upright;
    const double crossed = exportPdfWidestRow(page, pixels(exportPdfWordBox(*answer, QStringLiteral("oooooo"), 0)));
    const double open = exportPdfWidestRow(page, pixels(exportPdfWordBox(*answer, QStringLiteral("oooooo"), 1)));
    // The two limits lie apart on purpose: the line must cross over 90 percent of the width in one
    // row, and the unmarked word may not reach 70 percent in any.
    EXPECT_GT(crossed, 0.9) << crossed;
    EXPECT_LT(open, 0.7) << open;
}

// Escape closes the box once the export has ended, as its × does, wherever the keyboard is in it;
// while the export runs (no × shown) Escape leaves it open.
TEST_F(ExportPdfControllerTest, TheFinishedBoxClosesWithEscape) {
    kit_test::KitWindow win(QSize(900, 700));
    bool panelOpen = false;
    bool released = false;
    std::optional<QString> *reply = &answer;
    // This panel does not take the release back by itself; each round of the loop resets both
    // flags before it starts its export.
    PdfExportUtils::setFileSaver([&panelOpen, &released, reply](QString, QStringList) -> QCoro::Task<std::optional<QString>> {
        panelOpen = true;
        while (!released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        std::optional<QString> chosen = *reply;
        co_return chosen;
    });
    // Two rounds, because Escape must work wherever the focus is: on the box itself and on its
    // close button.
    for (const bool focusOnClose : {false, true}) {
        SCOPED_TRACE(focusOnClose ? "the keyboard on the ×" : "the keyboard on the box");
        panelOpen = released = false;
        // Each round writes to a file of its own, so the check at the end cannot be met by the
        // file of the round before.
        answer = out.filePath(focusOnClose ? QStringLiteral("escape-2.pdf") : QStringLiteral("escape-1.pdf"));
        auto c = controllerOf(ExportPdfController::richTextBlocks(exportPdfBlocks(exportPdfText("p", "paragraph", "退出"))));
        bool closed = false;
        QCoro::Task<> shown = exportPdfShowAndMark(&win.window, c.get(), &closed);
        waitFor([&] { return panelOpen; });
        ASSERT_TRUE(panelOpen);
        win.settle();
        // The key goes to the native window, and Qt passes it on to the widget with the focus, as
        // it does with a real key press. The panel is still waiting here, so the export is running
        // for certain.
        QTest::keyClick(win.handle(), Qt::Key_Escape);
        win.settle();
        EXPECT_FALSE(closed) << "the box stays while the export runs";

        released = true;
        waitFor([&] { return c->isCompleted; });
        // The × appears when the export has ended. Settling first lets it be shown, as a hidden
        // button could not take the focus below.
        win.settle();
        auto *dialog = kit_test::shownInPopups<ExportPdfDialog>(win.window);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->statusLine()->text(), QStringLiteral("导出完成"));
        if (focusOnClose)
            dialog->frame()->closeButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(win.handle(), Qt::Key_Escape);
        waitFor([&] { return closed; });
        EXPECT_TRUE(closed);
        EXPECT_TRUE(QFile::exists(*answer));
    }
}

// The save dialog is a window of its own: once it closes the keyboard comes back to the window of
// the box, so Escape pressed right then (where the keyboard is) closes "导出完成".
TEST_F(ExportPdfControllerTest, TheFinishedBoxTakesEscapeRightAfterTheSaveDialogCloses) {
    PdfExportUtils::setFileSaver({}); // the real save dialog
    kit_test::KitWindow win(QSize(900, 700));
    // The test window is made active first, so there is a window for the keyboard to come back to
    // when the save dialog closes.
    QApplication::setActiveWindow(&win.window);
    const QString path = out.filePath(QStringLiteral("周报.pdf"));
    auto c = controllerOf(ExportPdfController::richTextBlocks(exportPdfBlocks(exportPdfText("p", "paragraph", "保存"))));
    bool closed = false;
    QCoro::Task<> shown = exportPdfShowAndMark(&win.window, c.get(), &closed);
    QFileDialog *save = nullptr;
    // Looks through the top-level windows until a file dialog is visible and also active. Being
    // visible is not enough, since the test is about where the focus goes when an active dialog
    // closes.
    waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                save = d;
        return save && QApplication::activeWindow() == save;
    });
    ASSERT_TRUE(save);
    ASSERT_EQ(QApplication::activeWindow(), save);
    save->setDirectory(out.path());
    save->selectFile(path);
    // The path is read back from the dialog, because that is what the export will receive. The
    // file is looked for under this path at the end.
    const QString chosen = save->selectedFiles().value(0);
    ASSERT_FALSE(chosen.isEmpty());
    // QFileDialog makes accept protected, but it is a public virtual function of QDialog. Through
    // the base pointer it can be called, and the file dialog's own version still runs.
    static_cast<QDialog *>(save)->accept(); // as its save button does
    waitFor([&] { return c->isCompleted; });
    ASSERT_TRUE(c->isCompleted) << c->statusText.toStdString();
    // The window system hands the focus back in its own time, so the test waits for it instead of
    // expecting it right after the export.
    waitFor([&] { return QGuiApplication::focusWindow() == win.handle(); });
    EXPECT_EQ(QGuiApplication::focusWindow(), win.handle());
    // The key is sent to whichever window has the focus, as a keyboard would, and not straight to
    // the test window. That way the test depends on the focus having really come back.
    QWindow *keys = QGuiApplication::focusWindow();
    ASSERT_TRUE(keys);
    QTest::keyClick(keys, Qt::Key_Escape);
    waitFor([&] { return closed; });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(QFile::exists(chosen)) << chosen.toStdString();
}
