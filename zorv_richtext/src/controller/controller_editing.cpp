// The editing operations of the controller: each builds one command and runs it through
// execute(), so that the permission, the history and the notifications apply alike.
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

#include "zorv_richtext/commands/block_move_commands.h"
#include "zorv_richtext/commands/block_structure_commands.h"
#include "zorv_richtext/commands/caret_commands.h"
#include "zorv_richtext/commands/embed_commands.h"
#include "zorv_richtext/commands/link_commands.h"
#include "zorv_richtext/commands/mark_commands.h"
#include "zorv_richtext/commands/markdown_shortcuts.h"
#include "zorv_richtext/commands/table_structure_commands.h"
#include "zorv_richtext/commands/text_edit_commands.h"

#include "controller/controller_commands.h"
#include "controller/typing_triggers.h"

#include <chrono>

namespace zorv::richtext {

namespace {

// Gives the caret and table cell methods below one shared mapping: true means forward, false means
// backward. moveCaretForward and moveCaretBackward name the enum value themselves.
CaretMovementDirection caretDirection(bool forward) {
    return forward ? CaretMovementDirection::forward : CaretMovementDirection::backward;
}

} // namespace

// Builds the variable part of a generated block id from the wall clock and a counter. Callers put
// a prefix such as "quick-text-" or "paste-" in front, and all of them draw on the same counter.
QString ZorvRichTextController::nextBlockStamp() {
    using namespace std::chrono;
    // The time alone is not unique: a paste of several lines can ask for many stamps within one
    // microsecond, and the system clock can be set back.
    const qint64 micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // The counter is raised before it is read, so with a counter of 4 the stamp ends in "-5" and
    // the next one in "-6", even if the microseconds are equal.
    return QString::number(micros) + u'-' + QString::number(++_blockIdCounter);
}

// Turns a selection into the index at which a new block goes, from 0 to the block count. Without a
// selection the block goes to the end. In a document of 5 blocks, a caret in the text of block 2
// gives 2, a caret in a table cell of block 2 gives 3, and block object 2 gives 2 at offset 0 but
// 3 at offset 1.
int ZorvRichTextController::blockInsertionIndexFor(const std::optional<DocumentSelection> &selection) const {
    const int count = document()->blockCount();
    if (!selection)
        return count;
    // If either end lies on a block object, the later end in document order decides. Otherwise the
    // extent does, which is the moving end and may come before the base.
    const bool onObject = selection->start().path.isBlockObject() || selection->end().path.isBlockObject();
    const DocumentPosition &position = onObject ? selection->end() : selection->extent;
    // A selection can carry an index beyond the present blocks, so it is brought into range before
    // anything is added to it.
    const int index = std::clamp(position.blockIndex, 0, count);
    // A new block cannot go inside a cell, so it goes after the whole table. The second clamp is
    // needed because the index may already equal the count, and adding one would pass the end.
    if (position.path.isTableCellText() || (position.path.isBlockObject() && position.offset >= 1))
        return std::clamp(index + 1, 0, count);
    return index;
}

// Typing runs as up to three separate commands: the insert, a Markdown shortcut and auto-linking.
// The change set returned is that of the last one that changed something, so a caller does not get
// the sum of all three.
ChangeSet ZorvRichTextController::insertText(const QString &text, const InsertTextOptions &options) {
    ChangeSet result = run(std::make_shared<InsertTextCommand>(text, options.attributes));
    // An insert that changed nothing, for instance because it was refused, must not trigger a
    // shortcut or a link on text that was there before.
    if (!result.summary.hasChanges)
        return result;
    // The shortcut comes before linking because it can restructure the block just typed in. The
    // linking test below then reads the session as the shortcut left it.
    if (options.applyMarkdownShortcuts && detail::shouldApplyMarkdownShortcut(text, options.attributes)) {
        ChangeSet shortcut = run(std::make_shared<ApplyMarkdownShortcutCommand>());
        // A shortcut that did not match leaves the insert's change set as the result, so the
        // caller still sees the typed text reported.
        if (shortcut.summary.hasChanges)
            result = std::move(shortcut);
    }
    if (options.applyAutoLinkUrls && detail::shouldApplyAutoLinkUrls(text, options.attributes, _session)) {
        ChangeSet link = autoLinkUrls();
        if (link.summary.hasChanges)
            return link;
    }
    return result;
}

ChangeSet ZorvRichTextController::deleteBackward() { return run(std::make_shared<DeleteBackwardCommand>()); }

ChangeSet ZorvRichTextController::deleteForward() { return run(std::make_shared<DeleteForwardCommand>()); }

// The optional selection is handed on unresolved, so an absent one reaches the command as absent.
// cutSelectionPayload relies on this form when it calls the method without an argument.
ChangeSet ZorvRichTextController::deleteSelection(std::optional<DocumentSelection> selection) {
    return run(std::make_shared<DeleteSelectionCommand>(std::move(selection)));
}

ChangeSet ZorvRichTextController::enter(const QString &newBlockId) {
    return run(std::make_shared<EnterCommand>(newBlockId));
}

ChangeSet ZorvRichTextController::selectAll() { return run(std::make_shared<SelectAllCommand>()); }

ChangeSet ZorvRichTextController::formatText(const TextAttributes &attributes) {
    return run(std::make_shared<FormatTextCommand>(attributes));
}

// Only the color field is set, and the other attributes stay unset in what formatText receives.
// Setting a default for another field here would send that along with the color.
ChangeSet ZorvRichTextController::setTextColorValue(qint64 color) {
    TextAttributes attributes;
    attributes.color = color;
    return formatText(attributes);
}

ChangeSet ZorvRichTextController::setTextBackgroundValue(qint64 color) {
    TextAttributes attributes;
    attributes.background = color;
    return formatText(attributes);
}

ChangeSet ZorvRichTextController::clearTextColor() { return run(std::make_shared<ClearTextColorCommand>()); }

ChangeSet ZorvRichTextController::clearTextBackground() { return run(std::make_shared<ClearTextBackgroundCommand>()); }

ChangeSet ZorvRichTextController::clearStyle() { return run(std::make_shared<ClearStyleCommand>()); }

ChangeSet ZorvRichTextController::setLink(const QString &url, std::optional<DocumentSelection> selection) {
    return run(std::make_shared<SetLinkCommand>(url, std::move(selection)));
}

// Public in its own right and also the last step of insertText, which uses its change set only if
// a link was made.
ChangeSet ZorvRichTextController::autoLinkUrls() { return run(std::make_shared<AutoLinkUrlsCommand>()); }

ChangeSet ZorvRichTextController::toggleQuote() { return run(std::make_shared<ToggleQuoteCommand>()); }

ChangeSet ZorvRichTextController::setBlockType(BlockType type, SetBlockTypeCommand::Options options) {
    return run(std::make_shared<SetBlockTypeCommand>(type, std::move(options)));
}

// Chooses between two commands: a selection that forms a range of table cells aligns those cells,
// and anything else goes to the ordinary alignment command.
ChangeSet ZorvRichTextController::setAlignment(std::optional<QString> alignment,
                                               std::optional<DocumentSelection> selection) {
    // The controller's own selection stands in here only to decide on the cell range. The
    // parameter hides the method of the same name, hence the explicit this.
    const std::optional<DocumentSelection> target = selection ? selection : this->selection();
    if (target && TableCellRange::fromSelection(*target))
        return run(std::make_shared<SetTableCellRangeAlignmentCommand>(std::move(alignment), target));
    // The caller's selection is passed on as given, not the resolved target, so the command can
    // still tell that none was named.
    return run(std::make_shared<SetAlignmentCommand>(std::move(alignment), std::move(selection)));
}

// Indent and outdent share one command and differ only in the sign of the step, so a change to
// IndentCommand affects both.
ChangeSet ZorvRichTextController::indent() { return run(std::make_shared<IndentCommand>(1)); }

ChangeSet ZorvRichTextController::outdent() { return run(std::make_shared<IndentCommand>(-1)); }

// The unit is fixed at two spaces for both directions; the flag alone selects whether it is added
// or taken away.
ChangeSet ZorvRichTextController::indentCodeBlock(bool outdent) {
    return run(std::make_shared<IndentCodeBlockCommand>(outdent, QStringLiteral("  ")));
}

ChangeSet ZorvRichTextController::toggleTodo() { return run(std::make_shared<ToggleTodoCommand>()); }

ChangeSet ZorvRichTextController::setTodoChecked(int blockIndex, bool checked) {
    return run(std::make_shared<SetTodoCheckedCommand>(blockIndex, checked));
}

ChangeSet ZorvRichTextController::setCalloutVariant(const QString &variant, int blockIndex) {
    return run(std::make_shared<SetCalloutVariantCommand>(variant, blockIndex));
}

ChangeSet ZorvRichTextController::setCodeLanguage(const QString &language, int blockIndex) {
    return run(std::make_shared<SetCodeLanguageCommand>(language, blockIndex));
}

ChangeSet ZorvRichTextController::insertTextBlockAbove(std::optional<QString> blockId) {
    // Only an absent id is replaced by a generated one. An empty string counts as given and is
    // used as it is.
    const QString id = blockId ? *blockId : QStringLiteral("quick-text-") + nextBlockStamp();
    return run(std::make_shared<InsertTextBlockAtSelectionCommand>(id, TextBlockInsertionDirection::above));
}

ChangeSet ZorvRichTextController::insertTextBlockBelow(std::optional<QString> blockId) {
    const QString id = blockId ? *blockId : QStringLiteral("quick-text-") + nextBlockStamp();
    return run(std::make_shared<InsertTextBlockAtSelectionCommand>(id, TextBlockInsertionDirection::below));
}

// The command takes the index before the blocks, the reverse of this signature. The vector is
// moved, so it must not be read after this call is built.
ChangeSet ZorvRichTextController::insertBlocks(std::vector<BlockPtr> blocks, int index,
                                               std::optional<DocumentSelection> selectionAfter) {
    return run(std::make_shared<InsertBlocksCommand>(index, std::move(blocks), std::move(selectionAfter)));
}

ChangeSet ZorvRichTextController::replaceBlocks(std::vector<BlockPtr> blocks, int index,
                                                std::optional<DocumentSelection> selectionAfter) {
    // The fixed 1 means that callers choose the index and the new blocks but not this argument.
    // The number of new blocks is independent of it.
    return run(std::make_shared<ReplaceBlocksCommand>(index, 1, std::move(blocks), std::move(selectionAfter)));
}

ChangeSet ZorvRichTextController::insertImage(const QString &blockId, int index) {
    return run(std::make_shared<InsertImageBlockCommand>(blockId, index));
}

ChangeSet ZorvRichTextController::insertFile(const QString &blockId, int index) {
    // No selection is asked for after the insert, unlike insertImage, whose command selects the
    // new block.
    return insertBlocks({FileBlockNode::create(blockId)}, index, std::nullopt);
}

ChangeSet ZorvRichTextController::insertVideo(const QString &blockId, InsertVideoBlockCommand::Fields fields,
                                              std::optional<int> index) {
    // The insertion index is worked out from the controller's state only if the caller gave none.
    // An explicit 0 is a real index and inserts at the top.
    const int at = index ? *index : currentBlockInsertionIndex();
    return run(std::make_shared<InsertVideoBlockCommand>(at, blockId, std::move(fields)));
}

ChangeSet ZorvRichTextController::insertTable(int index, const QString &blockId) {
    // The size is fixed at 3 by 3 because the signature offers no way to pass one.
    return run(std::make_shared<InsertTableCommand>(index, blockId, 3, 3));
}

ChangeSet ZorvRichTextController::insertFormula() {
    // The embed starts with an empty source under the "text" key. Until it is filled in, the
    // document statistics count it as the placeholder "[formula]".
    return run(std::make_shared<InsertInlineEmbedCommand>(QStringLiteral("formula"), Json{{"text", ""}}));
}

ChangeSet ZorvRichTextController::updateBlockFormula(const QString &blockId, const QString &source) {
    return run(std::make_shared<UpdateBlockFormulaCommand>(blockId, source));
}

// An inline formula has no block id of its own, so it is addressed by a document position, while
// updateBlockFormula goes by id.
ChangeSet ZorvRichTextController::updateInlineFormula(const DocumentPosition &position, const QString &source) {
    return run(std::make_shared<UpdateInlineFormulaCommand>(position, source));
}

ChangeSet ZorvRichTextController::updateImageBlock(int blockIndex, UpdateImageBlockCommand::Fields fields) {
    return run(std::make_shared<UpdateImageBlockCommand>(blockIndex, std::move(fields)));
}

ChangeSet ZorvRichTextController::updateVideoBlock(int blockIndex, UpdateVideoBlockCommand::Fields fields) {
    return run(std::make_shared<UpdateVideoBlockCommand>(blockIndex, fields));
}

ChangeSet ZorvRichTextController::updateFileBlock(int blockIndex, const QString &uploadError,
                                                  FileUploadStatus uploadStatus) {
    // Status and error text change places between this signature and the command's.
    return run(std::make_shared<UpdateFileBlockCommand>(blockIndex, uploadStatus, uploadError));
}

ChangeSet ZorvRichTextController::moveBlock(int fromIndex, int toIndex) {
    return run(std::make_shared<MoveBlockCommand>(fromIndex, toIndex));
}

ChangeSet ZorvRichTextController::moveBlockRange(int count, int fromIndex, int toIndex) {
    // The command expects the start before the count. All three values are plain ints, so the
    // compiler would accept them in the wrong order: count 2 from index 5 must be passed as 5, 2.
    return run(std::make_shared<MoveBlockRangeCommand>(fromIndex, count, toIndex));
}

ChangeSet ZorvRichTextController::moveCaretForward(bool expandSelection) {
    return run(std::make_shared<MoveCaretCommand>(CaretMovementDirection::forward, expandSelection));
}

ChangeSet ZorvRichTextController::moveCaretBackward(bool expandSelection) {
    return run(std::make_shared<MoveCaretCommand>(CaretMovementDirection::backward, expandSelection));
}

ChangeSet ZorvRichTextController::moveCaretByWord(bool forward, bool expandSelection) {
    return run(std::make_shared<MoveCaretByWordCommand>(caretDirection(forward), expandSelection));
}

ChangeSet ZorvRichTextController::moveCaretToBlockBoundary(bool forward, bool expandSelection) {
    return run(std::make_shared<MoveCaretToBlockBoundaryCommand>(caretDirection(forward), expandSelection));
}

ChangeSet ZorvRichTextController::moveCaretToDocumentBoundary(bool forward, bool expandSelection) {
    return run(std::make_shared<MoveCaretToDocumentBoundaryCommand>(caretDirection(forward), expandSelection));
}

ChangeSet ZorvRichTextController::moveCaretVertical(bool forward, bool expandSelection) {
    return run(std::make_shared<MoveCaretVerticalCommand>(caretDirection(forward), expandSelection));
}

ChangeSet ZorvRichTextController::moveTableCell(bool forward) {
    return run(std::make_shared<MoveTableCellCommand>(caretDirection(forward)));
}

ChangeSet ZorvRichTextController::moveTableCellVertical(bool forward) {
    return run(std::make_shared<MoveTableCellVerticalCommand>(caretDirection(forward)));
}

ChangeSet ZorvRichTextController::insertTableRow(int tableBlockIndex, int rowIndex) {
    return run(std::make_shared<InsertTableRowCommand>(tableBlockIndex, rowIndex));
}

ChangeSet ZorvRichTextController::insertTableColumn(int tableBlockIndex, int columnIndex) {
    return run(std::make_shared<InsertTableColumnCommand>(tableBlockIndex, columnIndex));
}

ChangeSet ZorvRichTextController::mergeTableCells(int tableBlockIndex, int startRow, int startColumn, int endRow,
                                                  int endColumn) {
    // Five ints in a row, rows before columns in each pair. A swapped pair still compiles and
    // addresses another cell.
    return run(std::make_shared<MergeTableCellsCommand>(tableBlockIndex, startRow, startColumn, endRow, endColumn));
}

ChangeSet ZorvRichTextController::splitTableCell(int tableBlockIndex, int row, int column) {
    return run(std::make_shared<SplitTableCellCommand>(tableBlockIndex, row, column));
}

ChangeSet ZorvRichTextController::setTableCellBackground(std::optional<qint64> color, int tableBlockIndex, int row,
                                                         int column) {
    // The color moves from first to last place here. An absent color is passed on as absent, which
    // stays distinct from the color value 0.
    return run(std::make_shared<SetTableCellBackgroundCommand>(tableBlockIndex, row, column, color));
}

ChangeSet ZorvRichTextController::setTableCellHeader(int tableBlockIndex, int row, int column, bool isHeader) {
    return run(std::make_shared<SetTableCellHeaderCommand>(tableBlockIndex, row, column, isHeader));
}

ChangeSet ZorvRichTextController::setTableColumnWidth(int tableBlockIndex, int columnIndex, double width) {
    return run(std::make_shared<SetTableColumnWidthCommand>(tableBlockIndex, columnIndex, width));
}

} // namespace zorv::richtext
