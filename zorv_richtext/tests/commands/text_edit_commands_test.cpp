/*
 * Checks typing, Backspace, Delete and the deletion of selections across text, code, callouts,
 * images and tables. Each command test sets a selection, runs commands on a CommandEditor and
 * compares its blocks() lines, which begin with block id and type, along with the caret or the
 * undo stack. The line of a table shows no cell text, so cell contents are read through cellText.
 * Consecutive edits of one kind can share an undo step, so the order of the runs within a test
 * decides the expected stack size.
 */
#include "command_fixtures.h"

#include "zorv_richtext/commands/block_list_edit.h"
#include "zorv_richtext/commands/text_edit_commands.h"

#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {
// The id is fixed, so a document used with this helper has to call its table "t"; only the block
// index varies.
DocumentPosition cellAt(int index, int row, int column, int offset) {
    return DocumentPosition::tableCell("t", index, row, column, offset);
}
using Lines = std::vector<std::string>;
} // namespace

// Typing at offset 3 splits the run into bold "hel" and "lo" with a plain "a" between them. In the
// expected line, "|" separates runs and "[b]" marks a bold one.
TEST(InsertTextCommand, TypingIntoABoldRunDoesNotInherit) {
    CommandEditor editor({textBlock("p", {bold("hello")})});
    editor.select(at("p", 0, 3));
    editor.run<InsertTextCommand>("a");
    EXPECT_EQ(editor.blocks(), Lines{"p:paragraph:hel[b]|a|lo[b]"});
    EXPECT_EQ(editor.caret(), at("p", 0, 4));
}

// "a" and "b" have equal attributes and share a step, while the bold "c" opens a second one. The
// first undo removes "c" and the second removes "ab".
TEST(InsertTextCommand, MergesWithEqualAttributesOnly) {
    CommandEditor editor({para("p", "")});
    editor.select(at("p", 0, 0));
    editor.run<InsertTextCommand>("a");
    editor.run<InsertTextCommand>("b");
    EXPECT_EQ(editor.session.history().undoStack().size(), 1u);
    editor.run<InsertTextCommand>("c", boldAttrs());
    EXPECT_EQ(editor.session.history().undoStack().size(), 2u);
    ASSERT_TRUE(editor.session.undo());
    ASSERT_TRUE(editor.session.undo());
    EXPECT_EQ(editor.document()->block(0)->plainText(), "");
}

TEST(InsertTextCommand, ReplacesASelectionAndTypesIntoCodeCalloutAndCells) {
    CommandEditor editor({para("p", "hello"), CodeBlockNode::create("c", {"ab", "js"}),
                          CalloutBlockNode::create("k", runs({"note"})), table("t", 1, 1)});
    editor.select(at("p", 0, 1), at("p", 0, 4));
    editor.run<InsertTextCommand>("X");
    // Offset 9 lies past the two characters of "ab". It is clamped to 2, so the text becomes "abY"
    // and the caret lands at 3.
    editor.select(DocumentPosition::code("c", 1, 9));
    editor.run<InsertTextCommand>("Y");
    EXPECT_EQ(editor.caret().offset, 3);
    editor.select(at("k", 2, 0));
    editor.run<InsertTextCommand>("Z");
    editor.select(cellAt(3, 0, 0, 2));
    editor.run<InsertTextCommand>("W");
    EXPECT_EQ(editor.blocks(), (Lines{"p:paragraph:hXo", "c:code:code:abY", "k:callout:callout:Znote", "t:table:table"}));
    EXPECT_EQ(cellText(editor.document(), 3, 0, 0), "r0Wc0");
    EXPECT_EQ(editor.caret(), cellAt(3, 0, 0, 3));
}

