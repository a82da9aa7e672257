#include "rendering/text_layout_pieces.h"

#include "rendering/text_layout_objects.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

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
        font.setFamilies(withFixedPitchFamilies(style.fontFamilies));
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

// The formats of the text's styles, made when first needed: a format with its font is
// costly to make.
struct PieceFormats {
    const FlatText &text;
    std::vector<std::optional<QTextCharFormat>> made;
    explicit PieceFormats(const FlatText &flat) : text(flat), made(flat.styles ? flat.styles->size() : 0) {}
    const QTextCharFormat &of(const StyledRun &run) {
        std::optional<QTextCharFormat> &slot = made[size_t(run.style)];
        if (!slot)
            slot = pieceCharFormat(text.styleOf(run));
        return *slot;
    }
};

QTextCharFormat piecePlaceholderFormat(const StyledRun &run, PieceFormats &formats) {
    QTextCharFormat format = formats.of(run);
    const PlaceholderDimensions &dimensions = formats.text.placeholders[size_t(run.placeholder)];
    format.setObjectType(kPlaceholderObjectType);
    format.setProperty(kPlaceholderWidthProperty, dimensions.size.width);
    format.setProperty(kPlaceholderHeightProperty, dimensions.size.height);
    format.setProperty(kPlaceholderAlignmentProperty, int(dimensions.alignment));
    return format;
}

// After an explicit direction mark the embedding levels depend on what came before.
bool pieceIsDirectionMark(char16_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// A tab stops where the line's advance so far puts it, and within a wrapped paragraph that
// is only known from the line's start; a line break starts the stops again.
bool pieceIsUncuttable(char16_t c) { return c == u'\t' || pieceIsDirectionMark(c); }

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

// Units of right-to-left letters and Arabic digits (and a few neutral neighbours of theirs):
// the Hebrew to Arabic extended blocks, their presentation forms, the right-to-left mark, and
// the lead surrogates of the supplementary right-to-left blocks.
bool pieceIsRightToLeftUnit(char16_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE) ||
           c == 0x200F || c == 0xD802 || c == 0xD803 || c == 0xD83A || c == 0xD83B;
}

int pieceFirstRightToLeft(const QString &text, int from) {
    const char16_t *data = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = from; i < text.size(); ++i)
        if (data[i] >= 0x0590 && pieceIsRightToLeftUnit(data[i]))
            return int(i);
    return INT_MAX;
}

// Opening and closing punctuation: the brackets the bidirectional algorithm pairs are among it.
int pieceFirstBracket(const QString &text, int from) {
    const char16_t *data = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = data[i];
        if (c < 0x80 ? (c == u'(' || c == u')' || c == u'[' || c == u']' || c == u'{' || c == u'}')
                     : (QChar::category(c) == QChar::Punctuation_Open || QChar::category(c) == QChar::Punctuation_Close))
            return int(i);
    }
    return INT_MAX;
}

template <bool (*Stops)(char16_t)>
int pieceFirstOf(const QString &text, int from) {
    const char16_t *data = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = pieceNextSpecial(data, from, n); i < n; i = pieceNextSpecial(data, i + 1, n))
        if (Stops(data[i]))
            return int(i);
    return INT_MAX;
}
int pieceFirstUncuttable(const QString &text, int from) { return pieceFirstOf<pieceIsUncuttable>(text, from); }
int pieceFirstDirectionMark(const QString &text, int from) { return pieceFirstOf<pieceIsDirectionMark>(text, from); }

// The styles of a text, each once; grown from an earlier text's table, which it then extends.
struct PieceStyleTable {
    std::shared_ptr<const std::vector<TextStyleSpec>> base;
    std::shared_ptr<std::vector<TextStyleSpec>> grown;
    int lastHit = -1;

