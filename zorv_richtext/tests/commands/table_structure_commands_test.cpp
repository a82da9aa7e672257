/*
 * Checks the commands that insert, delete, merge, split, size and format parts of a table, along
 * with the cell-range and cell-text helpers. A typical test builds a CommandEditor, sets a
 * selection, runs a command and compares the resulting grid, caret, undo steps or change summary.
 * model() and grid() read the editor's current document on each call, so a check after a run or an
 * undo sees the new state. The default document puts the table at block 1 between two paragraphs,
 * so commands take 1 as their block index unless a case aims elsewhere. Fixture cells carry their
 * starting place as text, such as r1c2, which shows where a cell has moved.
 */
#include "command_fixtures.h"

#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/commands/table_structure_commands.h"
#include "zorv_richtext/commands/text_edit_commands.h"

#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Row, column and offset come first here, while tableCell takes the table id and block index
// first. The defaults fit the table "t" at block 1; another table needs both trailing arguments,
// as in cell(0, 0, 0, 1, "tbl").
DocumentPosition cell(int row, int column, int offset = 0, int index = 1, const QString &id = "t") {
    return DocumentPosition::tableCell(id, index, row, column, offset);
}

// The index has to name a table block, because the cast result is dereferenced directly. The
// reference belongs to the document current at the call, so call again after running a command
// instead of keeping it.
const TableModel &model(const CommandEditor &editor, int index = 1) {
    return blockCast<TableBlockNode>(editor.document()->block(index))->table();
}

// Each row's cells as their texts, "" for an empty cell, "~" before a covered one,
// "<rowSpan>x<columnSpan>" after an anchor.
std::vector<std::string> grid(const CommandEditor &editor, int index = 1) {
    std::vector<std::string> rows;
    for (const TableRow &row : model(editor, index).rows) {
        QStringList cells;
        for (const TableCellPtr &c : row) {
            QString text = (c->covered() ? "~" : "") + c->plainText();
            // Spans are written when either one differs from 1: an anchor over three rows and two
            // columns reads "r0c1/3x2", while a plain cell stays "r0c1".
            if (c->rowSpan() != 1 || c->columnSpan() != 1)
                text += QStringLiteral("/%1x%2").arg(c->rowSpan()).arg(c->columnSpan());
            cells << text;
        }
        // With one space between cells, an empty cell shows only through its separators. A row of
        // three empty cells is two spaces, and an empty cell between two texts leaves a double
        // space.
        rows.push_back(cells.join(" ").toStdString());
    }
    return rows;
}

// A paragraph "a", a 3 x 3 table "t" and a paragraph "z".
CommandEditor tableEditor(int rows = 3, int columns = 3) {
    return CommandEditor({para("a", "a"), table("t", rows, columns), para("z", "z")});
}


} // namespace

// The caret sits in the empty paragraph "e" at index 1, and the command takes that paragraph away.
// Inserting at 1 or at 2 therefore ends with the same three blocks and the table at index 1.
TEST(InsertTableCommand, ReplacesAnEmptyParagraphWithAThreeByThreeTable) {
    for (int index : {1, 2}) { // at the paragraph's index or right after it
        CommandEditor editor({para("a", "a"), para("e"), para("z", "z")});
        editor.select(DocumentPosition::text("e", 1, 0));
        const ChangeSet change = editor.run<InsertTableCommand>(index, "tbl");
        EXPECT_EQ(change.description, "insertTable");
        EXPECT_EQ(ids(*editor.document()), QStringList({"a", "tbl", "z"}));
        const TableModel &t = model(editor);
        // This check is fatal because the loops below dereference cells up to row 2.
        ASSERT_EQ(t.rows.size(), 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const TableCellPtr made = t.cellAt(r, c);
                // Ids are built from the table id and the cell's place, and the text block adds a
                // suffix to its cell's id: tbl-r1-c2 holds tbl-r1-c2-text.
                EXPECT_EQ(made->id(), QStringLiteral("tbl-r%1-c%2").arg(r).arg(c));
                EXPECT_EQ(cellTextBlock(*made)->id(), made->id() + "-text");
                EXPECT_TRUE(made->plainText().isEmpty());
                EXPECT_FALSE(made->isHeader() || made->covered() || made->backgroundColor() || made->alignment());
            }
        EXPECT_TRUE(t.columnWidths.empty() && t.columnAlignments.empty());
        EXPECT_EQ(editor.caret(), cell(0, 0, 0, 1, "tbl"));
        // Removing the paragraph and adding the table must be undone together.
        EXPECT_EQ(undoSteps(editor), 1u);
    }
}

