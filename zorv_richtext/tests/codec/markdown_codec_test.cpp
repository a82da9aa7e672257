/*
 * Checks the Markdown codec in three directions: documents built by hand are encoded and compared
 * with exact text, Markdown is decoded and compared as JSON, and documents are encoded and decoded
 * again to show what survives. Small builders make the blocks, md() runs the writer on them, and
 * decoded() runs the reader and passes its result through structure(), which drops block ids. Most
 * checks are tables of named cases walked by a loop. The rest feed very long lines to the reader,
 * one test measuring how decoding time grows with length. The tests share no state and can run in
 * any order.
 */
#include "zorv_richtext/codec/markdown_codec.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <limits>

using namespace zorv;
using namespace zorv::richtext;

namespace {

// A flag passed as false leaves its optional unset instead of storing false. With no flag and no
// url the result has no attributes at all, which is how plain text reads back from the codec.
TextAttributes marks(bool bold, bool italic = false, std::optional<QString> url = {}) {
    TextAttributes a;
    if (bold)
        a.bold = true;
    if (italic)
        a.italic = true;
    a.url = std::move(url);
    return a;
}

// Paragraphs built here share the id "p", even within one document. That works because ids never
// reach the written Markdown and the comparisons erase them.
BlockPtr mdPara(InlineList content, BlockAttributes attrs = {}) {
    return TextBlockNode::paragraph(QStringLiteral("p"), std::move(content), std::move(attrs));
}
// Empty text gives a paragraph with no runs, not one holding an empty run, so the writer's cases
// for empty paragraphs test a block without content.
BlockPtr mdPara(const QString &text, BlockAttributes attrs = {}) {
    return mdPara(text.isEmpty() ? InlineList{} : InlineList{TextRun::create(text)}, std::move(attrs));
}

// The indent is stored even when it is 0, unlike in mdItem, which leaves 0 unset.
BlockAttributes mdIndented(int indent, bool quoted = false) {
    BlockAttributes a;
    a.indent = indent;
    if (quoted)
        a.quoted = true;
    return a;
}

// A null listType leaves the type unset, which the writer shows as a plain bullet: mdItem("i",
// nullptr) becomes "- i".
BlockPtr mdItem(const QString &text, const char *listType, int indent = 0, std::optional<bool> checked = {},
                bool quoted = false) {
    BlockAttributes a;
    if (quoted)
        a.quoted = true;
    if (listType)
        a.listType = QString::fromLatin1(listType);
    if (indent)
        a.indent = indent;
    // Three states pass through here: unset writes no box, false writes "[ ]" and true writes
    // "[x]". An ordered item can have a box too, as in "3. [ ] c".
    a.checked = checked;
    return TextBlockNode::create(QStringLiteral("l"), BlockType::listItem,
                                 text.isEmpty() ? InlineList{} : InlineList{TextRun::create(text)}, a);
}

// The cell holds one paragraph. The covered flag does not remove its text from the model; it is
// the writer that leaves such a cell blank.
TableCellPtr mdCell(const QString &text, bool covered = false) {
    TableCellNode::Fields f;
    f.blocks = BlockVector{TextBlockNode::paragraph(QStringLiteral("c"), InlineList{TextRun::create(text)})};
    f.covered = covered;
    return TableCellNode::create(std::move(f));
}

// The document is a temporary that lives until the end of this statement, long enough for encode
// to read it through the reference and return its own string.
QString md(std::vector<BlockPtr> blocks) {
    return MarkdownCodec::encode(*RichTextDocument::create(1, BlockVector(std::move(blocks))));
}

// Blocks without their ids, as JSON, to compare structure.
std::string structure(const DocumentPtr &document) {
    Json blocks = Json::array();
    document->forEachBlock([&](int, const BlockPtr &b) {
        Json j = toJson(*b);
        // Only the id of the top-level block goes. Ids nested deeper, such as those of table cells
        // and the paragraphs in them, stay in the JSON, so the expected strings for tables spell
        // them out.
        j.erase("id");
        blocks.push_back(j);
    });
    // The result is compared as text, so an expected string must have the keys in the order toJson
    // gives them and no blanks between tokens.
    return blocks.dump();
}

std::string decoded(const QString &markdown) { return structure(MarkdownCodec::decode(markdown)); }

} // namespace

