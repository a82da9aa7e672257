/*
 * Reads and edits a table block kept as nested shared types: the block map holds an array of rows,
 * each row is an array of cell maps, and a separate map holds alignments under column numbers
 * written as text. Row and column edits at the caret first copy its indices, then change the
 * arrays in a transaction and build a new cursor from those indices. Inserted elements become
 * CellRows that are laid over the grid from the caret's cell. YsTableInfo is a second view of the
 * same rows, which checks their shape when built and clears cell contents.
 */
#include "zorv_editor/editor/crdt/ys_table.h"

#include "editor/crdt/ys_map_utils.h"
#include "zorv_editor/editor/crdt/ys_tree.h"
#include "zorv_editor/entity/zov_element.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "crdt/types/y_array.h"
#include "crdt/types/y_map.h"
#include "crdt/types/y_text.h"
#include "zorvline_shared/json.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace zorv::editor {
namespace {

const QString kTableRows = QStringLiteral("rows");
const QString kTableAlignments = QStringLiteral("alignments");
const QString kTableText = QStringLiteral("text");

// Null means the table has no rows array. The size readers take that as an empty table, while
// getRow(), addRow() and YsTableInfo put a new array in place.
std::shared_ptr<crdt::YArray> rowsOfTable(const crdt::YMap &map) { return map.get(kTableRows).as<crdt::YArray>(); }

// Every call builds a new map, so no two cells share one and an edit in one cell cannot show up in
// another.
crdt::YValue emptyCellValue() { return crdt::YValue(ys::createEmptyTextYMap()); }

crdt::YValueList emptyCells(int count) {
    crdt::YValueList cells;
    // A negative count would turn into a huge size here, hence the max. Callers may pass zero or
    // less and get an empty list.
    cells.reserve(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        cells.push_back(emptyCellValue());
    return cells;
}

std::shared_ptr<crdt::YArray> newRowOfEmptyCells(int count) {
    auto row = std::make_shared<crdt::YArray>();
    if (count > 0)
        row->insert(0, emptyCells(count));
    return row;
}

bool isTextCell(const crdt::YMap &cell) { return ys::type(cell) == kTableText; }

// The alignment entries, by column, that parse as columns.
std::map<int, crdt::YValue> columnAlignments(const crdt::YMap &alignments) {
    // The result is a separate, sorted copy, which lets shiftAlignments() remove keys from the map
    // while it walks the entries.
    std::map<int, crdt::YValue> entries;
    for (const auto &[key, value] : alignments.typeMapEnumerateValues()) {
        bool ok = false;
        // Key "2" becomes column 2; a key that is not a whole number is left out and so is not
        // moved or removed later.
        const int column = key.toInt(&ok);
        if (ok)
            entries[column] = value;
    }
    return entries;
}

} // namespace

// Reading.

int YsTable::rowCount() const {
    const auto rows = rowsOfTable(*map);
    return rows ? int(rows->length) : 0;
}

// The first row alone sets the width. Other rows may differ in length, which is why the column
// edits below compare against each row's own length.
int YsTable::colCount() const {
    const auto rows = rowsOfTable(*map);
    if (!rows || rows->length == 0)
        return 0;
    const auto first = rows->get(0).as<crdt::YArray>();
    return first ? int(first->length) : 0;
}

// The column is checked against its own row, not colCount(). An index out of range, or an entry of
// another type, gives null.
std::shared_ptr<crdt::YMap> YsTable::getCellMap(int row, int col) const {
    const auto rows = rowsOfTable(*map);
    if (!rows || row < 0 || row >= rows->length)
        return nullptr;
    const auto cells = rows->get(row).as<crdt::YArray>();
    if (!cells || col < 0 || col >= cells->length)
        return nullptr;
    return cells->get(col).as<crdt::YMap>();
}

// An index of 0 or more wins; otherwise the caret's block is used. Callers must handle -1, which
// means that neither is available.
int YsTable::blockIndex() const {
    if (index >= 0)
        return index;
    const auto caret = tree.cursor ? tree.cursor->getBlockIndex() : std::nullopt;
    return caret.value_or(-1);
}

std::shared_ptr<crdt::YArray> YsTable::rowsArray() const { return rowsOfTable(*map); }

// Each row and each cell is a new object. With rows at zero or below, the table still gets its
// rows array, only an empty one.
std::shared_ptr<crdt::YMap> YsTable::createYsTable(int rows, int cols) {
    auto map = std::make_shared<crdt::YMap>();
    auto rowArray = std::make_shared<crdt::YArray>();
    crdt::YValueList rowValues;
    rowValues.reserve(std::size_t(std::max(rows, 0)));
    for (int r = 0; r < rows; ++r)
        rowValues.push_back(crdt::YValue(newRowOfEmptyCells(cols)));
    if (!rowValues.empty())
        rowArray->insert(0, rowValues);
    map->set(QStringLiteral("type"), QStringLiteral("table"));
    map->set(kTableRows, crdt::YValue(rowArray));
    return map;
}

// Covered cells and alignment.

void YsTable::visitSelectCell(const SelectIndex &selectIndex, int tableIndex, const std::function<bool(int row, int col)> &visitor) const {
    // Without a complete selection the caret's cell is the one visited, if it has both indices.
    // With one, the cells depend on where this table lies between the selection's first and last
    // block.
    const auto &selection = tree.selection;
    if (!selection || !selection->start || !selection->end) {
        const auto &caret = tree.cursor;
        const auto row = caret ? caret->getTableRowIndex() : std::nullopt;
        const auto col = caret ? caret->getTableColIndex() : std::nullopt;
        if (row && col)
            visitor(*row, *col);
        return;
    }
    // Both ends lie in the same block, so the tree's cell range is used instead of tableIndex.
    if (selectIndex.startIndex == selectIndex.endIndex) {
        const auto cells = tree.getSelectTableIndex();
        if (!cells)
            return;
        // The first row starts at the start column and the last row ends at the end column; rows
        // between run from lo to hi. From (0, 1) to (2, 3) this visits columns 1 to 3 in rows 0, 1
        // and 2.
        const int lo = std::min(cells->startCol, cells->endCol);
        const int hi = std::max(cells->startCol, cells->endCol);
        for (int r = cells->startRow; r <= cells->endRow; ++r) {
            const int first = r == cells->startRow ? cells->startCol : lo;
            const int last = r == cells->endRow ? cells->endCol : hi;
            for (int c = first; c <= last; ++c)
                if (!visitor(r, c))
                    return;
        }
        return;
    }
    const int rows = rowCount();
    const int cols = colCount();
    // Reading order from (fromRow, fromCol) to (toRow, toCol), both included.
    auto walk = [&](int fromRow, int fromCol, int toRow, int toCol) {
        // With 3 columns, (0, 1) to (1, 1) gives (0, 1), (0, 2), (1, 0), (1, 1). A visitor
        // answering false ends the whole walk, not just the current row.
        for (int r = fromRow; r <= toRow; ++r)
            for (int c = r == fromRow ? fromCol : 0; c <= (r == toRow ? toCol : cols - 1); ++c)
                if (!visitor(r, c))
                    return;
    };
    // A table that is neither the first nor the last selected block lies wholly inside the
    // selection. The first block is covered from the selection's start to its last cell, the last
    // one from its first cell to the selection's end.
    if (tableIndex != selectIndex.startIndex && tableIndex != selectIndex.endIndex) {
        walk(0, 0, rows - 1, cols - 1);
    } else if (tableIndex == selectIndex.startIndex) {
        const auto r = selection->start->getTableRowIndex();
        const auto c = selection->start->getTableColIndex();
        // An end that has no cell, or an index of -1, covers nothing.
        if (r && c && *r != -1 && *c != -1)
            walk(*r, *c, rows - 1, cols - 1);
    } else {
        const auto r = selection->end->getTableRowIndex();
        const auto c = selection->end->getTableColIndex();
        if (r && c && *r != -1 && *c != -1)
            walk(0, 0, *r, *c);
    }
}

void YsTable::setAlignment(const SelectIndex &selectIndex, int tableIndex, const std::optional<QString> &alignment) {
    // The bounds start crossed, so if no cell is visited in a table with columns, min stays above
    // max and the loop below sets nothing.
    int min = colCount();
    int max = 0;
    visitSelectCell(selectIndex, tableIndex, [&](int, int col) {
        min = std::min(min, col);
        max = std::max(max, col);
        return true;
    });
    tree.transact([&] {
        auto alignments = map->get(kTableAlignments).as<crdt::YMap>();
        if (!alignments) {
            map->set(kTableAlignments, crdt::YValue(std::make_shared<crdt::YMap>()));
            // Read back from the table, so that the entries are set on the map stored there.
            alignments = map->get(kTableAlignments).as<crdt::YMap>();
        }
        // All columns from min to max are set, in whole: cells in columns 1 and 3 also set column
        // 2. Without an alignment the key gets an empty value and is not removed.
        for (int c = min; c <= max; ++c)
            alignments->set(QString::number(c), alignment ? crdt::YValue(*alignment) : crdt::YValue());
    });
}

// Size change.

void YsTable::addRows(int position, int count) {
    // Opens no transaction of its own; the methods here that call it do.
    const auto rows = rowsArray();
    if (!rows || count <= 0)
        return;
    const int cols = colCount();
    crdt::YValueList added;
    added.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        added.push_back(crdt::YValue(newRowOfEmptyCells(cols)));
    // A position past either end is moved to that end. The type is spelled out because clamp needs
    // all its arguments to have one type and lengths are 64-bit.
    rows->insert(std::clamp<std::int64_t>(position, 0, rows->length), added);
}

void YsTable::addCols(int position, int count) {
    const auto rows = rowsArray();
    if (!rows || count <= 0)
        return;
    // The position is clamped for each row, so a shorter row gets its cells at its end.
    // emptyCells() runs once per row to give every row its own cells.
    for (const auto &value : rows->enumerateList())
        if (const auto row = value.as<crdt::YArray>())
            row->insert(std::clamp<std::int64_t>(position, 0, row->length), emptyCells(count));
}

void YsTable::deleteRows(int position, int count) {
    const auto rows = rowsArray();
    // Unlike in addRows(), a position outside the table is refused, not moved. The count is cut to
    // what is left: with 5 rows, position 3 and count 4 remove 2 rows.
    if (!rows || count <= 0 || position < 0 || position >= rows->length)
        return;
    rows->deleteRange(position, std::min<std::int64_t>(count, rows->length - position));
}

void YsTable::deleteCols(int position, int count) {
    const auto rows = rowsArray();
    if (!rows || count <= 0 || position < 0)
        return;
    // A row that ends before the position is left as it is, and a longer one loses at most the
    // cells it has from there on.
    for (const auto &value : rows->enumerateList())
        if (const auto row = value.as<crdt::YArray>(); row && position < row->length)
            row->deleteRange(position, std::min<std::int64_t>(count, row->length - position));
}

// The sizes are those after the change, so an index equal to the size is already outside. A cursor
// in another block, or one without a cell, is kept.
bool YsTable::needRemoveCursor(const std::optional<YsCursor> &cursor, int rows, int cols) const {
    if (!cursor || cursor->getBlockIndex() != blockIndex())
        return false;
    const auto row = cursor->getTableRowIndex();
    const auto col = cursor->getTableColIndex();
    if (!row || !col)
        return false;
    return *col >= cols || *row >= rows;
}

void YsTable::adjustTable(int rows, int cols) {
    tree.transact([&] {
        const int rowNow = rowCount();
        if (rows < rowNow)
            deleteRows(rows, rowNow - rows);
        else if (rows > rowNow)
            addRows(rowNow, rows - rowNow);
        // The width is read after the row step, so that new rows are widened or cut along with the
        // old ones. From 2 by 2 to 3 by 4, a row of 2 cells is added first and then all three rows
        // get 2 more.
        const int colNow = colCount();
        if (cols < colNow)
            deleteCols(cols, colNow - cols);
        else if (cols > colNow)
            addCols(colNow, cols - colNow);
    });
    // This runs after the resize and drops a caret that no longer has a cell instead of moving it.
    // The selection goes if either of its ends is outside.
    if (needRemoveCursor(tree.cursor, rows, cols)) {
        tree.cursor.reset();
        tree.applyCursorToEditor();
    }
    if (tree.selection && (needRemoveCursor(tree.selection->start, rows, cols) || needRemoveCursor(tree.selection->end, rows, cols))) {
        tree.selection.reset();
        tree.applySelectionToEditor();
    }
}

void YsTable::deleteTable() {
    // Taken before the edit, because the index may come from the caret, which is reassigned below.
    const int at = blockIndex();
    if (at < 0)
        return;
    tree.transact([&] {
        // An empty text block takes the table's place, so the caret has a block to go to at the
        // same index.
        tree.replaceYsBlock(at, 1, {crdt::YValue(ys::createEmptyTextYMap())});
        tree.cursor = YsCursor::createTextCursor(tree, at, 0);
    });
}

// Rows and columns at the caret.

namespace {

// The caret's place in the table, when every part of it resolves.
struct TableCaret {
    int block = 0;
    int row = 0;
    int col = 0;
    int offset = 0;
};

// The plain numbers stay usable after the arrays change and tree.cursor is reassigned. If one of
// them is missing, or the map is not a table, the callers do nothing.
std::optional<TableCaret> tableCaretOf(const YsTree &tree, const crdt::YMap &map) {
    if (ys::type(map) != QLatin1String("table") || !tree.cursor)
        return std::nullopt;
    const YsCursor &c = *tree.cursor;
    const auto block = c.getBlockIndex();
    const auto row = c.getTableRowIndex();
    const auto col = c.getTableColIndex();
    const auto offset = c.getTextOffset();
    if (!block || !row || !col || !offset)
        return std::nullopt;
    return TableCaret{*block, *row, *col, *offset};
}

} // namespace

void YsTable::addRowOnPrevious() {
    const auto caret = tableCaretOf(tree, *map);
    if (!caret)
        return;
    tree.transact([&] {
        // With the caret in row 2, the new row becomes row 2 and the old one row 3. The caret
        // keeps its index and so names the new row.
        addRows(caret->row, 1);
        tree.cursor = YsCursor::createTableCursor(tree, caret->block, caret->row, caret->col, caret->offset);
    });
}

void YsTable::addRowOnNext() {
    const auto caret = tableCaretOf(tree, *map);
    if (!caret)
        return;
    tree.transact([&] {
        // The row goes in below the caret, so the caret's indices still name the same cell.
        addRows(caret->row + 1, 1);
        tree.cursor = YsCursor::createTableCursor(tree, caret->block, caret->row, caret->col, caret->offset);
    });
}

namespace {

// Moves the alignment entries of the columns from `from` on by `by` (removals first, so an
// entry moved onto a column that moves itself is not lost).
void shiftAlignments(crdt::YMap &table, int from, int by, int removeFrom = -1, int removeTo = -1) {
    const auto alignments = table.get(kTableAlignments).as<crdt::YMap>();
    if (!alignments)
        return;
    const auto entries = columnAlignments(*alignments);
    std::vector<std::pair<int, crdt::YValue>> moved;
    for (const auto &[column, value] : entries) {
        // Checked before the shift, so the columns being removed lose their entry and are not
        // moved. The default of -1 removes none.
        if (removeFrom >= 0 && column >= removeFrom && column <= removeTo) {
            alignments->deleteKey(QString::number(column));
            continue;
        }
        if (column >= from) {
            alignments->deleteKey(QString::number(column));
            moved.emplace_back(column + by, value);
        }
    }
    // Entries at 1 and 2 moving by 1 show why this waits: had 1 been written to 2 at once,
    // handling the old 2 would then have deleted it.
    for (const auto &[column, value] : moved)
        alignments->set(QString::number(column), value);
}

} // namespace

void YsTable::addColOnPrevious() {
    const auto caret = tableCaretOf(tree, *map);
    if (!caret || !rowsArray())
        return;
    tree.transact([&] {
        for (const auto &value : rowsArray()->enumerateList()) {
            const auto row = value.as<crdt::YArray>();
            if (!row)
                throw std::runtime_error("a table row is not an array");
            // A row shorter than the caret's column gets its cell at the end.
            row->insert(std::min<std::int64_t>(caret->col, row->length), {emptyCellValue()});
        }
        tree.cursor = YsCursor::createTableCursor(tree, caret->block, caret->row, caret->col, caret->offset);
        // The entries move from the caret's own column on, since the new column takes that index.
        // The new column starts without an alignment.
        shiftAlignments(*map, caret->col, 1);
    });
}

void YsTable::addColOnNext() {
    const auto caret = tableCaretOf(tree, *map);
    if (!caret || !rowsArray())
        return;
    tree.transact([&] {
        for (const auto &value : rowsArray()->enumerateList()) {
            const auto row = value.as<crdt::YArray>();
            if (!row)
                throw std::runtime_error("a table row is not an array");
            row->insert(std::min<std::int64_t>(caret->col + 1, row->length), {emptyCellValue()});
        }
        tree.cursor = YsCursor::createTableCursor(tree, caret->block, caret->row, caret->col, caret->offset);
        // Columns up to the caret's keep their index here, so both the caret and its alignment
        // stay as they are.
        shiftAlignments(*map, caret->col + 1, 1);
    });
}

void YsTable::deleteRow() {
    const auto caret = tableCaretOf(tree, *map);
    if (!caret)
        return;
    // The last row takes the table with it, whatever the selection is.
    if (rowCount() == 1) {
        deleteTableCursor();
        return;
    }
    const auto range = tree.getSelectTableIndex();
    if (!range)
        return;
    // The ends may come in either order; the deletion needs the lower index first.
    const int from = std::min(range->startRow, range->endRow);
    const int to = std::max(range->startRow, range->endRow);
    // Every row selected: no row is left to hold the caret, so the table goes.
    if (from <= 0 && to >= rowCount() - 1) {
        deleteTableCursor();
        return;
    }
    tree.transact([&] {
        rowsArray()->deleteRange(from, to - from + 1);
        // rowCount() is already the new count here. With 4 rows, removing rows 2 and 3 with the
        // caret in row 3 leaves 2 rows and puts the caret in row 1.
        const int row = std::min(caret->row, rowCount() - 1);
        tree.cursor = YsCursor::createTableCursor(tree, caret->block, row, caret->col, 0);
    });
}

void YsTable::deleteCol() {
    const auto caret = tableCaretOf(tree, *map);
    if (!caret)
        return;
    const auto range = tree.getSelectTableIndex();
    if (!range)
        return;
    if (colCount() == 1) {
        deleteTableCursor();
        return;
    }
    const int lo = std::min(range->startCol, range->endCol);
    const int hi = std::max(range->startCol, range->endCol);
    // Every column selected: the table goes, as with its last column.
    if (lo <= 0 && hi >= colCount() - 1) {
        deleteTableCursor();
        return;
    }
    const int n = hi - lo + 1;
    tree.transact([&] {
        for (const auto &value : rowsArray()->enumerateList()) {
            const auto row = value.as<crdt::YArray>();
            if (!row)
                throw std::runtime_error("a table row is not an array");
            // Rows may be shorter than the first one, so the range is cut to the cells this row
            // has.
            if (lo < row->length)
                row->deleteRange(lo, std::min<std::int64_t>(n, row->length - lo));
        }
        // The caret goes to the column that moved into the gap, or to the new last one if the gap
        // was at the end. The max below covers a first row left with no cells, where this gives
        // -1.
        const int col = std::min(lo, colCount() - 1);
        tree.cursor = YsCursor::createTableCursor(tree, caret->block, range->startRow, std::max(col, 0), 0);
        // Removing columns 1 and 2 of 5 gives n = 2: alignments 1 and 2 are dropped, 3 moves to 1
        // and 4 to 2.
        shiftAlignments(*map, hi + 1, -n, lo, hi);
    });
}

// Finds the block from the caret alone, not from blockIndex(), and does nothing when the caret has
// none.
void YsTable::deleteTableCursor() {
    if (ys::type(*map) != QLatin1String("table") || !tree.cursor)
        return;
    const auto block = tree.cursor->getBlockIndex();
    if (!block)
        return;
    tree.transact([&] {
        tree.replaceYsBlock(*block, 1, {crdt::YValue(ys::createEmptyTextYMap())});
        tree.cursor = YsCursor::createTextCursor(tree, *block, 0);
    });
}

void YsTable::insertRow(int row) {
    tree.transact([&] { addRows(row, 1); });
}

// Inserted content.

CellRows YsTable::getTableCellMaps(const ZovTableElement &table) {
    CellRows rows;
    if (!table.rows)
        return rows;
    // A null cell is skipped and the cells after it close up, but its row is still added, so the
    // row count matches the element's.
    for (const auto &row : *table.rows) {
        std::vector<std::shared_ptr<crdt::YMap>> cells;
        for (const auto &cell : row)
            if (cell)
                cells.push_back(cell->getYMap());
        rows.push_back(std::move(cells));
    }
    return rows;
}

// Each element becomes one row, except a table, which brings its own rows. A text, a table of 2
// rows by 3 columns and an image make 4 rows of 3 cells.
CellRows YsTable::getContentCellMap(const std::vector<const ZovElement *> &elements) {
    CellRows rows;
    for (const ZovElement *element : elements) {
        // A missing element counts as the base kind and, like other unhandled kinds, gives a blank
        // row that keeps the order of the rest.
        const ElementKind kind = element ? element->kind() : ElementKind::base;
        if (kind == ElementKind::table) {
            for (auto &row : getTableCellMaps(static_cast<const ZovTableElement &>(*element)))
                rows.push_back(std::move(row));
        } else if (kind == ElementKind::text || kind == ElementKind::image) {
            rows.push_back({element->getYMap()});
        } else {
            rows.emplace_back();
        }
    }
    std::size_t widest = 0;
    for (const auto &row : rows)
        widest = std::max(widest, row.size());
    // Rows must be equally wide, because replaceCursorCells() takes the width from the first one.
    // If no row has a cell, all stay empty and that method does nothing.
    for (auto &row : rows)
        while (row.size() < widest)
            row.push_back(ys::createEmptyTextYMap());
    return rows;
}

std::shared_ptr<crdt::YArray> YsTable::getRow(int row) {
    auto rows = rowsArray();
    if (!rows) {
        map->set(kTableRows, crdt::YValue(std::make_shared<crdt::YArray>()));
        rows = rowsArray();
    }
    // An index outside the rows throws just as a row of the wrong type does, so the result is not
    // null.
    const auto cells = row >= 0 && row < rows->length ? rows->get(row).as<crdt::YArray>() : nullptr;
    if (!cells)
        throw std::runtime_error("a table row is not an array");
    return cells;
}

void YsTable::addRow(std::shared_ptr<crdt::YArray> row) {
    auto rows = rowsArray();
    if (!rows) {
        map->set(kTableRows, crdt::YValue(std::make_shared<crdt::YArray>()));
        rows = rowsArray();
    }
    rows->insert(rows->length, {crdt::YValue(std::move(row))});
}

void YsTable::replaceCursorCell(std::shared_ptr<crdt::YMap> cell) {
    const auto row = tree.cursor ? tree.cursor->getTableRowIndex() : std::nullopt;
    const auto col = tree.cursor ? tree.cursor->getTableColIndex() : std::nullopt;
    if (!row || !col)
        return;
    const auto cells = getRow(*row);
    if (*col < cells->length)
        cells->deleteRange(*col, 1);
    // The new cell takes the index just freed, so later columns stay where they were. A column
    // past the row's end removes nothing and the cell is appended.
    cells->insert(std::min<std::int64_t>(*col, cells->length), {crdt::YValue(std::move(cell))});
}

void YsTable::replaceCursorCells(const CellRows &rows) {
    if (rows.empty() || rows.front().empty())
        return;
    const auto r0 = tree.cursor ? tree.cursor->getTableRowIndex() : std::nullopt;
    const auto c0 = tree.cursor ? tree.cursor->getTableColIndex() : std::nullopt;
    if (!r0 || !c0)
        return;
    // Both sizes are those before the paste. They decide which rows exist already and which need
    // widening, so they must be read before the loop changes the table.
    const int C = colCount();
    const int R = rowCount();
    const int w = int(rows.front().size());
    // m is the number of old columns covered and width the final table width. With 3 columns, the
    // caret in column 2 and 2 pasted columns, m is 1 and width is 4.
    const int m = std::min(C - *c0, w);
    const int width = std::max(C, *c0 + w);
    for (std::size_t j = 0; j < rows.size(); ++j) {
        crdt::YValueList cells;
        for (const auto &cell : rows[j])
            cells.push_back(crdt::YValue(cell));
        const int i = *r0 + int(j);
        if (i < R) {
            const auto row = getRow(i);
            // Covered cells go first, then the whole pasted row goes in at the same column. In the
            // example one cell is removed and two are added, which takes a row from 3 to 4 cells.
            if (m > 0 && *c0 < row->length)
                row->deleteRange(*c0, std::min<std::int64_t>(m, row->length - *c0));
            row->insert(std::min<std::int64_t>(*c0, row->length), cells);
        } else {
            // A row past the last one: empty cells before the caret's column, the pasted
            // cells, and empty cells up to the table's width.
            crdt::YValueList filled = emptyCells(*c0);
            filled.insert(filled.end(), cells.begin(), cells.end());
            // The count is zero when the pasted cells reach the table's right edge, and the tail
            // is then empty.
            const crdt::YValueList tail = emptyCells(width - int(filled.size()));
            filled.insert(filled.end(), tail.begin(), tail.end());
            addRow(std::make_shared<crdt::YArray>(filled));
        }
    }
    if (C < *c0 + w) {
        // Only the rows from before the paste can be too short, as appended ones were built at
        // full width. This pads the rows above and below the pasted area, 1 cell each in the
        // example.
        for (int i = 0; i < R; ++i) {
            const auto row = getRow(i);
            const int missing = *c0 + w - int(row->length);
            if (missing > 0)
                row->insert(row->length, emptyCells(missing));
        }
    }
}

void YsTable::insertCursorCellText(const ZovTextElement &element) {
    if (!tree.cursor)
        return;
    const auto row = tree.cursor->getTableRowIndex();
    const auto col = tree.cursor->getTableColIndex();
    const auto offset = tree.cursor->getTextOffset();
    const int block = blockIndex();
    if (!row || !col || !offset || block < 0)
        return;
    const auto cell = getCellMap(*row, *col);
    if (!cell)
        return;
    // A text cell takes the new runs into its own text and keeps the rest. Any other cell is
    // replaced as a whole.
    if (isTextCell(*cell)) {
        const auto text = ys::text(*cell);
        if (!text)
            return;
        // The offset is held within the text. Passing false lets plain runs take on the formatting
        // at the caret, and textDelta() also reads an element whose map is not in a document.
        const int count = ys::insertDelta(*text, std::min<int>(*offset, int(text->length)), ys::textDelta(element.getYMap()), false);
        tree.cursor = YsCursor::createTableCursor(tree, block, *row, *col, *offset + count);
        return;
    }
    replaceCursorCell(element.getYMap());
    tree.cursor = YsCursor::createTableCursor(tree, block, *row, *col, 1);
}

void YsTable::insertContent(const std::vector<const ZovElement *> &elements) {
    if (!tree.cursor || elements.empty())
        return;
    const int block = blockIndex();
    // The place is copied first, because replacing cells and assigning tree.cursor would otherwise
    // change what is being read.
    const auto row = tree.cursor->getTableRowIndex();
    const auto col = tree.cursor->getTableColIndex();
    if (block < 0 || !row || !col)
        return;
    if (elements.size() == 1) {
        const ZovElement *inserted = elements.front();
        const ElementKind kind = inserted ? inserted->kind() : ElementKind::base;
        if (kind == ElementKind::table) {
            replaceCursorCells(getTableCellMaps(static_cast<const ZovTableElement &>(*inserted)));
            tree.cursor = YsCursor::createTableCursor(tree, block, *row, *col, 0);
        } else if (kind == ElementKind::image) {
            replaceCursorCell(inserted->getYMap());
            // A cell that is not text counts as one position, so offset 1 puts the caret behind
            // the image.
            tree.cursor = YsCursor::createTableCursor(tree, block, *row, *col, 1);
        } else if (kind == ElementKind::text) {
            insertCursorCellText(static_cast<const ZovTextElement &>(*inserted));
        }
        return;
    }
    // Several elements are laid out as a grid from the caret's cell, so even plain texts replace
    // cells here and are not merged into the caret's text.
    replaceCursorCells(getContentCellMap(elements));
    tree.cursor = YsCursor::createTableCursor(tree, block, *row, *col, 0);
}

// Deletion, Enter and formulas.

void YsTable::deleteSingleSelectRange(int block, const YsCursor &endCursor, int endOffset, const YsCursor &startCursor,
                                      int startOffset) {
    // The start must not lie below the end: the rows are walked downwards, and the reverse order
    // would clear nothing.
    const auto r1 = startCursor.getTableRowIndex();
    const auto c1 = startCursor.getTableColIndex();
    const auto r2 = endCursor.getTableRowIndex();
    const auto c2 = endCursor.getTableColIndex();
    if (!r1 || !c1 || !r2 || !c2)
        return;
    // Building the view throws on a malformed table, which happens before any content has been
    // removed.
    YsTableInfo info(*map);
    if (*r1 == *r2 && *c1 == *c2) {
        info.deleteCellText(*r1, *c1, startOffset, endOffset);
    } else {
        // From (0, 1) to (1, 2), cell (0, 1) loses its text from startOffset on, (0, 2) and (1, 1)
        // are cleared, and (1, 2) loses its text up to endOffset. The cells themselves stay, so
        // the grid keeps its shape.
        const int lo = std::min(*c1, *c2);
        const int hi = std::max(*c1, *c2);
        for (int r = *r1; r <= *r2; ++r) {
            const int first = r == *r1 ? *c1 : lo;
            const int last = r == *r2 ? *c2 : hi;
            for (int c = first; c <= last; ++c) {
                if (r == *r1 && c == *c1) {
                    const auto cell = info.getCellMap(r, c);
                    // A cell that is not text has length 1: a start offset of 0 clears it, while 1
                    // means the selection begins behind it and leaves it.
                    const int end = cell && isTextCell(*cell) ? ys::textLength(*cell) : 1;
                    info.deleteCellText(r, c, startOffset, end);
                } else if (r == *r2 && c == *c2) {
                    info.deleteCellText(r, c, 0, endOffset);
                } else {
                    info.clearCell(r, c);
                }
            }
        }
    }
    tree.cursor = YsCursor::createTableCursor(tree, block, *r1, *c1, startOffset);
    tree.applyCursorToEditor();
}

void YsTable::clearCellContent(int row, int col) {
    const auto rows = rowsArray();
    const auto cells = rows && row >= 0 && row < rows->length ? rows->get(row).as<crdt::YArray>() : nullptr;
    if (!cells || col < 0 || col >= cells->length)
        return;
    // Removing and inserting at the same column leaves the row's length and the later columns
    // unchanged.
    cells->deleteRange(col, 1);
    cells->insert(col, {emptyCellValue()});
}

void YsTable::deleteCursor(bool toLeft) {
    tree.transact([&] { deleteCursorStep(toLeft); });
}

void YsTable::deleteCursorStep(bool toLeft) {
    const auto caret = tableCaretOf(tree, *map);
    if (!caret)
        return;
    const auto cell = getCellMap(caret->row, caret->col);
    if (!cell)
        return;
    // An image goes in one step, whichever the direction and wherever the caret stands in the
    // cell.
    if (ys::type(*cell) == QLatin1String("image")) {
        clearCellContent(caret->row, caret->col);
        tree.cursor = YsCursor::createTableCursor(tree, caret->block, caret->row, caret->col, 0);
        return;
    }
    const auto text = ys::text(*cell);
    // At the text's edge nothing happens, so a deletion does not reach into the neighbouring cell.
    if (!text || (toLeft ? caret->offset == 0 : caret->offset >= text->length))
        return;
    // A surrogate pair goes whole.
    const QString units = ys::positionText(*text);
    const int o = caret->offset;
    // The bounds are tested before the units are read. For "a" followed by a two-unit character,
    // deleting left from offset 3 finds the low half at 2 and the high half at 1, so both go and
    // the caret lands on 1.
    const bool pair = toLeft ? o >= 2 && o <= units.size() && units.at(o - 1).isLowSurrogate() && units.at(o - 2).isHighSurrogate()
                             : o + 1 < units.size() && units.at(o).isHighSurrogate() && units.at(o + 1).isLowSurrogate();
    const int step = pair ? 2 : 1;
    // Deleting left starts before the caret, which then moves back. Deleting right starts at the
    // caret, which keeps its offset.
    const int from = toLeft ? o - step : o;
    text->deleteRange(from, step);
    tree.cursor = YsCursor::createTableCursor(tree, caret->block, caret->row, caret->col, from);
}

void YsTable::enter() {
    const auto caret = tableCaretOf(tree, *map);
    if (!caret)
        return;
    YsTableInfo info(*map);
    const auto cell = info.getCellMap(caret->row, caret->col);
    const auto text = cell && isTextCell(*cell) ? ys::text(*cell) : nullptr;
    if (!text)
        return;
    // The line break goes into the cell's text, so the table keeps its rows. Cells that are not
    // text are left alone.
    text->insert(caret->offset, QStringLiteral("\n"));
    tree.cursor = YsCursor::createTableCursor(tree, caret->block, caret->row, caret->col, caret->offset + 1);
}

void YsTable::updateCellFormula(int row, int col, int offset, const QString &source) {
    const auto cell = getCellMap(row, col);
    const auto text = cell ? ys::text(*cell) : nullptr;
    // The offset must be below the length, as there has to be a position to replace.
    if (!text || offset < 0 || offset >= text->length)
        return;
    tree.transact([&] {
        // One position is removed and one embed put in its place, so the offsets behind it do not
        // change. A single transaction keeps the two steps together.
        text->deleteRange(offset, 1);
        Json embed = Json::object();
        embed["type"] = "text";
        embed["text"] = source.toStdString();
        embed["itemType"] = "formula";
        text->insertEmbed(offset, crdt::YValue(embed));
    });
}

// YsTableInfo.

YsTableInfo::YsTableInfo(crdt::YMap &map) {
    rowsArray = rowsOfTable(map);
    // Creating the view can thus write to the map. From here on rowsArray is set, which the other
    // methods rely on without checking.
    if (!rowsArray) {
        map.set(kTableRows, crdt::YValue(std::make_shared<crdt::YArray>()));
        rowsArray = rowsOfTable(map);
    }
    // The shape is checked once, up front. The recorded lengths stay right while this class edits,
    // because clearing a cell puts another in its place.
    for (const auto &value : rowsArray->enumerateList()) {
        const auto row = value.as<crdt::YArray>();
        if (!row)
            throw std::runtime_error("a table row is not an array");
        const auto cells = row->enumerateList();
        for (const auto &cell : cells)
            if (!cell.as<crdt::YMap>())
                throw std::runtime_error("a table cell is not a map");
        rows.push_back(int(cells.size()));
    }
}

std::shared_ptr<crdt::YMap> YsTableInfo::getCellMap(int row, int col) const {
    if (row < 0 || row >= rowsArray->length)
        return nullptr;
    const auto cells = rowsArray->get(row).as<crdt::YArray>();
    if (!cells || col < 0 || col >= cells->length)
        return nullptr;
    return cells->get(col).as<crdt::YMap>();
}

void YsTableInfo::clearCell(int row, int col) {
    if (row < 0 || row >= rowsArray->length)
        return;
    const auto cells = rowsArray->get(row).as<crdt::YArray>();
    if (!cells || col < 0 || col >= cells->length)
        return;
    const auto cell = cells->get(col).as<crdt::YMap>();
    // A text cell that is empty already is kept, which avoids replacing its map for no visible
    // change.
    if (cell && isTextCell(*cell) && ys::textLength(*cell) == 0)
        return;
    cells->deleteRange(col, 1);
    cells->insert(col, {emptyCellValue()});
}

void YsTableInfo::deleteCellText(int row, int col, int from, int to) {
    const auto cell = getCellMap(row, col);
    if (!cell)
        return;
    if (isTextCell(*cell)) {
        if (const auto text = ys::text(*cell)) {
            // The offsets may come in either order and beyond the text. With 5 positions, 4 and 9
            // delete just the last one, while 4 and 1 delete positions 1 to 3.
            const int a = std::clamp(std::min(from, to), 0, int(text->length));
            const int b = std::clamp(std::max(from, to), 0, int(text->length));
            if (b > a)
                text->deleteRange(a, b - a);
        }
        return;
    }
    // Such a cell cannot be cut in part: a range that covers something clears it, and equal
    // offsets leave it.
    if (from != to)
        clearCell(row, col);
}

} // namespace zorv::editor
