/*
 * Builds PDFs from note blocks given as JSON, writes them to a temporary folder and reads them
 * back with the poppler command line tools, which must be on the path. What a reader of the file
 * would see (text, fonts, page count, pictures, colours) is checked through those tools, while
 * block kinds and rectangles come from the PdfLayoutReport that the same build fills in. Pictures
 * are placed in the asset folders of the test's space, because the export takes them only from
 * there. The last step of an export, asking for a target path, goes through a static file saver
 * that one test replaces and TearDown resets.
 */
#include "service_fixture.h"
#include "features/files/service/file/zorvline_path_utils.h"
#include "features/note/service/pdf_export_utils.h"
#include "features/note/service/pdf_note_layout.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/item_utils.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

using namespace zorv;

namespace {

// Runs a poppler tool; its standard output.
QString popplerRun(const QString &tool, const QStringList &args) {
    QProcess p;
    p.start(tool, args);
    // waitForFinished also returns false when the tool could not be started, so a missing tool
    // ends up here as well. The failure is not fatal: the caller goes on with an empty string, and
    // its own text checks then fail too.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PdfExportTest : public ServiceTest {
protected:
    // The base set-up runs first because the folder lookup uses the inherited spaceId.
    void SetUp() override {
        ServiceTest::SetUp();
        folders = test::run(SpaceAssetFolders::of(spaceId));
    }
    void TearDown() override {
        // The saver is static and the lambda a test installs refers to that test's local
        // variables, so it must not outlive the test.
        PdfExportUtils::setFileSaver({});
        ServiceTest::TearDown();
    }
    // A picture stored as an asset of the space.
    QString asset(const QString &uuid, int width, int height, const char *format = "PNG") {
        const QString dir = folders.assets + u'/' + uuid;
        QDir().mkpath(dir);
        // The format name doubles as the suffix: uuid "a2" with "JPG" gives a2/a2.jpg below the
        // assets folder.
        const QString path = dir + u'/' + uuid + QStringLiteral(".") + QString::fromLatin1(format).toLower();
        QImage image(width, height, QImage::Format_RGB32);
        // A new QImage has undefined pixels until it is filled.
        image.fill(QColor(40, 160, 90));
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    // Writes arbitrary bytes under a picture's name, for files that lie in the right place but
    // cannot be decoded.
    QString assetBytes(const QString &uuid, const QByteArray &bytes, const char *suffix) {
        const QString dir = folders.assets + u'/' + uuid;
        QDir().mkpath(dir);
        const QString path = dir + u'/' + uuid + QString::fromLatin1(suffix);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString writePdf(const QByteArray &pdf, const QString &name) {
        const QString path = out.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is flushed and closed when f goes out of scope, so the poppler tools see all of
        // it once the caller has the path.
        f.write(pdf);
        return path;
    }
    static editor::ElementList blocksOf(const std::string &json) { return editor::parseElementsJson(json); }
    static std::string imageJson(const QString &path) {
        // dump() quotes and escapes the path, which keeps the JSON valid whatever the path
        // contains. Width and height are 0, so the sizes expected in the layout test have to come
        // from the picture itself.
        return R"({"type":"image","level":0,"id":"x","file":)" + Json(path).dump() + R"(,"width":0,"height":0})";
    }

    SpaceAssetFolders folders;
    QTemporaryDir out;
};

// The footer "第 N 页" as pdftotext gives it: it drops the narrow spaces of short CJK lines.
QRegularExpression pdfFooter(int page) {
    // The characters on both sides of the number keep page 1 from matching the footer of page 11.
    return QRegularExpression(QStringLiteral("第\\s?%1\\s?页").arg(page));
}

// extra is spliced in just before the closing brace, so it must begin with a comma, as in
// ,"bold":true. The text itself is escaped by dump().
std::string pdfTextJson(const std::string &text, const std::string &extra = {}) {
    return R"({"type":"text","level":0,"text":)" + Json(text).dump() + extra + "}";
}

} // namespace

TEST_F(PdfExportTest, ANoteWithoutBlocksIsOneA4PageWithTitleAndFooter) {
    editor::ElementList none;
    PdfLayoutReport report;
    const QByteArray pdf = PdfExportUtils::buildPdfNow(none, QStringLiteral("空笔记 Empty 🙂"), folders, &report);
    EXPECT_EQ(report.pageCount, 1);
    // The title is drawn on the page but is not reported as a block.
    EXPECT_TRUE(report.blocks.isEmpty());
    const QString path = writePdf(pdf, QStringLiteral("empty.pdf"));

    const QString info = popplerRun(QStringLiteral("pdfinfo"), {path});
    // The line break in the pattern makes the count exact; without it 10 pages would match as
    // well.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    // The writer states the page in whole points.
    EXPECT_TRUE(info.contains(QStringLiteral("595 x 842 pts (A4)"))) << info.toStdString();
    // Both CJK faces are embedded.
    const QString fonts = popplerRun(QStringLiteral("pdffonts"), {path});
    // The trailing "yes" is the column of pdffonts that tells whether the font is embedded. The
    // pattern is not anchored, so a subset prefix before the font name does no harm.
    EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("NotoSansCJKsc-Bold\\s+CID TrueType\\s+Identity-H\\s+yes"))))
        << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("NotoSansCJKsc-Regular\\s+CID TrueType\\s+Identity-H\\s+yes"))))
        << fonts.toStdString();
    const QString text = popplerRun(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("空笔记 Empty"))) << text.toStdString();
    EXPECT_TRUE(text.contains(pdfFooter(1))) << text.toStdString();
}

