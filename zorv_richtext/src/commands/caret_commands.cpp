/*
 * Works out where the caret or selection goes for moves by character, word, block, table cell and
 * block or document edge, and for select-all. MoveCaretCommand hands over to one handler by
 * movement kind; the handler reads the session's selection and asks position functions that take a
 * const document and return nullopt when there is nowhere to go. Crossing into another block goes
 * through entryPosition, which the two scans call block by block. Results are usually a new
 * selection, but a forward move off the document's last object or table cell can append a
 * paragraph, and a forward cell move can add a row.
 */
#include "zorv_richtext/commands/caret_commands.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/block_commands.h"
#include "zorv_richtext/commands/block_list_edit.h"
#include "zorv_richtext/commands/inline_editing.h"
#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/commands/table_structure_commands.h"
#include "zorv_richtext/document_session.h"

#include <algorithm>

namespace zorv::richtext {

namespace {

using Direction = CaretMovementDirection;
constexpr bool isForward(Direction d) { return d == Direction::forward; }

// These blocks have no text offset to step through, so a caret enters and leaves them as a whole.
// A block that is neither one of these, editable, nor a navigable table is passed over by the
// scans.
bool isObjectBlock(const BlockPtr &block) {
    return block->as<ImageBlockNode>() || block->as<VideoBlockNode>() || block->as<FileBlockNode>() ||
           block->as<BlockEmbedNode>();
}

// A table a caret can enter: at least one row and one column.
std::shared_ptr<const TableBlockNode> navigableTable(const BlockPtr &block) {
    auto table = blockCast<TableBlockNode>(block);
    if (!table || table->table().rows.isEmpty() || table->table().columnCount() < 1)
        return nullptr;
    return table;
}

// A cell missing from the model counts as empty, so callers can clamp an offset against the result
// without a null check of their own.
int cellTextLength(const TableBlockNode &table, int row, int column) {
    TableCellPtr cell = table.table().cellAt(row, column);
    return cell ? inlineNodesLength(cellTextBlock(*cell)->content()) : 0;
}

// Needs a table that passed navigableTable: with no rows or columns the indexes here would be -1.
DocumentPosition lastCellEnd(const TableBlockNode &table, int index) {
    const int row = int(table.table().rows.size()) - 1;
    const int column = table.table().columnCount() - 1;
    return DocumentPosition::tableCell(table.id(), index, row, column, cellTextLength(table, row, column));
}

// The editable block under a position whose path is of the block's own kind.
bool isEditableAt(const BlockPtr &block, const DocumentPosition &position) {
    // Callers pass the result of blockOrNull straight in, so null has to mean not editable.
    if (!block)
        return false;
    // Code is tested first because its positions use a path kind of their own; a text path into a
    // code block is refused.
    if (block->as<CodeBlockNode>())
        return position.path.isBlockCode();
    return isEditableBlock(block) && position.path.isBlockText();
}

// Holds a shared pointer to the table, so the cell's model stays valid even after a command has
// put a new document into the session.
struct CellAt {
    std::shared_ptr<const TableBlockNode> table;
    int row = 0;
    int column = 0;
};

// Gives a value when the path is a cell text path, the block at that index is a table, and the
// path has both row and column. Callers use this as their test for being inside a table.
std::optional<CellAt> cellAt(const RichTextDocument &document, const DocumentPosition &position) {
    if (!position.path.isTableCellText())
        return std::nullopt;
    auto table = blockCast<TableBlockNode>(document.blockOrNull(position.blockIndex));
    const auto row = position.path.tableRowIndex();
    const auto column = position.path.tableColumnIndex();
    if (!table || !row || !column)
        return std::nullopt;
    return CellAt{table, *row, *column};
}

// Where a scan entering the block at index stops; an object gives the given side.
std::optional<DocumentPosition> entryPosition(const BlockPtr &block, int index, bool forward, int objectOffset) {
    // Forward enters at the start and backward at the end. For a table of 3 rows and 2 columns,
    // forward gives row 0, column 0, offset 0, and backward gives row 2, column 1, at the end of
    // its text.
    if (isEditableBlock(block))
        return editablePosition(block, index, forward ? 0 : editableLength(block));
    if (auto table = navigableTable(block))
        return forward ? DocumentPosition::tableCell(table->id(), index, 0, 0, 0) : lastCellEnd(*table, index);
    if (isObjectBlock(block))
        return DocumentPosition::object(block->id(), index, objectOffset);
    // No position means the scans go on to the next block.
    return std::nullopt;
}

// A start index past the last block leaves the loop unrun and gives nullopt, which is how a move
// learns that the document has ended.
std::optional<DocumentPosition> scanForward(const RichTextDocument &document, int from, int objectOffset) {
    const int count = document.blockCount();
    for (int i = std::max(from, 0); i < count; ++i)
        if (auto position = entryPosition(document.block(i), i, true, objectOffset))
            return position;
    return std::nullopt;
}

std::optional<DocumentPosition> scanBackward(const RichTextDocument &document, int from, int objectOffset) {
    for (int i = std::min(from, document.blockCount() - 1); i >= 0; --i)
        if (auto position = entryPosition(document.block(i), i, false, objectOffset))
            return position;
    return std::nullopt;
}

// An object is selected from offset 0 to 1, whichever side the position named, so arriving on an
// image selects it rather than leaving a caret at its edge.
DocumentSelection selectionForNavigatedPosition(const DocumentPosition &position) {
    if (position.path.isBlockObject())
        return {position.copyWith(0), position.copyWith(1)};
    return DocumentSelection::collapsed(position);
}

const DocumentPosition &collapseTo(const DocumentSelection &selection, Direction direction) {
    return isForward(direction) ? selection.end() : selection.start();
}

// Walks cells row by row. In a table of 2 rows and 3 columns, forward from (0, 2) wraps to (1, 0),
// and forward from (1, 2) reaches row 2 and gives nullopt. Forward lands at the start of the
// cell's text, backward at its end.
std::optional<DocumentPosition> adjacentTableCellPosition(const RichTextDocument &document,
                                                          const DocumentPosition &position, Direction direction) {
    auto cell = cellAt(document, position);
    if (!cell)
        return std::nullopt;
    const TableModel &model = cell->table->table();
    const int columns = model.columnCount();
    int row = cell->row;
    int column = cell->column;
    if (isForward(direction)) {
        if (column + 1 < columns) {
            ++column;
        } else {
            ++row;
            column = 0;
        }
        if (row >= model.rows.size())
            return std::nullopt;
        return DocumentPosition::tableCell(cell->table->id(), position.blockIndex, row, column, 0);
    }
    if (column - 1 >= 0) {
        --column;
    } else {
        --row;
        column = columns - 1;
    }
    if (row < 0)
        return std::nullopt;
    return DocumentPosition::tableCell(cell->table->id(), position.blockIndex, row, column,
                                       cellTextLength(*cell->table, row, column));
}

// True in the last block alone, for an object or for the cell in the last row and last column. The
// end of an ordinary last paragraph gives false, so moving forward there appends nothing.
bool isAtTrailingLeaf(const RichTextDocument &document, const DocumentPosition &position) {
    const BlockPtr block = document.blockOrNull(position.blockIndex);
    if (!block || position.blockIndex != document.blockCount() - 1)
        return false;
    if (position.path.isBlockObject())
        return true;
    auto table = blockCast<TableBlockNode>(block);
    auto cell = cellAt(document, position);
    return table && cell && cell->row == int(table->table().rows.size()) - 1 &&
           cell->column == table->table().columnCount() - 1;
}

// An empty paragraph "<id>-next" after the block, with the caret in it.
std::optional<DocumentPosition> appendParagraphAfter(DocumentSession &session, int blockIndex) {
    const BlockPtr block = session.document()->blockOrNull(blockIndex);
    if (!block)
        return std::nullopt;
    // The id is "<id>-next" unless another block already has it.
    const QString id = uniqueBlockId(*session.document(), {}, block->id() + QStringLiteral("-next"));
    // The caret is built before its block exists; it is valid because the insert below puts that
    // block at blockIndex + 1.
    const DocumentPosition caret = DocumentPosition::text(id, blockIndex + 1, 0);
    CommandResult result = InsertBlocksCommand(blockIndex + 1, {TextBlockNode::paragraph(id)},
                                               DocumentSelection::collapsed(caret))
                               .execute(session);
    // A refused insert leaves the session's selection as it was and tells the caller there is no
    // new caret.
    if (!result.changed)
        return std::nullopt;
    session.setSelection(DocumentSelection::collapsed(caret));
    return caret;
}

// Without a base the selection is collapsed at the new caret; with one, the old anchor is kept and
// the selection reaches into the new paragraph.
CommandResult appendedResult(const DocumentPosition &caret, const std::optional<DocumentPosition> &base) {
    return CommandResult::changedWith(DocumentSelection{base ? *base : caret, caret});
}

} // namespace

// Sorts one UTF-16 unit at a time. What matches neither test, such as spaces, ASCII punctuation
// and surrogate halves, is a separator, and word moves skip over it.
WordCharacterClass wordCharacterClass(char16_t u) {
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_')
        return WordCharacterClass::word;
    if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xA000 && u <= 0xD7AF) ||
        (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF))
        return WordCharacterClass::cjk;
    return WordCharacterClass::separator;
}