TEST(MarkdownWriter, Blocks) {
    BlockAttributes quoted;
    quoted.quoted = true;
    // Markdown has six heading levels, so level 9 is expected to come out as "######". The heading
    // beside it in the same case has no level and gets a single "#".
    BlockAttributes level9;
    level9.level = 9;
    // With an asset id alone, the id is the target and no title is written. Once a playback URL is
    // set, the URL becomes the target and the title carries both, so that the asset id is not
    // lost.
    VideoBlockFields assetOnly;
    assetOnly.assetId = QStringLiteral("abc");
    VideoBlockFields withUrl = assetOnly;
    withUrl.playbackUrl = QStringLiteral("p.mp4");
    VideoBlockFields meta;
    meta.playbackUrl = QStringLiteral("p.mp4");
    // The title holds both separators of the metadata list, ";" and "=". Each gets a backslash for
    // the list, and that backslash is doubled because the list sits in a quoted Markdown title:
    // "a;b=c" is written as a\\;b\\=c.
    meta.title = QStringLiteral("a;b=c");
    // A whole number keeps its decimal part in the metadata: 2.0 is written as "2.0", not "2".
    meta.aspectRatio = 2.0;
    meta.uploadStatus = FileUploadStatus::uploaded;
    // Each string needs its own escape: the quotes in the caption would end the title, and the "]"
    // in the alternative text would end the label.
    ImageBlockFields image;
    image.assetId = QStringLiteral("c.png");
    image.caption = QStringLiteral("say \"hi\"");
    image.altText = QStringLiteral("a]b");
    TableModel table;
    // The second row is short on purpose. It has two cells for three columns, the second of them
    // covered, so the writer must blank the covered "m" and fill up the missing third: "| 1 |  |
    // |".
    table.rows = SharedList<TableRow>{TableRow{mdCell("a"), mdCell("b|c"), mdCell("x")}, TableRow{mdCell("1"), mdCell("m", true)}};
    // Alignments are kept by column number and may have gaps. Column 0 has no entry and gets
    // "---", while columns 1 and 2 get ":---:" and "---:".
    table.columnAlignments[1] = QStringLiteral("center");
    table.columnAlignments[2] = QStringLiteral("right");
    FileBlockFields file;
    file.name = QStringLiteral("a.pdf");
    file.file = QStringLiteral("/tmp/a.pdf");

    struct Case {
        const char *name;
        std::vector<BlockPtr> blocks;
        QString expected;
    };
    // Blocks are set apart by a blank line, and a line feed inside text becomes a backslash before
    // the line end. So "a\n\nb" in a quote gives three quoted lines, the middle one holding just
    // the backslash. A code fence must be longer than any run of backticks in the code: code with
    // three gets a fence of four. The language "{.Mermaid}" is reduced to "mermaid", but other
    // info strings such as "js title" are kept whole.
    const std::vector<Case> cases = {
        {"empty", {}, ""},
        {"only empty paragraph", {mdPara(QString())}, ""},
        {"empty paragraph leaves no trace", {mdPara("a"), mdPara(QString()), mdPara("b")}, "a\n\nb"},
        {"empty quoted paragraph", {mdPara(QString(), quoted)}, ">"},
        {"empty quote block", {TextBlockNode::create("q", BlockType::quote)}, ">"},
        {"quoted lines end in hard breaks", {mdPara("a\n\nb", quoted)}, "> a\\\n> \\\n> b"},
        {"heading levels",
         {TextBlockNode::create("h", BlockType::heading, InlineList{TextRun::create("T")}, level9),
          TextBlockNode::create("h", BlockType::heading, InlineList{TextRun::create("U")})},
         "###### T\n\n# U"},
        // Ordered items show the numbers the document gives them.
        {"ordered items", {mdItem("a", "ordered"), mdItem("b", "ordered"), mdItem("c", "ordered", 0, false)},
         "1. a\n\n2. b\n\n3. [ ] c"},
        // A block indented below an item is a further block of that item, at its text
        // column; an empty item holds it on its next line (after a blank line it would end).
        {"further blocks of items",
         {mdItem("a", "ordered"), mdPara("more", mdIndented(1)), CodeBlockNode::create("c", {"x", "sh"}, mdIndented(1)),
          mdItem("b", "ordered"), mdItem("b1", nullptr, 1), mdPara("in b1", mdIndented(2)), mdPara("in b", mdIndented(1)),
          mdPara("out", mdIndented(1))},
         "1. a\n\n   more\n\n   ```sh\n   x\n   ```\n\n2. b\n\n   - b1\n\n     in b1\n\n   in b\n\n   out"},
        {"an empty item holds what follows it",
         {mdItem("", nullptr), mdItem("inner", nullptr, 1), mdItem("", "ordered"), mdPara("para", mdIndented(1))},
         "- \n  - inner\n\n1. \n   para"},
        {"quoted further blocks stay in the quote",
         {mdItem("q", nullptr, 0, {}, true), mdPara("more", mdIndented(1, true)), mdPara("no item above", mdIndented(1))},
         "> - q\n>\n>   more\n\nno item above"},
        // No item is open: Markdown holds it at the outer level (four columns in is code).
        {"task at indent 2", {mdItem("text", "task", 2, true)}, "- [x] text"},
        {"bullet", {mdItem("i", nullptr)}, "- i"},
        {"escaped bold", {mdPara(InlineList{TextRun::create("a*b_c", marks(true))})}, "**a\\*b\\_c**"},
        {"bold italic and link",
         {mdPara(InlineList{TextRun::create("x", marks(true, true)), TextRun::create("y", marks(true, false, "p"))})},
         "***x***[**y**](p)"},
        // Blanks at a line's start after a hard break: the first as a reference, which
        // other readers keep.
        {"line starts escaped", {mdPara("# h\n  - l\n12. o\n> q\n~~~\n=\n1x. y")},
         "\\# h\\\n&#32; \\- l\\\n12\\. o\\\n\\> q\\\n\\~\\~\\~\\\n\\=\\\n1x. y"},
        {"blanks at the start kept, the blank before a closing line feed left out", {mdPara(" \t a \n")},
         "&#32;\t a"},
        {"an empty link run writes nothing (no reader keeps it)",
         {mdPara(InlineList{TextRun::create(QString(), marks(false, false, "p"))})}, ""},
        {"link target with blanks and parentheses",
         {mdPara(InlineList{TextRun::create("w", marks(false, false, "https://x/a b_(c)"))})},
         "[w](<https://x/a b_(c)>)"},
        {"table", {TableBlockNode::create("t", table)}, "| a | b\\|c | x |\n| --- | :---: | ---: |\n| 1 |  |  |"},
        {"video asset only", {VideoBlockNode::create("v", assetOnly)}, "![video](abc)"},
        {"video with url", {VideoBlockNode::create("v", withUrl)},
         "![video](p.mp4 \"zorv-video; assetId=abc; playbackUrl=p.mp4\")"},
        {"video metadata escaped", {VideoBlockNode::create("v", meta)},
         "![video](p.mp4 \"zorv-video; playbackUrl=p.mp4; title=a\\\\;b\\\\=c; aspectRatio=2.0; uploadStatus=uploaded\")"},
        {"image", {ImageBlockNode::create("i", image)}, "![a\\]b](c.png \"say \\\"hi\\\"\")"},
        {"mermaid fence", {CodeBlockNode::create("c", {"graph", "{.Mermaid}"})}, "```mermaid\ngraph\n```"},
        {"info string kept", {CodeBlockNode::create("c", {"x", "js title"})}, "```js title\nx\n```"},
        {"fence inside code", {CodeBlockNode::create("c", {"```js\nx\n```", ""})}, "````\n```js\nx\n```\n````"},
        {"callout", {CalloutBlockNode::create("k", InlineList{TextRun::create("a\n\nb")}, "warning")},
         QStringLiteral("> **\u26A0\uFE0F Warning**\\\n> a\\\n> \\\n> b")},
        {"embeds",
         {mdPara(InlineList{InlineEmbed::create("custom"), InlineEmbed::create(" formula "),
                          InlineEmbed::create("mention", Json{{"label", "ann_b"}}),
                          InlineEmbed::create("image", Json{{"assetId", "i.png"}, {"text", "pic"}})})},
         QStringLiteral("\uFFFC@ann\\_b![pic](i.png)")},
        {"block embed and file and divider",
         {BlockEmbedNode::create("e", " "), FileBlockNode::create("f", file), DividerBlockNode::create("d")},
         "\\[custom embed: custom\\]\n\n[a.pdf](/tmp/a.pdf)\n\n---"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every failing case, each by
    // its name.
    for (const Case &c : cases)
        EXPECT_EQ(md(c.blocks), c.expected) << c.name;
}

TEST(MarkdownReader, Blocks) {
    struct Case {
        const char *name;
        QString source;
        std::string expected;
    };
    // The expected JSON is made of raw strings that the language joins. The case of a video
    // without source uses the delimiter x, because its text contains a parenthesis followed by a
    // quote, which would end a plain raw string early. In the list case a box after "*" makes a
    // task, a box after "1." sets checked and keeps the type ordered, and "- [x]" with nothing
    // after it stays text. The numbers 3 and 1 are not kept. In the fence case "~~~" does not
    // close a fence of backticks, so the code runs to the end of the input.
    const std::vector<Case> cases = {
        {"empty", "", "[]"},
        {"blank lines", "\n  \n\t\n", "[]"},
        {"headings", "# Title\n#Title\n####### x\n\n# ",
         R"([{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Title"}]},)"
         R"({"type":"paragraph","content":[{"type":"text","text":"#Title ####### x"}]},)"
         R"({"type":"heading","attrs":{"level":1},"content":[]}])"},
        {"paragraph lines", "a\nb\n\nc",
         R"([{"type":"paragraph","content":[{"type":"text","text":"a b"}]},)"
         R"({"type":"paragraph","content":[{"type":"text","text":"c"}]}])"},
        {"lists", "- a\n  - b\n    - c\n3. x\n1. [X] y\n* [ ] z\n- [x]",
         R"([{"type":"listItem","attrs":{"indent":0},"content":[{"type":"text","text":"a"}]},)"
         R"({"type":"listItem","attrs":{"indent":1},"content":[{"type":"text","text":"b"}]},)"
         R"({"type":"listItem","attrs":{"indent":2},"content":[{"type":"text","text":"c"}]},)"
         R"({"type":"listItem","attrs":{"indent":0,"listType":"ordered"},"content":[{"type":"text","text":"x"}]},)"
         R"({"type":"listItem","attrs":{"indent":0,"listType":"ordered","checked":true},"content":[{"type":"text","text":"y"}]},)"
         R"({"type":"listItem","attrs":{"indent":0,"listType":"task","checked":false},"content":[{"type":"text","text":"z"}]},)"
         R"({"type":"listItem","attrs":{"indent":0},"content":[{"type":"text","text":"[x]"}]}])"},
        {"dividers", "---\n- - -\n***\n___\n--",
         R"([{"type":"divider"},{"type":"divider"},{"type":"divider"},{"type":"divider"},)"
         R"({"type":"paragraph","content":[{"type":"text","text":"--"}]}])"},
        {"fences", "```Mermaid\ngraph\n```\n``` js\n  a\n~~~\nb",
         R"([{"type":"code","code":"graph","language":"mermaid"},{"type":"code","code":"  a\n~~~\nb","language":" js"}])"},
        {"quotes", "> a\n> > b\n\n> # T\n\n> ```\n> code\n> ```",
         R"([{"type":"paragraph","attrs":{"quoted":true},"content":[{"type":"text","text":"a"}]},)"
         R"({"type":"paragraph","attrs":{"quoted":true},"content":[{"type":"text","text":"b"}]},)"
         R"({"type":"heading","attrs":{"level":1,"quoted":true},"content":[{"type":"text","text":"T"}]},)"
         R"({"type":"paragraph","attrs":{"quoted":true},"content":[{"type":"text","text":"code"}]}])"},
        {"empty quote", ">", R"([{"type":"paragraph","attrs":{"quoted":true},"content":[]}])"},
        // A line after the rows goes on the table (GFM): a blank line ends it.
        {"table", "a | b\n--- | :-:\n1 | 2\nafter",
         R"([{"type":"table","table":{"rows":[[)"
         R"({"id":"md-0-table-r0-c0","blocks":[{"id":"md-0-table-r0-c0-p","type":"paragraph","content":[{"type":"text","text":"a"}]}],"isHeader":true},)"
         R"({"id":"md-0-table-r0-c1","blocks":[{"id":"md-0-table-r0-c1-p","type":"paragraph","content":[{"type":"text","text":"b"}]}],"isHeader":true}],[)"
         R"({"id":"md-0-table-r1-c0","blocks":[{"id":"md-0-table-r1-c0-p","type":"paragraph","content":[{"type":"text","text":"1"}]}]},)"
         R"({"id":"md-0-table-r1-c1","blocks":[{"id":"md-0-table-r1-c1-p","type":"paragraph","content":[{"type":"text","text":"2"}]}]}],[)"
         R"({"id":"md-0-table-r2-c0","blocks":[{"id":"md-0-table-r2-c0-p","type":"paragraph","content":[{"type":"text","text":"after"}]}]},)"
         R"({"id":"md-0-table-r2-c1","blocks":[{"id":"md-0-table-r2-c1-p","type":"paragraph","content":[]}]}]],)"
         R"("columnAlignments":{"1":"center"}}}])"},
        {"a blank line ends a table", "a | b\n--- | ---\n1 | 2\n\nafter",
         R"([{"type":"table","table":{"rows":[[)"
         R"({"id":"md-0-table-r0-c0","blocks":[{"id":"md-0-table-r0-c0-p","type":"paragraph","content":[{"type":"text","text":"a"}]}],"isHeader":true},)"
         R"({"id":"md-0-table-r0-c1","blocks":[{"id":"md-0-table-r0-c1-p","type":"paragraph","content":[{"type":"text","text":"b"}]}],"isHeader":true}],[)"
         R"({"id":"md-0-table-r1-c0","blocks":[{"id":"md-0-table-r1-c0-p","type":"paragraph","content":[{"type":"text","text":"1"}]}]},)"
         R"({"id":"md-0-table-r1-c1","blocks":[{"id":"md-0-table-r1-c1-p","type":"paragraph","content":[{"type":"text","text":"2"}]}]}]]}},)"
         R"({"type":"paragraph","content":[{"type":"text","text":"after"}]}])"},
        {"pipe without separator stays in the paragraph", "text\nx | y\nz",
         R"([{"type":"paragraph","content":[{"type":"text","text":"text x | y z"}]}])"},
        {"a table still ends a paragraph", "text\nx | y\n--- | ---",
         R"([{"type":"paragraph","content":[{"type":"text","text":"text"}]},{"type":"table","table":{"rows":[[)"
         R"({"id":"md-1-table-r0-c0","blocks":[{"id":"md-1-table-r0-c0-p","type":"paragraph","content":[{"type":"text","text":"x"}]}],"isHeader":true},)"
         R"({"id":"md-1-table-r0-c1","blocks":[{"id":"md-1-table-r0-c1-p","type":"paragraph","content":[{"type":"text","text":"y"}]}],"isHeader":true}]]}}])"},
        {"image", R"(![cat](c.png "a \"b\" c"))",
         R"([{"type":"image","assetId":"c.png","width":0,"height":0,"caption":"a \"b\" c","altText":"cat"}])"},
        {"video", "![video](p.mp4)\n\n![video: Trip](p.mp4)\n\n![video](p.mp4 \"zorv-video\")",
         R"([{"type":"video","assetId":"p.mp4"},{"type":"video","assetId":"p.mp4","title":"Trip"},)"
         R"({"type":"video","assetId":"p.mp4"}])"},
        {"video without source", "![video]()", R"x([{"type":"paragraph","content":[{"type":"text","text":"![video]()"}]}])x"},
        {"inline marks", "x **b** y [](p) a \\*b\\* ~~s~~<u>u</u>*i*",
         R"([{"type":"paragraph","content":[{"type":"text","text":"x "},{"type":"text","text":"b","attrs":{"bold":true}},)"
         R"({"type":"text","text":" y  a *b* "},{"type":"text","text":"s","attrs":{"lineThrough":true}},)"
         R"({"type":"text","text":"u","attrs":{"underline":true}},{"type":"text","text":"i","attrs":{"italic":true}}]}])"},
        {"bold link", "**[a](p)**",
         R"([{"type":"paragraph","content":[{"type":"text","text":"a","attrs":{"bold":true,"url":"p"}}]}])"},
        {"inline image", "see ![a](i.png \"c\")",
         R"([{"type":"paragraph","content":[{"type":"text","text":"see "},)"
         R"({"type":"embed","embedType":"image","data":{"assetId":"i.png","text":"a","altText":"a","caption":"c"}}]}])"},
        {"crlf", "# T\r\n```\r\nx\r\n```\r\n- a\r\n\r\npara\r",
         R"([{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"T"}]},)"
         R"({"type":"code","code":"x"},{"type":"listItem","attrs":{"indent":0},"content":[{"type":"text","text":"a"}]},)"
         R"({"type":"paragraph","content":[{"type":"text","text":"para"}]}])"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decoded(c.source), c.expected) << c.name;
}

