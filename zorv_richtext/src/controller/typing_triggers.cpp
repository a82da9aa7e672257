/*
 * Decides whether typed text should set off a Markdown shortcut or auto-linking, without changing
 * the document itself. The link decision goes from cheap to costly: first the link the text
 * already carries, then a search in the typed text, and only after an ending character a search
 * through the whole block or cell around the caret.
 */
#include "controller/typing_triggers.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/markdown_shortcuts.h"
#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/document_session.h"

#include <QRegularExpression>

namespace zorv::richtext::detail {

bool shouldApplyMarkdownShortcut(const QString &text, const TextAttributes &attributes) {
    return attributes.isEmpty() && ApplyMarkdownShortcutCommand::isTrigger(text);
}

bool hasAutoLinkCandidate(QStringView text) {
    // Static, so the pattern is compiled once. It only spots where an address may start, not where
    // it ends.
    static const QRegularExpression candidate(QStringLiteral("(?:(?:https?)://|www\\.)"),
                                              QRegularExpression::CaseInsensitiveOption);
    return candidate.match(text).hasMatch();
}

bool containsAutoLinkTrigger(QStringView text) {
    static const QList<char32_t> triggers{U' ', U'\t', U'\n', U'\r', U',', U'!', U'?', U';', U':', U')',
                                          U']', U'}', U'\uFF0C', U'\u3002', U'\uFF01', U'\uFF1F', U'\uFF1B',
                                          U'\uFF1A', U'\u3001'};
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        // A surrogate pair is joined and stepped over as one code point; an unpaired half is
        // tested as it stands.
        if (QChar::isHighSurrogate(codePoint) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (triggers.contains(codePoint))
            return true;
    }
    return false;
}

bool currentTextScopeHasAutoLinkCandidate(const DocumentSession &session) {
    const auto &selection = session.selection();
    if (!selection)
        return false;
    const DocumentPosition &start = selection->start();
    const DocumentPosition &end = selection->end();
    const DocumentPosition &extent = selection->extent;
    const RichTextDocument &document = *session.document();
    // The selection must lie within one text, and the index is checked before block() is called
    // with it.
    if (start.blockIndex != end.blockIndex || !(start.path == end.path) || extent.blockIndex < 0 ||
        extent.blockIndex >= document.blockCount())
        return false;
    if (extent.path.isBlockText()) {
        auto text = blockCast<TextBlockNode>(document.block(extent.blockIndex));
        return text && hasAutoLinkCandidate(text->plainText());
    }
    if (extent.path.isTableCellText()) {
        auto cell = tableCellTextBlockForPosition(document, extent);
        return cell && hasAutoLinkCandidate(cell->plainText());
    }
    return false;
}

bool shouldApplyAutoLinkUrls(const QString &text, const TextAttributes &attributes, const DocumentSession &session) {
    if (attributes.url && !attributes.url->isEmpty())
        return false;
    if (hasAutoLinkCandidate(text))
        return true;
    return containsAutoLinkTrigger(text) && currentTextScopeHasAutoLinkCandidate(session);
}

} // namespace zorv::richtext::detail
