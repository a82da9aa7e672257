#include "zorv_richtext/rendering/text_layout_service.h"

#include "rendering/text_layout_objects.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace zorv::richtext {

namespace detail {

QSizeF PlaceholderObjectHandler::intrinsicSize(QTextDocument *, int, const QTextFormat &format) {
    return {format.doubleProperty(kPlaceholderWidthProperty), format.doubleProperty(kPlaceholderHeightProperty)};
}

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
    ascent = std::clamp(ascent, 0.0, std::max(height, 0.0));
    item.setWidth(width);
    item.setAscent(ascent);
    item.setDescent(std::max(0.0, height - ascent));
}

} // namespace detail

// ---- styled text ----

TextStyleSpec TextStyleSpec::inheritFrom(const TextStyleSpec &parent) const {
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
    InlineSpan span;
    span._kind = Kind::text;
    span._text = std::move(text);
    span._style = std::move(style);
    span._children = std::move(children);
    return span;
}

InlineSpan InlineSpan::placeholder(PlaceholderAlignment alignment, std::optional<TextStyleSpec> style) {
    InlineSpan span;
    span._kind = Kind::placeholder;
    span._alignment = alignment;
    span._style = std::move(style);
    return span;
}

InlineSpan InlineSpan::measuredWidget(PlaceholderSize size, PlaceholderAlignment alignment,
                                      std::optional<TextStyleSpec> style) {
    InlineSpan span = placeholder(alignment, std::move(style));
    span._measuredSize = size;
    return span;
}

QString InlineSpan::plainText() const {
    if (_kind == Kind::placeholder)
        return QString(QChar(QChar::ObjectReplacementCharacter));
    QString text = _text;
    for (const InlineSpan &child : _children)
        text += child.plainText();
    return text;
}

// ---- laid-out text ----

LaidOutText::~LaidOutText() = default;

int LaidOutText::textLength() const { return int(_plainText.size()); }

const QTextLayout &LaidOutText::textLayout() const { return *_layout; }

void LaidOutText::draw(QPainter *painter, const QPointF &origin) const { _layout->draw(painter, origin); }

namespace {

constexpr double kLayoutDefaultFontSize = 14;

QTextCharFormat layoutCharFormat(const TextStyleSpec &style) {
    QTextCharFormat format;
    QFont font;
    if (!style.fontFamilies.isEmpty())
        font.setFamilies(style.fontFamilies);
    font.setPixelSize(std::max(1, int(std::lround(style.fontSize.value_or(kLayoutDefaultFontSize)))));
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

struct LayoutBuilder {
    QTextCursor cursor;
    std::vector<PlaceholderDimensions> placeholders;

    void add(const InlineSpan &span, const TextStyleSpec &inherited) {
        const TextStyleSpec style = span.style() ? span.style()->inheritFrom(inherited) : inherited;
        if (span.kind() == InlineSpan::Kind::placeholder) {
            const PlaceholderSize size = TextLayoutService::estimatedPlaceholderSize(span);
            placeholders.push_back({size, span.alignment()});
            QTextCharFormat format = layoutCharFormat(style);
            format.setObjectType(detail::kPlaceholderObjectType);
            format.setProperty(detail::kPlaceholderWidthProperty, size.width);
            format.setProperty(detail::kPlaceholderHeightProperty, size.height);
            format.setProperty(detail::kPlaceholderAlignmentProperty, int(span.alignment()));
            cursor.insertText(QString(QChar(QChar::ObjectReplacementCharacter)), format);
            return;
        }
        if (!span.textValue().isEmpty()) {
            // One block: line breaks become line separators (one unit each, so offsets hold).
            QString text = span.textValue();
            text.replace(u'\n', QChar(QChar::LineSeparator));
            text.replace(u'\r', QChar(QChar::LineSeparator));
            text.replace(QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator));
            cursor.insertText(text, layoutCharFormat(style));
        }
        for (const InlineSpan &child : span.children())
            add(child, style);
    }
};

// Lines at the given width, each in a box of the style's line height when it has one.
double layoutLines(QTextLayout &layout, double lineWidth, std::optional<double> lineBoxHeight) {
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        const double natural = line.height();
        const double box = lineBoxHeight ? std::max(natural, *lineBoxHeight) : natural;
        line.setPosition(QPointF(0, y + (box - natural) / 2));
        y += box;
    }
    layout.endLayout();
    return y;
}

