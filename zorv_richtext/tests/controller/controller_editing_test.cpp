/*
 * Drives the controller's editing operations and checks the blocks they leave behind, from typed
 * text with its Markdown and link conversions to inserted blocks, alignment and colour. In the
 * typing tables each row gets a fresh controller, so no text or history carries over. Results are
 * compared through describe(), which separates runs with | and puts their marks in brackets, as in
 * [b] for bold and [@url] for a link. An operation given no index or range works from the current
 * selection, so the order of select() and the call matters.
 */
#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/commands/text_edit_commands.h"

#include "controller/controller_fixtures.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Each string is one insertText call, so {"-", "-"} and {"--"} are different input. The return
// value covers block 0 only, which suits a document of a single block.
std::string typeAll(ControllerProbe &p, const QStringList &texts, ZorvRichTextController::InsertTextOptions options = {}) {
    for (const QString &text : texts)
        p.controller.insertText(text, options);
    return describe(p.document()->block(0));
}

std::string typeOf(const ControllerProbe &p, int index) {
    const BlockPtr &block = p.document()->block(index);
    std::string kind = name(block->type()).toStdString();
    if (block->attributes().listType)
        kind += "/" + block->attributes().listType->toStdString();
    return kind;
}

} // namespace

TEST(ControllerEditing, MarkdownShortcutTriggers) {
    // Where the typed strings are cut decides the result. Three single dashes make a divider, and
    // so do "--" then "-", because the last call adds one character to two dashes; "---" in one
    // call stays text. Bold typing blocks the conversion too. In the hash row the marker and its
    // space are consumed, and only the T typed afterwards is left in the heading.
    const struct {
        const char *name;
        QStringList typed;
        bool bold;
        std::string type;
        std::string text;
    } cases[] = {
        {"dash dash dash typed one by one", {"-", "-", "-"}, false, "divider", "divider"},
        {"dashes as one text", {"---"}, false, "paragraph", "---"},
        {"dash, dash as one text, then dash", {"--", "-"}, false, "divider", "divider"},
        {"dashes typed bold", {"-", "-", "-"}, true, "paragraph", "---[b]"},
        {"dash and space", {"-", " "}, false, "listItem", ""},
        {"hash and space", {"#", " ", "T"}, false, "heading", "T"},
        {"hash and an ideographic space is no trigger", {"#", "\u3000"}, false, "paragraph", "#\u3000"},
        {"three backticks", {"`", "`", "`"}, false, "code", "code:"},
        {"an emoji is one character but no trigger", {"-", "-", "\U0001F600"}, false, "paragraph", "--\U0001F600"},
    };
    for (const auto &c : cases) {
        ControllerProbe p({para("p")});
        p.select(DocumentPosition::text("p", 0, 0));
        ZorvRichTextController::InsertTextOptions options;
        if (c.bold)
            options.attributes = boldAttrs();
        typeAll(p, c.typed, options);
        EXPECT_EQ(name(p.document()->block(0)->type()).toStdString(), c.type) << c.name;
        EXPECT_EQ(describe(p.document()->block(0)), c.text) << c.name;
    }
    // Turned off, a dash and a space stay text.
    ControllerProbe off({para("p")});
    off.select(DocumentPosition::text("p", 0, 0));
    ZorvRichTextController::InsertTextOptions noShortcuts;
    noShortcuts.applyMarkdownShortcuts = false;
    EXPECT_EQ(typeAll(off, {"-", " "}, noShortcuts), "- ");
}