    const std::vector<TextStyleSpec> &table() const {
        static const std::vector<TextStyleSpec> none;
        return grown ? *grown : base ? *base : none;
    }
    int indexOf(const TextStyleSpec &style) {
        const std::vector<TextStyleSpec> &known = table();
        if (lastHit >= 0 && known[size_t(lastHit)] == style)
            return lastHit;
        for (size_t i = 0; i < known.size(); ++i)
            if (known[i] == style)
                return lastHit = int(i);
        if (!grown)
            grown = std::make_shared<std::vector<TextStyleSpec>>(known);
        grown->push_back(style);
        return lastHit = int(grown->size()) - 1;
    }
    std::shared_ptr<const std::vector<TextStyleSpec>> result() const {
        if (grown)
            return grown;
        return base ? base : std::make_shared<const std::vector<TextStyleSpec>>();
    }
};

struct PieceFlattener {
    QString plain;
    std::vector<StyledRun> runs;
    std::vector<PlaceholderDimensions> placeholders;
    PieceStyleTable styles;
    int firstUncuttable = INT_MAX;
    int firstDirectionMark = INT_MAX;
    int firstRightToLeft = INT_MAX;
    int firstBracket = INT_MAX;

    // The span's own text or placeholder, in its style (with what it inherits).
    void addOwn(const InlineSpan &span, const TextStyleSpec &style) {
        if (span.kind() == InlineSpan::Kind::placeholder) {
            StyledRun run;
            run.start = int(plain.size());
            run.length = 1;
            run.style = styles.indexOf(style);
            run.placeholder = int(placeholders.size());
            placeholders.push_back({TextLayoutService::estimatedPlaceholderSize(span), span.alignment()});
            plain += QChar(QChar::ObjectReplacementCharacter);
            runs.push_back(run);
            return;
        }
        if (span.textValue().isEmpty())
            return;
        // One block: line breaks become line separators (one unit each, so offsets hold);
        // the frame marks, which Qt would take as block breaks, show as replacement marks.
        QString text = span.textValue();
        const int base = int(plain.size());
        const char16_t *data = reinterpret_cast<const char16_t *>(text.constData());
        const qsizetype n = text.size();
        for (qsizetype i = pieceNextSpecial(data, 0, n); i < n; i = pieceNextSpecial(data, i + 1, n)) {
            const char16_t c = data[i];
            if (firstUncuttable == INT_MAX && pieceIsUncuttable(c))
                firstUncuttable = base + int(i);
            if (firstDirectionMark == INT_MAX && pieceIsDirectionMark(c))
                firstDirectionMark = base + int(i);
            if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
                text[i] = QChar(QChar::LineSeparator);
            else if (c == 0xFDD0 || c == 0xFDD1)
                text[i] = QChar(QChar::ReplacementCharacter);
            else
                continue;
            data = reinterpret_cast<const char16_t *>(text.constData()); // detached
        }
        if (firstRightToLeft == INT_MAX) {
            const int found = pieceFirstRightToLeft(text, 0);
            if (found != INT_MAX)
                firstRightToLeft = base + found;
        }
        if (firstBracket == INT_MAX) {
            const int found = pieceFirstBracket(text, 0);
            if (found != INT_MAX)
                firstBracket = base + found;
        }
        StyledRun run;
        run.start = base;
        run.length = int(text.size());
        run.style = styles.indexOf(style);
        if (plain.isEmpty())
            plain = std::move(text); // shares a long run's text
        else
            plain += text;
        runs.push_back(run);
    }

    void add(const InlineSpan &span, const TextStyleSpec &inherited) {
        const TextStyleSpec style = span.style() ? span.style()->inheritFrom(inherited) : inherited;
        addOwn(span, style);
        for (const InlineSpan &child : span.children())
            add(child, style);
    }
};

TextStyleSpec pieceRootStyle(const InlineSpan &text) {
    return text.style() ? text.style()->inheritFrom(TextStyleSpec{}) : TextStyleSpec{};
}

int pieceRunOffset(const FlatText &text, int run) {
    return run < int(text.runs.size()) ? text.runs[size_t(run)].start : int(text.plain.size());
}

