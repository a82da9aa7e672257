/*
 * Turns a list of inline nodes into styled spans and keeps the mapping between document offsets
 * and offsets in the displayed text. The two differ because an embed counts as one logical unit
 * but may be drawn as a longer text. inlineTextLayoutFor() walks the nodes once, building the
 * spans and the mapper's segments together; hit testing and caret placement can then convert in
 * both directions. The functions at the end reduce a document-wide selection, composition or set
 * of find matches to the local ranges of one text path.
 */
#include "widgets/inline_text_layout.h"

#include "widgets/editor_text_styles.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/rendering/text_layout_service.h"
#include "zorvline_shared/json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace zorv::richtext {

// ---- mapper ----

InlineOffsetMapper InlineOffsetMapper::identity(int length) {
    // A negative length counts as 0. An empty text gets no segment, and both conversions then
    // return 0 through their final line.
    const int n = std::max(0, length);
    std::vector<InlineOffsetSegment> segments;
    if (n > 0)
        segments.push_back({0, n, 0, n, false});
    return InlineOffsetMapper(std::move(segments), n, n);
}

// Segment ends are inclusive, so an offset on a border belongs to the earlier segment. With text
// 0-2 shown at 0-2, an embed 2-3 shown at 2-11 and text 3-5 shown at 11-13, logical 2 gives 2, 3
// gives 11 and 4 gives 12.
int InlineOffsetMapper::renderOffsetForLogicalOffset(int offset) const {
    const int clamped = std::clamp(offset, 0, _logicalLength);
    for (const InlineOffsetSegment &s : _segments) {
        if (clamped < s.logicalStart || clamped > s.logicalEnd)
            continue;
        if (!s.atomic) {
            const int delta = std::clamp(clamped - s.logicalStart, 0, s.logicalEnd - s.logicalStart);
            return std::clamp(s.renderStart + delta, s.renderStart, s.renderEnd);
        }
        return (clamped - s.logicalStart) < (s.logicalEnd - clamped) ? s.renderStart : s.renderEnd;
    }
    return clamped == _logicalLength ? _renderLength : 0;
}

// The inverse mapping. An offset inside an atomic segment goes to the nearer end, and a tie goes
// to the end side. For an embed 2-3 shown at 2-11, render 5 is 3 from the start and 6 from the end
// and gives 2; render 7 gives 3.
int InlineOffsetMapper::logicalOffsetForRenderOffset(int offset) const {
    const int clamped = std::clamp(offset, 0, _renderLength);
    for (const InlineOffsetSegment &s : _segments) {
        if (clamped < s.renderStart || clamped > s.renderEnd)
            continue;
        if (!s.atomic) {
            const int delta = std::clamp(clamped - s.renderStart, 0, s.renderEnd - s.renderStart);
            return std::clamp(s.logicalStart + delta, s.logicalStart, s.logicalEnd);
        }
        return (clamped - s.renderStart) < (s.renderEnd - clamped) ? s.logicalStart : s.logicalEnd;
    }
    return clamped == _renderLength ? _logicalLength : 0;
}

// Decides hits on embeds by geometry, since the nearest character inside an embed's text says
// little about which side was meant. A point outside the embeds' boxes falls back to the render
// offset passed in.
int InlineOffsetMapper::logicalOffsetForHit(const TextLayoutService &service, const LaidOutText &text,
                                            const QPointF &point, int renderOffset,
                                            Qt::LayoutDirection direction) const {
    for (const InlineOffsetSegment &s : _segments) {
        if (!s.atomic || s.renderStart >= s.renderEnd)
            continue;
        for (const QRectF &box : service.selectionBoxes(text, s.renderStart, s.renderEnd)) {
            // The right edge is exclusive, so a point between two touching boxes belongs to one of
            // them. One unit of slack above and below catches points just off the line.
            const bool hit = box.left() <= point.x() && point.x() < box.right() && box.top() - 1 <= point.y() &&
                             point.y() < box.bottom() + 1;
            if (!hit)
                continue;
            // Each box is split at its own centre, so an embed wrapped over two lines has a start
            // half and an end half on both. Right to left, the right half is the start.
            const double centre = box.center().x();
            if (direction == Qt::RightToLeft)
                return point.x() >= centre ? s.logicalStart : s.logicalEnd;
            return point.x() < centre ? s.logicalStart : s.logicalEnd;
        }
    }
    return logicalOffsetForRenderOffset(renderOffset);
}