// The caret follows the text it was in, not the row number. An insertion at or above row 1 pushes
// it to row 2, and one below leaves it in row 1; column and offset stay the same.
TEST(InsertTableRowCommand, ClampsTheIndexAndMovesTheCaretWithItsRow) {
    struct Case {
        int rowIndex;
        std::vector<std::string> rows;
        int caretRow; // caret starts in row 1
    };
    // Two spaces stand for the new row of three empty cells. Index 99 acts as 3, after the last
    // row, and -5 acts as 0.
    const std::vector<Case> cases = {
        {99, {"r0c0 r0c1 r0c2", "r1c0 r1c1 r1c2", "r2c0 r2c1 r2c2", "  "}, 1},
        {-5, {"  ", "r0c0 r0c1 r0c2", "r1c0 r1c1 r1c2", "r2c0 r2c1 r2c2"}, 2},
        {1, {"r0c0 r0c1 r0c2", "  ", "r1c0 r1c1 r1c2", "r2c0 r2c1 r2c2"}, 2},
        {2, {"r0c0 r0c1 r0c2", "r1c0 r1c1 r1c2", "  ", "r2c0 r2c1 r2c2"}, 1},
    };
    for (const Case &c : cases) {
        CommandEditor editor = tableEditor();
        editor.select(cell(1, 2, 3));
        editor.run<InsertTableRowCommand>(1, c.rowIndex);
        EXPECT_EQ(grid(editor), c.rows) << c.rowIndex;
        EXPECT_EQ(editor.caret(), cell(c.caretRow, 2, 3)) << c.rowIndex;
        // The upper bound is 3, not 2, because a row may be inserted after the last of the three.
        const int newRow = std::clamp(c.rowIndex, 0, 3);
        // New cells are named after the row they were inserted at, so a row put at 1 holds
        // t-r1-c1.
        EXPECT_EQ(model(editor).cellAt(newRow, 1)->id(), QStringLiteral("t-r%1-c1").arg(newRow));
    }
    CommandEditor notTable = tableEditor();
    // Block 0 is the paragraph "a", so there is no table to change.
    EXPECT_FALSE(notTable.run<InsertTableRowCommand>(0, 0).summary.hasChanges);
}

// Widths and alignments are keyed by column index, so an insertion at 1 has to raise every key
// from 1 upwards. Width 100 moves from key 1 to 2 and width 50 stays at 0; the new column gets no
// entry in either map.
TEST(InsertTableColumnCommand, ShiftsWidthsAlignmentsAndTheCaret) {
    TableModel widened = table("t", 2, 2)->table();
    widened.columnWidths = {{0, 50.0}, {1, 100.0}};
    widened.columnAlignments = {{1, "right"}};
    CommandEditor editor({para("a"), TableBlockNode::create("t", widened)});
    editor.select(cell(1, 1, 2));
    editor.run<InsertTableColumnCommand>(1, 1);
    EXPECT_EQ(grid(editor), (std::vector<std::string>{"r0c0  r0c1", "r1c0  r1c1"}));
    EXPECT_EQ(model(editor).columnWidths, (std::map<int, double>{{0, 50.0}, {2, 100.0}}));
    EXPECT_EQ(model(editor).columnAlignments, (std::map<int, QString>{{2, "right"}}));
    EXPECT_EQ(model(editor).cellAt(1, 1)->id(), "t-r1-c1");
    // The caret was in r1c1, which is now in column 2, and its offset is kept.
    EXPECT_EQ(editor.caret(), cell(1, 2, 2));

    CommandEditor appended = tableEditor(1, 2);
    // Index 40 is clamped to 2, the column count. The trailing space in the expected row is the
    // new empty cell.
    appended.run<InsertTableColumnCommand>(1, 40);
    EXPECT_EQ(grid(appended), (std::vector<std::string>{"r0c0 r0c1 "}));
}