std::optional<DocumentPosition> firstNavigablePosition(const RichTextDocument &document) {
    return scanForward(document, 0, 0);
}

std::optional<DocumentPosition> lastNavigablePosition(const RichTextDocument &document) {
    return scanBackward(document, document.blockCount() - 1, 1);
}

// Objects are entered at offset 1 here and at offset 0 in previousNavigablePosition, the far side
// in the direction of travel. When a selection is extended from text past an image, the image
// therefore ends up inside it.
std::optional<DocumentPosition> nextNavigablePosition(const RichTextDocument &document, int blockIndex) {
    return scanForward(document, blockIndex + 1, 1);
}

std::optional<DocumentPosition> previousNavigablePosition(const RichTextDocument &document, int blockIndex) {
    if (blockIndex <= 0)
        return std::nullopt;
    return scanBackward(document, blockIndex - 1, 0);
}

// Tries the smallest step first: inside the text, then the neighbouring cell if in a table, then
// the nearest enterable block beyond. Offsets are clamped before use, so one past the end of the
// text behaves as if it were at the end.
std::optional<DocumentPosition> moveCaretFrom(const RichTextDocument &document, const DocumentPosition &position,
                                              CaretMovementDirection direction) {
    const bool forward = isForward(direction);
    const auto beyond = [&] {
        return forward ? nextNavigablePosition(document, position.blockIndex)
                       : previousNavigablePosition(document, position.blockIndex);
    };
    // A step passes a whole surrogate pair: a caret between its halves would split it.
    const auto step = [&](const QString &text, int offset) {
        return forward ? characterAfter(text, offset).second : characterBefore(text, offset).first;
    };
    if (auto cell = cellAt(document, position)) {
        const int length = cellTextLength(*cell->table, cell->row, cell->column);
        const int offset = std::clamp(position.offset, 0, length);
        if (forward ? offset < length : offset > 0) {
            // The cell cannot be null here: passing the test above needs a length over 0, and a
            // missing cell has length 0.
            TableCellPtr cellNode = cell->table->table().cellAt(cell->row, cell->column);
            return position.copyWith(step(inlinePlainText(cellTextBlock(*cellNode)->content()), offset));
        }
        if (auto adjacent = adjacentTableCellPosition(document, position, direction))
            return adjacent;
        return beyond();
    }
    const BlockPtr block = document.blockOrNull(position.blockIndex);
    if (!block)
        return std::nullopt;
    // One step leaves an object, whichever of its two offsets the position holds.
    if (isObjectBlock(block))
        return beyond();
    if (isEditableAt(block, position)) {
        const int length = editableLength(block);
        const int offset = std::clamp(position.offset, 0, length);
        if (forward ? offset < length : offset > 0)
            return position.copyWith(step(editableText(block), offset));
    }
    return beyond();
}

