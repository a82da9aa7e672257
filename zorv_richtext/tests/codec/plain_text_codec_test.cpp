/*
 * Checks the exact text that PlainTextCodec::encode gives for small documents built in memory. The
 * helpers turn strings into paragraphs, list items and table cells, and plain() puts a list of
 * blocks into a version 1 document and encodes it. The one test walks a table of independent
 * cases, so block separators, line prefixes and bracketed placeholders are all fixed by literal
 * strings.
 */
#include "zorv_richtext/codec/plain_text_codec.h"

#include "zorv_richtext/block_node.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;

namespace {

// Empty text gives a paragraph with no inline content at all, not one holding an empty run.
BlockPtr plainPara(const QString &text, BlockAttributes attrs = {}) {
    return TextBlockNode::paragraph(QStringLiteral("p"), text.isEmpty() ? InlineList{} : InlineList{TextRun::create(text)},
                                    std::move(attrs));
}

// A null listType leaves the attribute unset, and such an item is expected to come out with a
// dash. An unset checked differs from false only in the attribute: a task item without it still
// prints "[ ]".
BlockPtr plainItem(const QString &text, const char *listType, int indent = 0, std::optional<bool> checked = {}) {
    BlockAttributes a;
    if (listType)
        a.listType = QString::fromLatin1(listType);
    a.indent = indent;
    a.checked = checked;
    return TextBlockNode::create(QStringLiteral("l"), BlockType::listItem, InlineList{TextRun::create(text)}, a);
}

TableCellPtr plainCell(const QString &text) {
    TableCellNode::Fields f;
    f.blocks = BlockVector{plainPara(text)};
    return TableCellNode::create(std::move(f));
}

QString plain(std::vector<BlockPtr> blocks) {
    return PlainTextCodec::encode(*RichTextDocument::create(1, BlockVector(std::move(blocks))));
}

} // namespace

TEST(PlainTextCodec, Blocks) {
    // Shared by a paragraph and a code block. The paragraph gets "> " on its lines and a bare ">"
    // on the blank one, while the code comes out without any prefix.
    BlockAttributes quoted;
    quoted.quoted = true;
    ImageBlockFields image;
    image.assetId = QStringLiteral("img1");
    ImageBlockFields captioned = image;
    captioned.altText = QStringLiteral("alt");
    VideoBlockFields video;
    video.assetId = QStringLiteral("v1");
    video.playbackUrl = QStringLiteral("p.mp4");
    FileBlockFields file;
    file.name = QStringLiteral("a.pdf");
    // One empty cell yields no text, so "[table]" is expected in its place. Two empty cells
    // already yield the tab between them, and that tab is kept.
    TableModel oneEmpty;
    oneEmpty.rows = SharedList<TableRow>{TableRow{plainCell({})}};
    TableModel twoEmpty;
    twoEmpty.rows = SharedList<TableRow>{TableRow{plainCell({}), plainCell({})}};
    TableModel grid;
    // Rows may differ in length. The short second row ends after "c", with no tab to fill it up.
    grid.rows = SharedList<TableRow>{TableRow{plainCell("a"), plainCell("b")}, TableRow{plainCell("c")}};

    struct Case {
        const char *name;
        std::vector<BlockPtr> blocks;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"empty paragraph keeps its place", {plainPara("a"), plainPara({}), plainPara("b")}, "a\n\n\n\nb"},
        {"only an empty paragraph", {plainPara({})}, ""},
        {"no blocks", {}, ""},
        {"lists",
         {plainItem("x", "ordered"), plainItem("y", "ordered"), plainItem("z", nullptr, 1)},
         "1. x\n\n2. y\n\n  - z"},
        {"checked ordered and task", {plainItem("text", "ordered", 0, true)}, "1. [x] text"},
        {"task without state", {plainItem("text", "task")}, "- [ ] text"},
        {"quoted list item", {TextBlockNode::create("q", BlockType::listItem, InlineList{TextRun::create("i")}, [] {
                                  // The quote mark comes before the indent: "> ", then two spaces
                                  // for one level, then "- i", which makes three spaces after the
                                  // mark.
                                  BlockAttributes a;
                                  a.quoted = true;
                                  a.indent = 1;
                                  return a;
                              }())},
         ">   - i"},
        {"quoted paragraph", {plainPara("p\n\nq", quoted)}, "> p\n>\n> q"},
        {"heading has no marker",
         {TextBlockNode::create("h", BlockType::heading, InlineList{TextRun::create("T")})},
         "T"},
        {"code is not quoted", {CodeBlockNode::create("c", {"a\n\nb", "js"}, quoted)}, "a\n\nb"},
        {"image asset id", {ImageBlockNode::create("i", image)}, "[image: img1]"},
        {"image alt first", {ImageBlockNode::create("i", captioned)}, "[image: alt]"},
        {"image with nothing", {ImageBlockNode::create("i")}, "[image: ]"},
        {"table of one empty cell", {TableBlockNode::create("t", oneEmpty)}, "[table]"},
        {"table of two empty cells", {TableBlockNode::create("t", twoEmpty)}, "\t"},
        {"table", {TableBlockNode::create("t", grid)}, "a\tb\nc"},
        {"divider and file", {DividerBlockNode::create("d"), FileBlockNode::create("f", file)}, "---\n\n[file: a.pdf]"},
        {"video", {VideoBlockNode::create("v", video)}, "[video: p.mp4]"},
        {"blank embed", {BlockEmbedNode::create("e", " ")}, "[embed:custom: custom]"},
        {"callout title", {CalloutBlockNode::create("k", {}, "info", "Note")}, "Note"},
        {"callout content", {CalloutBlockNode::create("k", InlineList{TextRun::create("c")}, "info", " ")}, "c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(plain(c.blocks), c.expected) << c.name;
}
