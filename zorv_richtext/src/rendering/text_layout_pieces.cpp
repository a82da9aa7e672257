#include "rendering/text_layout_pieces.h"

#include "rendering/text_layout_objects.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zorv::richtext::detail {

namespace {

constexpr double kPieceDefaultFontSize = 14;
// Lines are kept only while the line after them ends this far before the cut: Qt's break
// rules look a few characters past a break.
constexpr int kPieceTrustMargin = 16;

QTextCharFormat pieceCharFormat(const TextStyleSpec &style) {
    QTextCharFormat format;
    QFont font;
    if (!style.fontFamilies.isEmpty())
        font.setFamilies(style.fontFamilies);
    font.setPixelSize(std::max(1, int(std::lround(style.fontSize.value_or(kPieceDefaultFontSize)))));
    if (style.fontWeight)
        font.setWeight(QFont::Weight(std::clamp(*style.fontWeight, 1, 1000)));
    if (style.italic)
        font.setItalic(*style.italic);
    font.setUnderline(style.underline.value_or(false));
    font.setStrikeOut(style.lineThrough.value_or(false));
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    if (style.underline.value_or(false)) {
        format.setUnderlineStyle(style.decorationStyle == TextDecorationStyle::dotted ? QTextCharFormat::DotLine
                                                                                       : QTextCharFormat::SingleUnderline);
        if (style.decorationColor)
            format.setUnderlineColor(QColor::fromRgba(QRgb(quint32(*style.decorationColor))));
    }
    if (style.color)
        format.setForeground(QColor::fromRgba(QRgb(quint32(*style.color))));
    if (style.background)
        format.setBackground(QColor::fromRgba(QRgb(quint32(*style.background))));
    return format;
}

// The formats of the styles met last: the runs of a piece take turns among a few styles
// (text and the placeholders in it, tokens of code), and a format with its font is costly
// to make.
struct PieceFormats {
    static constexpr size_t kept = 8;
    std::vector<std::pair<const TextStyleSpec *, QTextCharFormat>> recent;
    size_t next = 0;
    const QTextCharFormat &of(const TextStyleSpec &style) {
        for (const auto &[known, format] : recent)
            if (*known == style)
                return format;
        if (recent.size() < kept) {
            recent.emplace_back(&style, pieceCharFormat(style));
            return recent.back().second;
        }
        auto &slot = recent[next++ % kept];
        slot = {&style, pieceCharFormat(style)};
        return slot.second;
    }
};

QTextCharFormat piecePlaceholderFormat(const StyledRun &run, PieceFormats &formats) {
    QTextCharFormat format = formats.of(run.style);
    format.setObjectType(kPlaceholderObjectType);
    format.setProperty(kPlaceholderWidthProperty, run.dimensions.size.width);
    format.setProperty(kPlaceholderHeightProperty, run.dimensions.size.height);
    format.setProperty(kPlaceholderAlignmentProperty, int(run.dimensions.alignment));
    return format;
}

// After an explicit direction mark the embedding levels depend on what came before; the
// width Qt gives a tab depends on more than its own line.
bool pieceIsUncuttable(char16_t c) {
    return c == u'\t' || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The first index from `from` on of a control character or one from U+2028 up (the only
// ones the flattening looks at), or n.
qsizetype pieceNextSpecial(const char16_t *data, qsizetype from, qsizetype n) {
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i offset = _mm_set1_epi16(0x20);
    const __m128i limit = _mm_set1_epi16(0x2028 - 0x20 - 1);
    for (; i + 32 <= n; i += 32) {
        // (c - 0x20) above the limit, unsigned: a saturating subtraction leaves it non-zero.
        __m128i any = _mm_setzero_si128();
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 8 * k));
            any = _mm_or_si128(any, _mm_subs_epu16(_mm_sub_epi16(v, offset), limit));
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF)
            break;
    }
#endif
    for (; i < n; ++i)
        if (char16_t(data[i] - 0x20) >= char16_t(0x2028 - 0x20))
            return i;
    return n;
}

struct PieceFlattener {
    FlatText out;

