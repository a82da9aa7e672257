/*
 * Builds tables and changes their structure: rows, columns, column widths, cell flags, alignment
 * and merged cells. Commands fetch the table, check their indexes and report no change when these
 * do not fit. Otherwise they edit a copied row list and hand it to replaceTable, which swaps the
 * whole table block in the session's document. Inserting or deleting rows and columns also moves
 * the session's selection through index maps, so the caret stays with its cell where that cell
 * still exists. TableActionCommand runs several commands as one.
 */
#include "zorv_richtext/commands/table_structure_commands.h"

#include "zorv_richtext/commands/block_commands.h"
#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/commands/text_edit_commands.h"
#include "zorv_richtext/document_session.h"

#include <algorithm>
#include <cmath>

namespace zorv::richtext {

namespace {

using IndexMap = std::function<int(int)>;

int identity(int index) { return index; }

// Gives a row list that can be edited while the document still holds the old one; the cells in it
// are shared, so they must be replaced and not altered.
std::vector<TableRow> copyRows(const TableModel &table) {
    std::vector<TableRow> rows;
    rows.reserve(size_t(table.rows.size()));
    for (const TableRow &row : table.rows)
        rows.push_back(copyRow(row));
    return rows;
}

// Applies the change to a copy of the fields and builds a new node, so the cell in the current
// document stays as it was and fields the callback leaves alone carry over.
TableCellPtr cellWith(const TableCellNode &cell, const std::function<void(TableCellNode::Fields &)> &change) {
    TableCellNode::Fields fields = cell.copy()->fields();
    change(fields);
    return TableCellNode::create(std::move(fields));
}

// Takes the rows after the change but a position from before it; the maps translate the old
// indexes into new ones. Gives nothing for a position outside this table's cells, or when the
// target row has no cells.
std::optional<DocumentPosition> mapTablePosition(const DocumentPosition &position, const TableBlockNode &table,
                                                 int blockIndex, const std::vector<TableRow> &rows,
                                                 const IndexMap &rowMap, const IndexMap &columnMap) {
    const auto row = position.path.tableRowIndex();
    const auto column = position.path.tableColumnIndex();
    if (position.blockId != table.id() || position.blockIndex != blockIndex || !position.path.isTableCellText() ||
        !row || !column || rows.empty())
        return std::nullopt;
    // The limit matters when the last row was deleted: with rows 0 to 2 and the caret in row 2,
    // deleting row 2 maps to 2, which is cut to 1.
    const int newRow = std::clamp(rowMap(*row), 0, int(rows.size()) - 1);
    const TableRow &cells = rows[size_t(newRow)];
    if (cells.isEmpty())
        return std::nullopt;
    const int newColumn = std::clamp(columnMap(*column), 0, int(cells.size()) - 1);
    // The position may land in another cell with shorter text, so the offset is limited to the
    // text of the cell it lands in.
    const int length = int(cellTextBlock(*cells[newColumn])->plainText().size());
    return DocumentPosition::tableCell(table.id(), blockIndex, newRow, newColumn,
                                       std::clamp(position.offset, 0, length));
}

// The session's selection inside this table after its rows or columns changed; none
// when the selection does not lie in cells of this table.
std::optional<DocumentSelection> mapTableSelection(const DocumentSession &session, const TableBlockNode &table,
                                                   int blockIndex, const std::vector<TableRow> &rows,
                                                   const IndexMap &rowMap, const IndexMap &columnMap) {
    const auto &selection = session.selection();
    if (!selection)
        return std::nullopt;
    const auto range = TableCellRange::fromSelection(*selection);
    if (!range || range->blockId != table.id() || range->blockIndex != blockIndex)
        return std::nullopt;
    auto base = mapTablePosition(selection->base, table, blockIndex, rows, rowMap, columnMap);
    auto extent = mapTablePosition(selection->extent, table, blockIndex, rows, rowMap, columnMap);
    // Both ends must map, because a selection with one stale end would point to an old index.
    if (!base || !extent)
        return std::nullopt;
    return DocumentSelection{*base, *extent};
}

// The selection has to be set after replaceTable, whose result has none. Missing alignments or
// widths leave those of the table as they are.
CommandResult replaceWithSelection(DocumentSession &session, int blockIndex, const TableBlockNode &table,
                                   std::vector<TableRow> rows, std::optional<DocumentSelection> selection,
                                   std::optional<std::map<int, QString>> alignments = std::nullopt,
                                   std::optional<std::map<int, double>> widths = std::nullopt) {
    CommandResult result =
        replaceTable(session, blockIndex, table, std::move(rows), std::move(alignments), std::move(widths));
    result.selection = std::move(selection);
    return result;
}

std::vector<TableCellPtr> cellsOf(const TableRow &row) { return row.toVector(); }

} // namespace

// The ids follow the position at creation: table "t1", row 2, column 0 gives "t1-r2-c0" with the
// paragraph "t1-r2-c0-text". That suffix is the one cellTextBlock uses for a cell without text.
// Ids are not renumbered when rows or columns move later.
TableCellPtr newTableCell(const QString &tableId, int row, int column) {
    const QString id = QStringLiteral("%1-r%2-c%3").arg(tableId).arg(row).arg(column);
    return TableCellNode::create({id, BlockVector({TextBlockNode::paragraph(id + QStringLiteral("-text"))})});
}

// Counts of zero or less give a table without rows or cells, so the caller has to ensure at least
// one of each.
TableModel newTableModel(const QString &tableId, int rows, int columns) {
    std::vector<TableRow> rowList;
    for (int r = 0; r < rows; ++r) {
        std::vector<TableCellPtr> cells;
        for (int c = 0; c < columns; ++c)
            cells.push_back(newTableCell(tableId, r, c));
        rowList.push_back(TableRow(std::move(cells)));
    }
    TableModel model;
    model.rows = SharedList<TableRow>(std::move(rowList));
    return model;
}

// Raises both counts to at least 1 and leaves placing the block in the document to
// InsertBlocksCommand.
CommandResult InsertTableCommand::execute(DocumentSession &session) {
    BlockPtr table = TableBlockNode::create(_id, newTableModel(_id, std::max(_rows, 1), std::max(_columns, 1)));
    return InsertBlocksCommand(_index, {table}).execute(session);
}

CommandResult insertTableRowAt(DocumentSession &session, int blockIndex, int rowIndex) {
    auto table = tableAt(session, blockIndex);
    if (!table)
        return CommandResult::unchanged();
    const TableModel &model = table->table();
    // An index equal to the row count appends, and one out of range moves to the nearest end, so
    // the insert iterator below is valid.
    const int k = std::clamp(rowIndex, 0, int(model.rows.size()));
    std::vector<TableRow> rows = copyRows(model);
    std::vector<TableCellPtr> cells;
    // The new row gets the table's full column count, even if neighbouring rows are shorter.
    for (int c = 0; c < model.columnCount(); ++c)
        cells.push_back(newTableCell(table->id(), k, c));
    rows.insert(rows.begin() + k, TableRow(std::move(cells)));
    // Rows from k on move down by one: with k = 1 a caret in row 1 goes to row 2, and one in row 0
    // stays. This must run before the rows are moved into the replacement.
    auto selection = mapTableSelection(session, *table, blockIndex, rows, [k](int r) { return r >= k ? r + 1 : r; },
                                       identity);
    return replaceWithSelection(session, blockIndex, *table, std::move(rows), std::move(selection));
}

CommandResult InsertTableRowCommand::execute(DocumentSession &session) {
    return insertTableRowAt(session, _blockIndex, _rowIndex);
}

CommandResult InsertTableColumnCommand::execute(DocumentSession &session) {
    auto table = tableAt(session, _blockIndex);
    if (!table)
        return CommandResult::unchanged();
    const TableModel &model = table->table();
    // A column index equal to the column count adds the column at the right edge.
    const int k = std::clamp(_columnIndex, 0, model.columnCount());
    std::vector<TableRow> rows;
    for (int i = 0; i < model.rows.size(); ++i) {
        std::vector<TableCellPtr> cells = cellsOf(copyRow(model.rows[i]));
        // A row that ends before the new column has no cell there and stays as it is.
        if (k <= int(cells.size()))
            cells.insert(cells.begin() + k, newTableCell(table->id(), i, k));
        rows.push_back(TableRow(std::move(cells)));
    }
    // Columns from k on move right by one, so the caret stays in its cell. In a row too short to
    // get the new cell, the mapped column is limited to the row's last one.
    auto selection = mapTableSelection(session, *table, _blockIndex, rows, identity,
                                       [k](int c) { return c >= k ? c + 1 : c; });
    // Alignments and widths are keyed by column index, so they have to shift with the cells, or
    // they would apply to the wrong columns.
    return replaceWithSelection(session, _blockIndex, *table, std::move(rows), std::move(selection),
                                shiftColumnMapOnInsert(model.columnAlignments, k),
                                shiftColumnMapOnInsert(model.columnWidths, k));
}

CommandResult DeleteTableRowCommand::execute(DocumentSession &session) {
    auto table = tableAt(session, _blockIndex);
    if (!table)
        return CommandResult::unchanged();
    const TableModel &model = table->table();
    const int count = int(model.rows.size());
    // The last remaining row cannot be deleted. Unlike an insert, an index out of range is refused
    // and not moved to the nearest row, since that would delete the wrong content.
    if (count <= 1 || _rowIndex < 0 || _rowIndex >= count)
        return CommandResult::unchanged();
    std::vector<TableRow> rows = copyRows(model);
    rows.erase(rows.begin() + _rowIndex);
    const int k = _rowIndex;
    // A caret in the deleted row keeps its index and so lands in the row that moved up; only rows
    // behind it lose one. When the deleted row was the last, mapTablePosition limits the index.
    auto selection = mapTableSelection(session, *table, _blockIndex, rows, [k](int r) { return r > k ? r - 1 : r; },
                                       identity);
    return replaceWithSelection(session, _blockIndex, *table, std::move(rows), std::move(selection));
}

CommandResult DeleteTableColumnCommand::execute(DocumentSession &session) {
    auto table = tableAt(session, _blockIndex);
    if (!table)
        return CommandResult::unchanged();
    const TableModel &model = table->table();
    const int count = model.columnCount();
    if (count <= 1 || _columnIndex < 0 || _columnIndex >= count)
        return CommandResult::unchanged();
    const int k = _columnIndex;
    std::vector<TableRow> rows;
    for (const TableRow &row : model.rows) {
        std::vector<TableCellPtr> cells = cellsOf(copyRow(row));
        // A row that ends before the deleted column has nothing to remove and is kept unchanged.
        if (k < int(cells.size()))
            cells.erase(cells.begin() + k);
        rows.push_back(TableRow(std::move(cells)));
    }
    // As with rows, a caret in the deleted column ends up in the cell that took its place, or in
    // the last one of the row.
    auto selection = mapTableSelection(session, *table, _blockIndex, rows, identity,
                                       [k](int c) { return c > k ? c - 1 : c; });
    return replaceWithSelection(session, _blockIndex, *table, std::move(rows), std::move(selection),
                                shiftColumnMapOnDelete(model.columnAlignments, k),
                                shiftColumnMapOnDelete(model.columnWidths, k));
}

// A missing, zero or negative width removes the entry, which has no effect if there was none.
// Alignments are passed as missing so that they stay as they are.
CommandResult SetTableColumnWidthCommand::execute(DocumentSession &session) {
    auto table = tableAt(session, _blockIndex);
    if (!table || _columnIndex < 0 || _columnIndex >= table->table().columnCount())
        return CommandResult::unchanged();
    std::map<int, double> widths = table->table().columnWidths;
    // An infinite or undefined width has no JSON number form; it removes the width too.
    if (_width && *_width > 0 && std::isfinite(*_width))
        widths[_columnIndex] = *_width;
    else
        widths.erase(_columnIndex);
    return replaceTable(session, _blockIndex, *table, copyRows(table->table()), std::nullopt, std::move(widths));
}

// Replaces one cell with what the callback builds from it. Rows and columns stay where they are,
// so the session's selection is returned without mapping.
CommandResult updateTableCell(DocumentSession &session, int blockIndex, int rowIndex, int columnIndex,
                              const std::function<TableCellPtr(const TableCellNode &)> &transform) {
    auto table = tableAt(session, blockIndex);
    if (!table)
        return CommandResult::unchanged();
    // The rows and cells are indexed without checks further down, so this lookup also serves as
    // the range check.
    TableCellPtr cell = table->table().cellAt(rowIndex, columnIndex);
    if (!cell)
        return CommandResult::unchanged();
    std::vector<TableRow> rows = copyRows(table->table());
    std::vector<TableCellPtr> cells = cellsOf(rows[size_t(rowIndex)]);
    cells[size_t(columnIndex)] = transform(*cell);
    rows[size_t(rowIndex)] = TableRow(std::move(cells));
    return replaceWithSelection(session, blockIndex, *table, std::move(rows), session.selection());
}

// Writes the flag without comparing it with the old one, so setting the same value again still
// counts as a change.
CommandResult SetTableCellHeaderCommand::execute(DocumentSession &session) {
    const bool isHeader = _isHeader;
    return updateTableCell(session, _blockIndex, _rowIndex, _columnIndex, [isHeader](const TableCellNode &cell) {
        return cellWith(cell, [isHeader](TableCellNode::Fields &f) { f.isHeader = isHeader; });
    });
}

// Like the header flag, this goes through cellWith, so text, spans and alignment of the cell are
// kept.
CommandResult SetTableCellBackgroundCommand::execute(DocumentSession &session) {
    const auto color = _backgroundColor;
    return updateTableCell(session, _blockIndex, _rowIndex, _columnIndex, [color](const TableCellNode &cell) {
        return cellWith(cell, [color](TableCellNode::Fields &f) { f.backgroundColor = color; });
    });
}

CommandResult SetTableCellRangeAlignmentCommand::execute(DocumentSession &session) {
    // A selection passed to the command takes precedence over the session's, and the one used is
    // also returned with the result.
    const std::optional<DocumentSelection> selection = _selection ? _selection : session.selection();
    if (!selection)
        return CommandResult::unchanged();
    const auto range = TableCellRange::fromSelection(*selection);
    if (!range)
        return CommandResult::unchanged();
    auto table = tableAt(session, range->blockIndex);
    // The block index alone is not enough: the id check refuses a selection that was made for
    // another block now found at this index.
    if (!table || table->id() != range->blockId)
        return CommandResult::unchanged();
    std::vector<TableRow> rows = copyRows(table->table());
    bool changed = false;
    // The range may reach past the table or past a shorter row; the extra conditions cut it off
    // there instead of refusing the command.
    for (int r = range->startRow; r <= range->endRow && r < int(rows.size()); ++r) {
        std::vector<TableCellPtr> cells = cellsOf(rows[size_t(r)]);
        bool rowChanged = false;
        for (int c = range->startColumn; c <= range->endColumn && c < int(cells.size()); ++c) {
            const TableCellNode &cell = *cells[size_t(c)];
            // Covered cells are hidden under a merged one and stay untouched. Skipping cells that
            // already have the alignment lets the command report no change when nothing differs.
            if (cell.covered() || cell.alignment() == _alignment)
                continue;
            const auto alignment = _alignment;
            cells[size_t(c)] = cellWith(cell, [&alignment](TableCellNode::Fields &f) { f.alignment = alignment; });
            rowChanged = true;
        }
        // The cells were edited in a separate list, so they only take effect once put back as a
        // new row.
        if (rowChanged) {
            rows[size_t(r)] = TableRow(std::move(cells));
            changed = true;
        }
    }
    if (!changed)
        return CommandResult::unchanged();
    return replaceWithSelection(session, range->blockIndex, *table, std::move(rows), selection);
}

// Makes the top left cell of a rectangle span it and marks the others as covered. The corners may
// come in either order. A single cell, or a rectangle reaching outside the table, is refused.
CommandResult MergeTableCellsCommand::execute(DocumentSession &session) {
    auto table = tableAt(session, _blockIndex);
    if (!table)
        return CommandResult::unchanged();
    const TableModel &model = table->table();
    const int r0 = std::min(_startRow, _endRow), r1 = std::max(_startRow, _endRow);
    const int c0 = std::min(_startColumn, _endColumn), c1 = std::max(_startColumn, _endColumn);
    if (r0 < 0 || c0 < 0 || r1 >= int(model.rows.size()) || c1 >= model.columnCount() || (r0 == r1 && c0 == c1))
        return CommandResult::unchanged();
    // The whole rectangle is checked before anything changes. Cells that already belong to a merge
    // would give overlapping spans, and a missing cell in a shorter row would break the direct
    // indexing below.
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            TableCellPtr cell = model.cellAt(r, c);
            if (!cell || cell->covered() || cell->rowSpan() != 1 || cell->columnSpan() != 1)
                return CommandResult::unchanged();
        }
    std::vector<TableRow> rows = copyRows(model);
    for (int r = r0; r <= r1; ++r) {
        std::vector<TableCellPtr> cells = cellsOf(rows[size_t(r)]);
        for (int c = c0; c <= c1; ++c) {
            // Merging rows 1 to 2 and columns 0 to 2 gives cell (1, 0) a row span of 2 and a
            // column span of 3, while the other five get spans of 1 and are covered. Their content
            // is kept, which lets a later split bring it back.
            const bool anchor = r == r0 && c == c0;
            cells[size_t(c)] = cellWith(*cells[size_t(c)], [&](TableCellNode::Fields &f) {
                f.rowSpan = anchor ? r1 - r0 + 1 : 1;
                f.columnSpan = anchor ? c1 - c0 + 1 : 1;
                f.covered = !anchor;
            });
        }
        rows[size_t(r)] = TableRow(std::move(cells));
    }
    // The old selection may lie in a cell that is now covered, so the caret goes to the start of
    // the spanning cell.
    return replaceWithSelection(session, _blockIndex, *table, std::move(rows),
                                cellSelection(table->id(), _blockIndex, r0, c0, 0));
}

