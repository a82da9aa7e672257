#pragma once
// Creating a table and changing its structure and cell formatting: rows, columns,
// column widths, header cells, backgrounds, cell alignment, merging and splitting.
// Every change rebuilds the whole table block in place (same id and attributes).
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/editor_command.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zorv::richtext {

// A plain cell (spans 1, no header, background or alignment) holding one empty
// paragraph; its id is "<table id>-r<row>-c<column>", the paragraph's "<cell id>-text".
TableCellPtr newTableCell(const QString &tableId, int row, int column);
// rows x columns new cells, no column alignments or widths.
TableModel newTableModel(const QString &tableId, int rows, int columns);

// Keys at or above the column move one right / keys above it move one left (the key
// itself is dropped); values are carried as they are.
template <typename V>
std::map<int, V> shiftColumnMapOnInsert(const std::map<int, V> &map, int column) {
    std::map<int, V> result;
    for (const auto &[key, value] : map)
        result.emplace(key >= column ? key + 1 : key, value);
    return result;
}
template <typename V>
std::map<int, V> shiftColumnMapOnDelete(const std::map<int, V> &map, int column) {
    std::map<int, V> result;
    for (const auto &[key, value] : map)
        if (key != column)
            result.emplace(key > column ? key - 1 : key, value);
    return result;
}

// A row of new cells inserted at the clamped index; the selection in the table follows
// its cells. Also used when Tab leaves the last cell.
CommandResult insertTableRowAt(DocumentSession &session, int blockIndex, int rowIndex);
// One cell replaced by the transform of it; the session's selection is kept.
CommandResult updateTableCell(DocumentSession &session, int blockIndex, int rowIndex, int columnIndex,
                              const std::function<TableCellPtr(const TableCellNode &)> &transform);

class InsertTableCommand : public EditorCommand {
public:
    InsertTableCommand(int index, QString id, int rows = 3, int columns = 3)
        : _index(index), _id(std::move(id)), _rows(rows), _columns(columns) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("insertTable"); }

private:
    int _index;
    QString _id;
    int _rows;
    int _columns;
};

class InsertTableRowCommand : public EditorCommand {
public:
    InsertTableRowCommand(int blockIndex, int rowIndex) : _blockIndex(blockIndex), _rowIndex(rowIndex) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("insertTableRow"); }

private:
    int _blockIndex;
    int _rowIndex;
};

class InsertTableColumnCommand : public EditorCommand {
public:
    InsertTableColumnCommand(int blockIndex, int columnIndex) : _blockIndex(blockIndex), _columnIndex(columnIndex) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("insertTableColumn"); }

private:
    int _blockIndex;
    int _columnIndex;
};

// Never removes the last row; spans are not adjusted.
class DeleteTableRowCommand : public EditorCommand {
public:
    DeleteTableRowCommand(int blockIndex, int rowIndex) : _blockIndex(blockIndex), _rowIndex(rowIndex) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("deleteTableRow"); }

private:
    int _blockIndex;
    int _rowIndex;
};

// Never removes the last column; spans are not adjusted.
class DeleteTableColumnCommand : public EditorCommand {
public:
    DeleteTableColumnCommand(int blockIndex, int columnIndex) : _blockIndex(blockIndex), _columnIndex(columnIndex) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("deleteTableColumn"); }

private:
    int _blockIndex;
    int _columnIndex;
};

// No width, or one not above zero or not finite, removes the column's width.
class SetTableColumnWidthCommand : public EditorCommand {
public:
    SetTableColumnWidthCommand(int blockIndex, int columnIndex, std::optional<double> width)
        : _blockIndex(blockIndex), _columnIndex(columnIndex), _width(width) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("setTableColumnWidth"); }

private:
    int _blockIndex;
    int _columnIndex;
    std::optional<double> _width;
};

class SetTableCellHeaderCommand : public EditorCommand {
public:
    SetTableCellHeaderCommand(int blockIndex, int rowIndex, int columnIndex, bool isHeader)
        : _blockIndex(blockIndex), _rowIndex(rowIndex), _columnIndex(columnIndex), _isHeader(isHeader) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("setTableCellHeader"); }

private:
    int _blockIndex;
    int _rowIndex;
    int _columnIndex;
    bool _isHeader;
};

// No colour removes the background.
class SetTableCellBackgroundCommand : public EditorCommand {
public:
    SetTableCellBackgroundCommand(int blockIndex, int rowIndex, int columnIndex, std::optional<qint64> backgroundColor)
        : _blockIndex(blockIndex), _rowIndex(rowIndex), _columnIndex(columnIndex),
          _backgroundColor(backgroundColor) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("setTableCellBackground"); }

private:
    int _blockIndex;
    int _rowIndex;
    int _columnIndex;
    std::optional<qint64> _backgroundColor;
};

// Every uncovered cell of the selection's cell range gets the alignment (none clears).
class SetTableCellRangeAlignmentCommand : public EditorCommand {
public:
    explicit SetTableCellRangeAlignmentCommand(std::optional<QString> alignment,
                                               std::optional<DocumentSelection> selection = std::nullopt)
        : _alignment(std::move(alignment)), _selection(std::move(selection)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("setTableCellRangeAlignment"); }

private:
    std::optional<QString> _alignment;
    std::optional<DocumentSelection> _selection;
};

// Corners in either order. Every cell of the rectangle must be a plain uncovered cell;
// the top-left one spans the rectangle, the others are covered and keep their content.
class MergeTableCellsCommand : public EditorCommand {
public:
    MergeTableCellsCommand(int blockIndex, int startRow, int startColumn, int endRow, int endColumn)
        : _blockIndex(blockIndex), _startRow(startRow), _startColumn(startColumn), _endRow(endRow),
          _endColumn(endColumn) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("mergeTableCells"); }

private:
    int _blockIndex;
    int _startRow;
    int _startColumn;
    int _endRow;
    int _endColumn;
};

// Undoes a merge: every cell of the anchor's rectangle is plain and shown again.
class SplitTableCellCommand : public EditorCommand {
public:
    SplitTableCellCommand(int blockIndex, int rowIndex, int columnIndex)
        : _blockIndex(blockIndex), _rowIndex(rowIndex), _columnIndex(columnIndex) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("splitTableCell"); }

private:
    int _blockIndex;
    int _rowIndex;
    int _columnIndex;
};

// Several table commands run in order as one step with one history entry, for toolbar
// actions over many cells (a header toggle over a range, deleting several rows).
// Changed when any of them changed; the selection is the session's after the last one.
class TableActionCommand : public EditorCommand {
public:
    TableActionCommand(QString description, std::vector<EditorCommandPtr> commands)
        : _description(std::move(description)), _commands(std::move(commands)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return _description; }

private:
    QString _description;
    std::vector<EditorCommandPtr> _commands;
};

} // namespace zorv::richtext
