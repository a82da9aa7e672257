#pragma once
// Text inside a table is edited through one text block per cell: lookups of the cell a
// position points into, and writers that rebuild the table block around a changed cell.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/editor_command.h"

#include <optional>

namespace zorv::richtext {

class DocumentSession;
class RichTextDocument;

struct TableCellEditTarget {
    std::shared_ptr<const TableBlockNode> table;
    TableCellPtr cell;
    std::shared_ptr<const TextBlockNode> textBlock;

    QString plainText() const { return textBlock->plainText(); }
    int textLength() const;
};

std::shared_ptr<const TableBlockNode> tableAt(const DocumentSession &session, int blockIndex);
std::optional<TableCellEditTarget> tableCellTarget(const DocumentSession &session, int blockIndex, int row,
                                                   int column);
std::optional<TableCellEditTarget> tableCellTargetFromPosition(const DocumentSession &session,
                                                               const DocumentPosition &position);
// The cell's first text block, else an empty paragraph with the id "<cell id>-text".
std::shared_ptr<const TextBlockNode> cellTextBlock(const TableCellNode &cell);
// The text block of the cell under a table-cell position, or null.
std::shared_ptr<const TextBlockNode> tableCellTextBlockForPosition(const RichTextDocument &document,
                                                                   const DocumentPosition &position);

TableCellPtr copyCell(const TableCellPtr &cell);
TableRow copyRow(const TableRow &row);

CommandResult insertTableCellInlineText(DocumentSession &session, int blockIndex, int row, int column, int offset,
                                        const QString &text, const TextAttributes &attributes = {});
CommandResult replaceCellTextBlock(DocumentSession &session, int blockIndex, const TableBlockNode &table, int row,
                                   int column, const TableCellNode &cell,
                                   std::shared_ptr<const TextBlockNode> textBlock,
                                   std::optional<DocumentSelection> selection);
// Several cells written at once (one new table block), keyed by (row, column).
CommandResult replaceTable(DocumentSession &session, int blockIndex, const TableBlockNode &table,
                           std::vector<TableRow> rows,
                           std::optional<std::map<int, QString>> columnAlignments = std::nullopt,
                           std::optional<std::map<int, double>> columnWidths = std::nullopt);
CommandResult setTableCellLinkRange(DocumentSession &session, int blockIndex, int row, int column, int start,
                                    int end, const std::optional<QString> &url);

DocumentSelection cellSelection(const QString &tableId, int blockIndex, int row, int column, int offset);
DocumentSelection cellRangeSelection(const QString &tableId, int blockIndex, int row, int column, int start,
                                     int end);

// A copy of the cell whose text block is replaced (put first when it had none).
TableCellPtr cellWithTextBlock(const TableCellNode &cell, std::shared_ptr<const TextBlockNode> textBlock);
// A table block with the same id and attributes over new rows.
std::shared_ptr<const TableBlockNode> tableWithRows(const TableBlockNode &table, std::vector<TableRow> rows);

} // namespace zorv::richtext