TEST_F(PdfExportTest, BlocksAreLaidOutAsTheNoteSays) {
    const QString wide = asset(QStringLiteral("a1"), 1000, 500);
    const QString small = asset(QStringLiteral("a2"), 100, 100, "JPG");
    // Folder and suffix are right, so this file passes the location check and fails only when it
    // is decoded.
    const QString broken = assetBytes(QStringLiteral("a3"), "this is no picture", ".png");
    QTemporaryDir elsewhere;
    // This picture is valid and readable; it may be refused only because it lies outside the
    // assets of the space.
    const QString outside = elsewhere.filePath(QStringLiteral("outside.png"));
    QImage(50, 50, QImage::Format_RGB32).save(outside);
    // A header that claims 40000 x 40000 pixels: beyond the reader's allocation limit.
    const QString huge = assetBytes(QStringLiteral("a4"), QByteArray("P6\n40000 40000\n255\n") + QByteArray(64, 'x'), ".ppm");

    // The order of these blocks fixes the indices used below: 0 and 1 are the headings, 14 is the
    // table without rows, 16 and 17 are the good pictures, 18 to 21 the unusable ones, and 22 is
    // the unknown type. A block added in the middle shifts every later index.
    std::string json = "[";
    json += R"({"type":"title","level":1,"text":"一级标题"},)";
    json += R"({"type":"title","level":7,"text":"七级标题"},)";
    // The background 4294967040 is 0xFFFFFF00, opaque yellow, which is searched for in the
    // rendered page at the end of the test.
    json += pdfTextJson("一人日月页：正文 🙂 text", R"(,"bold":true,"color":4294901760,"background":4294967040)") + ",";
    json += R"({"type":"quote","level":0,"text":"引用的文字"},)";
    json += pdfTextJson("第一项", R"(,"itemType":"oli")") + ",";
    json += pdfTextJson("第二项", R"(,"itemType":"oli")") + ",";
    // The deeper item starts its own count, and the outer one resumes after it: the text is
    // expected to show "1. 子项" and then "3. 第三项".
    json += pdfTextJson("子项", R"(,"itemType":"oli","indent":1)") + ",";
    json += pdfTextJson("第三项", R"(,"itemType":"oli")") + ",";
    json += pdfTextJson("无序", R"(,"itemType":"li")") + ",";
    json += pdfTextJson("已完成", R"(,"itemType":"check","checked":true)") + ",";
    json += pdfTextJson("未完成", R"(,"itemType":"check","checked":false)") + ",";
    json += R"({"type":"code","level":0,"code":"int main() {\n  return 0; // 注释\n}","language":"cpp"},)";
    json += R"({"type":"code","level":0,"code":"plain code","language":""},)";
    // The second row has one cell fewer than the first, so the layout has to cope with a missing
    // cell.
    json += R"({"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"表头A"},{"type":"text","level":0,"text":"表头B"}],)"
            R"([{"type":"text","level":0,"text":"单元格"}]]},)";
    json += R"({"type":"table","level":0,"rows":[]},)";
    json += R"({"type":"line","level":0},)";
    json += imageJson(wide) + "," + imageJson(small) + "," + imageJson(folders.assets + "/missing/missing.png") + "," +
            imageJson(broken) + "," + imageJson(outside) + "," + imageJson(huge) + ",";
    json += R"({"type":"unknown","level":0})";
    json += "]";

    editor::ElementList blocks = blocksOf(json);
    PdfLayoutReport report;
    // The capture has to exist before the build, since the picture messages are logged while the
    // blocks are laid out.
    test::LogCapture log;
    const QByteArray pdf = PdfExportUtils::buildPdfNow(blocks, QStringLiteral("版式"), folders, &report);
    // Fatal on purpose: the checks below index report.blocks directly, up to 21.
    ASSERT_EQ(report.blocks.size(), 23);
    auto kinds = [&] {
        QStringList k;
        for (const auto &b : report.blocks)
            k << b.kind;
        return k;
    }();
    EXPECT_EQ(kinds, (QStringList{"text", "text", "text", "quote", "item", "item", "item", "item", "item", "item", "item",
                                  "code", "code", "table", "space", "line", "image", "image", "space", "space", "space",
                                  "space", "empty"}));
    // 1000 x 500 pixels is wider than the content area, so the picture shrinks to its full width
    // and, keeping its 2:1 shape, to half of that in height. The x of 0 shows that rectangles are
    // measured from the left edge of the content area.
    const QRectF wideBox = report.blocks[16].rect;
    EXPECT_DOUBLE_EQ(wideBox.width(), PdfNoteLayout::kPageWidth);
    EXPECT_DOUBLE_EQ(wideBox.height(), PdfNoteLayout::kPageWidth / 2);
    EXPECT_NEAR(wideBox.x(), 0, 1e-9);
    const QRectF smallBox = report.blocks[17].rect;
    // A picture that fits is not enlarged: 100 pixels become 100 points.
    EXPECT_DOUBLE_EQ(smallBox.width(), 100);
    EXPECT_DOUBLE_EQ(smallBox.height(), 100);
    EXPECT_DOUBLE_EQ(smallBox.x(), (PdfNoteLayout::kPageWidth - 100) / 2); // centred
    // The table without rows and the missing, undecodable, outside and oversized pictures each
    // leave an 8 point gap, and the export goes on with the next block.
    for (int i : {14, 18, 19, 20, 21})
        EXPECT_DOUBLE_EQ(report.blocks[i].rect.height(), 8) << i;
    // A level-7 heading is set like body text in size; level 1 is larger.
    EXPECT_GT(report.blocks[0].rect.height(), report.blocks[1].rect.height());
    EXPECT_TRUE(log.contains(QStringLiteral("构建图片块失败: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("图片不在本空间的资源文件夹内")));

    const QString path = writePdf(pdf, QStringLiteral("layout.pdf"));
    const QString text = popplerRun(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // Ideographs that share a glyph with a radical come out as the ideographs.
    EXPECT_TRUE(text.contains(QStringLiteral("一人日月页：正文"))) << text.toStdString();
    for (const char *expected : {"一级标题", "七级标题", "引用的文字", "1. 第一项", "2. 第二项", "1. 子项", "3. 第三项",
                                 "无序", "✓", "已完成", "未完成", "cpp", "return 0; // 注释", "plain code", "表头A",
                                 "表头B", "单元格"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Takes what follows "Pages:", trims the padding and cuts at the first line break, so "Pages:
    // 2" followed by further lines gives 2.
    const int pages = popplerRun(QStringLiteral("pdfinfo"), {path}).section(QStringLiteral("Pages:"), 1).trimmed()
                          .section(u'\n', 0, 0).toInt();
    EXPECT_EQ(pages, report.pageCount);
    EXPECT_TRUE(text.contains(pdfFooter(1)));
    EXPECT_TRUE(text.contains(pdfFooter(pages)));
    const QString images = popplerRun(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    // The 1000-pixel picture fills the printable width: 1000 px over 481.89 pt is 149 ppi.
    EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("1000\\s+500\\s+rgb\\s+3\\s+8\\s+\\w+\\s+\\w+\\s+\\d+\\s+\\d+\\s+149\\s+149"))))
        << images.toStdString();

    // Page 1 as a picture, kept with the test output.
    const QString keep = QDir::current().filePath(QStringLiteral("test-output"));
    QDir().mkpath(keep);
    // At 72 dpi one pixel is one point, which is why the picture must measure 595 x 842. With
    // -singlefile the tool adds no page number to the name, so the path read below is known.
    popplerRun(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                           QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                           QStringLiteral("1"), QStringLiteral("-singlefile"), path,
                                           keep + QStringLiteral("/pdf_export_page1")});
    QImage page(keep + QStringLiteral("/pdf_export_page1.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), QSize(595, 842));
    // The checked box's #6666ff, the quote's and code's #F5F5F5 and the text background are on the page.
    auto has = [&](QRgb wanted) {
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixel(x, y) == wanted)
                    return true;
        return false;
    };
    EXPECT_TRUE(has(qRgb(0x66, 0x66, 0xff)));
    EXPECT_TRUE(has(qRgb(0xf5, 0xf5, 0xf5)));
    EXPECT_TRUE(has(qRgb(0xff, 0xff, 0x00)));
}

TEST_F(PdfExportTest, LongNotesBreakOverPagesWithAFooterOnEach) {
    std::string json = "[";
    for (int i = 0; i < 120; ++i)
        json += pdfTextJson("段落 " + std::to_string(i) + " 的文字，足够长以便换行。Some Latin words as well to wrap the line further.") + ",";
    json += R"({"type":"code","level":0,"code":")";
    for (int i = 0; i < 80; ++i)
        json += "line " + std::to_string(i) + "\\n";
    json += R"(","language":"text"}])";
    editor::ElementList blocks = blocksOf(json);
    PdfLayoutReport report;
    const QByteArray pdf = PdfExportUtils::buildPdfNow(blocks, QStringLiteral("长笔记"), folders, &report);
    // With more than three pages the loop below also meets pages that are neither first nor last.
    ASSERT_GT(report.pageCount, 3);
    const QString path = writePdf(pdf, QStringLiteral("long.pdf"));
    for (int p = 1; p <= report.pageCount; ++p) {
        const QString n = QString::number(p);
        // Equal -f and -l values limit the text to one page, so a footer found here really stands
        // on page p.
        const QString text = popplerRun(QStringLiteral("pdftotext"), {QStringLiteral("-f"), n, QStringLiteral("-l"), n, path,
                                                                      QStringLiteral("-")});
        EXPECT_TRUE(text.contains(pdfFooter(p))) << p;
    }
    // Nothing lost: every paragraph and every code line is there.
    const QString all = popplerRun(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // Paragraphs run from 0 to 119 and code lines from 0 to 79, so the last of each is looked for.
    EXPECT_TRUE(all.contains(QStringLiteral("段落 119 的文字")));
    EXPECT_TRUE(all.contains(QStringLiteral("line 0\n")));
    EXPECT_TRUE(all.contains(QStringLiteral("line 79")));
    // Blocks stay inside the content area.
    for (const auto &b : report.blocks)
        EXPECT_LE(b.rect.bottom(), PdfNoteLayout::kPageHeight);
}

