/*
 * Turns a string and a style into positioned glyph runs, keeps them in a process-wide cache and
 * draws them with a QPainter. The TextPainter constructor normalises its inputs into a LayoutKey
 * and asks the cache for the layout; on a miss the cache builds the font and a LaidOutText, which
 * wraps, truncates and aligns the lines. Painters with equal keys can share one constant layout,
 * so measuring and painting do no shaping. Colour stays outside the key and is applied at paint
 * time.
 */
#include "zorv_draw/utils/text_painter.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace zorv::draw {

namespace {

// Font sizes are world units. Laid out on a 72-dpi device, a point is one unit, so
// fractional sizes stay exact.
const QPaintDevice *layoutDevice() {
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(2835); // 72 dpi
        img.setDotsPerMeterY(2835);
        return img;
    }();
    return &device;
}

constexpr double kMinFontSize = 0.01;
constexpr double kMaxFontSize = 100000;
// Beyond this the layout's fixed-point widths would overflow.
constexpr double kMaxLayoutWidth = 1e7;

// NaN and negative infinity become kTextFontSize, positive infinity the maximum, and zero or
// negative sizes rise to 0.01. Keeping NaN out also matters for the cache: NaN never equals
// itself, so an entry keyed by it could not be found again.
double usableFontSize(double size) {
    if (!std::isfinite(size))
        return size > 0 ? kMaxFontSize : kTextFontSize;
    return std::clamp(size, kMinFontSize, kMaxFontSize);
}

// Whatever changes shaping or line positions has to be a field here and in qHash. A setting left
// out would make texts that differ only in it share one layout.
struct LayoutKey {
    QString text;
    QString family;
    double fontSize;
    int weight;
    double height; // < 0: the font's own
    int align;
    double maxWidth; // < 0: unbounded
    bool ellipsis;
    bool operator==(const LayoutKey &) const = default;
};

size_t qHash(const LayoutKey &k, size_t seed = 0) {
    return qHashMulti(seed, k.text, k.family, k.fontSize, k.weight, k.height, k.align, k.maxWidth, k.ellipsis);
}

} // namespace

QString defaultFontFamily() {
    static const QString family = QStringLiteral("Noto Sans CJK SC");
    return family;
}

// The LayoutKey built in the TextPainter constructor repeats these family, size and weight
// fallbacks. Keep the two in step, because the cache looks up by the key but lays out with this
// font.
QFont fontForStyle(const TextStyle &style, double defaultFontSize) {
    QFont font(style.fontFamily && !style.fontFamily->isEmpty() ? *style.fontFamily : defaultFontFamily());
    font.setPointSizeF(usableFontSize(style.fontSize.value_or(defaultFontSize)));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(style.fontWeight.value_or(400), 100, 900)));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

class LaidOutText {
public:
    LaidOutText(const LayoutKey &key, const QFont &font);
    double width = 0;
    double height = 0;
    int lines = 0;
    // Shaped and positioned once; painting draws these without laying out again.
    QList<QGlyphRun> glyphRuns;

private:
    void layOut(const QString &text, const QFont &font, const LayoutKey &key, bool stopAtOverflow);
    std::unique_ptr<QTextLayout> layout;
    int firstOverflowingLine = -1;
};

LaidOutText::LaidOutText(const LayoutKey &key, const QFont &font) {
    QString text = key.text;
    // The pair is replaced first; otherwise "\r\n" would turn into two separators and add an empty
    // line.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(u'\n', QChar::LineSeparator);
    text.replace(u'\r', QChar::LineSeparator);
    layOut(text, font, key, key.ellipsis);
    // Nothing was cut. The runs already carry their line positions, so the QTextLayout can be
    // freed.
    if (firstOverflowingLine < 0) {
        glyphRuns = layout->glyphRuns();
        layout.reset();
        return;
    }
    // Keep the lines before the overflowing one, then as much of the rest as fits with "...".
    const QTextLine line = layout->lineAt(firstOverflowingLine);
    const int start = line.textStart();
    const QString rest = text.mid(start);
    const QFontMetricsF metrics(font, layoutDevice());
    const double room = key.maxWidth;
    const QString dots = QStringLiteral("...");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, rest);
    int fit = 0;
    // Stepping by grapheme keeps surrogate pairs and combining marks whole. With room 50, if three
    // graphemes plus the dots measure 48 and four measure 55, fit stops after the third. A hard
    // line break also ends the search, and if nothing fits only the dots remain.
    for (int pos = graphemes.toNextBoundary(); pos > 0; pos = graphemes.toNextBoundary()) {
        if (rest.at(pos - 1) == QChar::LineSeparator || metrics.horizontalAdvance(rest.left(pos) + dots) > room)
            break;
        fit = pos;
    }
    QString cut = text.left(start) + rest.left(fit) + dots;
    // The second pass lays out the shortened text with the overflow stop off, so it runs to the
    // end and fills in the sizes.
    layOut(cut, font, key, false);
    glyphRuns = layout->glyphRuns();
    layout.reset();
}

