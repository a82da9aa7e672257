/*
 * Turns a tree of styled spans into a laid-out text and answers questions about it: where a caret
 * or selection sits, which offset lies under a point, what a vertical move or a word range gives.
 * The service flattens the spans, has the text laid out whole or in pieces, then assembles line
 * counts and size; the latest result stays in a one-entry cache that later calls compare with and
 * build on. Each query finds a line by its index, which leads to a piece, then to a line of that
 * piece's Qt layout. Qt knows only the layout's own offsets and y, so a text offset has the
 * piece's shift taken off on the way in, and results get shift and dy added on the way out.
 */
#include "zorv_richtext/rendering/text_layout_service.h"

#include "rendering/text_layout_objects.h"
#include "rendering/text_layout_pieces.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorv::richtext {

namespace detail {

QSizeF PlaceholderObjectHandler::intrinsicSize(QTextDocument *, int, const QTextFormat &format) {
    return {format.doubleProperty(kPlaceholderWidthProperty), format.doubleProperty(kPlaceholderHeightProperty)};
}

// Splits the placeholder's height around the baseline. With height 20 in a font of ascent 12 and
// descent 4, middle gives ascent 10 + 4 = 14 and descent 6, top gives 12 and 8, bottom gives 16
// and 4. The font is the one set on the placeholder's own format.
void SingleBlockLayout::resizeInlineObject(QTextInlineObject item, int, const QTextFormat &format) {
    const double width = format.doubleProperty(kPlaceholderWidthProperty);
    const double height = format.doubleProperty(kPlaceholderHeightProperty);
    const QFontMetricsF metrics(format.toCharFormat().font());
    double ascent = height;
    switch (PlaceholderAlignment(format.intProperty(kPlaceholderAlignmentProperty))) {
    case PlaceholderAlignment::middle:
        ascent = height / 2 + (metrics.ascent() - metrics.descent()) / 2;
        break;
    case PlaceholderAlignment::top:
        ascent = metrics.ascent();
        break;
    case PlaceholderAlignment::bottom:
        ascent = height - metrics.descent();
        break;
    case PlaceholderAlignment::belowBaseline:
        ascent = 0;
        break;
    case PlaceholderAlignment::baseline:
    case PlaceholderAlignment::aboveBaseline:
        ascent = height;
        break;
    }
    // A small placeholder can ask for more than it has: height 10 at top in a font of ascent 12 is
    // cut to 10, which leaves descent 0. The inner max keeps the upper bound from falling below
    // the lower one, which std::clamp requires, when the height is negative.
    ascent = std::clamp(ascent, 0.0, std::max(height, 0.0));
    item.setWidth(width);
    item.setAscent(ascent);
    item.setDescent(std::max(0.0, height - ascent));
}

} // namespace detail

// ---- styled text ----

TextStyleSpec TextStyleSpec::inheritFrom(const TextStyleSpec &parent) const {
    // Starts from this style and fills only what is unset, so a value set here wins over the
    // parent's. An empty family list counts as unset; the other fields are tested for having a
    // value, so an italic explicitly set to false is kept.
    TextStyleSpec s = *this;
    if (!s.fontSize)
        s.fontSize = parent.fontSize;
    if (s.fontFamilies.isEmpty())
        s.fontFamilies = parent.fontFamilies;
    if (!s.fontWeight)
        s.fontWeight = parent.fontWeight;
    if (!s.italic)
        s.italic = parent.italic;
    if (!s.underline)
        s.underline = parent.underline;
    if (!s.lineThrough)
        s.lineThrough = parent.lineThrough;
    if (!s.color)
        s.color = parent.color;
    if (!s.background)
        s.background = parent.background;
    if (!s.height)
        s.height = parent.height;
    if (!s.decorationColor)
        s.decorationColor = parent.decorationColor;
    if (!s.decorationStyle)
        s.decorationStyle = parent.decorationStyle;
    if (!s.decorationThickness)
        s.decorationThickness = parent.decorationThickness;
    return s;
}

InlineSpan InlineSpan::text(QString text, std::optional<TextStyleSpec> style, std::vector<InlineSpan> children) {
    auto data = std::make_shared<Data>();
    data->kind = Kind::text;
    data->text = std::move(text);
    data->style = std::move(style);
    data->children = std::move(children);
    InlineSpan span;
    span._d = std::move(data);
    return span;
}

InlineSpan InlineSpan::placeholder(PlaceholderAlignment alignment, std::optional<TextStyleSpec> style) {
    auto data = std::make_shared<Data>();
    data->kind = Kind::placeholder;
    data->alignment = alignment;
    data->style = std::move(style);
    InlineSpan span;
    span._d = std::move(data);
    return span;
}

