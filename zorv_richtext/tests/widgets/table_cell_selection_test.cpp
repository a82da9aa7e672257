// Which cells a selection fills and where text selection is painted, the active range, and a
// column resize drag stored once.
#include "commands/command_fixtures.h"
#include "widgets/table/table_cell_selection.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rich_text_document.h"

#include <QRectF>

#include <gtest/gtest.h>

namespace zorv::richtext {
namespace {

// Goes into both the grid metrics and the endpoint carets below, as does the 15-pixel style. The
// two must agree, or a caret rectangle would be worked out for a different layout from the cells
// it is compared with.
const QMarginsF kCellSelectionPadding(14, 10, 14, 10);

TextStyleSpec cellStyle15() {
    TextStyleSpec style;
    style.fontSize = 15;
    return style;
}

// The default block index 1 leaves index 0 for a paragraph above the table and 2 for one below.
DocumentPosition cellPosition(int row, int column, int offset, int blockIndex = 1) {
    return DocumentPosition::tableCell(QStringLiteral("t"), blockIndex, row, column, offset);
}

// Members initialise in declaration order: the metrics read the table, and the caret callback
// reads both. That callback captures this, so a copy of the struct would still ask the original
// for its carets.
struct CellSelectionTable {
    std::shared_ptr<const TableBlockNode> table = test::table(QStringLiteral("t"), 3, 3);
    TableGridMetrics metrics = TableGridMetrics::compute(table->table(), kCellSelectionPadding, Qt::LeftToRight, cellStyle15(), 600);
    TableEndpointCaretRect caret = [this](const DocumentPosition &p) {
        return caretRectForTableSelectionEndpoint(metrics, table->table(), p, kCellSelectionPadding, Qt::LeftToRight, cellStyle15());
    };
    // The cells filled for the selection, as "row,column".
    QStringList filled(const DocumentSelection &selection) const {
        // Worked out once per selection and then tested against each cell; the callback turns an
        // endpoint inside the table into a caret rectangle.
        const auto rect = selectionRectForTableCells(selection, QStringLiteral("t"), 1, metrics, caret);
        QStringList out;
        // Output follows the order of the metrics' cells. The expected lists run row by row and
        // QStringList equality is order-sensitive, so a different cell order would fail the test.
        for (const TableGridCell &c : metrics.cells)
            if (shouldHighlightTableCell(selection, QStringLiteral("t"), 1, c.row, c.column, metrics, rect))
                out << QStringLiteral("%1,%2").arg(c.row).arg(c.column);
        return out;
    }
    // Needs no geometry: the decision rests on the selection and the path of the cell's text.
    QStringList painted(const DocumentSelection &selection) const {
        QStringList out;
        for (const TableGridCell &c : metrics.cells)
            if (shouldPaintTableCellTextSelection(selection, 1, PositionPath::tableCellText(QStringLiteral("t"), c.row, c.column)))
                out << QStringLiteral("%1,%2").arg(c.row).arg(c.column);
        return out;
    }
};

TEST(TableCellSelection, FilledCellsAndPaintedTextSelection) {
    CellSelectionTable f;
    const DocumentPosition above = DocumentPosition::text(QStringLiteral("p0"), 0, 1);
    const DocumentPosition below = DocumentPosition::text(QStringLiteral("p2"), 2, 1);
    // No cell is both filled and painted. A selection within one cell paints its text, while one
    // that leaves the cell fills whole cells. The fill is a rectangle, not reading order: from
    // (1,1) to the paragraph below, (2,0) stays unfilled although it comes after (1,1) in the
    // text.
    const struct {
        const char *name;
        DocumentSelection selection;
        QStringList filled, painted;
    } cases[] = {
        {"caret in a cell", DocumentSelection::collapsed(cellPosition(1, 1, 1)), {}, {}},
        {"inside one cell", DocumentSelection{cellPosition(0, 0, 1), cellPosition(0, 0, 3)}, {}, {"0,0"}},
        {"cell (0,0) to cell (1,1)", DocumentSelection{cellPosition(0, 0, 2), cellPosition(1, 1, 2)}, {"0,0", "0,1", "1,0", "1,1"}, {}},
        {"from above into cell (1,1)", DocumentSelection{above, cellPosition(1, 1, 2)}, {"0,0", "0,1", "1,0", "1,1"}, {}},
        {"from cell (1,1) to below", DocumentSelection{cellPosition(1, 1, 2), below},
         {"1,1", "1,2", "2,1", "2,2"}, {}},
        {"table wholly inside", DocumentSelection{above, below},
         {"0,0", "0,1", "0,2", "1,0", "1,1", "1,2", "2,0", "2,1", "2,2"}, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(f.filled(c.selection), c.filled) << c.name;
        EXPECT_EQ(f.painted(c.selection), c.painted) << c.name;
    }
}

TEST(TableCellSelection, TheActiveRangeIsTheSelectionsRangeInThisTable) {
    CellSelectionTable f;
    const auto one = activeTableRange(DocumentSelection::collapsed(cellPosition(1, 2, 0)), *f.table, 1);
    ASSERT_TRUE(one.has_value());
    EXPECT_TRUE(one->isSingleCell());
    EXPECT_EQ(one->startColumn, 2);
    // The end (9,9) lies outside the 3 by 3 table and is pulled back to its last cell, (2,2).
    const auto clamped = activeTableRange(DocumentSelection{cellPosition(0, 0, 0), cellPosition(9, 9, 0)}, *f.table, 1);
    ASSERT_TRUE(clamped.has_value());
    EXPECT_EQ(clamped->endRow, 2);
    EXPECT_EQ(clamped->endColumn, 2);
    // Another block index, or a selection not in cells: none.
    EXPECT_FALSE(activeTableRange(DocumentSelection::collapsed(cellPosition(0, 0, 0)), *f.table, 4).has_value());
    EXPECT_FALSE(activeTableRange(DocumentSelection::collapsed(DocumentPosition::text("p0", 0, 0)), *f.table, 1).has_value());
    EXPECT_FALSE(activeTableRange(std::nullopt, *f.table, 1).has_value());
}

TEST(TableColumnResizeDrag, TheWidthShowsLiveAndIsStoredOnceAtTheEnd) {
    TableColumnResizeDrag drag(200);
    drag.start();
    // Each update is a step from the previous one, not a distance from the start. 200 + 30 gives
    // 230; 230 - 500 would be -270 and stops at the minimum, 48; the next step stops at the
    // maximum, 640.
    EXPECT_EQ(drag.update(30), 230);
    EXPECT_EQ(drag.update(-500), 48);
    EXPECT_EQ(drag.update(1000), 640);
    EXPECT_EQ(drag.width(), 640);
    EXPECT_EQ(drag.end(), 640);
    // A drag that ends where it began stores nothing.
    TableColumnResizeDrag back(200);
    back.start();
    back.update(40);
    back.update(-40);
    // The steps cancel out, 200 + 40 - 40, so end() returns no width and a caller has nothing to
    // store.
    EXPECT_FALSE(back.end().has_value());
    EXPECT_EQ(back.width(), 200);
    // A stored width arriving mid-drag does not disturb it.
    TableColumnResizeDrag rebuilt(200);
    rebuilt.start();
    rebuilt.update(10);
    // The new width is kept aside while the drag shows 200 + 10. Cancelling then falls back to
    // 300, the latest stored width, not to the 200 the drag began with.
    rebuilt.setWidth(300);
    EXPECT_EQ(rebuilt.width(), 210);
    rebuilt.cancel();
    EXPECT_EQ(rebuilt.width(), 300);
}

TEST(TableColumnResizeDrag, ADragIsOneUndoStepOnARealController) {
    ZorvRichTextController controller;
    controller.replaceDocument(RichTextDocument::create(1, BlockVector({test::para("p0", "x"), test::table("t", 2, 2)})));
    const DocumentPtr before = controller.document();
    // Twenty moves, one stored width.
    TableColumnResizeDrag drag(150);
    drag.start();
    for (int i = 0; i < 20; ++i)
        drag.update(3);
    // Compares document handles, not contents: the moves alone have not made the controller
    // produce a new document.
    EXPECT_EQ(controller.document(), before);
    const std::optional<double> width = drag.end();
    ASSERT_TRUE(width.has_value());
    EXPECT_TRUE(handleTableColumnResize(controller, false, 1, 0, *width));
    // Points into the document current at this moment. Undo puts another in its place, so the
    // later checks fetch the table again.
    const auto *table = controller.document()->block(1)->as<TableBlockNode>();
    EXPECT_EQ(table->table().columnWidths.at(0), 210);
    ASSERT_TRUE(controller.undo());
    // With one undo nothing is left to take back, so the drag was a single step and loading the
    // document added none. The undo also removes the stored width entirely instead of leaving a
    // 150 behind.
    EXPECT_FALSE(controller.canUndo());
    EXPECT_TRUE(controller.document()->block(1)->as<TableBlockNode>()->table().columnWidths.empty());

    // Clamped; ignored read-only, for other blocks and columns outside the table.
    EXPECT_TRUE(handleTableColumnResize(controller, false, 1, 1, 9000));
    EXPECT_EQ(controller.document()->block(1)->as<TableBlockNode>()->table().columnWidths.at(1), 640);
    const DocumentPtr stored = controller.document();
    // The refusals in turn: the read-only flag, a paragraph at block 0, column 2 of a two-column
    // table, and a block index past the end. The unchanged handle afterwards shows that none of
    // them touched the document.
    EXPECT_FALSE(handleTableColumnResize(controller, true, 1, 1, 300));
    EXPECT_FALSE(handleTableColumnResize(controller, false, 0, 0, 300));
    EXPECT_FALSE(handleTableColumnResize(controller, false, 1, 2, 300));
    EXPECT_FALSE(handleTableColumnResize(controller, false, 7, 0, 300));
    EXPECT_EQ(controller.document(), stored);
    // Here the read-only flag passed is false and block 0 is a table with a column 0, so the
    // refusal comes from the controller's own read permission.
    ZorvRichTextController reader(ZorvEditorPermission::read);
    reader.replaceDocument(RichTextDocument::create(1, BlockVector({test::table("t", 2, 2)})));
    EXPECT_FALSE(handleTableColumnResize(reader, false, 0, 0, 300));
}

} // namespace
} // namespace zorv::richtext
