/*
 * Copies selections out of small documents and pastes the result back, with no controller in
 * between. copyPayload turns a selection into a prefixed JSON text, a plain text and HTML; parse
 * turns such a text, or foreign text, into blocks, inline runs or plain text. The helpers reduce
 * both ends to short strings that can be compared in one line. Later tests cover the steps around
 * this path: normalizing the prefix, building image blocks from external descriptions, and the
 * value formats of the debug log.
 */
#include "zorv_richtext/controller/clipboard_service.h"

#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/commands/table_structure_commands.h"
#include "zorv_richtext/controller/zorv_clipboard_debug_log.h"

#include "commands/command_fixtures.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

const QString kPrefix = QStringLiteral("zorv-richtext-json:v1");

DocumentPtr documentOf(std::vector<BlockPtr> blocks) { return RichTextDocument::create(1, BlockVector(std::move(blocks))); }

// Looks each id up by its index, so the two agree in the finished selection. It makes text and
// code positions only; tests that select objects or table cells write their positions by hand.
DocumentSelection textRange(const DocumentPtr &document, int fromBlock, int fromOffset, int toBlock, int toOffset) {
    auto position = [&](int index, int offset) {
        const BlockPtr &block = document->block(index);
        return block->as<CodeBlockNode>() ? DocumentPosition::code(block->id(), index, offset)
                                          : DocumentPosition::text(block->id(), index, offset);
    };
    return {position(fromBlock, fromOffset), position(toBlock, toOffset)};
}

Json bodyOf(const ClipboardCopyPayload &payload) {
    EXPECT_TRUE(payload.zorvRichText.startsWith(kPrefix + u'\n'));
    // 22 is the 21 characters of kPrefix plus the line feed checked above, so it has to change
    // together with the prefix.
    return Json::parse(payload.zorvRichText.mid(22).toStdString());
}

// Sends the payload back through parse, so that a copy test covers both directions, and gives an
// id:type:content line per block, such as "li:listItem:item text".
std::vector<std::string> pastedBlocks(const ClipboardCopyPayload &payload) {
    const ClipboardPaste paste = ClipboardService().parse(payload.zorvRichText);
    EXPECT_TRUE(paste.isBlocks);
    std::vector<std::string> lines;
    for (const BlockPtr &block : paste.blocks)
        lines.push_back((block->id() + ":" + name(block->type()) + ":").toStdString() + describe(block));
    return lines;
}

std::string pasteKind(const ClipboardPaste &paste) {
    if (paste.isBlocks)
        return "blocks " + std::to_string(paste.blocks.size());
    if (paste.isRich)
        return "inline " + describe(InlineList(paste.inlineRuns));
    return "plain " + (paste.plainText ? paste.plainText->toStdString() : std::string("<none>"));
}

std::shared_ptr<const CalloutBlockNode> callout(const QString &id, const QString &text) {
    return CalloutBlockNode::create(id, runs({text}), QStringLiteral("warning"), QStringLiteral("Careful"),
                                    QStringLiteral("!"));
}

} // namespace

TEST(ClipboardServicePayload, BytesAndKeyOrder) {
    const DocumentPtr document = documentOf({textBlock("p", InlineList({run("h"), bold("ello"), run(" world")}))});
    // The runs cover offsets 0 to 1, 1 to 5 and 5 to 11. The range 2 to 7 cuts "ello" to "llo" and
    // " world" to " w", and only the bold piece has attrs.
    const auto payload = ClipboardService().copyPayload(*document, textRange(document, 0, 2, 0, 7));
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->zorvRichText.toStdString(),
              "zorv-richtext-json:v1\n{\"type\":\"inline\",\"runs\":[{\"type\":\"text\",\"text\":\"llo\",\"attrs\":"
              "{\"bold\":true}},{\"type\":\"text\",\"text\":\" w\"}],\"plain\":\"llo w\"}");
    EXPECT_EQ(payload->plainText, QStringLiteral("llo w"));
    EXPECT_TRUE(payload->html.contains(QStringLiteral("llo"))) << payload->html.toStdString();

    // A blocks payload holds each block's stored JSON, in document order.
    const DocumentPtr two = documentOf({para("a", "one"), para("b", "two \u4e2d\U0001F600")});
    // Offsets count UTF-16 units: "two " takes 4, the Chinese character 1 and the emoji 2, so 7 is
    // the end of the second paragraph and both blocks are copied whole.
    const auto blocks = ClipboardService().copyPayload(*two, textRange(two, 0, 0, 1, 7));
    ASSERT_TRUE(blocks);
    EXPECT_EQ(blocks->zorvRichText.toStdString(),
              "zorv-richtext-json:v1\n{\"type\":\"blocks\",\"blocks\":[" +
                  RichTextJsonCodec::encodeBlockUtf8(*two->block(0)) + "," +
                  RichTextJsonCodec::encodeBlockUtf8(*two->block(1)) + "],\"plain\":\"one\\ntwo \u4e2d\U0001F600\"}");
    const Json body = bodyOf(*blocks);
    // Sorted keys would come out as blocks, plain, type, so this also shows that Json keeps the
    // order of the text.
    std::vector<std::string> keys;
    for (const auto &item : body.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "blocks", "plain"}));
}

