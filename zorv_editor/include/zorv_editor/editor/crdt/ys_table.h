#pragma once
// A table block as the editing commands see it: a short-lived wrapper around the block
// map of type "table", whose "rows" hold one array of cell maps per row and whose
// "alignments" map column numbers to alignments.
#include "zorv_editor/editor/crdt/ys_cursor.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace crdt {
class YMap;
}

namespace zorv::editor {

class YsTree;

// The cells of a selection inside one table: start column and row, end column and row.
struct SelectTableIndex {
    int startCol = 0;
    int startRow = 0;
    int endCol = 0;
    int endRow = 0;
    bool operator==(const SelectTableIndex &) const = default;
};

class YsTable {
public:
    YsTable(YsTree &tree, std::shared_ptr<crdt::YMap> map) : tree(tree), map(std::move(map)) {}

    YsTree &tree;
    std::shared_ptr<crdt::YMap> map;

    // The length of "rows" and of the first row (0 when they are not arrays).
    int rowCount() const;
    int colCount() const;
    // Null when a row or the cell is missing or of the wrong kind.
    std::shared_ptr<crdt::YMap> getCellMap(int row, int col) const;

    // Calls the visitor with the row and column of each cell of the table at block
    // `tableIndex` that the tree's selection (or, without one, its caret) covers, in
    // reading order; a visitor answering false ends the walk.
    void visitSelectCell(const SelectIndex &selectIndex, int tableIndex, const std::function<bool(int row, int col)> &visitor) const;
    // The alignment of every column the covered cells span, in "alignments".
    void setAlignment(const SelectIndex &selectIndex, int tableIndex, const std::optional<QString> &alignment);
};

} // namespace zorv::editor