// A row receives a new cell only if it reaches the insertion index. Row 1 has a single cell, so
// inserting at 2 passes it by, while inserting at 1, directly after that cell, extends it.
TEST(InsertTableColumnCommand, RowsOfDifferentLengths) {
    TableModel ragged = table("t", 2, 3)->table();
    // The rows are copied into a vector, changed there and wrapped in a new SharedList that
    // replaces the old one.
    std::vector<TableRow> rows = ragged.rows.toVector();
    rows[1] = TableRow({rows[1][0]});
    ragged.rows = SharedList<TableRow>(std::move(rows));
    CommandEditor editor({para("a"), TableBlockNode::create("t", ragged)});
    editor.run<InsertTableColumnCommand>(1, 2);
    EXPECT_EQ(grid(editor), (std::vector<std::string>{"r0c0 r0c1  r0c2", "r1c0"}))
        << "a row that ends before the new column keeps its cells";
    editor.run<InsertTableColumnCommand>(1, 1);
    EXPECT_EQ(grid(editor), (std::vector<std::string>{"r0c0  r0c1  r0c2", "r1c0 "}));
    // Column 3 of row 0 is the empty cell from the first insertion, pushed from 2 to 3 by the
    // second. Row 1 has only columns 0 and 1, so it loses nothing.
    editor.run<DeleteTableColumnCommand>(1, 3);
    EXPECT_EQ(grid(editor), (std::vector<std::string>{"r0c0  r0c1 r0c2", "r1c0 "}));
}

// Keys above the deleted column move down by one, so width 150 goes from key 2 to key 1 while the
// 100 of column 1 is dropped. The caret stays in r0c2, which is now column 1.
TEST(DeleteTableColumnCommand, DropsTheColumnAndItsWidth) {
    TableModel widened = table("t", 2, 3)->table();
    widened.columnWidths = {{0, 50.0}, {1, 100.0}, {2, 150.0}};
    CommandEditor editor({para("a"), TableBlockNode::create("t", widened)});
    editor.select(cell(0, 2, 4));
    editor.run<DeleteTableColumnCommand>(1, 1);
    EXPECT_EQ(grid(editor), (std::vector<std::string>{"r0c0 r0c2", "r1c0 r1c2"}));
    EXPECT_EQ(model(editor).columnWidths, (std::map<int, double>{{0, 50.0}, {1, 150.0}}));
    EXPECT_EQ(editor.caret(), cell(0, 1, 4));
}