    void add(const InlineSpan &span, const TextStyleSpec &inherited) {
        const TextStyleSpec style = span.style() ? span.style()->inheritFrom(inherited) : inherited;
        if (span.kind() == InlineSpan::Kind::placeholder) {
            StyledRun run;
            run.start = int(out.plain.size());
            run.length = 1;
            run.style = style;
            run.placeholder = true;
            run.dimensions = {TextLayoutService::estimatedPlaceholderSize(span), span.alignment()};
            out.plain += QChar(QChar::ObjectReplacementCharacter);
            out.runs.push_back(std::move(run));
            return;
        }
        if (!span.textValue().isEmpty()) {
            // One block: line breaks become line separators (one unit each, so offsets hold);
            // the frame marks, which Qt would take as block breaks, show as replacement marks.
            QString text = span.textValue();
            const int base = int(out.plain.size());
            const char16_t *data = reinterpret_cast<const char16_t *>(text.constData());
            const qsizetype n = text.size();
            for (qsizetype i = pieceNextSpecial(data, 0, n); i < n; i = pieceNextSpecial(data, i + 1, n)) {
                const char16_t c = data[i];
                if (out.firstUncuttable == INT_MAX && pieceIsUncuttable(c))
                    out.firstUncuttable = base + int(i);
                if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
                    text[i] = QChar(QChar::LineSeparator);
                else if (c == 0xFDD0 || c == 0xFDD1)
                    text[i] = QChar(QChar::ReplacementCharacter);
                else
                    continue;
                data = reinterpret_cast<const char16_t *>(text.constData()); // detached
            }
            StyledRun run;
            run.start = int(out.plain.size());
            run.length = int(text.size());
            run.style = style;
            if (out.plain.isEmpty())
                out.plain = std::move(text); // shares a long run's text
            else
                out.plain += text;
            out.runs.push_back(std::move(run));
        }
        for (const InlineSpan &child : span.children())
            add(child, style);
    }
};

int pieceCommonPrefix(const QString &a, const QString &b) {
    const int n = int(std::min(a.size(), b.size()));
    const QChar *x = a.constData();
    const QChar *y = b.constData();
    if (x == y)
        return n;
    constexpr int block = 1024;
    int i = 0;
    while (i + block <= n && std::memcmp(x + i, y + i, block * sizeof(QChar)) == 0)
        i += block;
    while (i < n && x[i] == y[i])
        ++i;
    return i;
}

int pieceCommonSuffix(const QString &a, const QString &b, int limit) {
    const QChar *x = a.constData() + a.size();
    const QChar *y = b.constData() + b.size();
    constexpr int block = 1024;
    int i = 0;
    while (i + block <= limit && std::memcmp(x - i - block, y - i - block, block * sizeof(QChar)) == 0)
        i += block;
    while (i < limit && x[-i - 1] == y[-i - 1])
        ++i;
    return i;
}

char32_t pieceCodePointAt(const QString &text, int offset) {
    const QChar c = text[offset];
    if (c.isHighSurrogate() && offset + 1 < text.size() && text[offset + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[offset + 1]);
    return c.unicode();
}

char32_t pieceCodePointBefore(const QString &text, int offset) {
    const QChar c = text[offset - 1];
    if (c.isLowSurrogate() && offset >= 2 && text[offset - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[offset - 2], c);
    return c.unicode();
}

// Scripts whose line breaks come from a dictionary over the whole run of letters.
bool pieceBreaksByDictionary(QChar::Script script) {
    switch (script) {
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
    case QChar::Script_TaiTham:
    case QChar::Script_TaiViet:
    case QChar::Script_NewTaiLue:
    case QChar::Script_TaiLe:
    case QChar::Script_Ahom:
        return true;
    default:
        return false;
    }
}

bool pieceIsCjkLetter(char32_t c) {
    if (!QChar::isLetter(c))
        return false;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return false;
    }
}

// A space that a line may end with (not a no-break space).
bool pieceIsBreakingSpace(char32_t c) {
    if (c == 0x00A0 || c == 0x2007 || c == 0x202F)
        return false;
    return QChar::isSpace(c);
}

} // namespace