// Moves within the block's text when it can, otherwise to the neighbouring block. In "foo bar",
// forward goes from 0 to 4 and then to 7; backward goes from 7 to 4 and then to 0.
std::optional<DocumentPosition> moveWordFrom(const RichTextDocument &document, const DocumentPosition &position,
                                             CaretMovementDirection direction) {
    const bool forward = isForward(direction);
    const BlockPtr block = document.blockOrNull(position.blockIndex);
    if (isEditableAt(block, position)) {
        const QString text = editableText(block);
        const int length = int(text.size());
        const int start = std::clamp(position.offset, 0, length);
        const auto classAt = [&](int i) { return wordCharacterClass(text.at(i).unicode()); };
        int o = start;
        if (forward) {
            // Forward crosses the run of the class under the caret and then the separators behind
            // it, so it stops at the start of the next word. From a separator the first loop is
            // skipped and just the gap is crossed.
            const WordCharacterClass c = o < length ? classAt(o) : WordCharacterClass::separator;
            if (c != WordCharacterClass::separator)
                while (o < length && classAt(o) == c)
                    ++o;
            while (o < length && classAt(o) == WordCharacterClass::separator)
                ++o;
        } else {
            while (o > 0 && classAt(o - 1) == WordCharacterClass::separator)
                --o;
            // Backward, a CJK character is a word by itself. With "ab" followed by two CJK
            // characters, the caret goes from 4 to 3, then 2, then over "ab" to 0.
            if (o > 0 && classAt(o - 1) == WordCharacterClass::cjk) {
                --o;
            } else if (o > 0 && classAt(o - 1) == WordCharacterClass::word) {
                while (o > 0 && classAt(o - 1) == WordCharacterClass::word)
                    --o;
            }
        }
        // An unmoved offset means the caret was already at that edge of the text, so the search
        // goes on in the next or previous block.
        if (o != start)
            return position.copyWith(o);
    }
    return forward ? nextNavigablePosition(document, position.blockIndex)
                   : previousNavigablePosition(document, position.blockIndex);
}