// When the caret's own row is deleted, the caret keeps its row number if a row has moved up into
// it and otherwise goes to the new last row. When an earlier row is deleted, the caret moves up
// with its text.
TEST(DeleteTableRowCommand, TheCaretStaysInTheRowThatTookItsPlace) {
    // The row after the caret's row has shorter text, so the offset is clamped.
    auto t = table("t", 3, 1);
    TableModel m = t->table();
    std::vector<TableRow> rows = m.rows.toVector();
    // "short" is the cell's id; its text is the single "x", which is why offset 4 ends up as 1.
    rows[2] = TableRow({TableCellNode::create({"short", BlockVector({para("s", "x")})})});
    m.rows = SharedList<TableRow>(std::move(rows));
    CommandEditor editor({para("a"), TableBlockNode::create("t", m)});
    editor.select(cell(1, 0, 4));
    editor.run<DeleteTableRowCommand>(1, 1);
    EXPECT_EQ(grid(editor), (std::vector<std::string>{"r0c0", "x"}));
    EXPECT_EQ(editor.caret(), cell(1, 0, 1));

    CommandEditor last = tableEditor();
    last.select(cell(2, 1, 2));
    last.run<DeleteTableRowCommand>(1, 2);
    EXPECT_EQ(last.caret(), cell(1, 1, 2)) << "the caret moves to the new last row";

    CommandEditor above = tableEditor();
    // The selection runs backwards, from row 2 to row 1. Deleting row 0 lowers both ends by one
    // and must not swap them.
    above.select(cell(2, 0, 1), cell(1, 0, 0));
    above.run<DeleteTableRowCommand>(1, 0);
    EXPECT_EQ(*above.session.selection(), (DocumentSelection{cell(1, 0, 1), cell(0, 0, 0)}));

    CommandEditor outside = tableEditor();
    outside.select(DocumentPosition::text("a", 0, 1));
    outside.run<DeleteTableRowCommand>(1, 0);
    EXPECT_EQ(outside.caret(), DocumentPosition::text("a", 0, 1)) << "a selection outside the table stays";
}

// A refused command must leave no trace: the same DocumentPtr, no undo step and a summary without
// changes.
TEST(TableStructureCommands, RefusalsChangeNothing) {
    struct Case {
        const char *name;
        int rows;
        int columns;
        // A factory rather than a finished command, so that a command is made only when its case
        // runs.
        std::function<EditorCommandPtr()> command;
    };
    // A table keeps its last row and its last column. "merge one cell" gives two equal corners,
    // and "merge past the end" asks for row 3 where the rows are 0 to 2.
    const std::vector<Case> cases = {
        {"last row", 1, 3, [] { return std::make_shared<DeleteTableRowCommand>(1, 0); }},
        {"last column", 3, 1, [] { return std::make_shared<DeleteTableColumnCommand>(1, 0); }},
        {"row past the end", 3, 3, [] { return std::make_shared<DeleteTableRowCommand>(1, 3); }},
        {"negative column", 3, 3, [] { return std::make_shared<DeleteTableColumnCommand>(1, -1); }},
        {"not a table", 3, 3, [] { return std::make_shared<DeleteTableColumnCommand>(0, 0); }},
        {"width past the end", 3, 3, [] { return std::make_shared<SetTableColumnWidthCommand>(1, 3, 100.0); }},
        {"header of a missing cell", 3, 3, [] { return std::make_shared<SetTableCellHeaderCommand>(1, 0, 5, true); }},
        {"merge one cell", 3, 3, [] { return std::make_shared<MergeTableCellsCommand>(1, 1, 1, 1, 1); }},
        {"merge past the end", 3, 3, [] { return std::make_shared<MergeTableCellsCommand>(1, 0, 0, 3, 1); }},
        {"merge negative", 3, 3, [] { return std::make_shared<MergeTableCellsCommand>(1, -1, 0, 1, 1); }},
        {"split a plain cell", 3, 3, [] { return std::make_shared<SplitTableCellCommand>(1, 1, 1); }},
        {"split a missing cell", 3, 3, [] { return std::make_shared<SplitTableCellCommand>(1, 9, 9); }},
    };
    for (const Case &c : cases) {
        CommandEditor editor = tableEditor(c.rows, c.columns);
        const DocumentPtr before = editor.document();
        const ChangeSet change = editor.run(c.command());
        EXPECT_EQ(editor.document(), before) << c.name;
        EXPECT_FALSE(editor.session.canUndo()) << c.name;
        EXPECT_FALSE(change.summary.hasChanges) << c.name;
    }
}