InlineSpan InlineSpan::measuredWidget(PlaceholderSize size, PlaceholderAlignment alignment,
                                      std::optional<TextStyleSpec> style) {
    // Copies the data of an ordinary placeholder, so the two kinds differ only in the measured
    // size, which estimatedPlaceholderSize() returns ahead of its own estimate.
    auto data = std::make_shared<Data>(placeholder(alignment, std::move(style)).data());
    data->measuredSize = size;
    InlineSpan span;
    span._d = std::move(data);
    return span;
}

void InlineSpan::setView(std::shared_ptr<const InlinePlaceholderView> view) {
    // The change is made on a fresh copy that then replaces the old data, so another holder of the
    // old block does not see the new view.
    auto data = std::make_shared<Data>(this->data());
    data->view.view = std::move(view);
    _d = std::move(data);
}

// A span's own text comes before that of its children, depth first. A placeholder counts as
// exactly one unit and its children are not visited.
QString InlineSpan::plainText() const {
    const Data &d = data();
    if (d.kind == Kind::placeholder)
        return QString(QChar(QChar::ObjectReplacementCharacter));
    QString text = d.text;
    for (const InlineSpan &child : d.children)
        text += child.plainText();
    return text;
}

// ---- laid-out text ----

namespace {

constexpr double kLayoutDefaultFontSize = 14;
// With layout left for later: pieces' worth laid out at once after an edit, and by layOutMore.
constexpr int kLayoutSyncPieces = 3;
// Both counts are multiplied by the piece length to give a budget in text units.
constexpr int kLayoutMorePieces = 8;

} // namespace

LaidOutText::LaidOutText() = default;

LaidOutText::~LaidOutText() = default;

int LaidOutText::textLength() const { return int(_plainText.size()); }

int LaidOutText::pieceCount() const { return int(_parts->pieces.size()); }

int LaidOutText::freshPieceCount() const { return _parts->freshPieces; }

int LaidOutText::freshLineCount() const { return _parts->freshLines; }

// A bridge means that the lines after it are still shown as they were before an edit, so one
// bridge is enough to make the text incomplete.
bool LaidOutText::isComplete() const {
    return std::none_of(_parts->pieces.begin(), _parts->pieces.end(),
                        [](const detail::LayoutPiece &piece) { return piece.bridge; });
}

