/*
 * Carries out typing, Backspace, Delete and the removal of a selection on a session's document.
 * Blocks are treated as values: a helper builds a replacement block or a new block list, hands it
 * to setDocument and returns a CommandResult that holds the next caret. Removal branches on where
 * the two ends lie: several table cells, different blocks, or one block or cell. Typing over a
 * selection first removes it through SelectionReplacement, which stores the new caret in the
 * session, and then inserts at that caret. Indexes in a result refer to the block list after the
 * edit.
 */
#include "zorv_richtext/commands/text_edit_commands.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/block_list_edit.h"
#include "zorv_richtext/commands/inline_editing.h"
#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/document_session.h"

#include <algorithm>

namespace zorv::richtext {

namespace {

// Id, language and attributes come from the old block, so positions that name the block by id
// still match after its code changes.
std::shared_ptr<const CodeBlockNode> codeWith(const CodeBlockNode &block, QString code) {
    return CodeBlockNode::create(block.id(), {std::move(code), block.language}, block.attributes());
}

std::shared_ptr<const CalloutBlockNode> calloutWith(const CalloutBlockNode &block, InlineList content) {
    return block.copyWith(std::move(content), std::nullopt);
}

// Swaps one block for one block, so the indexes of all other blocks stay valid. The caret travels
// in the result and is not written to the session here.
CommandResult replaceWithCaret(DocumentSession &session, int index, BlockPtr block, DocumentPosition caret) {
    session.setDocument(session.document()->replaceBlockAt(index, std::move(block)));
    return CommandResult::changedWith(DocumentSelection::collapsed(caret));
}

// --- table trimming for deletions that start or end inside a table

TableCellPtr clearedCell(const TableCellNode &cell) {
    // The cell ends up with exactly one block, its emptied text block; any other blocks it held
    // are dropped.
    auto text = cellTextBlock(cell);
    return cell.withBlocks(BlockVector({text->withContent({})}));
}

// Cuts the text of one cell at offset and keeps one side. The offset is clamped first: offset 9 in
// a cell of length 4 becomes 4, so keepBefore keeps the whole text and the opposite side is empty.
TableCellPtr trimmedCell(const TableCellNode &cell, int offset, bool keepBefore) {
    auto text = cellTextBlock(cell);
    const int length = inlineNodesLength(text->content());
    offset = std::clamp(offset, 0, length);
    InlineSplit split = splitInline(text->content(), offset);
    return cellWithTextBlock(cell, text->withContent(keepBefore ? split.before : split.after));
}

// Keeps the grid's shape and removes only content, taking cells in reading order. With the
// position in row 1, column 1 of a 3 by 3 table and keepBefore set, row 0 and cell (1,0) stay
// whole, cell (1,1) is cut at the offset, and cell (1,2) and row 2 are emptied.
std::shared_ptr<const TableBlockNode> trimTableAroundPosition(const TableBlockNode &table,
                                                              const DocumentPosition &position, bool keepBefore) {
    const int row = position.path.tableRowIndex().value_or(0);
    const int column = position.path.tableColumnIndex().value_or(0);
    std::vector<TableRow> rows;
    const auto &sourceRows = table.table().rows;
    for (int r = 0; r < sourceRows.size(); ++r) {
        std::vector<TableCellPtr> cells;
        const TableRow &sourceRow = sourceRows[r];
        for (int c = 0; c < sourceRow.size(); ++c) {
            const TableCellPtr &cell = sourceRow[c];
            // Negative means before the position, positive after it, zero the cell itself. The row
            // decides first and the column counts only within the same row, so (0,2) comes before
            // (1,0).
            const int order = r != row ? (r < row ? -1 : 1) : (c < column ? -1 : (c > column ? 1 : 0));
            if (order == 0)
                cells.push_back(trimmedCell(*cell, position.offset, keepBefore));
            else if ((order < 0) == keepBefore)
                cells.push_back(cell);
            else
                cells.push_back(clearedCell(*cell));
        }
        rows.push_back(TableRow(std::move(cells)));
    }
    return tableWithRows(table, std::move(rows));
}

// What stays of a block on one side of a position.
BlockPtr remainder(const BlockPtr &block, const DocumentPosition &position, bool leading) {
    // A null result means that nothing of the block survives, and the caller then leaves it out of
    // the new list.
    if (!block)
        return nullptr;
    // Block type and path kind have to agree in each branch below, because the offset counts
    // something different in inline content, code and a table cell.
    const auto kind = position.path.kind();
    if (auto text = block->as<TextBlockNode>(); text && kind == PositionPath::Kind::blockText) {
        InlineSplit split = splitInline(text->content(), position.offset);
        return text->withContent(leading ? split.before : split.after);
    }
    if (auto code = block->as<CodeBlockNode>(); code && kind == PositionPath::Kind::blockCode) {
        const int offset = std::clamp(position.offset, 0, int(code->code.size()));
        return codeWith(*code, leading ? code->code.left(offset) : code->code.mid(offset));
    }
    if (auto callout = block->as<CalloutBlockNode>(); callout && kind == PositionPath::Kind::blockText) {
        InlineSplit split = splitInline(callout->content(), position.offset);
        return calloutWith(*callout, leading ? split.before : split.after);
    }
    if (auto table = block->as<TableBlockNode>(); table && kind == PositionPath::Kind::tableCellText)
        return trimTableAroundPosition(*table, position, leading);
    // Reached for an object position too, so a selection that starts or ends on an object drops
    // that block whole.
    return nullptr;
}

InlineList joined(const InlineList &a, const InlineList &b) {
    // Both lists are copied before they are put together, and the result is passed through
    // mergeAdjacentTextRuns because the join can place two text runs side by side.
    std::vector<InlinePtr> nodes = copyInline(a).toVector();
    for (const InlinePtr &node : copyInline(b))
        nodes.push_back(node);
    return mergeAdjacentTextRuns(InlineList(std::move(nodes)));
}

// Two neighbours of the same editable kind joined into the first; null for other pairs.
BlockPtr joinBlocks(const BlockPtr &first, const BlockPtr &second) {
    if (!first || !second)
        return nullptr;
    auto t1 = first->as<TextBlockNode>();
    auto t2 = second->as<TextBlockNode>();
    if (t1 && t2)
        return t1->withContent(joined(t1->content(), t2->content()));
    auto c1 = first->as<CodeBlockNode>();
    auto c2 = second->as<CodeBlockNode>();
    // The code is concatenated with no line break in between: "ab" and "cd" give "abcd". The
    // language and attributes of the second block are lost.
    if (c1 && c2)
        return codeWith(*c1, c1->code + c2->code);
    auto k1 = first->as<CalloutBlockNode>();
    auto k2 = second->as<CalloutBlockNode>();
    if (k1 && k2)
        return calloutWith(*k1, joined(k1->content(), k2->content()));
    // Mixed pairs, such as a paragraph and a code block, and pairs with a table end here. Callers
    // must then keep both blocks or do something else.
    return nullptr;
}

// Finds the caret for a block that has already been cut at start. In an editable block the cut is
// now its end. A table still has emptied cells after the cut, so there the caret goes back to the
// cell where the deletion began.
std::optional<DocumentPosition> positionAfterLeading(const BlockPtr &block, int index,
                                                     const DocumentPosition &start) {
    if (isEditableBlock(block))
        return editablePosition(block, index, editableLength(block));
    if (auto table = block->as<TableBlockNode>()) {
        const int row = start.path.tableRowIndex().value_or(0);
        const int column = start.path.tableColumnIndex().value_or(0);
        TableCellPtr cell = table->table().cellAt(row, column);
        // The length is that of the cell after trimming, and a cell that is not found counts as
        // length 0, which forces the offset to 0.
        const int length = cell ? inlineNodesLength(cellTextBlock(*cell)->content()) : 0;
        return DocumentPosition::tableCell(block->id(), index, row, column, std::clamp(start.offset, 0, length));
    }
    return std::nullopt;
}

// Counterpart for when only the tail of the deletion survives. The text before end is already
// gone, so the offset is 0, in a table within the cell that held end. The index is passed in
// because the block has moved to a new place in the list.
std::optional<DocumentPosition> positionAtTrailingStart(const BlockPtr &block, int index,
                                                        const DocumentPosition &end) {
    if (isEditableBlock(block))
        return editablePosition(block, index, 0);
    if (block->as<TableBlockNode>())
        return DocumentPosition::tableCell(block->id(), index, end.path.tableRowIndex().value_or(0),
                                           end.path.tableColumnIndex().value_or(0), 0);
    return std::nullopt;
}

// Gives no position for a table without rows or for other blocks that hold no editable text;
// callers then look further or select the object.
std::optional<DocumentPosition> startOfBlock(const BlockPtr &block, int index) {
    if (isEditableBlock(block))
        return editablePosition(block, index, 0);
    if (auto table = block->as<TableBlockNode>(); table && !table->table().rows.isEmpty())
        return DocumentPosition::tableCell(block->id(), index, 0, 0, 0);
    return std::nullopt;
}

std::optional<DocumentPosition> endOfBlock(const BlockPtr &block, int index) {
    if (isEditableBlock(block))
        return editablePosition(block, index, editableLength(block));
    if (auto table = block->as<TableBlockNode>()) {
        const auto &rows = table->table().rows;
        // The row list is tested first because last() needs an element. The test on the last row
        // protects the column arithmetic and the last().last() access below.
        if (rows.isEmpty() || table->table().columnCount() == 0 || rows.last().isEmpty())
            return std::nullopt;
        const int row = rows.size() - 1;
        const int column = rows.last().size() - 1;
        return DocumentPosition::tableCell(block->id(), index, row, column,
                                           inlineNodesLength(cellTextBlock(*rows.last().last())->content()));
    }
    return std::nullopt;
}

// Expects the list after removal, with index marking the gap. The first block at or after the gap
// that can hold a caret wins, at its start; otherwise the search runs backwards and takes an end.
// With 3 blocks left and index 3, the first loop does nothing and the second begins at block 2.
std::optional<DocumentSelection> caretNearDeletion(const std::vector<BlockPtr> &blocks, int index) {
    for (int i = std::max(index, 0); i < int(blocks.size()); ++i)
        if (auto p = startOfBlock(blocks[size_t(i)], i))
            return DocumentSelection::collapsed(*p);
    for (int i = std::min(index, int(blocks.size())) - 1; i >= 0; --i)
        if (auto p = endOfBlock(blocks[size_t(i)], i))
            return DocumentSelection::collapsed(*p);
    return std::nullopt;
}

// Keeps the document from ending up with no blocks, so there is still a place for the caret. The
// new id is built from a removed block's id: "p1" gives "p1-empty".
CommandResult emptyDocumentAfterDelete(DocumentSession &session, const QString &id) {
    auto paragraph = TextBlockNode::paragraph(id + QStringLiteral("-empty"));
    session.setDocument(rebuildDocument(session.document(), {paragraph}));
    return CommandResult::changedWith(DocumentSelection::collapsed(DocumentPosition::text(paragraph->id(), 0, 0)));
}

// Keeps the part of the first block before start and the part of the last block after end, and
// drops all blocks between them. The two parts become one block if their kinds match and otherwise
// stay neighbours.
CommandResult deleteAcrossBlocks(DocumentSession &session, const DocumentPosition &start,
                                 const DocumentPosition &end) {
    const DocumentPtr &document = session.document();
    const int count = document->blockCount();
    // Together these tests put both indexes inside the document and in order, which the block
    // lookups and the reserve arithmetic below rely on.
    if (start.blockIndex < 0 || end.blockIndex >= count || start.blockIndex > end.blockIndex)
        return CommandResult::unchanged();
    BlockPtr leading = remainder(document->block(start.blockIndex), start, true);
    BlockPtr trailing = remainder(document->block(end.blockIndex), end, false);
    // "Hello" cut at 2 and "World" cut at 3 leave "He" and "ld", which join to "Held". A paragraph
    // and a table cannot join, so both parts are kept.
    BlockPtr merged = joinBlocks(leading, trailing);

    std::vector<BlockPtr> middle;
    if (merged)
        middle.push_back(merged);
    else {
        if (leading)
            middle.push_back(leading);
        if (trailing)
            middle.push_back(trailing);
    }
    std::vector<BlockPtr> blocks;
    // With 6 blocks and a selection from block 1 to block 3, 6 - 3 = 3 untouched blocks remain,
    // plus the one or two parts in middle, or none.
    blocks.reserve(size_t(count - (end.blockIndex - start.blockIndex + 1)) + middle.size());
    for (int i = 0; i < start.blockIndex; ++i)
        blocks.push_back(document->block(i));
    blocks.insert(blocks.end(), middle.begin(), middle.end());
    for (int i = end.blockIndex + 1; i < count; ++i)
        blocks.push_back(document->block(i));

    // Happens when the selection covers all blocks and neither end leaves a part, as with a
    // document made up of objects.
    if (blocks.empty())
        return emptyDocumentAfterDelete(session, start.blockId);

    std::optional<DocumentSelection> selection;
    // Measured on leading, not on merged: for "Held" the caret belongs at the seam, offset 2,
    // while the end of merged would be 4.
    if (leading) {
        if (auto p = positionAfterLeading(leading, start.blockIndex, start))
            selection = DocumentSelection::collapsed(*p);
    } else if (trailing) {
        // Without a leading part, trailing is the first block put in after the untouched ones, so
        // its new index is start.blockIndex and not end.blockIndex.
        if (auto p = positionAtTrailingStart(trailing, start.blockIndex, end))
            selection = DocumentSelection::collapsed(*p);
    }
    // Has to run before blocks is moved into the new document below.
    if (!selection)
        selection = caretNearDeletion(blocks, start.blockIndex);
    session.setDocument(rebuildDocument(document, std::move(blocks)));
    return CommandResult::changedWith(selection);
}

// Removes a whole block and looks for a caret in this order: the end of the nearest editable block
// before it, the start of the first editable block after it, a table cell nearby, and last a
// position on a neighbouring object.
CommandResult deleteObjectBlock(DocumentSession &session, int index) {
    const DocumentPtr &document = session.document();
    if (index < 0 || index >= document->blockCount())
        return CommandResult::unchanged();
    const QString id = document->block(index)->id();
    int previous = -1;
    for (int i = index - 1; i >= 0; --i)
        if (isEditableBlock(document->block(i))) {
            previous = i;
            break;
        }
    // Erasing at index shifts only later blocks, so previous, which is smaller, still names the
    // same block in the shortened list.
    std::vector<BlockPtr> blocks = document->blocks();
    blocks.erase(blocks.begin() + index);
    if (blocks.empty())
        return emptyDocumentAfterDelete(session, id);
    std::optional<DocumentSelection> selection;
    if (previous >= 0) {
        const BlockPtr &block = blocks[size_t(previous)];
        selection = DocumentSelection::collapsed(editablePosition(block, previous, editableLength(block)));
    } else {
        // No editable block lies before index, so a match found from the front is one that
        // followed the removed block.
        for (int i = 0; i < int(blocks.size()); ++i)
            if (isEditableBlock(blocks[size_t(i)])) {
                selection = DocumentSelection::collapsed(editablePosition(blocks[size_t(i)], i, 0));
                break;
            }
    }
    if (!selection) // only objects are left: a caret beside the neighbour, never on the removed block
        selection = caretNearDeletion(blocks, index);
    if (!selection) {
        // If a block moved up into the gap, the caret goes to its offset 0; otherwise to offset 1
        // of the block before. Removing the second of two objects leaves size 1, so at is 0 and
        // the offset is 1. The list is not empty here, so at is valid.
        const bool before = index < int(blocks.size());
        const int at = before ? index : index - 1;
        selection = DocumentSelection::collapsed(DocumentPosition::object(blocks[size_t(at)]->id(), at, before ? 0 : 1));
    }
    session.setDocument(rebuildDocument(document, std::move(blocks)));
    return CommandResult::changedWith(selection);
}

// Removes [start, end) from the editable block at the caret's index; the caret goes to start.
CommandResult deleteRangeInBlock(DocumentSession &session, const DocumentPosition &at, int start, int end) {
    BlockPtr block = blockAt(session.document(), at.blockIndex);
    if (!block)
        return CommandResult::unchanged();
    if (auto text = block->as<TextBlockNode>()) {
        if (start >= end)
            return CommandResult::unchanged();
        return replaceWithCaret(session, at.blockIndex, text->withContent(deleteInline(text->content(), start, end)),
                                at.copyWith(start));
    }
    if (auto code = block->as<CodeBlockNode>()) {
        const int length = int(code->code.size());
        start = std::clamp(start, 0, length);
        // start is clamped first because clamp needs a lower bound no greater than the upper one.
        // With length 5, the range 3 to 9 becomes 3 to 5, and the reversed range 4 to 2 becomes 4
        // to 4, which counts as no change.
        end = std::clamp(end, start, length);
        if (start == end)
            return CommandResult::unchanged();
        QString newCode = code->code;
        newCode.remove(start, end - start);
        return replaceWithCaret(session, at.blockIndex, codeWith(*code, newCode), at.copyWith(start));
    }
    if (auto callout = block->as<CalloutBlockNode>()) {
        const int length = inlineNodesLength(callout->content());
        start = std::clamp(start, 0, length);
        end = std::clamp(end, start, length);
        if (start == end)
            return CommandResult::unchanged();
        return replaceWithCaret(session, at.blockIndex, calloutWith(*callout, deleteInline(callout->content(), start, end)),
                                at.copyWith(start));
    }
    return CommandResult::unchanged();
}

// The paragraph takes over the block's id and index, so the neighbours are untouched. The first
// key press in an empty code block thus only removes the code format; merging needs another one.
CommandResult convertEmptyCodeBlockToParagraph(DocumentSession &session, int index, const BlockPtr &code) {
    return replaceWithCaret(session, index, TextBlockNode::paragraph(code->id()),
                            DocumentPosition::text(code->id(), index, 0));
}

// Backspace at the start of a block. Neighbours of the same kind are joined. Before an object or
// table the caret moves there, and the current block is removed if it is empty. An editable
// neighbour of another kind leaves everything as it is.
CommandResult mergeWithPreviousBlock(DocumentSession &session, const DocumentPosition &caret) {
    const DocumentPtr &document = session.document();
    const int index = caret.blockIndex;
    if (index < 1)
        return CommandResult::unchanged();
    BlockPtr previous = blockAt(document, index - 1);
    BlockPtr current = blockAt(document, index);
    if (!previous || !current)
        return CommandResult::unchanged();
    if (BlockPtr joinedBlock = joinBlocks(previous, current)) {
        // The old length of the previous block is the seam in the joined one: "abc" and "de" give
        // "abcde" with the caret at 3.
        const int length = editableLength(previous);
        std::vector<BlockPtr> blocks = document->blocks();
        blocks[size_t(index - 1)] = joinedBlock;
        blocks.erase(blocks.begin() + index);
        session.setDocument(rebuildDocument(document, std::move(blocks)));
        return CommandResult::changedWith(
            DocumentSelection::collapsed(editablePosition(joinedBlock, index - 1, length)));
    }
    if (!isEditableBlock(previous)) {
        DocumentSelection selection = objectSelection(previous, index - 1);
        // A table is entered at the end of its last cell instead of being selected as an object.
        // If it has no usable cell, the object selection stands.
        if (previous->as<TableBlockNode>())
            if (auto end = endOfBlock(previous, index - 1))
                selection = DocumentSelection::collapsed(*end);
        // Removing the empty block at index does not move index - 1, so the selection worked out
        // above stays valid.
        if (isEmptyEditableBlock(current)) {
            std::vector<BlockPtr> blocks = document->blocks();
            blocks.erase(blocks.begin() + index);
            session.setDocument(rebuildDocument(document, std::move(blocks)));
            return CommandResult::changedWith(selection);
        }
        // The current block has content, so nothing is deleted: the first key press only moves the
        // selection to the object, and the next one acts on it.
        return CommandResult::selectionOnly(selection);
    }
    return CommandResult::unchanged();
}

// Delete at the end of a block, the mirror image of mergeWithPreviousBlock. The current block
// keeps its index when joined, so the caret needs just a new offset, the length before the join.
CommandResult mergeWithNextBlock(DocumentSession &session, const DocumentPosition &caret) {
    const DocumentPtr &document = session.document();
    const int index = caret.blockIndex;
    BlockPtr current = blockAt(document, index);
    BlockPtr next = blockAt(document, index + 1);
    if (!current || !next)
        return CommandResult::unchanged();
    if (BlockPtr joinedBlock = joinBlocks(current, next)) {
        const int length = editableLength(current);
        std::vector<BlockPtr> blocks = document->blocks();
        blocks[size_t(index)] = joinedBlock;
        blocks.erase(blocks.begin() + index + 1);
        session.setDocument(rebuildDocument(document, std::move(blocks)));
        return CommandResult::changedWith(DocumentSelection::collapsed(caret.copyWith(length)));
    }
    if (!isEditableBlock(next)) {
        // The target index is a parameter because next sits at index once an empty current block
        // is erased, but stays at index + 1 when current is kept.
        const auto startOf = [&](int at) {
            if (auto p = startOfBlock(next, at); p && next->as<TableBlockNode>())
                return DocumentSelection::collapsed(*p);
            return objectSelection(next, at);
        };
        if (isEmptyEditableBlock(current)) {
            std::vector<BlockPtr> blocks = document->blocks();
            blocks.erase(blocks.begin() + index);
            session.setDocument(rebuildDocument(document, std::move(blocks)));
            return CommandResult::changedWith(startOf(index));
        }
        return CommandResult::selectionOnly(startOf(index + 1));
    }
    return CommandResult::unchanged();
}

// Backspace (forward false) or Delete (forward true) at a caret.
CommandResult deleteAtCaret(DocumentSession &session, bool forward) {
    const auto &selection = session.selection();
    if (!selection)
        return CommandResult::unchanged();
    // A real selection is removed as a whole, in the same way for both directions.
    if (!selection->isCollapsed())
        return DeleteSelectionCommand(*selection).execute(session);
    const DocumentPosition caret = selection->extent;
    if (caret.path.isTableCellText()) {
        auto target = tableCellTargetFromPosition(session, caret);
        if (!target)
            return CommandResult::unchanged();
        const QString text = target->plainText();
        // The helpers return a range, so nothing here assumes that a character is one QChar wide.
        // An empty range ends the command: at the edge of a cell the caret does not cross into
        // another cell, and no blocks are merged.
        const auto [start, end] = forward ? characterAfter(text, caret.offset) : characterBefore(text, caret.offset);
        if (start == end)
            return CommandResult::unchanged();
        return deleteTableCellInlineRange(session, caret.blockIndex, *caret.path.tableRowIndex(),
                                          *caret.path.tableColumnIndex(), start, end);
    }
    BlockPtr block = blockAt(session.document(), caret.blockIndex);
    if (!block)
        return CommandResult::unchanged();
    // Must come before the kind tests below, which would turn away a block that is neither text,
    // code nor callout.
    if (caret.path.isBlockObject())
        return deleteObjectBlock(session, caret.blockIndex);
    const bool isText = block->as<TextBlockNode>() != nullptr;
    const bool isCode = block->as<CodeBlockNode>() != nullptr;
    const bool isCallout = block->as<CalloutBlockNode>() != nullptr && caret.path.isBlockText();
    if (!isText && !isCode && !isCallout)
        return CommandResult::unchanged();
    // Must precede the offset test: in an empty code block offset and length are both 0, so either
    // key would go on to merge with a neighbour. The cast relies on isCode.
    if (isCode && static_cast<const CodeBlockNode *>(block.get())->code.isEmpty())
        return convertEmptyCodeBlockToParagraph(session, caret.blockIndex, block);
    const int length = editableLength(block);
    const int offset = std::clamp(caret.offset, 0, length);
    // Inside the text one character goes; at the edge the blocks merge. With length 5, Backspace
    // at 0 turns to the previous block and Delete at 5 to the next.
    if (forward ? offset < length : offset > 0) {
        const QString text = editableText(block);
        const auto [start, end] = forward ? characterAfter(text, offset) : characterBefore(text, offset);
        return deleteRangeInBlock(session, caret, start, end);
    }
    return forward ? mergeWithNextBlock(session, caret) : mergeWithPreviousBlock(session, caret);
}

} // namespace

// Treats the two ends as opposite corners of a rectangle, whichever way the selection was made. A
// base in row 2, column 3 and an extent in row 0, column 1 give rows 0 to 2 and columns 1 to 3,
// both ends included. Both ends must lie in the same table.
std::optional<TableCellRange> TableCellRange::fromSelection(const DocumentSelection &selection) {
    const DocumentPosition &a = selection.base;
    const DocumentPosition &b = selection.extent;
    if (!a.path.isTableCellText() || !b.path.isTableCellText() || a.blockIndex != b.blockIndex ||
        a.blockId != b.blockId)
        return std::nullopt;
    const auto ar = a.path.tableRowIndex(), ac = a.path.tableColumnIndex();
    const auto br = b.path.tableRowIndex(), bc = b.path.tableColumnIndex();
    // A negative index names no cell: such a selection spans no range.
    if (!ar || !ac || !br || !bc || *ar < 0 || *ac < 0 || *br < 0 || *bc < 0)
        return std::nullopt;
    return TableCellRange{a.blockId,           a.blockIndex,        std::min(*ar, *br),
                          std::max(*ar, *br), std::min(*ac, *bc), std::max(*ac, *bc)};
}

SelectionReplacement::SelectionReplacement(DocumentSession &session) {
    if (!session.selection() || session.selection()->isCollapsed())
        return;
    CommandResult result = DeleteSelectionCommand(*session.selection()).execute(session);
    _deleted = result.changed;
    // The caller reads its caret from the session, so the new caret must be stored at once; the
    // old selection would still point into removed content. When the result has none, the old
    // selection stays set.
    if (result.selection)
        session.setSelection(result.selection);
}

// Even if no text went in, the selection may already be gone. Reporting no change would then hide
// an edit to the document.
CommandResult SelectionReplacement::notInserted() const {
    return _deleted ? CommandResult::changedWith() : CommandResult::unchanged();
}

CommandResult InsertTextCommand::execute(DocumentSession &session) {
    if (_text.isEmpty() || !session.selection())
        return CommandResult::unchanged();
    // Must come before the caret is read, since removing the selection can change both block and
    // offset. If nothing could be removed, the text goes in at the selection's extent.
    const SelectionReplacement replacement(session);
    const DocumentPosition caret = session.selection()->extent;
    if (caret.path.isTableCellText()) {
        const auto row = caret.path.tableRowIndex();
        const auto column = caret.path.tableColumnIndex();
        if (!row || !column)
            return replacement.notInserted();
        CommandResult result =
            insertTableCellInlineText(session, caret.blockIndex, *row, *column, caret.offset, _text, _attributes);
        return result.changed ? result : replacement.notInserted();
    }
    BlockPtr block = blockAt(session.document(), caret.blockIndex);
    if (!block)
        return replacement.notInserted();
    // Counted in UTF-16 units, as QString does: a character stored as a surrogate pair moves the
    // caret by 2.
    const int textLength = int(_text.size());
    if (auto text = block->as<TextBlockNode>()) {
        // The caret's own offset is kept (insertInline handles it past the end).
        const int offset = std::clamp(caret.offset, 0, inlineNodesLength(text->content()));
        return replaceWithCaret(session, caret.blockIndex,
                                text->withContent(insertInline(text->content(), offset, _text, _attributes)),
                                caret.copyWith(offset + textLength));
    }
    // Code is a plain string, so _attributes has no effect in this branch.
    if (auto code = block->as<CodeBlockNode>()) {
        const int offset = std::clamp(caret.offset, 0, int(code->code.size()));
        QString newCode = code->code;
        newCode.insert(offset, _text);
        return replaceWithCaret(session, caret.blockIndex, codeWith(*code, newCode), caret.copyWith(offset + textLength));
    }
    if (auto callout = block->as<CalloutBlockNode>(); callout && caret.path.isBlockText()) {
        const int offset = std::clamp(caret.offset, 0, inlineNodesLength(callout->content()));
        return replaceWithCaret(session, caret.blockIndex,
                                calloutWith(*callout, insertInline(callout->content(), offset, _text, _attributes)),
                                caret.copyWith(offset + textLength));
    }
    return replacement.notInserted();
}

// Attributes must be equal, so a change of formatting while typing ends the merged run. Position
// and text are not compared here.
bool InsertTextCommand::canMergeWith(const EditorCommand &previous) const {
    auto p = dynamic_cast<const InsertTextCommand *>(&previous);
    return p && p->_attributes == _attributes;
}

CommandResult DeleteSelectionCommand::execute(DocumentSession &session) {
    // A selection given to the command takes precedence over the session's own. Either way it is
    // copied, so later changes to the session do not affect it.
    const std::optional<DocumentSelection> selection = _selection ? _selection : session.selection();
    if (!selection || selection->isCollapsed())
        return CommandResult::unchanged();
    // Tested first because cells of one table share a block index but differ in path, and would be
    // refused below. A range of one cell goes on, so that only the selected characters are removed
    // and not the whole content.
    if (auto range = TableCellRange::fromSelection(*selection); range && !range->isSingleCell())
        return clearTableCellRange(session, *range);
    const DocumentPosition start = selection->start();
    const DocumentPosition end = selection->end();
    if (start.blockIndex != end.blockIndex)
        return deleteAcrossBlocks(session, start, end);
    // Within one block the offsets can be compared only if both ends share a path.
    if (!(start.path == end.path))
        return CommandResult::unchanged();
    if (start.path.isTableCellText()) {
        const auto row = start.path.tableRowIndex();
        const auto column = start.path.tableColumnIndex();
        if (!row || !column)
            return CommandResult::unchanged();
        return deleteTableCellInlineRange(session, start.blockIndex, *row, *column, start.offset, end.offset);
    }
    BlockPtr block = blockAt(session.document(), start.blockIndex);
    if (!block)
        return CommandResult::unchanged();
    if (start.path.isBlockObject())
        return deleteObjectBlock(session, start.blockIndex);
    if (block->as<TextBlockNode>() || block->as<CodeBlockNode>() ||
        (block->as<CalloutBlockNode>() && start.path.isBlockText()))
        return deleteRangeInBlock(session, start, start.offset, end.offset);
    return CommandResult::unchanged();
}

CommandResult DeleteBackwardCommand::execute(DocumentSession &session) { return deleteAtCaret(session, false); }

bool DeleteBackwardCommand::canMergeWith(const EditorCommand &previous) const {
    return dynamic_cast<const DeleteBackwardCommand *>(&previous) != nullptr;
}

CommandResult DeleteForwardCommand::execute(DocumentSession &session) { return deleteAtCaret(session, true); }

bool DeleteForwardCommand::canMergeWith(const EditorCommand &previous) const {
    return dynamic_cast<const DeleteForwardCommand *>(&previous) != nullptr;
}

CommandResult deleteTableCellInlineRange(DocumentSession &session, int blockIndex, int row, int column, int start,
                                         int end) {
    if (start >= end)
        return CommandResult::unchanged();
    auto target = tableCellTarget(session, blockIndex, row, column);
    if (!target)
        return CommandResult::unchanged();
    const int length = target->textLength();
    // The clamped start is also the caret offset returned below, so the caret stays inside the
    // cell's text.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    if (start == end)
        return CommandResult::unchanged();
    const auto &text = *target->textBlock;
    return replaceCellTextBlock(session, blockIndex, *target->table, row, column, *target->cell,
                                text.withContent(deleteInline(text.content(), start, end)),
                                cellSelection(target->table->id(), blockIndex, row, column, start));
}

// Empties whole cells but keeps rows and columns. The end bounds are checked against the real
// sizes, so a range that reaches past the table is cut short, while a negative start is refused
// before it can be used as an index.
CommandResult clearTableCellRange(DocumentSession &session, const TableCellRange &range) {
    auto table = tableAt(session, range.blockIndex);
    if (!table || range.startRow < 0 || range.startColumn < 0)
        return CommandResult::unchanged();
    std::vector<TableRow> rows = table->table().rows.toVector();
    bool changed = false;
    for (int r = range.startRow; r <= range.endRow && r < int(rows.size()); ++r) {
        std::vector<TableCellPtr> cells = rows[size_t(r)].toVector();
        bool rowChanged = false;
        for (int c = range.startColumn; c <= range.endColumn && c < int(cells.size()); ++c) {
            const TableCellNode &cell = *cells[size_t(c)];
            // A cell counts as blank only if its single block is a text block without content. One
            // with empty text and a second block is still cleared. Skipping blank cells lets a
            // range of blank cells report no change.
            if (cell.blocks().size() == 1 && cellTextBlock(cell)->content().isEmpty() &&
                cell.blocks().first()->as<TextBlockNode>())
                continue;
            cells[size_t(c)] = clearedCell(cell);
            rowChanged = true;
        }
        if (rowChanged) {
            rows[size_t(r)] = TableRow(std::move(cells));
            changed = true;
        }
    }
    if (!changed)
        return CommandResult::unchanged();
    CommandResult result = replaceTable(session, range.blockIndex, *table, std::move(rows));
    // The caret goes to the top left cell of the range, at offset 0 because a cleared cell has no
    // text.
    result.selection = cellSelection(table->id(), range.blockIndex, range.startRow, range.startColumn, 0);
    return result;
}

} // namespace zorv::richtext