// Only a positive, finite width is stored. Zero, a negative number, infinity, NaN and no value
// each remove the entry of column 1, and column 0 keeps its 80 throughout.
TEST(SetTableColumnWidthCommand, StoresPositiveWidthsAndRemovesTheRest) {
    struct Case {
        std::optional<double> width;
        std::map<int, double> expected;
    };
    const std::vector<Case> cases = {
        {120.0, {{0, 80.0}, {1, 120.0}}}, {0.0, {{0, 80.0}}},          {-10.0, {{0, 80.0}}},
        {std::nullopt, {{0, 80.0}}},      {INFINITY, {{0, 80.0}}},     {NAN, {{0, 80.0}}}};
    for (const Case &c : cases) {
        TableModel m = table("t", 2, 2)->table();
        // Column 1 starts with a width, so a case that expects no entry shows that the old one was
        // removed, not merely that nothing was written.
        m.columnWidths = {{0, 80.0}, {1, 60.0}};
        CommandEditor editor({para("a"), TableBlockNode::create("t", m)});
        editor.run<SetTableColumnWidthCommand>(1, 1, c.width);
        // The -1 only labels a failure message for the case without a width.
        EXPECT_EQ(model(editor).columnWidths, c.expected) << c.width.value_or(-1);
    }
}

// Rows and columns are ordered separately, so a mixed pair such as (2, 1) and (0, 2) also works.
// All three cases cover rows 0 to 2 and columns 1 to 2, with the anchor at (0, 1).
TEST(MergeTableCellsCommand, EitherCornerOrderMakesTheTopLeftTheAnchor) {
    struct Case {
        int startRow, startColumn, endRow, endColumn;
    };
    for (const Case &c : {Case{2, 2, 0, 1}, Case{0, 1, 2, 2}, Case{2, 1, 0, 2}}) {
        CommandEditor editor = tableEditor();
        // The caret starts outside the merged range, which shows that the merge itself moves it to
        // the start of the anchor.
        editor.select(cell(2, 0, 2));
        const ChangeSet change =
            editor.run<MergeTableCellsCommand>(1, c.startRow, c.startColumn, c.endRow, c.endColumn);
        EXPECT_EQ(change.description, "mergeTableCells");
        // Covered cells stay in their rows and keep their text, so the grid remains 3 by 3 and a
        // later split can show them again.
        EXPECT_EQ(grid(editor), (std::vector<std::string>{"r0c0 r0c1/3x2 ~r0c2", "r1c0 ~r1c1 ~r1c2",
                                                          "r2c0 ~r2c1 ~r2c2"}));
        EXPECT_EQ(editor.caret(), cell(0, 1, 0));
        EXPECT_EQ(undoSteps(editor), 1u) << "six cells, one step";
    }
}

// A merge is refused as soon as its range touches an earlier one, whether it meets the anchor or a
// covered cell. A split has to name the anchor.
TEST(MergeTableCellsCommand, MergedRangesMustBeSplitFirst) {
    CommandEditor editor = tableEditor();
    editor.run<MergeTableCellsCommand>(1, 0, 0, 1, 1);
    const DocumentPtr merged = editor.document();
    EXPECT_FALSE(editor.run<MergeTableCellsCommand>(1, 0, 0, 2, 2).summary.hasChanges) << "holds an anchor";
    EXPECT_FALSE(editor.run<MergeTableCellsCommand>(1, 1, 1, 2, 2).summary.hasChanges) << "holds a covered cell";
    EXPECT_EQ(editor.document(), merged);
    EXPECT_FALSE(editor.run<SplitTableCellCommand>(1, 1, 1).summary.hasChanges) << "a covered cell";

    // The caret is put outside the merged cells, so the later check proves that the split moves it
    // to the anchor.
    editor.select(cell(2, 2));
    editor.run<SplitTableCellCommand>(1, 0, 0);
    EXPECT_EQ(grid(editor), grid(tableEditor())) << "every cell shows its own text again";
    EXPECT_EQ(editor.caret(), cell(0, 0, 0));
    // The same range that was refused above is accepted once no merged cell is left in it.
    EXPECT_TRUE(editor.run<MergeTableCellsCommand>(1, 0, 0, 2, 2).summary.hasChanges);

    // The refused commands added no steps, so two undos take back the second merge and the split,
    // leaving the first merge in place.
    ASSERT_TRUE(editor.session.undo());
    ASSERT_TRUE(editor.session.undo());
    EXPECT_EQ(documentText(editor.document()), documentText(merged));
}