namespace {

// One line of a laid-out text with the offsets and y of the piece that shows it.
struct LayoutLineRef {
    // A QTextLine is only a handle into its QTextLayout, so a reference must not outlive the
    // laid-out text it came from.
    QTextLine line;
    int shift = 0;
    double dy = 0;
};

LayoutLineRef layoutLineRef(const LaidOutText::Parts &parts, int index) {
    const std::vector<int> &firsts = parts.pieceFirstLine;
    // Finds the first piece that starts after the line and steps back one. With first lines {0, 4,
    // 9} and index 5, upper_bound stops at the 9, so p is 1 and the line is the second one that
    // piece shows. The index must be a valid line index: a negative one would step before the
    // first piece.
    const size_t p = size_t(std::upper_bound(firsts.begin(), firsts.end(), index) - firsts.begin()) - 1;
    const detail::LayoutPiece &piece = parts.pieces[p];
    return {piece.layout->layout->lineAt(piece.firstLine + index - firsts[p]), piece.shift, piece.dy};
}

// The offset at x on the line. Qt may answer with the cursor position before the line,
// which the first line of a layout cannot give: for that line the layout of the piece
// before answers, where it holds the same line after its own.
int layoutLineOffsetAtX(const LaidOutText::Parts &parts, int index, double x) {
    const std::vector<int> &firsts = parts.pieceFirstLine;
    const size_t p = size_t(std::upper_bound(firsts.begin(), firsts.end(), index) - firsts.begin()) - 1;
    const detail::LayoutPiece &piece = parts.pieces[p];
    const int local = piece.firstLine + index - firsts[p];
    const QTextLine line = piece.layout->layout->lineAt(local);
    // Only the layout's very first line has this problem; a piece that starts at a later line of
    // its layout has the earlier lines in the same layout.
    if (local == 0 && p > 0) {
        const detail::LayoutPiece &before = parts.pieces[p - 1];
        if (before.endLine < int(before.layout->metrics.size())) {
            const TextLineMetrics &same = before.layout->metrics[size_t(before.endLine)];
            // The layouts count from different starts, so the lines are compared in text offsets:
            // a line at 500 with shift 0 and one at 0 with shift 500 are the same if their lengths
            // agree too. If they differ, the line before was broken elsewhere and its answer would
            // not fit. The result takes the shift of the piece that answered.
            if (same.start + before.shift == line.textStart() + piece.shift && same.length == line.textLength())
                return before.layout->layout->lineAt(before.endLine).xToCursor(x, QTextLine::CursorBetweenCharacters) +
                       before.shift;
        }
    }
    return line.xToCursor(x, QTextLine::CursorBetweenCharacters) + piece.shift;
}

double layoutLineTop(const TextLineMetrics &m) { return m.baseline - m.ascent; }
double layoutLineBottom(const TextLineMetrics &m) { return m.baseline + m.descent; }

// The metrics of line `local` of a piece, in the text's offsets and y.
TextLineMetrics layoutPieceLine(const detail::LayoutPiece &piece, int local) {
    // Works on a copy, since the stored metrics belong to a layout that other pieces and later
    // texts may share. Only start and baseline depend on the place in the text; widths and heights
    // carry over as they are.
    TextLineMetrics m = piece.layout->metrics[size_t(local)];
    m.start += piece.shift;
    m.baseline += piece.dy;
    return m;
}

TextLineMetrics layoutLineMetrics(const LaidOutText::Parts &parts, int index) {
    const std::vector<int> &firsts = parts.pieceFirstLine;
    const size_t p = size_t(std::upper_bound(firsts.begin(), firsts.end(), index) - firsts.begin()) - 1;
    const detail::LayoutPiece &piece = parts.pieces[p];
    return layoutPieceLine(piece, piece.firstLine + index - firsts[p]);
}

// The index in lines() of the first line for which `before` fails; it must hold for a
// first stretch of the lines and fail for the rest.
template <typename Before>
int layoutFirstLineNotBefore(const LaidOutText::Parts &parts, int lineCount, Before &&before) {
    // Tests just the last line of each piece: if `before` holds there, it holds for the whole
    // piece. This needs every piece to show at least one line, and the lines to be in the order
    // that `before` tests.
    const auto piece = std::partition_point(parts.pieces.begin(), parts.pieces.end(),
                                            [&](const detail::LayoutPiece &p) {
                                                return before(layoutPieceLine(p, p.endLine - 1));
                                            });
    if (piece == parts.pieces.end())
        return lineCount;
    int low = piece->firstLine;
    int high = piece->endLine - 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (before(layoutPieceLine(*piece, middle)))
            low = middle + 1;
        else
            high = middle;
    }
    return parts.pieceFirstLine[size_t(piece - parts.pieces.begin())] + low - piece->firstLine;
}

// The first line that ends after the offset.
int layoutFirstLineEndingAfter(const LaidOutText::Parts &parts, int lineCount, int offset) {
    return layoutFirstLineNotBefore(parts, lineCount,
                                    [offset](const TextLineMetrics &m) { return m.start + m.length <= offset; });
}

// The first line that reaches down to y.
int layoutFirstLineReaching(const LaidOutText::Parts &parts, int lineCount, double y) {
    // A line whose bottom is exactly at y still counts as reaching it.
    return layoutFirstLineNotBefore(parts, lineCount,
                                    [y](const TextLineMetrics &m) { return layoutLineTop(m) + m.height < y; });
}

bool layoutAlignsLeading(Qt::Alignment alignment, Qt::LayoutDirection direction) {
    return (alignment & Qt::AlignHorizontal_Mask) == 0 || alignment.testFlag(Qt::AlignLeft) ||
           (alignment.testFlag(Qt::AlignLeading) && direction != Qt::RightToLeft);
}

// The pieces laid out anew, not taken from the earlier ones, and the lines of their layouts.
void layoutCountFresh(LaidOutText::Parts &parts, const std::vector<detail::LayoutPiece> &earlier) {
    // The addresses serve only as identities: a piece is taken over if it points to the same
    // layout object as one of the earlier pieces, even if its shift or dy has changed.
    std::vector<const detail::PieceLayout *> known;
    known.reserve(earlier.size());
    for (const detail::LayoutPiece &piece : earlier)
        known.push_back(piece.layout.get());
    std::sort(known.begin(), known.end());
    parts.freshPieces = 0;
    parts.freshLines = 0;
    const detail::PieceLayout *counted = nullptr;
    for (const detail::LayoutPiece &piece : parts.pieces) {
        if (std::binary_search(known.begin(), known.end(), piece.layout.get()))
            continue;
        ++parts.freshPieces;
        // Neighbouring pieces can show different lines of one layout. Each counts as a fresh
        // piece, but the layout's lines are added once.
        if (piece.layout.get() != counted) {
            // Not the empty line Qt adds after a line break that ends the laid-out stretch.
            const std::vector<TextLineMetrics> &metrics = piece.layout->metrics;
            // If 11 units ending in a line break are laid out, Qt's extra line starts at 11, which
            // is not below the length, and is dropped from the count. At least one line remains,
            // so an empty text counts one.
            int lines = int(metrics.size());
            while (lines > 1 && metrics[size_t(lines - 1)].start >= piece.layout->length)
                --lines;
            parts.freshLines += lines;
        }
        counted = piece.layout.get();
    }
}