TEST(ControllerEditing, AutoLinkTriggers) {
    const QString address = QStringLiteral("see https://example.com/a");
    const struct {
        const char *name;
        QString before;
        QString typed;
        bool withLink;
        std::string expected;
    } cases[] = {
        {"space after an address", address, " ", false, "see |https://example.com/a[@https://example.com/a]| "},
        {"letter after an address", address, "b", false, "see https://example.com/ab"},
        {"full-width comma", address, "\uFF0C", false, "see |https://example.com/a[@https://example.com/a]|\uFF0C"},
        {"ideographic full stop", address, "\u3002", false,
         "see |https://example.com/a[@https://example.com/a]|\u3002"},
        {"an emoji is no trigger", address, "\U0001F600", false, "see https://example.com/a\U0001F600"},
        {"an emoji then a space", address, "\U0001F600 ", false,
         "see |https://example.com/a\U0001F600[@https://example.com/a\U0001F600]| "},
        {"typed text holding an address", "x ", "www.zorv.io ", false, "x |www.zorv.io[@https://www.zorv.io]| "},
        {"text typed with a link", address, " ", true, "see https://example.com/a| [@https://l]"},
        {"no address in the block", "plain words", " ", false, "plain words "},
    };
    for (const auto &c : cases) {
        ControllerProbe p({para("p", c.before)});
        p.select(DocumentPosition::text("p", 0, int(c.before.size())));
        ZorvRichTextController::InsertTextOptions options;
        // The typed space carries its own link in this row, and then the address before it must
        // stay unlinked.
        if (c.withLink)
            options.attributes.url = QStringLiteral("https://l");
        p.controller.insertText(c.typed, options);
        EXPECT_EQ(describe(p.document()->block(0)), c.expected) << c.name;
    }
    // In a table cell the cell's text is the scope.
    ControllerProbe cell({table("t", 1, 1)});
    // Offset 4 is the end of the cell's text, r0c0. The first insertion ends with the address
    // itself, so it is the full-width semicolon after it that triggers the link.
    cell.select(DocumentPosition::tableCell("t", 0, 0, 0, 4));
    cell.controller.insertText(QStringLiteral(" http://a.cn"));
    cell.controller.insertText(QStringLiteral("\uFF1B"));
    const auto cellText = cellTextBlock(*blockCast<TableBlockNode>(cell.document()->block(0))->table().cellAt(0, 0));
    EXPECT_EQ(describe(cellText->content()), "r0c0 |http://a.cn[@http://a.cn]|\uFF1B");
    // Turned off.
    ControllerProbe off({para("p", address)});
    off.select(DocumentPosition::text("p", 0, int(address.size())));
    ZorvRichTextController::InsertTextOptions noLinks;
    noLinks.applyAutoLinkUrls = false;
    off.controller.insertText(QStringLiteral(" "), noLinks);
    EXPECT_EQ(describe(off.document()->block(0)), "see https://example.com/a ");
}

TEST(ControllerEditing, TypingIsOneHistoryEntryWithItsLink) {
    ControllerProbe p({para("p", "go www.a.io")});
    p.select(DocumentPosition::text("p", 0, 11));
    p.controller.insertText(QStringLiteral("x"));
    p.controller.insertText(QStringLiteral(" "));
    ASSERT_EQ(describe(p.document()->block(0)), "go |www.a.iox[@https://www.a.iox]| ");
    // One undo takes back the x, the space and the link together. If the link were a step of its
    // own, this undo would remove only the link.
    EXPECT_TRUE(p.controller.undo());
    EXPECT_EQ(describe(p.document()->block(0)), "go www.a.io");
}

