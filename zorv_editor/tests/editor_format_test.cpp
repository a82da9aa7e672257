// Styles, block attributes, indentation and the Markdown typing shortcuts.
#include "editor_fixture.h"

#include "zorv_editor/editor/block/table_block.h"
#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/crdt/ys_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace editortest;

namespace {

// Only the second and third blocks start as bullets, so a range over the three is mixed and a
// toggle has something to switch on.
const std::string kStyledThree = R"([{"type":"text","level":0,"text":"alpha"},{"type":"text","level":0,"itemType":"li","text":"beta"},{"type":"text","level":0,"itemType":"li","text":"gamma"}])";

// Sends one input event per QChar with a frame run after it, so a shortcut sees the text grow as
// it does at a keyboard. A character outside the BMP would arrive as two halves, so the strings
// passed here stay within it.
void typeChars(EditorFixture &f, const QString &text) {
    for (const QChar c : text)
        f.type(QString(c));
}

} // namespace

TEST(EditorStyle, BoldFormatsOnlyTheSelectedParts) {
    EditorFixture f(kStyledThree);
    // From offset 2 of "alpha" to offset 2 of "beta": "pha" and "be" are covered, so each text
    // must split into two runs exactly there.
    f.select(0, 2, 1, 2);
    f.c().setBold(true);
    EXPECT_EQ(f.delta(0), Json::parse(R"([{"insert":"al"},{"insert":"pha","attributes":{"bold":true}}])"));
    EXPECT_EQ(f.delta(1), Json::parse(R"([{"insert":"be","attributes":{"bold":true}},{"insert":"ta"}])"));
    // One undo merges block 0 back into a single run without an attributes key.
    f.c().undo();
    EXPECT_EQ(f.delta(0), Json::parse(R"([{"insert":"alpha"}])"));
}

TEST(EditorStyle, WithoutASelectionNothingIsStyled) {
    EditorFixture f(kStyledThree);
    f.caret(0, 2);
    // With a bare caret there is no range to format, and the text must stay one plain run.
    f.c().setItalic(true);
    EXPECT_EQ(f.delta(0), Json::parse(R"([{"insert":"alpha"}])"));
}