// ---- moves

namespace {

CommandResult moveByCharacter(DocumentSession &session, Direction direction, bool expand) {
    const RichTextDocument &document = *session.document();
    const auto &selection = session.selection();
    // With no selection yet, the first key press enters the document: forward at its first
    // position, backward at its last.
    if (!selection) {
        auto target = isForward(direction) ? firstNavigablePosition(document) : lastNavigablePosition(document);
        return target ? CommandResult::selectionOnly(selectionForNavigatedPosition(*target))
                      : CommandResult::unchanged();
    }
    // Extending moves the extent and keeps the base. It returns before the append step below, so
    // it leaves the document as it is.
    if (expand) {
        auto target = moveCaretFrom(document, selection->extent, direction);
        if (!target || *target == selection->extent)
            return CommandResult::unchanged();
        return CommandResult::selectionOnly({selection->base, *target});
    }
    // A ranged selection first collapses to its edge without a further step: forward over offsets
    // 2 to 5 puts the caret at 5, not 6.
    if (!selection->isCollapsed())
        return CommandResult::selectionOnly(DocumentSelection::collapsed(collapseTo(*selection, direction)));
    const DocumentPosition extent = selection->extent;
    auto target = moveCaretFrom(document, extent, direction);
    if (target && *target != extent)
        return CommandResult::selectionOnly(selectionForNavigatedPosition(*target));
    // Reached when there is no new position. A forward move from a trailing object or last cell
    // then makes a paragraph, so the caret can get out below it.
    if (isForward(direction) && isAtTrailingLeaf(document, extent)) {
        if (auto caret = appendParagraphAfter(session, extent.blockIndex))
            return appendedResult(*caret, std::nullopt);
    }
    return CommandResult::unchanged();
}

CommandResult moveByBlock(DocumentSession &session, Direction direction, bool expand) {
    const RichTextDocument &document = *session.document();
    const auto &selection = session.selection();
    if (!selection)
        return CommandResult::unchanged();
    const bool forward = isForward(direction);
    const DocumentPosition extent = selection->extent;
    // Inside a table, this move leaves only from the edge row in its direction. In a table of 3
    // rows, backward from row 0 goes to the block above, while from row 1 nothing changes.
    if (extent.path.isTableCellText()) {
        auto cell = cellAt(document, extent);
        const bool atBoundary =
            cell && (forward ? cell->row >= int(cell->table->table().rows.size()) - 1 : cell->row <= 0);
        if (!atBoundary)
            return CommandResult::unchanged();
    }
    auto target = forward ? nextNavigablePosition(document, extent.blockIndex)
                          : previousNavigablePosition(document, extent.blockIndex);
    if (target && *target != extent)
        return CommandResult::selectionOnly(expand ? DocumentSelection{selection->base, *target}
                                                   : selectionForNavigatedPosition(*target));
    if (forward && isAtTrailingLeaf(document, extent)) {
        // The base is copied before the append, because appendParagraphAfter sets the session's
        // selection, which the reference above may follow.
        const DocumentPosition base = selection->base;
        if (auto caret = appendParagraphAfter(session, extent.blockIndex))
            return appendedResult(*caret, expand ? std::optional(base) : std::nullopt);
    }
    return CommandResult::unchanged();
}

CommandResult moveByTableCell(DocumentSession &session, Direction direction) {
    const auto &selection = session.selection();
    if (!selection)
        return CommandResult::unchanged();
    const DocumentPosition extent = selection->extent;
    auto cell = cellAt(*session.document(), extent);
    if (!cell)
        return CommandResult::unchanged();
    auto target = adjacentTableCellPosition(*session.document(), extent, direction);
    if (target && *target != extent)
        return CommandResult::selectionOnly(DocumentSelection::collapsed(*target));
    const TableModel &model = cell->table->table();
    const int rowCount = int(model.rows.size());
    // Past this test the caret is in the last cell and moving forward, the one case that adds a
    // row.
    if (!isForward(direction) || cell->row != rowCount - 1 || cell->column != model.columnCount() - 1)
        return CommandResult::unchanged();
    const QString tableId = cell->table->id();
    // The old row count is the new row's index: with 3 rows, indexed 0 to 2, the row goes in at 3
    // and the caret lands in its first cell.
    CommandResult inserted = insertTableRowAt(session, extent.blockIndex, rowCount);
    if (!inserted.changed)
        return CommandResult::unchanged();
    return CommandResult::changedWith(cellSelection(tableId, extent.blockIndex, rowCount, 0, 0));
}

// Stays in the same column and keeps the text offset as far as the target allows: offset 8 over a
// cell of 5 characters becomes 5. At the table's edge nothing changes; the caret does not leave
// the table.
CommandResult moveByTableCellVertically(DocumentSession &session, Direction direction) {
    const auto &selection = session.selection();
    if (!selection)
        return CommandResult::unchanged();
    const DocumentPosition extent = selection->extent;
    auto cell = cellAt(*session.document(), extent);
    if (!cell)
        return CommandResult::unchanged();
    const TableModel &model = cell->table->table();
    const int step = isForward(direction) ? 1 : -1;
    for (int row = cell->row + step; row >= 0 && row < model.rows.size(); row += step) {
        TableCellPtr candidate = model.cellAt(row, cell->column);
        // Missing and covered cells are passed over, so the caret stops in a cell that stands on
        // its own.
        if (!candidate || candidate->covered())
            continue;
        const int length = inlineNodesLength(cellTextBlock(*candidate)->content());
        const DocumentPosition target = DocumentPosition::tableCell(cell->table->id(), extent.blockIndex, row,
                                                                    cell->column,
                                                                    std::clamp(extent.offset, 0, length));
        if (target == extent)
            return CommandResult::unchanged();
        return CommandResult::selectionOnly(DocumentSelection::collapsed(target));
    }
    return CommandResult::unchanged();
}

CommandResult moveByWord(DocumentSession &session, Direction direction, bool expand) {
    const RichTextDocument &document = *session.document();
    const auto &selection = session.selection();
    const bool forward = isForward(direction);
    if (!selection) {
        auto target = forward ? firstNavigablePosition(document) : lastNavigablePosition(document);
        return target ? CommandResult::selectionOnly(DocumentSelection::collapsed(*target))
                      : CommandResult::unchanged();
    }
    const DocumentPosition base = selection->base;
    // Without extending, a ranged selection is taken at its edge and moved on by a word in the
    // same step, whereas a character move stops at the edge.
    const DocumentPosition start = expand ? selection->extent : collapseTo(*selection, direction);
    auto target = moveWordFrom(document, start, direction);
    if (target && *target != start)
        return CommandResult::selectionOnly(expand ? DocumentSelection{base, *target}
                                                   : selectionForNavigatedPosition(*target));
    if (forward && isAtTrailingLeaf(document, start)) {
        if (auto caret = appendParagraphAfter(session, start.blockIndex))
            return appendedResult(*caret, expand ? std::optional(base) : std::nullopt);
    }
    return CommandResult::unchanged();
}

// Goes to the start or end of the text in the current cell or editable block. An object has no
// such text, so the offset stays unset and nothing changes.
CommandResult moveToBlockBoundary(DocumentSession &session, Direction direction, bool expand) {
    const RichTextDocument &document = *session.document();
    const auto &selection = session.selection();
    if (!selection)
        return CommandResult::unchanged();
    const bool forward = isForward(direction);
    const DocumentPosition position = expand ? selection->extent : collapseTo(*selection, direction);
    std::optional<int> offset;
    if (auto cell = cellAt(document, position)) {
        offset = forward ? cellTextLength(*cell->table, cell->row, cell->column) : 0;
    } else if (const BlockPtr block = document.blockOrNull(position.blockIndex); isEditableAt(block, position)) {
        offset = forward ? editableLength(block) : 0;
    }
    if (!offset)
        return CommandResult::unchanged();
    const DocumentPosition target = position.copyWith(*offset);
    return CommandResult::selectionOnly({expand ? selection->base : target, target});
}

CommandResult moveToDocumentBoundary(DocumentSession &session, Direction direction, bool expand) {
    const RichTextDocument &document = *session.document();
    auto target = isForward(direction) ? lastNavigablePosition(document) : firstNavigablePosition(document);
    if (!target)
        return CommandResult::unchanged();
    const auto &selection = session.selection();
    // Extending needs a base; with no selection the request falls through to a plain move.
    if (selection && expand)
        return CommandResult::selectionOnly({selection->base, *target});
    return CommandResult::selectionOnly(selectionForNavigatedPosition(*target));
}

} // namespace