void LaidOutText::layOut(const QString &text, const QFont &font, const LayoutKey &key, bool stopAtOverflow) {
    layout = std::make_unique<QTextLayout>(text, font, const_cast<QPaintDevice *>(layoutDevice()));
    const bool bounded = key.maxWidth >= 0;
    const auto align = static_cast<TextAlign>(key.align);
    const bool justify = align == TextAlign::justify && bounded;
    QTextOption option;
    option.setWrapMode(bounded ? QTextOption::WordWrap : QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(justify ? Qt::AlignJustify : Qt::AlignLeft);
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const double lineWidth = bounded ? key.maxWidth : kMaxLayoutWidth;
    std::vector<QTextLine> made;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // The width decides where this line breaks, so it must be set before the next createLine
        // call.
        line.setLineWidth(lineWidth);
        made.push_back(line);
        // Word wrap does not split a word, so a line passes the bound when a single word is wider
        // than it. The 0.01 absorbs rounding.
        if (stopAtOverflow && firstOverflowingLine < 0 && line.naturalTextWidth() > key.maxWidth + 0.01) {
            firstOverflowingLine = static_cast<int>(made.size()) - 1;
            break;
        }
    }
    layout->endLayout();
    // The sizes stay unset on this path, since the constructor lays out again with the cut text.
    if (firstOverflowingLine >= 0 && stopAtOverflow)
        return;
    // Lines align within the widest line, not within maxWidth, so positions have to wait until the
    // lines have all been made. Only justified text takes the full bound as its width.
    width = 0;
    for (const QTextLine &line : made)
        width = std::max(width, line.naturalTextWidth());
    if (justify)
        width = key.maxWidth;
    const double fontSize = font.pointSizeF();
    double y = 0;
    for (QTextLine &line : made) {
        const double glyphHeight = line.ascent() + line.descent();
        // With font size 20 and height 1.5 the box is 30; glyphs 24 high are then moved down 3 to
        // sit in its middle.
        const double boxHeight = key.height >= 0 ? fontSize * key.height : glyphHeight;
        double x = 0;
        if (!justify) {
            // For line widths 100 and 60, the shorter line moves 40 when right-aligned and 20 when
            // centred.
            const double free = width - line.naturalTextWidth();
            switch (align) {
            case TextAlign::right:
            case TextAlign::end: x = free; break;
            case TextAlign::center: x = free / 2; break;
            default: break;
            }
        }
        line.setPosition(QPointF(x, y + (boxHeight - glyphHeight) / 2));
        y += boxHeight;
    }
    height = y;
    lines = static_cast<int>(made.size());
}

namespace {

class LayoutCache {
public:
    // Shaping happens with the mutex released, so a slow layout does not hold up other threads.
    // Two threads missing on the same key may both build it; the later insert replaces the earlier
    // one, and each caller keeps a valid layout.
    std::shared_ptr<const LaidOutText> get(const LayoutKey &key, const TextStyle &style, double defaultFontSize) {
        {
            std::lock_guard lock(_mutex);
            const auto it = _entries.constFind(key);
            if (it != _entries.cend())
                return it.value();
        }
        auto made = std::make_shared<const LaidOutText>(key, fontForStyle(style, defaultFontSize));
        std::lock_guard lock(_mutex);
        // A full cache is emptied rather than trimmed. Layouts still held by painters live on
        // through their shared pointers.
        if (_entries.size() >= kCapacity)
            _entries.clear();
        _entries.insert(key, made);
        return made;
    }

private:
    static constexpr qsizetype kCapacity = 4096;
    std::mutex _mutex;
    QHash<LayoutKey, std::shared_ptr<const LaidOutText>> _entries;
};

LayoutCache &layoutCache() {
    static LayoutCache cache;
    return cache;
}

} // namespace

TextPainter::TextPainter(const QString &text, const TextStyle &style, double defaultFontSize, QColor color,
                         TextAlign align, std::optional<double> maxWidth, bool ellipsis)
    : _text(text), _color(color) {
    double bound = -1;
    // A negative, infinite or NaN limit means unbounded, while zero is a real bound.
    if (maxWidth && std::isfinite(*maxWidth) && *maxWidth >= 0)
        bound = std::min(*maxWidth, kMaxLayoutWidth);
    double lineHeight = -1;
    if (style.height && std::isfinite(*style.height))
        lineHeight = std::clamp(*style.height, 0.0, 1000.0);
    // Ellipsis is dropped when there is no bound: the overflow test would otherwise compare line
    // widths with -1 and cut the first line.
    const LayoutKey key{text,
                        style.fontFamily && !style.fontFamily->isEmpty() ? *style.fontFamily : defaultFontFamily(),
                        usableFontSize(style.fontSize.value_or(defaultFontSize)),
                        std::clamp(style.fontWeight.value_or(400), 100, 900),
                        lineHeight,
                        static_cast<int>(align),
                        bound,
                        ellipsis && bound >= 0};
    _layout = layoutCache().get(key, style, defaultFontSize);
}

double TextPainter::width() const { return _layout->width; }
double TextPainter::height() const { return _layout->height; }
int TextPainter::lineCount() const { return _layout->lines; }

void TextPainter::paint(QPainter &painter, QPointF topLeft) const {
    painter.setPen(_color);
    for (const QGlyphRun &run : _layout->glyphRuns)
        painter.drawGlyphRun(topLeft, run);
}

} // namespace zorv::draw