// The anchor spans 2 by 2, but row 1 has only one cell, so there is nothing at (1, 1). The split
// uncovers the cells that exist and adds none, so row 1 stays one cell long.
TEST(SplitTableCellCommand, ARectanglePastAShorterRowSplitsWhatExists) {
    auto t = table("t", 2, 2);
    TableModel m = t->table();
    std::vector<TableRow> rows = m.rows.toVector();
    // Starting from a copy of the cell's fields keeps its id and content while only the spans or
    // the covered flag change.
    TableCellNode::Fields anchor = rows[0][0]->fields();
    anchor.rowSpan = 2;
    anchor.columnSpan = 2;
    TableCellNode::Fields covered = rows[0][1]->fields();
    covered.covered = true;
    TableCellNode::Fields coveredBelow = rows[1][0]->fields();
    coveredBelow.covered = true;
    rows[0] = TableRow({TableCellNode::create(anchor), TableCellNode::create(covered)});
    rows[1] = TableRow({TableCellNode::create(coveredBelow)});
    m.rows = SharedList<TableRow>(std::move(rows));
    CommandEditor editor({para("a"), TableBlockNode::create("t", m)});
    editor.run<SplitTableCellCommand>(1, 0, 0);
    EXPECT_EQ(grid(editor), (std::vector<std::string>{"r0c0 r0c1", "r1c0"}));
}

// The corners (0, 2) and (1, 1) select rows 0 and 1, columns 1 and 2. Of these four cells, (1, 2)
// is covered by the merge, so three are aligned.
TEST(SetTableCellRangeAlignmentCommand, AlignsUncoveredCellsOfTheSelection) {
    CommandEditor editor = tableEditor();
    editor.run<MergeTableCellsCommand>(1, 1, 1, 1, 2);
    editor.select(cell(0, 2, 1), cell(1, 1, 0));
    const ChangeSet change = editor.run<SetTableCellRangeAlignmentCommand>(QString("center"));
    EXPECT_EQ(change.description, "setTableCellRangeAlignment");
    // Cells are listed row by row, so cell (row, column) is entry row * 3 + column; (1, 1) is
    // entry 4.
    std::vector<std::string> aligned;
    for (const TableRow &row : model(editor).rows)
        for (const TableCellPtr &c : row)
            aligned.push_back(c->alignment().value_or("-").toStdString());
    EXPECT_EQ(aligned, (std::vector<std::string>{"-", "center", "center", "-", "center", "-", "-", "-", "-"}))
        << "the covered cell (1, 2) keeps none";
    EXPECT_EQ(*editor.session.selection(), (DocumentSelection{cell(0, 2, 1), cell(1, 1, 0)}));
    EXPECT_EQ(undoSteps(editor), 2u) << "the merge and the alignment";
    // The alignment is stored on the cells, not in the table's map of column alignments.
    EXPECT_TRUE(model(editor).columnAlignments.empty());

    // Setting the value the cells already have counts as no change, while no value clears it.
    EXPECT_FALSE(editor.run<SetTableCellRangeAlignmentCommand>(QString("center")).summary.hasChanges);
    EXPECT_TRUE(editor.run<SetTableCellRangeAlignmentCommand>(std::nullopt).summary.hasChanges);
    EXPECT_FALSE(model(editor).cellAt(0, 1)->alignment());

    editor.select(DocumentPosition::text("a", 0, 0), cell(1, 1));
    EXPECT_FALSE(editor.run<SetTableCellRangeAlignmentCommand>(QString("right")).summary.hasChanges)
        << "one end outside the table";
    // A range can be passed instead of using the editor's selection. Block 1 is a table, but its
    // id is "t", so a matching index alone does not make the range valid.
    const DocumentSelection stale{cell(0, 0, 0, 1, "other"), cell(0, 0, 0, 1, "other")};
    EXPECT_FALSE(editor.run<SetTableCellRangeAlignmentCommand>(QString("right"), stale).summary.hasChanges)
        << "a range naming another table id";
}

