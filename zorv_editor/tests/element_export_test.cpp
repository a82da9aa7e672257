// Markdown, HTML and plain text of elements.
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/element_export.h"
#include "zorv_editor/entity/line_element.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_split_element.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/entity/zov_text_element.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::editor;

namespace {

// Goes through the same decoding as stored notes, so each case built from JSON covers reading as
// well as export.
std::unique_ptr<ZovElement> readStored(const char *json) { return ZovElement::parseJson(decodeElementJson(json)); }

// Rows may differ in length and are kept that way, which lets the tests check how each format
// fills up short rows.
ZovTableElement textTable(std::vector<std::vector<QString>> cells) {
    ZovTableElement t;
    // A fresh table has no row list at all, which differs from an empty one. It must be created
    // before rows can be added.
    t.rows.emplace();
    for (const auto &row : cells) {
        TableRow r;
        for (const auto &text : row)
            r.push_back(std::make_unique<ZovTextElement>(text));
        t.rows->push_back(std::move(r));
    }
    return t;
}

} // namespace

TEST(ElementExport, MarkdownOfTextElements) {
    struct Case {
        const char *name;
        const char *json;
        QString markdown;
    };
    // Styles apply to the runs in "children"; the block's own text ignores them. The marks nest
    // from the inside out: bold, italic or strike, then the HTML tag. The colour 4279312947 is
    // 0xFF112233 and loses its alpha as #112233. The largest 32-bit level shows that the heading
    // marks are capped at six and not written out one by one.
    const Case cases[] = {
        {"title level 2", R"({"type":"title","level":2,"text":"Plan"})", "## Plan"},
        {"checked to-do", R"({"type":"text","level":0,"itemType":"check","checked":true,"text":"a"})", "- [x] a"},
        {"unchecked to-do", R"({"type":"text","level":0,"itemType":"check","text":"a"})", "- [ ] a"},
        {"numbered item has no prefix", R"({"type":"text","level":0,"itemType":"oli","text":"a"})", "a"},
        {"bulleted item", R"({"type":"text","level":0,"itemType":"li","text":"a"})", "- a"},
        {"quote has no prefix", R"({"type":"quote","level":0,"text":"q"})", "q"},
        {"heading marks go before the list prefix", R"({"type":"text","level":1,"itemType":"li","text":"a"})", "# - a"},
        {"a heading level past six writes six marks", R"({"type":"title","level":2147483647,"text":"deep"})", "###### deep"},
        {"own text is not styled", R"({"type":"text","level":0,"text":"*t*","bold":true})", "*t*"},
        {"bold marks innermost, then italic, then the colour span",
         R"({"type":"text","level":0,"children":[{"type":"text","level":0,"text":"x","bold":true,"italic":true,"color":4279312947}]})",
         "<span style='color: #112233'>***x***</span>"},
        {"line-through and underline",
         R"({"type":"text","level":0,"children":[{"type":"text","level":0,"text":"y","lineThrough":true,"underline":true,"bold":true}]})",
         "<u>~~**y**~~</u>"},
        {"a formula run", R"({"type":"text","level":0,"text":"e=","children":[{"type":"text","level":0,"text":"mc^2","itemType":"formula"}]})",
         "e=$mc^2$"},
        {"a formula run with a link is a link",
         R"({"type":"text","level":0,"children":[{"type":"text","level":0,"text":"f","itemType":"formula","url":"https://f.cn"}]})",
         "[f](https://f.cn)"},
        {"emoji and CJK pass through", R"({"type":"text","level":0,"text":"猫","children":[{"type":"text","level":0,"text":"😀","italic":true}]})",
         "猫*😀*"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readStored(c.json)->getMarkDown(), c.markdown) << c.name;
}

TEST(ElementExport, MarkdownOfOtherKinds) {
    EXPECT_EQ(ZovCodeElement(QStringLiteral("let a = 1;"), QStringLiteral("js")).getMarkDown(), "```js\nlet a = 1;\n```");
    // Without a language the fence stands bare, and empty code still gets its own line between the
    // fences.
    EXPECT_EQ(ZovCodeElement(QString(), QString()).getMarkDown(), "```\n\n```");
    EXPECT_EQ(LineElement().getMarkDown(), "---");
    EXPECT_EQ(ZovSplitElement().getMarkDown(), "");
    EXPECT_EQ(readStored(R"({"type":"video","level":0,"src":"v"})")->getMarkDown(), "");

    // The file path never reaches the Markdown: the link is built from the id alone.
    const ZovImageElement image(QStringLiteral("a1"), QStringLiteral("/p/x.png"), 1, 1);
    EXPECT_EQ(image.getMarkDown(), "![](assets/a1)");
    // What the callback returns is used as the whole path, with no "assets/" in front. When it
    // returns no value, as below, the default path is used.
    EXPECT_EQ(image.getMarkDown([](const QString &id) { return std::optional<QString>(QStringLiteral("img/") + id + ".png"); }),
              "![](img/a1.png)");
    EXPECT_EQ(image.getMarkDown([](const QString &) { return std::optional<QString>(); }), "![](assets/a1)");
}

TEST(ElementExport, CodeFenceIsLongerThanAnyBacktickRunInTheCode) {
    struct Case {
        QString code;
        QString fence;
    };
    // The fence has at least three backticks and otherwise one more than the longest run in the
    // code: 2 gives 3, 3 gives 4, 6 gives 7. A run as long as the fence could close the block
    // early and spill the rest of the code into the document.
    const Case cases[] = {
        {"a `b` c", "```"},
        {"``double``", "```"},
        {"```\nnot the end\n```", "````"},
        {"x `````` y", "```````"},
    };
    for (const auto &c : cases) {
        const QString markdown = ZovCodeElement(c.code, QStringLiteral("md")).getMarkDown();
        EXPECT_EQ(markdown, c.fence + "md\n" + c.code + "\n" + c.fence) << c.code.toStdString();
    }
}

TEST(ElementExport, MarkdownTables) {
    // The first row becomes the header, and the separator line follows it. Only these two lines
    // open with a bar; later rows just end each cell with one.
    EXPECT_EQ(textTable({{"a", "b"}, {"c", "d"}}).getMarkDown(), "|a|b|\n|:---|:---|\nc|d|\n") << "2 x 2, three lines";
    EXPECT_EQ(textTable({{"a", "b"}, {"c"}}).getMarkDown(), "|a|b|\n|:---|:---|\nc||\n") << "a short row gets empty cells";
    EXPECT_EQ(textTable({{"a"}, {"c", "d", "e"}}).getMarkDown(), "|a|||\n|:---|:---|:---|\nc|d|e|\n") << "the widest row counts";

    ZovTableElement aligned = textTable({{"a", "b", "c"}});
    // Keyed by column counted from 0, in any order. Column 0 has no entry and gets the default
    // `:---`.
    aligned.alignments = ColumnAlignments{{2, QStringLiteral("right")}, {1, QStringLiteral("center")}};
    EXPECT_EQ(aligned.getMarkDown(), "|a|b|c|\n|:---|:---:|---:|\n");

    EXPECT_EQ(ZovTableElement().getMarkDown(), "");
    EXPECT_EQ(textTable({{}, {}}).getMarkDown(), "") << "rows without cells";

    // The image sits in a cell, so this checks that the table hands the path callback on to its
    // cells.
    ZovTableElement withImage = textTable({{"a"}});
    withImage.rows->front().push_back(std::make_unique<ZovImageElement>(QStringLiteral("i9"), QString(), 1, 1));
    EXPECT_EQ(withImage.getMarkDown([](const QString &id) { return std::optional<QString>("p/" + id); }),
              "|a|![](p/i9)|\n|:---|:---|\n");
}

TEST(ElementExport, HtmlOfTextElements) {
    struct Case {
        const char *name;
        const char *json;
        QString html;
    };
    const Case cases[] = {
        {"title level 2", R"({"type":"title","level":2,"text":"Plan"})", "<h2>Plan</h2>"},
        {"text is escaped, quotation marks are not", R"({"type":"text","level":0,"text":"a < b & c \"q\" 'r' d>e\u00a0f"})",
         "<p>a &lt; b &amp; c \"q\" 'r' d&gt;e&nbsp;f</p>"},
        {"item type and indent", R"({"type":"text","level":0,"itemType":"li","indent":2,"text":"x"})",
         "<p itemType='li' indent='2'>x</p>"},
        {"underline only: two blanks after the tag name",
         R"({"type":"text","level":0,"children":[{"type":"text","level":0,"text":"u","underline":true}]})",
         "<p><font  underline='true'>u</font></p>"},
        {"font attributes in order, colours in decimal",
         R"({"type":"text","level":0,"children":[{"type":"text","level":0,"text":"c","background":2,"underline":true,"lineThrough":true,"color":4294901760}]})",
         "<p><font  color='4294901760' lineThrough='true' underline='true' background='2'>c</font></p>"},
        {"bold, italic and remark write nothing",
         R"({"type":"text","level":0,"children":[{"type":"text","level":0,"text":"b","bold":true,"italic":true,"remark":true}]})",
         "<p>b</p>"},
        {"paragraph, link, then font", R"({"type":"text","level":0,"text":"t","url":"https://a.cn","color":1})",
         "<p><a href='https://a.cn'><font  color='1'>t</font></a></p>"},
        {"children without text write nothing", R"({"type":"text","level":0,"text":"a"})", "<p>a</p>"},
        {"CJK and emoji", R"({"type":"quote","level":0,"text":"中文😀"})", "<p>中文😀</p>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readStored(c.json)->getHtml(), c.html) << c.name;
}

TEST(ElementExport, HtmlAttributeValuesAreEscaped) {
    // The raw string needs the delimiter j because the text contains a closing bracket followed by
    // a quotation mark, which would end a plain one.
    const auto link = readStored(R"j({"type":"text","level":0,"text":"x","url":"https://e.cn/?a=1&b=2' onmouseover='alert(1)"})j");
    // The attribute is written in single quotes, so an apostrophe in the address has to become
    // &#39;. Left as it is, it would end the value and the rest would be read as a new attribute.
    EXPECT_EQ(link->getHtml(), "<p><a href='https://e.cn/?a=1&amp;b=2&#39; onmouseover=&#39;alert(1)'>x</a></p>");

    const auto item = readStored(R"({"type":"text","level":0,"text":"x","itemType":"li'><script>"})");
    EXPECT_EQ(item->getHtml(), "<p itemType='li&#39;&gt;&lt;script&gt;'>x</p>");

    // Here the attribute stands in double quotes, so these must be escaped in the language, while
    // the code itself goes through the text escape.
    EXPECT_EQ(ZovCodeElement(QStringLiteral("if (a < b) {}"), QStringLiteral("c\" onclick=\"x")).getHtml(),
              "<pre lang=\"c&quot; onclick=&quot;x\">if (a &lt; b) {}</pre>");
    EXPECT_EQ(ZovCodeElement(QStringLiteral("x"), QStringLiteral("dart")).getHtml(), "<pre lang=\"dart\">x</pre>");

    // The path is written twice, as src and as file, and has to be escaped in both places.
    EXPECT_EQ(ZovImageElement(QStringLiteral("id\"1"), QStringLiteral("/a b/\"x\".png"), 640, 480).getHtml(),
              "<img src=\"/a b/&quot;x&quot;.png\" id=\"id&quot;1\" width=\"640\" height=\"480\" file=\"/a b/&quot;x&quot;.png\"/>");
}

TEST(ElementExport, HtmlOfTablesAndOtherKinds) {
    // Cells of the first row are th, later ones td. The missing cell of the short row is an empty
    // td without a paragraph, so the columns still line up.
    EXPECT_EQ(textTable({{"a", "b"}, {"c"}}).getHtml(),
              "<table><tr><th><p>a</p></th><th><p>b</p></th></tr><tr><td><p>c</p></td><td></td></tr></table>");
    EXPECT_EQ(ZovTableElement().getHtml(), "");
    EXPECT_EQ(LineElement().getHtml(), "");
    EXPECT_EQ(ZovSplitElement().getHtml(), "");
    EXPECT_EQ(readStored(R"({"type":"video","level":0})")->getHtml(), "");
}

TEST(ElementExport, PlainText) {
    // Tabs part the cells and line breaks the rows, with none at the end. A short row is not
    // filled up, unlike in Markdown and HTML.
    EXPECT_EQ(textTable({{"a", "b"}, {"c"}}).getText(), "a\tb\nc");
    EXPECT_EQ(ZovCodeElement(QStringLiteral("x\n\ty"), QStringLiteral("py")).getText(), "x\n\ty");
    EXPECT_EQ(ZovImageElement(QStringLiteral("i"), QStringLiteral("f"), 1, 1).getText(), "");
    EXPECT_EQ(LineElement().getText(), "");
    // A block of unknown type exports no text even when its JSON has a "text" field.
    EXPECT_EQ(readStored(R"({"type":"video","level":0,"text":"t"})")->getText(), "");
}

TEST(ElementExport, EscapesAndColours) {
    // The escape for text leaves both kinds of quotation mark alone, so its result must not be put
    // into an attribute; htmlAttributeEscape is the one that replaces them.
    EXPECT_EQ(htmlSerializeEscape(QStringLiteral("plain \"text\" '猫'")), QStringLiteral("plain \"text\" '猫'"));
    EXPECT_EQ(htmlSerializeEscape(QStringLiteral("<&>\u00a0")), QStringLiteral("&lt;&amp;&gt;&nbsp;"));
    EXPECT_EQ(htmlAttributeEscape(QStringLiteral("&<>\"'😀")), QStringLiteral("&amp;&lt;&gt;&quot;&#39;😀"));

    struct Case {
        qint64 argb;
        const char *web;
    };
    // Only the low 24 bits count, written as six capital digits with leading zeros: 0xFF gives
    // #0000FF. A colour stored as a negative 32-bit number works the same way: -16777216 has the
    // low bits of 0xFF000000 and gives #000000.
    const Case cases[] = {{0xFF112233, "#112233"}, {0, "#000000"}, {0xFF, "#0000FF"},
                          {0xABCDEF, "#ABCDEF"},   {-16777216, "#000000"}, {0x7FFF0000, "#FF0000"}};
    for (const auto &c : cases)
        EXPECT_EQ(colorToHexWeb(c.argb), QString::fromLatin1(c.web)) << c.argb;
}