TEST(ClipboardServiceCopy, NothingToCopy) {
    const DocumentPtr document = documentOf({para("p", "text"), ImageBlockNode::create("img")});
    const ClipboardService service;
    EXPECT_FALSE(service.copyPayload(*document, std::nullopt));
    EXPECT_FALSE(service.copyPayload(*document, DocumentSelection::collapsed(DocumentPosition::text("p", 0, 2))));
    // An object selection naming a block that is not there.
    EXPECT_FALSE(service.copyPayload(
        *document, DocumentSelection{DocumentPosition::object("x", 7, 0), DocumentPosition::object("x", 7, 1)}));
}

// How much is selected decides the kind of payload. All 9 characters of "item text" give a block
// that is still a list item; the first 4 give inline runs without it.
TEST(ClipboardServiceCopy, ListItemsWholeOrInPart) {
    BlockAttributes list;
    list.listType = QStringLiteral("ordered");
    const DocumentPtr document = documentOf({textBlock("li", runs({"item text"}), BlockType::listItem, list)});
    const ClipboardService service;
    const auto whole = service.copyPayload(*document, textRange(document, 0, 0, 0, 9));
    ASSERT_TRUE(whole);
    EXPECT_EQ(pastedBlocks(*whole), std::vector<std::string>{"li:listItem:item text"});
    const auto part = service.copyPayload(*document, textRange(document, 0, 0, 0, 4));
    EXPECT_EQ(pasteKind(service.parse(part->zorvRichText)), "inline item");
}

// Over several blocks, the first is copied from the start offset on, the last up to the end offset
// and those between whole. The pieces keep the ids of their source blocks.
TEST(ClipboardServiceCopy, CrossBlockShapes) {
    const ClipboardService service;
    const DocumentPtr paragraphs = documentOf({para("a", "first"), para("b", "second"), para("c", "third")});
    const auto middle = service.copyPayload(*paragraphs, textRange(paragraphs, 0, 2, 2, 3));
    EXPECT_EQ(pastedBlocks(*middle),
              (std::vector<std::string>{"a:paragraph:rst", "b:paragraph:second", "c:paragraph:thi"}));
    EXPECT_EQ(middle->plainText, QStringLiteral("rst\nsecond\nthi"));

    // Starting exactly at the end of the first paragraph: no block, but an empty line.
    const auto atEnd = service.copyPayload(*paragraphs, textRange(paragraphs, 0, 5, 1, 3));
    EXPECT_EQ(pastedBlocks(*atEnd), std::vector<std::string>{"b:paragraph:sec"});
    // The line feed in front stands for the paragraph that was left out of the blocks, so the
    // plain text has one line more than the payload has blocks.
    EXPECT_EQ(atEnd->plainText, QStringLiteral("\nsec"));

    const DocumentPtr code = documentOf({CodeBlockNode::create("k", {"let x", "js"}), para("p", "after")});
    // Code follows the same rule: "let x" has 5 characters, so a start at 5 drops the code block
    // and a start at 4 keeps "x".
    EXPECT_EQ(pastedBlocks(*service.copyPayload(*code, textRange(code, 0, 5, 1, 2))),
              std::vector<std::string>{"p:paragraph:af"});
    EXPECT_EQ(pastedBlocks(*service.copyPayload(*code, textRange(code, 0, 4, 1, 2))),
              (std::vector<std::string>{"k:code:code:x", "p:paragraph:af"}));

    // A callout cut at the start loses its title; one wholly inside keeps it.
    const DocumentPtr callouts = documentOf({callout("c1", "alpha"), callout("c2", "beta"), para("p", "end")});
    const auto cut = service.copyPayload(*callouts, textRange(callouts, 0, 1, 2, 1));
    const ClipboardPaste paste = service.parse(cut->zorvRichText);
    ASSERT_EQ(paste.blocks.size(), 3u);
    EXPECT_EQ(blockCast<CalloutBlockNode>(paste.blocks[0])->title(), QString());
    EXPECT_EQ(blockCast<CalloutBlockNode>(paste.blocks[0])->icon(), QStringLiteral("!"));
    EXPECT_EQ(describe(paste.blocks[0]), "callout:lpha");
    EXPECT_EQ(blockCast<CalloutBlockNode>(paste.blocks[1])->title(), QStringLiteral("Careful"));
    EXPECT_EQ(cut->plainText, QStringLiteral("lpha\nbeta\ne"));

    // Objects in between are copied whole and read as their labels.
    const DocumentPtr mixed = documentOf({para("a", "xy"), DividerBlockNode::create("d"),
                                          ImageBlockNode::create("i", {.file = "/p/cat.png"}), para("b", "zw")});
    const auto objects = service.copyPayload(*mixed, textRange(mixed, 0, 1, 3, 1));
    EXPECT_EQ(objects->plainText, QStringLiteral("y\n---\n[image: /p/cat.png]\nz"));
}

