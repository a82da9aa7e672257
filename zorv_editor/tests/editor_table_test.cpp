// Tables on real block documents: insertion, covered cells, alignment, size changes, rows and
// columns, pasting into cells, deletion, Enter and formulas in cells.
#include "editor_fixture.h"

#include "zorv_editor/editor/crdt/ys_table.h"
#include "zorv_editor/editor/utils/counter_text_input_formatter.h"
#include "zorv_editor/editor/utils/table_utils.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_table_element.h"

#include <gtest/gtest.h>

namespace editortest {
namespace {

// A table of rows × cols text cells named "r,c" (or given texts), as stored JSON.
std::string tableJson(int rows, int cols, const std::string &alignments = "") {
    // The JSON is put together as plain text, so alignments must already be a valid JSON object
    // whose keys are column numbers as strings, such as {"2":"right"}. An empty string leaves the
    // key out altogether, which is how a table without alignments is stored.
    std::string json = R"({"type":"table","level":0,)";
    if (!alignments.empty())
        json += R"("alignments":)" + alignments + ",";
    json += R"("rows":[)";
    for (int r = 0; r < rows; ++r) {
        // The comma goes before each row except the first, so rows = 0 still gives a valid empty
        // array. The cells below follow the same pattern.
        json += r ? ",[" : "[";
        for (int c = 0; c < cols; ++c)
            json += (c ? "," : "") + std::string(R"({"type":"text","level":0,"text":")") + std::to_string(r) + "," +
                    std::to_string(c) + R"("})";
        json += "]";
    }
    return json + "]}";
}

// The paragraph "after" gives the document a second block. If the table turns into a text block,
// that paragraph keeps index 1, which the row and column tests use to tell replacement from
// removal.
std::string tableNote(int rows, int cols, const std::string &alignments = "") {
    return "[" + tableJson(rows, cols, alignments) + R"(,{"type":"text","level":0,"text":"after"}])";
}

// The cells' texts, row by row ("#img" for a picture cell).
std::vector<std::vector<std::string>> tableCells(EditorFixture &f, int index) {
    std::vector<std::vector<std::string>> out;
    // The rows are copied into a local, so the loop holds no reference into whatever blockJson
    // returned.
    const Json rows = f.blockJson(index)["rows"];
    for (const Json &row : rows) {
        std::vector<std::string> cells;
        for (const Json &cell : row)
            cells.push_back(cell.value("type", "") == "image" ? "#img" : cell.value("text", std::string()));
        out.push_back(cells);
    }
    // A cell contributes its own "text" value and nothing from "children", so styles and formulas
    // have to be checked on the JSON itself.
    return out;
}

Json tableAlignments(EditorFixture &f, int index) {
    const Json block = f.blockJson(index);
    // A block without the key reads as an empty object, so callers can compare without a special
    // case. The contains check has to come first, since a const Json must not be indexed with an
    // absent key. A test that cares whether the key exists has to ask the block itself.
    return block.contains("alignments") ? block["alignments"] : Json::object();
}

void tableCaret(EditorFixture &f, int index, int row, int col, int offset) {
    // This sets the cursor in the tree and does nothing else. A test that goes on to type has to
    // call applyCursorToEditor first, as the view test at the end does.
    f.tree().cursor = YsCursor::createTableCursor(f.tree(), index, row, col, offset);
}

// The caret's (row, col, offset), or all -1.
std::tuple<int, int, int> tableCaretAt(EditorFixture &f) {
    const auto &c = f.tree().cursor;
    // A missing cursor and a cursor in a block of another type both give -1 three times, so a
    // comparison fails with readable values instead of reading an empty optional.
    if (!c || c->blockType != BlockType::table)
        return {-1, -1, -1};
    return {c->getTableRowIndex().value_or(-1), c->getTableColIndex().value_or(-1), c->getTextOffset().value_or(-1)};
}

// The caret is left where it was. Tests can therefore put caret and selection in different cells
// and see which of the two an operation follows.
void tableSelect(EditorFixture &f, YsCursor start, YsCursor end) { f.tree().selection = YsSelection{std::move(start), std::move(end)}; }

std::vector<std::pair<int, int>> coveredCells(EditorFixture &f, int tableIndex) {
    std::vector<std::pair<int, int>> cells;
    YsTable table(f.tree(), f.map(tableIndex), tableIndex);
    // Cells are recorded in the order of the visit, so the expected lists fix that order too: row
    // by row, left to right. A cell visited twice would appear twice. Returning true for each cell
    // lets the visit run to its end.
    table.visitSelectCell(f.tree().getSelectBlockIndex(), tableIndex, [&](int r, int c) {
        cells.emplace_back(r, c);
        return true;
    });
    return cells;
}

