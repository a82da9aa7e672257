/*
 * Turns a Markdown marker typed at the start of a text block into the block format it stands for.
 * The command hands the plain text before a collapsed caret to matchMarkdownShortcut, which
 * recognises markers and changes nothing. On a match, the content after the caret goes to one of
 * the replace helpers, which write a new document into the session and return the new caret. The
 * marker vanishes because content before the caret is not carried over.
 */
#include "zorv_richtext/commands/markdown_shortcuts.h"

#include "zorv_richtext/commands/block_commands.h"
#include "zorv_richtext/commands/block_list_edit.h"
#include "zorv_richtext/commands/inline_editing.h"
#include "zorv_richtext/document_session.h"

#include <QRegularExpression>
#include <algorithm>

namespace zorv::richtext {

namespace {

using Kind = MarkdownShortcut::Kind;

// Starts from default attributes and copies only those listed here. Level, list type and checked
// state fall away, so the callers below set them afresh for the new block type.
BlockAttributes simpleTextAttributes(const BlockAttributes &a) {
    BlockAttributes r;
    r.indent = a.indent;
    r.alignment = a.alignment;
    r.quoted = a.quoted;
    r.childNote = a.childNote;
    r.anchor = a.anchor;
    return r;
}

BlockAttributes headingAttributes(const BlockAttributes &a, int level) {
    BlockAttributes r = simpleTextAttributes(a);
    r.level = level;
    return r;
}

BlockAttributes listAttributes(const BlockAttributes &a, const std::optional<QString> &listType, bool checked,
                               bool hasTodoState) {
    BlockAttributes r = simpleTextAttributes(a);
    r.listType = listType;
    // A missing list type compares unequal to "task", so a plain bullet keeps the default checked
    // state. "1. [x] " arrives with list type "ordered" and hasTodoState true, and is therefore
    // stored as checked.
    if (hasTodoState || listType == QStringLiteral("task"))
        r.checked = checked;
    return r;
}

// The new block keeps the old id, and the caret goes to offset 0 because the content starts right
// behind the removed marker.
CommandResult replaceTextBlock(DocumentSession &session, const TextBlockNode &block, int index, BlockType type,
                               BlockAttributes attributes, const InlineList &content) {
    auto replacement = TextBlockNode::create(block.id(), type, copyInline(content), std::move(attributes));
    session.setDocument(session.document()->replaceBlockAt(index, replacement));
    return CommandResult::changedWith(DocumentSelection::collapsed(DocumentPosition::text(block.id(), index, 0)));
}

// Only plain text survives: inline formatting is dropped, and the block's attributes are not
// passed on.
CommandResult replaceWithCodeBlock(DocumentSession &session, const TextBlockNode &block, int index,
                                   const InlineList &content) {
    // A formula reads as a blank, any other embed as U+FFFC.
    auto code = CodeBlockNode::create(block.id(), {inlinePlainText(content), QString()});
    session.setDocument(session.document()->replaceBlockAt(index, code));
    return CommandResult::changedWith(DocumentSelection::collapsed(DocumentPosition::code(block.id(), index, 0)));
}

// A divider holds no text, so what followed the marker moves into a new paragraph behind it, which
// also takes the caret. The divider keeps the block's id; for a block "b1" the paragraph's id is
// built from "b1-after".
CommandResult replaceWithDivider(DocumentSession &session, const TextBlockNode &block, int index,
                                 const InlineList &content) {
    const DocumentPtr document = session.document();
    const QString paragraphId = uniqueBlockId(*document, {}, block.id() + QStringLiteral("-after"));
    std::vector<BlockPtr> blocks = document->blocks();
    blocks[size_t(index)] = DividerBlockNode::create(block.id(), block.attributes());
    blocks.insert(blocks.begin() + index + 1,
                  TextBlockNode::paragraph(paragraphId, copyInline(content), simpleTextAttributes(block.attributes())));
    // Comment anchors and revision ranges of the blocks behind follow them.
    session.setDocument(rebuildDocument(document, std::move(blocks)));
    return CommandResult::changedWith(
        DocumentSelection::collapsed(DocumentPosition::text(paragraphId, index + 1, 0)));
}

// The anchors make the marker the whole text before the caret: "## " gives level 2, while seven
// signs or "a # " do not match.
const QRegularExpression &headingPattern() {
    static const QRegularExpression pattern(QStringLiteral("^(#{1,6}) $"));
    return pattern;
}
const QRegularExpression &orderedTodoPattern() {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+\\. \\[([ xX])\\] $"));
    return pattern;
}
const QRegularExpression &orderedPattern() {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+\\. $"));
    return pattern;
}

} // namespace

// Paragraphs accept the full set of markers, list items just a checkbox. If the command runs after
// each typed space, "- [x] " is matched in two steps: "- " makes a bullet item, then "[x] "
// matches in the list item branch.
std::optional<MarkdownShortcut> matchMarkdownShortcut(const TextBlockNode &block, const QString &prefix) {
    if (block.type() == BlockType::paragraph) {
        if (auto m = headingPattern().match(prefix); m.hasMatch())
            return MarkdownShortcut{Kind::heading, int(m.capturedLength(1))};
        if (auto m = orderedTodoPattern().match(prefix); m.hasMatch())
            return MarkdownShortcut{Kind::orderedList, 1, m.captured(1).toLower() == QLatin1String("x"), {}, true};
        if (orderedPattern().match(prefix).hasMatch())
            return MarkdownShortcut{Kind::orderedList};
        if (prefix == QLatin1String("- [ ] "))
            return MarkdownShortcut{Kind::taskList, 1, false};
        if (prefix == QLatin1String("- [x] ") || prefix == QLatin1String("- [X] "))
            return MarkdownShortcut{Kind::taskList, 1, true};
        if (prefix == QLatin1String("- ") || prefix == QLatin1String("* "))
            return MarkdownShortcut{Kind::unorderedList};
        if (prefix == QLatin1String("> "))
            return MarkdownShortcut{Kind::quote};
        if (prefix == QLatin1String("```"))
            return MarkdownShortcut{Kind::codeBlock};
        if (prefix == QLatin1String("---"))
            return MarkdownShortcut{Kind::divider};
        return std::nullopt;
    }
    // An empty list type also differs from "task", so plain bullets pass; items that are already
    // tasks do not.
    if (block.type() == BlockType::listItem && block.attributes().listType != QStringLiteral("task")) {
        const auto &listType = block.attributes().listType;
        if (prefix == QLatin1String("[ ] "))
            return MarkdownShortcut{Kind::taskList, 1, false, listType, true};
        if (prefix == QLatin1String("[x] ") || prefix == QLatin1String("[X] "))
            return MarkdownShortcut{Kind::taskList, 1, true, listType, true};
    }
    return std::nullopt;
}

// These are the last characters of the markers above; "```" and "---" complete without a trailing
// space. A new marker that ends differently needs its last character added here.
bool ApplyMarkdownShortcutCommand::isTrigger(const QString &typed) {
    return typed == QLatin1String(" ") || typed == QLatin1String("-") || typed == QLatin1String("`");
}

CommandResult ApplyMarkdownShortcutCommand::execute(DocumentSession &session) {
    const auto &selection = session.selection();
    if (!selection || !selection->isCollapsed() || !selection->extent.path.isBlockText())
        return CommandResult::unchanged();
    const int index = selection->extent.blockIndex;
    auto block = blockCast<TextBlockNode>(session.document()->blockOrNull(index));
    if (!block)
        return CommandResult::unchanged();
    const int offset = std::clamp(selection->extent.offset, 0, inlineNodesLength(block->content()));
    const auto shortcut = matchMarkdownShortcut(*block, block->plainText().left(offset));
    if (!shortcut)
        return CommandResult::unchanged();
    // The matched marker is everything before the offset, so dropping that part loses no other
    // text.
    const InlineList after = splitInline(block->content(), offset).after;
    const BlockAttributes &a = block->attributes();
    switch (shortcut->kind) {
    case Kind::heading:
        return replaceTextBlock(session, *block, index, BlockType::heading, headingAttributes(a, shortcut->level),
                                after);
    // Quoting is an attribute, so a paragraph stays a paragraph and, unlike with headings and
    // lists, its other attributes are kept in full.
    case Kind::quote: {
        BlockAttributes quoted = a;
        quoted.quoted = true;
        const BlockType type = block->type() == BlockType::quote ? BlockType::paragraph : block->type();
        return replaceTextBlock(session, *block, index, type, quoted, after);
    }
    case Kind::unorderedList:
        return replaceTextBlock(session, *block, index, BlockType::listItem,
                                listAttributes(a, std::nullopt, false, false), after);
    case Kind::orderedList:
        return replaceTextBlock(session, *block, index, BlockType::listItem,
                                listAttributes(a, QStringLiteral("ordered"), shortcut->checked, shortcut->hasTodoState),
                                after);
    // An ordered item that gets "[x] " stays ordered and gains a checked state; a bullet has no
    // list type and becomes "task".
    case Kind::taskList:
        return replaceTextBlock(
            session, *block, index, BlockType::listItem,
            listAttributes(a, shortcut->listType ? shortcut->listType : std::optional<QString>(QStringLiteral("task")),
                           shortcut->checked, shortcut->hasTodoState),
            after);
    case Kind::codeBlock:
        return replaceWithCodeBlock(session, *block, index, after);
    case Kind::divider:
        return replaceWithDivider(session, *block, index, after);
    }
    return CommandResult::unchanged();
}

} // namespace zorv::richtext
