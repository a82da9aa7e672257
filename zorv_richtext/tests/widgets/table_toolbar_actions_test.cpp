// The table toolbar's state over merged, covered, header and coloured ranges, and its actions
// on a real controller, each one undo step however many cells, rows or columns it touches.
#include "commands/command_fixtures.h"
#include "widgets/table/table_toolbar_actions.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rich_text_document.h"

#include <gtest/gtest.h>

namespace zorv::richtext {
namespace {

struct ToolbarTable {
    ZorvRichTextController controller;
    explicit ToolbarTable(int rows = 3, int columns = 3, ZorvEditorPermission permission = ZorvEditorPermission::edit)
        : controller(permission) {
        controller.replaceDocument(
            RichTextDocument::create(1, BlockVector({test::para("p0", "x"), test::table("t", rows, columns)})));
    }
    std::shared_ptr<const TableBlockNode> table() const { return blockCast<TableBlockNode>(controller.document()->block(1)); }
    TableCellRange range(int r0, int c0, int r1, int c1) const { return TableCellRange{"t", 1, r0, r1, c0, c1}; }
    bool act(TableToolbarAction action, int r0, int c0, int r1, int c1, std::optional<qint64> color = std::nullopt,
             bool readOnly = false) {
        return handleTableToolbarAction(controller, readOnly, TableToolbarActionIntent{action, 1, r0, c0, "t", r1, c1, color});
    }
    int undoSteps() {
        int steps = 0;
        while (controller.undo())
            ++steps;
        return steps;
    }
};

TEST(TableToolbarActions, StateOverMergedHeaderAndColouredRanges) {
    ToolbarTable t;
    TableToolbarState plain = TableToolbarState::resolve(*t.table(), t.range(1, 1, 1, 1));
    EXPECT_FALSE(plain.canMerge);
    EXPECT_FALSE(plain.canSplit);
    EXPECT_TRUE(plain.canDeleteRows);
    EXPECT_TRUE(plain.hasCells);
    EXPECT_FALSE(plain.rowSelected);
    EXPECT_TRUE(TableToolbarState::resolve(*t.table(), t.range(0, 0, 1, 1)).canMerge);

    ASSERT_TRUE(t.act(TableToolbarAction::mergeCells, 0, 0, 1, 1));
    // The merged cell: split instead of merge; rows and columns it spans cannot be deleted;
    // a range holding it or its covered cells cannot merge.
    const TableToolbarState merged = TableToolbarState::resolve(*t.table(), t.range(0, 0, 0, 0));
    EXPECT_TRUE(merged.canSplit);
    EXPECT_FALSE(merged.canDeleteRows);
    EXPECT_FALSE(merged.canDeleteColumns);
    EXPECT_FALSE(TableToolbarState::resolve(*t.table(), t.range(1, 1, 2, 2)).canMerge);
    EXPECT_TRUE(TableToolbarState::resolve(*t.table(), t.range(2, 0, 2, 2)).canDeleteRows);

    ASSERT_TRUE(t.act(TableToolbarAction::setBackgroundColor, 2, 0, 2, 2, kTableHighlightColor));
    const TableToolbarState coloured = TableToolbarState::resolve(*t.table(), t.range(2, 0, 2, 2));
    EXPECT_TRUE(coloured.allHighlighted);
    EXPECT_TRUE(coloured.hasBackground);
    EXPECT_TRUE(coloured.rowSelected);
    ASSERT_TRUE(t.act(TableToolbarAction::alignCenter, 2, 0, 2, 1));
    EXPECT_EQ(TableToolbarState::resolve(*t.table(), t.range(2, 0, 2, 1)).uniformAlignment, QStringLiteral("center"));
    EXPECT_FALSE(TableToolbarState::resolve(*t.table(), t.range(2, 0, 2, 2)).uniformAlignment.has_value());
    ASSERT_TRUE(t.act(TableToolbarAction::toggleHeader, 2, 0, 2, 2));
    EXPECT_TRUE(TableToolbarState::resolve(*t.table(), t.range(2, 0, 2, 2)).allHeader);

    // Whole table: the table item is checked, not the row and column items.
    const TableToolbarState whole = TableToolbarState::resolve(*t.table(), t.range(0, 0, 2, 2));
    EXPECT_TRUE(whole.tableSelected);
    EXPECT_FALSE(whole.rowSelected);
    EXPECT_FALSE(whole.columnSelected);
    // One row: rows cannot be deleted.
    ToolbarTable single(1, 3);
    EXPECT_FALSE(TableToolbarState::resolve(*single.table(), single.range(0, 0, 0, 0)).canDeleteRows);
}

TEST(TableToolbarActions, EveryActionIsOneUndoStep) {
    // Deleting every row keeps the first, in one step that one undo takes back whole.
    ToolbarTable rows;
    ASSERT_TRUE(rows.act(TableToolbarAction::deleteRow, 0, 0, 2, 0));
    EXPECT_EQ(rows.table()->table().rows.size(), 1);
    EXPECT_EQ(rows.table()->table().cellAt(0, 0)->plainText(), QStringLiteral("r0c0"));
    EXPECT_EQ(rows.undoSteps(), 1);
    EXPECT_EQ(rows.table()->table().rows.size(), 3);

    ToolbarTable columns;
    ASSERT_TRUE(columns.act(TableToolbarAction::deleteColumn, 0, 0, 0, 2));
    EXPECT_EQ(columns.table()->table().columnCount(), 1);
    EXPECT_EQ(columns.undoSteps(), 1);

    // Cell actions over a range: one step each.
    ToolbarTable cells;
    ASSERT_TRUE(cells.act(TableToolbarAction::setBackgroundColor, 0, 0, 2, 2, kTableHighlightColor));
    EXPECT_TRUE(TableToolbarState::resolve(*cells.table(), cells.range(0, 0, 2, 2)).allHighlighted);
    ASSERT_TRUE(cells.act(TableToolbarAction::toggleHeader, 0, 0, 1, 2));
    ASSERT_TRUE(cells.act(TableToolbarAction::clearBackgroundColor, 0, 0, 2, 2));
    EXPECT_FALSE(TableToolbarState::resolve(*cells.table(), cells.range(0, 0, 2, 2)).hasBackground);
    EXPECT_EQ(cells.undoSteps(), 3);
    // Toggling a range whose first cell is a header makes every cell plain.
    ToolbarTable header;
    header.act(TableToolbarAction::toggleHeader, 0, 0, 0, 0);
    header.act(TableToolbarAction::toggleHeader, 0, 0, 1, 1);
    EXPECT_FALSE(header.table()->table().cellAt(0, 0)->isHeader());
    EXPECT_FALSE(header.table()->table().cellAt(1, 1)->isHeader());
}

TEST(TableToolbarActions, SelectionsStructureAndRefusals) {
    ToolbarTable t;
    ASSERT_TRUE(t.act(TableToolbarAction::selectRow, 1, 1, 1, 1));
    auto range = TableCellRange::fromSelection(*t.controller.selection());
    ASSERT_TRUE(range.has_value());
    EXPECT_TRUE(TableToolbarState::resolve(*t.table(), *range).rowSelected);
    ASSERT_TRUE(t.act(TableToolbarAction::selectColumn, 1, 1, 1, 1));
    range = TableCellRange::fromSelection(*t.controller.selection());
    EXPECT_TRUE(TableToolbarState::resolve(*t.table(), *range).columnSelected);
    ASSERT_TRUE(t.act(TableToolbarAction::selectTable, 1, 1, 1, 1));
    range = TableCellRange::fromSelection(*t.controller.selection());
    EXPECT_TRUE(TableToolbarState::resolve(*t.table(), *range).tableSelected);

    ASSERT_TRUE(t.act(TableToolbarAction::insertRowBelow, 1, 0, 1, 0));
    EXPECT_EQ(t.table()->table().rows.size(), 4);
    ASSERT_TRUE(t.act(TableToolbarAction::insertColumnBefore, 0, 0, 0, 0));
    EXPECT_EQ(t.table()->table().columnCount(), 4);
    // The table's deletion goes to the editor's block deletion.
    std::optional<int> deleted;
    handleTableToolbarAction(t.controller, false, TableToolbarActionIntent{TableToolbarAction::deleteTable, 1, 0, 0, "t", 0, 0, {}},
                             [&](int index) { deleted = index; });
    EXPECT_EQ(deleted, 1);

    // Read-only, no edit permission, another table's id or no table: nothing.
    const DocumentPtr before = t.controller.document();
    EXPECT_FALSE(t.act(TableToolbarAction::deleteRow, 0, 0, 0, 0, std::nullopt, true));
    EXPECT_FALSE(handleTableToolbarAction(t.controller, false, TableToolbarActionIntent{TableToolbarAction::deleteRow, 1, 0, 0, "other", 0, 0, {}}));
    EXPECT_FALSE(handleTableToolbarAction(t.controller, false, TableToolbarActionIntent{TableToolbarAction::deleteRow, 0, 0, 0, "t", 0, 0, {}}));
    EXPECT_EQ(t.controller.document(), before);
    ToolbarTable reader(3, 3, ZorvEditorPermission::read);
    EXPECT_FALSE(reader.act(TableToolbarAction::deleteRow, 0, 0, 0, 0));
}

} // namespace
} // namespace zorv::richtext
