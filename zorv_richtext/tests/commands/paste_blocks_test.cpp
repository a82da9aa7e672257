/*
 * Pastes a slice of blocks at the caret and checks the resulting blocks, ids, caret and history.
 * Inside a text block the text is split at the caret: a leading text block of the slice joins the
 * head, a trailing one joins the tail, and the rest goes between them. An empty paragraph is
 * replaced, a block that cannot be split gets the slice behind it, and a table cell takes plain
 * text. New ids are built from the prefix passed to the command, and each paste is one undo step.
 */
#include "command_fixtures.h"

#include "zorv_richtext/commands/block_commands.h"
#include "zorv_richtext/commands/table_cell_editing.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {
using Lines = std::vector<std::string>;


// All block and cell ids in reading order, cells' inner blocks included.
QStringList allIds(const DocumentPtr &document) {
    QStringList result;
    // A std::function, because the lambda calls itself for the blocks inside a cell; a plain auto
    // lambda could not name itself here.
    std::function<void(const BlockPtr &)> visit = [&](const BlockPtr &block) {
        result << block->id();
        if (auto t = block->as<TableBlockNode>())
            for (const TableRow &row : t->table().rows)
                for (const TableCellPtr &cell : row) {
                    result << cell->id();
                    for (const BlockPtr &inner : cell->blocks())
                        visit(inner);
                }
    };
    document->forEachBlock([&](int, const BlockPtr &b) { visit(b); });
    return result;
}
} // namespace

// The caret block is P "hello" with the caret at 2; the prefix is paste-1.
TEST(PasteBlocksCommand, SliceMeetsTheTextAroundTheCaret) {
    struct Case {
        const char *name;
        std::vector<BlockPtr> slice;
        int caretOffset;
        Lines expected;
        DocumentPosition caret;
    };
    const auto heading = textBlock("A", runs({"A"}), BlockType::heading, BlockAttributes{.level = 1});
    const auto second = textBlock("B", runs({"B"}), BlockType::heading, BlockAttributes{.level = 2});
    // The head keeps the id P and the tail gets the bare prefix as its id. Blocks in between get
    // the prefix plus a running number, and a block merged into the head still uses one up: in
    // "text, divider, text" A takes 0, so the divider becomes paste-1-1. The caret ends behind the
    // pasted content, after B at offset 1 of the tail, or at offset 0 if the slice ends in an
    // image. A single paragraph needs no tail, so the caret lands at 2 + 2 = 4 in P.
    const std::vector<Case> cases{
        {"one bold paragraph", {TextBlockNode::paragraph("x", InlineList{bold("XY")})}, 2,
         {"P:paragraph:he|XY[b]|llo"}, at("P", 0, 4)},
        {"two headings", {heading, second}, 2, {"P:paragraph:heA", "paste-1:heading:Bllo"}, at("paste-1", 1, 1)},
        {"an image", {image("i")}, 2, {"P:paragraph:he", "paste-1-0:image:image", "paste-1:paragraph:llo"},
         at("paste-1", 2, 0)},
        {"an image at the end", {image("i")}, 5, {"P:paragraph:hello", "paste-1-0:image:image", "paste-1:paragraph:"},
         at("paste-1", 2, 0)},
        {"an image at the start", {image("i")}, 0, {"P:paragraph:", "paste-1-0:image:image", "paste-1:paragraph:hello"},
         at("paste-1", 2, 0)},
        {"text, divider, text", {para("a", "A"), DividerBlockNode::create("d"), para("b", "B")}, 2,
         {"P:paragraph:heA", "paste-1-1:divider:divider", "paste-1:paragraph:Bllo"}, at("paste-1", 2, 1)},
        {"image then text", {image("i"), para("b", "B")}, 2,
         {"P:paragraph:he", "paste-1-0:image:image", "paste-1:paragraph:Bllo"}, at("paste-1", 2, 1)},
        {"text then image", {para("a", "A"), image("i")}, 2,
         {"P:paragraph:heA", "paste-1-1:image:image", "paste-1:paragraph:llo"}, at("paste-1", 2, 0)},
    };
    for (const Case &c : cases) {
        CommandEditor editor({para("P", "hello")});
        editor.select(at("P", 0, c.caretOffset));
        editor.run<PasteBlocksCommand>(c.slice, "paste-1");
        EXPECT_EQ(editor.blocks(), c.expected) << c.name;
        EXPECT_EQ(editor.caret(), c.caret) << c.name;
        EXPECT_EQ(editor.session.history().undoStack().size(), 1u) << c.name;
        EXPECT_EQ(editor.session.history().undoStack().back().description, "pasteBlocks");
    }
    CommandEditor levels({para("P", "hello")});
    levels.select(at("P", 0, 2));
    levels.run<PasteBlocksCommand>(std::vector<BlockPtr>{heading, second}, "paste-1");
    EXPECT_EQ(levels.document()->block(1)->attributes().level, 2) << "the tail takes the last block's attributes";
    EXPECT_FALSE(levels.document()->block(0)->attributes().level) << "the head keeps the caret block's";
    EXPECT_EQ(second->id(), "B") << "the slice keeps its own ids";
}

