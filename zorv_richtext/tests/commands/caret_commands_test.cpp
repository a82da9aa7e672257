/*
 * These tests drive the caret commands: single steps, vertical moves, table cells, words, block
 * and document edges, and selecting everything. Each test builds a small document, sets a
 * selection, runs a command and compares the selection that results. Moves normally leave the
 * document and the undo stack alone; the exceptions are moving on from a trailing image, which
 * appends a paragraph, and tabbing out of a table's last cell, which appends a row. An image is
 * selected whole from offset 0 to offset 1, and the two offsets alone mean the places before and
 * after it.
 */
#include "command_fixtures.h"

#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/commands/caret_commands.h"
#include "zorv_richtext/commands/text_edit_commands.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {
constexpr auto forward = CaretMovementDirection::forward;
constexpr auto backward = CaretMovementDirection::backward;

DocumentPosition object(const QString &id, int index, int offset) { return DocumentPosition::object(id, index, offset); }
DocumentPosition cell(const QString &id, int index, int row, int column, int offset) {
    return DocumentPosition::tableCell(id, index, row, column, offset);
}
// Base and extent are the two sides of the object, so this is a range and not a caret. A command
// that steps on from it must first settle which side it starts from.
DocumentSelection whole(const QString &id, int index) { return {object(id, index, 0), object(id, index, 1)}; }
DocumentSelection caretSelectionAt(const DocumentPosition &p) { return DocumentSelection::collapsed(p); }



// A 3 x 3 table whose cell (0, 1) spans two rows, covering (1, 1); (2, 1) holds "ab".
std::shared_ptr<const TableBlockNode> mergedTable(const QString &id) {
    std::vector<TableRow> rows;
    for (int r = 0; r < 3; ++r) {
        std::vector<TableCellPtr> cells;
        for (int c = 0; c < 3; ++c) {
            TableCellNode::Fields f;
            // For table M the cell in row 0, column 1 gets the id "M-0-1" and its paragraph
            // "M-0-1-p", so ids stay unique within the table.
            f.id = QStringLiteral("%1-%2-%3").arg(id).arg(r).arg(c);
            f.blocks = BlockVector({para(f.id + "-p", r == 2 && c == 1 ? "ab" : "cell text")});
            // The span and the covered flag describe one merge from both sides and must agree: the
            // cell in row 0 spans two rows, so the one below it is covered. The covered cell still
            // holds text, which lets a caret be placed in it.
            f.rowSpan = r == 0 && c == 1 ? 2 : 1;
            f.covered = r == 1 && c == 1;
            cells.push_back(TableCellNode::create(std::move(f)));
        }
        rows.push_back(TableRow(std::move(cells)));
    }
    TableModel model;
    model.rows = SharedList<TableRow>(std::move(rows));
    return TableBlockNode::create(id, std::move(model));
}
} // namespace

TEST(MoveCaretCommand, WithoutASelectionGoesToTheDocumentEdges) {
    CommandEditor editor({image("I"), para("P", "abc")});
    // Forward starts from the top of the document and backward from its end. An image found there
    // is selected whole, while a paragraph gets a caret.
    editor.run<MoveCaretCommand>(forward);
    EXPECT_EQ(editor.session.selection(), whole("I", 0));
    // The selection is cleared again because the first run set one, and the second would then step
    // from it.
    editor.session.setSelection(std::nullopt);
    editor.run<MoveCaretCommand>(backward);
    EXPECT_EQ(editor.session.selection(), caretSelectionAt(at("P", 1, 3)));

    CommandEditor trailing({para("P", "abc"), image("I")});
    trailing.run<MoveCaretCommand>(backward);
    EXPECT_EQ(trailing.session.selection(), whole("I", 1));
}