// Typing over a selected object that leaves no text block to type into removes the
// object as one undo step, and the caret never stays on the removed block.
TEST(InsertTextCommand, TypingOverASelectedObjectIsOneUndoStep) {
    const auto image = [](const QString &id) { return ImageBlockNode::create(id, {.assetId = "a"}); };
    struct Case {
        const char *name;
        int selected;
        DocumentSelection expected;
    };
    // Offsets 0 and 1 are the two sides of an object. With the first image gone, the caret stands
    // before "b", now block 0; with the last one gone, it stands after "a".
    const std::vector<Case> cases{
        {"the first of two", 0, DocumentSelection::collapsed(DocumentPosition::object("b", 0, 0))},
        {"the last of two", 1, DocumentSelection::collapsed(DocumentPosition::object("a", 0, 1))},
    };
    for (const Case &c : cases) {
        CommandEditor editor({image("a"), image("b")});
        const QString id = c.selected == 0 ? "a" : "b";
        editor.select(DocumentPosition::object(id, c.selected, 0), DocumentPosition::object(id, c.selected, 1));
        const ChangeSet change = editor.run<InsertTextCommand>("x");
        EXPECT_EQ(editor.document()->blockCount(), 1) << c.name;
        EXPECT_EQ(editor.session.history().undoStack().size(), 1u) << c.name;
        EXPECT_EQ(change.description, "insertText") << c.name;
        EXPECT_EQ(editor.session.selection(), c.expected) << c.name;
        // Typing on: the caret beside the object inserts nothing and removes nothing more.
        editor.run<InsertTextCommand>("y");
        EXPECT_EQ(editor.document()->blockCount(), 1) << c.name;
        // One undo brings the image back, which also shows that typing "y" added no step of its
        // own.
        ASSERT_TRUE(editor.session.undo()) << c.name;
        EXPECT_EQ(editor.document()->blockCount(), 2) << c.name;
    }

    // With a table left, the caret goes into it.
    CommandEditor withTable({image("a"), table("t", 1, 1)});
    // Once the image is removed, the table moves up to block 0 and the text goes to the start of
    // its first cell.
    withTable.select(DocumentPosition::object("a", 0, 0), DocumentPosition::object("a", 0, 1));
    withTable.run<InsertTextCommand>("x");
    EXPECT_EQ(cellText(withTable.document(), 0, 0, 0), "xr0c0");
    EXPECT_EQ(withTable.session.history().undoStack().size(), 1u);
}