TEST(ClipboardServiceCopy, SameBlockShapes) {
    const ClipboardService service;
    const DocumentPtr code = documentOf({CodeBlockNode::create("k", {"hello()", "py"})});
    // 99 lies past the 7 characters of "hello()", so the end is brought back to 7. Unlike part of
    // a list item, part of a code block is still copied as a block.
    const auto sliced = service.copyPayload(*code, textRange(code, 0, 2, 0, 99));
    EXPECT_EQ(pastedBlocks(*sliced), std::vector<std::string>{"k:code:code:llo()"});
    EXPECT_EQ(sliced->plainText, QStringLiteral("llo()"));

    const DocumentPtr image = documentOf({ImageBlockNode::create("img", {.file = "f.png", .caption = "  "})});
    const auto object = service.copyPayload(
        *image, DocumentSelection{DocumentPosition::object("img", 0, 0), DocumentPosition::object("img", 0, 1)});
    EXPECT_EQ(pastedBlocks(*object), std::vector<std::string>{"img:image:image"});
    EXPECT_EQ(object->plainText, QStringLiteral("[image: f.png]"));

    // An inline formula with only a padded "latex" copies as its trimmed source; any
    // other embed as U+FFFC.
    const DocumentPtr embeds = documentOf({textBlock(
        "p", InlineList({run("a"), InlineEmbed::create("formula", Json{{"latex", "  x^2 "}}), mention(), run("b")}))});
    // An embed takes up one offset, so "a", formula, mention and "b" fill 0 to 4. In the plain
    // text the formula is 3 characters long, and offsets there no longer match the document's.
    const auto inlineCopy = service.copyPayload(*embeds, textRange(embeds, 0, 0, 0, 4));
    EXPECT_EQ(inlineCopy->plainText, QStringLiteral("ax^2\uFFFCb"));
    EXPECT_EQ(pasteKind(service.parse(inlineCopy->zorvRichText)), "inline a|{formula}|{mention}|b");
}

