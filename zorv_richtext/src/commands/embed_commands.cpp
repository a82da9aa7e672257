/*
 * Puts embeds into running text and changes the source of formulas already in the document, both
 * inline ones and whole formula blocks. An insertion goes through a one-character placeholder: the
 * embed's plain text is inserted as text, then swapped for the embed node. The commands locate a
 * table cell or a text block, build new inline content for it and write the block back through the
 * session. Formula updates compare the embed's data before and after, so an edit that alters
 * nothing reports unchanged and leaves the document alone.
 */
#include "zorv_richtext/commands/embed_commands.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/inline_editing.h"
#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/commands/text_edit_commands.h"
#include "zorv_richtext/document_session.h"

#include <algorithm>

namespace zorv::richtext {

namespace {

// The placeholder (the embed's plain text) inserted at the offset, then swapped for the embed.
InlineList withEmbedAt(const InlineList &content, int offset, const InlinePtr &embed) {
    // Relies on the embed's plain text being one character long, since the swap takes out exactly
    // one. On "abcd" at offset 2 with a placeholder P, the insertion gives "abPcd" and the swap
    // gives "ab", the embed, "cd".
    return replacePlaceholderWithEmbed(insertInline(content, offset, embed->plainText()), offset, embed);
}

// The content is a full list even when changed is false, which covers both a formula that was not
// found and one that already has this source.
struct FormulaUpdate {
    InlineList content;
    bool changed = false;
};

// The first formula embed starting exactly at the offset gets the new source.
FormulaUpdate updateFormulaAt(const InlineList &content, int offset, const QString &source) {
    std::vector<InlinePtr> nodes;
    nodes.reserve(size_t(content.size()));
    bool changed = false;
    bool found = false;
    int start = 0;
    for (const InlinePtr &node : content) {
        const InlineEmbed *embed = node->asEmbed();
        // The offset has to be the formula's first position: after a run of 5 characters, a
        // formula is found at 5 and nowhere else. Setting found even for an equal source ends the
        // search in both cases.
        if (!found && embed && embed->isFormula() && start == offset) {
            found = true;
            auto updated = embed->copyWithFormulaText(source);
            if (!sameDataEntries(embed->data(), updated->data())) {
                nodes.push_back(updated);
                changed = true;
            } else {
                nodes.push_back(node);
            }
        } else {
            nodes.push_back(node);
        }
        start += node->length();
    }
    return {InlineList(std::move(nodes)), changed};
}

} // namespace

bool sameDataEntries(const Json &a, const Json &b) {
    if (!a.is_object() || !b.is_object())
        return a == b;
    if (a.size() != b.size())
        return false;
    // Equal sizes plus finding each key of a in b prove that the key sets match, so b needs no
    // pass of its own.
    for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !(*other == it.value()))
            return false;
    }
    return true;
}

InlineList replacePlaceholderWithEmbed(const InlineList &content, int offset, const InlinePtr &embed) {
    std::vector<InlinePtr> nodes;
    nodes.reserve(size_t(content.size()) + 2);
    bool replaced = false;
    int start = 0;
    for (const InlinePtr &node : content) {
        const int end = start + node->length();
        const TextRun *run = node->asTextRun();
        // The range is half open, so an offset on the border of two runs belongs to the later one,
        // where the placeholder begins.
        if (!replaced && run && start <= offset && offset < end) {
            const int cut = offset - start;
            if (cut > 0)
                nodes.push_back(TextRun::create(run->text().left(cut), run->attributes()));
            nodes.push_back(embed);
            // Skips the placeholder: with cut 2 in a run of 5, the rest starts at 3. When the
            // placeholder is the run's last character, no empty run is created.
            if (cut + 1 < run->length())
                nodes.push_back(TextRun::create(run->text().mid(cut + 1), run->attributes()));
            replaced = true;
        } else {
            nodes.push_back(node);
        }
        start = end;
    }
    // With no run over the offset, for example in empty content, the embed goes to the end instead
    // of being lost.
    if (!replaced)
        nodes.push_back(embed);
    return mergeAdjacentTextRuns(InlineList(std::move(nodes)));
}

CommandResult insertTableCellInlineEmbed(DocumentSession &session, int blockIndex, int row, int column, int offset,
                                         const QString &embedType, const std::shared_ptr<const Json> &data) {
    auto target = tableCellTarget(session, blockIndex, row, column);
    if (!target)
        return CommandResult::unchanged();
    // Clamped once up front so that the insertion, the swap and the caret agree: offset 9 in a
    // text of length 4 puts the embed at 4 and the caret at 5.
    offset = std::clamp(offset, 0, target->textLength());
    const TextBlockNode &block = *target->textBlock;
    const InlinePtr embed = InlineEmbed::create(embedType, data, {});
    auto newBlock = block.withContent(withEmbedAt(block.content(), offset, embed));
    return replaceCellTextBlock(session, blockIndex, *target->table, row, column, *target->cell, newBlock,
                                cellSelection(target->table->id(), blockIndex, row, column, offset + 1));
}