TEST(MoveCaretCommand, StepsOverDividersAndEntersObjectsWhole) {
    CommandEditor editor({para("P", "abc"), DividerBlockNode::create("D"), image("I"), para("Q", "xyz")});
    struct Case {
        const char *name;
        DocumentSelection from;
        CaretMovementDirection direction;
        bool extend;
        DocumentSelection expected;
    };
    // The divider at index 1 is passed over, so the end of P leads straight to the image at index
    // 2. When extending, the extent goes to the far side of the image, offset 1 forward and 0
    // backward. A range without extending only collapses to the edge in the direction of travel,
    // with no further step. Offset 99 is first clamped to 3, and one step back gives 2.
    const std::vector<Case> cases{
        {"right at a paragraph's end", caretSelectionAt(at("P", 0, 3)), forward, false, whole("I", 2)},
        {"left from the next paragraph", caretSelectionAt(at("Q", 3, 0)), backward, false, whole("I", 2)},
        {"shift+right to after the image", caretSelectionAt(at("P", 0, 3)), forward, true, {at("P", 0, 3), object("I", 2, 1)}},
        {"shift+left to before the image", caretSelectionAt(at("Q", 3, 0)), backward, true, {at("Q", 3, 0), object("I", 2, 0)}},
        {"right inside text", caretSelectionAt(at("P", 0, 1)), forward, false, caretSelectionAt(at("P", 0, 2))},
        {"right from after the image", caretSelectionAt(object("I", 2, 1)), forward, false, caretSelectionAt(at("Q", 3, 0))},
        {"right collapses a range to its end", {at("P", 0, 1), at("Q", 3, 2)}, forward, false, caretSelectionAt(at("Q", 3, 2))},
        {"left collapses a range to its start", {at("Q", 3, 2), at("P", 0, 1)}, backward, false,
         caretSelectionAt(at("P", 0, 1))},
        {"an offset past the end is clamped", caretSelectionAt(at("P", 0, 99)), backward, false, caretSelectionAt(at("P", 0, 2))},
    };
    for (const Case &c : cases) {
        // All cases share one editor, which works because each sets its own selection and none
        // changes the document.
        editor.session.setSelection(c.from);
        ChangeSet change = editor.run<MoveCaretCommand>(c.direction, c.extend);
        EXPECT_EQ(editor.session.selection(), c.expected) << c.name;
        EXPECT_EQ(change.before, change.after) << c.name;
    }
    EXPECT_EQ(undoSteps(editor), 0u);

    // Nothing before the first block or after a last paragraph.
    editor.select(at("P", 0, 0));
    editor.run<MoveCaretCommand>(backward);
    EXPECT_EQ(editor.caret(), at("P", 0, 0));
    editor.select(at("Q", 3, 3));
    editor.run<MoveCaretCommand>(forward);
    EXPECT_EQ(editor.caret(), at("Q", 3, 3));
    // A count of four shows that no paragraph was appended after the last one. Only an object at
    // the end needs a new place for the caret.
    EXPECT_EQ(editor.document()->blockCount(), 4);
}

TEST(MoveCaretCommand, RightOffATrailingImageAppendsOneParagraph) {
    CommandEditor editor({para("P", "abc"), image("I")});
    editor.session.setSelection(whole("I", 1));
    // The first step only collapses the selected image to the place after it, so nothing is
    // appended and nothing can be undone yet.
    editor.run<MoveCaretCommand>(forward);
    EXPECT_EQ(editor.session.selection(), caretSelectionAt(object("I", 1, 1)));
    EXPECT_EQ(undoSteps(editor), 0u);

    ChangeSet change = editor.run<MoveCaretCommand>(forward);
    // The new paragraph takes its id from the image, "I-next". It is a real edit, and so it has an
    // undo step of its own, unlike other caret moves.
    EXPECT_EQ(editor.blocks(), (std::vector<std::string>{"P:paragraph:abc", "I:image:image", "I-next:paragraph:"}));
    EXPECT_EQ(editor.session.selection(), caretSelectionAt(at("I-next", 2, 0)));
    EXPECT_EQ(undoSteps(editor), 1u);
    EXPECT_EQ(change.description, "moveCaretForward");
    editor.session.undo();
    EXPECT_EQ(editor.document()->blockCount(), 2);

    // Down and word moves append the same way; extending keeps the base.
    CommandEditor down({image("I")});
    down.session.setSelection(caretSelectionAt(object("I", 0, 1)));
    down.run<MoveCaretVerticalCommand>(forward, true);
    EXPECT_EQ(down.session.selection(), (DocumentSelection{object("I", 0, 1), at("I-next", 1, 0)}));
    CommandEditor word({image("I")});
    word.session.setSelection(whole("I", 0));
    // The word move appends at once from the whole image, where the plain move above needs a first
    // step to collapse it.
    word.run<MoveCaretByWordCommand>(forward);
    EXPECT_EQ(word.caret(), at("I-next", 1, 0));
}

