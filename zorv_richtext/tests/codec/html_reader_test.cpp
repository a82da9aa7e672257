/*
 * Decodes HTML strings with HtmlCodec and compares the resulting blocks with exact document JSON,
 * a text picture of a table, or a colour value. Four of the tests run a list of cases through one
 * loop, so a new input usually needs just one more entry. The helpers in the unnamed namespace
 * turn a decoded document into comparable text: the JSON form pins ids and key order, the grid
 * form pins cell positions and spans. The last test goes the other way round: it encodes blocks,
 * decodes the HTML and compares the JSON without ids. Tests share no state, as each decode builds
 * its own document.
 */
#include "zorv_richtext/codec/html_codec.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;

namespace {

// The decoded blocks as document JSON, ids included.
std::string blocksJson(const QString &html) {
    const DocumentPtr document = HtmlCodec::decode(html);
    Json blocks = Json::array();
    // The index is ignored because the array keeps the order of the calls, which is what the
    // expected strings rely on.
    document->forEachBlock([&](int, const BlockPtr &b) { blocks.push_back(toJson(*b)); });
    return blocks.dump();
}

// A table as one line per row: cells as id-suffix, then h (header), x (covered),
// spans when above 1 and the cell text.
QStringList grid(const BlockPtr &block) {
    // The cast gives null for a block of another type. The text returned then can't match an
    // expected grid, so the comparison fails with a readable message.
    auto table = blockCast<TableBlockNode>(block);
    if (!table)
        return {QStringLiteral("not a table")};
    QStringList rows;
    for (const TableRow &row : table->table().rows) {
        QStringList cells;
        for (const TableCellPtr &cell : row) {
            // Cell ids start with the table's id and a hyphen, which the mid() cuts off:
            // html-0-table-r1-c0 becomes r1-c0. The expected rows can then be written without the
            // table's id.
            QString d = cell->id().mid(table->id().size() + 1);
            if (cell->isHeader())
                d += QStringLiteral(" h");
            if (cell->covered())
                d += QStringLiteral(" x");
            if (cell->rowSpan() > 1)
                d += QStringLiteral(" rs%1").arg(cell->rowSpan());
            if (cell->columnSpan() > 1)
                d += QStringLiteral(" cs%1").arg(cell->columnSpan());
            if (cell->alignment())
                d += u' ' + *cell->alignment();
            // A covered cell stands for a position taken by a neighbour's span, so it is shown by
            // its x alone. In the colspan case the row reads "r0-c0 cs2 a | r0-c1 x".
            if (!cell->covered())
                d += u' ' + cell->plainText();
            cells << d;
        }
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// Builds attributes with nothing but the colour set, given as 0xAARRGGBB. Callers add further
// marks to the result before comparing or writing it.
TextAttributes colored(qint64 argb) {
    TextAttributes a;
    a.color = argb;
    return a;
}

// Looks at the first run of the first block only, so each source should hold one coloured text at
// its start. The result is null when that run has no colour, and also when there is no text block
// or no run at all.
std::optional<qint64> runColor(const QString &html) {
    const DocumentPtr document = HtmlCodec::decode(html);
    auto text = blockCast<TextBlockNode>(document->block(0));
    if (!text || text->content().isEmpty())
        return std::nullopt;
    return text->content()[0]->attributes().color;
}

} // namespace

// Expected values are whole JSON dumps, so every id, mark and run boundary of the decoded text is
// part of the check.
TEST(HtmlReader, TextBlocksListsAndQuotes) {
    // The name is used only to label a failure. Because the dump is compared as text, a change in
    // key order or in the form of a number fails too: 7 and 7.0 are different here.
    struct Case {
        const char *name;
        QString html;
        std::string expected;
    };
    // The number in an id is not always the block's position: the quoted table and the quoted
    // divider each leave a single block, and it is html-1. The suffix tells the source kind, such
    // as oli-task for an ordered item with its own checkbox. Empty and blank input gives one empty
    // paragraph, not an empty array. Neighbouring runs with equal marks merge in a paragraph, so
    // "one " and "two" become "one two", but list items keep them apart. A checkbox counts for the
    // nearest item only, which is why x stays unchecked while y is checked.
    const std::vector<Case> cases = {
        {"empty", "", R"([{"id":"html-0-p","type":"paragraph","content":[]}])"},
        {"blanks", " \n\t ", R"([{"id":"html-0-p","type":"paragraph","content":[]}])"},
        {"text node then p", " one\n<p>two</p>",
         R"([{"id":"html-0-p","type":"paragraph","content":[{"type":"text","text":" one\n"}]},)"
         R"({"id":"html-1-p","type":"paragraph","content":[{"type":"text","text":"two"}]}])"},
        {"bold at top level is unwrapped", "<b>word</b>",
         R"([{"id":"html-0-p","type":"paragraph","content":[{"type":"text","text":"word"}]}])"},
        {"bold in p", "<p><b>word</b></p>",
         R"([{"id":"html-0-p","type":"paragraph","content":[{"type":"text","text":"word","attrs":{"bold":true}}]}])"},
        {"three runs", "<p>one <b>two</b> three</p>",
         R"([{"id":"html-0-p","type":"paragraph","content":[{"type":"text","text":"one "},)"
         R"({"type":"text","text":"two","attrs":{"bold":true}},{"type":"text","text":" three"}]}])"},
        {"plain span coalesces", "<p>one <span>two</span></p>",
         R"([{"id":"html-0-p","type":"paragraph","content":[{"type":"text","text":"one two"}]}])"},
        {"headings", "<h3>T</h3><h6></h6>",
         R"([{"id":"html-0-h","type":"heading","attrs":{"level":3},"content":[{"type":"text","text":"T"}]},)"
         R"({"id":"html-1-h","type":"heading","attrs":{"level":6},"content":[]}])"},
        {"bullet and task", "<ul><li>a</li><li><input type=\"checkbox\" checked> b</li></ul>",
         R"([{"id":"html-0-li","type":"listItem","content":[{"type":"text","text":"a"}]},)"
         R"({"id":"html-1-task","type":"listItem","attrs":{"listType":"task","checked":true},)"
         R"("content":[{"type":"text","text":" b"}]}])"},
        {"nested lists flatten", "<ol><li>one<ul><li>two</li></ul></li></ol>",
         R"([{"id":"html-0-oli","type":"listItem","attrs":{"listType":"ordered"},"content":[{"type":"text","text":"one"}]},)"
         R"({"id":"html-1-li","type":"listItem","content":[{"type":"text","text":"two"}]}])"},
        {"ordered task, nested checkbox not counted",
         "<ol><li><input type=CHECKBOX>x<ul><li><input type=checkbox checked>y</li></ul></li></ol>",
         R"([{"id":"html-0-oli-task","type":"listItem","attrs":{"listType":"ordered","checked":false},)"
         R"("content":[{"type":"text","text":"x"}]},)"
         R"({"id":"html-1-task","type":"listItem","attrs":{"listType":"task","checked":true},)"
         R"("content":[{"type":"text","text":"y"}]}])"},
        {"list content is not coalesced", "<ul><li>a<span>b</span></li></ul>",
         R"([{"id":"html-0-li","type":"listItem","content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]}])"},
        {"block-editor list attributes",
         "<p itemtype=\"check\" checked=\"1\" indent=\"2\">x</p><p itemtype=\" OLI \" indent=\"z\">y</p>"
         "<p itemtype=li checked>z</p><p itemtype=other>w</p>",
         R"([{"id":"html-0-legacy-list","type":"listItem","attrs":{"indent":2,"listType":"task","checked":true},)"
         R"("content":[{"type":"text","text":"x"}]},)"
         R"({"id":"html-1-legacy-list","type":"listItem","attrs":{"listType":"ordered"},"content":[{"type":"text","text":"y"}]},)"
         R"({"id":"html-2-legacy-list","type":"listItem","content":[{"type":"text","text":"z"}]},)"
         R"({"id":"html-3-p","type":"paragraph","content":[{"type":"text","text":"w"}]}])"},
        {"quote of text", "<blockquote>hi</blockquote>",
         R"([{"id":"html-0-p","type":"paragraph","attrs":{"quoted":true},"content":[{"type":"text","text":"hi"}]}])"},
        {"empty quote", "<blockquote></blockquote>",
         R"([{"id":"html-0-quote","type":"paragraph","attrs":{"quoted":true},"content":[]}])"},
        {"quote of a heading keeps it", "<blockquote><h2>H</h2></blockquote>",
         R"([{"id":"html-0-h","type":"heading","attrs":{"level":2,"quoted":true},"content":[{"type":"text","text":"H"}]}])"},
        {"quote of a table", "<blockquote><table><tr><td> a </td><td>b </td></tr></table></blockquote>",
         R"([{"id":"html-1-quote","type":"paragraph","attrs":{"quoted":true},"content":[{"type":"text","text":"a \tb"}]}])"},
        {"quote of a divider is dropped", "<blockquote><hr></blockquote>",
         R"([{"id":"html-1-p","type":"paragraph","content":[]}])"},
        // The parser closes an open link at a nested "a" unless something like an
        // object stands between them.
        {"link without href keeps the outer link; br drops marks",
         "<p><a href=\"https://a\">x<object><a>y</a></object></a><b>b<br>c</b></p>",
         R"([{"id":"html-0-p","type":"paragraph","content":[{"type":"text","text":"xy","attrs":{"url":"https://a"}},)"
         R"({"type":"text","text":"b","attrs":{"bold":true}},{"type":"text","text":"\n"},)"
         R"({"type":"text","text":"c","attrs":{"bold":true}}]}])"},
        {"marks", "<p><i>i</i><em>e</em><s>s</s><del>d</del><strike>k</strike><u>u</u></p>",
         R"([{"id":"html-0-p","type":"paragraph","content":[{"type":"text","text":"ie","attrs":{"italic":true}},)"
         R"({"type":"text","text":"sdk","attrs":{"lineThrough":true}},{"type":"text","text":"u","attrs":{"underline":true}}]}])"},
        {"inline images", "<p>a<img src=\"i.png\" alt=\"A\" width=\"12.5\" data-height=\"7\" title=\" T \"><img alt=\"no src\"></p>",
         R"([{"id":"html-0-p","type":"paragraph","content":[{"type":"text","text":"a"},{"type":"embed","embedType":"image",)"
         R"("data":{"assetId":"i.png","text":"A","altText":"A","caption":"T","width":12.5,"height":7.0}},)"
         R"({"type":"text","text":"no src"}]}])"},
        {"code", "<pre><code class=\"x language-js\">let a;\n  b</code></pre><pre>raw\n text</pre>",
         R"([{"id":"html-0-code","type":"code","code":"let a;\n  b","language":"js"},)"
         R"({"id":"html-1-code","type":"code","code":"raw\n text"}])"},
        {"br and hr", "<br><hr>", R"([{"id":"html-0-hr","type":"divider"}])"},
        {"style and script are not text",
         "<style>p { color: red }</style><script>var x = 1;</script><p>a<script>y()</script>b</p>"
         "<blockquote><style>q{}</style></blockquote>",
         R"([{"id":"html-0-p","type":"paragraph","content":[{"type":"text","text":"ab"}]},)"
         R"({"id":"html-1-quote","type":"paragraph","attrs":{"quoted":true},"content":[]}])"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every case that fails.
    for (const Case &c : cases)
        EXPECT_EQ(blocksJson(c.html), c.expected) << c.name;
}

// Images, videos, callouts, files and embeds become blocks of their own. Where a wrapper and the
// object inside it both offer a value, the cases fix which one wins: a figure's text-align of left
// beats align=right on its image, and the figcaption beats the image's title.
TEST(HtmlReader, Objects) {
    struct Case {
        const char *name;
        QString html;
        std::string expected;
    };
    // Numbers are worked out as follows: data-width 640.6 rounds to 641, the unreadable
    // data-height "x" becomes 0, width 120 becomes a showWidth of 120.0, a height of "50%" leaves
    // showHeight out, and a file size of 10.5 rounds up to 11. Captions, the poster and the
    // download address lose their outer blanks, but an image src keeps them, as " s " shows. An
    // image or video without a source leaves just an empty paragraph. Embed data that doesn't
    // parse is dropped while the block and its fallback text stay.
    const std::vector<Case> cases = {
        {"image with empty src", "<img src=\"\">", R"([{"id":"html-0-p","type":"paragraph","content":[]}])"},
        {"figure of an image with empty src", "<figure><img src=\"\"><figcaption>c</figcaption></figure>",
         R"([{"id":"html-0-p","type":"paragraph","content":[]}])"},
        {"wrapped image takes the wrapper's alignment", "<div align=\"center\">\n <img src=\"a.png\"> </div>",
         R"([{"id":"html-0-image","type":"image","attrs":{"alignment":"center"},"assetId":"a.png","width":0,"height":0}])"},
        {"two images are not wrapped", "<div align=\"center\"><img src=\"a\"><img src=\"b\"></div>",
         R"([{"id":"html-0-image","type":"image","assetId":"a","width":0,"height":0},)"
         R"({"id":"html-1-image","type":"image","assetId":"b","width":0,"height":0}])"},
        {"style alignment that is not usable hides align", "<div style=\"text-align: justify\" align=left><img src=a></div>",
         R"([{"id":"html-0-image","type":"image","assetId":"a","width":0,"height":0}])"},
        {"image fields",
         "<img src=\" s \" alt=\"A\" data-width=\"640.6\" data-height=\"x\" width=\"120\" height=\"50%\" data-caption=\" C \" "
         "style=\"text-align: RIGHT\">",
         R"([{"id":"html-0-image","type":"image","attrs":{"alignment":"right"},"assetId":" s ","file":"A",)"
         R"("width":641,"height":0,"showWidth":120.0,"caption":"C","altText":"A"}])"},
        {"figure caption and alignment",
         "<figure style=\"text-align:left\"><img src=a title=t align=right><figcaption> Cap </figcaption></figure>",
         R"([{"id":"html-0-image","type":"image","attrs":{"alignment":"left"},"assetId":"a","width":0,"height":0,"caption":"Cap"}])"},
        {"relative video source is the file", "<video src=\"clip.mp4\"></video>",
         R"([{"id":"html-0-video","type":"video","assetId":"","file":"clip.mp4"}])"},
        {"remote video source is the playback address", "<video src=\"https://x/v.mp4\"></video>",
         R"([{"id":"html-0-video","type":"video","assetId":"","playbackUrl":"https://x/v.mp4"}])"},
        {"video from a source element with a figure title",
         "<figure><video poster=\" p.png \"><source src=\"http://h/v\"></video><figcaption>T</figcaption></figure>",
         R"([{"id":"html-0-video","type":"video","assetId":"","playbackUrl":"http://h/v","coverUrl":"p.png","title":"T"}])"},
        {"video without any source", "<video title=\"t\"></video>", R"([{"id":"html-0-p","type":"paragraph","content":[]}])"},
        {"callout by class", "<div class=\"a zorv-callout\" data-callout-variant=\"WARNING\">Be <b>careful</b></div>",
         R"([{"id":"html-0-callout","type":"callout","content":[{"type":"text","text":"Be "},)"
         R"({"type":"text","text":"careful","attrs":{"bold":true}}],"variant":"warning"}])"},
        {"class without variant is no callout", "<div class=\"zorv-callout\">x</div>",
         R"([{"id":"html-0-p","type":"paragraph","content":[{"type":"text","text":"x"}]}])"},
        {"file block",
         "<a data-zorv-block=\"file\" href=\" https://d/f \" data-size=\"10.5\" data-upload-status=\"failed\" "
         "data-upload-error=\" e \"> F.pdf </a>",
         R"([{"id":"html-0-file","type":"file","assetId":"","name":"F.pdf","size":11,"downloadUrl":"https://d/f",)"
         R"("uploadStatus":"failed","uploadError":"e"}])"},
        {"block embed with bad data", "<div data-zorv-block=\"embed\" data-embed-data=\"{nope\"> fb </div>",
         R"([{"id":"html-0-embed","type":"embed","embedType":"custom","fallbackText":"fb"}])"},
        {"block embed data", "<div data-zorv-block=\"embed\" data-embed-type=\" map \" data-embed-data='{\"z\":1}'></div>",
         R"([{"id":"html-0-embed","type":"embed","embedType":"map","data":{"z":1}}])"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(blocksJson(c.html), c.expected) << c.name;
}

// Spans are checked in three stages: small grids compared cell by cell, then the limit on width,
// then the limit on all cells that the spans of one table may cover.
TEST(HtmlReader, TablesWithSpans) {
    // The rows are in the form grid() returns. The model holds a cell object for each position a
    // span covers, so those positions must be listed here too.
    struct Case {
        const char *name;
        QString html;
        QStringList rows;
    };
    // In the rowspan case, a reaches down into the second row, so r1-c0 is a covered cell and the
    // first td of that row lands at r1-c1. A rowspan of 99999999 in a table of two rows becomes 2.
    // In the nested case the inner row is placed after the row that contains it: it becomes r1,
    // and e moves on to r2.
    const std::vector<Case> cases = {
        {"colspan", "<table><tr><td colspan=2>a</td></tr><tr><td>b</td><td>c</td></tr></table>",
         {"r0-c0 cs2 a | r0-c1 x", "r1-c0 b | r1-c1 c"}},
        {"rowspan", "<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
         {"r0-c0 rs2 a | r0-c1 b", "r1-c0 x | r1-c1 c"}},
        {"rowspan beyond the row's last cell",
         "<table><tr><td>a</td><td rowspan=3>b</td></tr><tr><td>c</td></tr><tr><td>d</td></tr></table>",
         {"r0-c0 a | r0-c1 rs3 b", "r1-c0 c | r1-c1 x", "r2-c0 d | r2-c1 x"}},
        {"headers", "<table><thead><tr><td>h</td></tr></thead><tbody><tr><th align=Center>t</th><td>d</td></tr></tbody></table>",
         {"r0-c0 h h", "r1-c0 h center t | r1-c1 d"}},
        {"cell alignment and inline content", "<table><tr><td style=\"text-align: justify\"><b>x</b> y</td></tr></table>",
         {"r0-c0 justify x y"}},
        {"rowspan clamped to the rows left", "<table><tr><td rowspan=99999999>a</td></tr><tr><td>b</td></tr></table>",
         {"r0-c0 rs2 a", "r1-c0 x | r1-c1 b"}},
        {"zero and negative spans are 1", "<table><tr><td rowspan=0 colspan=-3>a</td><td colspan=x>b</td></tr></table>",
         {"r0-c0 a | r0-c1 b"}},
        // Each row is read once: the cell holding a nested table leaves it out.
        {"rows of a nested table are rows of the table",
         "<table><tr><td>a<table><tr><td>b</td><td>c</td></tr></table>d</td></tr><tr><td>e</td></tr></table>",
         {"r0-c0 ad", "r1-c0 b | r1-c1 c", "r2-c0 e"}},
    };
    for (const Case &c : cases) {
        const DocumentPtr document = HtmlCodec::decode(c.html);
        // This has to be an ASSERT because the next lines read block 0. It also shows that a
        // nested table adds no block of its own.
        ASSERT_EQ(document->blockCount(), 1) << c.name;
        EXPECT_EQ(document->block(0)->id(), QStringLiteral("html-0-table")) << c.name;
        EXPECT_EQ(grid(document->block(0)), c.rows) << c.name;
    }

    // A cell's paragraph is named after the cell.
    const DocumentPtr one = HtmlCodec::decode(QStringLiteral("<p>x</p><table><tr><td>a</td></tr></table>"));
    // The paragraph before it takes number 0, so the table is block 1 and its id starts with
    // html-1.
    auto table = blockCast<TableBlockNode>(one->block(1));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->table().rows[0][0]->blocks()[0]->id(), QStringLiteral("html-1-table-r0-c0-p"));

    // Huge column spans stop at the widest grid a table may have.
    const DocumentPtr wide = HtmlCodec::decode(
        QStringLiteral("<table><tr><td colspan=2000000000>a</td><td colspan=5>b</td></tr><tr><td>c</td></tr></table>"));
    auto wideTable = blockCast<TableBlockNode>(wide->block(0));
    ASSERT_TRUE(wideTable);
    const TableRow &first = wideTable->table().rows[0];
    // The first cell gives 1000 positions, itself and 999 covered ones, and b adds one more at
    // column 1000. Its colspan of 5 is cut to 1 because it starts where the limit is already
    // reached, but the cell and its text are not dropped.
    ASSERT_EQ(first.size(), 1001);
    EXPECT_EQ(first[0]->columnSpan(), 1000);
    EXPECT_EQ(first[1000]->columnSpan(), 1);
    EXPECT_FALSE(first[1000]->covered());
    // Rows are not filled up to the widest one: a row with a single td keeps a single cell.
    EXPECT_EQ(wideTable->table().rows[1].size(), 1);

    // Spans of one table cover at most 100,000 cells: a span beyond loses rows first,
    // then columns, and later spans get what is left (b, past column 1000, keeps one
    // column and the one row the budget still allows below it).
    QString tall = QStringLiteral("<table><tr><td rowspan=1000 colspan=1000>a</td><td rowspan=3 colspan=2>b</td></tr>");
    // With the first row this makes 1000 rows, so the rowspan of 1000 fits the table and only the
    // cell budget can shorten it. Each x asks for 500 columns, which shows what happens to spans
    // once the budget is spent.
    for (int i = 1; i < 1000; ++i)
        tall += QStringLiteral("<tr><td colspan=500>x</td></tr>");
    const DocumentPtr big = HtmlCodec::decode(tall + QStringLiteral("</table>"));
    auto bigTable = blockCast<TableBlockNode>(big->block(0));
    ASSERT_TRUE(bigTable);
    const TableCellPtr corner = bigTable->table().rows[0][0];
    // 100 rows of 1000 columns are 100,000 positions including the corner itself. The corner
    // therefore covers 99,999 others and leaves exactly one in the budget.
    EXPECT_EQ(corner->rowSpan(), 100);
    EXPECT_EQ(corner->columnSpan(), 1000);
    // The last covered position goes to the cell below b, so its rowspan of 3 ends at 2. After
    // that nothing is left, and each x stays one column wide.
    EXPECT_EQ(bigTable->table().rows[0][1000]->rowSpan(), 2);
    EXPECT_EQ(bigTable->table().rows[0][1000]->columnSpan(), 1);
    qint64 cells = 0;
    for (const TableRow &row : bigTable->table().rows)
        cells += row.size();
    // The corner's rectangle holds 100,000 cells, b and the 999 x cells add 1000, and the position
    // covered below b adds 1. If one x kept its 500 columns the sum would be 499 higher, so the
    // total checks all the x cells without visiting them.
    EXPECT_EQ(cells, 100000 + 1000 + 1);
}

// Colours are read from the style attribute and from the color attribute, and one that can't be
// read leaves the run without a colour.
TEST(HtmlReader, Colours) {
    // There is no name field: the HTML is printed on failure, which is why it is kept as a plain
    // char pointer and converted in the loop.
    struct Case {
        const char *html;
        std::optional<qint64> color;
    };
    // Results are 0xAARRGGBB, while eight-digit CSS hex has alpha last, so #11223344 gives
    // 0x44112233. Alpha 0.5 is 127.5 of 255 and rounds to 128, or 0x80; 50% gives the same, for
    // alpha as well as for a channel. Without alpha the top byte is 0xFF. Forms the reader doesn't
    // take, such as four hex digits, a channel of 256 or rgb with blanks for commas, give null and
    // not a near value. Of two color declarations the first counts, and an unusable style falls
    // back to the attribute, so bogus with navy gives navy.
    const std::vector<Case> cases = {
        {"<p><span style=\"color:#f00\">x</span></p>", 0xFFFF0000LL},
        {"<p><span style=\"color: rgba(0, 0, 255, 0.5)\">x</span></p>", 0x800000FFLL},
        {"<p><span style=\"color: #11223344\">x</span></p>", 0x44112233LL},
        {"<p><span style=\"color: #112233\">x</span></p>", 0xFF112233LL},
        {"<p><span style=\"color: #1234\">x</span></p>", std::nullopt},
        {"<p><span style=\"color: #ggg\">x</span></p>", std::nullopt},
        {"<p><span style=\"color: rgb(255 0 0)\">x</span></p>", std::nullopt},
        {"<p><span style=\"color: red; color: blue\">x</span></p>", 0xFFFF0000LL},
        {"<p><span style=\"COLOR : Orange\">x</span></p>", 0xFFFFA500LL},
        {"<p><span style=\"color: red !important\">x</span></p>", std::nullopt},
        {"<p><span style=\"color: rgb(50%, 0%, 100%)\">x</span></p>", 0xFF8000FFLL},
        {"<p><span style=\"color: rgb(256, 0, 0)\">x</span></p>", std::nullopt},
        {"<p><span style=\"color: rgba(1, 2, 3, 50%)\">x</span></p>", 0x80010203LL},
        {"<p><span style=\"color: rgb(1, 2)\">x</span></p>", std::nullopt},
        {"<p><span style=\"color: transparent\">x</span></p>", std::nullopt},
        {"<p><font color=\"grey\">x</font></p>", 0xFF808080LL},
        {"<p><span style=\"color: bogus\" color=\"navy\">x</span></p>", 0xFF000080LL},
        {"<p><span style=\":color: red\">x</span></p>", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runColor(QString::fromUtf8(c.html)), c.color) << c.html;

    // A colour replaces the inherited one and keeps the other marks.
    const DocumentPtr nested = HtmlCodec::decode(
        QStringLiteral("<p><b style=\"color:red\">a<span style=\"color:blue\">b</span></b></p>"));
    auto text = blockCast<TextBlockNode>(nested->block(0));
    // The differing colours keep a and b in separate runs. The check must stop the test on
    // failure, since run 1 is read below.
    ASSERT_EQ(text->content().size(), 2);
    TextAttributes blue = colored(0xFF0000FFLL);
    blue.bold = true;
    // The full attribute set is compared, so a lost bold fails, and so does any mark too many.
    EXPECT_EQ(text->content()[1]->attributes(), blue);
}

// What the writer puts out must be read back without loss. A field dropped on either side changes
// the JSON of its block, so a new block field is covered as soon as it is given a value here.
TEST(HtmlReader, WriterOutputReadsBack) {
    // Each text field gets a value of its own, so two fields swapped between writing and reading
    // show up as well as a missing one.
    VideoBlockFields video;
    video.assetId = QStringLiteral("asset-1");
    video.playbackUrl = QStringLiteral("https://cdn/v.m3u8");
    video.file = QStringLiteral("/videos/v.mp4");
    video.coverUrl = QStringLiteral("https://cdn/c.png");
    video.title = QStringLiteral("Title");
    video.description = QStringLiteral("Desc");
    // 1.5 has an exact binary form, so the trip through text can't change its last digits.
    video.aspectRatio = 1.5;
    video.uploadStatus = FileUploadStatus::failed;
    video.uploadError = QStringLiteral("boom");
    FileBlockFields file;
    file.assetId = QStringLiteral("f-1");
    // This name, the link address and several texts below hold characters with a meaning in HTML
    // (&, < and quotes), so the writer's escaping and the reader's unescaping have to match.
    file.name = QStringLiteral("a&b.pdf");
    file.size = 42;
    file.mimeType = QStringLiteral("application/pdf");
    file.downloadUrl = QStringLiteral("https://d/a.pdf");
    TextAttributes red = colored(0xFFFF0000LL);
    red.bold = true;
    red.url = QStringLiteral("https://x/?a=1&b=2");
    BlockAttributes ordered;
    ordered.listType = QStringLiteral("ordered");
    BlockAttributes quoted;
    quoted.quoted = true;

    // The first callout leaves out the last two arguments, the second gives them but has no
    // content. Whatever the writer puts in the page for a missing value must not come back as a
    // value of the block.
    const std::vector<BlockPtr> blocks = {
        TextBlockNode::paragraph(QStringLiteral("p"), InlineList{TextRun::create(QStringLiteral("a<b & \"c\" d"), red)}),
        TextBlockNode::create(QStringLiteral("l"), BlockType::listItem, InlineList{TextRun::create(QStringLiteral("one"))},
                              ordered),
        TextBlockNode::paragraph(QStringLiteral("q"), InlineList{TextRun::create(QStringLiteral("said"))}, quoted),
        CodeBlockNode::create(QStringLiteral("c"), {QStringLiteral("<tag>\n  x"), QStringLiteral("cpp")}),
        VideoBlockNode::create(QStringLiteral("v"), video),
        FileBlockNode::create(QStringLiteral("f"), file),
        CalloutBlockNode::create(QStringLiteral("k"), InlineList{TextRun::create(QStringLiteral("body"))},
                                 QStringLiteral("danger")),
        CalloutBlockNode::create(QStringLiteral("k2"), {}, QStringLiteral("info"), QStringLiteral("Own"),
                                 QStringLiteral("*")),
        BlockEmbedNode::create(QStringLiteral("e"), QStringLiteral("map"), Json{{"lat", 1.5}}, QStringLiteral("Map")),
    };
    const DocumentPtr back = HtmlCodec::decode(HtmlCodec::encodeBlocks(blocks));
    // The loop below indexes the source list with positions of the decoded one, so a surplus block
    // has to end the test before it reads past the end of the vector.
    ASSERT_EQ(back->blockCount(), int(blocks.size()));
    for (int i = 0; i < back->blockCount(); ++i) {
        Json expected = toJson(*blocks[size_t(i)]);
        Json actual = toJson(*back->block(i));
        // The reader names blocks by number and kind, so the ids given above don't return: a
        // paragraph "p" comes back with an id like html-0-p. Both sides drop the id before the
        // comparison.
        expected.erase("id");
        actual.erase("id");
        EXPECT_EQ(actual.dump(), expected.dump()) << i;
    }
}
