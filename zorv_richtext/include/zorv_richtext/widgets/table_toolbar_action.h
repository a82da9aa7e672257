#pragma once
// What the floating table toolbar asks the editor to do with a cell range.
#include <QString>

#include <optional>

namespace zorv::richtext {

enum class TableToolbarAction {
    insertRowAbove,
    insertRowBelow,
    deleteRow,
    insertColumnBefore,
    insertColumnAfter,
    deleteColumn,
    toggleHeader,
    setBackgroundColor,
    clearBackgroundColor,
    alignLeft,
    alignCenter,
    alignRight,
    clearAlignment,
    mergeCells,
    splitCell,
    resetColumnWidth,
    selectRow,
    selectColumn,
    selectTable,
    deleteTable,
};

struct TableToolbarActionIntent {
    TableToolbarAction action = TableToolbarAction::insertRowBelow;
    int blockIndex = 0;
    int startRow = 0;
    int startColumn = 0;
    QString blockId;
    int endRow = 0;
    int endColumn = 0;
    std::optional<qint64> backgroundColor;
};

} // namespace zorv::richtext