TEST(MoveCaretVerticalCommand, CrossesBlocksAndLeavesTablesOnlyAtTheirEdge) {
    CommandEditor editor({para("P", "abc"), table("T", 2, 2), image("I")});
    struct Case {
        const char *name;
        DocumentPosition from;
        CaretMovementDirection direction;
        std::optional<DocumentSelection> expected;
    };
    // A case without an expected selection must leave the caret where it was. Inside a table the
    // command acts only from the last row going down or the first row going up. It enters a table
    // at its first cell from above and at the end of its last cell from below, whatever column or
    // offset the caret had.
    const std::vector<Case> cases{
        {"down into a table", at("P", 0, 1), forward, caretSelectionAt(cell("T", 1, 0, 0, 0))},
        {"down inside the table is the view's", cell("T", 1, 0, 1, 2), forward, std::nullopt},
        {"down from the last row", cell("T", 1, 1, 0, 2), forward, whole("I", 2)},
        {"up from the first row", cell("T", 1, 0, 1, 0), backward, caretSelectionAt(at("P", 0, 3))},
        {"up from the image into the last cell", object("I", 2, 0), backward, caretSelectionAt(cell("T", 1, 1, 1, 4))},
        {"up from the first block", at("P", 0, 1), backward, std::nullopt},
    };
    for (const Case &c : cases) {
        editor.select(c.from);
        editor.run<MoveCaretVerticalCommand>(c.direction);
        EXPECT_EQ(editor.session.selection(), c.expected ? *c.expected : caretSelectionAt(c.from)) << c.name;
    }
    EXPECT_EQ(undoSteps(editor), 0u);
}

TEST(MoveTableCellCommand, TabWalksCellsAndAppendsARowAtTheEnd) {
    CommandEditor editor({table("T", 3, 3), para("P", "after")});
    editor.select(cell("T", 0, 0, 2, 1));
    // Going forward puts the caret at the start of the next cell, wrapping to the next row. Going
    // backward puts it at the end of the previous one, which is offset 4 here.
    editor.run<MoveTableCellCommand>(forward);
    EXPECT_EQ(editor.caret(), cell("T", 0, 1, 0, 0)) << "the next row's first cell";
    editor.run<MoveTableCellCommand>(backward);
    EXPECT_EQ(editor.caret(), cell("T", 0, 0, 2, 4)) << "the previous cell at its end";

    editor.select(cell("T", 0, 0, 0, 1));
    const DocumentPtr before = editor.document();
    editor.run<MoveTableCellCommand>(backward);
    EXPECT_EQ(editor.caret(), cell("T", 0, 0, 0, 1)) << "shift+tab in the first cell";

    editor.select(cell("T", 0, 2, 2, 1));
    // There is no cell after row 2, column 2, so a fourth row is added and the caret goes to its
    // first cell. The paragraph after the table is not used as a target.
    ChangeSet change = editor.run<MoveTableCellCommand>(forward);
    auto t = blockCast<TableBlockNode>(editor.document()->block(0));
    EXPECT_EQ(t->table().rows.size(), 4);
    EXPECT_EQ(editor.session.selection(), caretSelectionAt(cell("T", 0, 3, 0, 0)));
    EXPECT_EQ(undoSteps(editor), 1u);
    EXPECT_EQ(change.description, "moveTableCellForward");
    EXPECT_EQ(editor.document()->blockCount(), 2) << "the table need not be last";

    CommandEditor merged({mergedTable("M")});
    merged.select(cell("M", 0, 1, 0, 0));
    // Tab goes by column within the row and enters the covered cell, unlike the vertical cell
    // move, which passes over it.
    merged.run<MoveTableCellCommand>(forward);
    EXPECT_EQ(merged.caret(), cell("M", 0, 1, 1, 0)) << "covered cells are not skipped";

    CommandEditor outside({para("P", "abc")});
    outside.select(at("P", 0, 1));
    // With the caret in a paragraph the command has no cell to leave and does nothing.
    outside.run<MoveTableCellCommand>(forward);
    EXPECT_EQ(outside.caret(), at("P", 0, 1));
}