using Cells = std::vector<std::pair<int, int>>;

TEST(EditorTable, InsertingATableReplacesAnEmptyTextBlockOrFollowsAFilledOne) {
    struct Case {
        const char *name;
        const char *stored;
        int tableIndex;
        int count;
    };
    // A count of 1 means the table took the place of the empty block at index 0. A count of 2
    // means the filled block stayed and the table went in behind it at index 1.
    const Case cases[] = {
        {"an empty paragraph", R"([{"type":"text","level":0,"text":""}])", 0, 1},
        {"an empty quote", R"([{"type":"quote","level":0,"text":""}])", 0, 1},
        {"an empty title", R"([{"type":"title","level":1,"text":""}])", 0, 1},
        {"a paragraph with text", R"([{"type":"text","level":0,"text":"keep"}])", 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(c.stored);
        // The caret is at offset 0 in all four cases, so what decides is whether the block has
        // text, not where the caret stands in it: "keep" is not split or pushed down.
        f.caret(0, 0);
        f.c().addTable(4, 3);
        // This is an ASSERT because the checks below index blocks by c.tableIndex, which has to
        // exist.
        ASSERT_EQ(f.count(), c.count);
        EXPECT_EQ(f.kind(c.tableIndex), QStringLiteral("table"));
        const auto cells = tableCells(f, c.tableIndex);
        ASSERT_EQ(cells.size(), 4u);
        for (const auto &row : cells)
            EXPECT_EQ(row, std::vector<std::string>(3, ""));
        const Json first = f.blockJson(c.tableIndex)["rows"][0][0];
        // Comparing the whole object also shows that a new cell carries no keys beyond these
        // three.
        EXPECT_EQ(first, (Json{{"level", 0}, {"type", "text"}, {"text", ""}}));
        EXPECT_FALSE(f.blockJson(c.tableIndex).contains("alignments"));
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(0, 0, 0));
        EXPECT_EQ(f.docCaret().first, c.tableIndex);
        if (c.count == 2) {
            EXPECT_EQ(f.text(0), QStringLiteral("keep"));
        }
        // One undo step takes it out again.
        f.c().undo();
        // The expected kind is derived from the stored JSON: a quote comes back as a quote and a
        // title as a title, not as a plain paragraph.
        EXPECT_EQ(f.kind(0), QString::fromLatin1(c.stored).contains(QLatin1String("quote")) ? QStringLiteral("quote")
                             : QString::fromLatin1(c.stored).contains(QLatin1String("title"))  ? QStringLiteral("title")
                                                                                                : QStringLiteral("text"));
    }
}

TEST(EditorTable, TablesBeyondTheDialogsMaximaAreRefused) {
    EditorFixture f(R"([{"type":"text","level":0,"text":""}])");
    f.caret(0, 0);
    const std::string before = f.stored();
    // The pairs are rows, then columns. 1001 and 201 are each one above the largest accepted
    // value, and 0 is one below the smallest. The last pair breaks both limits at once.
    for (const auto &[rows, cols] : std::vector<std::pair<int, int>>{{0, 3}, {4, 0}, {1001, 3}, {4, 201}, {9999, 999}}) {
        f.c().addTable(rows, cols);
        EXPECT_EQ(f.stored(), before) << rows << " x " << cols;
    }
    // The refused calls left the paragraph empty and the caret in it, so this table replaces block
    // 0. It has exactly 200 columns, which shows that the maximum itself is allowed.
    f.c().addTable(2, 200);
    EXPECT_EQ(tableCells(f, 0).front().size(), 200u);
}

