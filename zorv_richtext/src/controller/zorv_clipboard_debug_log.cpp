/*
 * Formats optional strings, selections and block lists as compact one-line text for log output.
 * Block ids, block text and plain strings go through one shared preview step that makes line
 * breaks visible, collapses blanks and limits the length. A missing value is written as a null
 * marker, so it can be told apart from an empty string. The functions keep no state and only read
 * what they are given.
 */
#include "zorv_richtext/controller/zorv_clipboard_debug_log.h"

#include "zorv_richtext/commands/text_edit_commands.h"

#include "core/text/white_space.h"

namespace zorv::richtext {

namespace {

QString debugOptionalValue(const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); }

QString debugPositionText(const DocumentPosition &position) {
    return QString::number(position.blockIndex) + u'/' + position.blockId + u'/' + position.path.toString() + u'@' +
           QString::number(position.offset);
}

QString tableRangeText(const std::optional<TableCellRange> &range) {
    if (!range)
        return QStringLiteral("null");
    return QStringLiteral("{blockId:%1,blockIndex:%2,startRow:%3,endRow:%4,startColumn:%5,endColumn:%6}")
        .arg(range->blockId)
        .arg(range->blockIndex)
        .arg(range->startRow)
        .arg(range->endRow)
        .arg(range->startColumn)
        .arg(range->endColumn);
}

QString blockSummary(const BlockNode &block) {
    const BlockAttributes &a = block.attributes();
    const QString text = block.plainText();
    // textLength is the full size of the plain text, while the text after it may be shortened, so
    // the two can differ. The checked value has three states: true, false, and null when the
    // attribute is not set.
    return QStringLiteral("{id:") + ZorvClipboardDebugLog::preview(block.id()) + QStringLiteral(",type:") +
           name(block.type()) + QStringLiteral(",listType:") + debugOptionalValue(a.listType) +
           QStringLiteral(",checked:") +
           (a.checked ? (*a.checked ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null")) +
           QStringLiteral(",indent:") + (a.indent ? QString::number(*a.indent) : QStringLiteral("null")) +
           QStringLiteral(",textLength:") + QString::number(text.size()) + QStringLiteral(",text:") +
           ZorvClipboardDebugLog::preview(text) + u'}';
}

} // namespace

QString ZorvClipboardDebugLog::text(const std::optional<QString> &value) {
    if (!value)
        return QStringLiteral("<null>");
    return QStringLiteral("length:") + QString::number(value->size()) + QStringLiteral(",preview:\"") +
           preview(*value) + u'"';
}

QString ZorvClipboardDebugLog::preview(const QString &value) {
    QString text = value;
    // CRLF has to go first: replacing the lone CR first would turn one line break into two. The
    // last step writes a backslash and the letter n, which keeps the log entry on one line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QLatin1String("\n"), QLatin1String("\\n"));
    QString collapsed;
    collapsed.reserve(text.size());
    // A run of spaces and tabs becomes one space. Line breaks are ordinary visible characters by
    // now, so they end a run and are not trimmed away.
    bool inBlanks = false;
    for (QChar c : text) {
        if (c == u' ' || c == u'\t') {
            if (!inBlanks)
                collapsed += u' ';
            inBlanks = true;
        } else {
            collapsed += c;
            inBlanks = false;
        }
    }
    collapsed = detail::trimmedWhiteSpace(collapsed);
    // The limit applies to the collapsed text, so a long run of blanks does not use it up. A cut
    // result has 241 units, the ellipsis included.
    if (collapsed.size() > 240)
        return collapsed.left(240) + QChar(0x2026);
    return collapsed;
}

QString ZorvClipboardDebugLog::selection(const std::optional<DocumentSelection> &selection) {
    if (!selection)
        return QStringLiteral("<null>");
    return QStringLiteral("collapsed:") + (selection->isCollapsed() ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(",start:") + debugPositionText(selection->start()) + QStringLiteral(",end:") +
           debugPositionText(selection->end()) + QStringLiteral(",tableRange:") +
           tableRangeText(TableCellRange::fromSelection(*selection));
}

QString ZorvClipboardDebugLog::blocks(const std::vector<BlockPtr> &blocks) {
    if (blocks.empty())
        return QStringLiteral("[]");
    QStringList parts;
    // At most 20 blocks are written out. A list of 23 ends with a note that 3 more blocks follow.
    const size_t shown = std::min<size_t>(blocks.size(), 20);
    for (size_t i = 0; i < shown; ++i)
        parts << blockSummary(*blocks[i]);
    QString result = u'[' + parts.join(u',');
    if (blocks.size() > shown)
        result += QStringLiteral(",\u2026+") + QString::number(blocks.size() - shown) + QStringLiteral(" blocks");
    return result + u']';
}

} // namespace zorv::richtext