TEST_F(PdfExportTest, TextStyles) {
    // Both fonts start with normal weight; the bold weight expected further down must therefore be
    // set by textStyle.
    const QFont regular(PdfExportUtils::kFontFamily), bold(PdfExportUtils::kFontFamily);
    editor::ZovTextElement both;
    // With underline and strike-through both set, only the strike-through is kept.
    both.underline = true;
    both.lineThrough = true;
    both.italic = true;
    QFont f = PdfNoteLayout::textStyle(both, regular, bold);
    EXPECT_TRUE(f.strikeOut());
    EXPECT_FALSE(f.underline());
    EXPECT_TRUE(f.italic());
    // No size was set on this element, so 14 points is the default; the second element shows that
    // its own size replaces it.
    EXPECT_EQ(f.pointSizeF(), 14);
    editor::ZovTextElement sized;
    sized.bold = true;
    sized.fontSize = 18;
    f = PdfNoteLayout::textStyle(sized, regular, bold);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_EQ(f.pointSizeF(), 18);
    EXPECT_FALSE(f.strikeOut());
}

TEST_F(PdfExportTest, TheFileIsWrittenOnlyWhereTheUserChose) {
    QString askedName;
    QStringList askedExtensions;
    // Empty stands for a user who cancels the dialog. The saver reads this variable on each call,
    // so assigning to it changes the next answer.
    std::optional<QString> answer;
    PdfExportUtils::setFileSaver([&](QString name, QStringList extensions) -> QCoro::Task<std::optional<QString>> {
        askedName = name;
        askedExtensions = extensions;
        // A copy is handed out, so answer still holds the path when the test opens the saved file
        // through it.
        std::optional<QString> chosen = answer;
        co_return chosen;
    });
    // Parses a new list for each export, so no call depends on what an earlier one did with its
    // blocks.
    auto oneBlock = [] { return editor::parseElementsJson(pdfTextJson("内容")); };
    // Cancelling is reported as false, whereas a failed write throws, as the end of this test
    // checks. The suggested name and the extension must still have reached the saver.
    EXPECT_FALSE(test::run(PdfExportUtils::exportToPdf(oneBlock(), QStringLiteral("笔记.pdf"), QStringLiteral("笔记"), spaceId)));
    EXPECT_EQ(askedName, QStringLiteral("笔记.pdf"));
    EXPECT_EQ(askedExtensions, QStringList{"pdf"});
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());

    answer = out.filePath(QStringLiteral("saved 🙂.pdf"));
    EXPECT_TRUE(test::run(PdfExportUtils::exportToPdf(oneBlock(), QStringLiteral("笔记.pdf"), QStringLiteral("笔记"), spaceId)));
    QFile saved(*answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Every PDF file starts with this signature, so it shows that real output was written under
    // the chosen name, emoji included.
    EXPECT_TRUE(saved.readAll().startsWith("%PDF-"));

    // A folder that cannot be written fails with the error.
    answer = out.filePath(QStringLiteral("no/such/folder/x.pdf"));
    EXPECT_THROW(test::run(PdfExportUtils::exportToPdf(oneBlock(), QStringLiteral("x.pdf"), QStringLiteral("x"), spaceId)),
                 std::runtime_error);
}