TEST(EditorTable, TheDialogsFieldsKeepDigitsUpToTheirMaxima) {
    const CounterTextInputFormatter columns(1, 200);
    const CounterTextInputFormatter rows(1, 1000);
    // Both values get a collapsed caret at the end of their text, as if the user had just typed or
    // deleted there. The two numbers in a FormattedValue are the start and end of its selection.
    auto edit = [](const CounterTextInputFormatter &f, const QString &from, const QString &to) {
        return f.formatEditUpdate(FormattedValue{from, int(from.size()), int(from.size())}, FormattedValue{to, int(to.size()), int(to.size())});
    };
    struct Case {
        const char *name;
        // The cases hold references to the two formatters above, which must therefore outlive the
        // array.
        const CounterTextInputFormatter &formatter;
        QString from;
        QString to;
        FormattedValue result;
    };
    // An edit that is not accepted gives back the old text with its caret. Going from "20" to
    // "201" with a maximum of 200 yields {"20", 2, 2}, while "200" passes. Emptying the field
    // yields "1" with the range 0 to 1 selected, so the next digit typed replaces it.
    const Case cases[] = {
        {"zero stays", rows, QStringLiteral(""), QStringLiteral("0"), {QStringLiteral("0"), 1, 1}},
        {"leading zeros go", rows, QStringLiteral("00"), QStringLiteral("007"), {QStringLiteral("7"), 1, 1}},
        {"emptied: 1 selected", columns, QStringLiteral("3"), QStringLiteral(""), {QStringLiteral("1"), 0, 1}},
        {"a fifth row digit", rows, QStringLiteral("1000"), QStringLiteral("10001"), {QStringLiteral("1000"), 4, 4}},
        {"a fourth column digit", columns, QStringLiteral("200"), QStringLiteral("2000"), {QStringLiteral("200"), 3, 3}},
        {"letters", columns, QStringLiteral("3"), QStringLiteral("3a"), {QStringLiteral("3"), 1, 1}},
        {"columns above 200", columns, QStringLiteral("20"), QStringLiteral("201"), {QStringLiteral("20"), 2, 2}},
        {"999 columns", columns, QStringLiteral("99"), QStringLiteral("999"), {QStringLiteral("99"), 2, 2}},
        {"rows above 1000", rows, QStringLiteral("999"), QStringLiteral("9999"), {QStringLiteral("999"), 3, 3}},
        {"200 columns", columns, QStringLiteral("20"), QStringLiteral("200"), {QStringLiteral("200"), 3, 3}},
        {"1000 rows", rows, QStringLiteral("100"), QStringLiteral("1000"), {QStringLiteral("1000"), 4, 4}},
        {"a shorter text", rows, QStringLiteral("123"), QStringLiteral("12"), {QStringLiteral("12"), 2, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(edit(c.formatter, c.from, c.to), c.result);
    }
    // Confirmed texts: whole numbers from 1 to the maxima only.
    EXPECT_EQ(TableUtils::parseTableSize(QStringLiteral("3"), QStringLiteral("4")), std::make_optional(std::make_pair(4, 3)));
    // The column text comes first, but the result has rows first: "3" and "4" gave (4, 3) above. A
    // zero may stand in the field while typing, as the first formatter case shows, yet it is
    // refused here.
    EXPECT_EQ(TableUtils::parseTableSize(QStringLiteral("0"), QStringLiteral("4")), std::nullopt);
    EXPECT_EQ(TableUtils::parseTableSize(QStringLiteral("3"), QStringLiteral("x")), std::nullopt);
    // 201 is over the limit as a column count, though it would be fine as a row count, so swapped
    // arguments would show up here.
    EXPECT_EQ(TableUtils::parseTableSize(QStringLiteral("201"), QStringLiteral("4")), std::nullopt);
    EXPECT_EQ(TableUtils::parseTableSize(QStringLiteral("999"), QStringLiteral("9999")), std::nullopt);
    // Both maxima are inclusive: 200 columns and 1000 rows parse to (1000, 200).
    EXPECT_EQ(TableUtils::parseTableSize(QStringLiteral("200"), QStringLiteral("1000")), std::make_optional(std::make_pair(1000, 200)));
}

TEST(EditorTable, CoveredCellsOfBothSelectionShapesAndAcrossBlocks) {
    // Block indices are 0 for "before", 1 for the 3 × 3 table, 2 for "after" and 3 for the 2 × 2
    // table. The cursors and the table numbers in the cases rely on them.
    const std::string note = R"([{"type":"text","level":0,"text":"before"},)" + tableJson(3, 3) +
                             R"(,{"type":"text","level":0,"text":"after"},)" + tableJson(2, 2) + "]";
    EditorFixture f(note);
    YsTree &t = f.tree();
    struct Case {
        const char *name;
        YsCursor start;
        YsCursor end;
        int table;
        Cells cells;
    };
    // If the end column lies right of the start column, the selection is a rectangle: (0,1) to
    // (2,2) covers columns 1 and 2 in three rows, six cells. If the end column lies left of it,
    // cells are taken in reading order: (0,2) to (2,0) covers the end of row 0, all of row 1 and
    // the start of row 2, five cells. An end outside the table counts as the table's first or last
    // cell, again in reading order.
    const Case cases[] = {
        {"a rectangle", YsCursor::createTableCursor(t, 1, 0, 1, 0), YsCursor::createTableCursor(t, 1, 2, 2, 1), 1,
         {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}}},
        {"columns falling", YsCursor::createTableCursor(t, 1, 0, 2, 0), YsCursor::createTableCursor(t, 1, 2, 0, 1), 1,
         {{0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}}},
        {"into the table", YsCursor::createTextCursor(t, 0, 2), YsCursor::createTableCursor(t, 1, 1, 1, 1), 1,
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}},
        {"out of the table", YsCursor::createTableCursor(t, 1, 1, 1, 0), YsCursor::createTextCursor(t, 2, 2), 1,
         {{1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"over the table", YsCursor::createTextCursor(t, 0, 2), YsCursor::createTextCursor(t, 2, 2), 1,
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"into a later table", YsCursor::createTextCursor(t, 0, 1), YsCursor::createTableCursor(t, 3, 0, 1, 0), 3, {{0, 0}, {0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tableSelect(f, c.start, c.end);
        EXPECT_EQ(coveredCells(f, c.table), c.cells);
    }
    // Without a selection: the caret's cell.
    t.selection.reset();
    tableCaret(f, 1, 2, 1, 0);
    EXPECT_EQ(coveredCells(f, 1), (Cells{{2, 1}}));
    // A caret alone still gives a range, that of the single cell it stands in.
    EXPECT_EQ(t.getSelectTableIndex(), (SelectTableIndex{1, 2, 1, 2}));
    // A selection leaving the table has no cell range.
    tableSelect(f, YsCursor::createTableCursor(t, 1, 0, 0, 0), YsCursor::createTextCursor(t, 2, 1));
    // The "out of the table" case above shows that such a selection does cover cells. Code that
    // asks for an index range must therefore handle nullopt even when cells are selected.
    EXPECT_EQ(t.getSelectTableIndex(), std::nullopt);
}

TEST(EditorTable, AlignmentGoesToTheColumnsTheCoveredCellsSpan) {
    EditorFixture f(tableNote(3, 3));
    // There is no selection yet, so the caret's column 2 is the one that gets the alignment. Its
    // row plays no part in the stored key.
    tableCaret(f, 0, 1, 2, 0);
    f.c().setTableAlignment(*f.c().blockManager.blocks[0], QStringLiteral("center"));
    EXPECT_EQ(tableAlignments(f, 0), (Json{{"2", "center"}}));
    // The selection runs from column 0 to column 2, so three keys are written, and the "center" of
    // column 2 from the first step is overwritten.
    tableSelect(f, YsCursor::createTableCursor(f.tree(), 0, 0, 0, 0), YsCursor::createTableCursor(f.tree(), 0, 1, 2, 1));
    f.c().setTableAlignment(*f.c().blockManager.blocks[0], QStringLiteral("right"));
    EXPECT_EQ(tableAlignments(f, 0), (Json{{"2", "right"}, {"0", "right"}, {"1", "right"}}));
}

TEST(EditorTable, SizeChangesAddAndRemoveAtTheEndAndClearCaretAndSelectionInRemovedCells) {
    {
        SCOPED_TRACE("shrinking with the caret in a removed row");
        EditorFixture f(tableNote(4, 3));
        tableCaret(f, 0, 3, 1, 0);
        tableSelect(f, YsCursor::createTableCursor(f.tree(), 0, 3, 0, 0), YsCursor::createTableCursor(f.tree(), 0, 3, 2, 1));
        // The arguments are the block, the new row count and the new column count. Rows 2 and 3
        // go, and with them the caret in row 3 and both ends of the selection.
        f.c().adjustTable(*f.c().blockManager.blocks[0], 2, 3);
        EXPECT_EQ(tableCells(f, 0), (std::vector<std::vector<std::string>>{{"0,0", "0,1", "0,2"}, {"1,0", "1,1", "1,2"}}));
        EXPECT_FALSE(f.tree().cursor);
        EXPECT_FALSE(f.tree().selection);
    }
    {
        SCOPED_TRACE("shrinking with the caret in a kept row");
        EditorFixture f(tableNote(4, 3, R"({"2":"right"})"));
        tableCaret(f, 0, 1, 2, 1);
        // The caret's row 1 survives, but its column 2 does not. Losing either one is enough to
        // clear the caret.
        f.c().adjustTable(*f.c().blockManager.blocks[0], 4, 2);
        EXPECT_EQ(tableCells(f, 0)[1], (std::vector<std::string>{"1,0", "1,1"}));
        // The caret's column went: it is cleared; the stale alignment stays.
        EXPECT_FALSE(f.tree().cursor);
        EXPECT_EQ(tableAlignments(f, 0), (Json{{"2", "right"}}));
        tableCaret(f, 0, 1, 0, 1);
        // Cell (1, 0) lies inside the new 2 × 2 size, so the caret keeps its cell and also its
        // offset of 1.
        f.c().adjustTable(*f.c().blockManager.blocks[0], 2, 2);
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(1, 0, 1));
    }
    {
        SCOPED_TRACE("growing");
        EditorFixture f(tableNote(2, 2, R"({"1":"center"})"));
        // Growing from 2 × 2 to 3 × 4 puts the empty cells to the right and below. Existing
        // columns keep their numbers, so the alignment of column 1 needs no change.
        f.c().adjustTable(*f.c().blockManager.blocks[0], 3, 4);
        EXPECT_EQ(tableCells(f, 0), (std::vector<std::vector<std::string>>{
                                        {"0,0", "0,1", "", ""}, {"1,0", "1,1", "", ""}, {"", "", "", ""}}));
        EXPECT_EQ(tableAlignments(f, 0), (Json{{"1", "center"}}));
    }
    {
        SCOPED_TRACE("to nothing");
        EditorFixture f(tableNote(2, 2));
        // A size of zero does not leave an empty table behind: an empty text block takes its
        // place, with the caret at its start.
        f.c().adjustTable(*f.c().blockManager.blocks[0], 0, 2);
        EXPECT_EQ(f.kind(0), QStringLiteral("text"));
        EXPECT_EQ(f.text(0), QString());
        EXPECT_EQ(f.docCaret(), std::make_pair(0, 0));
    }
}

TEST(EditorTable, RowsAndColumnsAtTheCaret) {
    using Rows = std::vector<std::vector<std::string>>;
    {
        SCOPED_TRACE("a column to the right");
        EditorFixture f(tableNote(4, 3));
        tableCaret(f, 0, 2, 0, 1);
        // The new column gets index 1, behind the caret's column 0, so the caret stays in "2,0"
        // with its offset.
        f.c().addTableColOnNext();
        EXPECT_EQ(tableCells(f, 0)[2], (std::vector<std::string>{"2,0", "", "2,1", "2,2"}));
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(2, 0, 1));
    }
    {
        SCOPED_TRACE("a column to the left");
        EditorFixture f(tableNote(4, 3));
        tableCaret(f, 0, 2, 0, 1);
        // The new column takes index 0 and the caret keeps its row and column numbers, which now
        // name the new empty cell. The offset has to drop from 1 to 0, because that cell has no
        // text.
        f.c().addTableColOnPrevious();
        EXPECT_EQ(tableCells(f, 0)[2], (std::vector<std::string>{"", "2,0", "2,1", "2,2"}));
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(2, 0, 0));
    }
    {
        SCOPED_TRACE("a row below the last and above the first");
        EditorFixture f(tableNote(2, 2));
        tableCaret(f, 0, 1, 1, 2);
        f.c().addTableRowOnNext();
        EXPECT_EQ(tableCells(f, 0), (Rows{{"0,0", "0,1"}, {"1,0", "1,1"}, {"", ""}}));
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(1, 1, 2));
        tableCaret(f, 0, 0, 1, 2);
        // This is the same rule for rows: the caret stays at row 0, now the inserted row, and its
        // offset goes from 2 to 0.
        f.c().addTableRowOnPrevious();
        EXPECT_EQ(tableCells(f, 0), (Rows{{"", ""}, {"0,0", "0,1"}, {"1,0", "1,1"}, {"", ""}}));
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(0, 1, 0));
    }
    {
        SCOPED_TRACE("deleting a range of rows");
        EditorFixture f(tableNote(4, 2));
        tableCaret(f, 0, 3, 1, 1);
        // The selection covers rows 1 and 2 while the caret is in row 3. The selection decides
        // which rows are deleted.
        tableSelect(f, YsCursor::createTableCursor(f.tree(), 0, 1, 0, 0), YsCursor::createTableCursor(f.tree(), 0, 2, 1, 1));
        f.c().deleteTableRow();
        EXPECT_EQ(tableCells(f, 0), (Rows{{"0,0", "0,1"}, {"3,0", "3,1"}}));
        // The caret's old row (3) is past the end: the last row, offset 0.
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(1, 1, 0));
    }
    {
        SCOPED_TRACE("the one row and the one column");
        EditorFixture rowOnly(tableNote(1, 3));
        tableCaret(rowOnly, 0, 0, 1, 0);
        // A table cannot be left without rows, so deleting its one row turns it into a text block.
        // The same holds for its one column below.
        rowOnly.c().deleteTableRow();
        EXPECT_EQ(rowOnly.kind(0), QStringLiteral("text"));
        EXPECT_EQ(rowOnly.docCaret(), std::make_pair(0, 0));
        EditorFixture colOnly(tableNote(3, 1));
        tableCaret(colOnly, 0, 1, 0, 0);
        colOnly.c().deleteTableCol();
        EXPECT_EQ(colOnly.kind(0), QStringLiteral("text"));
        EXPECT_EQ(colOnly.text(1), QStringLiteral("after"));
    }
    {
        SCOPED_TRACE("every row or every column selected removes the table");
        EditorFixture rows(tableNote(3, 2));
        tableCaret(rows, 0, 0, 0, 0);
        // The selection touches column 0 alone, but it spans rows 0 to 2. For deleting rows the
        // row span counts, so this is the whole table.
        tableSelect(rows, YsCursor::createTableCursor(rows.tree(), 0, 0, 0, 0), YsCursor::createTableCursor(rows.tree(), 0, 2, 0, 1));
        rows.c().deleteTableRow();
        EXPECT_EQ(rows.kind(0), QStringLiteral("text"));
        EXPECT_EQ(rows.docCaret(), std::make_pair(0, 0));
        EditorFixture cols(tableNote(2, 3));
        tableCaret(cols, 0, 0, 0, 0);
        tableSelect(cols, YsCursor::createTableCursor(cols.tree(), 0, 0, 0, 0), YsCursor::createTableCursor(cols.tree(), 0, 1, 2, 1));
        cols.c().deleteTableCol();
        EXPECT_EQ(cols.kind(0), QStringLiteral("text"));
    }
}