TEST(MoveTableCellVerticalCommand, PassesOverCoveredCells) {
    CommandEditor editor({mergedTable("M")});
    editor.select(cell("M", 0, 0, 1, 7));
    // Row 1 of this column is covered, so the move lands in row 2, where offset 7 is cut to 2, the
    // length of "ab".
    editor.run<MoveTableCellVerticalCommand>(forward);
    EXPECT_EQ(editor.caret(), cell("M", 0, 2, 1, 2)) << "row 1 is covered; the offset is clamped to \"ab\"";
    // The caret returns with offset 2: the earlier 7 is not remembered once it has been clamped.
    editor.run<MoveTableCellVerticalCommand>(backward);
    EXPECT_EQ(editor.caret(), cell("M", 0, 0, 1, 2));
    editor.run<MoveTableCellVerticalCommand>(backward);
    EXPECT_EQ(editor.caret(), cell("M", 0, 0, 1, 2)) << "the table's edge";
    EXPECT_EQ(undoSteps(editor), 0u);
}

TEST(MoveCaretByWordCommand, WordAndCjkRuns) {
    struct Case {
        const char *name;
        QString text;
        int from;
        CaretMovementDirection direction;
        int expected;
    };
    const QString cjk = QString::fromUtf8("\u4e00\u4e8c\u4e09 abc");
    // Forward goes over the current run and then over any separators, to the start of the next
    // one: in "foo_bar baz" seven characters and a blank give 8. Backward skips blanks first and
    // then goes to the start of the run. CJK characters are taken as a run going forward but one
    // at a time going backward, so 3 becomes 2. An accented letter separates like punctuation,
    // which puts the stop in the fourth case from the end of this table at 4.
    const std::vector<Case> cases{
        {"foo_bar forward", "foo_bar baz", 0, forward, 8},
        {"foo_bar backward", "foo_bar baz", 11, backward, 8},
        {"backward over spaces to the word start", "foo_bar baz", 8, backward, 0},
        {"cjk run and the blank forward", cjk, 0, forward, 4},
        {"one cjk character backward", cjk, 3, backward, 2},
        {"from a blank to the next word", "a  b", 1, forward, 3},
        {"punctuation separates", "a.b", 0, forward, 2},
        {"accented letters separate", QString::fromUtf8("caf\u00e9s"), 0, forward, 4},
        {"full-width forms are cjk", QString::fromUtf8("\uff21\uff22 x"), 0, forward, 3},
        {"kana then latin", QString::fromUtf8("\u30ab\u30ca" "ab"), 0, forward, 2},
    };
    for (const Case &c : cases) {
        // Q follows so that a move which ran out of P's text would show up as a caret in another
        // block.
        CommandEditor editor({para("P", c.text), para("Q", "next")});
        editor.select(at("P", 0, c.from));
        editor.run<MoveCaretByWordCommand>(c.direction);
        EXPECT_EQ(editor.caret(), at("P", 0, c.expected)) << c.name;
    }

    // At a block's end the word move goes on to the next block; an embed reads as one character.
    CommandEditor editor({para("P", "ab"), TextBlockNode::paragraph("Q", InlineList{run("x"), mention(), run("y")})});
    editor.select(at("P", 0, 2));
    editor.run<MoveCaretByWordCommand>(forward);
    EXPECT_EQ(editor.caret(), at("Q", 1, 0));
    // Q reads as x at 0, the mention at 1 and y at 2. The mention separates words, so the move
    // from 0 stops at 2.
    editor.run<MoveCaretByWordCommand>(forward);
    EXPECT_EQ(editor.caret(), at("Q", 1, 2));

    // Extending keeps the base; a range collapses before stepping otherwise.
    editor.session.setSelection(DocumentSelection{at("Q", 1, 0), at("Q", 1, 2)});
    editor.run<MoveCaretByWordCommand>(forward, true);
    EXPECT_EQ(editor.session.selection(), (DocumentSelection{at("Q", 1, 0), at("Q", 1, 3)}));
    // The base lies after the extent here, yet forward still starts from the later end, Q at 2,
    // and goes on to 3. The plain caret move would stop at that end.
    editor.session.setSelection(DocumentSelection{at("Q", 1, 2), at("P", 0, 0)});
    editor.run<MoveCaretByWordCommand>(forward);
    EXPECT_EQ(editor.session.selection(), caretSelectionAt(at("Q", 1, 3))) << "steps on from the range's end";
}