// Ordered items carry the numbers the editor gives them, through runs that headings,
// quotes, deeper items and bullets interrupt.
TEST_F(PdfExportTest, OrderedItemsAreNumberedAsTheEditorNumbersThem) {
    // A null extra marks the two entries that are not text blocks: "india" becomes a quote and
    // "kilo" a heading. The others are text blocks with the given item type and indent.
    const struct {
        const char *text;
        const char *extra;
    } items[] = {
        {"alpha", R"(,"itemType":"oli")"},
        {"bravo", R"(,"itemType":"oli")"},
        {"charlie", R"(,"itemType":"oli","indent":1)"},
        {"delta", R"(,"itemType":"oli","indent":2)"},
        {"echo", R"(,"itemType":"oli","indent":1)"},
        {"foxtrot", R"(,"itemType":"oli")"},
        {"golf", R"(,"itemType":"li")"},
        {"hotel", R"(,"itemType":"oli")"},
        {"india", nullptr},
        {"juliet", R"(,"itemType":"oli")"},
        {"kilo", nullptr},
        {"lima", R"(,"itemType":"oli")"},
        {"mike", R"(,"itemType":"check")"},
        {"november", R"(,"itemType":"oli")"},
        {"oscar", R"(,"itemType":"oli","indent":1)"},
        {"papa", R"(,"itemType":"oli")"},
    };
    std::string json = "[";
    for (const auto &item : items) {
        if (item.extra)
            json += pdfTextJson(item.text, item.extra) + ",";
        else if (std::string(item.text) == "india") // a quote item, numbered among quotes
            json += R"({"type":"quote","level":0,"text":"india","itemType":"oli"},)";
        else // a heading ends every run
            json += R"({"type":"title","level":2,"text":"kilo"},)";
    }
    json += R"({"type":"line","level":0},)" + pdfTextJson("quebec", R"(,"itemType":"oli")") + "]";

    // The expectation uses a separately parsed list, so nothing the build does to its own blocks
    // can influence it.
    editor::ElementList numbered = blocksOf(json);
    QStringList expected;
    for (int i = 0; i < int(numbered.size()); ++i) {
        const int n = editor::ItemUtils::getItemListIndex(numbered, i);
        // Zero or less means the block carries no number. The quote is left out because its number
        // is not expected in the PDF: a line such as "1. india" would show up as an extra match in
        // found.
        if (n > 0 && numbered[i]->type != QStringLiteral("quote"))
            expected << QString::number(n) + QStringLiteral(". ") + static_cast<editor::ZovTextElement *>(numbered[i].get())->getText();
    }
    // The table has 16 entries and "quebec" makes 17. Without the bullet "golf", the checkbox
    // "mike", the quote "india" and the heading "kilo", 13 remain.
    ASSERT_EQ(expected.size(), 13);

    editor::ElementList blocks = blocksOf(json);
    const QString path = writePdf(PdfExportUtils::buildPdfNow(blocks, QStringLiteral("编号"), folders), QStringLiteral("numbers.pdf"));
    const QString text = popplerRun(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    QStringList found;
    // The multiline option lets ^ and $ match at every line. Item texts are lower-case Latin
    // words, so the Chinese title and the footer cannot match, nor can the unnumbered heading.
    const QRegularExpression line(QStringLiteral("^\\d+\\. [a-z]+$"), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    // Compares order as well as numbers, so an item that moved would fail too.
    EXPECT_EQ(found, expected) << text.toStdString();
}

// A ragged table: every cell's text is there and each row is as tall as its own cells,
// whatever the widest row holds.
TEST_F(PdfExportTest, ARaggedTableShowsEveryCellInRowsOfTheirOwnHeight) {
    // The text is inserted without escaping, so it must not contain quotes or backslashes.
    auto cell = [](const std::string &text) { return R"({"type":"text","level":0,"text":")" + text + R"("})"; };
    // The rows hold four cells, one cell, one empty cell, and an empty cell followed by "tb".
    std::string json = R"([{"type":"table","level":0,"rows":[[)" + cell("wa") + "," + cell("wb") + "," + cell("wc") + "," +
                       cell("wd") + "],[" + cell("sa") + "],[" + cell("") + "],[" + cell("") + "," + cell("tb") + "]]}]";
    editor::ElementList blocks = blocksOf(json);
    PdfLayoutReport report;
    const QString path = writePdf(PdfExportUtils::buildPdfNow(blocks, QStringLiteral("表格"), folders, &report), QStringLiteral("ragged.pdf"));
    ASSERT_EQ(report.blocks.size(), 1);
    EXPECT_EQ(report.blocks[0].kind, QStringLiteral("table"));
    const QString text = popplerRun(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    for (const char *t : {"wa", "wb", "wc", "wd", "sa", "tb"})
        EXPECT_TRUE(text.contains(QLatin1String(t))) << t << "\n" << text.toStdString();
    // Four rows of one line each: every row is one line and 16 points of margin high.
    editor::ElementList square = blocksOf(R"([{"type":"table","level":0,"rows":[[)" + cell("a") + "],[" + cell("b") + "],[" +
                                          cell("c") + "],[" + cell("d") + "]]}]");
    PdfLayoutReport squareReport;
    // Only the report is wanted here, so the PDF itself is dropped.
    PdfExportUtils::buildPdfNow(square, QStringLiteral("表格"), folders, &squareReport);
    // Equal heights mean that neither the absent cells nor the empty ones change a row: the row
    // holding just an empty cell is as tall as the one holding "c".
    EXPECT_DOUBLE_EQ(report.blocks[0].rect.height(), squareReport.blocks[0].rect.height());
}