TEST(EditorTable, AlignmentsMoveWithTheirColumns) {
    struct Case {
        const char *name;
        int col;
        bool add;
        Json alignments;
    };
    // Each case starts from "left" on column 0 and "right" on column 2. A column inserted at 1
    // pushes "right" from 2 to 3, deleting column 1 pulls it from 2 to 1, and deleting column 2
    // drops its entry. Column 0 lies before every change and keeps its key.
    const Case cases[] = {
        {"a column left of 1", 1, true, Json{{"0", "left"}, {"3", "right"}}},
        {"deleting column 1", 1, false, Json{{"0", "left"}, {"1", "right"}}},
        {"deleting column 2", 2, false, Json{{"0", "left"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(tableNote(2, 4, R"({"0":"left","2":"right"})"));
        tableCaret(f, 0, 0, c.col, 0);
        if (c.add)
            f.c().addTableColOnPrevious();
        else
            f.c().deleteTableCol();
        EXPECT_EQ(tableAlignments(f, 0), c.alignments);
    }
}

TEST(EditorTable, PastingIntoCells) {
    using Rows = std::vector<std::vector<std::string>>;
    // The blocks are created with a pointer to this fixture's controller, so they belong with the
    // fixture that was passed in.
    auto paragraphs = [](EditorFixture &f, std::initializer_list<const char *> texts) {
        BlockList blocks;
        for (const char *text : texts)
            blocks.push_back(std::make_shared<TextBlock>(&f.c(), ZovTextElement(QString::fromUtf8(text))));
        return blocks;
    };
    {
        SCOPED_TRACE("two paragraphs down a column");
        EditorFixture f(tableNote(2, 2));
        tableCaret(f, 0, 0, 1, 0);
        // Several paragraphs go one per row, starting at the caret's cell, and replace what was
        // there: "A" takes (0, 1) and "B" takes (1, 1). The caret ends at the start of the first
        // filled cell.
        f.c().insertContent(paragraphs(f, {"A", "B"}));
        EXPECT_EQ(tableCells(f, 0), (Rows{{"0,0", "A"}, {"1,0", "B"}}));
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(0, 1, 0));
    }
    {
        SCOPED_TRACE("three paragraphs add a row");
        EditorFixture f(tableNote(2, 2));
        tableCaret(f, 0, 0, 1, 0);
        f.c().insertContent(paragraphs(f, {"A", "B", "C"}));
        EXPECT_EQ(tableCells(f, 0), (Rows{{"0,0", "A"}, {"1,0", "B"}, {"", "C"}}));
    }
    {
        SCOPED_TRACE("new rows are as wide as the table");
        EditorFixture f(tableNote(2, 3));
        tableCaret(f, 0, 1, 0, 0);
        // "A" lands in row 1, the last one, so "B" and "C" need two new rows. Those rows get three
        // cells each, which keeps the table rectangular.
        f.c().insertContent(paragraphs(f, {"A", "B", "C"}));
        EXPECT_EQ(tableCells(f, 0), (Rows{{"0,0", "0,1", "0,2"}, {"A", "1,1", "1,2"}, {"B", "", ""}, {"C", "", ""}}));
    }
    {
        SCOPED_TRACE("a table widens the table");
        EditorFixture f(tableNote(2, 2));
        tableCaret(f, 0, 0, 1, 0);
        const auto pasted = ZovElement::parseJson(Json::parse(tableJson(2, 2)));
        // The pasted cell (r, c) lands at (r, 1 + c), because the caret is in column 1. Two pasted
        // columns therefore need columns 1 and 2, and the table grows from two columns to three.
        // The block gets a clone, so pasted keeps its own element.
        f.c().insertContent({createZorvBlock(&f.c(), pasted->clone())});
        EXPECT_EQ(tableCells(f, 0), (Rows{{"0,0", "0,0", "0,1"}, {"1,0", "1,0", "1,1"}}));
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(0, 1, 0));
    }
    {
        SCOPED_TRACE("one paragraph into a text cell and into a picture cell");
        EditorFixture f(R"([{"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"xy"},)"
                        R"({"type":"image","level":0,"id":"p","file":"","width":10,"height":10}]]}])");
        tableCaret(f, 0, 0, 0, 1);
        // A single paragraph is merged into the text at the caret instead of replacing the cell:
        // "x" + "ab" + "y", with the caret at 1 + 2 = 3.
        f.c().insertContent(paragraphs(f, {"ab"}));
        EXPECT_EQ(tableCells(f, 0)[0][0], "xaby");
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(0, 0, 3));
        tableCaret(f, 0, 0, 1, 0);
        // A picture cell has no text to merge with, so the paragraph takes the place of the
        // picture.
        f.c().insertContent(paragraphs(f, {"cd"}));
        EXPECT_EQ(tableCells(f, 0)[0][1], "cd");
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(0, 1, 1));
        // A picture goes into the caret's cell in place of its content.
        tableCaret(f, 0, 0, 0, 0);
        f.c().insertContent({createZorvBlock(&f.c(), std::make_unique<ZovImageElement>(QStringLiteral("q"), QString(), 5, 5))});
        EXPECT_EQ(tableCells(f, 0)[0][0], "#img");
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(0, 0, 1));
    }
}