TEST(DeleteCommands, BackspaceAndDeleteAtACaret) {
    // This character takes two UTF-16 units, and offsets count units: after "a" it covers offsets
    // 1 to 3, and offset 1 of the emoji alone lies between its halves.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    struct Case {
        const char *name;
        std::vector<BlockPtr> blocks;
        DocumentPosition caret;
        bool forward;
        Lines expected;
        // Left empty where a case checks only the blocks.
        std::optional<DocumentSelection> selection;
    };
    auto heading = textBlock("h", runs({"Title"}), BlockType::heading, [] {
        BlockAttributes a;
        a.level = 2;
        return a;
    }());
    auto item = textBlock("li", runs({"item"}), BlockType::listItem, [] {
        BlockAttributes a;
        a.listType = QStringLiteral("task");
        a.checked = true;
        return a;
    }());
    auto image = ImageBlockNode::create("img");
    // A join keeps the id and type of the earlier block and puts the caret at the seam: "Title"
    // and "body" meet at offset 5. Images, code and table cells do not join with their neighbours.
    // Next to an image, an empty paragraph is removed and a filled one stays, and the image is
    // selected in both cases. Deleting the only block leaves an empty paragraph whose id is
    // derived from the old one.
    const std::vector<Case> cases = {
        {"backspace removes a whole surrogate pair", {para("p", "a" + emoji)}, at("p", 0, 3), false,
         {"p:paragraph:a"}, DocumentSelection::collapsed(at("p", 0, 1))},
        {"delete removes a whole surrogate pair", {para("p", emoji + "b")}, at("p", 0, 0), true,
         {"p:paragraph:b"}, DocumentSelection::collapsed(at("p", 0, 0))},
        {"backspace between the halves removes the pair", {para("p", emoji)}, at("p", 0, 1), false,
         {"p:paragraph:"}, std::nullopt},
        {"paragraph joins the heading", {heading, para("p", "body")}, at("p", 1, 0), false,
         {"h:heading:Titlebody"}, DocumentSelection::collapsed(at("h", 0, 5))},
        {"list item joins the paragraph", {para("p", "x"), item}, at("li", 1, 0), false, {"p:paragraph:xitem"},
         DocumentSelection::collapsed(at("p", 0, 1))},
        {"paragraph after code stays", {CodeBlockNode::create("c", {"x", ""}), para("p", "y")}, at("p", 1, 0),
         false, {"c:code:code:x", "p:paragraph:y"}, std::nullopt},
        {"empty paragraph before an image goes", {para("p", ""), image}, at("p", 0, 0), true,
         {"img:image:image"}, objectSelection(image, 0)},
        {"empty paragraph after an image goes", {image, para("p", "")}, at("p", 1, 0), false,
         {"img:image:image"}, objectSelection(image, 0)},
        {"text after an image selects the image only", {image, para("p", "x")}, at("p", 1, 0), false,
         {"img:image:image", "p:paragraph:x"}, objectSelection(image, 0)},
        {"empty code becomes a paragraph", {para("a", "x"), CodeBlockNode::create("c", {"", "js"})},
         DocumentPosition::code("c", 1, 0), false, {"a:paragraph:x", "c:paragraph:"},
         DocumentSelection::collapsed(at("c", 1, 0))},
        {"backspace at a cell start stays", {table("t", 1, 2)}, cellAt(0, 0, 1, 0), false, {"t:table:table"},
         std::nullopt},
        {"delete at a cell end stays", {table("t", 1, 2)}, cellAt(0, 0, 0, 4), true, {"t:table:table"},
         std::nullopt},
        {"delete joins the next paragraph", {para("a", "ab"), para("b", "cd")}, at("a", 0, 2), true,
         {"a:paragraph:abcd"}, DocumentSelection::collapsed(at("a", 0, 2))},
        {"the only block deleted", {image}, DocumentPosition::object("img", 0, 0), false, {"img-empty:paragraph:"},
         DocumentSelection::collapsed(at("img-empty", 0, 0))},
    };
    for (const Case &c : cases) {
        CommandEditor editor(c.blocks);
        editor.select(c.caret);
        if (c.forward)
            editor.run<DeleteForwardCommand>();
        else
            editor.run<DeleteBackwardCommand>();
        EXPECT_EQ(editor.blocks(), c.expected) << c.name;
        if (c.selection) {
            EXPECT_EQ(*editor.session.selection(), *c.selection) << c.name;
        }
    }
}

// From offset 3 the three runs remove "l", "e" and "h" and extend the same step. Deleting forward
// is a different kind of edit and starts a new one.
TEST(DeleteCommands, RepeatedBackspaceIsOneUndoStep) {
    CommandEditor editor({para("p", "hello")});
    editor.select(at("p", 0, 3));
    for (int i = 0; i < 3; ++i)
        editor.run<DeleteBackwardCommand>();
    EXPECT_EQ(editor.document()->block(0)->plainText(), "lo");
    EXPECT_EQ(editor.session.history().undoStack().size(), 1u);
    editor.run<DeleteForwardCommand>();
    EXPECT_EQ(editor.session.history().undoStack().size(), 2u);
}

// The first block keeps its id and type and takes over what is left of the last, while the blocks
// between them go: "Head" and "il" become the heading "Headil".
TEST(DeleteSelectionCommand, AcrossBlocks) {
    auto heading = textBlock("h", runs({"Heading"}), BlockType::heading);
    CommandEditor editor({heading, para("b", "middle"), textBlock("c", runs({"tail"}), BlockType::listItem)});
    editor.select(at("h", 0, 4), at("c", 2, 2));
    ChangeSet step = editor.run<DeleteSelectionCommand>();
    EXPECT_EQ(editor.blocks(), Lines{"h:heading:Headil"});
    EXPECT_EQ(editor.caret(), at("h", 0, 4));
    EXPECT_EQ(editor.session.history().undoStack().size(), 1u);

    // Even when all the text is selected, the first paragraph stays as an empty block.
    CommandEditor whole({para("a", "one"), para("b", "two")});
    whole.select(at("a", 0, 0), at("b", 1, 3));
    whole.run<DeleteSelectionCommand>();
    EXPECT_EQ(whole.blocks(), Lines{"a:paragraph:"});

    // With an image at each end, no text block is left to hold the caret, so an empty paragraph
    // named after the first image takes their place.
    auto image1 = ImageBlockNode::create("i1");
    auto image2 = ImageBlockNode::create("i2");
    CommandEditor objects({image1, para("p", "x"), image2});
    objects.select(DocumentPosition::object("i1", 0, 0), DocumentPosition::object("i2", 2, 1));
    objects.run<DeleteSelectionCommand>();
    EXPECT_EQ(objects.blocks(), Lines{"i1-empty:paragraph:"});
}