const QTextLine layoutLineAt(const LaidOutText &text, int index) { return text.textLayout().lineAt(index); }

// The line that holds the offset; the first or last one outside the text.
QTextLine layoutLineForOffset(const LaidOutText &text, int offset) {
    const QTextLayout &layout = text.textLayout();
    if (layout.lineCount() == 0)
        return {};
    const QTextLine line = layout.lineForTextPosition(offset);
    if (line.isValid())
        return line;
    return offset <= 0 ? layout.lineAt(0) : layout.lineAt(layout.lineCount() - 1);
}

double layoutLineTop(const TextLineMetrics &m) { return m.baseline - m.ascent; }
double layoutLineBottom(const TextLineMetrics &m) { return m.baseline + m.descent; }

double layoutDistanceToLine(const TextLineMetrics &m, double y) {
    if (y < layoutLineTop(m))
        return layoutLineTop(m) - y;
    if (y > layoutLineBottom(m))
        return y - layoutLineBottom(m);
    return 0;
}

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
TextOffsetRange layoutLineBoundary(const LaidOutText &text, int lineIndex) {
    const TextLineMetrics &m = text.lines()[size_t(lineIndex)];
    int end = m.start + m.length;
    if (end > m.start && end <= text.textLength() && text.plainText()[end - 1] == QChar(QChar::LineSeparator))
        --end;
    return {m.start, end};
}

} // namespace

// ---- the service ----

PlaceholderSize TextLayoutService::estimatedPlaceholderSize(const InlineSpan &placeholder) {
    if (placeholder.measuredSize())
        return *placeholder.measuredSize();
    const double fontSize =
        placeholder.style() && placeholder.style()->fontSize ? *placeholder.style()->fontSize : kLayoutDefaultFontSize;
    return {fontSize, fontSize * 1.2};
}

void TextLayoutService::forget() { _cache.reset(); }

LaidOutTextPtr TextLayoutService::layout(const InlineSpan &text, Qt::Alignment alignment,
                                         Qt::LayoutDirection direction, double maxWidth, double minWidth) {
    if (_cache && _cache->alignment == alignment && _cache->direction == direction && _cache->maxWidth == maxWidth &&
        _cache->minWidth == minWidth && _cache->text == text)
        return _cache->laidOut;

    std::shared_ptr<LaidOutText> laidOut(new LaidOutText());
    laidOut->_document = std::make_unique<QTextDocument>();
    QTextDocument &document = *laidOut->_document;
    document.setUndoRedoEnabled(false);
    auto *documentLayout = new detail::SingleBlockLayout(&document);
    document.setDocumentLayout(documentLayout);
    documentLayout->registerHandler(detail::kPlaceholderObjectType, new detail::PlaceholderObjectHandler(&document));
    QFont base = document.defaultFont();
    base.setPixelSize(int(kLayoutDefaultFontSize));
    document.setDefaultFont(base);

    LayoutBuilder builder{QTextCursor(&document), {}};
    QTextBlockFormat blockFormat;
    blockFormat.setLayoutDirection(direction);
    builder.cursor.setBlockFormat(blockFormat);
    const TextStyleSpec rootStyle = text.style().value_or(TextStyleSpec{});
    builder.add(text, TextStyleSpec{});
    if (!builder.placeholders.empty())
        laidOut->_placeholderDimensions = std::move(builder.placeholders);

    QTextLayout *layout = document.firstBlock().layout();
    laidOut->_layout = layout;
    laidOut->_plainText = document.firstBlock().text();
    QTextOption option;
    option.setAlignment(alignment);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);

    std::optional<double> lineBox;
    if (rootStyle.height)
        lineBox = rootStyle.fontSize.value_or(kLayoutDefaultFontSize) * *rootStyle.height;
    const bool boundedWidth = std::isfinite(maxWidth);
    // Qt wants a finite line width; an unbounded text is laid out on one very long line.
    const double lineWidth = boundedWidth ? std::max(0.0, maxWidth) : 1e9;
    double height = layoutLines(*layout, lineWidth, lineBox);
    double natural = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        natural = std::max(natural, layout->lineAt(i).naturalTextWidth());
    double width = std::max(natural, minWidth);
    if (boundedWidth)
        width = std::min(width, std::max(maxWidth, minWidth));
    // Aligned text is placed within the final width, as the caller will draw it.
    const bool leading = (alignment & Qt::AlignHorizontal_Mask) == 0 || alignment.testFlag(Qt::AlignLeft) ||
                         (alignment.testFlag(Qt::AlignLeading) && direction != Qt::RightToLeft);
    if (!leading && width != lineWidth)
        height = layoutLines(*layout, std::ceil(width), lineBox);
    laidOut->_width = width;
    laidOut->_height = height;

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
        laidOut->_lines.push_back(m);
    }

    _cache = Cache{text, alignment, direction, maxWidth, minWidth, laidOut};
    return laidOut;
}