TEST(PasteBlocksCommand, FreshIdsForBlocksCellsAndInnerBlocks) {
    auto tableSlice = table("T", 1, 2);
    const std::vector<BlockPtr> slice{para("p", "x"), tableSlice, image("i")};

    CommandEditor editor({CodeBlockNode::create("C", {"code", ""})});
    editor.select(DocumentPosition::code("C", 0, 4));
    editor.run<PasteBlocksCommand>(slice, "paste-7");
    // The counter runs through nested content in reading order: 0 is the paragraph, 1 the table, 2
    // and 4 its cells, 3 and 5 the blocks inside them, 6 the image. C keeps its id because the
    // slice lands behind it.
    EXPECT_EQ(allIds(editor.document()), (QStringList{"C", "paste-7-0", "paste-7-1", "paste-7-2", "paste-7-3",
                                                      "paste-7-4", "paste-7-5", "paste-7-6"}));
    // An image has no text to put a caret in, so the selection spans the object from 0 to 1.
    EXPECT_EQ(editor.caret(), DocumentPosition::object("paste-7-6", 3, 1));
    EXPECT_EQ(editor.session.selection()->base, DocumentPosition::object("paste-7-6", 3, 0));
    EXPECT_EQ(cellText(editor.document(), 2, 0, 1), "r0c1") << "cells keep their content";

    // Ids the document already uses move on to the next free variant.
    CommandEditor taken({CodeBlockNode::create("C", {"", ""}), para("paste-7-2"), para("paste-7-2-1")});
    // With paste-7-2 and paste-7-2-1 both in use, the first cell gets paste-7-2-2, and the counter
    // still goes on with 3.
    taken.select(DocumentPosition::code("C", 0, 0));
    taken.run<PasteBlocksCommand>(slice, "paste-7");
    EXPECT_EQ(allIds(taken.document()).mid(1, 7), (QStringList{"paste-7-0", "paste-7-1", "paste-7-2-2", "paste-7-3",
                                                               "paste-7-4", "paste-7-5", "paste-7-6"}));

    // The tail id is the prefix itself, or its next free variant.
    CommandEditor tail({para("P", "hello"), para("paste-1")});
    tail.select(at("P", 0, 2));
    tail.run<PasteBlocksCommand>(std::vector<BlockPtr>{image("i")}, "paste-1");
    EXPECT_EQ(tail.blocks(), (Lines{"P:paragraph:he", "paste-1-0:image:image", "paste-1-1:paragraph:llo",
                                    "paste-1:paragraph:"}));

    CommandEditor noPrefix({para("P", "hello")});
    noPrefix.select(at("P", 0, 2));
    noPrefix.run<PasteBlocksCommand>(std::vector<BlockPtr>{image("i")}, "");
    EXPECT_EQ(noPrefix.blocks(), (Lines{"P:paragraph:he", "paste-0:image:image", "paste-1:paragraph:llo"}));
}

TEST(PasteBlocksCommand, EmptyParagraphsAndBlocksWithoutText) {
    const std::vector<BlockPtr> slice{para("a", "A"), table("T", 2, 2)};

    CommandEditor empty({para("E")});
    empty.select(at("E", 0, 0));
    // E goes away with its id, so the first pasted block is numbered like the others instead of
    // merging. The caret goes to the end of the last cell, behind the four characters of r1c1.
    empty.run<PasteBlocksCommand>(slice, "paste-2");
    EXPECT_EQ(ids(*empty.document()), (QStringList{"paste-2-0", "paste-2-1"})) << "the empty paragraph is replaced";
    EXPECT_EQ(empty.caret(), DocumentPosition::tableCell("paste-2-1", 1, 1, 1, 4));

    CommandEditor blank({para("E", " ")});
    // The caret stands before the blank, so A joins the empty head in E and the blank ends up
    // behind B.
    blank.select(at("E", 0, 0));
    blank.run<PasteBlocksCommand>(std::vector<BlockPtr>{para("a", "A"), para("b", "B")}, "paste-2");
    EXPECT_EQ(blank.blocks(), (Lines{"E:paragraph:A", "paste-2:paragraph:B "})) << "a blank is not empty";

    struct Case {
        const char *name;
        BlockPtr block;
        DocumentPosition caret;
    };
    // None of these blocks is split, even with the caret in the middle of ab: the slice goes whole
    // between X and Z, and the caret moves to the end of BB.
    for (const Case &c : std::vector<Case>{
             {"code", CodeBlockNode::create("X", {"ab", ""}), DocumentPosition::code("X", 0, 1)},
             {"callout", CalloutBlockNode::create("X", runs({"ab"})), at("X", 0, 1)},
             {"image", image("X"), DocumentPosition::object("X", 0, 1)}}) {
        CommandEditor editor({c.block, para("Z", "z")});
        editor.select(c.caret);
        editor.run<PasteBlocksCommand>(std::vector<BlockPtr>{para("a", "A"), para("b", "BB")}, "paste-3");
        EXPECT_EQ(ids(*editor.document()), (QStringList{"X", "paste-3-0", "paste-3-1", "Z"})) << c.name;
        EXPECT_EQ(editor.caret(), at("paste-3-1", 2, 2)) << c.name;
    }
}

