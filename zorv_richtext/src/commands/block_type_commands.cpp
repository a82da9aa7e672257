/*
 * Changes the type or the alignment of the blocks under a selection. Both commands use the
 * selection given to them or else the session's, clamp its block range to the document, and gather
 * the new blocks in a map keyed by block index. One replaceBlocksAt call then builds the next
 * document, which is set on the session once, so the blocks of one run change together.
 */
#include "zorv_richtext/commands/block_type_commands.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/text_edit_commands.h"
#include "zorv_richtext/document_session.h"

#include <algorithm>
#include <map>

namespace zorv::richtext {

namespace {

bool isTargetType(BlockType type) {
    return type == BlockType::paragraph || type == BlockType::heading || type == BlockType::quote ||
           type == BlockType::listItem;
}

} // namespace

// An explicit option wins. A check or task item always gets a value, so a plain paragraph becomes
// an unticked item; an ordered item keeps the old state, absent included; other list types, or
// none given, drop it.
std::optional<bool> SetBlockTypeCommand::checkedForListType(const BlockAttributes &attributes) const {
    if (_options.checked)
        return _options.checked;
    const QString listType = _options.listType.value_or(QString());
    if (listType == QLatin1String("check") || listType == QLatin1String("task"))
        return attributes.checked.value_or(false);
    if (listType == QLatin1String("ordered"))
        return attributes.checked;
    return std::nullopt;
}

// Quoting adds a flag to a full copy of the old attributes. Other types start blank, so a level 3
// heading turned into a list item loses its level instead of carrying it along.
BlockAttributes SetBlockTypeCommand::attributesForType(const BlockAttributes &attributes) const {
    if (_type == BlockType::quote) {
        BlockAttributes quoted = attributes;
        quoted.quoted = true;
        return quoted;
    }
    BlockAttributes a;
    // The level comes from the option, then from the block, then falls back to 1.
    if (_type == BlockType::heading)
        a.level = _options.level ? _options.level : attributes.level ? attributes.level : std::optional<int>(1);
    if (_type == BlockType::listItem) {
        a.listType = _options.listType;
        a.checked = checkedForListType(attributes);
    }
    a.indent = attributes.indent;
    a.alignment = attributes.alignment;
    a.quoted = attributes.quoted;
    a.childNote = attributes.childNote;
    a.anchor = attributes.anchor;
    return a;
}

CommandResult SetBlockTypeCommand::execute(DocumentSession &session) {
    const std::optional<DocumentSelection> selection = _options.selection ? _options.selection : session.selection();
    if (!selection || !isTargetType(_type))
        return CommandResult::unchanged();
    const DocumentPtr &document = session.document();
    std::map<int, BlockPtr> replaced;
    const int last = std::min(selection->end().blockIndex, document->blockCount() - 1);
    for (int i = std::max(selection->start().blockIndex, 0); i <= last; ++i) {
        auto text = blockCast<TextBlockNode>(document->block(i));
        if (!text)
            continue;
        BlockType type = _type;
        // Quoting keeps a heading a heading, with the quoted flag set. A block whose type is quote
        // becomes a paragraph carrying that flag.
        if (_type == BlockType::quote)
            type = text->type() == BlockType::quote ? BlockType::paragraph : text->type();
        // Put in also when equal: the step is recorded as the user asked for it.
        replaced[i] = TextBlockNode::create(text->id(), type, text->content(), attributesForType(text->attributes()));
    }
    if (replaced.empty())
        return CommandResult::unchanged();
    session.setDocument(document->replaceBlocksAt(replaced));
    return CommandResult::changedWith(selection);
}

CommandResult SetAlignmentCommand::execute(DocumentSession &session) {
    const std::optional<DocumentSelection> selection = _selection ? _selection : session.selection();
    if (!selection || TableCellRange::fromSelection(*selection))
        return CommandResult::unchanged();
    const DocumentPtr &document = session.document();
    std::map<int, BlockPtr> replaced;
    bool visited = false;
    const int last = std::min(selection->end().blockIndex, document->blockCount() - 1);
    for (int i = std::max(selection->start().blockIndex, 0); i <= last; ++i) {
        visited = true;
        const BlockPtr &block = document->block(i);
        BlockAttributes attributes = block->attributes();
        attributes.alignment = _alignment;
        if (attributes == block->attributes())
            continue;
        replaced[i] = block->withAttributes(std::move(attributes));
    }
    // Blocks in range that all had this alignment still give the selection back, with false beside
    // it; an empty range gives unchanged().
    if (replaced.empty())
        return visited ? CommandResult{selection, false, std::nullopt} : CommandResult::unchanged();
    session.setDocument(document->replaceBlocksAt(replaced));
    return CommandResult::changedWith(selection);
}

} // namespace zorv::richtext
