// Small operations of the editor view shared by every path that inserts blocks or acts on
// the current block: new block ids, where a new block goes, the selection it receives,
// select all around code blocks and deleting a selection that reaches into hidden sections.
#include "widgets/code/code_syntax_highlighter.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/table_model.h"

#include <algorithm>
#include <chrono>

namespace zorv::richtext {

namespace {

// Sums the lengths of the inline nodes. An empty list gives 0, so an empty text block gets its
// caret at offset 0.
int inlineLengthOf(const InlineList &content) {
    int length = 0;
    for (const InlinePtr &node : content)
        length += node->length();
    return length;
}

} // namespace

// The clock alone could repeat when two ids are made within one microsecond or the system time is
// set back, so the counter is added as a suffix. With the counter at 4, two calls in the same
// microsecond end in -5 and -6.
QString ZorvRichTextEditor::Private::nextBlockId() {
    ++blockIdCounter;
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    return QStringLiteral("block-%1-%2").arg(micros).arg(blockIdCounter);
}

// Answers null for an index outside the document, so callers can pass an index from a row or a
// selection that may be out of date and test the result.
BlockPtr ZorvRichTextEditor::Private::blockAt(int index) const {
    const DocumentPtr &document = settings.controller->document();
    if (index < 0 || index >= document->blockCount())
        return nullptr;
    return document->blockOrNull(index);
}

// Without a selection a new block goes to the end. Otherwise it takes the place of the block
// holding the extent and pushes that one down, except after a table cell or the far side of an
// object, where it goes below. With the extent in block 2, text gives 2 and a table cell gives 3.
int ZorvRichTextEditor::Private::currentBlockInsertionIndex() const {
    const ZorvRichTextController &controller = *settings.controller;
    const int count = controller.document()->blockCount();
    const std::optional<DocumentSelection> &selection = controller.selection();
    if (!selection)
        return count;
    const DocumentPosition &extent = selection->extent;
    // The upper bound is the count itself, not the last index, because inserting at the count
    // appends. An extent at 7 in a document of 3 blocks gives 3.
    const int index = std::clamp(extent.blockIndex, 0, count);
    if (extent.path.isTableCellText() || (extent.path.isBlockObject() && extent.offset > 0))
        return std::clamp(index + 1, 0, count);
    return index;
}

// Searches row by row for a cell that exists and is not covered by another one, as a covered cell
// cannot take the caret. Gives nothing for other block types and for a table without such a cell.
std::optional<DocumentPosition> ZorvRichTextEditor::Private::firstTableCellPosition(const BlockNode &block, int index) {
    const auto *table = block.as<TableBlockNode>();
    if (!table)
        return std::nullopt;
    const TableModel &model = table->table();
    for (int row = 0; row < model.rows.size(); ++row) {
        const TableRow &cells = model.rows[row];
        for (int column = 0; column < cells.size(); ++column) {
            const TableCellPtr &cell = cells[column];
            if (cell && !cell->covered())
                return DocumentPosition::tableCell(block.id(), index, row, column, 0);
        }
    }
    return std::nullopt;
}

// Picks where the caret lands in a block that was just inserted or changed: the end of text or
// code, the start of a callout, the first usable table cell. The block must not be null. A code
// block holding "abc" gets the caret at offset 3.
DocumentSelection ZorvRichTextEditor::Private::selectionForBlock(const BlockPtr &block, int index) const {
    const QString &id = block->id();
    if (const auto *text = block->as<TextBlockNode>())
        return DocumentSelection::collapsed(DocumentPosition::text(id, index, inlineLengthOf(text->content())));
    if (const auto *code = block->as<CodeBlockNode>())
        return DocumentSelection::collapsed(DocumentPosition::code(id, index, int(code->code.size())));
    if (block->as<CalloutBlockNode>())
        return DocumentSelection::collapsed(DocumentPosition::text(id, index, 0));
    if (block->as<TableBlockNode>())
        if (const std::optional<DocumentPosition> cell = firstTableCellPosition(*block, index))
            return DocumentSelection::collapsed(*cell);
    // Remaining types, and tables without a usable cell, are selected as a whole object. The
    // extent has offset 1, so currentBlockInsertionIndex puts the next block below this one.
    return {DocumentPosition::object(id, index, 0), DocumentPosition::object(id, index, 1)};
}

// Acts only when both ends lie in the code of one and the same block. In the other cases it
// returns false and leaves the selection alone, which lets the caller select the whole document
// instead.
bool ZorvRichTextEditor::Private::selectCurrentCodeBlockCode() {
    ZorvRichTextController &controller = *settings.controller;
    const std::optional<DocumentSelection> &selection = controller.selection();
    if (!selection)
        return false;
    const DocumentPosition &start = selection->start();
    const DocumentPosition &end = selection->end();
    if (start.blockIndex != end.blockIndex || start.blockId != end.blockId || !(start.path == end.path) ||
        !start.path.isBlockCode())
        return false;
    const BlockPtr block = blockAt(start.blockIndex);
    const auto *code = block ? block->as<CodeBlockNode>() : nullptr;
    // The index may by now belong to another block, so the id has to agree as well before its code
    // length is used.
    if (!code || block->id() != start.blockId)
        return false;
    controller.setSelection(DocumentSelection{DocumentPosition::code(start.blockId, start.blockIndex, 0),
                                              DocumentPosition::code(start.blockId, start.blockIndex,
                                                                     int(code->code.size()))});
    return true;
}

void ZorvRichTextEditor::Private::selectAllFromContextMenu() {
    if (!selectCurrentCodeBlockCode())
        settings.controller->selectAll();
    // Needed on both branches, since each of them may have moved the selection that the input
    // client's buffer mirrors.
    inputClient->syncBuffer();
}

bool ZorvRichTextEditor::Private::deleteActiveSelectionIfAny() {
    ZorvRichTextController &controller = *settings.controller;
    // Copied, not held by reference as elsewhere, because the controller's own selection can
    // change while this value is still in use for the deletion.
    const std::optional<DocumentSelection> selection = controller.selection();
    if (!selection || selection->isCollapsed())
        return false;
    // A selection that reaches into a collapsed section is first shown, not deleted.
    if (!revealCurrentSelectionIfHidden())
        controller.deleteSelection(selection);
    inputClient->syncBuffer();
    // Also true when the selection was only revealed: the caller must take the key press as used
    // up, or it would go on to edit the text just shown.
    return true;
}

// Converts between text and code by replacing the block under its old id, and between heading and
// paragraph by a command. Blocks that are neither text nor code are left as they are, and so is a
// code block asked to become code.
void ZorvRichTextEditor::Private::handleRowBlockFormatChanged(int blockIndex, RowBlockFormat format) {
    if (settings.readOnly)
        return;
    const BlockPtr block = blockAt(blockIndex);
    if (!block)
        return;
    ZorvRichTextController &controller = *settings.controller;
    const auto *text = block->as<TextBlockNode>();
    const auto *code = block->as<CodeBlockNode>();
    const auto replaceWith = [&](const BlockPtr &replacement) {
        controller.replaceBlocks({replacement}, blockIndex, selectionForBlock(replacement, blockIndex));
    };
    switch (format) {
    case RowBlockFormat::code:
        if (text) {
            CodeBlockFields fields;
            fields.code = text->plainText();
            fields.language = QString();
            replaceWith(CodeBlockNode::create(block->id(), fields, rowCodeAttributesFor(block->attributes())));
        }
        return;
    case RowBlockFormat::heading:
    case RowBlockFormat::paragraph: {
        const bool heading = format == RowBlockFormat::heading;
        if (text) {
            SetBlockTypeCommand::Options options;
            // The command gets a selection inside this row's block, because the user's own
            // selection may be in a different block.
            options.selection = selectionForBlock(block, blockIndex);
            // A block that already has a level keeps it; one without a level becomes a level 1
            // heading.
            if (heading)
                options.level = block->attributes().level.value_or(1);
            controller.setBlockType(heading ? BlockType::heading : BlockType::paragraph, options);
        } else if (code) {
            InlineList content;
            // Empty code becomes an empty inline list, not a list holding a run of no characters.
            if (!code->code.isEmpty())
                content = InlineList{TextRun::create(code->code)};
            replaceWith(TextBlockNode::create(block->id(), heading ? BlockType::heading : BlockType::paragraph,
                                              content, rowTextAttributesFor(block->attributes(), format)));
        }
        return;
    }
    }
}

} // namespace zorv::richtext