FlatText pieceFlattenWhole(const InlineSpan &text) {
    PieceFlattener flattener;
    const TextStyleSpec root = pieceRootStyle(text);
    flattener.addOwn(text, root);
    FlatText out;
    out.childRuns.reserve(text.children().size() + 1);
    for (const InlineSpan &child : text.children()) {
        out.childRuns.push_back(int(flattener.runs.size()));
        flattener.add(child, root);
    }
    out.childRuns.push_back(int(flattener.runs.size()));
    out.plain = std::move(flattener.plain);
    out.runs = std::move(flattener.runs);
    out.placeholders = std::move(flattener.placeholders);
    out.styles = flattener.styles.result();
    out.firstUncuttable = flattener.firstUncuttable;
    out.firstDirectionMark = flattener.firstDirectionMark;
    out.firstRightToLeft = flattener.firstRightToLeft;
    out.firstBracket = flattener.firstBracket;
    out.source = text;
    return out;
}

// The first offset of a mark in the text from `from` on: the earlier text's when it lies
// before the change (`keptEnd`) or, moved by the delta, after it (from `oldTail`), else the
// one in the new middle, else found again in the new tail.
int pieceSplicedFirst(int old, int keptEnd, int oldTail, int middle, int delta, const QString &plain, int newTail,
                      int (*find)(const QString &, int)) {
    if (old < keptEnd)
        return old;
    if (middle != INT_MAX)
        return keptEnd + middle;
    if (old == INT_MAX)
        return INT_MAX;
    if (old >= oldTail)
        return old + delta;
    return find(plain, newTail);
}