QPointF TextLayoutService::caretOffset(const LaidOutText &text, int offset) const {
    const QTextLine line = layoutLineForOffset(text, offset);
    if (!line.isValid())
        return {};
    return {line.cursorToX(offset), line.y()};
}

double TextLayoutService::caretHeight(const LaidOutText &text, int offset) const {
    const QTextLine line = layoutLineForOffset(text, offset);
    return line.isValid() ? line.height() : 0;
}

double TextLayoutService::caretLocalX(const LaidOutText &text, int offset) const {
    return caretOffset(text, std::clamp(offset, 0, text.textLength())).x();
}

std::vector<QRectF> TextLayoutService::selectionBoxes(const LaidOutText &text, int a, int b) const {
    std::vector<QRectF> boxes;
    const int low = std::min(a, b);
    const int high = std::max(a, b);
    if (low == high)
        return boxes;
    const QTextLayout &layout = text.textLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const int start = std::max(low, line.textStart());
        const int end = std::min(high, line.textStart() + line.textLength());
        if (start >= end)
            continue;
        const double x1 = line.cursorToX(start);
        const double x2 = line.cursorToX(end);
        boxes.emplace_back(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
    }
    return boxes;
}

int TextLayoutService::offsetAt(const LaidOutText &text, const QPointF &point, int textLength) const {
    if (textLength < 1)
        return 0;
    if (text.lines().empty())
        return 0;
    const int index = layoutLineForY(text, point.y());
    const QTextLine line = layoutLineAt(text, index);
    const int position = line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    const TextOffsetRange boundary = layoutLineBoundary(text, index);
    const int low = std::clamp(boundary.start, 0, textLength);
    const int high = std::clamp(boundary.end, low, textLength);
    return std::clamp(position, low, high);
}

std::optional<int> TextLayoutService::verticalMoveOffset(const LaidOutText &text, int offset, bool downward,
                                                         std::optional<double> preferredX) const {
    const int start = std::clamp(offset, 0, text.textLength());
    const QPointF caret = caretOffset(text, start);
    const double x = preferredX.value_or(caret.x());
    const auto &lines = text.lines();
    if (lines.empty())
        return std::nullopt;
    int current = -1;
    for (int i = 0; i < int(lines.size()); ++i) {
        const TextLineMetrics &m = lines[size_t(i)];
        if (caret.y() >= m.baseline - m.height && caret.y() <= m.baseline + 1) {
            current = i;
            break;
        }
    }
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
    const int position = layoutLineAt(text, target).xToCursor(x, QTextLine::CursorBetweenCharacters);
    const int result = std::clamp(position, 0, text.textLength());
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
    int start = finder.isAtBoundary() ? position : int(finder.toPreviousBoundary());
    finder.setPosition(position);
    int end = int(finder.toNextBoundary());
    if (start < 0)
        start = 0;
    if (end < 0)
        end = length;
    return {start, end};
}

} // namespace zorv::richtext