// ---- content ----

InlineList plainTextInlineContent(const QString &text) {
    if (text.isEmpty())
        return {};
    return InlineList({TextRun::create(text)});
}

bool isFormulaEmbedType(const QString &embedType) { return embedType.trimmed() == u"formula"; }

namespace {

// Missing and null values give an empty text. A value that is not a string is written out as JSON,
// so the number 42 becomes "42".
QString inlineJsonText(const Json &data, const char *key) {
    if (!data.is_object() || !data.contains(key))
        return {};
    const Json &value = data.at(key);
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

bool inlineJsonHas(const Json &data, const char *key) {
    return data.is_object() && data.contains(key) && !data.at(key).is_null();
}

// The key order is the priority, and an empty value does not stop the search: with an empty
// "latex" and "x^2" in "text" the result is "x^2". The text is not trimmed, so a value of blanks
// counts as found.
QString formulaSourceOf(const InlineEmbed &embed) {
    for (const char *key : {"latex", "formula", "source", "tex", "value", "text"}) {
        const QString text = inlineJsonText(embed.data(), key);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// The style of embeds shown as plain text. A mention replaces the text colour, a formula keeps one
// that is already set, and an emoji is left exactly as the surrounding style has it.
TextStyleSpec defaultInlineEmbedStyle(const EditorTheme &theme, const InlineEmbed &embed, const TextStyleSpec &style) {
    const QString type = embed.embedType().trimmed();
    TextStyleSpec out = style;
    if (type == u"mention") {
        out.color = argbOf(theme.primary);
        out.fontWeight = 600;
        out.background = argbOf(withAlpha(theme.primaryContainer.value_or(theme.primary), 80));
    } else if (type == u"formula") {
        if (!out.color)
            out.color = argbOf(theme.onSurface);
        out.fontFamilies = QStringList{QStringLiteral("monospace")};
    } else if (type != u"emoji") {
        out.color = argbOf(theme.onSurfaceVariant.value_or(theme.onSurface));
        out.italic = true;
    }
    return out;
}

// Must count as the laid-out text does: one unit for a placeholder, UTF-16 units for text. A
// different count here would shift the mapping of all following nodes.
int inlineSpanRenderLength(const InlineSpan &span) {
    if (span.kind() == InlineSpan::Kind::placeholder)
        return 1;
    int length = int(span.textValue().size());
    for (const InlineSpan &child : span.children())
        length += inlineSpanRenderLength(child);
    return length;
}

} // namespace

// The first key that is present and not null decides, even when its text is empty: an empty
// "emoji" next to a filled "text" still shows "[emoji]".
QString emojiDisplayText(const InlineEmbed &embed) {
    for (const char *key : {"emoji", "text", "value", "shortName", "label"}) {
        if (!inlineJsonHas(embed.data(), key))
            continue;
        const QString text = inlineJsonText(embed.data(), key);
        return text.isEmpty() ? QStringLiteral("[emoji]") : text;
    }
    return QStringLiteral("[emoji]");
}

// "id" is consulted when "label" is missing or null, not when it is an empty string; an empty
// label shows "@mention".
QString mentionDisplayText(const InlineEmbed &embed) {
    QString name;
    if (inlineJsonHas(embed.data(), "label"))
        name = inlineJsonText(embed.data(), "label");
    else if (inlineJsonHas(embed.data(), "id"))
        name = inlineJsonText(embed.data(), "id");
    return name.isEmpty() ? QStringLiteral("@mention") : QStringLiteral("@") + name;
}

// Each branch returns a non-empty text, so an embed drawn this way takes up at least one render
// unit and can be hit and selected.
QString inlineEmbedDisplayText(const InlineEmbed &embed) {
    const QString type = embed.embedType().trimmed();
    if (type == u"mention")
        return mentionDisplayText(embed);
    if (type == u"image")
        return QStringLiteral("[img]");
    if (type == u"formula") {
        const QString source = formulaSourceOf(embed);
        return source.isEmpty() ? QStringLiteral("[formula]") : source;
    }
    if (type == u"emoji")
        return emojiDisplayText(embed);
    return u'[' + embed.embedType() + u']';
}

// Relies on a node being either a text run or an embed; the embed pointer is used without a check.
QString inlineDisplayText(const InlineNode &node) {
    if (const TextRun *run = node.asTextRun())
        return run->text();
    return inlineEmbedDisplayText(*node.asEmbed());
}

// ---- spans ----

namespace {
// A static inside the function is created on first use, so installing a builder does not depend on
// the order in which global objects are initialised.
InlineFormulaSpanBuilder &inlineFormulaSpanBuilder() {
    static InlineFormulaSpanBuilder builder;
    return builder;
}
} // namespace

// Hands back the previous builder, so a caller can put it back later. An empty builder switches
// formulas to the plain text form.
InlineFormulaSpanBuilder setInlineFormulaSpanBuilder(InlineFormulaSpanBuilder builder) {
    return std::exchange(inlineFormulaSpanBuilder(), std::move(builder));
}

// Tries the registered renderers first, then the formula builder, then the display text. A
// renderer that returns no span passes the embed on to the next choice. The composition style is
// merged in beforehand, so all three receive it.
InlineSpan inlineEmbedSpanFor(const EditorViewContext &view, const InlineEmbed &embed, const TextStyleSpec &style,
                              const InlineEmbedRendererRegistry *embedRenderers, bool composing,
                              const DocumentPosition &position) {
    const EditorTheme &theme = view.themeOrDefault();
    TextStyleSpec embedStyle = textStyleForAttributes(theme, style, embed.attributes());
    if (composing)
        embedStyle = compositionTextStyle(embedStyle);
    if (embedRenderers)
        if (std::optional<InlineSpan> span = embedRenderers->buildTextSpan(view, embed, embedStyle))
            return *std::move(span);
    if (isFormulaEmbedType(embed.embedType()))
        if (const InlineFormulaSpanBuilder &formula = inlineFormulaSpanBuilder())
            return formula(view, embed, embedStyle, composing, position);
    return InlineSpan::text(inlineEmbedDisplayText(embed), defaultInlineEmbedStyle(theme, embed, embedStyle));
}

std::vector<InlineSpan> inlineSpanFor(const EditorViewContext &view, const InlineNode &node,
                                      const TextStyleSpec &baseStyle,
                                      const InlineEmbedRendererRegistry *embedRenderers,
                                      const DocumentPosition &position) {
    if (const InlineEmbed *embed = node.asEmbed())
        return {inlineEmbedSpanFor(view, *embed, baseStyle, embedRenderers, false, position)};
    const TextRun &run = *node.asTextRun();
    return {InlineSpan::text(run.text(), textStyleForAttributes(view.themeOrDefault(), baseStyle, run.attributes()))};
}

// Splits a run into the parts before, inside and after the composition: "hello" with 1 to 3
// becomes "h", "el" and "lo". Empty parts add no span. An embed cannot be split, so it is marked
// as a whole and the local range is ignored.
std::vector<InlineSpan> inlineSpansForNodeWithComposition(const EditorViewContext &view, const InlineNode &node,
                                                          const TextStyleSpec &baseStyle,
                                                          const InlineEmbedRendererRegistry *embedRenderers,
                                                          const DocumentPosition &position, int localStart,
                                                          int localEnd) {
    if (const InlineEmbed *embed = node.asEmbed())
        return {inlineEmbedSpanFor(view, *embed, baseStyle, embedRenderers, true, position)};
    const TextRun &run = *node.asTextRun();
    const QString &text = run.text();
    const int length = int(text.size());
    const int start = std::clamp(localStart, 0, length);
    // The lower bound is start, so a reversed range becomes empty instead of giving a negative
    // length.
    const int end = std::clamp(localEnd, start, length);
    const TextStyleSpec style = textStyleForAttributes(view.themeOrDefault(), baseStyle, run.attributes());
    std::vector<InlineSpan> spans;
    if (start > 0)
        spans.push_back(InlineSpan::text(text.left(start), style));
    if (start < end)
        spans.push_back(InlineSpan::text(text.mid(start, end - start), compositionTextStyle(style)));
    if (end < length)
        spans.push_back(InlineSpan::text(text.mid(end), style));
    return spans;
}

// Keeps one running offset per side. "ab", a mention shown as "@Ann" and "c" give the segments 0-2
// to 0-2, 2-3 to 2-6 and 3-4 to 6-7, with total lengths 4 and 7.
InlineTextLayout inlineTextLayoutFor(const EditorViewContext &view, const InlineList &nodes,
                                     const TextStyleSpec &baseStyle, std::optional<LocalSelectionRange> composing,
                                     const InlineEmbedRendererRegistry *embedRenderers, const QString &blockId,
                                     int blockIndex, const PositionPath &path) {
    InlineTextLayout result;
    std::vector<InlineOffsetSegment> segments;
    int logical = 0;
    int render = 0;
    for (const InlinePtr &node : nodes) {
        const bool isEmbed = !node->isTextRun();
        const int logicalLength = isEmbed ? 1 : node->length();
        // Carries the logical offset at which the node starts, which is what a document position
        // counts in, not the render offset.
        const DocumentPosition position{blockId, blockIndex, path, logical};
        std::vector<InlineSpan> spans;
        bool touched = false;
        if (composing) {
            const int start = std::max(composing->start, logical);
            const int end = std::min(composing->end, logical + logicalLength);
            // A composition that merely meets the node's edge leaves an empty overlap, and the
            // node is then built as usual.
            if (start < end) {
                touched = true;
                spans = inlineSpansForNodeWithComposition(view, *node, baseStyle, embedRenderers, position,
                                                          start - logical, end - logical);
            }
        }
        if (!touched)
            spans = inlineSpanFor(view, *node, baseStyle, embedRenderers, position);
        // Measured from the spans actually built, because a renderer may answer with a placeholder
        // or with a text of another length.
        int renderLength = 0;
        for (const InlineSpan &span : spans)
            renderLength += inlineSpanRenderLength(span);
        // An empty run has no extent on either side and gets no segment.
        if (logicalLength > 0 || renderLength > 0)
            segments.push_back({logical, logical + logicalLength, render, render + renderLength, isEmbed});
        logical += logicalLength;
        render += renderLength;
        for (InlineSpan &span : spans)
            result.spans.push_back(std::move(span));
    }
    result.mapper = std::make_shared<const InlineOffsetMapper>(std::move(segments), logical, render);
    return result;
}

// Laid out with unlimited width, so the text does not wrap. A width that is not finite is reported
// as 0.
double measureInlineSpanWidth(const InlineSpan &span, Qt::LayoutDirection direction) {
    TextLayoutService service;
    const LaidOutTextPtr laidOut =
        service.layout(span, Qt::AlignLeft, direction, std::numeric_limits<double>::infinity());
    const double width = laidOut->width();
    return std::isfinite(width) ? width : 0;
}

// ---- ranges ----

std::optional<LocalSelectionRange> selectionRangeForPath(const std::optional<DocumentSelection> &selection,
                                                         int blockIndex, const PositionPath &path, int textLength) {
    if (!selection || selection->isCollapsed())
        return std::nullopt;
    // A range of several cells of this path's table is painted by the table, not per cell.
    if (path.isTableCellText()) {
        const DocumentPosition &b = selection->base;
        const DocumentPosition &e = selection->extent;
        // The sizes are tested before the second path segment is read, as a shorter path would put
        // that index out of range.
        if (b.path.isTableCellText() && e.path.isTableCellText() && b.blockId == e.blockId &&
            b.blockIndex == e.blockIndex && b.blockIndex == blockIndex && b.path != e.path &&
            !path.segments().isEmpty() && path.segments().size() > 1 && b.path.segments().size() > 1 &&
            path.segments()[1] == b.path.segments()[1])
            return std::nullopt;
    }
    const DocumentPosition &s = selection->start();
    const DocumentPosition &e = selection->end();
    // Each end stays unset when this path lies outside the selection on that side, and a missing
    // end means no range. For a selection from block 2 offset 3 to block 4 offset 1, block 2 gets
    // 3 to its length, block 3 its whole text and block 4 gets 0 to 1.
    std::optional<int> localStart;
    if (blockIndex == s.blockIndex) {
        const int c = PositionPath::compare(path, s.path);
        if (c == 0)
            localStart = s.offset;
        else if (c > 0)
            localStart = 0;
    } else if (blockIndex > s.blockIndex) {
        localStart = 0;
    }
    std::optional<int> localEnd;
    if (blockIndex == e.blockIndex) {
        const int c = PositionPath::compare(path, e.path);
        if (c == 0)
            localEnd = e.offset;
        else if (c < 0)
            localEnd = textLength;
    } else if (blockIndex < e.blockIndex) {
        localEnd = textLength;
    }
    if (!localStart || !localEnd)
        return std::nullopt;
    // Offsets beyond the text are pulled back to its end. If both ends then meet, as in an empty
    // text inside a larger selection, there is nothing to paint.
    const int a = std::clamp(*localStart, 0, std::max(0, textLength));
    const int b = std::clamp(*localEnd, 0, std::max(0, textLength));
    if (a == b)
        return std::nullopt;
    return LocalSelectionRange{std::min(a, b), std::max(a, b)};
}

// Counts a caret in the path as a touch too. The caret is matched by block id, while a range is
// matched by block index.
bool selectionTouchesPath(const std::optional<DocumentSelection> &selection, int blockIndex, const QString &blockId,
                          const PositionPath &path, int textLength) {
    if (selectionRangeForPath(selection, blockIndex, path, textLength))
        return true;
    return selection && selection->isCollapsed() && selection->extent.blockId == blockId &&
           selection->extent.path == path;
}

bool selectionTouchesBlockIndex(const std::optional<DocumentSelection> &selection, int blockIndex) {
    if (!selection)
        return false;
    const int s = selection->start().blockIndex;
    const int e = selection->end().blockIndex;
    return blockIndex == s || blockIndex == e || (blockIndex > s && blockIndex < e);
}

// The offset is clamped, so one past the end of the text puts the caret at the end.
std::optional<int> caretOffsetForPath(const std::optional<DocumentSelection> &selection, bool showCaret,
                                      const QString &blockId, const PositionPath &path, int textLength) {
    if (!showCaret || !selection || !selection->isCollapsed())
        return std::nullopt;
    if (selection->extent.blockId != blockId || selection->extent.path != path)
        return std::nullopt;
    return std::clamp(selection->extent.offset, 0, std::max(0, textLength));
}

std::optional<int> debugOffsetForPath(const std::optional<DocumentSelection> &selection, const QString &blockId,
                                      const PositionPath &path) {
    if (!selection || selection->extent.blockId != blockId || selection->extent.path != path)
        return std::nullopt;
    // Limited to 0 or 1 whatever the text holds: offset 7 gives 1.
    return std::clamp(selection->extent.offset, 0, 1);
}

// Block id, index and path must all agree. The ends are passed on unclamped; inlineTextLayoutFor()
// cuts them to each node, and a reversed range marks nothing there.
std::optional<LocalSelectionRange> localCompositionRange(const std::optional<CompositionState> &composition,
                                                         const QString &blockId, int blockIndex,
                                                         const PositionPath &path) {
    if (!composition || composition->blockId != blockId || composition->blockIndex != blockIndex ||
        composition->path != path || composition->start == composition->end)
        return std::nullopt;
    return LocalSelectionRange{composition->start, composition->end};
}

FindHighlightRangeList findRangesForPath(const FindMatchList &matches,
                                         const std::optional<FindReplaceMatch> &activeMatch, int blockIndex,
                                         const PositionPath &path, int textLength) {
    // One shared empty list serves all calls without matches. A search with matches elsewhere
    // returns a new empty list, so test for emptiness and do not compare pointers.
    static const FindHighlightRangeList empty = std::make_shared<const std::vector<FindHighlightRange>>();
    if (!matches || matches->empty())
        return empty;
    auto ranges = std::make_shared<std::vector<FindHighlightRange>>();
    const int length = std::max(0, textLength);
    for (const FindReplaceMatch &match : *matches) {
        if (match.blockIndex != blockIndex || match.path != path)
            continue;
        // Clamping keeps a match inside the given text length; a match wholly past the end stays
        // in the list as an empty range.
        ranges->push_back({std::clamp(match.start, 0, length), std::clamp(match.end, 0, length),
                           activeMatch && match == *activeMatch});
    }
    return ranges;
}

// Keeps the matches in their original order and with their block index, so the result can go
// straight into findRangesForPath().
FindMatchList matchesForBlock(const FindMatchList &matches, int blockIndex) {
    if (!matches || matches->empty())
        return emptyFindMatchList();
    auto out = std::make_shared<std::vector<FindReplaceMatch>>();
    for (const FindReplaceMatch &match : *matches)
        if (match.blockIndex == blockIndex)
            out->push_back(match);
    return out;
}

} // namespace zorv::richtext