// The text flattened again from the previous one, when the root is the same but for some of
// its children: the runs of the children kept at both ends are taken over.
std::optional<FlatText> pieceFlattenSpliced(const InlineSpan &text, const FlatText &previous) {
    const InlineSpan &before = previous.source;
    const std::vector<InlineSpan> &oldChildren = before.children();
    const std::vector<InlineSpan> &newChildren = text.children();
    constexpr size_t kFewChildren = 8;
    constexpr size_t kManyStyles = 256;
    if (text.kind() != InlineSpan::Kind::text || before.kind() != InlineSpan::Kind::text ||
        newChildren.size() < kFewChildren || previous.childRuns.size() != oldChildren.size() + 1 ||
        !previous.styles || previous.styles->size() > kManyStyles || before.textValue() != text.textValue() ||
        before.style() != text.style())
        return std::nullopt;
    const size_t shorter = std::min(oldChildren.size(), newChildren.size());
    size_t head = 0;
    while (head < shorter && newChildren[head].sharesDataWith(oldChildren[head]))
        ++head;
    size_t tail = 0;
    while (tail < shorter - head &&
           newChildren[newChildren.size() - 1 - tail].sharesDataWith(oldChildren[oldChildren.size() - 1 - tail]))
        ++tail;
    if (head + tail == 0)
        return std::nullopt;

    const int keptRuns = previous.childRuns[head];
    const int oldTailRun = previous.childRuns[oldChildren.size() - tail];
    const int keptEnd = pieceRunOffset(previous, keptRuns);
    const int oldTail = pieceRunOffset(previous, oldTailRun);

    PieceFlattener middle;
    middle.styles.base = previous.styles;
    const TextStyleSpec root = pieceRootStyle(text);
    FlatText out;
    out.childRuns.reserve(newChildren.size() + 1);
    out.childRuns.insert(out.childRuns.end(), previous.childRuns.begin(), previous.childRuns.begin() + qsizetype(head));
    for (size_t i = head; i < newChildren.size() - tail; ++i) {
        out.childRuns.push_back(keptRuns + int(middle.runs.size()));
        middle.add(newChildren[i], root);
    }
    const int runShift = keptRuns + int(middle.runs.size()) - oldTailRun;
    for (size_t i = oldChildren.size() - tail; i <= oldChildren.size(); ++i)
        out.childRuns.push_back(previous.childRuns[i] + runShift);

    const int delta = keptEnd + int(middle.plain.size()) - oldTail;
    out.plain.reserve(previous.plain.size() + delta);
    out.plain.append(QStringView(previous.plain).left(keptEnd));
    out.plain.append(middle.plain);
    out.plain.append(QStringView(previous.plain).mid(oldTail));

    // Placeholders are numbered in reading order.
    int keptPlaceholders = 0;
    for (int r = 0; r < keptRuns; ++r)
        if (previous.runs[size_t(r)].placeholder >= 0)
            ++keptPlaceholders;
    int oldMiddlePlaceholders = 0;
    for (int r = keptRuns; r < oldTailRun; ++r)
        if (previous.runs[size_t(r)].placeholder >= 0)
            ++oldMiddlePlaceholders;
    const int placeholderShift = int(middle.placeholders.size()) - oldMiddlePlaceholders;
    out.placeholders.reserve(previous.placeholders.size() + size_t(std::max(0, placeholderShift)));
    out.placeholders.insert(out.placeholders.end(), previous.placeholders.begin(),
                            previous.placeholders.begin() + keptPlaceholders);
    out.placeholders.insert(out.placeholders.end(), middle.placeholders.begin(), middle.placeholders.end());
    out.placeholders.insert(out.placeholders.end(),
                            previous.placeholders.begin() + keptPlaceholders + oldMiddlePlaceholders,
                            previous.placeholders.end());

    out.runs.reserve(size_t(keptRuns) + middle.runs.size() + (previous.runs.size() - size_t(oldTailRun)));
    out.runs.insert(out.runs.end(), previous.runs.begin(), previous.runs.begin() + keptRuns);
    for (StyledRun run : middle.runs) {
        run.start += keptEnd;
        if (run.placeholder >= 0)
            run.placeholder += keptPlaceholders;
        out.runs.push_back(run);
    }
    for (size_t r = size_t(oldTailRun); r < previous.runs.size(); ++r) {
        StyledRun run = previous.runs[r];
        run.start += delta;
        if (run.placeholder >= 0)
            run.placeholder += placeholderShift;
        out.runs.push_back(run);
    }
    out.styles = middle.styles.result();
    const int newTail = keptEnd + int(middle.plain.size());
    out.firstUncuttable = pieceSplicedFirst(previous.firstUncuttable, keptEnd, oldTail, middle.firstUncuttable, delta,
                                            out.plain, newTail, pieceFirstUncuttable);
    out.firstDirectionMark = pieceSplicedFirst(previous.firstDirectionMark, keptEnd, oldTail,
                                               middle.firstDirectionMark, delta, out.plain, newTail,
                                               pieceFirstDirectionMark);
    out.firstRightToLeft = pieceSplicedFirst(previous.firstRightToLeft, keptEnd, oldTail, middle.firstRightToLeft,
                                             delta, out.plain, newTail, pieceFirstRightToLeft);
    out.firstBracket = pieceSplicedFirst(previous.firstBracket, keptEnd, oldTail, middle.firstBracket, delta,
                                         out.plain, newTail, pieceFirstBracket);
    out.source = text;
    return out;
}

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
    piece->length = end - start;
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
    PieceFormats formats(text);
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
        if (run.placeholder >= 0)
            cursor.insertText(QString(QChar(QChar::ObjectReplacementCharacter)), piecePlaceholderFormat(run, formats));
        else if (a == 0 && b == text.plain.size())
            cursor.insertText(text.plain, formats.of(run));
        else
            cursor.insertText(text.plain.mid(a, b - a), formats.of(run));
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

// Whether a piece may start at the offset: at a line start that does not look back, or
// where lines do not depend on the text before.
bool pieceCanStartAt(const FlatText &text, int offset, const PieceParams &params) {
    return isLineStartCut(text, offset, params.direction) ||
           (offset <= text.firstUncuttable && isPieceStart(text.plain, offset, params.direction) &&
            !text.partsBrackets(offset, params.direction));
}

// The first line of the cut layout that the next piece starts with: it starts after a line
// break where the lines from there on do not look back, or it is a piece start and the lines
// before it are trusted. 0 when there is none.
int pieceCutLine(const PieceLayout &layout, const FlatText &text, int start, int end, const PieceParams &params) {
    for (int k = int(layout.metrics.size()) - 1; k >= 1; --k) {
        const int next = start + layout.metrics[size_t(k)].start;
        // The lines before a line break do not depend on what follows it.
        if (isLineStartCut(text, next, params.direction))
            return k;
        if (start + pieceLineEnd(layout, k) > end - kPieceTrustMargin)
            continue;
        if (next > text.firstUncuttable)
            continue;
        if (isPieceStart(text.plain, next, params.direction) && !text.partsBrackets(next, params.direction))
            return k;
    }
    return 0;
}