TEST(MarkdownReader, IdsAndDeepQuotes) {
    const DocumentPtr document = MarkdownCodec::decode(QStringLiteral("# a\n\n> q\n> - i\n\n```\nc\n```"));
    // The ids are collected in document order, since structure() drops them and the other tests
    // therefore never see them.
    QStringList ids;
    document->forEachBlock([&](int, const BlockPtr &b) { ids << b->id(); });
    // The number in an id is the position of the block in the whole document, not within its kind
    // or its quote. The item inside the quote is the third block, so it is md-2-li, and the code
    // after it is md-3-code.
    EXPECT_EQ(ids, QStringList({"md-0-h", "md-1-quote", "md-2-li", "md-3-code"}));

    // A line of many quote markers neither recurses without bound nor loses its text.
    const DocumentPtr deep = MarkdownCodec::decode(QString(100000, u'>') + QStringLiteral(" end"));
    // ASSERT stops the test here if there is no block, because the next line reads block 0.
    ASSERT_EQ(deep->blockCount(), 1);
    // Just the end of the text is checked, which leaves open how many of the 100,000 markers are
    // taken as quotes and how many stay as text.
    EXPECT_TRUE(deep->block(0)->plainText().endsWith(QStringLiteral("end")));
}

TEST(MarkdownCodec, WriterOutputReadsBack) {
    VideoBlockFields video;
    video.assetId = QStringLiteral("abc");
    video.playbackUrl = QStringLiteral("p.mp4");
    video.file = QStringLiteral("/v/a.mp4");
    video.coverUrl = QStringLiteral("c.png");
    // Holds ";", "=" and a backslash, the characters that the metadata in the title has to escape.
    // If the reader undid the escapes in the wrong order or number, this string would come back
    // changed.
    video.title = QStringLiteral("a;b=c\\d");
    video.description = QStringLiteral("desc");
    // 16/9 has no finite decimal form. The JSON comparison below passes only if the metadata has
    // enough digits to read back as a number that dumps the same.
    video.aspectRatio = 16.0 / 9.0;
    video.uploadStatus = FileUploadStatus::failed;
    video.uploadError = QStringLiteral("no \"net\"");
    ImageBlockFields image;
    image.assetId = QStringLiteral("c.png");
    image.altText = QStringLiteral("a]b");
    image.caption = QStringLiteral("say \"hi\"");
    BlockAttributes h2;
    h2.level = 2;
    BlockAttributes task;
    // No item comes before this one, so the writer puts it at the outer level, as in its case for
    // a task at indent 2. The depth is therefore not compared below.
    task.indent = 1;
    task.listType = QStringLiteral("task");
    task.checked = true;
    TableModel table;
    table.rows = SharedList<TableRow>{TableRow{mdCell("a"), mdCell("b|c")}, TableRow{mdCell("1"), mdCell("2")}};
    table.columnAlignments[0] = QStringLiteral("left");

    // Neighbouring runs in the second block differ in their marks, because Markdown has no sign
    // for a border between two equal runs. The code holds both kinds of fence, and the last two
    // paragraphs look like a heading and a heading's underline. The table is at index 4, which the
    // checks after the loop rely on: a block added before it moves that index.
    const DocumentPtr source = RichTextDocument::create(
        1, BlockVector{
               TextBlockNode::create("h", BlockType::heading, InlineList{TextRun::create("Title")}, h2),
               mdPara(InlineList{TextRun::create("plain "), TextRun::create("both", marks(true, true)),
                               TextRun::create(" a*b[c]_d\\ ", marks(false)),
                               TextRun::create("bold *star*", marks(true)),
                               TextRun::create("link", marks(false, false, "https://x/a b_(c)"))}),
               TextBlockNode::create("l", BlockType::listItem, InlineList{TextRun::create("done")}, task),
               CodeBlockNode::create("c", {"```js\nx\n```\n~~~", "js"}),
               TableBlockNode::create("t", table),
               ImageBlockNode::create("i", image),
               VideoBlockNode::create("v", video),
               DividerBlockNode::create("d"),
               mdPara("# not a heading"),
               mdPara("==="),
           });
    const QString markdown = MarkdownCodec::encode(*source);
    const DocumentPtr back = MarkdownCodec::decode(markdown);
    // The loop below uses one index for both documents, so a differing count has to end the test
    // first. The message shows the whole Markdown, since the count alone does not tell which block
    // was split or joined.
    ASSERT_EQ(back->blockCount(), source->blockCount()) << markdown.toStdString();
    for (int i = 0; i < source->blockCount(); ++i) {
        if (source->block(i)->type() == BlockType::table)
            continue; // cells come back as header cells with their own ids
        // The JSON values are local, so erasing ids and indents from them leaves the documents
        // alone for the checks that follow.
        Json a = toJson(*source->block(i));
        Json b = toJson(*back->block(i));
        a.erase("id");
        b.erase("id");
        if (source->block(i)->type() == BlockType::listItem)
            b["attrs"].erase("indent"), a["attrs"].erase("indent"); // indent 1 both sides; bullets add indent 0
        EXPECT_EQ(b.dump(), a.dump()) << markdown.toStdString();
    }
    // Lines that would start blocks stay in their paragraph, on their own lines.
    const DocumentPtr lines = MarkdownCodec::decode(MarkdownCodec::encode(*RichTextDocument::create(
        1, BlockVector{mdPara("1. not a list\n- nor this\n> nor a quote\n~~~ nor a fence\n+ plus\n---")})));
    // All six lines belong to one paragraph. If the writer missed an escape, the reader would
    // start a list, quote, fence or divider there, or take the "---" as a heading's underline.
    ASSERT_EQ(lines->blockCount(), 1);
    EXPECT_EQ(lines->block(0)->plainText(),
              QStringLiteral("1. not a list\n- nor this\n> nor a quote\n~~~ nor a fence\n+ plus\n---"));

    // The cast gives null for any other type of block, which the ASSERT catches before the pointer
    // is used.
    auto backTable = blockCast<TableBlockNode>(back->block(4));
    ASSERT_TRUE(backTable);
    // The loop skipped the table, so it is compared here by what should survive: cell text, with a
    // tab between cells and a line feed between rows, and the alignments. The "|" in "b|c" must
    // not have split the cell.
    EXPECT_EQ(backTable->table().plainText(), QStringLiteral("a\tb|c\n1\t2"));
    EXPECT_EQ(backTable->table().columnAlignments, table.columnAlignments);
}