TEST(MoveCaretByWordCommand, LeavesATableAndCodeIsText) {
    CommandEditor editor({table("T", 2, 2), CodeBlockNode::create("C", {"int x_1 = 2;", "c"})});
    editor.select(cell("T", 0, 0, 0, 0));
    // From a cell the word move leaves the whole table instead of going to the next cell. Coming
    // back from the code it enters the last cell at its end.
    editor.run<MoveCaretByWordCommand>(forward);
    EXPECT_EQ(editor.caret(), DocumentPosition::code("C", 1, 0));
    editor.run<MoveCaretByWordCommand>(forward);
    EXPECT_EQ(editor.caret(), DocumentPosition::code("C", 1, 4));
    editor.run<MoveCaretByWordCommand>(forward);
    // In "int x_1 = 2;" the name starts at 4 and the digit 2 at 10. The underscore belongs to the
    // word, while the blanks and the equals sign separate.
    EXPECT_EQ(editor.caret(), DocumentPosition::code("C", 1, 10)) << "over x_1 and \" = \"";
    editor.select(DocumentPosition::code("C", 1, 0));
    editor.run<MoveCaretByWordCommand>(backward);
    EXPECT_EQ(editor.caret(), cell("T", 0, 1, 1, 4));

    CommandEditor callout({CalloutBlockNode::create("K", runs({"ab cd"}), "warning", "Title words")});
    callout.select(at("K", 0, 5));
    callout.run<MoveCaretByWordCommand>(backward);
    // Offset 3 is the start of "cd" in the body. The title has text of its own, but it does not
    // shift the offsets.
    EXPECT_EQ(callout.caret(), at("K", 0, 3)) << "only the body counts";
}

TEST(MoveCaretToBoundaryCommands, BlockAndDocumentEdges) {
    CommandEditor editor({image("I"), CodeBlockNode::create("C", {"let x", ""}), table("T", 2, 2), para("P", "abc")});
    editor.select(DocumentPosition::code("C", 1, 2));
    editor.run<MoveCaretToBlockBoundaryCommand>(forward);
    EXPECT_EQ(editor.caret(), DocumentPosition::code("C", 1, 5));
    // Extending keeps the base at 5, where the previous move left the caret, and moves only the
    // extent to 0.
    editor.run<MoveCaretToBlockBoundaryCommand>(backward, true);
    EXPECT_EQ(editor.session.selection(),
              (DocumentSelection{DocumentPosition::code("C", 1, 5), DocumentPosition::code("C", 1, 0)}));
    editor.select(cell("T", 2, 1, 0, 1));
    // In a table the edge is that of the cell's own text, offset 4, and not of the table.
    editor.run<MoveCaretToBlockBoundaryCommand>(forward);
    EXPECT_EQ(editor.caret(), cell("T", 2, 1, 0, 4));
    editor.session.setSelection(whole("I", 0));
    editor.run<MoveCaretToBlockBoundaryCommand>(forward);
    EXPECT_EQ(editor.session.selection(), whole("I", 0)) << "unchanged on an image";

    editor.select(at("P", 3, 1));
    editor.run<MoveCaretToDocumentBoundaryCommand>(backward);
    EXPECT_EQ(editor.session.selection(), whole("I", 0));
    editor.select(DocumentPosition::code("C", 1, 1));
    // The extent becomes a position in another kind of block while the base stays in the code.
    editor.run<MoveCaretToDocumentBoundaryCommand>(forward, true);
    EXPECT_EQ(editor.session.selection(), (DocumentSelection{DocumentPosition::code("C", 1, 1), at("P", 3, 3)}));
    editor.session.setSelection(std::nullopt);
    // With no selection there is no base to keep, so extending gives the same result as a plain
    // move to the start.
    editor.run<MoveCaretToDocumentBoundaryCommand>(backward, true);
    EXPECT_EQ(editor.session.selection(), whole("I", 0)) << "extending without a selection";
    EXPECT_EQ(undoSteps(editor), 0u);
}