void layOutPieceLines(PieceLayout &piece, const PieceParams &params, double top) {
    QTextLayout *layout = piece.layout;
    piece.tops.clear();
    piece.metrics.clear();
    // Lines at the width, each in a box of the style's line height when it has one.
    layout->beginLayout();
    double y = top;
    while (true) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(params.lineWidth);
        const double natural = line.height();
        const double box = params.lineBox ? std::max(natural, *params.lineBox) : natural;
        line.setPosition(QPointF(0, y + (box - natural) / 2));
        piece.tops.push_back(y);
        y += box;
    }
    layout->endLayout();
    piece.tops.push_back(y);
    piece.metrics.reserve(size_t(layout->lineCount()));
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        TextLineMetrics m;
        m.ascent = line.ascent();
        m.descent = line.descent();
        m.baseline = line.y() + line.ascent();
        m.height = line.height();
        m.left = line.naturalTextRect().left();
        m.width = line.naturalTextWidth();
        m.start = line.textStart();
        m.length = line.textLength();
        piece.metrics.push_back(m);
    }
}

std::shared_ptr<PieceLayout> buildPieceLayout(const FlatText &text, int start, int end, const PieceParams &params,
                                              double top) {
    auto piece = std::make_shared<PieceLayout>();
    piece->document = std::make_unique<QTextDocument>();
    QTextDocument &document = *piece->document;
    document.setUndoRedoEnabled(false);
    auto *documentLayout = new SingleBlockLayout(&document);
    document.setDocumentLayout(documentLayout);
    documentLayout->registerHandler(kPlaceholderObjectType, new PlaceholderObjectHandler(&document));
    QFont base = document.defaultFont();
    base.setPixelSize(int(kPieceDefaultFontSize));
    document.setDefaultFont(base);

    QTextCursor cursor(&document);
    QTextBlockFormat blockFormat;
    blockFormat.setLayoutDirection(params.direction);
    cursor.setBlockFormat(blockFormat);
    // One edit for all the runs: outside an edit block every insertion lays the block's
    // text out again to place the cursor, which makes a piece of many runs quadratic.
    cursor.beginEditBlock();
    PieceFormats formats;
    const auto first = std::upper_bound(text.runs.begin(), text.runs.end(), start,
                                        [](int offset, const StyledRun &run) { return offset < run.start; });
    for (auto it = first == text.runs.begin() ? first : std::prev(first); it != text.runs.end(); ++it) {
        const StyledRun &run = *it;
        if (run.start >= end)
            break;
        const int a = std::max(start, run.start);
        const int b = std::min(end, run.start + run.length);
        if (a >= b)
            continue;
        if (run.placeholder)
            cursor.insertText(QString(QChar(QChar::ObjectReplacementCharacter)), piecePlaceholderFormat(run, formats));
        else if (a == 0 && b == text.plain.size())
            cursor.insertText(text.plain, formats.of(run.style));
        else
            cursor.insertText(text.plain.mid(a, b - a), formats.of(run.style));
    }
    cursor.endEditBlock();

    QTextLayout *layout = document.firstBlock().layout();
    piece->layout = layout;
    QTextOption option;
    option.setAlignment(params.alignment);
    option.setTextDirection(params.direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layOutPieceLines(*piece, params, top);
    return piece;
}

namespace {

int pieceLineEnd(const PieceLayout &layout, int line) {
    const TextLineMetrics &m = layout.metrics[size_t(line)];
    return m.start + m.length;
}

// The first line of the cut layout that the next piece starts with: its start is a piece
// start and the lines before it are trusted. 0 when there is none.
int pieceCutLine(const PieceLayout &layout, const FlatText &text, int start, int end, const PieceParams &params) {
    for (int k = int(layout.metrics.size()) - 1; k >= 1; --k) {
        if (start + pieceLineEnd(layout, k) > end - kPieceTrustMargin)
            continue;
        const int next = start + layout.metrics[size_t(k)].start;
        if (next > text.firstUncuttable)
            continue;
        if (isPieceStart(text.plain, next, params.direction))
            return k;
    }
    return 0;
}

// The next offset from `from` on where a piece could start, or the text's length.
int pieceNextCandidate(const FlatText &text, int from, const PieceParams &params) {
    const int n = int(text.plain.size());
    const int limit = std::min(n, text.firstUncuttable);
    for (int i = std::max(1, from); i < limit; ++i)
        if (isPieceStart(text.plain, i, params.direction))
            return i;
    return n;
}

LayoutPiece pieceShowing(std::shared_ptr<const PieceLayout> layout, int firstLine, int endLine, int shift,
                         int dependsUntil, bool last) {
    LayoutPiece piece;
    piece.layout = std::move(layout);
    piece.firstLine = firstLine;
    piece.endLine = endLine;
    piece.shift = shift;
    piece.dependsUntil = dependsUntil;
    piece.last = last;
    return piece;
}

// Lays out pieces from `start` (a piece start, at y `top`) until the text ends, `resume`
// (given each next piece start and its y) has taken over the rest, or, once `budget` units
// are laid out (0: no limit), `bridge` has.
template <typename Resume, typename Bridge>
void layOutPiecesFrom(const FlatText &text, const PieceParams &params, int pieceLength, int start, double top,
                      std::vector<LayoutPiece> &out, Resume &&resume, int budget, Bridge &&bridge) {
    const int n = int(text.plain.size());
    qint64 laid = 0;
    while (true) {
        int length = pieceLength;
        while (true) {
            int end = n - start <= pieceLength + pieceLength / 2 ? n : int(std::min<qint64>(n, qint64(start) + length));
            if (end < n) {
                // Without any place to cut in reach, lay out to the next one.
                const int candidate = pieceNextCandidate(text, start + pieceLength / 2, params);
                if (candidate >= n)
                    end = n;
                else
                    end = std::max(end, std::min(n, candidate + pieceLength / 2));
                if (end < n && text.plain[end].isLowSurrogate())
                    ++end;
            }
            std::shared_ptr<PieceLayout> layout = buildPieceLayout(text, start, end, params, top);
            laid += end - start;
            const int lines = int(layout->metrics.size());
            if (end >= n) {
                out.push_back(pieceShowing(std::move(layout), 0, lines, start, INT_MAX, true));
                return;
            }
            const int cut = pieceCutLine(*layout, text, start, end, params);
            if (cut == 0) {
                if (start + length >= text.firstUncuttable)
                    length = n; // no piece may start after a tab or an explicit direction mark
                else
                    length *= 2;
                continue;
            }
            const int next = start + layout->metrics[size_t(cut)].start;
            const int dependsUntil = std::min(n, start + pieceLineEnd(*layout, cut) + kPieceTrustMargin);
            top = layout->tops[size_t(cut)];
            out.push_back(pieceShowing(std::move(layout), 0, cut, start, dependsUntil, false));
            start = next;
            break;
        }
        if (resume(start, top))
            return;
        if (budget > 0 && laid >= budget && bridge(start, top))
            return;
    }
}

// Lines of earlier pieces that may follow the pieces laid out now: those of `pieces` from
// `from` on, whose offsets are `delta` behind and whose text is the same from `sameFrom` (in
// the new offsets) on; none starts after `uncuttable` (in their own offsets).
struct PieceTail {
    const std::vector<LayoutPiece> *pieces = nullptr;
    size_t from = 0;
    int delta = 0;
    int sameFrom = INT_MAX;
    int uncuttable = INT_MAX;

    // Appends the tail from the line starting at the old offset, moved to y; false when
    // no line of the tail starts there.
    bool appendFrom(int oldOffset, double y, std::vector<LayoutPiece> &out) const {
        if (!pieces || oldOffset > uncuttable)
            return false;
        for (size_t j = from; j < pieces->size(); ++j) {
            const LayoutPiece &piece = (*pieces)[j];
            if (piece.bridge)
                continue;
            const std::vector<TextLineMetrics> &metrics = piece.layout->metrics;
            const int local = oldOffset - piece.shift;
            if (local >= pieceLineEnd(*piece.layout, piece.endLine - 1))
                continue;
            const auto line = std::lower_bound(metrics.begin() + piece.firstLine, metrics.begin() + piece.endLine,
                                               local, [](const TextLineMetrics &m, int offset) {
                                                   return m.start < offset;
                                               });
            if (line == metrics.begin() + piece.endLine || line->start != local)
                return false;
            const int firstLine = int(line - metrics.begin());
            const double dy = y - (piece.layout->tops[size_t(firstLine)] + piece.dy);
            for (size_t k = j; k < pieces->size(); ++k) {
                LayoutPiece m = (*pieces)[k];
                if (k == j)
                    m.firstLine = firstLine;
                m.shift += delta;
                m.dy += dy;
                if (m.dependsUntil != INT_MAX)
                    m.dependsUntil += delta;
                out.push_back(std::move(m));
            }
            return true;
        }
        return false;
    }

    // The first start of a tail line after the offset (in the new offsets) that is a piece
    // start in the same text; INT_MAX when none.
    int lineStartAfter(const FlatText &text, int offset, Qt::LayoutDirection direction) const {
        if (!pieces)
            return INT_MAX;
        for (size_t j = from; j < pieces->size(); ++j) {
            const LayoutPiece &piece = (*pieces)[j];
            if (piece.bridge || piece.shift + delta + pieceLineEnd(*piece.layout, piece.endLine - 1) <= offset)
                continue;
            for (int i = piece.firstLine; i < piece.endLine; ++i) {
                const int at = piece.layout->metrics[size_t(i)].start + piece.shift + delta;
                if (at <= offset || at - 1 < sameFrom || at - delta > uncuttable)
                    continue;
                if (isPieceStart(text.plain, at, direction))
                    return at;
            }
        }
        return INT_MAX;
    }
};

// Pieces from `start` on, taking the tail over where lines meet it; with a budget, the rest
// is bridged to the tail's lines: a piece ending at one of their starts, shown as laid out
// until more is laid out.
void layOutPiecesWithTail(const FlatText &text, const PieceParams &params, int pieceLength, int start, double top,
                          std::vector<LayoutPiece> &out, const PieceTail &tail, int budget) {
    const auto resume = [&](int next, double y) {
        return next - 1 >= tail.sameFrom && tail.appendFrom(next - tail.delta, y, out);
    };
    const auto bridge = [&](int next, double y) {
        const int end = tail.lineStartAfter(text, next, params.direction);
        if (end == INT_MAX)
            return false;
        std::shared_ptr<PieceLayout> layout = buildPieceLayout(text, next, end, params, y);
        const double bottom = layout->tops.back();
        LayoutPiece piece = pieceShowing(std::move(layout), 0, 0, next, INT_MAX, false);
        piece.endLine = int(piece.layout->metrics.size());
        piece.bridge = true;
        const size_t size = out.size();
        out.push_back(std::move(piece));
        if (tail.appendFrom(end - tail.delta, bottom, out))
            return true;
        out.resize(size);
        return false;
    };
    if (!out.empty() && resume(start, top))
        return;
    layOutPiecesFrom(text, params, pieceLength, start, top, out, resume, budget, bridge);
}

} // namespace

PieceLayout::~PieceLayout() = default;

FlatText flattenStyledText(const InlineSpan &text) {
    PieceFlattener flattener;
    flattener.add(text, TextStyleSpec{});
    return std::move(flattener.out);
}

FlatTextChange compareFlatTexts(const FlatText &before, const FlatText &after) {
    const int n0 = int(before.plain.size());
    const int n1 = int(after.plain.size());
    const int shorter = std::min(n0, n1);
    // The styles: equal runs from the start, then as far as a run of the same style goes.
    int stylePrefix = 0;
    {
        size_t i = 0;
        while (i < before.runs.size() && i < after.runs.size() && before.runs[i].sameAs(after.runs[i]))
            ++i;
        if (i < before.runs.size() && i < after.runs.size()) {
            const StyledRun &a = before.runs[i];
            const StyledRun &b = after.runs[i];
            stylePrefix = a.start;
            if (a.placeholder == b.placeholder && !a.placeholder && a.style == b.style)
                stylePrefix += std::min(a.length, b.length);
        } else {
            stylePrefix = shorter;
        }
    }
    int styleSuffix = 0;
    {
        size_t i = 0;
        const size_t r0 = before.runs.size();
        const size_t r1 = after.runs.size();
        while (i < r0 && i < r1 && before.runs[r0 - 1 - i].sameAs(after.runs[r1 - 1 - i])) {
            styleSuffix += before.runs[r0 - 1 - i].length;
            ++i;
        }
        if (i < r0 && i < r1) {
            const StyledRun &a = before.runs[r0 - 1 - i];
            const StyledRun &b = after.runs[r1 - 1 - i];
            if (a.placeholder == b.placeholder && !a.placeholder && a.style == b.style)
                styleSuffix += std::min(a.length, b.length);
        } else {
            styleSuffix = shorter;
        }
    }
    FlatTextChange change;
    change.prefix = std::min({pieceCommonPrefix(before.plain, after.plain), stylePrefix, shorter});
    const int room = shorter - change.prefix;
    change.suffix = std::min({pieceCommonSuffix(before.plain, after.plain, room), styleSuffix, room});
    return change;
}

bool isPieceStart(const QString &text, int offset, Qt::LayoutDirection direction) {
    if (offset <= 0 || offset >= text.size() || text[offset].isLowSurrogate())
        return false;
    const char32_t c = pieceCodePointAt(text, offset);
    // A letter of its own script: characters common to scripts take the script of the
    // text before them, which changes the fonts they are shaped with.
    const QChar::Script script = QChar::script(c);
    if (!QChar::isLetter(c) || script <= QChar::Script_Common || pieceBreaksByDictionary(script))
        return false;
    // A strong letter of the paragraph's direction: the direction of what lies on either
    // side is then settled without looking past it.
    const QChar::Direction bidi = QChar::direction(c);
    if (direction == Qt::RightToLeft ? (bidi != QChar::DirR && bidi != QChar::DirAL) : bidi != QChar::DirL)
        return false;
    const char32_t before = pieceCodePointBefore(text, offset);
    return pieceIsBreakingSpace(before) || (pieceIsCjkLetter(before) && pieceIsCjkLetter(c));
}

bool layOutInPieces(int textLength, const PieceParams &params, int pieceLength) {
    return pieceLength > 0 && textLength > 3 * pieceLength && std::isfinite(params.lineWidth) &&
           params.lineWidth > 0 && params.lineWidth < 1e8;
}

LayoutPiece pieceShowingAll(std::shared_ptr<const PieceLayout> layout) {
    const int lines = int(layout->metrics.size());
    return pieceShowing(std::move(layout), 0, lines, 0, INT_MAX, true);
}

std::vector<LayoutPiece> layOutPieces(const FlatText &text, const PieceParams &params, int pieceLength,
                                      const std::optional<PreviousPieces> &previous, int budget) {
    std::vector<LayoutPiece> out;
    if (!previous || previous->pieces->empty()) {
        layOutPiecesWithTail(text, params, pieceLength, 0, 0, out, PieceTail{}, 0);
        return out;
    }
    const std::vector<LayoutPiece> &old = *previous->pieces;
    const FlatText &oldText = *previous->text;
    const int prefix = previous->change.prefix;
    const int n = int(text.plain.size());

    // The pieces before the change stay.
    size_t kept = 0;
    int start = 0;
    double top = 0;
    while (kept < old.size() && !old[kept].last && !old[kept].bridge && old[kept].dependsUntil <= prefix) {
        const LayoutPiece &piece = old[kept];
        out.push_back(piece);
        start = piece.shift + pieceLineEnd(*piece.layout, piece.endLine - 1);
        top = piece.layout->tops[size_t(piece.endLine)] + piece.dy;
        ++kept;
    }
    // From a piece start in the unchanged end on, the old lines hold, moved.
    PieceTail tail;
    tail.pieces = &old;
    tail.from = kept;
    tail.delta = n - int(oldText.plain.size());
    tail.sameFrom = n - previous->change.suffix;
    tail.uncuttable = oldText.firstUncuttable;
    layOutPiecesWithTail(text, params, pieceLength, start, top, out, tail, budget);
    return out;
}

std::vector<LayoutPiece> layOutMorePieces(const FlatText &text, const PieceParams &params, int pieceLength,
                                          const std::vector<LayoutPiece> &pieces, int budget) {
    const auto bridge = std::find_if(pieces.begin(), pieces.end(), [](const LayoutPiece &p) { return p.bridge; });
    if (bridge == pieces.end())
        return pieces;
    std::vector<LayoutPiece> out(pieces.begin(), bridge);
    PieceTail tail;
    tail.pieces = &pieces;
    tail.from = size_t(bridge - pieces.begin()) + 1;
    tail.sameFrom = 0;
    tail.uncuttable = text.firstUncuttable;
    layOutPiecesWithTail(text, params, pieceLength, bridge->shift, bridge->layout->tops.front() + bridge->dy, out,
                         tail, budget);
    return out;
}

} // namespace zorv::richtext::detail