// The two table cell movements take no expand flag, so they always give a collapsed selection when
// they move.
CommandResult MoveCaretCommand::execute(DocumentSession &session) {
    switch (_movement) {
    case CaretMovement::character: return moveByCharacter(session, _direction, _expandSelection);
    case CaretMovement::block: return moveByBlock(session, _direction, _expandSelection);
    case CaretMovement::word: return moveByWord(session, _direction, _expandSelection);
    case CaretMovement::blockBoundary: return moveToBlockBoundary(session, _direction, _expandSelection);
    case CaretMovement::documentBoundary: return moveToDocumentBoundary(session, _direction, _expandSelection);
    case CaretMovement::tableCell: return moveByTableCell(session, _direction);
    case CaretMovement::tableCellVertical: return moveByTableCellVertically(session, _direction);
    }
    return CommandResult::unchanged();
}

// The read group returns nothing but selections. The other movements share code that can append a
// paragraph or insert a table row, so they ask for edit even when a given move would leave the
// document alone. A newly added movement gets edit by default.
ZorvEditorPermission MoveCaretCommand::requiredPermission() const {
    switch (_movement) {
    case CaretMovement::blockBoundary:
    case CaretMovement::documentBoundary:
    case CaretMovement::tableCellVertical:
        return ZorvEditorPermission::read;
    default:
        return ZorvEditorPermission::edit;
    }
}