// Whether pieces laid out at the earlier parameters hold at these: the same parameters, or
// left-aligned lines none of which wraps, at any width that holds the widest (text in lines,
// like code, whose frame grows as its longest line does).
bool layoutKeepsPiecesAt(const LaidOutText::Parts &earlier, const detail::PieceParams &params) {
    if (earlier.params == params)
        return true;
    // Taking over the new width first makes the comparison below ignore the width and nothing
    // else.
    detail::PieceParams same = earlier.params;
    same.lineWidth = params.lineWidth;
    if (!(same == params) || params.direction != Qt::LeftToRight ||
        !layoutAlignsLeading(params.alignment, params.direction))
        return false;
    const QString &plain = earlier.text.plain;
    for (const detail::LayoutPiece &piece : earlier.pieces) {
        // Lines after a bridge are not final, so they cannot be carried over to another width.
        if (piece.bridge)
            return false;
        for (int i = piece.firstLine; i < piece.endLine; ++i) {
            // A line wider than the new width would have to wrap, and one that ends neither at a
            // line separator nor at the end of the text was wrapped already and could take in
            // more. So with the widest line at 300, pieces made at width 400 hold at 350 but not
            // at 290.
            const TextLineMetrics &m = piece.layout->metrics[size_t(i)];
            const int end = piece.shift + m.start + m.length;
            if (m.width > params.lineWidth || (end < plain.size() && plain[end - 1] != QChar(QChar::LineSeparator)))
                return false;
        }
    }
    return true;
}

} // namespace

const std::vector<TextLineMetrics> &LaidOutText::lines() const {
    // The full list is built on the first call and kept, at a cost that grows with the number of
    // lines. Queries that can do without it search the pieces instead.
    if (!_lines) {
        std::vector<TextLineMetrics> lines;
        lines.reserve(size_t(_lineCount));
        for (const detail::LayoutPiece &piece : _parts->pieces)
            for (int i = piece.firstLine; i < piece.endLine; ++i)
                lines.push_back(layoutPieceLine(piece, i));
        _lines = std::move(lines);
    }
    return *_lines;
}

void LaidOutText::draw(QPainter *painter, const QPointF &origin, const QRectF &clip) const {
    const Parts &parts = *_parts;
    if (_lineCount == 0)
        return;
    // Without a clip, a single piece whose layout starts at the first line and is not moved can be
    // handed to Qt as a whole. An invalid clip, such as a default QRectF, means that every line is
    // drawn.
    if (!clip.isValid() && parts.pieces.size() == 1 && parts.pieces[0].firstLine == 0 && parts.pieces[0].dy == 0) {
        parts.pieces[0].layout->layout->draw(painter, origin);
        return;
    }
    int first = 0;
    int end = _lineCount;
    if (clip.isValid()) {
        // A line's glyphs may reach past its box: one line's height of room on both sides.
        const double top = clip.top() - origin.y();
        const double bottom = clip.bottom() - origin.y();
        first = layoutFirstLineReaching(parts, _lineCount, top);
        // The search finds the first line whose box reaches the clip; this steps back over lines
        // that reach it only with the extra room. A line at top 80 with height 20 is still drawn
        // for a clip top of 110, as 80 + 2 * 20 = 120.
        while (first > 0) {
            const TextLineMetrics m = layoutLineMetrics(parts, first - 1);
            if (layoutLineTop(m) + 2 * m.height < top)
                break;
            --first;
        }
        end = first;
        // The same room below: a line at top 130 with height 20 is still drawn for a clip bottom
        // of 115, since 130 - 20 = 110 is not past it.
        while (end < _lineCount) {
            const TextLineMetrics m = layoutLineMetrics(parts, end);
            if (layoutLineTop(m) - m.height > bottom)
                break;
            ++end;
        }
    }
    for (int i = first; i < end; ++i) {
        const LayoutLineRef ref = layoutLineRef(parts, i);
        // Qt adds the line's own y while drawing, so only the origin and the piece's dy are
        // passed.
        ref.line.draw(painter, origin + QPointF(0, ref.dy));
    }
}