TEST(PasteBlocksCommand, IntoATableCellOnlyTheFirstBlockAsPlainText) {
    // In plain text the formula reads as a blank, so " x" goes into r0c1 at offset 2 and the caret
    // moves to 4. The bold is lost and the second block of the slice is ignored.
    const auto first = TextBlockNode::paragraph("a", InlineList{formula(), bold("x")});
    CommandEditor editor({table("t", 2, 2)});
    editor.select(DocumentPosition::tableCell("t", 0, 0, 1, 2));
    editor.run<PasteBlocksCommand>(std::vector<BlockPtr>{first, table("T", 1, 1)}, "paste-4");
    EXPECT_EQ(cellText(editor.document(), 0, 0, 1), "r0 xc1");
    EXPECT_EQ(describe(cellTextBlock(*blockCast<TableBlockNode>(editor.document()->block(0))->table().cellAt(0, 1))),
              "r0 xc1");
    EXPECT_EQ(editor.caret(), DocumentPosition::tableCell("t", 0, 0, 1, 4));
    EXPECT_EQ(editor.document()->blockCount(), 1);

    // An image has no text to offer a cell, so the document and the one history entry stay as they
    // are.
    const DocumentPtr before = editor.document();
    editor.run<PasteBlocksCommand>(std::vector<BlockPtr>{image("i")}, "paste-5");
    EXPECT_EQ(editor.document(), before);
    EXPECT_EQ(editor.session.history().undoStack().size(), 1u);
}

TEST(PasteBlocksCommand, ASelectionIsDeletedFirstInTheSameStep) {
    CommandEditor editor({para("P", "hello"), para("Q", "world")});
    // Deleting the range first joins "he" and "ld" in P; the paste then splits that text at 2,
    // which gives heA and Bld. Q is gone by then, and a single undo has to bring both paragraphs
    // back.
    editor.select(at("P", 0, 2), at("Q", 1, 3));
    editor.run<PasteBlocksCommand>(std::vector<BlockPtr>{para("a", "A"), para("b", "B")}, "paste-6");
    EXPECT_EQ(editor.blocks(), (Lines{"P:paragraph:heA", "paste-6:paragraph:Bld"}));
    EXPECT_EQ(editor.caret(), at("paste-6", 1, 1));
    EXPECT_EQ(editor.session.history().undoStack().size(), 1u);
    editor.session.undo();
    EXPECT_EQ(editor.blocks(), (Lines{"P:paragraph:hello", "Q:paragraph:world"}));

    // Nothing to paste into the cell, but the deletion is kept as one undoable step.
    CommandEditor cell({table("t", 1, 2)});
    // Removes "0c" from r0c0.
    cell.select(DocumentPosition::tableCell("t", 0, 0, 0, 1), DocumentPosition::tableCell("t", 0, 0, 0, 3));
    cell.run<PasteBlocksCommand>(std::vector<BlockPtr>{image("i")}, "paste-6");
    EXPECT_EQ(cellText(cell.document(), 0, 0, 0), "r0");
    EXPECT_EQ(cell.session.history().undoStack().size(), 1u);

    CommandEditor nothing({para("P", "hello")});
    // No selection has been set yet at this point, and the second paste has an empty slice;
    // neither may add a history entry.
    nothing.run<PasteBlocksCommand>(std::vector<BlockPtr>{para("a", "A")}, "paste-6");
    nothing.select(at("P", 0, 1));
    nothing.run<PasteBlocksCommand>(std::vector<BlockPtr>{}, "paste-6");
    EXPECT_EQ(nothing.session.history().undoStack().size(), 0u);
}