TEST(EditorTable, DeletingInsideATable) {
    using Rows = std::vector<std::vector<std::string>>;
    {
        SCOPED_TRACE("a selection over four cells");
        EditorFixture f(R"([{"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"abc"},{"type":"text","level":0,"text":"def"}],)"
                        R"([{"type":"text","level":0,"text":"ghi"},{"type":"text","level":0,"text":"jkl"}]]}])");
        // The text before the start offset and after the end offset survives: "abc" keeps "ab" and
        // "jkl" keeps "kl". The two cells between are emptied but not removed, so the table keeps
        // its shape.
        tableSelect(f, YsCursor::createTableCursor(f.tree(), 0, 0, 0, 2), YsCursor::createTableCursor(f.tree(), 0, 1, 1, 1));
        f.c().deleteSelectRange();
        EXPECT_EQ(tableCells(f, 0), (Rows{{"ab", ""}, {"", "kl"}}));
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(0, 0, 2));
    }
    {
        SCOPED_TRACE("Backspace, Delete and Enter");
        EditorFixture f(R"([{"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"ab😀"},)"
                        R"({"type":"image","level":0,"id":"p","file":"","width":10,"height":10}]]}])");
        const std::string before = f.stored();
        tableCaret(f, 0, 0, 0, 0);
        f.c().deleteCursor(true);
        EXPECT_EQ(f.stored(), before) << "Backspace at a cell's start joins nothing";
        // Offsets count UTF-16 units. "ab😀" is four units long, so 4 is its end, and removing the
        // emoji takes the caret back by two.
        tableCaret(f, 0, 0, 0, 4);
        f.c().deleteCursor(true);
        EXPECT_EQ(tableCells(f, 0)[0][0], "ab") << "a surrogate pair goes whole";
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(0, 0, 2));
        // The caret is now at the end of "ab". Delete must not pull in the next cell, just as
        // Backspace joins nothing at a cell's start.
        f.c().deleteCursor(false);
        EXPECT_EQ(tableCells(f, 0)[0][0], "ab") << "Delete at the cell's end";
        tableCaret(f, 0, 0, 0, 1);
        // Enter puts a line break into the cell's text. It neither splits the cell nor adds a row,
        // hence the row count checked below.
        f.c().enter();
        EXPECT_EQ(tableCells(f, 0)[0][0], "a\nb");
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(0, 0, 2));
        EXPECT_EQ(tableCells(f, 0).size(), 1u);
        tableCaret(f, 0, 0, 1, 1);
        f.c().enter();
        EXPECT_EQ(tableCells(f, 0)[0][1], "#img");
        // Deleting a picture leaves an empty text cell, so the caret falls back from offset 1 to
        // 0.
        f.c().deleteCursor(false);
        EXPECT_EQ(tableCells(f, 0)[0][1], "");
        EXPECT_EQ(tableCaretAt(f), std::make_tuple(0, 1, 0));
    }
}