CommandResult InsertInlineEmbedCommand::execute(DocumentSession &session) {
    if (!session.selection())
        return CommandResult::unchanged();
    // Built before the caret is read, so the caret comes from the selection as it stands after
    // this step. From here on, each failure returns through notInserted() of this object rather
    // than a bare unchanged().
    const SelectionReplacement replacement(session);
    const auto notInserted = [&] { return replacement.notInserted(); };
    const DocumentPosition caret = session.selection()->extent;
    if (caret.path.isTableCellText()) {
        const auto row = caret.path.tableRowIndex();
        const auto column = caret.path.tableColumnIndex();
        if (!row || !column || !blockCast<TableBlockNode>(session.document()->blockOrNull(caret.blockIndex)))
            return notInserted();
        CommandResult result =
            insertTableCellInlineEmbed(session, caret.blockIndex, *row, *column, caret.offset, _embedType, _data);
        // The cell helper knows nothing of the replacement and reports failure as unchanged, so
        // that result is translated here.
        return result.changed ? result : notInserted();
    }
    auto text = blockCast<TextBlockNode>(session.document()->blockOrNull(caret.blockIndex));
    if (!text || !caret.path.isBlockText())
        return notInserted();
    const int offset = std::clamp(caret.offset, 0, inlineNodesLength(text->content()));
    const InlinePtr embed = InlineEmbed::create(_embedType, _data, {});
    auto newBlock = text->withContent(withEmbedAt(text->content(), offset, embed));
    session.setDocument(session.document()->replaceBlockAt(caret.blockIndex, newBlock));
    return CommandResult::changedWith(
        DocumentSelection::collapsed(DocumentPosition::text(text->id(), caret.blockIndex, offset + 1)));
}

CommandResult UpdateInlineFormulaCommand::execute(DocumentSession &session) {
    // Trimming comes before the test, so a source of nothing but white space is refused and cannot
    // blank the formula.
    const QString source = _source.trimmed();
    if (source.isEmpty())
        return CommandResult::unchanged();
    if (_position.path.isTableCellText()) {
        auto target = tableCellTargetFromPosition(session, _position);
        if (!target)
            return CommandResult::unchanged();
        const TextBlockNode &block = *target->textBlock;
        FormulaUpdate update = updateFormulaAt(block.content(), _position.offset, source);
        if (!update.changed)
            return CommandResult::unchanged();
        const int row = *_position.path.tableRowIndex();
        const int column = *_position.path.tableColumnIndex();
        // An existing selection is kept. Only a session without one gets a caret, placed at the
        // formula's own offset in the cell.
        std::optional<DocumentSelection> selection = session.selection();
        if (!selection)
            selection = cellSelection(target->table->id(), _position.blockIndex, row, column, _position.offset);
        return replaceCellTextBlock(
            session, _position.blockIndex, *target->table, row, column, *target->cell,
            block.withContent(update.content), selection);
    }
    auto text = blockCast<TextBlockNode>(session.document()->blockOrNull(_position.blockIndex));
    if (!_position.path.isBlockText() || !text)
        return CommandResult::unchanged();
    FormulaUpdate update = updateFormulaAt(text->content(), _position.offset, source);
    if (!update.changed)
        return CommandResult::unchanged();
    session.setDocument(session.document()->replaceBlockAt(
        _position.blockIndex, text->withContent(update.content)));
    return CommandResult::changedWith();
}

CommandResult UpdateBlockFormulaCommand::execute(DocumentSession &session) {
    const QString source = _source.trimmed();
    if (source.isEmpty())
        return CommandResult::unchanged();
    // One document serves the count, the lookup and the replacement, so the index means the same
    // block throughout.
    const DocumentPtr document = session.document();
    const int count = document->blockCount();
    for (int index = 0; index < count; ++index) {
        const BlockPtr &block = document->block(index);
        if (block->id() != _blockId)
            continue;
        // The first block with the id settles the outcome: if it is not a formula embed, the
        // search does not go on.
        auto embed = blockCast<BlockEmbedNode>(block);
        if (!embed || !embed->isFormula())
            return CommandResult::unchanged();
        auto updated = embed->copyWithFormulaText(source);
        // Both parts must match to skip the write, as the fallback text can differ while the data
        // entries are equal.
        if (updated->fallbackText() == embed->fallbackText() && sameDataEntries(embed->data(), updated->data()))
            return CommandResult::unchanged();
        session.setDocument(document->replaceBlockAt(index, updated));
        return CommandResult::changedWith();
    }
    return CommandResult::unchanged();
}

} // namespace zorv::richtext