// Each command changes one property and carries over the rest of the cell, including what the
// other command set: clearing the background leaves the header flag on.
TEST(TableCellFormatting, HeaderAndBackgroundKeepEverythingElse) {
    CommandEditor editor = tableEditor();
    editor.select(cell(1, 1, 2));
    editor.run<SetTableCellBackgroundCommand>(1, 1, 1, qint64(0xFFFF0000));
    editor.run<SetTableCellHeaderCommand>(1, 1, 1, true);
    TableCellPtr changed = model(editor).cellAt(1, 1);
    EXPECT_TRUE(changed->isHeader());
    EXPECT_EQ(changed->backgroundColor(), qint64(0xFFFF0000));
    EXPECT_EQ(changed->id(), "t-r1-c1");
    EXPECT_EQ(changed->plainText(), "r1c1");
    EXPECT_EQ(editor.caret(), cell(1, 1, 2));
    editor.run<SetTableCellBackgroundCommand>(1, 1, 1, std::nullopt);
    EXPECT_FALSE(model(editor).cellAt(1, 1)->backgroundColor());
    EXPECT_TRUE(model(editor).cellAt(1, 1)->isHeader());
}

// The commands in the list run in order, and the result is one undo step described by the name
// given to the action.
TEST(TableActionCommand, AnActionOverManyCellsIsOneUndoStep) {
    CommandEditor editor = tableEditor();
    const DocumentPtr before = editor.document();
    std::vector<EditorCommandPtr> headers;
    for (int c = 0; c < 3; ++c)
        headers.push_back(std::make_shared<SetTableCellHeaderCommand>(1, 0, c, true));
    const ChangeSet change =
        editor.run<TableActionCommand>(QStringLiteral("setTableCellHeader"), std::move(headers));
    EXPECT_EQ(change.description, "setTableCellHeader");
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(model(editor).cellAt(0, c)->isHeader());
    EXPECT_FALSE(model(editor).cellAt(1, 0)->isHeader());

    // Deleting rows 2 and 1 from the last to the first, with the caret in row 2.
    editor.select(cell(2, 0, 1));
    // Each index applies to the table left by the command before it. Row 2 has to go first: once
    // row 1 is deleted, only rows 0 and 1 are left and index 2 would be refused.
    editor.run<TableActionCommand>(QStringLiteral("deleteTableRow"),
                                   std::vector<EditorCommandPtr>{std::make_shared<DeleteTableRowCommand>(1, 2),
                                                                 std::make_shared<DeleteTableRowCommand>(1, 1)});
    EXPECT_EQ(grid(editor), (std::vector<std::string>{"r0c0 r0c1 r0c2"}));
    // The caret goes from row 2 to row 1 with the first deletion and to row 0 with the second.
    EXPECT_EQ(editor.caret(), cell(0, 0, 1));
    // Five cell and row commands ran, but they came in two actions.
    EXPECT_EQ(undoSteps(editor), 2u);

    ASSERT_TRUE(editor.session.undo());
    ASSERT_TRUE(editor.session.undo());
    EXPECT_EQ(documentText(editor.document()), documentText(before));

    // The undos restored three rows, so row 7 does not exist. An action whose only command is
    // refused reports no change either.
    EXPECT_FALSE(editor.run<TableActionCommand>(QStringLiteral("deleteTableRow"),
                                                std::vector<EditorCommandPtr>{
                                                    std::make_shared<DeleteTableRowCommand>(1, 7)})
                     .summary.hasChanges);
}