namespace {

// Runs of backticks of each length from 1 to n, apart by a letter.
QString mdBacktickRuns(int n) {
    QString out;
    // The letter keeps the runs apart; without it they would merge into one. For n = 3 the result
    // is `a``a```a. A code span closes only at a run as long as the one that opened it, and here
    // each length occurs once, so no span can close. For n = 400 the line has 80,200 backticks and
    // 400 letters.
    for (int length = 1; length <= n; ++length)
        out += QString(length, u'`') + u'a';
    return out;
}

} // namespace

// Lines that a pattern tried at every bracket read in seconds or never; the scan is
// linear (the timing is in the codec benchmark). Everything stays literal text.
TEST(MarkdownReader, LinesOfUnclosedBracketsAreRead) {
    // An empty text means that the line is expected back unchanged.
    struct Case {
        QString line;
        QString text;
    };
    // The leading "x" keeps the long runs of "*", "~" and backticks from being read as a divider
    // or an opening fence, so they reach the inline scan. In the one case with its own text, the
    // backslash escapes the "]": "[\]" is read as "[]", and no link label is closed.
    const std::vector<Case> cases = {
        {QString(100000, u'['), {}},
        {QStringLiteral("![").repeated(50000), {}},
        {QStringLiteral("[a](").repeated(25000), {}},
        {QStringLiteral("![a](b").repeated(16000), {}},
        {QStringLiteral("![a](b \"c").repeated(10000), {}},
        {QStringLiteral("[a](<b").repeated(16000), {}},
        {QStringLiteral("[\\]").repeated(25000), QStringLiteral("[]").repeated(25000)},
        {u'x' + QString(100000, u'*'), {}},
        {u'x' + QString(100000, u'~'), {}},
        {QStringLiteral("<u>").repeated(30000), {}},
        {u'x' + QString(100000, u'`'), {}},
        {mdBacktickRuns(400), {}}, // runs of every length up to 400, none closed
    };
    for (const Case &c : cases) {
        const DocumentPtr document = MarkdownCodec::decode(c.line);
        ASSERT_EQ(document->blockCount(), 1);
        // The strings are compared with == inside EXPECT_TRUE, so a failure does not print two
        // texts of up to 100,000 characters. The first 12 characters of the line are enough to
        // tell the case.
        EXPECT_TRUE(document->block(0)->plainText() == (c.text.isEmpty() ? c.line : c.text))
            << c.line.left(12).toStdString();
    }
    // Links and images after a long run of unclosed brackets are still found; the brackets
    // are text before the link.
    const DocumentPtr document = MarkdownCodec::decode(QString(50000, u'[') + QStringLiteral("[x](u) ![a](i \"t\")"));
    const auto text = blockCast<TextBlockNode>(document->block(0));
    ASSERT_TRUE(text);
    // Guards the fixed indexes below. The brackets, the link and the image are at least three
    // pieces, and the blank between link and image may be one more, so the image is looked up with
    // last() instead of by number.
    ASSERT_GE(text->content().size(), 3);
    // Of the 50,001 opening brackets before "x", only the innermost pairs with the "]" and makes
    // the link. The others must come out as one run with none missing.
    EXPECT_EQ(text->content()[0]->asTextRun()->text(), QString(50000, u'['));
    EXPECT_EQ(text->content()[1]->asTextRun()->text(), QStringLiteral("x"));
    EXPECT_EQ(text->content()[1]->attributes().url, QStringLiteral("u"));
    // The default makes a missing caption an empty string, which then fails the comparison with
    // "t".
    EXPECT_EQ(text->content().last()->asEmbed()->data().value("caption", std::string()), "t");
}

