// The Markdown writer's output read by cmark-gfm gives the blocks and marks of the
// source document.
#include "zorv_richtext/codec/markdown_codec.h"

#include "markdown_structure.h"

#include "zorv_richtext/block_node.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Marks that are off stay unset and are not stored as false, so attrs(false, false) equals the
// attributes of a plain run.
TextAttributes attrs(bool bold, bool italic, std::optional<QString> url = {}, bool strike = false) {
    TextAttributes a;
    if (bold)
        a.bold = true;
    if (italic)
        a.italic = true;
    if (strike)
        a.lineThrough = true;
    a.url = std::move(url);
    return a;
}

} // namespace

TEST(MarkdownCmark, WriterOutputHasTheSourceStructure) {
    // cmark-gfm is the independent reader these tests depend on. Where it is missing, GTEST_SKIP
    // leaves the test body and the result is shown as skipped, not as passed.
    if (cmarkExecutable().isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed (see deps/apt.txt)";

    BlockAttributes h2;
    h2.level = 2;
    // Left empty: a list item without a list type is a bullet item.
    BlockAttributes bullet;
    // The texts are full of characters that Markdown would read as syntax: stars, brackets,
    // tildes, tags, and paragraph starts that look like a heading, a list or a quote. The code
    // block contains lines of three and four backticks, so a fence of either length would be
    // closed by the code itself. One link address has a blank and brackets, the other has neither.
    const DocumentPtr document = RichTextDocument::create(
        1, BlockVector{
               TextBlockNode::create("h", BlockType::heading, InlineList{TextRun::create("Title *1*")}, h2),
               TextBlockNode::paragraph(
                   "p", InlineList{TextRun::create("plain "), TextRun::create("both", attrs(true, true)),
                                   TextRun::create(" 2*3 = 6 [x] a_b\\c ", attrs(false, false)),
                                   TextRun::create("bold *star*", attrs(true, false)),
                                   TextRun::create(" "),
                                   TextRun::create("link", attrs(false, false, "https://x.test/a b_(c)")),
                                   TextRun::create(" "),
                                   TextRun::create("plain link", attrs(false, false, "https://x.test/p?q=1")),
                                   TextRun::create(" "), TextRun::create("gone", attrs(false, false, {}, true))}),
               TextBlockNode::create("l", BlockType::listItem, InlineList{TextRun::create("item *one*")}, bullet),
               CodeBlockNode::create("c", {"```js\nconsole.log(1)\n```\n````", "js"}),
               TextBlockNode::paragraph("q", InlineList{TextRun::create("after")}),
               TextBlockNode::paragraph("e1", InlineList{TextRun::create("# not a heading")}),
               TextBlockNode::paragraph("e2", InlineList{TextRun::create("1. not a list")}),
               TextBlockNode::paragraph("e3", InlineList{TextRun::create("- nor this")}),
               TextBlockNode::paragraph("e4", InlineList{TextRun::create("> nor a quote")}),
               TextBlockNode::paragraph("e5", InlineList{TextRun::create("+ plus")}),
               TextBlockNode::paragraph("t1", InlineList{TextRun::create("~~x~~ and ~y~")}),
               TextBlockNode::paragraph("t2", InlineList{TextRun::create("<u>x</u> a < b <b>c</b> <https://x.test>")}),
           });
    const QString markdown = MarkdownCodec::encode(*document);

    // The lines are joined to one string so that a mismatch prints as a readable difference. The
    // Markdown is added to the message because the fault is normally visible there.
    EXPECT_EQ(cmarkStructure(markdown).join(u'\n').toStdString(), documentStructure(*document).join(u'\n').toStdString())
        << markdown.toStdString();
    // Our own reader agrees as well.
    EXPECT_EQ(documentStructure(*MarkdownCodec::decode(markdown)).join(u'\n').toStdString(),
              documentStructure(*document).join(u'\n').toStdString())
        << markdown.toStdString();
}

namespace {

// The paragraphs of one document all carry the same id here, so tests tell them apart by position
// and not by id.
BlockPtr paragraphOf(InlineList content, BlockAttributes attributes = {}) {
    return TextBlockNode::paragraph(QStringLiteral("p"), std::move(content), std::move(attributes));
}

// A null listType leaves the type unset, which makes a bullet item. The indent is a nesting level
// starting at 0, not a number of blanks. Leaving out checked makes an item that has no state at
// all, which is different from false.
BlockPtr listItemOf(const QString &text, const char *listType, int indent, std::optional<bool> checked = {},
                   bool quoted = false) {
    BlockAttributes a;
    if (quoted)
        a.quoted = true;
    if (listType)
        a.listType = QString::fromLatin1(listType);
    a.indent = indent;
    a.checked = checked;
    return TextBlockNode::create(QStringLiteral("l"), BlockType::listItem, InlineList{TextRun::create(text)}, a);
}

// Wraps the content in a single paragraph, the only block the cell gets.
TableCellPtr cellOf(InlineList content) {
    TableCellNode::Fields f;
    f.blocks = BlockVector{TextBlockNode::paragraph(QStringLiteral("c"), std::move(content))};
    return TableCellNode::create(std::move(f));
}
TableCellPtr cellOf(const QString &text) {
    // An empty text gives a cell with no runs at all, not one with an empty run.
    return cellOf(text.isEmpty() ? InlineList{} : InlineList{TextRun::create(text)});
}

// The first row ends up as the Markdown header row, above the line of hyphens. Alignments are
// keyed by column from 0, so {2, "right"} puts "---:" in the third column.
BlockPtr tableOf(std::vector<TableRow> rows, std::map<int, QString> alignments = {}) {
    TableModel table;
    table.rows = SharedList<TableRow>(std::move(rows));
    table.columnAlignments = std::move(alignments);
    return TableBlockNode::create(QStringLiteral("t"), std::move(table));
}

TextAttributes italicLink(const char *url) {
    TextAttributes a;
    a.italic = true;
    a.url = QString::fromLatin1(url);
    return a;
}

} // namespace

// Faults the writer had, each read back by cmark-gfm: the structure it sees is the
// document's, and the Markdown holds the form that makes it so. Our reader reads the
// same document back, and writing that again gives the same Markdown.
TEST(MarkdownCmark, WriterFaultsReadAsWritten) {
    if (cmarkExecutable().isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed (see deps/apt.txt)";
    TextAttributes bold;
    bold.bold = true;
    TextAttributes italic;
    italic.italic = true;
    TextAttributes strike;
    strike.lineThrough = true;
    TextAttributes link;
    link.url = QStringLiteral("https://x.test/d");
    TextAttributes self;
    self.url = QStringLiteral("https://example.org/a_b");
    BlockAttributes quoted;
    quoted.quoted = true;
    // The alternative text becomes the part in brackets and the asset id the address, so this is
    // written as ![pic](i.png).
    const InlineList image{InlineEmbed::create("image", Json{{"assetId", "i.png"}, {"altText", "pic"}})};

    struct Case {
        const char *name;
        std::vector<BlockPtr> blocks;
        QString markdown; // written exactly so
        std::vector<BlockPtr> held = {}; // what Markdown holds of blocks, when less
    };
    // Some documents can't be held exactly, and held then says what is left. In the case of too
    // deep items, the indents 0, 3, 5, 3, 1 become 0, 1, 2, 1, 1: b can go only one level below a,
    // c one below b, d returns to b's level, and e is still deeper than a. A blank inside the end
    // of a mark moves out of it, as "text " in italics becomes "*text* ". Blanks at a paragraph's
    // ends turn into &#32; or &#9;, since Markdown readers strip plain ones.
    const std::vector<Case> cases = {
        {"tag-like text stays text",
         {paragraphOf({TextRun::create("npm get <field>")}), paragraphOf({TextRun::create("a <b> c")})},
         "npm get \\<field>\n\na \\<b> c"},
        {"nothing escaped inside a bare URL",
         {paragraphOf({TextRun::create("see https://example.org/a_b and www.example.com/x_y.")})},
         "see https://example.org/a_b and www.example.com/x_y."},
        {"a bare URL against a mark is escaped so that nobody links it",
         {paragraphOf({TextRun::create("https://example.org/a_b"), TextRun::create("c", bold)})},
         "https\\://example.org/a\\_b**c**"},
        {"a bare URL before a line break likewise",
         {paragraphOf({TextRun::create("https://example.org/a_b\nnext")})}, "https\\://example.org/a\\_b\\\nnext"},
        {"nothing escaped inside an autolink", {paragraphOf({TextRun::create("https://example.org/a_b", self)})},
         "<https://example.org/a_b>"},
        {"table cells keep marks, links and images",
         {tableOf({TableRow{cellOf({TextRun::create("b", bold), TextRun::create(" and "),
                                    TextRun::create("l|m", link)}),
                            cellOf(image)},
                   TableRow{cellOf("a|b"), cellOf({TextRun::create("s", strike)})}})},
         "| **b** and [l\\|m](https://x.test/d) | ![pic](i.png) |\n| --- | --- |\n| a\\|b | ~~s~~ |"},
        {"empty first cells stay in place",
         {tableOf({TableRow{cellOf("h1"), cellOf("h2"), cellOf("h3")}, TableRow{cellOf(""), cellOf(""), cellOf("x")}},
                  {{2, QStringLiteral("right")}})},
         "| h1 | h2 | h3 |\n| --- | --- | ---: |\n|  |  | x |"},
        {"one-column table", {tableOf({TableRow{cellOf("h")}, TableRow{cellOf("v")}})}, "| h |\n| --- |\n| v |"},
        {"emphasis around a link",
         {paragraphOf({TextRun::create("see ", italic), TextRun::create("docs", italicLink("u"))})},
         "*see [docs](u)*"},
        {"emphasis beside a link",
         {paragraphOf({TextRun::create("docs", italicLink("u")), TextRun::create(" here", italic)})},
         "*[docs](u) here*"},
        {"no mark ends in a blank",
         {paragraphOf({TextRun::create("text ", italic), TextRun::create("next"), TextRun::create(" gone ", strike),
                       TextRun::create("end")})},
         "*text* next ~~gone~~ end"},
        {"bold then bold italic",
         {paragraphOf({TextRun::create("a ", bold), TextRun::create("b", TextAttributes().copyWith(true, true))})},
         "**a** ***b***"},
        // "***b*****," would be one run of five, which opens nothing before a comma.
        {"bold italic then bold before punctuation",
         {paragraphOf({TextRun::create("a ", bold), TextRun::create("b", TextAttributes().copyWith(true, true)),
                       TextRun::create(", c", bold)})},
         "**a** ***b***, c",
         {paragraphOf({TextRun::create("a", bold), TextRun::create(" "),
                       TextRun::create("b", TextAttributes().copyWith(true, true)), TextRun::create(", c")})}},
        {"lists nested under ordered items",
         {listItemOf("a", "ordered", 0), listItemOf("b", nullptr, 1), listItemOf("c", "ordered", 1),
          listItemOf("d", "task", 2, true), listItemOf("e", nullptr, 0)},
         "1. a\n\n   - b\n\n   1. c\n\n      - [x] d\n\n- e"},
        {"an empty code block gains no line", {CodeBlockNode::create("c", {"", "js"})}, "```js\n```"},
        {"a multi-line paragraph inside a quote keeps its lines",
         {paragraphOf({TextRun::create("a\n  b\n\nc")}, quoted)}, "> a\\\n> &#32; b\\\n> \\\n> c"},
        {"a closing run of # stays in the heading",
         {TextBlockNode::create("h", BlockType::heading, InlineList{TextRun::create("C # and #")})}, "# C # and \\#"},
        {"a line of the paragraph that would be an alignment row",
         {paragraphOf({TextRun::create("a | b\n:-: | :-:")})}, "a | b\\\n\\:-: | :-:"},
        {"items deeper than the item before stay items at the next level",
         {listItemOf("a", nullptr, 0), listItemOf("b", nullptr, 3), listItemOf("c", "ordered", 5),
          listItemOf("d", nullptr, 3), listItemOf("e", nullptr, 1)},
         "- a\n\n  - b\n\n    1. c\n\n  - d\n\n  - e",
         {listItemOf("a", nullptr, 0), listItemOf("b", nullptr, 1), listItemOf("c", "ordered", 2),
          listItemOf("d", nullptr, 1), listItemOf("e", nullptr, 1)}},
        {"items deeper than a paragraph before them start the list",
         {paragraphOf({TextRun::create("p")}), listItemOf("a", nullptr, 4), listItemOf("b", "task", 6, false)},
         "p\n\n- a\n\n  - [ ] b",
         {paragraphOf({TextRun::create("p")}), listItemOf("a", nullptr, 0), listItemOf("b", "task", 1, false)}},
        {"a nested list in a quote stays nested",
         {listItemOf("a", nullptr, 0, {}, true), listItemOf("b", nullptr, 1, {}, true),
          listItemOf("c", "ordered", 2, {}, true), listItemOf("d", nullptr, 0, {}, true)},
         "> - a\n>\n>   - b\n>\n>     1. c\n>\n> - d"},
        {"text like a link reference definition",
         {paragraphOf({TextRun::create("[60260]: https://example.org/r")}),
          paragraphOf({TextRun::create("[a]:"), TextRun::create(" b", bold)})},
         "\\[60260\\]: https://example.org/r\n\n\\[a\\]: **b**"},
        {"emphasis that would not open or close is plain text",
         {paragraphOf({TextRun::create("a"), TextRun::create("(),", italic), TextRun::create("b")}),
          paragraphOf({TextRun::create("x"), TextRun::create("[y]", bold), TextRun::create(".")}),
          paragraphOf({TextRun::create("a"), TextRun::create("(s)", strike), TextRun::create("b")}),
          paragraphOf({TextRun::create("a "), TextRun::create("(),", italic), TextRun::create(" b")}),
          paragraphOf({TextRun::create("a"), TextRun::create("docs", italicLink("u")), TextRun::create("b")})},
         "a(),b\n\nx\\[y\\].\n\na(s)b\n\na *(),* b\n\na[*docs*](u)b",
         {paragraphOf({TextRun::create("a(),b")}), paragraphOf({TextRun::create("x[y].")}),
          paragraphOf({TextRun::create("a(s)b")}),
          paragraphOf({TextRun::create("a "), TextRun::create("(),", italic), TextRun::create(" b")}),
          paragraphOf({TextRun::create("a"), TextRun::create("docs", italicLink("u")), TextRun::create("b")})}},
        {"picture sources that hold blanks or brackets",
         {ImageBlockNode::create("i", {QStringLiteral("my pics/a (1).png"), {}, 0, 0, {}, {}, {}, QStringLiteral("pic")}),
          paragraphOf({TextRun::create("see "),
                       InlineEmbed::create("image", Json{{"assetId", "周报.assets/x y.png"}, {"altText", "x"}})})},
         "![pic](<my pics/a (1).png>)\n\nsee ![x](<周报.assets/x y.png>)"},
        {"blanks at a paragraph's ends",
         {paragraphOf({TextRun::create("    indented")}), paragraphOf({TextRun::create("\tcode-like\t")}),
          paragraphOf({TextRun::create("x", bold), TextRun::create("  ")}, quoted)},
         "&#32;   indented\n\n&#9;code-like&#9;\n\n> **x** &#32;"},
    };
    // Filled in the order of the cases, so that entry i belongs to case i when cmark-gfm's results
    // are compared after the loop.
    QStringList markdowns;
    // An empty held list means that nothing is lost, so the case's own blocks are what must be
    // read back.
    auto heldOf = [](const Case &c) {
        return RichTextDocument::create(1, BlockVector(c.held.empty() ? c.blocks : c.held));
    };
    for (const Case &c : cases) {
        const DocumentPtr document = RichTextDocument::create(1, BlockVector(c.blocks));
        const QString markdown = MarkdownCodec::encode(*document);
        // This comes first and pins the exact text. The checks after it look at meaning, so a
        // harmless change of the output form fails here alone.
        EXPECT_EQ(markdown.toStdString(), c.markdown.toStdString()) << c.name;
        const DocumentPtr back = MarkdownCodec::decode(markdown);
        EXPECT_EQ(documentStructure(*back).join(u'\n').toStdString(),
                  documentStructure(*heldOf(c)).join(u'\n').toStdString())
            << c.name;
        // Encoding what was read must give the same bytes, also in cases where held differs from
        // blocks. Whatever Markdown can't hold is lost in the first pass, and later passes change
        // nothing more.
        EXPECT_EQ(MarkdownCodec::encode(*back).toStdString(), markdown.toStdString()) << c.name;
        markdowns << markdown;
    }
    // All the texts are handed over in one call after the loop, and one structure is expected back
    // for each.
    const std::vector<QStringList> structures = cmarkStructures(markdowns);
    // The loop below reads structures by case index, so a short result must end the test here.
    ASSERT_EQ(structures.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(structures[i].join(u'\n').toStdString(), documentStructure(*heldOf(cases[i])).join(u'\n').toStdString())
            << cases[i].name << "\n"
            << markdowns[qsizetype(i)].toStdString();

    // Blanks at a paragraph's ends are kept by both readers (the structures leave them out).
    for (const QString &text : {QStringLiteral("    indented"), QStringLiteral("\tcode-like\t"), QStringLiteral(" a  b  ")}) {
        const QString markdown = MarkdownCodec::encode(*RichTextDocument::create(1, BlockVector{paragraphOf({TextRun::create(text)})}));
        EXPECT_EQ(MarkdownCodec::decode(markdown)->block(0)->plainText(), text) << markdown.toStdString();
        // The text is looked for directly between > and <, so a blank lost or added at either end
        // of the text node makes the search fail.
        EXPECT_TRUE(cmarkXml(markdown).contains(u'>' + text + u'<')) << cmarkXml(markdown).toStdString();
    }

    // The bare URL keeps its target for cmark-gfm.
    const QString xml = cmarkXml(QStringLiteral("see https://example.org/a_b and www.example.com/x_y."));
    EXPECT_TRUE(xml.contains(QStringLiteral("destination=\"https://example.org/a_b\""))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("destination=\"http://www.example.com/x_y\""))) << xml.toStdString();
}

// Blocks indented below a list item (further paragraphs, code, a quote), items of an
// empty item and ordered numbers, as cmark-gfm reads them: in their items, the list
// going on after them.
TEST(MarkdownCmark, FurtherBlocksOfItemsStayInTheirItems) {
    if (cmarkExecutable().isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed (see deps/apt.txt)";
    // Builds the attributes of a block that belongs to a list item: the indent is one more than
    // the item's own, so a paragraph with indent 1 goes with an item at level 0.
    const auto indented = [](int indent, bool quoted = false) {
        BlockAttributes a;
        a.indent = indent;
        if (quoted)
            a.quoted = true;
        return a;
    };
    const auto text = [](const char *t) { return InlineList{TextRun::create(QString::fromUtf8(t))}; };
    // After b1 and its paragraph at indent 2, the paragraph at indent 1 belongs to b again. The
    // dividers end one list before the next begins. The item e has no content of its own, yet
    // inner must still nest below it. The last paragraph has indent 1 but follows a quote and has
    // no item to belong to, so it must come out as a plain paragraph.
    const DocumentPtr document = RichTextDocument::create(
        1, BlockVector{
               listItemOf("a", "ordered", 0), paragraphOf(text("more"), indented(1)),
               CodeBlockNode::create("c", {"x", "sh"}, indented(1)), listItemOf("b", "ordered", 0),
               listItemOf("b1", nullptr, 1), paragraphOf(text("in b1"), indented(2)),
               paragraphOf(text("in b"), indented(1)), DividerBlockNode::create("d"),
               TextBlockNode::create("e", BlockType::listItem, {}, indented(0)), listItemOf("inner", nullptr, 1),
               DividerBlockNode::create("d"), listItemOf("q", nullptr, 0, {}, true),
               paragraphOf(text("more"), indented(1, true)), paragraphOf(text("no item above"), indented(1)),
           });
    const QString markdown = MarkdownCodec::encode(*document);
    // Our reader takes the same blocks back: written again, the same bytes.
    EXPECT_EQ(MarkdownCodec::encode(*MarkdownCodec::decode(markdown)).toStdString(), markdown.toStdString());
    // Line breaks are removed so that the expected HTML can be written as one string whatever the
    // program's line layout. The code sample is a single line, so nothing of it is lost.
    const QString html = zorv::test::cmarkGfm(markdown, QStringLiteral("html")).remove(u'\n');
    // Both a and b stand in one ol, which shows that the blocks between them did not end the list.
    // The text "in b" follows the inner ul but comes before the closing li of b.
    EXPECT_EQ(html.toStdString(),
              "<ol><li><p>a</p><p>more</p><pre><code class=\"language-sh\">x</code></pre></li>"
              "<li><p>b</p><ul><li><p>b1</p><p>in b1</p></li></ul><p>in b</p></li></ol><hr />"
              "<ul><li><ul><li>inner</li></ul></li></ul><hr />"
              "<blockquote><ul><li><p>q</p><p>more</p></li></ul></blockquote><p>no item above</p>")
        << markdown.toStdString();
}

// An export that writes the pictures beside its file gives each picture the address it
// is written with; the rest of the document is written as without it.
TEST(MarkdownCmark, PicturesTakeTheSourcesAnExportGives) {
    if (cmarkExecutable().isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed (see deps/apt.txt)";
    TextAttributes link;
    link.url = QStringLiteral("https://ci.example/x");
    // Pictures appear in three places: as a block, inside text, and inside text as part of a link.
    // The last block already has a web address, and the first has both an asset id and a file
    // name.
    const DocumentPtr document = RichTextDocument::create(
        1, BlockVector{ImageBlockNode::create("i", {QStringLiteral("2d81aa"), QStringLiteral("a.png"), 0, 0, {}, {}, {},
                                                    QStringLiteral("cat")}),
                       paragraphOf({TextRun::create("icon "),
                                    InlineEmbed::create("image", Json{{"assetId", "5e3f"}, {"altText", "i"}}),
                                    InlineEmbed::create("image", Json{{"assetId", "7c1d"}, {"altText", "badge"}},
                                                        link)}),
                       ImageBlockNode::create("w", {QStringLiteral("https://example.org/w.png")})});
    QStringList asked;
    MarkdownWriteOptions options;
    // The lambda keeps a reference to asked, so the list has to outlive each encode call that uses
    // these options.
    options.pictureSource = [&asked](const QString &source) {
        asked << source;
        // Web addresses are returned unchanged, and other sources get a folder and an ending. The
        // folder name contains a blank, so the addresses made here need the angle bracket form.
        return source.startsWith(QLatin1String("http")) ? source : QStringLiteral("第一 周.assets/") + source + ".png";
    };
    const QString markdown = MarkdownCodec::encode(*document, options);
    // The linked picture keeps its link around the new address. The web address has no blank and
    // is written without angle brackets.
    EXPECT_EQ(markdown.toStdString(), "![cat](<第一 周.assets/2d81aa.png>)\n\n"
                                      "icon ![i](<第一 周.assets/5e3f.png>)[![badge](<第一 周.assets/7c1d.png>)](https://ci.example/x)\n\n"
                                      "![image](https://example.org/w.png)");
    // The callback is asked once for each picture, in document order, and receives the asset id:
    // the first entry is 2d81aa and not a.png.
    EXPECT_EQ(asked, (QStringList{"2d81aa", "5e3f", "7c1d", "https://example.org/w.png"}));
    const QString xml = cmarkXml(markdown);
    // Reading the output with cmark-gfm shows that blanks and non-ASCII letters in the address
    // reach the reader unchanged and are not cut off at the blank.
    for (const char *destination : {"第一 周.assets/2d81aa.png", "第一 周.assets/5e3f.png", "第一 周.assets/7c1d.png"})
        EXPECT_TRUE(xml.contains(QStringLiteral("destination=\"%1\"").arg(QString::fromUtf8(destination))))
            << destination << "\n" << xml.toStdString();
    // Without options the sources are written as they are.
    EXPECT_TRUE(MarkdownCodec::encode(*document).startsWith(QStringLiteral("![cat](2d81aa)")));
}