TEST(SelectAllCommand, SpansTheWholeDocument) {
    struct Case {
        const char *name;
        std::vector<BlockPtr> blocks;
        std::optional<DocumentSelection> expected;
    };
    // The selection runs from the first usable position to the last: a divider gives offset 0 as a
    // start, and a table at the end gives the end of its last cell, row 1, column 2, offset 4. An
    // empty table has no cell for a caret, so the range starts at the block after it. A lone empty
    // paragraph offers nothing to select and leaves the selection as it was.
    const std::vector<Case> cases{
        {"one empty paragraph", {para("P")}, std::nullopt},
        {"one image", {image("I")}, whole("I", 0)},
        {"a divider and a paragraph", {DividerBlockNode::create("D"), para("P", "ab")},
         DocumentSelection{object("D", 0, 0), at("P", 1, 2)}},
        {"a table last", {para("P", "ab"), table("T", 2, 3)}, DocumentSelection{at("P", 0, 0), cell("T", 1, 1, 2, 4)}},
        {"an empty table is skipped", {TableBlockNode::create("E"), para("P", "ab")},
         DocumentSelection{at("P", 1, 0), at("P", 1, 2)}},
    };
    for (const Case &c : cases) {
        CommandEditor editor(c.blocks);
        editor.select(at("P", 0, 0));
        // This is the baseline for the case that expects no change.
        const auto before = editor.session.selection();
        editor.run(SelectAllCommand::instance());
        EXPECT_EQ(editor.session.selection(), c.expected ? c.expected : before) << c.name;
    }
}