// The next offset from `from` on where a piece could start, or the text's length.
int pieceNextCandidate(const FlatText &text, int from, const PieceParams &params) {
    const int n = int(text.plain.size());
    for (int i = std::max(1, from); i < n; ++i) {
        if (i > text.firstUncuttable)
            return n;
        if (pieceCanStartAt(text, i, params))
            return i;
    }
    return n;
}

// The first offset from `from` to `limit` where a piece can start after a line break; -1
// when there is none.
int pieceNextLineCut(const FlatText &text, int from, int limit, const PieceParams &params) {
    qsizetype i = std::max(0, from - 1);
    while (true) {
        i = text.plain.indexOf(QChar(QChar::LineSeparator), i);
        if (i < 0 || i + 1 > limit || i + 1 > text.firstDirectionMark)
            return -1;
        if (isLineStartCut(text, int(i + 1), params.direction))
            return int(i + 1);
        ++i;
    }
}

// The lines a layout of a stretch shows: not the empty line Qt adds after a line break at
// its end (the next piece starts with it).
int pieceOwnLines(const PieceLayout &layout) {
    int lines = int(layout.metrics.size());
    while (lines > 1 && layout.metrics[size_t(lines - 1)].start >= layout.length)
        --lines;
    return lines;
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

// The first offset and the top of a piece's lines, in the text's offsets and y.
int pieceStartOffset(const LayoutPiece &piece) {
    return piece.shift + piece.layout->metrics[size_t(piece.firstLine)].start;
}
double pieceTop(const LayoutPiece &piece) { return piece.layout->tops[size_t(piece.firstLine)] + piece.dy; }
int pieceEndOffset(const LayoutPiece &piece) { return piece.shift + pieceLineEnd(*piece.layout, piece.endLine - 1); }
double pieceBottom(const LayoutPiece &piece) { return piece.layout->tops[size_t(piece.endLine)] + piece.dy; }

// Lays out pieces from `start` (a piece start, at y `top`) until the text ends, `resume`
// (given each next piece start and its y) has taken over the rest, or, once `budget` units
// are laid out (0: no limit), `bridge` has. Text in lines is cut at line breaks, each piece
// laid out as far as it shows; the piece that reaches `resumeFrom` (where the earlier lines
// may take over) ends at the first line start from there, and after a failed take-over the
// pieces grow from an eighth of the piece length again.
template <typename Resume, typename Bridge>
void layOutPiecesFrom(const FlatText &text, const PieceParams &params, int pieceLength, int start, double top,
                      std::vector<LayoutPiece> &out, int resumeFrom, Resume &&resume, int budget, Bridge &&bridge) {
    const int n = int(text.plain.size());
    qint64 laid = 0;
    int failedResumes = 0;
    while (true) {
        const int reach = start < resumeFrom
                              ? std::min(pieceLength / 2, resumeFrom - start)
                              : std::min(pieceLength / 2, std::max(1, pieceLength / 8) << std::min(failedResumes, 8));
        const int lineCut = pieceNextLineCut(text, start + std::max(1, reach), start + reach + pieceLength, params);
        if (lineCut > 0) {
            std::shared_ptr<PieceLayout> layout = buildPieceLayout(text, start, lineCut, params, top);
            laid += lineCut - start;
            const int lines = pieceOwnLines(*layout);
            top = layout->tops[size_t(lines)];
            out.push_back(pieceShowing(std::move(layout), 0, lines, start, lineCut, false));
            start = lineCut;
        } else {
            int length = pieceLength;
            while (true) {
                int end =
                    n - start <= pieceLength + pieceLength / 2 ? n : int(std::min<qint64>(n, qint64(start) + length));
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
                if (end >= n) {
                    const int lines = int(layout->metrics.size());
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
                const int dependsUntil = isLineStartCut(text, next, params.direction)
                                             ? next
                                             : std::min(n, start + pieceLineEnd(*layout, cut) + kPieceTrustMargin);
                top = layout->tops[size_t(cut)];
                out.push_back(pieceShowing(std::move(layout), 0, cut, start, dependsUntil, false));
                start = next;
                break;
            }
        }
        if (resume(start, top))
            return;
        if (start >= resumeFrom)
            ++failedResumes;
        if (budget > 0 && laid >= budget && bridge(start, top))
            return;
    }
}

// Lines of earlier pieces that may follow the pieces laid out now: those of `pieces` from
// `from` on, whose offsets are `delta` behind and whose text is the same from `sameFrom` (in
// the new offsets) on; none starts after `uncuttable` (in their own offsets), and none in the
// middle of a line after `oldUncuttable`. `oldText` is the text they were laid out from.
struct PieceTail {
    const std::vector<LayoutPiece> *pieces = nullptr;
    const FlatText *oldText = nullptr;
    size_t from = 0;
    int delta = 0;
    int sameFrom = INT_MAX;
    int uncuttable = INT_MAX;
    int oldUncuttable = INT_MAX;

    // Whether the lines from the offset (in the new offsets, in the same text) on are laid
    // out alike in both texts: they do not look back in either.
    bool takesOverAt(const FlatText &text, int offset, Qt::LayoutDirection direction) const {
        if (offset - 1 < sameFrom)
            return false;
        if (offset <= text.firstUncuttable && offset - delta <= oldUncuttable &&
            isPieceStart(text.plain, offset, direction) && !text.partsBrackets(offset, direction) &&
            !(oldText && oldText->partsBrackets(offset - delta, direction)))
            return true;
        return oldText && isLineStartCut(text, offset, direction) &&
               isLineStartCut(*oldText, offset - delta, direction);
    }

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

    // The first start of a tail line after the offset (in the new offsets) where the tail
    // can take over; INT_MAX when none.
    int lineStartAfter(const FlatText &text, int offset, Qt::LayoutDirection direction) const {
        if (!pieces)
            return INT_MAX;
        for (size_t j = from; j < pieces->size(); ++j) {
            const LayoutPiece &piece = (*pieces)[j];
            if (piece.bridge || piece.shift + delta + pieceLineEnd(*piece.layout, piece.endLine - 1) <= offset)
                continue;
            for (int i = piece.firstLine; i < piece.endLine; ++i) {
                const int at = piece.layout->metrics[size_t(i)].start + piece.shift + delta;
                if (at <= offset || at - delta > uncuttable)
                    continue;
                if (takesOverAt(text, at, direction))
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
        return tail.takesOverAt(text, next, params.direction) && tail.appendFrom(next - tail.delta, y, out);
    };
    const auto bridge = [&](int next, double y) {
        const int end = tail.lineStartAfter(text, next, params.direction);
        if (end == INT_MAX)
            return false;
        std::shared_ptr<PieceLayout> layout = buildPieceLayout(text, next, end, params, y);
        const int lines = pieceOwnLines(*layout);
        const double bottom = layout->tops[size_t(lines)];
        LayoutPiece piece = pieceShowing(std::move(layout), 0, lines, next, INT_MAX, false);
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
    const int resumeFrom = tail.pieces && tail.sameFrom < INT_MAX ? tail.sameFrom + 1 : INT_MAX;
    layOutPiecesFrom(text, params, pieceLength, start, top, out, resumeFrom, resume, budget, bridge);
}

} // namespace

PieceLayout::~PieceLayout() = default;

FlatText flattenStyledText(const InlineSpan &text, const FlatText *previous) {
    if (previous) {
        if (previous->source.sharesDataWith(text))
            return *previous;
        if (std::optional<FlatText> spliced = pieceFlattenSpliced(text, *previous))
            return std::move(*spliced);
    }
    return pieceFlattenWhole(text);
}

bool FlatText::partsBrackets(int offset, Qt::LayoutDirection direction) const {
    if (offset <= firstBracket || (direction != Qt::RightToLeft && firstRightToLeft == INT_MAX))
        return false;
    if (!bracketSpans) {
        // The pairs as the bidirectional algorithm finds them: a closing bracket closes the
        // nearest open one it matches, and those opened after it; at most 63 open at once.
        std::vector<std::pair<int, int>> pairs;
        std::vector<std::pair<int, char16_t>> open;
        const char16_t *data = reinterpret_cast<const char16_t *>(plain.constData());
        for (qsizetype i = firstBracket; i < plain.size(); ++i) {
            const char16_t c = data[i];
            if (c < 0x80 && c != u'(' && c != u')' && c != u'[' && c != u']' && c != u'{' && c != u'}')
                continue;
            const QChar::Category category = QChar::category(c);
            if (category == QChar::Punctuation_Open) {
                const char16_t closing = char16_t(QChar::mirroredChar(c));
                if (closing == c)
                    continue;
                if (open.size() == 63)
                    break;
                open.emplace_back(int(i), closing);
            } else if (category == QChar::Punctuation_Close) {
                for (size_t k = open.size(); k-- > 0;) {
                    if (open[k].second == c || (open[k].second == 0x232A && c == 0x3009) ||
                        (open[k].second == 0x3009 && c == 0x232A)) {
                        pairs.emplace_back(open[k].first + 1, int(i));
                        open.resize(k);
                        break;
                    }
                }
            }
        }
        std::sort(pairs.begin(), pairs.end());
        std::vector<std::pair<int, int>> merged;
        for (const auto &pair : pairs) {
            if (!merged.empty() && pair.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, pair.second);
            else
                merged.push_back(pair);
        }
        bracketSpans = std::move(merged);
    }
    const auto after = std::upper_bound(bracketSpans->begin(), bracketSpans->end(), offset,
                                        [](int at, const std::pair<int, int> &span) { return at < span.first; });
    return after != bracketSpans->begin() && offset <= std::prev(after)->second;
}

bool FlatText::sameRun(const StyledRun &run, const FlatText &other, const StyledRun &otherRun) const {
    if (run.length != otherRun.length || (run.placeholder >= 0) != (otherRun.placeholder >= 0))
        return false;
    if (styles == other.styles ? run.style != otherRun.style : !(styleOf(run) == other.styleOf(otherRun)))
        return false;
    return run.placeholder < 0 ||
           placeholders[size_t(run.placeholder)] == other.placeholders[size_t(otherRun.placeholder)];
}

FlatTextChange compareFlatTexts(const FlatText &before, const FlatText &after) {
    const int n0 = int(before.plain.size());
    const int n1 = int(after.plain.size());
    const int shorter = std::min(n0, n1);
    // Two text runs of one style may differ in length only.
    const auto sameStyledText = [&](const StyledRun &a, const StyledRun &b) {
        return a.placeholder < 0 && b.placeholder < 0 &&
               (before.styles == after.styles ? a.style == b.style : before.styleOf(a) == after.styleOf(b));
    };
    // The styles: equal runs from the start, then as far as a run of the same style goes.
    int stylePrefix = 0;
    {
        size_t i = 0;
        while (i < before.runs.size() && i < after.runs.size() && before.sameRun(before.runs[i], after, after.runs[i]))
            ++i;
        if (i < before.runs.size() && i < after.runs.size()) {
            const StyledRun &a = before.runs[i];
            const StyledRun &b = after.runs[i];
            stylePrefix = a.start;
            if (sameStyledText(a, b))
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
        while (i < r0 && i < r1 && before.sameRun(before.runs[r0 - 1 - i], after, after.runs[r1 - 1 - i])) {
            styleSuffix += before.runs[r0 - 1 - i].length;
            ++i;
        }
        if (i < r0 && i < r1) {
            const StyledRun &a = before.runs[r0 - 1 - i];
            const StyledRun &b = after.runs[r1 - 1 - i];
            if (sameStyledText(a, b))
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

namespace {

// How far back the script of the text before a line is looked for.
constexpr int kPieceScriptLookBack = 256;

bool pieceIsMark(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

} // namespace

bool isLineStartCut(const FlatText &text, int offset, Qt::LayoutDirection direction) {
    const QString &plain = text.plain;
    if (offset <= 0 || offset >= plain.size() || plain[offset - 1] != QChar(QChar::LineSeparator) ||
        offset > text.firstDirectionMark || plain[offset].isLowSurrogate())
        return false;
    // Directions: in a left-to-right paragraph without right-to-left letters every letter is
    // at the paragraph's level. (With them, brackets pair across lines; and on a right-to-left
    // line Qt may answer a hit with the offset before the line, which only a layout holding
    // the line before gives: there only piece starts cut, laid out past the cut.)
    if (direction != Qt::LeftToRight || text.firstRightToLeft != INT_MAX)
        return false;
    // Scripts: characters common to scripts take the script of the letter before them, or,
    // with none before, of the first one after them. A line that starts with such characters
    // is cut from the text before only where both give the same script.
    const char32_t first = pieceCodePointAt(plain, offset);
    if (QChar::script(first) > QChar::Script_Common && !pieceIsMark(first))
        return true;
    QChar::Script next = QChar::Script_Common;
    for (int i = offset; i < plain.size() && plain[i] != QChar(QChar::LineSeparator);) {
        const char32_t c = pieceCodePointAt(plain, i);
        if (QChar::script(c) > QChar::Script_Common) {
            next = QChar::script(c);
            break;
        }
        i += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    if (next == QChar::Script_Common)
        return false; // the script would come from the text after the line
    for (int i = offset, looked = 0; i > 0 && looked < kPieceScriptLookBack; ++looked) {
        const char32_t c = pieceCodePointBefore(plain, i);
        i -= QChar::requiresSurrogates(c) ? 2 : 1;
        const QChar::Script script = QChar::script(c);
        if (script > QChar::Script_Common)
            return !pieceIsMark(c) && script == next;
        if (i == 0)
            return true; // none before
    }
    return false;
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
        out.push_back(old[kept]);
        start = pieceEndOffset(old[kept]);
        top = pieceBottom(old[kept]);
        ++kept;
    }
    // One cut before a line the change reaches stays only while that line can still be cut
    // from the text before it.
    while (!out.empty() && !pieceCanStartAt(text, start, params)) {
        out.pop_back();
        --kept;
        start = out.empty() ? 0 : pieceEndOffset(out.back());
        top = out.empty() ? 0 : pieceBottom(out.back());
    }
    // So do the lines of the next piece that end with a line break before the change.
    if (kept < old.size() && !old[kept].bridge) {
        const LayoutPiece &piece = old[kept];
        for (int k = piece.endLine - 1; k > piece.firstLine; --k) {
            const int at = piece.shift + piece.layout->metrics[size_t(k)].start;
            if (at > prefix || !isLineStartCut(text, at, params.direction))
                continue;
            LayoutPiece front = piece;
            front.endLine = k;
            front.last = false;
            front.dependsUntil = at;
            out.push_back(std::move(front));
            start = at;
            top = piece.layout->tops[size_t(k)] + piece.dy;
            break;
        }
    }
    // A short layout of a few lines before them is laid out again with them, so that the
    // pieces of lines edited one after another do not dwindle to a line each.
    if (!out.empty()) {
        const LayoutPiece &last = out.back();
        if (last.firstLine == 0 && last.endLine == pieceOwnLines(*last.layout) &&
            last.layout->length < pieceLength / 8) {
            start = pieceStartOffset(last);
            top = pieceTop(last);
            out.pop_back();
        }
    }
    // From a piece start in the unchanged end on, the old lines hold, moved.
    PieceTail tail;
    tail.pieces = &old;
    tail.oldText = &oldText;
    tail.from = kept;
    tail.delta = n - int(oldText.plain.size());
    tail.sameFrom = n - previous->change.suffix;
    tail.uncuttable = oldText.firstDirectionMark;
    tail.oldUncuttable = oldText.firstUncuttable;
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
    tail.oldText = &text;
    tail.from = size_t(bridge - pieces.begin()) + 1;
    tail.sameFrom = 0;
    tail.uncuttable = text.firstDirectionMark;
    tail.oldUncuttable = text.firstUncuttable;
    layOutPiecesWithTail(text, params, pieceLength, bridge->shift, bridge->layout->tops.front() + bridge->dy, out,
                         tail, budget);
    return out;
}

} // namespace zorv::richtext::detail