TEST(EditorStyle, ClearStyleKeepsLinksAndTheLastPaletteEntryRemovesTheColour) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"ab","bold":true,"color":4294901760,"url":"https://x.example"}])");
    f.select(0, 0, 0, 2);
    // Bold and colour go while the url stays. The selection survives the call, so the two colour
    // calls below work on the same two characters.
    f.c().clearStyle();
    EXPECT_EQ(f.delta(0), Json::parse(R"([{"insert":"ab","attributes":{"url":"https://x.example"}}])"));
    f.c().setTextColor(3);
    EXPECT_TRUE(f.delta(0)[0]["attributes"].contains("color"));
    // The argument is a palette index, not a colour: 3 stores a color attribute, while 62 takes
    // the attribute away instead of storing one.
    f.c().setTextColor(62);
    EXPECT_FALSE(f.delta(0)[0]["attributes"].contains("color"));
}

TEST(EditorStyle, BlockAttributeTogglesOverARange) {
    EditorFixture f(kStyledThree);
    f.select(0, 1, 2, 1);
    // Block 0 has no itemType yet, so the mixed range is switched on as a whole instead of each
    // block being flipped by itself.
    f.c().setItemType(QStringLiteral("li"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.map(i)->get(QStringLiteral("itemType")).toString(), QStringLiteral("li"));
    // Now that the three blocks are bullets, the same call switches them off. Off is stored as the
    // value "text"; the key is not removed.
    f.c().setItemType(QStringLiteral("li"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.map(i)->get(QStringLiteral("itemType")).toString(), QStringLiteral("text"));

    EditorFixture g(R"([{"type":"text","level":2,"text":"h"},{"type":"text","level":0,"text":"b"},)"
                    R"({"type":"image","level":0,"id":"i","file":"","width":2,"height":2,"showWidth":null,"showHeight":null}])");
    // The range ends behind the image, so block 2 is covered by the calls below even where they
    // must pass it over.
    g.select(0, 0, 2, 1);
    // Levels 2 and 0 are mixed, so both paragraphs become 2. The image keeps level 0.
    g.c().setTextLevel(2);
    EXPECT_EQ(g.map(0)->get(QStringLiteral("level")).toInt(), 2);
    EXPECT_EQ(g.map(1)->get(QStringLiteral("level")).toInt(), 2);
    EXPECT_EQ(g.map(2)->get(QStringLiteral("level")).toInt(), 0);
    // Both paragraphs are at level 2 now, which resets them to 0. The image's own level 0 must not
    // make the range count as mixed, or this call would set 2 again.
    g.c().setTextLevel(2);
    EXPECT_EQ(g.map(0)->get(QStringLiteral("level")).toInt(), 0);
    // Alignment, unlike the heading level, does apply to an image.
    g.c().setAlignment(QStringLiteral("center"));
    EXPECT_EQ(g.map(2)->get(QStringLiteral("alignment")).toString(), QStringLiteral("center"));
    // Bold belongs to runs of text, so the image's map must not gain a bold key.
    g.c().setBold(true);
    EXPECT_FALSE(g.map(2)->containsKey(QStringLiteral("bold")));
}

TEST(EditorStyle, QuoteTogglesAQuoteAndATitle) {
    EditorFixture f(R"([{"type":"quote","level":0,"text":"q"},{"type":"title","level":1,"text":"t"}])");
    f.select(0, 0, 1, 1);
    // A quote and a title are mixed, so the title becomes a quote and the existing quote stays
    // one.
    f.c().changeTextToQuote();
    EXPECT_EQ(f.kind(0), QStringLiteral("quote"));
    EXPECT_EQ(f.kind(1), QStringLiteral("quote"));
    // With two quotes the call turns both into plain text. Block 1 does not go back to being a
    // title.
    f.c().changeTextToQuote();
    EXPECT_EQ(f.kind(0), QStringLiteral("text"));
    EXPECT_EQ(f.kind(1), QStringLiteral("text"));
}

TEST(EditorStyle, DividerFormulaAndChecked) {
    EditorFixture f(corpusNote("formulas"));
    f.caret(0, 1);
    // Taken from the loaded note, so the check below does not depend on how many blocks the corpus
    // file holds.
    const int n = f.count();
    // The divider goes in after the caret's block, at index 1, and the caret moves to offset 1 of
    // it, behind the line.
    f.c().addLine();
    EXPECT_EQ(f.count(), n + 1);
    EXPECT_EQ(f.kind(1), QStringLiteral("line"));
    EXPECT_EQ(f.viewCaret(), std::make_pair(1, 1));
    // The first formula of block 0 sits after "质能方程 " (offset 5).
    f.c().updateFormula(*f.c().blockManager.blocks[0], 5, QStringLiteral("x^2"));
    // The five characters before the formula are run 0, which makes the formula run 1. Its insert
    // is an object with text and itemType, not a string.
    EXPECT_EQ(f.delta(0)[1]["insert"]["text"], "x^2");
    EXPECT_EQ(f.delta(0)[1]["insert"]["itemType"], "formula");
    EditorFixture g(corpusNote("lists"));
    // The block is passed in directly, so no caret or selection is needed; the block view and the
    // stored map share index 6.
    g.c().changeBlockChecked(*g.c().blockManager.blocks[6], true);
    EXPECT_TRUE(g.map(6)->get(QStringLiteral("checked")).toBool());
}

// Indentation.

// Tables: a paragraph, a 3 x 3 table of text cells "r<row>c<col>" and a paragraph.
namespace {

// Returns the note as stored JSON. The table is block 1, which cellOf and cellCursor rely on, and
// cell texts such as "r1c2" are four characters long, so valid offsets run from 0 to 4. With
// imageCell set, row 1, column 2 holds an image without a text.
std::string tableNote(bool imageCell = false) {
    Json rows = Json::array();
    for (int r = 0; r < 3; ++r) {
        Json row = Json::array();
        for (int c = 0; c < 3; ++c) {
            if (imageCell && r == 1 && c == 2)
                row.push_back({{"type", "image"}, {"level", 0}, {"id", "i"}, {"file", ""}, {"width", 2}, {"height", 2}});
            else
                row.push_back({{"type", "text"}, {"level", 0}, {"text", "r" + std::to_string(r) + "c" + std::to_string(c)}});
        }
        rows.push_back(row);
    }
    return Json::array({{{"type", "text"}, {"level", 0}, {"text", "before"}},
                        {{"type", "table"}, {"level", 0}, {"rows", rows}},
                        {{"type", "text"}, {"level", 0}, {"text", "after"}}})
        .dump();
}

// Looks the cell up again on each call, so the result reflects earlier edits and undos. The shared
// pointer outlives the temporary YsTable.
std::shared_ptr<crdt::YMap> cellOf(EditorFixture &f, int row, int col) { return YsTable(f.tree(), f.map(1)).getCellMap(row, col); }

// For text cells only: the text is dereferenced unchecked, and the image cell of tableNote(true)
// is stored without one.
Json cellDelta(EditorFixture &f, int row, int col) {
    return crdt::deltaToJson(cellOf(f, row, col)->get(QStringLiteral("text")).as<crdt::YText>()->toDelta());
}

// The offset counts within the cell's own text, not within the table.
YsCursor cellCursor(EditorFixture &f, int row, int col, int offset) { return YsCursor::createTableCursor(f.tree(), 1, row, col, offset); }

} // namespace

// Checks which cells of the table a selection or a caret covers, and in which order they are
// visited. Each case gets a fresh editor, because placing the cursors changes the tree.
TEST(EditorTableStyle, CoveredCells) {
    using Cells = std::vector<std::pair<int, int>>;
    struct Case {
        const char *name;
        std::function<void(EditorFixture &)> place;
        Cells cells;
    };
    // Takes functions rather than cursors, since a cursor needs the tree of a fixture that exists
    // only once the loop below runs the case.
    auto select = [](std::function<YsCursor(EditorFixture &)> start, std::function<YsCursor(EditorFixture &)> end) {
        // Captures by copy because start and end are parameters that are gone when the returned
        // function runs. The selection is written straight into the tree, without going through
        // the controller.
        return [=](EditorFixture &f) { f.tree().selection = YsSelection{start(f), end(f)}; };
    };
    // Inside the table, a start column at or before the end column gives a rectangle: (0,1) to
    // (2,2) leaves column 0 out. A start column after the end column gives a run in reading order:
    // (0,2) to (2,0) takes the end of row 0, the whole of row 1 and the start of row 2. An end
    // outside the table extends the run to the first or last cell.
    const Case cases[] = {
        {"inside the table, left to right", select([](auto &f) { return cellCursor(f, 0, 1, 0); }, [](auto &f) { return cellCursor(f, 2, 2, 1); }),
         {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}}},
        {"inside the table, from a later to an earlier column", select([](auto &f) { return cellCursor(f, 0, 2, 0); }, [](auto &f) { return cellCursor(f, 2, 0, 1); }),
         {{0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}}},
        {"from the paragraph before into a cell", select([](auto &f) { return YsCursor::createTextCursor(f.tree(), 0, 2); }, [](auto &f) { return cellCursor(f, 1, 1, 2); }),
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}},
        {"from a cell into the paragraph after", select([](auto &f) { return cellCursor(f, 1, 1, 2); }, [](auto &f) { return YsCursor::createTextCursor(f.tree(), 2, 2); }),
         {{1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"across the whole table", select([](auto &f) { return YsCursor::createTextCursor(f.tree(), 0, 1); }, [](auto &f) { return YsCursor::createTextCursor(f.tree(), 2, 1); }),
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"the caret alone", [](EditorFixture &f) {
             // The selection has to be cleared so that the caret alone decides the covered cell.
             f.tree().selection.reset();
             f.tree().cursor = cellCursor(f, 2, 1, 1);
         },
         {{2, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(tableNote());
        c.place(f);
        Cells visited;
        YsTable(f.tree(), f.map(1)).visitSelectCell(f.tree().getSelectBlockIndex(), 1, [&](int row, int col) {
            visited.emplace_back(row, col);
            return true;
        });
        // Cells is a vector, so this also fixes the row-by-row order and would catch a cell
        // visited twice.
        EXPECT_EQ(visited, c.cells);
    }
}

TEST(EditorTableStyle, BoldFormatsTheCoveredPartsOfTheCoveredCells) {
    EditorFixture f(tableNote());
    // Rows 0 and 1, columns 1 and 2: the first cell from offset 1, the last up to offset 2.
    f.tree().selection = YsSelection{cellCursor(f, 0, 1, 1), cellCursor(f, 1, 2, 2)};
    // The start offset applies to the first cell and the end offset to the last; the cells between
    // them, (0,2) and (1,1), are formatted whole.
    f.c().setBold(true);
    const Json plain00 = Json::parse(R"([{"insert":"r0c0"}])");
    EXPECT_EQ(cellDelta(f, 0, 0), plain00);
    EXPECT_EQ(cellDelta(f, 0, 1), Json::parse(R"([{"insert":"r"},{"insert":"0c1","attributes":{"bold":true}}])"));
    EXPECT_EQ(cellDelta(f, 0, 2), Json::parse(R"([{"insert":"r0c2","attributes":{"bold":true}}])"));
    // This cell lies between the two ends in reading order, yet stays plain because the range is
    // the rectangle of columns 1 and 2.
    EXPECT_EQ(cellDelta(f, 1, 0), Json::parse(R"([{"insert":"r1c0"}])"));
    EXPECT_EQ(cellDelta(f, 1, 1), Json::parse(R"([{"insert":"r1c1","attributes":{"bold":true}}])"));
    EXPECT_EQ(cellDelta(f, 1, 2), Json::parse(R"([{"insert":"r1","attributes":{"bold":true}},{"insert":"c2"}])"));
    EXPECT_EQ(cellDelta(f, 2, 2), Json::parse(R"([{"insert":"r2c2"}])"));
    // Clearing the styles of the same range removes the bold again, one undo step each.
    auto bold = [&](int row, int col) {
        // Plain runs have no attributes key, so its presence is asked for before it is read.
        for (const auto &run : cellDelta(f, row, col))
            if (run.contains("attributes") && run["attributes"].contains("bold"))
                return true;
        return false;
    };
    f.c().clearStyle();
    EXPECT_FALSE(bold(0, 1));
    EXPECT_FALSE(bold(0, 2));
    EXPECT_FALSE(bold(1, 2));
    // The first undo takes back clearStyle alone, so the bold returns.
    f.c().undo();
    EXPECT_TRUE(bold(0, 2));
    // The second undo takes back setBold for the covered cells together, not one cell at a time.
    f.c().undo();
    EXPECT_FALSE(bold(0, 2));
    EXPECT_FALSE(bold(0, 1));
}

TEST(EditorTableStyle, ListKindsReachTheCoveredTextCells) {
    EditorFixture f(tableNote(true));
    // Runs from the paragraph before the table into the image cell, covering the paragraph, the
    // three cells of row 0 and two text cells of row 1.
    f.tree().selection = YsSelection{YsCursor::createTextCursor(f.tree(), 0, 1), cellCursor(f, 1, 2, 1)};
    f.c().setItemType(QStringLiteral("li"));
    EXPECT_EQ(f.map(0)->get(QStringLiteral("itemType")).toString(), QStringLiteral("li"));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(cellOf(f, 0, c)->get(QStringLiteral("itemType")).toString(), QStringLiteral("li"));
    EXPECT_EQ(cellOf(f, 1, 1)->get(QStringLiteral("itemType")).toString(), QStringLiteral("li"));
    // The image cell and the cells after the selection stay.
    EXPECT_TRUE(cellOf(f, 1, 2)->get(QStringLiteral("itemType")).isNull());
    EXPECT_TRUE(cellOf(f, 2, 0)->get(QStringLiteral("itemType")).isNull());
    // All covered text cells are bullets now (the image cell has no kind): off again.
    f.tree().selection = YsSelection{YsCursor::createTextCursor(f.tree(), 0, 1), cellCursor(f, 1, 1, 1)};
    f.c().setItemType(QStringLiteral("li"));
    // As with paragraphs, switching off stores "text" in the cell.
    EXPECT_EQ(cellOf(f, 0, 0)->get(QStringLiteral("itemType")).toString(), QStringLiteral("text"));
    EXPECT_EQ(f.map(0)->get(QStringLiteral("itemType")).toString(), QStringLiteral("text"));
    // Heading levels and quotes leave tables alone.
    f.c().setTextLevel(2);
    EXPECT_TRUE(cellOf(f, 0, 0)->get(QStringLiteral("level")).toInt() == 0);
}

TEST(EditorTableStyle, AlignmentSetsTheColumnsTheCoveredCellsSpan) {
    EditorFixture f(tableNote());
    f.tree().selection.reset();
    // A caret in one cell is enough to align its column; the row plays no part in what is stored.
    f.tree().cursor = cellCursor(f, 1, 2, 0);
    f.c().setAlignment(QStringLiteral("center"));
    // The "alignments" entries by column, in column order.
    auto alignments = [&] {
        std::map<std::string, std::string> columns;
        // Alignments live on the table's map, keyed by the column index as a string, not on the
        // cells. The map is dereferenced unchecked, so an alignment must have been set before this
        // is called.
        const Json stored = f.map(1)->get(QStringLiteral("alignments")).as<crdt::YMap>()->toJson();
        for (const auto &[column, value] : stored.items())
            columns[column] = value.get<std::string>();
        return columns;
    };
    using Columns = std::map<std::string, std::string>;
    EXPECT_EQ(alignments(), (Columns{{"2", "center"}}));
    // One row is covered, but it spans the three columns, so each gets an entry and column 2
    // changes from center to right.
    f.tree().selection = YsSelection{cellCursor(f, 0, 0, 0), cellCursor(f, 0, 2, 1)};
    f.c().setAlignment(QStringLiteral("right"));
    EXPECT_EQ(alignments(), (Columns{{"0", "right"}, {"1", "right"}, {"2", "right"}}));
    // A single undo reverts the three columns together; column 2 returns to center instead of
    // losing its entry.
    f.c().undo();
    EXPECT_EQ(alignments(), (Columns{{"2", "center"}}));
}

TEST(EditorTableStyle, ACellsFormulaGoesToItsTableCellAsOneUndoStep) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"before"},{"type":"table","level":0,"rows":[[)"
                    R"({"type":"text","level":0,"text":"a"},{"type":"text","level":0,"text":"x","children":[)"
                    R"({"type":"text","level":0,"itemType":"formula","text":"a+b"}]}]]}])");
    // The reference cast throws if block 1 is no table, while the pointer cast below yields null,
    // which the assertion catches before the cell is used.
    auto &table = dynamic_cast<TableBlock &>(*f.c().blockManager.blocks[1]);
    auto *cell = dynamic_cast<TextTableCell *>(table.cellAt(0, 1));
    ASSERT_TRUE(cell);
    // A view that belongs to no block of the editor changes nothing.
    TextBlock stray(&f.c(), ZovTextElement(QStringLiteral("x")));
    // The count is compared relative to this point, so changes reported earlier do not matter.
    const int changed = f.contentChanged;
    f.c().updateFormula(stray, 0, QStringLiteral("y"));
    EXPECT_EQ(f.contentChanged, changed);

    // The formula sits behind the single character "x", hence offset 1 within the cell.
    f.c().updateFormula(*cell, 1, QStringLiteral("x^2"));
    EXPECT_EQ(f.contentChanged, changed + 1);
    // Reads the serialized document rather than the view, so it proves that the edit reached the
    // stored cell: block 1, row 0, column 1, last child. A cell without children gives an empty
    // string.
    const auto formulaOfCell = [&] {
        const Json stored = Json::parse(f.stored());
        const Json &children = stored[1]["rows"][0][1]["children"];
        return children.empty() ? std::string() : children.back().value("text", "");
    };
    EXPECT_EQ(formulaOfCell(), "x^2");
    // The edit must land in the cell and not in the text of a top-level block.
    EXPECT_EQ(f.text(0), QStringLiteral("before"));
    f.c().undo();
    EXPECT_EQ(formulaOfCell(), "a+b");
}

TEST(EditorIndent, TextAndImageBlocksOnly) {
    EditorFixture f(R"([{"type":"text","level":0,"indent":6,"text":"a"},{"type":"text","level":0,"text":"b"},)"
                    R"({"type":"image","level":0,"id":"i","file":"","width":2,"height":2,"showWidth":null,"showHeight":null},)"
                    R"({"type":"line","level":0}])");
    // The range covers the four blocks up to the end of the divider.
    f.select(0, 0, 3, 1);
    f.c().addIndent();
    // An indent of 6 is the ceiling and stays, while blocks without an indent go to 1. The divider
    // gets no indent key.
    EXPECT_EQ(f.map(0)->get(QStringLiteral("indent")).toInt(), 6);
    EXPECT_EQ(f.map(1)->get(QStringLiteral("indent")).toInt(), 1);
    EXPECT_EQ(f.map(2)->get(QStringLiteral("indent")).toInt(), 1);
    EXPECT_FALSE(f.map(3)->containsKey(QStringLiteral("indent")));
    EditorFixture g(R"([{"type":"text","level":0,"text":"b"}])");
    g.caret(0, 0);
    // Outdenting a paragraph that has no indent must not go below 0.
    g.c().removeIndent();
    EXPECT_EQ(g.map(0)->get(QStringLiteral("indent")).toInt(), 0);
}

TEST(EditorIndent, TabIsItsOwnUndoStepAndReachesTheHost) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"ab"}])");
    f.caret(0, 2);
    f.type(QStringLiteral("c"));
    // Read after typing, so the difference below counts the indent alone.
    const int changed = f.contentChanged;
    f.c().addIndent();
    EXPECT_EQ(f.contentChanged, changed + 1);
    // If the indent were merged with the typing before it, this undo would take the "c" away as
    // well.
    f.c().undo();
    EXPECT_FALSE(f.map(0)->containsKey(QStringLiteral("indent")));
    EXPECT_EQ(f.text(0), QStringLiteral("abc"));
}

TEST(EditorIndent, CodeLines) {
    EditorFixture f(R"([{"type":"code","level":0,"code":"one\ntwo\nthree","language":"js"}])");
    YsTree &tree = f.tree();
    // Without a selection: four blanks at the caret, also mid-line.
    tree.cursor = YsCursor::createCodeCursor(tree, 0, 5);
    f.c().addIndent();
    EXPECT_EQ(f.code(0), QStringLiteral("one\nt    wo\nthree"));
    EXPECT_EQ(tree.cursor->getTextOffset(), 9);
    // Restores the text so that the offsets of the second part hold again.
    f.c().undo();
    // A selection over three lines: every line start, the selection grows by 4 and 12.
    tree.cursor = YsCursor::createCodeCursor(tree, 0, 13);
    tree.selection = YsSelection{YsCursor::createCodeCursor(tree, 0, 1), YsCursor::createCodeCursor(tree, 0, 13)};
    f.c().addIndent();
    EXPECT_EQ(f.code(0), QStringLiteral("    one\n    two\n    three"));
    // Each end moves by the blanks inserted before it: one line start precedes offset 1, giving 5,
    // and three precede 13, giving 13 + 12 = 25.
    EXPECT_EQ(tree.selection->start->getTextOffset(), 5);
    EXPECT_EQ(tree.selection->end->getTextOffset(), 25);
}

TEST(EditorIndent, OutdentingCode) {
    struct Case {
        const char *code;
        int caret;
        const char *expected;
        int caretAfter;
    };
    // At most four blanks go from the start of the caret's line, and a tab is left alone. In the
    // fourth case the line starts at 2 with six blanks: four go, two stay, and the caret moves
    // from 7 to 3.
    const Case cases[] = {
        {"  ab", 4, "ab", 2},
        {"\tab", 2, "\tab", 2},
        {"ab", 1, "ab", 1},
        {"x\n      y", 7, "x\n  y", 3},
        // A caret inside the removed blanks goes to its line's start.
        {"x\n    y", 4, "x\ny", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // Built as JSON and dumped so that the line breaks and tabs in the code are escaped
        // properly.
        Json stored = Json::array({{{"type", "code"}, {"level", 0}, {"code", c.code}, {"language", "js"}}});
        EditorFixture f(stored.dump());
        YsTree &tree = f.tree();
        tree.cursor = YsCursor::createCodeCursor(tree, 0, c.caret);
        f.c().removeIndent();
        EXPECT_EQ(f.code(0), QString::fromUtf8(c.expected));
        EXPECT_EQ(tree.cursor->getTextOffset(), c.caretAfter);
    }
}

TEST(EditorIndent, ASelectionFromOffsetZeroIndentsAnEmptyFirstLine) {
    EditorFixture f(R"([{"type":"code","level":0,"code":"\nab","language":""}])");
    YsTree &tree = f.tree();
    tree.cursor = YsCursor::createCodeCursor(tree, 0, 0);
    // Covers the whole text, from the empty line at 0 to the end at 3. No line break precedes
    // offset 0, yet that line must get its blanks just like the one starting at 1.
    tree.selection = YsSelection{YsCursor::createCodeCursor(tree, 0, 0), YsCursor::createCodeCursor(tree, 0, 3)};
    f.c().addIndent();
    EXPECT_EQ(f.code(0), QStringLiteral("    \n    ab"));
}

// Typing shortcuts.

TEST(EditorShortcuts, HeadingListsAndQuotes) {
    // After typed is entered in front of the stored text, text is what the block must hold and
    // value what it must have under key; a null value stands for a missing key.
    struct Case {
        const char *stored;
        const char *typed;
        const char *key;
        Json value;
        const char *text;
    };
    // The blank sets a shortcut off: "###" without it stays text. The number of hashes is the
    // level, and repeating the current level returns to 0. A marker that applies is removed from
    // the text, one that does not, such as "2. " or "* ", stays as typed.
    const Case cases[] = {
        {R"([{"type":"text","level":0,"text":"Title"}])", "# ", "level", 1, "Title"},
        {R"([{"type":"text","level":0,"text":"Title"}])", "### ", "level", 3, "Title"},
        {R"([{"type":"text","level":0,"text":"Title"}])", "####### ", "level", 7, "Title"},
        {R"([{"type":"text","level":1,"text":"T"}])", "# ", "level", 0, "T"},
        {R"([{"type":"text","level":0,"text":"x"}])", "#a ", "level", 0, "#a x"},
        {R"([{"type":"text","level":0,"text":""}])", "###", "level", 0, "###"},
        {R"([{"type":"text","level":0,"text":"x"}])", "- ", "itemType", "li", "x"},
        {R"([{"type":"text","level":0,"text":"x"}])", "-a ", "itemType", nullptr, "-a x"},
        {R"([{"type":"text","level":0,"text":"x"}])", "* ", "itemType", nullptr, "* x"},
        {R"([{"type":"text","level":0,"text":"x"}])", "2. ", "itemType", nullptr, "2. x"},
        {R"([{"type":"text","level":0,"text":"x"}])", "1. ", "itemType", "oli", "x"},
        {R"([{"type":"quote","level":0,"text":"x"}])", "> ", "type", "text", "x"},
        {R"([{"type":"text","level":0,"text":"x"}])", "> ", "type", "quote", "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EditorFixture f(c.stored);
        f.caret(0, 0);
        typeChars(f, QString::fromUtf8(c.typed));
        EXPECT_EQ(f.text(0), QString::fromUtf8(c.text));
        const Json json = f.blockJson(0);
        // A missing key is read as null so that it can be compared with the nullptr cases.
        EXPECT_EQ(json.contains(c.key) ? json[c.key] : Json(nullptr), c.value);
    }
}

TEST(EditorShortcuts, ThreeUndosAfterAHeadingShortcut) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"Title"}])");
    f.caret(0, 0);
    typeChars(f, QStringLiteral("# "));
    EXPECT_EQ(f.map(0)->get(QStringLiteral("level")).toInt(), 1);
    // The shortcut adds two undo steps, the removal of the marker and the level. This one reverts
    // the level, with the marker still gone.
    f.c().undo();
    EXPECT_EQ(f.text(0), QStringLiteral("Title"));
    EXPECT_EQ(f.map(0)->get(QStringLiteral("level")).toInt(), 0);
    // Brings the marker back.
    f.c().undo();
    EXPECT_EQ(f.text(0), QStringLiteral("# Title"));
    // Takes back the typed blank, which is a step apart from the hash.
    f.c().undo();
    EXPECT_EQ(f.text(0), QStringLiteral("#Title"));
}

