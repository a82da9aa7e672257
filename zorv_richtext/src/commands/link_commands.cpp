/*
 * Sets or removes links on a selection and turns typed web addresses into links. Automatic linking
 * runs a regular expression over the plain text, trims and checks each hit, then puts the url on
 * the matching range of the inline content. Both commands work within a single block or table cell
 * and write the changed block back through the session. Linking touches attributes and not text,
 * so the offsets of the selection hold afterwards.
 */
#include "zorv_richtext/commands/link_commands.h"

#include "core/text/white_space.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/inline_editing.h"
#include "zorv_richtext/commands/markdown_shortcuts.h"
#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/commands/text_edit_commands.h"
#include "zorv_richtext/document_session.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace zorv::richtext {

namespace {

// A URL ends at any Unicode white space (an ideographic or no-break space as well), so
// that a link never swallows the text after it.
const QRegularExpression &autoLinkUrlRegex() {
    // Built once, on first use. Round brackets are not among the excluded characters, so a match
    // can run into a closing bracket of the sentence around it; trimAutoLinkEnd sorts that out.
    static const QRegularExpression regex(QStringLiteral(R"((?:(?:https?)://|www\.)[^)") +
                                              detail::whiteSpaceClassBody() + QStringLiteral(R"(<>"'\[\]{}]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return regex;
}

bool sameBlockAndPath(const DocumentSelection &selection) {
    // Offsets can only be read as one range when both ends lie in the same text, which takes an
    // equal block index and an equal path.
    return selection.start().blockIndex == selection.end().blockIndex && selection.start().path == selection.end().path;
}

bool rangeHasLinkedRun(const InlineList &content, int start, int end) {
    int s = 0;
    for (const InlinePtr &node : content) {
        const int e = s + node->length();
        // An empty url counts as no link, and a single linked character in the range is enough for
        // true.
        if (start < e && s < end && node->isTextRun() && node->attributes().url && !node->attributes().url->isEmpty())
            return true;
        s = e;
    }
    return false;
}

} // namespace

int trimAutoLinkEnd(const QString &text, int start, int end) {
    static const QString punctuation = QStringLiteral(".,!?;:，。！？；：、");
    while (start < end && punctuation.contains(text.at(end - 1)))
        --end;
    // A closing bracket goes only while the range has more of them than opening ones. A match
    // ending in "x(y)" keeps its bracket at 1 against 1, while one ending in "x)" loses it at 1
    // against 0. The count is taken anew after each step because the range has shrunk.
    while (start < end && text.at(end - 1) == QLatin1Char(')')) {
        const QStringView range = QStringView(text).mid(start, end - start);
        if (range.count(QLatin1Char(')')) <= range.count(QLatin1Char('(')))
            break;
        --end;
    }
    return end;
}

bool isSupportedAutoLinkUrl(const QString &url) {
    const QUrl parsed(url, QUrl::StrictMode);
    // A host is required, so a bare scheme fails, as does a host that ends in a dot.
    if (!parsed.isValid() || parsed.host().isEmpty() || parsed.host().endsWith(QLatin1Char('.')))
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

std::vector<AutoLinkMatch> autoLinkMatches(const QString &text, int start, int end) {
    std::vector<AutoLinkMatch> matches;
    // Only the given part is searched, so an address that crosses end is matched up to end.
    const QString part = text.mid(start, end - start);
    auto it = autoLinkUrlRegex().globalMatch(part);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Captured positions are relative to the part. With start 10, a capture at 4 lies at 14 in
        // the whole text.
        const int matchStart = start + int(match.capturedStart());
        const int matchEnd = trimAutoLinkEnd(text, matchStart, start + int(match.capturedEnd()));
        if (matchEnd <= matchStart)
            continue;
        QString url = text.mid(matchStart, matchEnd - matchStart);
        // Without a scheme the address would have no host and fail the check below. The prefix
        // exists only in the url, so the match's length has to come from start and end, not from
        // the url.
        if (url.toLower().startsWith(QStringLiteral("www.")))
            url = QStringLiteral("https://") + url;
        if (isSupportedAutoLinkUrl(url))
            matches.push_back({matchStart, matchEnd, url});
    }
    return matches;
}

std::optional<InlineList> autoLinkContent(const InlineList &content, int start, int end) {
    // Offsets in this string are used as offsets in the content, which holds as long as each node
    // adds as many characters here as its length.
    const QString text = inlinePlainText(content);
    start = std::clamp(start, 0, int(text.size()));
    end = std::clamp(end, start, int(text.size()));
    InlineList nodes = content;
    bool changed = false;
    for (const AutoLinkMatch &match : autoLinkMatches(text, start, end)) {
        // A match that is linked even in part is skipped whole, so an existing link is not
        // overwritten.
        if (rangeHasLinkedRun(nodes, match.start, match.end))
            continue;
        // The matches were found in the text before the loop and stay valid, since setting a url
        // moves no characters.
        nodes = withUrl(nodes, match.start, match.end, match.url);
        changed = true;
    }
    // An empty result tells the caller to leave the document alone, sparing it a comparison of the
    // two lists.
    if (!changed)
        return std::nullopt;
    return nodes;
}

CommandResult SetLinkCommand::execute(DocumentSession &session) {
    // A selection given to the command takes precedence over the session's.
    const std::optional<DocumentSelection> selection = _selection ? _selection : session.selection();
    if (!selection || !sameBlockAndPath(*selection))
        return CommandResult::unchanged();
    const DocumentPosition &start = selection->start();
    const DocumentPosition &end = selection->end();
    BlockPtr block = session.document()->blockOrNull(start.blockIndex);
    if (start.path.isTableCellText() && block && block->as<TableBlockNode>()) {
        const auto row = start.path.tableRowIndex();
        const auto column = start.path.tableColumnIndex();
        if (!row || !column)
            return CommandResult::unchanged();
        return setTableCellLinkRange(session, start.blockIndex, *row, *column, start.offset, end.offset, _url);
    }
    auto text = blockCast<TextBlockNode>(block);
    if (!text)
        return CommandResult::unchanged();
    session.setDocument(session.document()->replaceBlockAt(
        start.blockIndex, text->withContent(withUrl(text->content(), start.offset, end.offset, _url))));
    return CommandResult::changedWith(selection);
}

CommandResult AutoLinkUrlsCommand::execute(DocumentSession &session) {
    const auto &selection = session.selection();
    if (!selection || !sameBlockAndPath(*selection))
        return CommandResult::unchanged();
    const DocumentPosition &start = selection->start();
    // A mere caret stands for the whole cell or block, while a real selection limits the search to
    // its range.
    const bool whole = selection->isCollapsed();
    BlockPtr block = session.document()->blockOrNull(start.blockIndex);
    if (start.path.isTableCellText() && block && block->as<TableBlockNode>()) {
        const auto row = start.path.tableRowIndex();
        const auto column = start.path.tableColumnIndex();
        if (!row || !column)
            return CommandResult::unchanged();
        auto target = tableCellTarget(session, start.blockIndex, *row, *column);
        if (!target)
            return CommandResult::unchanged();
        const auto &text = *target->textBlock;
        auto linked = autoLinkContent(text.content(), whole ? 0 : start.offset,
                                      whole ? target->textLength() : selection->end().offset);
        if (!linked)
            return CommandResult::unchanged();
        return replaceCellTextBlock(session, start.blockIndex, *target->table, *row, *column, *target->cell,
                                    text.withContent(*linked), selection);
    }
    auto text = blockCast<TextBlockNode>(block);
    if (!text || !start.path.isBlockText())
        return CommandResult::unchanged();
    auto linked = autoLinkContent(text->content(), whole ? 0 : start.offset,
                                  whole ? inlineNodesLength(text->content()) : selection->end().offset);
    if (!linked)
        return CommandResult::unchanged();
    session.setDocument(session.document()->replaceBlockAt(
        start.blockIndex, text->withContent(*linked)));
    return CommandResult::changedWith(selection);
}

bool AutoLinkUrlsCommand::canMergeWith(const EditorCommand &previous) const {
    // Merging is allowed only onto a text insertion or a markdown shortcut, the edits that can
    // complete an address; after other commands the linking stays a step of its own.
    return dynamic_cast<const InsertTextCommand *>(&previous) != nullptr ||
           dynamic_cast<const ApplyMarkdownShortcutCommand *>(&previous) != nullptr;
}

} // namespace zorv::richtext