TEST(ClipboardServiceCopy, TableCellRanges) {
    auto source = table("t", 3, 3);
    TableModel model = source->table();
    model.columnAlignments = {{0, "left"}, {2, "right"}};
    model.columnWidths = {{1, 120.0}, {2, 200.0}};
    // The top-left cell of the range spans two rows and three columns of the source.
    std::vector<TableRow> rows(model.rows.begin(), model.rows.end());
    std::vector<TableCellPtr> row1(rows[1].begin(), rows[1].end());
    // The cell's fields are copied, changed and made into a new cell, and the row, the row list
    // and the table are then built anew around it.
    TableCellNode::Fields spanning = row1[1]->fields();
    spanning.rowSpan = 2;
    spanning.columnSpan = 3;
    spanning.isHeader = true;
    row1[1] = TableCellNode::create(spanning);
    rows[1] = TableRow(std::move(row1));
    std::vector<TableCellPtr> row2(rows[2].begin(), rows[2].begin() + 1); // row 2 lacks columns 1 and 2
    rows[2] = TableRow(std::move(row2));
    model.rows = SharedList<TableRow>(std::move(rows));
    const DocumentPtr document = documentOf({para("p", "x"), TableBlockNode::create("t", model)});

    // The numbers after the id are block index, row, column and offset. The table is block 1,
    // behind the paragraph, and the range covers rows 1 to 2 and columns 1 to 2.
    const DocumentSelection range{DocumentPosition::tableCell("t", 1, 1, 1, 0),
                                  DocumentPosition::tableCell("t", 1, 2, 2, 1)};
    const auto payload = ClipboardService().copyPayload(*document, range);
    ASSERT_TRUE(payload);
    // The two missing cells of row 2 count as empty ones, so the second line is a lone tab and
    // keeps its two columns.
    EXPECT_EQ(payload->plainText, QStringLiteral("r1c1\tr1c2\n\t"));
    const ClipboardPaste paste = ClipboardService().parse(payload->zorvRichText);
    ASSERT_EQ(paste.blocks.size(), 1u);
    auto copied = blockCast<TableBlockNode>(paste.blocks[0]);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->id(), QStringLiteral("t"));
    const TableModel &t = copied->table();
    ASSERT_EQ(t.rows.size(), 2);
    EXPECT_EQ(t.columnCount(), 2);
    // Source rows 1 and 2 are both in the range, so the row span of 2 stays. The column span of 3
    // is cut to the 2 columns copied.
    EXPECT_EQ(t.cellAt(0, 0)->rowSpan(), 2);
    EXPECT_EQ(t.cellAt(0, 0)->columnSpan(), 2); // never past the range
    EXPECT_TRUE(t.cellAt(0, 0)->isHeader());
    // A cell made to fill a gap takes its id from the source position, row 2 and column 2, and not
    // from its place 1, 1 in the copy.
    EXPECT_EQ(t.cellAt(1, 1)->id(), QStringLiteral("t-r2-c2"));
    EXPECT_TRUE(t.cellAt(1, 1)->blocks().isEmpty());
    // Column keys shift down by the first copied column, 1: the "right" of column 2 moves to 1,
    // the widths of 1 and 2 to 0 and 1. Column 0 lies outside the range and its "left" is dropped.
    EXPECT_EQ(t.columnAlignments, (std::map<int, QString>{{1, "right"}}));
    EXPECT_EQ(t.columnWidths, (std::map<int, double>{{0, 120.0}, {1, 200.0}}));

    // One cell: its text runs, no HTML context.
    const DocumentSelection cell{DocumentPosition::tableCell("t", 1, 0, 2, 1), DocumentPosition::tableCell("t", 1, 0, 2, 4)};
    const auto single = ClipboardService().copyPayload(*document, cell);
    EXPECT_EQ(single->plainText, QStringLiteral("0c2"));
    EXPECT_TRUE(single->html.startsWith(QStringLiteral("<p "))) << single->html.toStdString();
    // A range naming a block that is not a table copies nothing.
    const DocumentSelection wrong{DocumentPosition::tableCell("p", 0, 0, 0, 0), DocumentPosition::tableCell("p", 0, 1, 1, 0)};
    EXPECT_FALSE(ClipboardService().copyPayload(*document, wrong));
}

