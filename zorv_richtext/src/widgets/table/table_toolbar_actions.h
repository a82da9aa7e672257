#pragma once
// The state the table toolbar shows for a cell range, and the editor's handling of its
// actions: every action is one command and one undo step, however many cells, rows or
// columns it touches.
#include "zorv_richtext/commands/text_edit_commands.h"
#include "zorv_richtext/widgets/table_toolbar_action.h"

#include <functional>
#include <optional>

namespace zorv::richtext {

class TableBlockNode;
class ZorvRichTextController;

inline constexpr qint64 kTableHighlightColor = 0xFFFFF3CD;

struct TableToolbarState {
    bool canDeleteRows = false;
    bool canDeleteColumns = false;
    bool canMerge = false;
    bool hasCells = false;
    bool canSplit = false;
    bool allHeader = false;
    bool allHighlighted = false;
    bool hasBackground = false;
    std::optional<QString> uniformAlignment;
    bool hasAlignment = false;
    bool canResetColumnWidth = false;
    bool rowSelected = false;
    bool columnSelected = false;
    bool tableSelected = false;

    static TableToolbarState resolve(const TableBlockNode &table, const TableCellRange &range);
    friend bool operator==(const TableToolbarState &, const TableToolbarState &) = default;
};

bool canDeleteTableRows(const TableBlockNode &table, const TableCellRange &range);
bool canDeleteTableColumns(const TableBlockNode &table, const TableCellRange &range);
// From the range's first cell at offset 0 to its last at offset 0.
DocumentSelection tableRangeSelection(const TableBlockNode &table, int blockIndex, const TableCellRange &range);

// Runs the action; false when nothing was done (read-only, no edit permission, no table at
// the index, another table's id). Deleting the table goes through onDeleteTable; without
// one the request is logged.
bool handleTableToolbarAction(ZorvRichTextController &controller, bool readOnly, const TableToolbarActionIntent &intent,
                              const std::function<void(int blockIndex)> &onDeleteTable = {});

} // namespace zorv::richtext
