/*
 * Asks the host for a table size, checks the typed text and adds the table to the document. The
 * answer comes through a callback, which does nothing if the dialog was cancelled, the controller
 * is gone or the size is not accepted.
 */
#include "zorv_editor/editor/utils/table_utils.h"

#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/crdt/ys_table.h"

namespace zorv::editor {

// The arguments come as columns, rows but the result is rows, columns: " 3 " and "4" give {4, 3}.
// Empty, non-numeric or overflowing text fails in toInt.
std::optional<std::pair<int, int>> TableUtils::parseTableSize(const QString &columns, const QString &rows) {
    bool columnsOk = false;
    bool rowsOk = false;
    const int cols = columns.trimmed().toInt(&columnsOk);
    const int rowCount = rows.trimmed().toInt(&rowsOk);
    if (!columnsOk || !rowsOk || cols <= 0 || rowCount <= 0 || cols > YsTable::kMaxCols || rowCount > YsTable::kMaxRows)
        return std::nullopt;
    return std::make_pair(rowCount, cols);
}

void TableUtils::showAddTableDialog(YsEditController &controller) {
    if (!controller.editable)
        return;
    EditHost *host = controller.host("table dialog");
    if (!host)
        return;
    std::weak_ptr<int> alive = controller.aliveToken();
    host->askTableSize([&controller, alive](std::optional<TableSizeInput> input) {
        if (alive.expired() || !input)
            return;
        if (const auto size = parseTableSize(input->columns, input->rows))
            controller.addTable(size->first, size->second);
    });
}

} // namespace zorv::editor