// Brackets that share one "]" share its target in angle brackets, its title and never copy
// its alt text: reading 80,000 of them takes at most a few times as long as 20,000 (a
// scan per bracket took minutes, sixteen times as long). The time is this thread's
// processor time, which a busy machine does not stretch, best of five runs.
TEST(MarkdownReader, BracketsSharingOneTargetReadInLinearTime) {
    // The function builds the line for a given n, so the same shape can be measured at two sizes.
    struct Shape {
        const char *name;
        std::function<QString(int)> line;
    };
    // None of the shapes is ever closed: the angle bracket, the quote and the parenthesis stay
    // open to the end. No link or image results and the whole line is plain text, which bestTime
    // relies on when it compares the text with the line. The lengths grow evenly with n: 2n + 3,
    // 3n + 5 and 3n + 6 characters.
    const std::vector<Shape> shapes = {
        {"target in angle brackets",
         [](int n) { return QString(n, u'[') + QStringLiteral("](<") + QString(n, u'a'); }},
        {"unclosed image title",
         [](int n) { return QStringLiteral("![").repeated(n) + QStringLiteral("](s \"") + QString(n, u't'); }},
        {"long alt text",
         [](int n) { return QStringLiteral("![").repeated(n) + QString(n, u'a') + QStringLiteral("](s \"t"); }},
    };
    auto threadNanoseconds = [] {
        // This clock counts the calling thread alone. Work that decode handed to other threads
        // would not show up in the measurement.
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        // The cast comes before the multiplication so that the product is computed in 64 bits. In
        // 32 bits it would overflow from 3 seconds on, as 3,000,000,000 is above 2,147,483,647.
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    auto bestTime = [&](const QString &line) {
        // Starts at the largest value so that the first run always replaces it.
        qint64 best = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 5; ++run) {
            const qint64 start = threadNanoseconds();
            const DocumentPtr document = MarkdownCodec::decode(line);
            // The clock is read before the text is checked and before the document is destroyed,
            // so neither counts as decoding time. The minimum is kept because disturbances such as
            // a cold cache only add time.
            best = std::min(best, threadNanoseconds() - start);
            EXPECT_EQ(document->block(0)->plainText(), line);
        }
        return best;
    };
    for (const Shape &shape : shapes) {
        const qint64 small = bestTime(shape.line(20000));
        const qint64 large = bestTime(shape.line(80000));
        // Four times the input takes about 4 times as long if reading is linear and 16 times if it
        // is quadratic; the factor 8 lies between. The extra 100 ms keeps noise from deciding when
        // the times are tiny. With 50 ms for the small line the limit is 500 ms: a linear 200 ms
        // passes, a quadratic 800 ms fails.
        EXPECT_LE(large, 8 * small + 100'000'000) << shape.name << ": " << small / 1000 << " us, then "
                                                  << large / 1000 << " us";
    }
}