// A range holds the table id, the block index, the first and last row, then the first and last
// column. The corners (2, 0) and (0, 1) become rows 0 to 2 and columns 0 to 1, whichever end comes
// first.
TEST(TableCellRange, SelectionsInsideOneTable) {
    EXPECT_EQ(TableCellRange::fromSelection(DocumentSelection::collapsed(cell(1, 2))),
              (TableCellRange{"t", 1, 1, 1, 2, 2}))
        << "a caret is a one-cell range";
    EXPECT_EQ(TableCellRange::fromSelection({cell(2, 0), cell(0, 1)}), (TableCellRange{"t", 1, 0, 2, 0, 1}));
    EXPECT_FALSE(TableCellRange::fromSelection({cell(0, 0, 0, 1, "t"), cell(0, 0, 0, 2, "u")}))
        << "cells of two tables";
    EXPECT_FALSE(TableCellRange::fromSelection({DocumentPosition::text("a", 0, 0), cell(0, 0)}));
    // The two ranges hold the same numbers with the columns swapped, so the hash must depend on
    // the order of its fields.
    EXPECT_NE(qHash(TableCellRange{"t", 1, 0, 2, 0, 1}), qHash(TableCellRange{"t", 1, 0, 2, 1, 0}));
}

// A negative row or column names no cell: every command over a cell range refuses it.
TEST(TableCellRange, NegativeIndexesAreRefused) {
    // In the last pair the rows are 2147483648 apart, one more than a 32-bit int can hold, so the
    // sign has to be checked before a range is measured.
    for (const auto &[from, to] : std::vector<std::pair<DocumentPosition, DocumentPosition>>{
             {cell(-1, 0), cell(1, 1)}, {cell(0, -3), cell(2, 2)}, {cell(1, 1), cell(-2147483647, -1)}}) {
        EXPECT_FALSE(TableCellRange::fromSelection({from, to}));
        CommandEditor editor = tableEditor();
        const DocumentPtr before = editor.document();
        editor.select(from, to);
        EXPECT_FALSE(editor.run<SetTableCellRangeAlignmentCommand>(QString("center")).summary.hasChanges);
        editor.run<DeleteSelectionCommand>();
        EXPECT_EQ(editor.document(), before);
        // These ranges are built by hand and do not pass through fromSelection, so
        // clearTableCellRange has to refuse a negative first row or column itself.
        EXPECT_FALSE(clearTableCellRange(editor.session, TableCellRange{"t", 1, -1, 1, 0, 1}).changed);
        EXPECT_FALSE(clearTableCellRange(editor.session, TableCellRange{"t", 1, 0, 1, -5, 1}).changed);
    }
}

// A position yields a text block only if its index names a table and the cell exists. Row 3 of
// three rows, the paragraph at block 0, a plain text position and block 9 all yield nothing.
TEST(TableCellEditing, TextBlockUnderAPosition) {
    CommandEditor editor = tableEditor();
    const auto &document = *editor.document();
    auto text = tableCellTextBlockForPosition(document, cell(2, 1, 0));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->plainText(), "r2c1");
    EXPECT_FALSE(tableCellTextBlockForPosition(document, cell(3, 0)));
    EXPECT_FALSE(tableCellTextBlockForPosition(document, cell(0, 0, 0, 0)));
    EXPECT_FALSE(tableCellTextBlockForPosition(document, DocumentPosition::text("a", 0, 0)));
    EXPECT_FALSE(tableCellTextBlockForPosition(document, cell(0, 0, 0, 9)));

    // A cell without blocks (the normaliser would give it a paragraph).
    TableModel bare;
    bare.rows = SharedList<TableRow>({TableRow({TableCellNode::create({"c"})})});
    // The document is created directly rather than through a CommandEditor, so the cell still has
    // no blocks when it is looked up.
    const DocumentPtr raw = RichTextDocument::create(1, BlockVector({TableBlockNode::create("e", bare)}));
    // A cell without blocks still gives a text block to work with, its id made from the cell's:
    // "c" gives "c-text".
    auto fallback = tableCellTextBlockForPosition(*raw, cell(0, 0, 0, 0, "e"));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->id(), "c-text");
}