namespace {

// The line that holds the offset, as Qt finds it; the first or last one outside the text.
int layoutLineForOffset(const LaidOutText::Parts &parts, const LaidOutText &text, int offset) {
    const int count = text.lineCount();
    // The caret methods take -1 as a sign that there is no line to ask.
    if (count == 0)
        return -1;
    // The end of the text lies in no line's half-open range, so the search below would not find
    // it; the caret there belongs to the last line.
    if (offset == text.textLength())
        return count - 1;
    const int found = layoutFirstLineEndingAfter(parts, count, offset);
    if (found < count)
        return found;
    return offset <= 0 ? 0 : count - 1;
}

double layoutDistanceToLine(const TextLineMetrics &m, double y) {
    if (y < layoutLineTop(m))
        return layoutLineTop(m) - y;
    if (y > layoutLineBottom(m))
        return y - layoutLineBottom(m);
    return 0;
}

// Scans from the top and returns on the first hit, so a y on the border of two boxes goes to the
// upper line. In a gap the nearest line wins, and the upper one on a tie: for boxes 0–20 and
// 30–50, y 25 is 5 away from both and gives the first. Without lines it returns 0, which is no
// valid index, so the caller has to check first.
int layoutLineForY(const LaidOutText &text, double y) {
    const auto &lines = text.lines();
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < int(lines.size()); ++i) {
        const double distance = layoutDistanceToLine(lines[size_t(i)], y);
        if (distance == 0)
            return i;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The line's offsets without a trailing line break.
TextOffsetRange layoutLineBoundary(const LaidOutText::Parts &parts, const LaidOutText &text, int lineIndex) {
    const TextLineMetrics m = layoutLineMetrics(parts, lineIndex);
    int end = m.start + m.length;
    // For a first line of two letters and a separator, start 0 and length 3 give {0, 2}, so the
    // caret can stand before the break but not after it, which would be on the next line. The
    // start check leaves an empty line alone.
    if (end > m.start && end <= text.textLength() && text.plainText()[end - 1] == QChar(QChar::LineSeparator))
        --end;
    return {m.start, end};
}

} // namespace

// ---- the service ----

PlaceholderSize TextLayoutService::estimatedPlaceholderSize(const InlineSpan &placeholder) {
    if (placeholder.measuredSize())
        return *placeholder.measuredSize();
    // Only the placeholder's own style is looked at, not what it would inherit. Font size 20 gives
    // 20 by 24; without a size, 14 by 16.8.
    const double fontSize =
        placeholder.style() && placeholder.style()->fontSize ? *placeholder.style()->fontSize : kLayoutDefaultFontSize;
    return {fontSize, fontSize * 1.2};
}

double TextLayoutService::lineBoxHeight(double fontSize, double heightFactor) {
    // Qt's text engine measures in 64ths of a unit, so the height is rounded to what it can hold:
    // 14 * 1.4 = 19.6 is 1254.4 of them and becomes 1254 / 64 = 19.59375.
    return std::round(fontSize * heightFactor * 64) / 64;
}

void TextLayoutService::forget() { _cache.reset(); }

void TextLayoutService::setPieceLength(int units) {
    if (units == _pieceLength)
        return;
    _pieceLength = std::max(0, units);
    // The piece length is not among the values layout() compares with the cache, so without this
    // reset it would keep returning a text cut at the old length.
    _cache.reset();
}

LaidOutTextPtr TextLayoutService::layout(const InlineSpan &text, Qt::Alignment alignment,
                                         Qt::LayoutDirection direction, double maxWidth, double minWidth,
                                         const LaidOutText *previous) {
    // A hit returns the very same object, which may still be incomplete. The cheap comparisons
    // come first, the one of the text last. `previous` plays no part in a hit.
    if (_cache && _cache->alignment == alignment && _cache->direction == direction && _cache->maxWidth == maxWidth &&
        _cache->minWidth == minWidth && _cache->text == text)
        return _cache->laidOut;

    std::shared_ptr<LaidOutText> laidOut(new LaidOutText());
    laidOut->_parts = std::make_unique<LaidOutText::Parts>();
    LaidOutText::Parts &parts = *laidOut->_parts;
    // Flattened again from the last text of this surface: only the children that changed.
    const LaidOutText *flattenedBefore = _cache ? _cache->laidOut.get() : previous;
    // The cached text is preferred to the caller's `previous` as the one to flatten from. Both are
    // only borrowed, so the cache entry must stay in place until the new text is finished.
    parts.text = detail::flattenStyledText(text, flattenedBefore ? &flattenedBefore->_parts->text : nullptr);
    const int length = int(parts.text.plain.size());

    const TextStyleSpec rootStyle = text.style().value_or(TextStyleSpec{});
    std::optional<double> lineBox;
    // The line box comes from the root's style alone: a root of size 16 and height 1.5 gives lines
    // of 24.
    if (rootStyle.height)
        lineBox = lineBoxHeight(rootStyle.fontSize.value_or(kLayoutDefaultFontSize), *rootStyle.height);
    const bool boundedWidth = std::isfinite(maxWidth);
    // Qt wants a finite line width; an unbounded text is laid out on one very long line.
    const double lineWidth = boundedWidth ? std::max(0.0, maxWidth) : 1e9;
    // Aligned text is placed within the final width, as the caller will draw it.
    const bool leading = layoutAlignsLeading(alignment, direction);
    // This is the width the lines are broken at, not yet the text's own; assembleLaidOutText()
    // compares the two to see whether aligned lines have to be placed again.
    parts.params = detail::PieceParams{alignment, direction, lineWidth, lineBox};

    // Pieces only where no line moves once the final width is known.
    if ((leading || minWidth >= maxWidth) && detail::layOutInPieces(length, parts.params, _pieceLength)) {
        // The cached layout is tried first, then the caller's. If neither holds at these
        // parameters, `kept` stays empty and every piece is laid out anew.
        const LaidOutText *earlier = nullptr;
        if (_cache && layoutKeepsPiecesAt(*_cache->laidOut->_parts, parts.params))
            earlier = _cache->laidOut.get();
        else if (previous && layoutKeepsPiecesAt(*previous->_parts, parts.params))
            earlier = previous;
        std::optional<detail::PreviousPieces> kept;
        if (earlier) {
            const LaidOutText::Parts &old = *earlier->_parts;
            // Holds plain pointers into the old text's parts, which the cache or the caller keeps
            // alive during this call.
            kept = detail::PreviousPieces{&old.text, &old.pieces, detail::compareFlatTexts(old.text, parts.text)};
        }
        // With layout left for later, a piece length of 2000 gives a budget of 6000 units after
        // the change. The result may then contain a bridge, in which case isComplete() is false
        // and layOutMore() carries on.
        parts.pieces = detail::layOutPieces(parts.text, parts.params, _pieceLength, kept,
                                            _layOutLater ? kLayoutSyncPieces * _pieceLength : 0);
        layoutCountFresh(parts, earlier ? earlier->_parts->pieces : std::vector<detail::LayoutPiece>{});
    } else {
        parts.pieces.push_back(
            detail::pieceShowingAll(detail::buildPieceLayout(parts.text, 0, length, parts.params, 0)));
        parts.freshPieces = 1;
        parts.freshLines = int(parts.pieces.front().layout->metrics.size());
    }

    assembleLaidOutText(*laidOut, leading, boundedWidth, maxWidth, minWidth);
    // Stored last, because replacing the entry may destroy the old text that `flattenedBefore`,
    // `earlier` and `kept` point to.
    _cache = Cache{text, alignment, direction, maxWidth, minWidth, laidOut};
    return laidOut;
}

void TextLayoutService::assembleLaidOutText(LaidOutText &laidOut, bool leading, bool boundedWidth, double maxWidth,
                                            double minWidth) {
    // Runs once for each new text, after its pieces are set, because the first-line indices are
    // appended to an empty list.
    LaidOutText::Parts &parts = *laidOut._parts;
    double natural = 0;
    int lineCount = 0;
    for (const detail::LayoutPiece &piece : parts.pieces) {
        parts.pieceFirstLine.push_back(lineCount);
        lineCount += piece.endLine - piece.firstLine;
        for (int i = piece.firstLine; i < piece.endLine; ++i)
            natural = std::max(natural, piece.layout->metrics[size_t(i)].width);
    }
    // The width follows the widest shown line, within the limits, and the minimum wins over the
    // maximum. With limits 100 and 300, a widest line of 180 gives 180 and one of 400 gives 300;
    // with minimum 350 and maximum 300 the result is 350.
    double width = std::max(natural, minWidth);
    if (boundedWidth)
        width = std::min(width, std::max(maxWidth, minWidth));
    if (!leading && width != parts.params.lineWidth) {
        // Only a whole layout gets here: its lines again at the final width.
        auto relaid = std::const_pointer_cast<detail::PieceLayout>(parts.pieces.front().layout);
        // Centred or trailing lines were placed within the full line width and must move when the
        // text is narrower. Rounding up keeps the widest line from wrapping: 180.3 is laid out at
        // 181, while the reported width stays 180.3.
        parts.params.lineWidth = std::ceil(width);
        detail::layOutPieceLines(*relaid, parts.params, 0);
        parts.pieces.front() = detail::pieceShowingAll(std::move(relaid));
        lineCount = parts.pieces.front().endLine;
    }
    laidOut._width = width;
    const detail::LayoutPiece &last = parts.pieces.back();
    // `tops` has one entry more than there are lines, so the index endLine gives the bottom of the
    // last line shown.
    laidOut._height = last.layout->tops[size_t(last.endLine)] + last.dy;
    laidOut._plainText = parts.text.plain;

    laidOut._lineCount = lineCount;
    if (!parts.text.placeholders.empty())
        laidOut._placeholderDimensions = parts.text.placeholders;
}

LaidOutTextPtr TextLayoutService::layOutMore() {
    if (!_cache)
        return nullptr;
    // Builds a new text instead of changing this one, so a caller that still holds the earlier
    // result sees no lines move. One call may not finish the job; it can be repeated until
    // isComplete() holds, after which the same object comes back.
    const LaidOutText &current = *_cache->laidOut;
    if (current.isComplete())
        return _cache->laidOut;
    std::shared_ptr<LaidOutText> laidOut(new LaidOutText());
    laidOut->_parts = std::make_unique<LaidOutText::Parts>();
    LaidOutText::Parts &parts = *laidOut->_parts;
    parts.text = current._parts->text;
    parts.params = current._parts->params;
    parts.pieces = detail::layOutMorePieces(parts.text, parts.params, _pieceLength, current._parts->pieces,
                                            kLayoutMorePieces * _pieceLength);
    layoutCountFresh(parts, current._parts->pieces);
    assembleLaidOutText(*laidOut, layoutAlignsLeading(_cache->alignment, _cache->direction), std::isfinite(_cache->maxWidth), _cache->maxWidth, _cache->minWidth);
    // Only the result is replaced. The cache keeps its text and widths, so layout() with the same
    // arguments now returns the further laid-out text.
    _cache->laidOut = laidOut;
    return laidOut;
}

QPointF TextLayoutService::caretOffset(const LaidOutText &text, int offset) const {
    const int index = layoutLineForOffset(*text._parts, text, offset);
    // A text without lines puts the caret at the origin.
    if (index < 0)
        return {};
    const LayoutLineRef ref = layoutLineRef(*text._parts, index);
    // In a piece with shift 500, text offset 520 is asked of Qt as 20, and the line's y is moved
    // by the piece's dy.
    return {ref.line.cursorToX(offset - ref.shift), ref.line.y() + ref.dy};
}

double TextLayoutService::caretHeight(const LaidOutText &text, int offset) const {
    const int index = layoutLineForOffset(*text._parts, text, offset);
    return index < 0 ? 0 : layoutLineRef(*text._parts, index).line.height();
}

double TextLayoutService::caretLocalX(const LaidOutText &text, int offset) const {
    return caretOffset(text, std::clamp(offset, 0, text.textLength())).x();
}

std::vector<QRectF> TextLayoutService::selectionBoxes(const LaidOutText &text, int a, int b) const {
    std::vector<QRectF> boxes;
    // The two ends may come in either order; equal ends select nothing and give no boxes.
    const int low = std::min(a, b);
    const int high = std::max(a, b);
    if (low == high)
        return boxes;
    const LaidOutText::Parts &parts = *text._parts;
    for (int i = layoutFirstLineEndingAfter(parts, text.lineCount(), low); i < text.lineCount(); ++i) {
        const LayoutLineRef ref = layoutLineRef(parts, i);
        const int lineStart = ref.line.textStart() + ref.shift;
        if (lineStart >= high)
            break;
        const int start = std::max(low, lineStart);
        const int end = std::min(high, lineStart + ref.line.textLength());
        if (start >= end)
            continue;
        const double x1 = ref.line.cursorToX(start - ref.shift);
        const double x2 = ref.line.cursorToX(end - ref.shift);
        // In right-to-left text the later offset lies further left, so the smaller x is the left
        // edge and the width is taken without its sign.
        boxes.emplace_back(std::min(x1, x2), ref.line.y() + ref.dy, std::abs(x2 - x1), ref.line.height());
    }
    return boxes;
}

TextOffsetRange TextLayoutService::offsetsOfLinesBetween(const LaidOutText &text, double top, double bottom) const {
    const LaidOutText::Parts &parts = *text._parts;
    const int first = layoutFirstLineReaching(parts, text.lineCount(), top);
    if (first >= text.lineCount())
        return {0, 0};
    const TextLineMetrics firstLine = layoutLineMetrics(parts, first);
    if (layoutLineTop(firstLine) > bottom)
        return {0, 0};
    // The last line that starts above the bottom: the first that does not, less one.
    const int end = layoutFirstLineNotBefore(parts, text.lineCount(), [bottom](const TextLineMetrics &m) {
        return layoutLineTop(m) <= bottom;
    });
    const TextLineMetrics last = layoutLineMetrics(parts, std::max(first, end - 1));
    return {firstLine.start, last.start + last.length};
}

int TextLayoutService::offsetAt(const LaidOutText &text, const QPointF &point, int textLength) const {
    if (textLength < 1)
        return 0;
    if (text.lineCount() == 0)
        return 0;
    const int index = layoutLineForY(text, point.y());
    const int position = layoutLineOffsetAtX(*text._parts, index, point.x());
    // The position is held within the line under the point, so a click far to the right of a line
    // that ends in a break lands before the break.
    const TextOffsetRange boundary = layoutLineBoundary(*text._parts, text, index);
    const int low = std::clamp(boundary.start, 0, textLength);
    // Using `low` as the lower bound keeps the range in order even if the caller's textLength is
    // smaller than the text, as the last clamp needs.
    const int high = std::clamp(boundary.end, low, textLength);
    return std::clamp(position, low, high);
}

std::optional<int> TextLayoutService::verticalMoveOffset(const LaidOutText &text, int offset, bool downward,
                                                         std::optional<double> preferredX) const {
    const int start = std::clamp(offset, 0, text.textLength());
    const QPointF caret = caretOffset(text, start);
    // A caller that passes the same preferred x for several moves keeps its column while passing
    // through shorter lines; without one, the caret's own x is used.
    const double x = preferredX.value_or(caret.x());
    const auto &lines = text.lines();
    if (lines.empty())
        return std::nullopt;
    int current = -1;
    for (int i = 0; i < int(lines.size()); ++i) {
        const TextLineMetrics &m = lines[size_t(i)];
        // The caret's y is the top of its Qt line, so it is looked for between one line height
        // above the baseline and just below it. With height 20 and baselines at 15 and 35, y 20 is
        // past the first window, -5 to 16, and inside the second, 15 to 36.
        if (caret.y() >= m.baseline - m.height && caret.y() <= m.baseline + 1) {
            current = i;
            break;
        }
    }
    // If no window holds the caret, the line with the nearest baseline stands in for its line.
    if (current < 0) {
        double nearest = std::numeric_limits<double>::infinity();
        for (int i = 0; i < int(lines.size()); ++i) {
            const double distance = std::abs(lines[size_t(i)].baseline - caret.y());
            if (distance < nearest) {
                nearest = distance;
                current = i;
            }
        }
    }
    const int target = downward ? current + 1 : current - 1;
    if (target < 0 || target >= int(lines.size()))
        return std::nullopt;
    const int position = layoutLineOffsetAtX(*text._parts, target, x);
    const int result = std::clamp(position, 0, text.textLength());
    // A move that ends where it began is reported as no move, like one past the first or last
    // line, so a returned offset always differs from the clamped start.
    if (result == start)
        return std::nullopt;
    return result;
}

TextOffsetRange TextLayoutService::wordRangeAt(const LaidOutText &text, int offset) const {
    const QString &plain = text.plainText();
    const int length = int(plain.size());
    if (length == 0)
        return {0, 0};
    // At the end, the word the text ends with.
    const int position = std::clamp(offset, 0, length - 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, plain);
    finder.setPosition(position);
    // On a boundary the range starts right there, as stepping back would take in the word before.
    // In "ab cd", offset 4 gives {3, 5}, offset 3 also gives {3, 5}, and offset 2 gives the space,
    // {2, 3}.
    int start = finder.isAtBoundary() ? position : int(finder.toPreviousBoundary());
    // The step back may have moved the finder, so it is set again before looking forward.
    finder.setPosition(position);
    int end = int(finder.toNextBoundary());
    // The finder answers -1 when there is no boundary in that direction; the range then reaches to
    // that end of the text.
    if (start < 0)
        start = 0;
    if (end < 0)
        end = length;
    return {start, end};
}

} // namespace zorv::richtext