// Text is not joined across the edge of a table. The start cell is cut from offset 2, the cells
// after it in row order are emptied, and the paragraph loses its first four characters. Cell (0,
// 0) lies before the start and keeps its text.
TEST(DeleteSelectionCommand, FromATableCellIntoAParagraph) {
    CommandEditor editor({table("t", 2, 2), para("p", "paragraph")});
    editor.select(cellAt(0, 0, 1, 2), at("p", 1, 4));
    editor.run<DeleteSelectionCommand>();
    EXPECT_EQ(editor.blocks(), (Lines{"t:table:table", "p:paragraph:graph"}));
    EXPECT_EQ(cellText(editor.document(), 0, 0, 0), "r0c0");
    EXPECT_EQ(cellText(editor.document(), 0, 0, 1), "r0");
    EXPECT_EQ(cellText(editor.document(), 0, 1, 0), "");
    EXPECT_EQ(cellText(editor.document(), 0, 1, 1), "");
    EXPECT_EQ(editor.caret(), cellAt(0, 0, 1, 2));
}

// Once the two ends lie in different cells of one table, whole cells are cleared and the offsets
// no longer matter: 1 and 3 still empty both cells of row 0. The caret goes to the start of the
// first cell in the range.
TEST(DeleteSelectionCommand, CellRangesClearTheirRectangleInOneStep) {
    CommandEditor row({table("t", 2, 2)});
    row.select(cellAt(0, 0, 0, 1), cellAt(0, 0, 1, 3));
    row.run<DeleteSelectionCommand>();
    EXPECT_EQ(cellText(row.document(), 0, 0, 0), "");
    EXPECT_EQ(cellText(row.document(), 0, 0, 1), "");
    EXPECT_EQ(cellText(row.document(), 0, 1, 0), "r1c0");
    EXPECT_EQ(row.caret(), cellAt(0, 0, 0, 0));

    CommandEditor square({table("t", 2, 2)});
    // The ends are opposite corners, (0, 1) and (1, 0), so the rectangle also takes in (0, 0) and
    // (1, 1).
    square.select(cellAt(0, 0, 1, 0), cellAt(0, 1, 0, 2));
    square.run<DeleteSelectionCommand>();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(cellText(square.document(), 0, r, c), "");
    EXPECT_EQ(square.session.history().undoStack().size(), 1u) << "one step for the whole range";
    ASSERT_TRUE(square.session.undo());
    EXPECT_EQ(cellText(square.document(), 0, 1, 1), "r1c1");
}

TEST(DeleteSelectionCommand, InsideOneBlockAndEmptyCallouts) {
    CommandEditor editor({para("p", "hello"), CodeBlockNode::create("c", {"abcdef", ""})});
    // The selection runs backwards, from 4 to 1, and still removes "ell".
    editor.select(at("p", 0, 4), at("p", 0, 1));
    editor.run<DeleteSelectionCommand>();
    // The end offset 99 is clamped to the length of 6, so "cdef" is removed.
    editor.select(DocumentPosition::code("c", 1, 2), DocumentPosition::code("c", 1, 99));
    editor.run<DeleteSelectionCommand>();
    EXPECT_EQ(editor.blocks(), (Lines{"p:paragraph:ho", "c:code:code:ab"}));

    // Spaces and the fixture's formula leave a callout empty, while a mention counts as content.
    EXPECT_TRUE(isEmptyEditableBlock(CalloutBlockNode::create("k", InlineList{run("  "), formula()})));
    EXPECT_FALSE(isEmptyEditableBlock(CalloutBlockNode::create("k", InlineList{mention()})));
}