TEST(ControllerEditing, BlockInsertionIndexes) {
    ControllerProbe p({para("a", "x"), ImageBlockNode::create("i"), table("t", 2, 2), para("b", "y")});
    // The blocks sit at 0 to 3, so 4 means append. A caret in a paragraph gives that paragraph's
    // own index, and one in a table cell gives the index after the table. For the image the offset
    // decides: 0 is before it (1) and 1 is after it (2). With the whole image selected the answer
    // is 2, although the extent is at offset 0. A stale index such as 9 comes out as 4.
    const struct {
        const char *name;
        std::optional<DocumentSelection> selection;
        int expected;
    } cases[] = {
        {"no selection", std::nullopt, 4},
        {"caret in a paragraph", DocumentSelection::collapsed(DocumentPosition::text("b", 3, 1)), 3},
        {"before an image", DocumentSelection::collapsed(DocumentPosition::object("i", 1, 0)), 1},
        {"after an image", DocumentSelection::collapsed(DocumentPosition::object("i", 1, 1)), 2},
        {"the image selected", DocumentSelection{DocumentPosition::object("i", 1, 1), DocumentPosition::object("i", 1, 0)},
         2},
        {"in a table cell", DocumentSelection::collapsed(DocumentPosition::tableCell("t", 2, 1, 1, 0)), 3},
        {"a selection from the image into text", DocumentSelection{DocumentPosition::text("b", 3, 1), DocumentPosition::object("i", 1, 0)},
         3},
        {"an index past the end", DocumentSelection::collapsed(DocumentPosition::text("z", 9, 0)), 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(p.controller.blockInsertionIndexFor(c.selection), c.expected) << c.name;
    p.select(DocumentPosition::object("i", 1, 1));
    EXPECT_EQ(p.controller.currentBlockInsertionIndex(), 2);
}

TEST(ControllerEditing, InsertImageSelectsTheNewBlock) {
    ControllerProbe p({para("a", "text"), para("b", "more")});
    p.select(DocumentPosition::text("b", 1, 2));
    // At index 0 with the caret elsewhere there is nothing to replace or split, so the
    // insert gives no selection: the new image is selected as an object.
    const ChangeSet change = p.controller.insertImage(QStringLiteral("img"), 0);
    EXPECT_EQ(p.blocks()[0], "img:image:image");
    ASSERT_TRUE(change.selectionAfter);
    // An object has two offsets, 0 before it and 1 after it, so a selection from 0 to 1 covers the
    // whole image.
    EXPECT_EQ(*change.selectionAfter,
              (DocumentSelection{DocumentPosition::object("img", 0, 0), DocumentPosition::object("img", 0, 1)}));
    EXPECT_EQ(p.controller.selection(), change.selectionAfter);
    auto image = blockCast<ImageBlockNode>(p.document()->block(0));
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->file, QString());

    // Into an empty paragraph at the caret: the paragraph is replaced.
    ControllerProbe empty({para("a", "x"), para("e")});
    empty.select(DocumentPosition::text("e", 1, 0));
    // Index 1 is the block holding the caret and it is empty, so the image takes its place and the
    // block count stays at 2.
    empty.controller.insertImage(QStringLiteral("img2"), 1);
    EXPECT_EQ(empty.blocks(), (std::vector<std::string>{"a:paragraph:x", "img2:image:image"}));
    EXPECT_TRUE(empty.controller.selection()->extent.path.isBlockObject());
}

TEST(ControllerEditing, AlignmentOfACellRangeOrOfBlocks) {
    ControllerProbe p({para("a", "x"), table("t", 2, 2)});
    // Runs from row 0, column 0 to row 0, column 1, so row 1 must keep no alignment. The range is
    // passed in directly; the controller itself has no selection at this point.
    const DocumentSelection cells{DocumentPosition::tableCell("t", 1, 0, 0, 0), DocumentPosition::tableCell("t", 1, 0, 1, 1)};
    const ChangeSet change = p.controller.setAlignment(QStringLiteral("center"), cells);
    EXPECT_EQ(change.description, QStringLiteral("setTableCellRangeAlignment"));
    auto t = blockCast<TableBlockNode>(p.document()->block(1));
    EXPECT_EQ(t->table().cellAt(0, 0)->alignment(), QStringLiteral("center"));
    EXPECT_EQ(t->table().cellAt(0, 1)->alignment(), QStringLiteral("center"));
    EXPECT_EQ(t->table().cellAt(1, 0)->alignment(), std::nullopt);
    // Only the cells are aligned; the attribute of the table block stays unset.
    EXPECT_EQ(t->attributes().alignment, std::nullopt);

    p.select(DocumentPosition::text("a", 0, 0));
    EXPECT_EQ(p.controller.setAlignment(QStringLiteral("right")).description, QStringLiteral("setAlignment"));
    EXPECT_EQ(p.document()->block(0)->attributes().alignment, QStringLiteral("right"));
}

TEST(ControllerEditing, OperationsBuildTheirCommands) {
    ControllerProbe p({para("a", "text")});
    p.select(DocumentPosition::text("a", 0, 4));
    p.controller.insertTextBlockBelow();
    EXPECT_TRUE(p.document()->block(1)->id().startsWith(QStringLiteral("quick-text-")));
    // The new block lands at index 1 and not at 0: "above" refers to the block inserted just
    // before, where the caret now is.
    p.controller.insertTextBlockAbove(QStringLiteral("given"));
    EXPECT_EQ(p.document()->block(1)->id(), QStringLiteral("given"));

    p.select(DocumentPosition::text("a", 0, 4));
    p.controller.insertFormula();
    auto a = blockCast<TextBlockNode>(p.document()->block(0));
    ASSERT_EQ(a->content().size(), 2);
    EXPECT_EQ(a->content()[1]->asEmbed()->embedType(), QStringLiteral("formula"));
    EXPECT_EQ(a->content()[1]->asEmbed()->data().dump(), R"({"text":""})");

    // At the caret's block with the caret at its end: the block is split around the file.
    p.controller.insertFile(QStringLiteral("f"), 0);
    // Index 0 was asked for, but the file follows the text of a and ends up at 1. A missing id
    // becomes -1 and stops at the assertion instead of reading an empty optional.
    const int f = p.document()->indexOfBlockId(QStringLiteral("f")).value_or(-1);
    ASSERT_EQ(f, 1);
    auto file = blockCast<FileBlockNode>(p.document()->block(f));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->uploadStatus, FileUploadStatus::none);
    EXPECT_EQ(file->name, QString());

    p.select(DocumentPosition::object("f", f, 1));
    p.controller.insertVideo(QStringLiteral("v"), {.playbackUrl = "https://v/1"});
    EXPECT_EQ(p.document()->indexOfBlockId(QStringLiteral("v")), f + 1); // after the file block

    p.controller.insertTable(0, QStringLiteral("t"));
    EXPECT_EQ(blockCast<TableBlockNode>(p.document()->block(0))->table().columnCount(), 3);

    // The table went in at index 0 and pushed a down, so its index has to be looked up again
    // before selecting in it.
    const int ai = *p.document()->indexOfBlockId(QStringLiteral("a"));
    // Offsets 0 to 2 cover "te", so the run "text" is cut into "te" with the colour and "xt"
    // without, followed by the formula.
    p.select(DocumentPosition::text("a", ai, 0), DocumentPosition::text("a", ai, 2));
    p.controller.setTextColorValue(0xFFFF0000);
    EXPECT_EQ(describe(p.document()->block(ai)), "te[c]|xt|{formula}");
    p.controller.setBlockType(BlockType::heading, {.level = 2});
    EXPECT_EQ(typeOf(p, ai), "heading");

    // Under read every one of them is refused with its own description.
    p.controller.setPermission(ZorvEditorPermission::read);
    EXPECT_EQ(p.controller.insertText(QStringLiteral("x")).description, QStringLiteral("permission:blocked:insertText"));
    // The refusal names the command that was run, not the method called: insertImage() goes
    // through insertBlocks.
    EXPECT_EQ(p.controller.insertImage(QStringLiteral("i"), 0).description,
              QStringLiteral("permission:blocked:insertBlocks"));
    // Selecting everything stays allowed under read, so this description carries no blocked
    // prefix.
    EXPECT_EQ(p.controller.selectAll().description, QStringLiteral("selectAll"));
}