TEST(EditorTable, AFormulaInACellAndAnInsertedRow) {
    EditorFixture f(R"([{"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"x","children":[)"
                    R"({"type":"text","level":0,"itemType":"formula","text":"a+b"}]},{"type":"text","level":0,"text":"y"}]]}])");
    f.tree().updateTableCellFormula(0, 0, 0, 1, QStringLiteral("c^2"));
    const Json stored = Json::parse(f.stored());
    const Json cell = stored[0]["rows"][0][0];
    // This has to be an ASSERT, since the next line reads the children. The stored JSON is printed
    // on failure to show what was written instead.
    ASSERT_TRUE(cell.contains("children")) << stored.dump();
    // Taking the last child makes the check independent of how many text pieces are stored before
    // the formula.
    const Json formula = cell["children"].back();
    EXPECT_EQ(formula.value("text", ""), "c^2") << stored.dump();
    EXPECT_EQ(formula.value("itemType", ""), "formula");
    // No caret is set in this test: the row's place comes from the argument. Index 1 is just past
    // the single existing row, so the new row is appended, with two cells like the first.
    f.c().insertRow(*f.c().blockManager.blocks[0], 1);
    EXPECT_EQ(tableCells(f, 0).size(), 2u);
    EXPECT_EQ(tableCells(f, 0)[1], (std::vector<std::string>{"", ""}));
}