// Undoes a merge, starting from the spanning cell. A covered cell or one without a span is
// refused, so the caller must pass the top left position.
CommandResult SplitTableCellCommand::execute(DocumentSession &session) {
    auto table = tableAt(session, _blockIndex);
    if (!table)
        return CommandResult::unchanged();
    const TableModel &model = table->table();
    TableCellPtr anchor = model.cellAt(_rowIndex, _columnIndex);
    if (!anchor || anchor->covered() || (anchor->rowSpan() == 1 && anchor->columnSpan() == 1))
        return CommandResult::unchanged();
    // Spans count the cell itself: row 1 with a row span of 2 ends at row 2. A span that reaches
    // past the table is refused below before anything is changed.
    const int lastRow = _rowIndex + anchor->rowSpan() - 1;
    const int lastColumn = _columnIndex + anchor->columnSpan() - 1;
    if (lastRow >= int(model.rows.size()) || lastColumn >= model.columnCount())
        return CommandResult::unchanged();
    std::vector<TableRow> rows = copyRows(model);
    for (int r = _rowIndex; r <= lastRow; ++r) {
        std::vector<TableCellPtr> cells = cellsOf(rows[size_t(r)]);
        // A shorter row has no cells past its end to show again.
        for (int c = _columnIndex; c <= lastColumn && c < int(cells.size()); ++c)
            cells[size_t(c)] = cellWith(*cells[size_t(c)], [](TableCellNode::Fields &f) {
                f.rowSpan = 1;
                f.columnSpan = 1;
                f.covered = false;
            });
        rows[size_t(r)] = TableRow(std::move(cells));
    }
    return replaceWithSelection(session, _blockIndex, *table, std::move(rows),
                                cellSelection(table->id(), _blockIndex, _rowIndex, _columnIndex, 0));
}

// Runs the commands in order, each on the document its predecessors left. There is no rollback, so
// a command that does nothing does not stop or undo the others.
CommandResult TableActionCommand::execute(DocumentSession &session) {
    bool changed = false;
    std::optional<DocumentSelection> selection;
    for (const EditorCommandPtr &command : _commands) {
        CommandResult result = command->execute(session);
        changed = changed || result.changed;
        if (result.selection) {
            // Set on the session right away, because a following command may read it, as the
            // alignment command does when it has no selection of its own. The last selection
            // returned wins; a command without one leaves the earlier one in force.
            session.setSelection(result.selection);
            selection = result.selection;
        }
    }
    // Commands that only moved the selection still pass it on, although the document counts as
    // unchanged.
    if (!changed)
        return CommandResult{selection, false, std::nullopt};
    return CommandResult::changedWith(selection);
}

} // namespace zorv::richtext
