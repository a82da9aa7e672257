/*
 * Toggles marks, applies attributes and clears styles over the selection. Each command reduces its
 * work to a range operation, a function from content and two offsets to new content. That
 * operation is run either on the text of one table cell or on each text block the selection spans.
 * The text itself is not altered, so the selection's offsets still fit when it is handed back with
 * the result.
 */
#include "zorv_richtext/commands/mark_commands.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/inline_editing.h"
#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/document_session.h"

#include <algorithm>
#include <functional>
#include <map>

namespace zorv::richtext {

namespace {

using RangeOperation = std::function<InlineList(const InlineList &, int, int)>;

// Both ends in the same block on equal paths.
bool withinOneBlock(const DocumentSelection &selection) {
    // Equal paths matter as well as equal blocks: two cells of one table share the block index,
    // but their offsets belong to different texts.
    return selection.start().blockIndex == selection.end().blockIndex && selection.start().path == selection.end().path;
}

// Applies the operation to a range of one cell's text; the clamped range becomes the selection.
CommandResult cellRangeOperation(DocumentSession &session, int blockIndex, int row, int column, int start, int end,
                                 const RangeOperation &operation, bool allowEmpty = false) {
    if (!allowEmpty && start >= end)
        return CommandResult::unchanged();
    auto target = tableCellTarget(session, blockIndex, row, column);
    if (!target)
        return CommandResult::unchanged();
    const int length = target->textLength();
    // End is clamped against the new start, so the range can become empty but not reversed. In a
    // text of length 5, 7 to 9 becomes 5 to 5, which the next test turns away unless empty ranges
    // are allowed.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    if (!allowEmpty && start == end)
        return CommandResult::unchanged();
    const auto &text = *target->textBlock;
    return replaceCellTextBlock(session, blockIndex, *target->table, row, column, *target->cell,
                                text.withContent(operation(text.content(), start, end)),
                                cellRangeSelection(target->table->id(), blockIndex, row, column, start, end));
}

// The text blocks from the start block to the end block, each over its part of the range,
// replaced in one pass.
CommandResult textBlocksOperation(DocumentSession &session, const DocumentSelection &selection,
                                  const RangeOperation &operation) {
    const DocumentPosition &start = selection.start();
    const DocumentPosition &end = selection.end();
    const DocumentPtr &document = session.document();
    std::map<int, BlockPtr> replaced;
    // Clips block indexes to the document, so a selection reaching past either end covers just the
    // blocks that exist.
    for (int i = std::max(start.blockIndex, 0); i <= end.blockIndex && i < document->blockCount(); ++i) {
        auto text = blockCast<TextBlockNode>(document->block(i));
        if (!text)
            continue;
        // Only the outer blocks use the selection's offsets. From block 2 offset 3 to block 4
        // offset 5, block 2 is changed from 3 to its end, block 3 in full and block 4 from 0 to 5.
        // Within a single block both offsets apply.
        const int from = i == start.blockIndex ? start.offset : 0;
        const int to = i == end.blockIndex ? end.offset : inlineNodesLength(text->content());
        replaced[i] = text->withContent(operation(text->content(), from, to));
    }
    // Happens when the selection spans no text block at all.
    if (replaced.empty())
        return CommandResult::unchanged();
    // The replacements are gathered first and set together, so the session gets one new document
    // rather than one per block.
    session.setDocument(document->replaceBlocksAt(replaced));
    return CommandResult::changedWith(selection);
}

} // namespace

CommandResult toggleTableCellMark(DocumentSession &session, int blockIndex, int row, int column, int start, int end,
                                  TextMark mark) {
    // Empty ranges are let through here, so toggling at a caret gets past the range tests and
    // still returns the caret as the selection.
    return cellRangeOperation(
        session, blockIndex, row, column, start, end,
        [mark](const InlineList &content, int from, int to) {
            // The test for from < to matters at a caret: anyRunHasMark answers true inside a
            // marked run, yet there is nothing to clear. An empty range goes on to formatInline,
            // which just copies the content.
            if (from < to && anyRunHasMark(content, from, to, mark))
                return clearMark(content, from, to, mark);
            return formatInline(content, from, to, withMark({}, mark, true));
        },
        true);
}

CommandResult formatTableCellInlineRange(DocumentSession &session, int blockIndex, int row, int column, int start,
                                         int end, const TextAttributes &attributes) {
    // Attributes with nothing set would rewrite the cell without effect.
    if (attributes.isEmpty())
        return CommandResult::unchanged();
    return cellRangeOperation(session, blockIndex, row, column, start, end,
                              [&](const InlineList &content, int from, int to) {
                                  return formatInline(content, from, to, attributes);
                              });
}

CommandResult ToggleMarkCommand::execute(DocumentSession &session) {
    if (!session.selection())
        return CommandResult::unchanged();
    // Taken by value, because the session is modified before the selection is returned.
    const DocumentSelection selection = *session.selection();
    if (!withinOneBlock(selection))
        return CommandResult::unchanged();
    const DocumentPosition &start = selection.start();
    const DocumentPosition &end = selection.end();
    if (start.path.isTableCellText()) {
        const auto row = start.path.tableRowIndex();
        const auto column = start.path.tableColumnIndex();
        if (!row || !column || !blockCast<TableBlockNode>(session.document()->blockOrNull(start.blockIndex)))
            return CommandResult::unchanged();
        return toggleTableCellMark(session, start.blockIndex, *row, *column, start.offset, end.offset, _mark);
    }
    auto text = blockCast<TextBlockNode>(session.document()->blockOrNull(start.blockIndex));
    if (!text)
        return CommandResult::unchanged();
    // One marked run is enough to switch the mark off over the whole range. With "ab" bold and
    // "cd" plain, the first toggle makes all four characters plain and the second makes them all
    // bold.
    if (anyRunHasMark(text->content(), start.offset, end.offset, _mark)) {
        session.setDocument(session.document()->replaceBlockAt(
            start.blockIndex, text->withContent(clearMark(text->content(), start.offset, end.offset, _mark))));
        return CommandResult::changedWith(selection);
    }
    // The attributes carry this one mark and nothing else, so that is all the format command
    // merges in. It gets the selection explicitly and so works on the very range tested above.
    FormatTextCommand(withMark({}, _mark, true), selection).execute(session);
    return CommandResult::changedWith(selection);
}

CommandResult FormatTextCommand::execute(DocumentSession &session) {
    // As with links, an explicit selection wins over the session's, which lets other commands
    // format a range of their choosing.
    const std::optional<DocumentSelection> selection = _selection ? _selection : session.selection();
    if (!selection || selection->isCollapsed() || _attributes.isEmpty())
        return CommandResult::unchanged();
    const DocumentPosition &start = selection->start();
    // The cell path is taken only when both ends are in the same cell. A selection that leaves the
    // cell goes to the block pass below, which skips blocks that are not text blocks.
    if (start.path.isTableCellText() && withinOneBlock(*selection)) {
        const auto row = start.path.tableRowIndex();
        const auto column = start.path.tableColumnIndex();
        if (!row || !column)
            return CommandResult::unchanged();
        return formatTableCellInlineRange(session, start.blockIndex, *row, *column, start.offset,
                                          selection->end().offset, _attributes);
    }
    return textBlocksOperation(session, *selection, [&](const InlineList &content, int from, int to) {
        return formatInline(content, from, to, _attributes);
    });
}

// Kind::all leaves the switch and shares the final return with values outside the enum.
QString ClearStyleCommand::description() const {
    switch (_kind) {
    case Kind::color:
        return QStringLiteral("clearTextColor");
    case Kind::background:
        return QStringLiteral("clearTextBackground");
    case Kind::all:
        break;
    }
    return QStringLiteral("clearStyle");
}

CommandResult ClearStyleCommand::execute(DocumentSession &session) {
    const auto &selection = session.selection();
    if (!selection || selection->isCollapsed())
        return CommandResult::unchanged();
    // The three functions have the same signature, so the choice is made once and the cell and
    // block paths below need not know the kind.
    RangeOperation operation = _kind == Kind::color        ? RangeOperation(clearInlineTextColor)
                               : _kind == Kind::background ? RangeOperation(clearInlineTextBackground)
                                                           : RangeOperation(clearInlineFormatting);
    const DocumentPosition &start = selection->start();
    // A selection within one cell has to be caught here, since its offsets count in the cell's
    // text and not in a block's.
    if (start.path.isTableCellText() && withinOneBlock(*selection)) {
        const auto row = start.path.tableRowIndex();
        const auto column = start.path.tableColumnIndex();
        if (!row || !column)
            return CommandResult::unchanged();
        return cellRangeOperation(session, start.blockIndex, *row, *column, start.offset, selection->end().offset,
                                  operation);
    }
    return textBlocksOperation(session, *selection, operation);
}

} // namespace zorv::richtext