// A change inside one cell takes only that cell again into the table's view; the view then
// holds what a whole rebuild from the document gives, after every kind of change.
TEST(EditorTable, TheTablesViewFollowsEveryChangeOfTheDocument) {
    EditorFixture f(tableNote(3, 3));
    auto expectViewMatchesDocument = [&](const char *what) {
        SCOPED_TRACE(what);
        // A failed ASSERT leaves this lambda but not the test, so the later steps still run and
        // report under their own names.
        const auto rebuilt = createZovElementFromYMap(*f.map(0));
        ASSERT_TRUE(rebuilt);
        // The block is looked up anew at each call, so the comparison does not hold on to an
        // object that a change may have replaced.
        EXPECT_EQ(f.c().blockManager.blocks[0]->element().toJson(), rebuilt->toJson());
    };
    tableCaret(f, 0, 1, 1, 1);
    // Typing goes through the editor, so the cursor set in the tree has to be passed on to it
    // first.
    f.c().ysTree().applyCursorToEditor();
    f.type(QStringLiteral("字😀"));
    EXPECT_EQ(tableCells(f, 0)[1][1], "1字😀,1");
    expectViewMatchesDocument("typed into one cell");
    tableSelect(f, YsCursor::createTableCursor(f.tree(), 0, 1, 1, 0), YsCursor::createTableCursor(f.tree(), 0, 1, 1, 2));
    f.c().setBold(true);
    expectViewMatchesDocument("a style inside one cell");
    // The range starts after the first character of (0, 0) and ends after the first one of (2, 2).
    // It covers all nine cells, the two outer ones in part.
    tableSelect(f, YsCursor::createTableCursor(f.tree(), 0, 0, 0, 1), YsCursor::createTableCursor(f.tree(), 0, 2, 2, 1));
    f.c().setBold(true);
    expectViewMatchesDocument("a style over several cells");
    // The range from the style step is still set. Without it, the caret alone says where the
    // paragraphs go.
    f.tree().selection.reset();
    tableCaret(f, 0, 0, 2, 0);
    BlockList two;
    two.push_back(std::make_shared<TextBlock>(&f.c(), ZovTextElement(QStringLiteral("A"))));
    two.push_back(std::make_shared<TextBlock>(&f.c(), ZovTextElement(QStringLiteral("B"))));
    f.c().insertContent(std::move(two));
    expectViewMatchesDocument("paragraphs pasted down a column");
    tableCaret(f, 0, 1, 0, 0);
    f.c().addTableRowOnNext();
    expectViewMatchesDocument("a row added");
    // The caret is set again before each table command, so the step does not depend on where the
    // previous one left it.
    tableCaret(f, 0, 1, 0, 0);
    f.c().deleteTableCol();
    expectViewMatchesDocument("a column deleted");
    tableCaret(f, 0, 0, 0, 0);
    f.c().insertContent({createZorvBlock(&f.c(), std::make_unique<ZovImageElement>(QStringLiteral("q"), QString(), 5, 5))});
    expectViewMatchesDocument("a picture in place of a cell's text");
    // The view is compared after every undo step, not just at the end, so a step that leaves it
    // out of date is caught even if a later one would hide it.
    while (f.c().canUndo()) {
        f.c().undo();
        expectViewMatchesDocument("undone");
    }
    using Rows = std::vector<std::vector<std::string>>;
    // With all steps undone, the nine texts are those that tableNote(3, 3) created.
    EXPECT_EQ(tableCells(f, 0), (Rows{{"0,0", "0,1", "0,2"}, {"1,0", "1,1", "1,2"}, {"2,0", "2,1", "2,2"}}));
}

} // namespace
} // namespace editortest
