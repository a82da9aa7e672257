/*
 * Works out what the table toolbar can offer for a cell range and carries out the action the user
 * picks. TableToolbarState::resolve reads the model and changes nothing. handleTableToolbarAction
 * checks the target, orders the range, moves the selection to it and then calls the controller,
 * grouping commands over several cells or lines into one TableActionCommand. Both rely on the same
 * helpers for uncovered cells and for deletable lines, so the offered state and the executed
 * action follow the same rules.
 */
#include "widgets/table/table_toolbar_actions.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/table_structure_commands.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rich_text_document.h"

#include <QDebug>

namespace zorv::richtext {

namespace {

// The uncovered cells of the range in row-major order, with their positions.
struct VisibleCell {
    int row;
    int column;
    TableCellPtr cell;
};

// Both ends of the range are inclusive. Positions without a cell and those hidden under a merged
// cell are skipped, so the result can be shorter than the range, or empty.
std::vector<VisibleCell> visibleCells(const TableBlockNode &table, const TableCellRange &range) {
    std::vector<VisibleCell> out;
    const TableModel &model = table.table();
    for (int r = range.startRow; r <= range.endRow; ++r)
        for (int c = range.startColumn; c <= range.endColumn; ++c)
            if (TableCellPtr cell = model.cellAt(r, c); cell && !cell->covered())
                out.push_back({r, c, cell});
    return out;
}

// Both intervals include their ends: a cell at 1 with span 3 takes 1 to 3 and so overlaps 3 to 5,
// but not 4 to 5.
bool spanOverlaps(int start, int span, int first, int last) { return start <= last && start + span - 1 >= first; }

} // namespace

namespace {

// False when fewer than two lines are left, or a cell spanning lines overlaps the range's.
bool canDeleteTableLines(const TableBlockNode &table, const TableCellRange &range, bool rows) {
    const TableModel &model = table.table();
    if ((rows ? model.rows.size() : model.columnCount()) < 2)
        return false;
    // The whole table is searched, not just the range, because a merged cell anchored before the
    // range can reach into it. A cell at row 1 with a row span of 2 blocks deleting row 2.
    for (int r = 0; r < model.rows.size(); ++r)
        for (int c = 0; c < model.rows[r].size(); ++c) {
            const TableCellPtr &cell = model.rows[r][c];
            if (!cell || cell->covered())
                continue;
            const int span = rows ? cell->rowSpan() : cell->columnSpan();
            if (span > 1 && (rows ? spanOverlaps(r, span, range.startRow, range.endRow)
                                  : spanOverlaps(c, span, range.startColumn, range.endColumn)))
                return false;
        }
    return true;
}

} // namespace

bool canDeleteTableRows(const TableBlockNode &table, const TableCellRange &range) {
    return canDeleteTableLines(table, range, true);
}

bool canDeleteTableColumns(const TableBlockNode &table, const TableCellRange &range) {
    return canDeleteTableLines(table, range, false);
}

// Expects an ordered range, start not above end. The flags describe the uncovered cells, so a
// range without any has neither header, highlight nor background.
TableToolbarState TableToolbarState::resolve(const TableBlockNode &table, const TableCellRange &range) {
    TableToolbarState s;
    const TableModel &model = table.table();
    const int rows = model.rows.size();
    const int columns = model.columnCount();
    const std::vector<VisibleCell> cells = visibleCells(table, range);
    s.canDeleteRows = canDeleteTableRows(table, range);
    s.canDeleteColumns = canDeleteTableColumns(table, range);
    const int positions = (range.endRow - range.startRow + 1) * (range.endColumn - range.startColumn + 1);
    // Merging needs a full rectangle of plain cells: a 2 by 2 range has 4 positions, and one
    // covered or missing cell leaves 3 and rules it out. A single cell has nothing to merge with.
    s.canMerge = positions > 1 && int(cells.size()) == positions &&
                 std::all_of(cells.begin(), cells.end(), [](const VisibleCell &v) {
                     return v.cell->rowSpan() == 1 && v.cell->columnSpan() == 1;
                 });
    s.hasCells = !cells.empty();
    const TableCellPtr first = model.cellAt(range.startRow, range.startColumn);
    // The top left position decides alone, matching the split action, which also acts on that
    // cell. A merged cell elsewhere in the range does not enable it.
    s.canSplit = first && !first->covered() && (first->rowSpan() > 1 || first->columnSpan() > 1);
    // all_of is true for an empty list, hence the hasCells test in front.
    s.allHeader = s.hasCells && std::all_of(cells.begin(), cells.end(), [](const VisibleCell &v) { return v.cell->isHeader(); });
    s.allHighlighted = s.hasCells && std::all_of(cells.begin(), cells.end(), [](const VisibleCell &v) {
                           return v.cell->backgroundColor() == kTableHighlightColor;
                       });
    s.hasBackground = std::any_of(cells.begin(), cells.end(), [](const VisibleCell &v) { return v.cell->backgroundColor().has_value(); });
    if (s.hasCells) {
        s.uniformAlignment = cells.front().cell->alignment();
        // One differing cell is enough to drop the shared value. Whether some cell stores an
        // alignment at all is told separately by hasAlignment.
        for (const VisibleCell &v : cells)
            if (v.cell->alignment() != s.uniformAlignment) {
                s.uniformAlignment.reset();
                break;
            }
    }
    s.hasAlignment = std::any_of(cells.begin(), cells.end(), [](const VisibleCell &v) { return v.cell->alignment().has_value(); });
    for (int c = range.startColumn; c <= range.endColumn; ++c)
        if (model.columnWidths.count(c))
            s.canResetColumnWidth = true;
    // Covering all columns means whole rows are selected, and covering all rows means whole
    // columns. In a table of 4 rows and 3 columns, row 1 with columns 0 to 2 is a row selection.
    const bool wholeRows = range.startColumn == 0 && range.endColumn >= columns - 1;
    const bool wholeColumns = range.startRow == 0 && range.endRow >= rows - 1;
    // A full selection satisfies both tests, so the row and column flags are turned off for it. In
    // a table with a single row, selecting that row therefore counts as the table.
    s.tableSelected = wholeRows && wholeColumns;
    s.rowSelected = wholeRows && !s.tableSelected;
    s.columnSelected = wholeColumns && !s.tableSelected;
    return s;
}

// The selection runs between two opposite corners, each at text offset 0 of its cell.
DocumentSelection tableRangeSelection(const TableBlockNode &table, int blockIndex, const TableCellRange &range) {
    return DocumentSelection{DocumentPosition::tableCell(table.id(), blockIndex, range.startRow, range.startColumn, 0),
                             DocumentPosition::tableCell(table.id(), blockIndex, range.endRow, range.endColumn, 0)};
}

// Returns false when the action is refused before anything changes, and true once it has been
// taken up, even if the chosen action then finds nothing to do.
bool handleTableToolbarAction(ZorvRichTextController &controller, bool readOnly, const TableToolbarActionIntent &intent,
                              const std::function<void(int blockIndex)> &onDeleteTable) {
    if (readOnly || !controller.canEdit())
        return false;
    const DocumentPtr document = controller.document();
    const BlockPtr block = document ? document->blockOrNull(intent.blockIndex) : nullptr;
    const auto table = blockCast<TableBlockNode>(block);
    // The index alone could point at a different table after an edit, so the id has to match as
    // well.
    if (!table || intent.blockId != table->id())
        return false;
    TableCellRange range;
    range.blockId = table->id();
    range.blockIndex = intent.blockIndex;
    // An intent may run backwards, as after a drag upwards: rows 3 to 1 become 1 to 3. The loops
    // below need the lower end first.
    range.startRow = std::min(intent.startRow, intent.endRow);
    range.endRow = std::max(intent.startRow, intent.endRow);
    range.startColumn = std::min(intent.startColumn, intent.endColumn);
    range.endColumn = std::max(intent.startColumn, intent.endColumn);
    const int rows = table->table().rows.size();
    const int columns = table->table().columnCount();
    const int index = intent.blockIndex;
    controller.requestFocus();
    const TableToolbarAction action = intent.action;
    // The range is selected before the command runs. The three select actions are left out because
    // they set a selection of their own further down.
    if (action != TableToolbarAction::selectRow && action != TableToolbarAction::selectColumn &&
        action != TableToolbarAction::selectTable)
        controller.setSelection(tableRangeSelection(*table, index, range));

    // Commands over several cells, rows or columns run as one step.
    auto runAll = [&](const QString &description, std::vector<EditorCommandPtr> commands) {
        // With no commands nothing is executed, so no empty step is created.
        if (!commands.empty())
            controller.execute(std::make_shared<TableActionCommand>(description, std::move(commands)));
    };
    auto forEachCell = [&](const std::function<EditorCommandPtr(int row, int column)> &make) {
        std::vector<EditorCommandPtr> commands;
        for (const VisibleCell &v : visibleCells(*table, range))
            commands.push_back(make(v.row, v.column));
        return commands;
    };
    // Deletes lines from the last to the first; the first line of the table stays.
    auto deleteLines = [](int first, int last, int count, const std::function<EditorCommandPtr(int)> &make) {
        std::vector<EditorCommandPtr> commands;
        // Going backwards keeps the lower indexes valid while lines vanish. Rows 0 to 2 of a table
        // of 3 give deletions of 2 and 1; then one row remains and the loop stops.
        for (int i = last, remaining = count; i >= first && remaining >= 2; --i, --remaining)
            commands.push_back(make(i));
        return commands;
    };
    // Takes a ready range, so the caller must widen it to full rows or columns first.
    auto select = [&](TableCellRange r) { controller.setSelection(tableRangeSelection(*table, index, r)); };

    switch (action) {
    case TableToolbarAction::insertRowAbove:
        controller.insertTableRow(index, range.startRow);
        break;
    case TableToolbarAction::insertRowBelow:
        // The new row goes after the whole range: for rows 1 to 2 it is inserted at index 3.
        controller.insertTableRow(index, range.endRow + 1);
        break;
    case TableToolbarAction::deleteRow:
        // Checked again here, so the rule holds even when the intent does not come from an enabled
        // button.
        if (canDeleteTableRows(*table, range))
            runAll(QStringLiteral("deleteTableRows"), deleteLines(range.startRow, range.endRow, rows, [&](int r) {
                       return std::make_shared<DeleteTableRowCommand>(index, r);
                   }));
        break;
    case TableToolbarAction::insertColumnBefore:
        controller.insertTableColumn(index, range.startColumn);
        break;
    case TableToolbarAction::insertColumnAfter:
        controller.insertTableColumn(index, range.endColumn + 1);
        break;
    case TableToolbarAction::deleteColumn:
        if (canDeleteTableColumns(*table, range))
            runAll(QStringLiteral("deleteTableColumns"), deleteLines(range.startColumn, range.endColumn, columns, [&](int c) {
                       return std::make_shared<DeleteTableColumnCommand>(index, c);
                   }));
        break;
    case TableToolbarAction::toggleHeader: {
        const auto cells = visibleCells(*table, range);
        if (cells.empty())
            break;
        // The first uncovered cell sets the value for all: a header followed by plain cells turns
        // the whole range plain, and a plain cell followed by headers turns it all into headers.
        const bool value = !cells.front().cell->isHeader();
        runAll(QStringLiteral("setTableCellHeader"), forEachCell([&](int r, int c) {
                   return std::make_shared<SetTableCellHeaderCommand>(index, r, c, value);
               }));
        break;
    }
    case TableToolbarAction::setBackgroundColor:
    case TableToolbarAction::clearBackgroundColor: {
        // Setting a background without a colour in the intent has the same effect as clearing it.
        const std::optional<qint64> color =
            action == TableToolbarAction::setBackgroundColor ? intent.backgroundColor : std::nullopt;
        runAll(QStringLiteral("setTableCellBackground"), forEachCell([&](int r, int c) {
                   return std::make_shared<SetTableCellBackgroundCommand>(index, r, c, color);
               }));
        break;
    }
    case TableToolbarAction::alignLeft:
    case TableToolbarAction::alignCenter:
    case TableToolbarAction::alignRight:
    case TableToolbarAction::clearAlignment: {
        // Stays empty for clearAlignment, which passes no alignment on to the controller.
        std::optional<QString> alignment;
        if (action == TableToolbarAction::alignLeft)
            alignment = QStringLiteral("left");
        else if (action == TableToolbarAction::alignCenter)
            alignment = QStringLiteral("center");
        else if (action == TableToolbarAction::alignRight)
            alignment = QStringLiteral("right");
        controller.setAlignment(alignment, tableRangeSelection(*table, index, range));
        break;
    }
    case TableToolbarAction::mergeCells:
        // A range of one cell is skipped; the other conditions for merging are not tested at this
        // point.
        if (!range.isSingleCell())
            controller.mergeTableCells(index, range.startRow, range.startColumn, range.endRow, range.endColumn);
        break;
    case TableToolbarAction::splitCell:
        controller.splitTableCell(index, range.startRow, range.startColumn);
        break;
    case TableToolbarAction::resetColumnWidth: {
        std::vector<EditorCommandPtr> commands;
        // Columns without a stored width get a command too, and all of them run as one step.
        for (int c = range.startColumn; c <= range.endColumn; ++c)
            commands.push_back(std::make_shared<SetTableColumnWidthCommand>(index, c, std::nullopt));
        runAll(QStringLiteral("setTableColumnWidth"), std::move(commands));
        break;
    }
    case TableToolbarAction::selectRow:
        // The fields are given in the order start row, end row, start column, end column. Rows 1
        // to 2 of a table with 4 columns select columns 0 to 3, and the lower limit of 0 avoids an
        // end of -1 when there are no columns.
        select(TableCellRange{range.blockId, index, range.startRow, range.endRow, 0, std::max(0, columns - 1)});
        break;
    case TableToolbarAction::selectColumn:
        select(TableCellRange{range.blockId, index, 0, std::max(0, rows - 1), range.startColumn, range.endColumn});
        break;
    case TableToolbarAction::selectTable:
        select(TableCellRange{range.blockId, index, 0, std::max(0, rows - 1), 0, std::max(0, columns - 1)});
        break;
    case TableToolbarAction::deleteTable:
        // Removing the block is left to the caller's callback. Without one the table stays and a
        // message is logged, yet the action still counts as handled.
        if (onDeleteTable)
            onDeleteTable(index);
        else
            qInfo().noquote() << "zorv_richtext: no table deletion is installed; the table stays";
        break;
    }
    return true;
}

} // namespace zorv::richtext
