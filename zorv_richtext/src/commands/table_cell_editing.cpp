/*
 * Finds and rewrites the text inside table cells. Lookups go from a block index or document
 * position to the table, then the cell, then the one text block in it that is edited. Edits run
 * the other way: a new text block is put into a new cell, the cell into a new row list, and the
 * resulting table replaces the old block in the session's document. Nodes are not modified in
 * place, so unchanged cells can be shared between the old and the new table.
 */
#include "zorv_richtext/commands/table_cell_editing.h"

#include "zorv_richtext/commands/inline_editing.h"
#include "zorv_richtext/document_session.h"
#include "zorv_richtext/rich_text_document.h"

#include <algorithm>

namespace zorv::richtext {

int TableCellEditTarget::textLength() const { return inlineNodesLength(textBlock->content()); }

std::shared_ptr<const TableBlockNode> tableAt(const DocumentSession &session, int blockIndex) {
    return blockCast<TableBlockNode>(session.document()->blockOrNull(blockIndex));
}

// Empty when the block is not a table or the table has no such cell. The text block in the target
// can be a fresh one that the cell does not hold yet, see cellTextBlock.
std::optional<TableCellEditTarget> tableCellTarget(const DocumentSession &session, int blockIndex, int row,
                                                   int column) {
    auto table = tableAt(session, blockIndex);
    if (!table)
        return std::nullopt;
    TableCellPtr cell = table->table().cellAt(row, column);
    if (!cell)
        return std::nullopt;
    return TableCellEditTarget{table, cell, cellTextBlock(*cell)};
}

std::optional<TableCellEditTarget> tableCellTargetFromPosition(const DocumentSession &session,
                                                               const DocumentPosition &position) {
    const auto row = position.path.tableRowIndex();
    const auto column = position.path.tableColumnIndex();
    // The indexes are optional, so they are checked before the dereference below; a position
    // outside cell text gives no target.
    if (!position.path.isTableCellText() || !row || !column)
        return std::nullopt;
    return tableCellTarget(session, position.blockIndex, *row, *column);
}

// The first text block is the editable one. A cell without one gets an empty paragraph that is not
// stored anywhere until cellWithTextBlock writes it back.
std::shared_ptr<const TextBlockNode> cellTextBlock(const TableCellNode &cell) {
    for (const BlockPtr &block : cell.blocks())
        if (auto text = blockCast<TextBlockNode>(block))
            return text;
    return TextBlockNode::paragraph(cell.id() + QStringLiteral("-text"));
}

// Same lookup as tableCellTargetFromPosition, but on a given document instead of the session's
// current one.
std::shared_ptr<const TextBlockNode> tableCellTextBlockForPosition(const RichTextDocument &document,
                                                                   const DocumentPosition &position) {
    const auto row = position.path.tableRowIndex();
    const auto column = position.path.tableColumnIndex();
    if (!position.path.isTableCellText() || !row || !column)
        return nullptr;
    auto table = blockCast<TableBlockNode>(document.blockOrNull(position.blockIndex));
    TableCellPtr cell = table ? table->table().cellAt(*row, *column) : nullptr;
    return cell ? cellTextBlock(*cell) : nullptr;
}

TableCellPtr copyCell(const TableCellPtr &cell) { return cell->copy(); }

// Copies the list of cells but shares the cells themselves, unlike copyCell, which makes a new
// node.
TableRow copyRow(const TableRow &row) {
    std::vector<TableCellPtr> cells;
    cells.reserve(size_t(row.size()));
    for (const TableCellPtr &cell : row)
        cells.push_back(cell);
    return TableRow(std::move(cells));
}

// Must pick the same block as cellTextBlock, the first text block, or an edit would overwrite a
// different one than it read. Other blocks keep their order; without a text block the new one goes
// to the front.
TableCellPtr cellWithTextBlock(const TableCellNode &cell, std::shared_ptr<const TextBlockNode> textBlock) {
    std::vector<BlockPtr> blocks;
    bool replaced = false;
    for (const BlockPtr &block : cell.blocks()) {
        if (!replaced && blockCast<TextBlockNode>(block)) {
            blocks.push_back(textBlock);
            replaced = true;
        } else {
            blocks.push_back(block);
        }
    }
    if (!replaced)
        blocks.insert(blocks.begin(), textBlock);
    return cell.withBlocks(BlockVector(std::move(blocks)));
}

std::shared_ptr<const TableBlockNode> tableWithRows(const TableBlockNode &table, std::vector<TableRow> rows) {
    TableModel model = table.table();
    model.rows = SharedList<TableRow>(std::move(rows));
    return TableBlockNode::create(table.id(), std::move(model), table.attributes());
}

// A missing map keeps the table's current alignments or widths, while an empty map that is given
// wipes them. The result carries no selection; callers that have one set it afterwards.
CommandResult replaceTable(DocumentSession &session, int blockIndex, const TableBlockNode &table,
                           std::vector<TableRow> rows, std::optional<std::map<int, QString>> columnAlignments,
                           std::optional<std::map<int, double>> columnWidths) {
    TableModel model = table.table();
    model.rows = SharedList<TableRow>(std::move(rows));
    if (columnAlignments)
        model.columnAlignments = std::move(*columnAlignments);
    if (columnWidths)
        model.columnWidths = std::move(*columnWidths);
    session.setDocument(session.document()->replaceBlockAt(
        blockIndex, TableBlockNode::create(table.id(), std::move(model), table.attributes())));
    return CommandResult::changedWith();
}

// Indexes rows and cells without checks, so row and column must come from a successful lookup in
// this same table.
CommandResult replaceCellTextBlock(DocumentSession &session, int blockIndex, const TableBlockNode &table, int row,
                                   int column, const TableCellNode &cell,
                                   std::shared_ptr<const TextBlockNode> textBlock,
                                   std::optional<DocumentSelection> selection) {
    // Untouched rows and cells are immutable and shared as they are.
    std::vector<TableRow> rows = table.table().rows.toVector();
    std::vector<TableCellPtr> cells = rows[size_t(row)].toVector();
    cells[size_t(column)] = cellWithTextBlock(cell, std::move(textBlock));
    rows[size_t(row)] = TableRow(std::move(cells));
    CommandResult result = replaceTable(session, blockIndex, table, std::move(rows));
    result.selection = std::move(selection);
    return result;
}

CommandResult insertTableCellInlineText(DocumentSession &session, int blockIndex, int row, int column, int offset,
                                        const QString &text, const TextAttributes &attributes) {
    if (text.isEmpty())
        return CommandResult::unchanged();
    auto target = tableCellTarget(session, blockIndex, row, column);
    if (!target)
        return CommandResult::unchanged();
    // The caret below is computed from the bounded offset: inserting "ab" at 50 into a cell of
    // length 3 inserts at 3 and puts the caret at 5.
    offset = std::clamp(offset, 0, target->textLength());
    const auto &block = *target->textBlock;
    auto newBlock = block.withContent(insertInline(block.content(), offset, text, attributes));
    return replaceCellTextBlock(session, blockIndex, *target->table, row, column, *target->cell, newBlock,
                                cellSelection(target->table->id(), blockIndex, row, column, offset + int(text.size())));
}

CommandResult setTableCellLinkRange(DocumentSession &session, int blockIndex, int row, int column, int start,
                                    int end, const std::optional<QString> &url) {
    auto target = tableCellTarget(session, blockIndex, row, column);
    if (!target)
        return CommandResult::unchanged();
    const int length = target->textLength();
    start = std::clamp(start, 0, length);
    // Start is bounded first because it is the lower limit for end. A reversed range collapses
    // instead of being swapped: start 5 and end 2 in a text of length 8 give 5 and 5.
    end = std::clamp(end, start, length);
    const auto &block = *target->textBlock;
    auto newBlock = block.withContent(withUrl(block.content(), start, end, url));
    return replaceCellTextBlock(session, blockIndex, *target->table, row, column, *target->cell, newBlock,
                                cellRangeSelection(target->table->id(), blockIndex, row, column, start, end));
}

DocumentSelection cellSelection(const QString &tableId, int blockIndex, int row, int column, int offset) {
    return DocumentSelection::collapsed(DocumentPosition::tableCell(tableId, blockIndex, row, column, offset));
}

// Start becomes the base and end the extent, so the selection runs forward when start is not past
// end.
DocumentSelection cellRangeSelection(const QString &tableId, int blockIndex, int row, int column, int start,
                                     int end) {
    return {DocumentPosition::tableCell(tableId, blockIndex, row, column, start),
            DocumentPosition::tableCell(tableId, blockIndex, row, column, end)};
}

} // namespace zorv::richtext