// Text that looks like this writer's own marks or like HTML stays text through a round trip.
TEST(MarkdownCodec, MarkLikeTextReadsBackAsText) {
    // "~~" and "<u>" are what the reader takes for struck and underlined text, so text holding
    // them has to be escaped. The others try tags, a comment, a processing instruction, a stray
    // closing tag and a "<" that opens nothing.
    const std::vector<QString> texts = {
        QStringLiteral("~~x~~"), QStringLiteral("<u>x</u>"), QStringLiteral("a < b and c<d"),
        QStringLiteral("~single~ and ~~~"), QStringLiteral("<b>bold</b> <!-- c --> <?x?> </u>"),
    };
    for (const QString &text : texts) {
        const QString markdown =
            MarkdownCodec::encode(*RichTextDocument::create(1, BlockVector{TextBlockNode::paragraph(
                                                                   "p", InlineList{TextRun::create(text)})}));
        const DocumentPtr back = MarkdownCodec::decode(markdown);
        ASSERT_EQ(back->blockCount(), 1) << markdown.toStdString();
        const auto block = blockCast<TextBlockNode>(back->block(0));
        ASSERT_TRUE(block);
        // If any part had been read as a mark, the paragraph would usually split into several
        // runs. One run with the same text and no attributes shows that nothing was taken for
        // markup.
        ASSERT_EQ(block->content().size(), 1) << markdown.toStdString();
        EXPECT_EQ(block->plainText(), text) << markdown.toStdString();
        EXPECT_TRUE(block->content()[0]->attributes().isEmpty()) << markdown.toStdString();
    }
    // A "<" that opens no tag is written as it is.
    EXPECT_EQ(MarkdownCodec::encode(*RichTextDocument::create(
                  1, BlockVector{TextBlockNode::paragraph("p", InlineList{TextRun::create("a < b, 1<2")})})),
              QStringLiteral("a < b, 1<2"));
}