// A caret between the halves of a surrogate pair would let typing split the character.
TEST(MoveCaretCommand, StepsOverWholeSurrogatePairs) {
    // This character takes two UTF-16 units, and offsets count units, so one step over it has to
    // move by two.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QString text = "a" + emoji + "b"; // a at 0, the pair at 1 and 2, b at 3
    struct Case {
        const char *name;
        DocumentPosition from;
        CaretMovementDirection direction;
        bool expand;
        DocumentPosition expected;
    };
    // Offset 2 lies between the halves. A step from there goes to the nearest whole position in
    // its direction, 3 or 1, and so repairs a caret that was already misplaced.
    const std::vector<Case> cases{
        {"forward over the pair", at("P", 0, 1), forward, false, at("P", 0, 3)},
        {"backward over the pair", at("P", 0, 3), backward, false, at("P", 0, 1)},
        {"extending forward", at("P", 0, 1), forward, true, at("P", 0, 3)},
        {"extending backward", at("P", 0, 3), backward, true, at("P", 0, 1)},
        {"forward from between the halves", at("P", 0, 2), forward, false, at("P", 0, 3)},
        {"backward from between the halves", at("P", 0, 2), backward, false, at("P", 0, 1)},
        {"in code", DocumentPosition::code("C", 1, 0), forward, false, DocumentPosition::code("C", 1, 2)},
        {"in a table cell", cell("T", 2, 0, 0, 3), backward, false, cell("T", 2, 0, 0, 1)},
    };
    for (const Case &c : cases) {
        CommandEditor editor({para("P", text), CodeBlockNode::create("C", {emoji, {}}), table("T", 1, 1)});
        editor.select(cell("T", 2, 0, 0, 0));
        // The text is typed at the start of the cell, ahead of what the fixture put there, so the
        // offsets 0 to 3 mean the same in the cell as in P.
        editor.run<InsertTextCommand>(text);
        editor.select(c.from);
        editor.run<MoveCaretCommand>(c.direction, c.expand);
        EXPECT_EQ(editor.caret(), c.expected) << c.name;
        // Extending moves the extent only; a plain step moves base and extent together.
        EXPECT_EQ(editor.session.selection()->base, c.expand ? c.from : c.expected) << c.name;
    }

    // Typing after an arrow step keeps the character whole in the stored form.
    CommandEditor editor({para("P", text)});
    editor.select(at("P", 0, 1));
    editor.run<MoveCaretCommand>(forward);
    editor.run<InsertTextCommand>("x");
    EXPECT_EQ(editor.document()->block(0)->plainText(), "a" + emoji + "xb");
    // A lone half has no valid UTF-8 form, so finding the full byte sequence in the encoded
    // document shows that the pair was stored unbroken.
    EXPECT_NE(RichTextJsonCodec::encodeUtf8(*editor.document()).find("a\xF0\x9F\x98\x80xb"), std::string::npos);
}

TEST(CaretCommands, DescriptionsAndPermissions) {
    struct Case {
        EditorCommandPtr command;
        const char *description;
        ZorvEditorPermission permission;
    };
    using P = ZorvEditorPermission;
    // Commands that can append a paragraph or a row ask for edit permission, even when built for
    // the backward direction; those that only move or widen the selection ask for read. The last
    // two entries pass the kind of movement to the general command. The table cell one must then
    // report the same description and permission as its dedicated class above.
    const std::vector<Case> cases{
        {std::make_shared<MoveCaretCommand>(forward), "moveCaretForward", P::edit},
        {std::make_shared<MoveCaretCommand>(backward, true), "extendSelectionBackward", P::edit},
        {std::make_shared<MoveCaretVerticalCommand>(forward, true), "moveCaretDown", P::edit},
        {std::make_shared<MoveCaretVerticalCommand>(backward), "moveCaretUp", P::edit},
        {std::make_shared<MoveTableCellCommand>(backward), "moveTableCellBackward", P::edit},
        {std::make_shared<MoveTableCellVerticalCommand>(forward), "moveTableCellDown", P::read},
        {std::make_shared<MoveCaretByWordCommand>(backward), "moveCaretByWord", P::edit},
        {std::make_shared<MoveCaretByWordCommand>(forward, true), "extendSelectionByWordForward", P::edit},
        {std::make_shared<MoveCaretToBlockBoundaryCommand>(backward), "moveCaretToBlockStart", P::read},
        {std::make_shared<MoveCaretToBlockBoundaryCommand>(forward, true), "extendSelectionToBlockEnd", P::read},
        {std::make_shared<MoveCaretToDocumentBoundaryCommand>(forward), "moveCaretToDocumentEnd", P::read},
        {std::make_shared<MoveCaretToDocumentBoundaryCommand>(backward, true), "extendSelectionToDocumentStart",
         P::read},
        {SelectAllCommand::instance(), "selectAll", P::read},
        {std::make_shared<MoveCaretCommand>(forward, false, CaretMovement::tableCellVertical), "moveTableCellDown",
         P::read},
        {std::make_shared<MoveCaretCommand>(backward, true, CaretMovement::word), "extendSelectionByWordBackward",
         P::edit},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.command->description(), c.description);
        EXPECT_EQ(c.command->requiredPermission(), c.permission) << c.description;
        // Ending the merge chain keeps text typed after a caret move from being joined to the edit
        // before it.
        EXPECT_TRUE(c.command->endsMergeChain()) << c.description;
    }
}
