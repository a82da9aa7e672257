#pragma once
// A table block as the editing commands see it: a short-lived wrapper around the block
// map of type "table", whose "rows" hold one array of cell maps per row and whose
// "alignments" map column numbers to alignments.
#include "zorv_editor/editor/crdt/ys_cursor.h"

#include "crdt/y_value.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace crdt {
class YArray;
class YMap;
} // namespace crdt

namespace zorv::editor {

class YsTree;
class ZovElement;
class ZovTableElement;
class ZovTextElement;

// The cells of a selection inside one table: start column and row, end column and row.
struct SelectTableIndex {
    int startCol = 0;
    int startRow = 0;
    int endCol = 0;
    int endRow = 0;
    bool operator==(const SelectTableIndex &) const = default;
};

// Rows of cell maps, as pasted into a table.
using CellRows = std::vector<std::vector<std::shared_ptr<crdt::YMap>>>;

class YsTable {
public:
    // The largest table the insert-table dialog and a size change make.
    static constexpr int kMaxRows = 1000;
    static constexpr int kMaxCols = 200;

    YsTable(YsTree &tree, std::shared_ptr<crdt::YMap> map, int index = -1) : tree(tree), map(std::move(map)), index(index) {}

    YsTree &tree;
    std::shared_ptr<crdt::YMap> map;
    // The table's block index (-1: the caret's).
    int index;

    // The length of "rows" and of the first row (0 when they are not arrays).
    int rowCount() const;
    int colCount() const;
    // Null when a row or the cell is missing or of the wrong kind.
    std::shared_ptr<crdt::YMap> getCellMap(int row, int col) const;

    // A new table block map of rows × cols empty text cells.
    static std::shared_ptr<crdt::YMap> createYsTable(int rows, int cols);

    // Calls the visitor with the row and column of each cell of the table at block
    // `tableIndex` that the tree's selection (or, without one, its caret) covers, in
    // reading order; a visitor answering false ends the walk.
    void visitSelectCell(const SelectIndex &selectIndex, int tableIndex, const std::function<bool(int row, int col)> &visitor) const;
    // The alignment of every column the covered cells span, in "alignments".
    void setAlignment(const SelectIndex &selectIndex, int tableIndex, const std::optional<QString> &alignment);

    // Size change: rows and columns added at the end or removed there; a caret or selection
    // in a removed cell is cleared.
    void adjustTable(int rows, int cols);
    void addRows(int position, int count);
    void addCols(int position, int count);
    void deleteRows(int position, int count);
    void deleteCols(int position, int count);
    bool needRemoveCursor(const std::optional<YsCursor> &cursor, int rows, int cols) const;
    // Replaces the table by an empty paragraph with the caret at its start.
    void deleteTable();

    // Rows and columns at the caret.
    void addRowOnPrevious();
    void addRowOnNext();
    void addColOnPrevious();
    void addColOnNext();
    void deleteRow();
    void deleteCol();
    void deleteTableCursor();
    void insertRow(int row);

    // Inserted blocks (their elements) at the caret's cell.
    void insertContent(const std::vector<const ZovElement *> &elements);
    // Rows of new cell maps: a table gives its rows, a text or a picture a row of one cell,
    // anything else an empty row; short rows are filled with empty text cells.
    static CellRows getContentCellMap(const std::vector<const ZovElement *> &elements);
    static CellRows getTableCellMaps(const ZovTableElement &table);
    void insertCursorCellText(const ZovTextElement &text);
    void replaceCursorCell(std::shared_ptr<crdt::YMap> cell);
    void replaceCursorCells(const CellRows &rows);
    std::shared_ptr<crdt::YArray> getRow(int row);
    void addRow(std::shared_ptr<crdt::YArray> row);

    // Deletion and Enter inside the table.
    void deleteSingleSelectRange(int blockIndex, const YsCursor &endCursor, int endOffset, const YsCursor &startCursor,
                                 int startOffset);
    void deleteCursor(bool toLeft);
    void clearCellContent(int row, int col);
    void enter();
    void updateCellFormula(int row, int col, int offset, const QString &source);

private:
    int blockIndex() const;
    std::shared_ptr<crdt::YArray> rowsArray() const;
    // Backspace (to the left) or Delete (to the right) of one character of the caret's cell;
    // a picture cell is emptied.
    void deleteCursorStep(bool toLeft);
};

// A snapshot of one table map for deletion and Enter: its rows array and, per row, the number
// of its cells. Rows that are not arrays, or cells that are not maps, are type errors.
class YsTableInfo {
public:
    explicit YsTableInfo(crdt::YMap &map);

    std::shared_ptr<crdt::YArray> rowsArray;
    std::vector<int> rows;

    int rowCount() const { return int(rows.size()); }
    int colCount() const { return rows.empty() ? 0 : rows.front(); }
    std::shared_ptr<crdt::YMap> getCellMap(int row, int col) const;
    void clearCell(int row, int col);
    void deleteCellText(int row, int col, int from, int to);
};

} // namespace zorv::editor