// What the reader lost within its own rules: backslashes before characters that are not
// ASCII punctuation, the indentation of code fenced inside a list item, paragraph lines
// holding "|", the lines of a paragraph written with hard breaks, and the depth of
// lists nested under ordered items.
TEST(MarkdownReader, KeepsWhatItUsedToLose) {
    struct Case {
        const char *name;
        QString source;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"backslashes before other characters stay", R"(C:\Users\me \* \_ \< a\b \\ \é)",
         R"([{"type":"paragraph","content":[{"type":"text","text":"C:\\Users\\me * _ < a\\b \\ \\é"}]}])"},
        {"in image alt text too", R"(![C:\x \] y](i.png "t\q"))",
         R"([{"type":"image","assetId":"i.png","width":0,"height":0,"caption":"t\\q","altText":"C:\\x ] y"}])"},
        {"a fence inside a list item takes off the item's indentation, not the code's, and stays in the item",
         "- item\n\n  ```js\n  code\n    more\n  ```",
         R"([{"type":"listItem","attrs":{"indent":0},"content":[{"type":"text","text":"item"}]},)"
         R"({"type":"code","attrs":{"indent":1},"code":"code\n  more","language":"js"}])"},
        {"further blocks of items, by the item whose text they are indented to",
         "1. a\n\n   more\n   lines\n\n   - b\n\n     > in b\n\n   in a\n\nout",
         R"([{"type":"listItem","attrs":{"indent":0,"listType":"ordered"},"content":[{"type":"text","text":"a"}]},)"
         R"({"type":"paragraph","attrs":{"indent":1},"content":[{"type":"text","text":"more lines"}]},)"
         R"({"type":"listItem","attrs":{"indent":1},"content":[{"type":"text","text":"b"}]},)"
         R"({"type":"paragraph","attrs":{"indent":2,"quoted":true},"content":[{"type":"text","text":"in b"}]},)"
         R"({"type":"paragraph","attrs":{"indent":1},"content":[{"type":"text","text":"in a"}]},)"
         R"({"type":"paragraph","content":[{"type":"text","text":"out"}]}])"},
        {"a line holding | without an alignment row goes on the paragraph", "a\nb | c\nd",
         R"([{"type":"paragraph","content":[{"type":"text","text":"a b | c d"}]}])"},
        // Blanks at the start of a line are no text to CommonMark; written as a reference
        // (as the writer writes them), they are.
        {"hard breaks keep the lines", "a\\\n  b\\\n\\\nc \\\\\nd",
         R"([{"type":"paragraph","content":[{"type":"text","text":"a\nb\n\nc \\ d"}]}])"},
        {"and the blanks written as a reference", "a\\\n&#32; b\\\n&#9;c",
         R"([{"type":"paragraph","content":[{"type":"text","text":"a\n  b\n\tc"}]}])"},
        {"a list item goes on after a hard break", "- a\\\n  b\n- c",
         R"([{"type":"listItem","attrs":{"indent":0},"content":[{"type":"text","text":"a\nb"}]},)"
         R"({"type":"listItem","attrs":{"indent":0},"content":[{"type":"text","text":"c"}]}])"},
        {"lists nested under ordered items", "1. a\n   - b\n     1. c\n        - d\n10. e\n    - f",
         R"([{"type":"listItem","attrs":{"indent":0,"listType":"ordered"},"content":[{"type":"text","text":"a"}]},)"
         R"({"type":"listItem","attrs":{"indent":1},"content":[{"type":"text","text":"b"}]},)"
         R"({"type":"listItem","attrs":{"indent":2,"listType":"ordered"},"content":[{"type":"text","text":"c"}]},)"
         R"({"type":"listItem","attrs":{"indent":3},"content":[{"type":"text","text":"d"}]},)"
         R"({"type":"listItem","attrs":{"indent":0,"listType":"ordered"},"content":[{"type":"text","text":"e"}]},)"
         R"({"type":"listItem","attrs":{"indent":1},"content":[{"type":"text","text":"f"}]}])"},
        {"an autolink", "see <https://example.org/a_b> <u>x \\< y</u>",
         R"([{"type":"paragraph","content":[{"type":"text","text":"see "},)"
         R"({"type":"text","text":"https://example.org/a_b","attrs":{"url":"https://example.org/a_b"}},)"
         R"({"type":"text","text":" "},{"type":"text","text":"x < y","attrs":{"underline":true}}]}])"},
        {"an entity's & in a link target", "[a](x?b=1&amp;c=2)",
         R"([{"type":"paragraph","content":[{"type":"text","text":"a","attrs":{"url":"x?b=1&c=2"}}]}])"},
        {"underlined headings", "One\n===\n\nTwo\nlines\n---\n\n- - -",
         R"([{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"One"}]},)"
         R"({"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Two lines"}]},)"
         R"({"type":"divider"}])"},
        {"a lazy line goes on the quoted paragraph, not on quoted code", "> a\nlazy\n\n> ```\n> x\nafter",
         R"([{"type":"paragraph","attrs":{"quoted":true},"content":[{"type":"text","text":"a lazy"}]},)"
         R"({"type":"paragraph","attrs":{"quoted":true},"content":[{"type":"text","text":"x"}]},)"
         R"({"type":"paragraph","content":[{"type":"text","text":"after"}]}])"},
        {"code spans are their text, nothing in them read", "`a*b*c` ``x ` y`` \\` ``` never **b**",
         R"([{"type":"paragraph","content":[{"type":"text","text":"a*b*c x ` y ` ``` never "},)"
         R"({"type":"text","text":"b","attrs":{"bold":true}}]}])"},
        {"a quoted image stays an image", "> ![cat](c.png)",
         R"([{"type":"paragraph","attrs":{"quoted":true},"content":[{"type":"embed","embedType":"image",)"
         R"("data":{"assetId":"c.png","text":"cat","altText":"cat"}}]}])"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decoded(c.source), c.expected) << c.name;
}

// Lines of many URLs, marks and brackets without a blank: the writer's URL checks stay
// within each URL (the timing is in the codec benchmark), and the text reads back.
TEST(MarkdownWriter, LinesOfManyUrlsReadBack) {
    // Each line has between 90,000 and 100,000 characters with no blank, so a check that ran on to
    // the next blank would cover the whole rest of the line for each URL. The last line holds
    // "&amp;" as literal text, which must come back as those five characters and not as "&".
    const std::vector<QString> lines = {
        QStringLiteral("https://a.b)").repeated(8000), QStringLiteral("www.a.b>").repeated(12000),
        QStringLiteral("https://x*").repeated(10000), QStringLiteral("https://https:").repeated(7000),
        QStringLiteral("x<https://a.b").repeated(7000), QStringLiteral("&amp;https://a.b/;").repeated(5000),
    };
    TextAttributes bold;
    bold.bold = true;
    for (const QString &line : lines) {
        // Each line is written plain and bold. The bold form puts "**" directly against the first
        // and last characters, which are often punctuation or part of a URL.
        for (const InlineList &content : {InlineList{TextRun::create(line)}, InlineList{TextRun::create(line, bold)}}) {
            const QString markdown = MarkdownCodec::encode(
                *RichTextDocument::create(1, BlockVector{TextBlockNode::paragraph("p", content)}));
            const DocumentPtr back = MarkdownCodec::decode(markdown);
            ASSERT_EQ(back->blockCount(), 1) << line.left(16).toStdString();
            EXPECT_TRUE(back->block(0)->plainText() == line) << line.left(16).toStdString();
            // plainText does not show marks, so a lost bold would go unseen above. Writing the
            // decoded document again and getting the same Markdown covers that, and shows that a
            // second pass changes nothing.
            EXPECT_EQ(MarkdownCodec::encode(*back), markdown) << line.left(16).toStdString();
        }
    }
}

// A code block inside a quote reads as a quoted paragraph of its lines; written again
// (with hard breaks), the lines and their indentation stay.
TEST(MarkdownCodec, QuotedCodeKeepsItsLines) {
    const DocumentPtr first = MarkdownCodec::decode(QStringLiteral("> ```\n> x\n>   y *z*\n> ```"));
    ASSERT_EQ(first->blockCount(), 1);
    // One blank after ">" belongs to the marker, so of the three before "y" two remain. The "*z*"
    // stays literal because the lines were code.
    EXPECT_EQ(first->block(0)->plainText(), QStringLiteral("x\n  y *z*"));
    const QString markdown = MarkdownCodec::encode(*first);
    // As the block is now a paragraph, its stars must be escaped and its line end written as a
    // hard break. Of the two leading blanks the first becomes "&#32;", since plain blanks at the
    // start of a line would be dropped on reading.
    EXPECT_EQ(markdown, QStringLiteral("> x\\\n> &#32; y \\*z\\*"));
    const DocumentPtr second = MarkdownCodec::decode(markdown);
    ASSERT_EQ(second->blockCount(), 1);
    EXPECT_EQ(second->block(0)->plainText(), QStringLiteral("x\n  y *z*"));
    // The text does not tell whether the paragraph is still in the quote, so the flag is checked
    // on its own. An unset flag counts as not quoted.
    EXPECT_TRUE(second->block(0)->attributes().quoted.value_or(false));
}