// The names do not carry every setting: a block move reads the same whether or not it extends, and
// a plain word move has one name for both directions.
QString MoveCaretCommand::description() const {
    const bool forward = isForward(_direction);
    const auto pick = [&](const char *forwardName, const char *backwardName) {
        return QString::fromLatin1(forward ? forwardName : backwardName);
    };
    switch (_movement) {
    case CaretMovement::character:
        return _expandSelection ? pick("extendSelectionForward", "extendSelectionBackward")
                                : pick("moveCaretForward", "moveCaretBackward");
    case CaretMovement::block:
        return pick("moveCaretDown", "moveCaretUp");
    case CaretMovement::word:
        return _expandSelection ? pick("extendSelectionByWordForward", "extendSelectionByWordBackward")
                                : QStringLiteral("moveCaretByWord");
    case CaretMovement::blockBoundary:
        return _expandSelection ? pick("extendSelectionToBlockEnd", "extendSelectionToBlockStart")
                                : pick("moveCaretToBlockEnd", "moveCaretToBlockStart");
    case CaretMovement::documentBoundary:
        return _expandSelection ? pick("extendSelectionToDocumentEnd", "extendSelectionToDocumentStart")
                                : pick("moveCaretToDocumentEnd", "moveCaretToDocumentStart");
    case CaretMovement::tableCell:
        return pick("moveTableCellForward", "moveTableCellBackward");
    case CaretMovement::tableCellVertical:
        return pick("moveTableCellDown", "moveTableCellUp");
    }
    return {};
}