TEST(ClipboardServiceCopy, PlainTextOfBlocks) {
    // A label uses a field that is not blank, trimmed, and falls back to a general word: the image
    // with caption " " and alternative text "\t" reads as its asset id, the one without fields as
    // "image". A formula with a source reads as that source without brackets. A blank embed type
    // reads as "custom". A table gives its cells separated by tabs, or "[table]" when it has none.
    const struct {
        BlockPtr block;
        const char *expected;
    } cases[] = {
        {FileBlockNode::create("f", {.name = "report.pdf"}), "[file: report.pdf]"},
        {VideoBlockNode::create("v", {.playbackUrl = "https://v/1", .title = "  Demo  "}), "[video: Demo]"},
        {VideoBlockNode::create("v"), "[video: video]"},
        {DividerBlockNode::create("d"), "---"},
        {TableBlockNode::create("t"), "[table]"},
        {table("t", 1, 2), "r0c0\tr0c1"},
        {BlockEmbedNode::create("e", "formula", Json{{"text", " E=mc^2 "}}), "E=mc^2"},
        {BlockEmbedNode::create("e", " formula "), "[formula]"},
        {BlockEmbedNode::create("e", " chart ", Json{{"title", "Sales"}}), "[embed:chart: Sales]"},
        {BlockEmbedNode::create("e", "  "), "[embed:custom: custom]"},
        {ImageBlockNode::create("i", {.assetId = "asset-1", .caption = " ", .altText = "\t"}), "[image: asset-1]"},
        {ImageBlockNode::create("i"), "[image: image]"},
        {para("p", "text"), "text"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClipboardService::plainTextForBlock(*c.block), QString::fromUtf8(c.expected)) << c.expected;
}

// hasZorvClipboardPrefix says whether a text is a payload; normalizeZorvClipboardPayload gives one
// prefix, one line feed and the body. The second puts the prefix before a text that is no payload
// too, so its result does not answer the first question.
TEST(ClipboardServiceNormalize, PrefixesLineBreaksAndPadding) {
    const QString body = QStringLiteral("{\"type\":\"inline\",\"runs\":[{\"type\":\"text\",\"text\":\"x\"}]}");
    const QString messy = QStringLiteral("\uFEFF") + kPrefix + QStringLiteral("\r\n") + kPrefix + QStringLiteral("\n") +
                          body + QString(2, QChar(0));
    EXPECT_TRUE(hasZorvClipboardPrefix(messy));
    EXPECT_EQ(normalizeZorvClipboardPayload(messy), kPrefix + u'\n' + body);
    EXPECT_EQ(pasteKind(ClipboardService().parse(messy)), "inline x");

    // What follows the prefix decides. The end of the text or a line break, even a lone carriage
    // return, makes it a payload. A "2" or two byte order marks do not, and the whole text then
    // becomes the body under a new prefix. The last case loses its marks and its second prefix,
    // which leaves an empty body.
    const struct {
        QString text;
        bool isPayload;
        QString normalized;
    } cases[] = {
        {kPrefix, true, kPrefix + u'\n'},
        {kPrefix + u'\r' + body, true, kPrefix + u'\n' + body},
        {kPrefix + QStringLiteral("\uFEFF\uFEFF\n") + body, false, kPrefix + u'\n' + kPrefix + QStringLiteral("\uFEFF\uFEFF\n") + body},
        {kPrefix + QStringLiteral("2\n") + body, false, kPrefix + u'\n' + kPrefix + QStringLiteral("2\n") + body},
        {QStringLiteral("plain"), false, kPrefix + QStringLiteral("\nplain")},
        {QStringLiteral("\uFEFF\uFEFF") + kPrefix + QStringLiteral("\n\uFEFF") + kPrefix, true, kPrefix + u'\n'},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hasZorvClipboardPrefix(c.text), c.isPayload) << c.text.toStdString();
        EXPECT_EQ(normalizeZorvClipboardPayload(c.text), c.normalized) << c.text.toStdString();
    }
    // The prefix alone is a payload and pastes as an empty plain paste.
    EXPECT_EQ(pasteKind(ClipboardService().parse(kPrefix)), "plain ");
    // The prefix followed by a digit is no payload: the text pastes as it is.
    EXPECT_EQ(pasteKind(ClipboardService().parse(kPrefix + QStringLiteral("2{}"))),
              "plain zorv-richtext-json:v12{}");
}