TEST(EditorShortcuts, TheCodeFenceOnEnter) {
    struct Case {
        const char *typed;
        bool applies;
        const char *language;
    };
    // A bare fence gives an empty language, while "c++" and the middle dots are no fence, so Enter
    // splits the paragraph as usual.
    const Case cases[] = {{"```js", true, "js"}, {"```", true, ""}, {"```c++", false, ""}, {"··· py", false, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EditorFixture f(R"([{"type":"text","level":0,"text":""}])");
        f.caret(0, 0);
        typeChars(f, QString::fromUtf8(c.typed));
        // Enter sets this shortcut off, not the last typed character.
        f.c().enter();
        if (c.applies) {
            // The paragraph becomes the code block in place: no second block appears, and the
            // fence does not end up in the code.
            EXPECT_EQ(f.count(), 1);
            EXPECT_EQ(f.kind(0), QStringLiteral("code"));
            EXPECT_EQ(f.map(0)->get(QStringLiteral("language")).toString(), QString::fromUtf8(c.language));
            EXPECT_EQ(f.code(0), QString());
            EXPECT_EQ(f.viewCaret(), std::make_pair(0, 0));
            // Two steps again: the first undo restores the kind with the text still empty, the
            // second restores the typed fence.
            f.c().undo();
            EXPECT_EQ(f.kind(0), QStringLiteral("text"));
            EXPECT_EQ(f.text(0), QString());
            f.c().undo();
            EXPECT_EQ(f.text(0), QString::fromUtf8(c.typed));
        } else {
            EXPECT_EQ(f.count(), 2);
            EXPECT_EQ(f.kind(0), QStringLiteral("text"));
        }
    }
}

TEST(EditorShortcuts, AFenceInTheMiddleDoesNotTrigger) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"```jsmore"}])");
    // The text before the caret is a complete fence, but "more" follows it, so Enter must split
    // the paragraph there.
    f.caret(0, 5);
    f.c().enter();
    EXPECT_EQ(f.count(), 2);
    EXPECT_EQ(f.text(0), QStringLiteral("```js"));
}

TEST(EditorShortcuts, NeverInCodeBlocks) {
    EditorFixture f(R"([{"type":"code","level":0,"code":"","language":"js"}])");
    f.tree().cursor = YsCursor::createCodeCursor(f.tree(), 0, 0);
    // Hands the document's caret to the editor before typing; the code tests for indentation above
    // set the document side only.
    f.tree().applyCursorToEditor();
    typeChars(f, QStringLiteral("# "));
    // Both characters must stay as code, with the block's kind unchanged.
    EXPECT_EQ(f.code(0), QStringLiteral("# "));
    EXPECT_EQ(f.kind(0), QStringLiteral("code"));
}