namespace {

// Select-all also takes a divider, as an object.
std::optional<DocumentPosition> selectableAt(const BlockPtr &block, int index, bool first) {
    if (auto position = entryPosition(block, index, first, first ? 0 : 1))
        return position;
    // A table that gave no entry position has no rows or no columns, so it offers no end for the
    // selection and the search goes on.
    if (block->as<TableBlockNode>())
        return std::nullopt;
    return DocumentPosition::object(block->id(), index, first ? 0 : 1);
}

} // namespace

// Searches inwards from both ends for the first selectable block. A document of one empty
// paragraph gives the same position twice and stays unchanged, while a single image gives offsets
// 0 and 1 and is selected.
CommandResult SelectAllCommand::execute(DocumentSession &session) {
    const RichTextDocument &document = *session.document();
    const int count = document.blockCount();
    std::optional<DocumentPosition> first;
    for (int i = 0; i < count && !first; ++i)
        first = selectableAt(document.block(i), i, true);
    std::optional<DocumentPosition> last;
    for (int i = count - 1; i >= 0 && !last; --i)
        last = selectableAt(document.block(i), i, false);
    if (!first || !last || *first == *last)
        return CommandResult::unchanged();
    return CommandResult::selectionOnly({*first, *last});
}

// The command has no state set here, so one instance, built on the first call, serves all callers.
const std::shared_ptr<SelectAllCommand> &SelectAllCommand::instance() {
    static const auto command = std::make_shared<SelectAllCommand>();
    return command;
}

} // namespace zorv::richtext
