#include "zorv_richtext/commands/block_structure_commands.h"

#include "core/text/white_space.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/block_list_edit.h"
#include "zorv_richtext/document_session.h"

#include <QRegularExpression>
#include <algorithm>
#include <functional>

namespace zorv::richtext {

namespace {

using TextChange = std::function<std::shared_ptr<const TextBlockNode>(const TextBlockNode &)>;

// Applies the change to every text block of the selection; one rebuilt document.
CommandResult changeSelectedTextBlocks(DocumentSession &session, const TextChange &change) {
    // The change function returns null to leave a block as it is; if it does so for the whole
    // range, the session is not touched. Blocks that are not text are skipped, so a selection may
    // run across tables or code.
    const auto &selection = session.selection();
    if (!selection)
        return CommandResult::unchanged();
    const DocumentPtr document = session.document();
    std::vector<BlockPtr> blocks = document->blocks();
    bool changed = false;
    const int last = std::min(selection->end().blockIndex, int(blocks.size()) - 1);
    for (int i = std::max(selection->start().blockIndex, 0); i <= last; ++i) {
        auto text = blockCast<TextBlockNode>(blocks[size_t(i)]);
        if (!text)
            continue;
        if (auto replaced = change(*text)) {
            blocks[size_t(i)] = replaced;
            changed = true;
        }
    }
    if (!changed)
        return CommandResult::unchanged();
    // Unchanged entries are still the same pointers, which lets rebuildDocument narrow the edit to
    // the stretch between the first and last replaced block.
    session.setDocument(rebuildDocument(document, std::move(blocks)));
    return CommandResult::changedWith(selection);
}

std::shared_ptr<const TextBlockNode> retyped(const TextBlockNode &block, BlockType type, BlockAttributes attributes) {
    return TextBlockNode::create(block.id(), type, block.content(), std::move(attributes));
}

int codeLineStart(const QString &text, int offset) {
    const int n = int(text.size());
    offset = std::clamp(offset, 0, n);
    // Offset 0 must return early, because lastIndexOf reads a start of -1 as the last character
    // and would search the whole text. For "ab\ncd", offset 4 finds the break at 2 and gives 3.
    if (n == 0 || offset == 0)
        return 0;
    const int breakAt = int(text.lastIndexOf(QLatin1Char('\n'), offset - 1));
    return breakAt < 0 ? 0 : breakAt + 1;
}

std::vector<int> codeLineStartsForRange(const QString &text, int start, int end) {
    const int n = int(text.size());
    if (n == 0)
        return {0};
    // A range that ends just after a line break does not take in the following line. For "a\nb\nc"
    // with range 0 to 4, the end drops to 3 and the starts are 0 and 2, leaving out the line with
    // c. A bare caret keeps its line.
    if (start != end && end > 0 && text.at(end - 1) == QLatin1Char('\n'))
        --end;
    const int first = codeLineStart(text, start);
    const int lastStart = codeLineStart(text, end);
    std::vector<int> starts{first};
    for (int i = first; i < n; ++i) {
        if (text.at(i) != QLatin1Char('\n'))
            continue;
        if (i + 1 > lastStart || i + 1 > n)
            break;
        starts.push_back(i + 1);
    }
    return starts;
}

int codeOutdentLength(const QString &text, int lineStart) {
    const int n = int(text.size());
    // The start of an empty last line equals the text size, where at() would be out of bounds.
    if (lineStart >= n)
        return 0;
    if (text.mid(lineStart, 2) == QStringLiteral("  "))
        return 2;
    if (text.at(lineStart) == QLatin1Char('\t'))
        return 1;
    return text.at(lineStart) == QLatin1Char(' ') ? 1 : 0;
}

} // namespace

CommandResult IndentCommand::execute(DocumentSession &session) {
    if (_delta == 0)
        return CommandResult::unchanged();
    // Indent stays within 0 to 8, so a block at 7 with a delta of 3 stops at 8, and one already at
    // the limit returns null. The return type is spelled out because nullptr and a shared pointer
    // cannot be deduced as one type.
    return changeSelectedTextBlocks(session, [this](const TextBlockNode &block) -> std::shared_ptr<const TextBlockNode> {
        const int old = block.attributes().indent.value_or(0);
        const int indent = std::clamp(old + _delta, 0, 8);
        if (indent == old)
            return nullptr;
        BlockAttributes a = block.attributes();
        a.indent = indent;
        return retyped(block, block.type(), a);
    });
}

CommandResult ToggleTodoCommand::execute(DocumentSession &session) {
    return changeSelectedTextBlocks(session, [](const TextBlockNode &block) {
        BlockAttributes a = block.attributes();
        if (block.type() == BlockType::listItem) {
            // A list item with no checked value starts as unchecked; otherwise the value flips.
            // Blocks flip independently, so a mixed selection stays mixed.
            a.checked = a.checked ? !*a.checked : false;
            return retyped(block, block.type(), a);
        }
        // Starting from fresh attributes means only those copied below survive the conversion to a
        // task item; a new attribute that should survive has to be added here.
        BlockAttributes item;
        item.indent = a.indent;
        item.alignment = a.alignment;
        item.quoted = a.quoted;
        item.childNote = a.childNote;
        item.anchor = a.anchor;
        item.listType = QStringLiteral("task");
        item.checked = false;
        return retyped(block, BlockType::listItem, item);
    });
}

CommandResult SetTodoCheckedCommand::execute(DocumentSession &session) {
    auto block = blockCast<TextBlockNode>(session.document()->blockOrNull(_blockIndex));
    if (!block || block->type() != BlockType::listItem)
        return CommandResult::unchanged();
    BlockAttributes a = block->attributes();
    if ((a.listType != QStringLiteral("task") && !a.checked) || a.checked == _checked)
        return CommandResult::unchanged();
    a.checked = _checked;
    session.setDocument(session.document()->replaceBlockAt(_blockIndex, retyped(*block, block->type(), a)));
    return CommandResult::changedWith();
}

QString SetCodeLanguageCommand::normalizeCodeLanguage(const QString &language) {
    const QString trimmed = detail::trimmedWhiteSpace(language);
    // Only mermaid is folded to lower case and cut to its first word, so "Mermaid x" becomes
    // "mermaid"; other names are just trimmed and keep their case.
    return detail::firstWord(trimmed).toLower() == QLatin1String("mermaid") ? QStringLiteral("mermaid") : trimmed;
}

CommandResult SetCodeLanguageCommand::execute(DocumentSession &session) {
    auto code = blockCast<CodeBlockNode>(session.document()->blockOrNull(_blockIndex));
    const QString language = normalizeCodeLanguage(_language);
    if (!code || code->language == language)
        return CommandResult::unchanged();
    session.setDocument(session.document()->replaceBlockAt(
        _blockIndex, CodeBlockNode::create(code->id(), {code->code, language}, code->attributes())));
    return CommandResult::changedWith();
}

CommandResult SetCalloutVariantCommand::execute(DocumentSession &session) {
    auto callout = blockCast<CalloutBlockNode>(session.document()->blockOrNull(_blockIndex));
    const QString variant = CalloutBlockNode::normalizeVariant(_variant);
    // Compares normalized forms, so a different spelling of the current variant is no change.
    if (!callout || callout->normalizedVariant() == variant)
        return CommandResult::unchanged();
    session.setDocument(session.document()->replaceBlockAt(_blockIndex, callout->copyWith(std::nullopt, variant)));
    return CommandResult::changedWith();
}

CommandResult IndentCodeBlockCommand::execute(DocumentSession &session) {
    const auto &selection = session.selection();
    if (!selection || selection->start().blockIndex != selection->end().blockIndex ||
        !(selection->start().path == selection->end().path) || !selection->start().path.isBlockCode())
        return CommandResult::unchanged();
    const int index = selection->start().blockIndex;
    auto code = blockCast<CodeBlockNode>(session.document()->blockOrNull(index));
    if (!code)
        return CommandResult::unchanged();
    QString text = code->code;
    const int n = int(text.size());
    const int s = std::clamp(selection->start().offset, 0, n);
    const int e = std::clamp(selection->end().offset, s, n);
    std::vector<int> starts = codeLineStartsForRange(text, s, e);
    int b = std::clamp(selection->base.offset, 0, n);
    int x = std::clamp(selection->extent.offset, 0, n);
    const int unit = int(_indentUnit.size());
    bool processed = false;
    // Goes from the last line to the first, so an edit never moves a line start still to be
    // handled.
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        const int g = *it;
        if (!_outdent) {
            text.insert(g, _indentUnit);
            // Base and extent are tracked separately to keep the selection's direction. Indenting
            // "a\nb" by two spaces with offsets 0 and 3 moves the extent to 5 and then 7, and the
            // base to 2.
            for (int *o : {&b, &x})
                if (*o >= g)
                    *o += unit;
            processed = true;
            continue;
        }
        const int f = codeOutdentLength(text, g);
        if (f == 0)
            continue;
        text.remove(g, f);
        for (int *o : {&b, &x}) {
            // Offsets inside the removed whitespace fall back to the line start, later ones move
            // by its length: with g 4 and f 2, offset 5 becomes 4 and 9 becomes 7.
            if (*o > g + f)
                *o -= f;
            else if (*o > g)
                *o = g;
        }
        processed = true;
    }
    if (!processed || text == code->code)
        return CommandResult::unchanged();
    session.setDocument(session.document()->replaceBlockAt(
        index, CodeBlockNode::create(code->id(), {text, code->language}, code->attributes())));
    return CommandResult::changedWith(DocumentSelection{selection->base.copyWith(b), selection->extent.copyWith(x)});
}

CommandResult ToggleQuoteCommand::execute(DocumentSession &session) {
    const auto &selection = session.selection();
    if (!selection)
        return CommandResult::unchanged();
    bool any = false;
    bool all = true;
    const DocumentPtr &document = session.document();
    for (int i = std::max(selection->start().blockIndex, 0);
         i <= selection->end().blockIndex && i < document->blockCount(); ++i)
        if (auto text = blockCast<TextBlockNode>(document->block(i))) {
            any = true;
            all = all && text->isQuoted();
        }
    // Quoting is removed only if all selected text blocks are quoted; a mixed selection becomes
    // fully quoted.
    const bool quote = !(any && all);
    return changeSelectedTextBlocks(session, [quote](const TextBlockNode &block) {
        BlockAttributes a = block.attributes();
        if (quote)
            a.quoted = true;
        else
            a.quoted.reset();
        // Blocks of type quote become paragraphs, so quoting is carried by the attribute alone and
        // clearing it leaves a normal paragraph.
        const BlockType type = block.type() == BlockType::quote ? BlockType::paragraph : block.type();
        return retyped(block, type, a);
    });
}

} // namespace zorv::richtext