// The route depends on the format asked for, the payload's type and what can be read of its body.
// Unreadable elements are skipped, so the 7 between two blocks still gives "blocks 2". When no
// element is left, "plain" is used. Inline without either ends as an empty inline paste.
TEST(ClipboardServiceParse, EveryRoute) {
    const ClipboardService service;
    auto payload = [](const char *body) { return kPrefix + u'\n' + QString::fromUtf8(body); };
    const struct {
        const char *name;
        QString text;
        ClipboardPasteFormat format;
        std::string expected;
    } cases[] = {
        {"blocks", payload(R"({"type":"blocks","blocks":[{"id":"a","type":"paragraph"},7,{"id":"b","type":"divider"}]})"),
         ClipboardPasteFormat::auto_, "blocks 2"},
        {"inline", payload(R"({"type":"inline","runs":[{"type":"text","text":"hi"},"x"],"plain":"hi"})"),
         ClipboardPasteFormat::auto_, "inline hi"},
        {"inline without runs but plain", payload(R"({"type":"inline","runs":[],"plain":"p"})"),
         ClipboardPasteFormat::auto_, "plain p"},
        {"inline without runs or plain", payload(R"({"type":"inline","runs":[]})"), ClipboardPasteFormat::auto_,
         "inline "},
        {"blocks list empty", payload(R"({"type":"blocks","blocks":[],"plain":"q"})"), ClipboardPasteFormat::auto_,
         "plain q"},
        {"unknown type", payload(R"({"type":"table","plain":"r"})"), ClipboardPasteFormat::auto_, "plain r"},
        {"unreadable element", payload(R"({"type":"blocks","blocks":[{"id":5}],"plain":"s"})"),
         ClipboardPasteFormat::auto_, "plain s"},
        {"body not JSON", payload("{nope"), ClipboardPasteFormat::auto_, "plain "},
        {"body an array", payload("[1,2]"), ClipboardPasteFormat::auto_, "plain "},
        {"body nested too deep", payload(std::string(5000, '[').c_str()), ClipboardPasteFormat::auto_, "plain "},
        {"html under auto is text", QStringLiteral("<p>x</p>"), ClipboardPasteFormat::auto_, "plain <p>x</p>"},
        {"html", QStringLiteral("<p>x</p><p>y</p>"), ClipboardPasteFormat::html, "blocks 2"},
        {"markdown", QStringLiteral("# T\n\ntext"), ClipboardPasteFormat::markdown, "blocks 2"},
        {"markdown of blank lines", QStringLiteral("\n\n  \n"), ClipboardPasteFormat::markdown, "plain \n\n  \n"},
        {"plain text keeps a payload as text", payload("{}"), ClipboardPasteFormat::plainText,
         "plain zorv-richtext-json:v1\n{}"},
    };
    // A body that does not parse, even one of 5000 opening brackets, has to end as an empty plain
    // paste and not as an exception or a crash.
    for (const auto &c : cases)
        EXPECT_EQ(pasteKind(service.parse(c.text, c.format)), c.expected) << c.name;
}

TEST(ClipboardServiceParse, PasteTextAndContent) {
    const ClipboardPaste blocks = ClipboardPaste::blocksPaste({para("a", "one"), DividerBlockNode::create("d")});
    EXPECT_EQ(blocks.text(), QStringLiteral("one\n---"));
    EXPECT_TRUE(blocks.hasContent());
    EXPECT_FALSE(ClipboardPaste::blocksPaste({}).hasContent());
    const ClipboardPaste runsPaste = ClipboardPaste::inlinePaste({run("a"), formula()});
    EXPECT_EQ(runsPaste.text(), QStringLiteral("ax"));
    EXPECT_FALSE(ClipboardPaste::inlinePaste({}).hasContent());
    // A missing plain text reads as an empty string, so a caller of text() cannot tell the two
    // apart; plainText itself can.
    EXPECT_EQ(ClipboardPaste::plainPaste(std::nullopt).text(), QString());
    EXPECT_FALSE(ClipboardPaste::plainPaste(QString()).hasContent());
}

TEST(ClipboardServiceParse, ExternalImageDescriptions) {
    // Captured by reference, the counter shows how often an id was asked for: 3 times for 4
    // descriptions, because the one with a blank path is skipped without using an id up.
    int calls = 0;
    auto nextId = [&calls] { return QStringLiteral("external-image-%1").arg(++calls); };
    const std::vector<ExternalImageBlockDescription> images{
        {QStringLiteral("   "), {}, {}, std::nullopt, std::nullopt},
        {QStringLiteral(" /tmp/shots/%E5%9B%BE%E7%89%87%20one.png?x=1 "), {}, {}, 640, 0},
        {QStringLiteral("photo"), {}, {}, std::nullopt, std::nullopt},
        {QStringLiteral("/a/b.gif"), QStringLiteral(" Named "), QStringLiteral(" alt "), 3, 4},
    };
    const std::optional<ClipboardPaste> paste = ClipboardService().parseExternalImages(images, nextId);
    ASSERT_TRUE(paste && paste->isBlocks);
    ASSERT_EQ(paste->blocks.size(), 3u);
    EXPECT_EQ(calls, 3);
    auto image = [&](int i) { return blockCast<ImageBlockNode>(paste->blocks[size_t(i)]); };
    EXPECT_EQ(image(0)->id(), QStringLiteral("external-image-1"));
    // The path is trimmed and otherwise kept, with its percent escapes and query. The caption is
    // made from its last part, decoded, without query and extension.
    EXPECT_EQ(image(0)->file, QStringLiteral("/tmp/shots/%E5%9B%BE%E7%89%87%20one.png?x=1"));
    EXPECT_EQ(image(0)->caption, QStringLiteral("图片 one"));
    EXPECT_EQ(image(0)->altText, QStringLiteral("图片 one"));
    EXPECT_EQ(image(0)->width, 640);
    EXPECT_EQ(image(0)->height, 0);
    EXPECT_EQ(image(1)->caption, QStringLiteral("photo"));
    EXPECT_EQ(image(2)->caption, QStringLiteral("Named"));
    EXPECT_EQ(image(2)->altText, QStringLiteral("alt"));
    EXPECT_EQ(image(2)->assetId, QString());
    // With blank paths only, the result is an empty optional and not a paste with an empty block
    // list.
    EXPECT_FALSE(ClipboardService().parseExternalImages({images[0]}, nextId));
}

TEST(ClipboardDebugLog, ValueFormats) {
    EXPECT_EQ(ZorvClipboardDebugLog::text(std::nullopt), QStringLiteral("<null>"));
    // The length, 15, is that of the raw text. In the preview "\r\n" and a lone "\r" both become a
    // written-out "\n", and a run of spaces and tabs becomes one space.
    EXPECT_EQ(ZorvClipboardDebugLog::text(QStringLiteral(" a\r\nb\r\tc  \t d \n")),
              QStringLiteral("length:15,preview:\"a\\nb\\n c d \\n\""));
    const QString longText(300, u'x');
    EXPECT_EQ(ZorvClipboardDebugLog::preview(longText), QString(240, u'x') + QChar(0x2026));
    EXPECT_EQ(ZorvClipboardDebugLog::selection(std::nullopt), QStringLiteral("<null>"));
    // This selection runs backwards, from block 2 to block 1. The log gives its ends in document
    // order, so "a" is the start.
    EXPECT_EQ(ZorvClipboardDebugLog::selection(
                  DocumentSelection{DocumentPosition::text("b", 2, 5), DocumentPosition::text("a", 1, 0)}),
              QStringLiteral("collapsed:false,start:1/a/block/a/text@0,end:2/b/block/b/text@5,tableRange:null"));
    // Backwards again, from row 1, column 2 to row 0, column 0. The table range is written with
    // the smaller row and column first.
    EXPECT_EQ(ZorvClipboardDebugLog::selection(DocumentSelection{DocumentPosition::tableCell("t", 0, 1, 2, 0),
                                                                  DocumentPosition::tableCell("t", 0, 0, 0, 3)}),
              QStringLiteral("collapsed:false,start:0/t/block/t/row/0/cell/0@3,end:0/t/block/t/row/1/cell/2@0,"
                             "tableRange:{blockId:t,blockIndex:0,startRow:0,endRow:1,startColumn:0,endColumn:2}"));
    BlockAttributes item;
    item.listType = QStringLiteral("task");
    item.checked = true;
    item.indent = 2;
    EXPECT_EQ(ZorvClipboardDebugLog::blocks({textBlock("li", runs({"do\tit"}), BlockType::listItem, item)}),
              QStringLiteral("[{id:li,type:listItem,listType:task,checked:true,indent:2,textLength:5,text:do it}]"));
    EXPECT_EQ(ZorvClipboardDebugLog::blocks({}), QStringLiteral("[]"));
    // Of 23 blocks the log writes 20, with the texts 0 to 19, and counts the other 3.
    const QString many = ZorvClipboardDebugLog::blocks(paragraphs(23));
    EXPECT_TRUE(many.endsWith(QStringLiteral("text:text 19},\u2026+3 blocks]"))) << many.toStdString();
    EXPECT_TRUE(many.startsWith(
        QStringLiteral("[{id:b0,type:paragraph,listType:null,checked:null,indent:0,textLength:6,text:text 0},")));
}
