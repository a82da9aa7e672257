/*
 * Turns text, lines and arrow heads of a diagram into layouts, pens and plain geometry, and paints
 * them on a QPainter. Text takes one path: its style is rounded to a font, buildTextPainter shapes
 * and places the lines, and the finished layout is painted with a colour given only then. Centred,
 * unwrapped layouts can be kept in a cache that belongs to the calling thread, so lookup, fill and
 * clearing must happen on the same thread to meet the same entries. Arrow heads and dashes are
 * also offered as bare points and segments, computed without a canvas. The drawing methods put
 * back the painter state they change.
 */
#include "mermaid/painter/mermaid_painter.h"

#include <QCache>
#include <QHashFunctions>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace zorv::richtext::mermaid {

namespace {

using MermaidSharedTextLayout = std::shared_ptr<const MermaidTextLayout>;

// A shaped text by its text, pixel size and weight.
struct MermaidTextKey {
    QString text;
    int pixelSize = 0;
    // Colour is deliberately no part of the key: a layout holds only shaped glyphs and gets its
    // colour in paint(), so one entry serves the same text in different colours.
    int weight = 0;

    bool operator==(const MermaidTextKey &other) const {
        return pixelSize == other.pixelSize && weight == other.weight && text == other.text;
    }
};

// Hashes exactly the fields operator== compares. A field added to one must be added to the other,
// or equal keys could land in different buckets and miss.
size_t qHash(const MermaidTextKey &key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.pixelSize, key.weight);
}

MermaidTextKey mermaidTextKey(const QString &text, const MermaidTextStyle &textStyle) {
    // Rounds the size as fontFor does, so sizes that give the same font share an entry: 13.6 and
    // 14.2 both become 14.
    return {text, int(std::lround(textStyle.fontSize)), textStyle.weight};
}

// The calling thread's shaped texts, the least recently used dropped past 4,096.
QCache<MermaidTextKey, MermaidSharedTextLayout> &sharedMermaidTextCache() {
    // One cache per thread means no lock is needed. Each entry is inserted at the default cost of
    // 1, so the limit counts texts, not bytes.
    thread_local QCache<MermaidTextKey, MermaidSharedTextLayout> cache(4096);
    return cache;
}

} // namespace

void MermaidTextLayout::paint(QPainter &painter, const QPointF &topLeft, QRgb color) const {
    if (glyphRuns.isEmpty())
        return;
    // Only the pen is changed, so it is put back by hand rather than through a full save() and
    // restore().
    const QPen previous = painter.pen();
    painter.setPen(QColor::fromRgba(color));
    for (const QGlyphRun &run : glyphRuns)
        painter.drawGlyphRun(topLeft + glyphOffset, run);
    painter.setPen(previous);
}

// The box around the bare geometry, without the pen's width: a caller that needs the painted
// extent has to add half the stroke width on each side.
QRectF MermaidArrowHeadGeometry::bounds() const {
    QRectF rect;
    for (const QLineF &stroke : strokes)
        rect = rect.united(QRectF(stroke.p1(), stroke.p2()).normalized());
    if (circleCentre)
        rect = rect.united(QRectF(*circleCentre - QPointF(circleRadius, circleRadius),
                                  QSizeF(2 * circleRadius, 2 * circleRadius)));
    return rect;
}

MermaidPainter::MermaidPainter(std::shared_ptr<const MermaidDiagramData> data, MermaidStylePtr style)
    : _data(std::move(data)), _style(std::move(style)) {}

MermaidPainter::~MermaidPainter() = default;

bool MermaidPainter::shouldRepaint(const MermaidPainter &old) const {
    // Compares identity, not content: equal data in a new object still asks for a repaint, while a
    // change made inside the same object goes unnoticed.
    return old._data.get() != _data.get() || old._style.get() != _style.get();
}

QRectF MermaidPainter::nodeRect(const MermaidNode &node) {
    return QRectF(node.x, node.y, node.width, node.height);
}

QPointF MermaidPainter::nodeCenter(const MermaidNode &node) {
    return {node.x + node.width / 2, node.y + node.height / 2};
}

// The pen comes from the style alone, so edges share one look. Round caps reach half a stroke
// width past each end of the line.
QPen MermaidPainter::createEdgePaint(const MermaidEdge &) const {
    QPen pen(QColor::fromRgba(_style->edgeStyle.lineColor));
    pen.setWidthF(_style->edgeStyle.strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QRgb MermaidPainter::backgroundTextColor() const {
    // The node style's text colour counts only in dark mode, with a light grey when it is unset.
    // Other modes always get the fixed dark grey.
    return _style->themeMode == MermaidThemeMode::dark ? _style->nodeStyle.textColor.value_or(0xFFE0E0E0) : 0xFF212121;
}

QFont MermaidPainter::fontFor(const MermaidTextStyle &textStyle) {
    // Fonts are kept: a font that has resolved its engine once skips the font database.
    thread_local QHash<QPair<int, int>, QFont> fonts;
    // Size is kept at 1 or more because Qt rejects pixel sizes of zero or below, and the weight is
    // held to 100 to 900. The clamped values are also the key, so out-of-range styles share the
    // entry of the nearest valid one.
    const int pixelSize = std::max(1, int(std::lround(textStyle.fontSize)));
    const int weight = std::clamp(textStyle.weight, 100, 900);
    auto it = fonts.find({pixelSize, weight});
    if (it == fonts.end()) {
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(pixelSize);
        font.setWeight(QFont::Weight(weight));
        it = fonts.insert({pixelSize, weight}, font);
    }
    return *it;
}

namespace {

// The advances of the text's characters one by one, summed until they pass `limit`.
double mermaidQuickWidth(const QString &text, const QFontMetricsF &metrics, double limit) {
    double width = 0;
    const qsizetype size = text.size();
    // The limit is tested before each character, so the result may pass it by one advance. That is
    // enough to tell that the text does not fit, and long texts stop early.
    for (qsizetype i = 0; i < size && width <= limit; ++i) {
        const QChar c = text[i];
        // A surrogate pair is one character in two code units. It is measured whole, as its halves
        // have no meaningful advance of their own, and the extra step skips the second half.
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            width += metrics.horizontalAdvance(text.mid(i, 2));
            ++i;
        } else {
            width += metrics.horizontalAdvance(c);
        }
    }
    return width;
}

} // namespace

// A quick estimate without shaping: kerning and ligatures between characters are not seen, so the
// width can differ from that of the built layout. The height is that of a single line.
QSizeF MermaidPainter::estimateTextSize(const QString &text, const MermaidTextStyle &textStyle) {
    if (text.isEmpty())
        return {0, 0};
    const QFontMetricsF metrics(fontFor(textStyle));
    return {mermaidQuickWidth(text, metrics, std::numeric_limits<double>::infinity()), metrics.height()};
}

// Passes the width as the limit, so measuring ends once the text is known to be too wide. Empty
// text fits any width that is not negative.
bool MermaidPainter::estimateTextWithin(const QString &text, const MermaidTextStyle &textStyle, double width) {
    if (text.isEmpty())
        return 0 <= width;
    return mermaidQuickWidth(text, QFontMetricsF(fontFor(textStyle)), width) <= width;
}

std::shared_ptr<const MermaidTextLayout> MermaidPainter::sharedTextLayout(const QString &text,
                                                                          const MermaidTextStyle &textStyle) {
    // Re-renders of edited code, and the view parsing what the code block sized, mostly
    // meet texts shaped before.
    QCache<MermaidTextKey, MermaidSharedTextLayout> &cache = sharedMermaidTextCache();
    MermaidTextKey key = mermaidTextKey(text, textStyle);
    if (MermaidSharedTextLayout *hit = cache.object(key))
        return *hit;
    // Entries are always centred and unwrapped, which is why neither alignment nor a maximum width
    // appears in the key. Text needing either goes through buildTextPainter directly.
    auto layout = std::make_shared<const MermaidTextLayout>(buildTextPainter(text, textStyle, Qt::AlignHCenter));
    // The cache owns the heap-allocated pointer and deletes it on eviction. Callers hold their own
    // shared reference, so a layout in use outlives its entry.
    cache.insert(std::move(key), new MermaidSharedTextLayout(layout));
    return layout;
}

// Looks up without shaping: a miss gives null and adds nothing. A hit counts as a use and so
// delays the entry's eviction.
std::shared_ptr<const MermaidTextLayout> MermaidPainter::cachedTextLayout(const QString &text,
                                                                          const MermaidTextStyle &textStyle) {
    if (MermaidSharedTextLayout *hit = sharedMermaidTextCache().object(mermaidTextKey(text, textStyle)))
        return *hit;
    return nullptr;
}

void MermaidPainter::clearSharedTextLayouts() {
    // Empties the calling thread's cache only; layouts already handed out stay valid through their
    // shared pointers.
    sharedMermaidTextCache().clear();
}

MermaidTextLayout MermaidPainter::buildTextPainter(const QString &text, const MermaidTextStyle &textStyle,
                                                   Qt::Alignment alignment, std::optional<double> maxWidth) {
    MermaidTextLayout layout;
    layout.text = text;
    if (text.isEmpty())
        return layout;
    const bool wraps = maxWidth && std::isfinite(*maxWidth);
    QTextLayout textLayout(text, fontFor(textStyle));
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute); // right-to-left text starts at 0 too
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    textLayout.setTextOption(option);
    // Keeps the shaped glyphs after endLayout(), so that glyphRuns() below need not shape the text
    // again.
    textLayout.setCacheEnabled(true);
    textLayout.beginLayout();
    double top = 0;
    double widest = 0;
    std::vector<QTextLine> lines;
    for (QTextLine line = textLayout.createLine(); line.isValid(); line = textLayout.createLine()) {
        // Unwrapped lines get a width far beyond real text, so nothing breaks them. A wrapping
        // width is held to at least 1.
        line.setLineWidth(wraps ? std::max(1.0, *maxWidth) : 1e7);
        line.setPosition(QPointF(0, top));
        top += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        lines.push_back(line);
    }
    // Lines placed by the alignment within the widest.
    for (QTextLine &line : lines) {
        double left = 0;
        if (alignment & Qt::AlignHCenter)
            left = (widest - line.naturalTextWidth()) / 2;
        else if (alignment & Qt::AlignRight)
            left = widest - line.naturalTextWidth();
        line.setPosition(QPointF(left, line.position().y()));
    }
    textLayout.endLayout();
    layout.lineCount = int(lines.size());
    layout.size = QSizeF(widest, top);
    layout.glyphRuns = textLayout.glyphRuns();
    return layout;
}

// The position is the centre of the text, not its top left corner.
QRectF MermaidPainter::textRect(const QPointF &position, const QSizeF &textSize) {
    return QRectF(position.x() - textSize.width() / 2, position.y() - textSize.height() / 2, textSize.width(),
                  textSize.height());
}

QRectF MermaidPainter::textBackgroundRect(const QPointF &position, const QSizeF &textSize) {
    return textRect(position, textSize).adjusted(-4, -2, 4, 2);
}

void MermaidPainter::drawText(QPainter &canvas, const QString &text, const QPointF &position,
                              const MermaidTextStyle &textStyle, Qt::Alignment alignment,
                              std::optional<QRgb> backgroundColor, std::optional<double> maxWidth) {
    // The layout comes first because the background is sized from it; the text is painted last so
    // that it lies on top.
    const MermaidTextLayout layout = buildTextPainter(text, textStyle, alignment, maxWidth);
    if (backgroundColor) {
        canvas.save();
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(QColor::fromRgba(*backgroundColor));
        canvas.drawRoundedRect(textBackgroundRect(position, layout.size), 3, 3);
        canvas.restore();
    }
    layout.paint(canvas, textRect(position, layout.size).topLeft(), textStyle.color);
}

// The angle is in radians and points the way the line travels, so subtracting along it steps back
// from the tip.
MermaidArrowHeadGeometry MermaidPainter::arrowHeadGeometry(const QPointF &tip, ArrowType type, double angle) {
    MermaidArrowHeadGeometry geometry;
    const QPointF along(std::cos(angle), std::sin(angle));
    switch (type) {
    case ArrowType::arrow:
        // Each arm is 10 long and 0.4 radians off the line. For a tip at (100, 50) and angle 0,
        // this one ends near (90.8, 53.9) and the other near (90.8, 46.1).
        geometry.strokes.emplace_back(tip, tip - 10 * QPointF(std::cos(angle - 0.4), std::sin(angle - 0.4)));
        geometry.strokes.emplace_back(tip, tip - 10 * QPointF(std::cos(angle + 0.4), std::sin(angle + 0.4)));
        break;
    case ArrowType::none:
        break;
    case ArrowType::circle:
        // Centre distance and radius are both 5, so the circle just touches the tip.
        geometry.circleCentre = tip - 5 * along;
        geometry.circleRadius = 5;
        break;
    case ArrowType::cross: {
        // Upright whatever the angle.
        const QPointF centre = tip - 8 * along;
        geometry.strokes.emplace_back(centre + QPointF(-4, -4), centre + QPointF(4, 4));
        geometry.strokes.emplace_back(centre + QPointF(4, -4), centre + QPointF(-4, 4));
        break;
    }
    }
    return geometry;
}

void MermaidPainter::drawArrowHead(QPainter &canvas, const QPointF &tip, ArrowType type, QPen &paint, double angle) {
    const MermaidArrowHeadGeometry geometry = arrowHeadGeometry(tip, type, angle);
    canvas.save();
    canvas.setPen(paint);
    canvas.setBrush(Qt::NoBrush);
    for (const QLineF &stroke : geometry.strokes)
        canvas.drawLine(stroke);
    if (geometry.circleCentre)
        canvas.drawEllipse(*geometry.circleCentre, geometry.circleRadius, geometry.circleRadius);
    canvas.restore();
}

QPen MermaidPainter::thickPaint(const QPen &paint) {
    QPen thick(paint);
    // A width of zero stays zero when doubled, so a hairline pen remains a hairline.
    thick.setWidthF(paint.widthF() * 2);
    return thick;
}

QPen MermaidPainter::dashedPaint(const QPen &paint, double dash, double gap) {
    QPen dashed(paint);
    // Qt counts the pattern in pen widths; a zero width draws one pixel wide.
    const double width = paint.widthF() > 0 ? paint.widthF() : 1.0;
    // With a pen 2 wide, a dash of 5 is stored as 2.5 and drawn as 5 units again, so dash lengths
    // do not grow with the pen.
    dashed.setDashPattern({dash / width, gap / width});
    dashed.setDashOffset(0);
    return dashed;
}

// Entries of the pattern alternate between drawn and skipped, starting drawn. A length of 12 with
// {5, 5} gives 0 to 5 and 10 to 12, the last dash cut at the end.
std::vector<QLineF> MermaidPainter::dashedLineSegments(const QPointF &from, const QPointF &to,
                                                       const std::vector<double> &pattern) {
    std::vector<QLineF> segments;
    const double length = QLineF(from, to).length();
    if (!(length > 0) || !std::isfinite(length) || pattern.empty())
        return segments;
    const QPointF unit = (to - from) / length;
    double s = 0;
    std::size_t i = 0;
    bool drawing = true;
    while (s < length) {
        const double step = std::min(pattern[i], length - s);
        if (!(step > 0))
            break; // a pattern of zeros would never move on
        const double e = s + step;
        if (drawing)
            segments.emplace_back(from + s * unit, from + e * unit);
        // Toggled apart from the index, so a pattern with an odd count swaps roles on each round:
        // {4} draws 4 and skips 4.
        drawing = !drawing;
        i = (i + 1) % pattern.size();
        s = e;
    }
    return segments;
}

double mermaidPolylineLength(const QPolygonF &polyline) {
    double length = 0;
    for (qsizetype i = 1; i < polyline.size(); ++i)
        length += QLineF(polyline[i - 1], polyline[i]).length();
    return length;
}

// Returns each dash as a polyline that follows the path's bends, with curves flattened first. The
// pattern starts afresh on each subpath.
std::vector<QPolygonF> MermaidPainter::dashedPathPieces(const QPainterPath &path, double dash, double gap) {
    std::vector<QPolygonF> pieces;
    // A positive dash and a gap of zero or more make s grow with each piece, which is what ends
    // the walk.
    if (!(dash > 0) || gap < 0)
        return pieces;
    const QList<QPolygonF> contours = path.toSubpathPolygons();
    for (const QPolygonF &contour : contours) {
        // One walk along the contour: a piece opens at s and closes at s + dash (or the end).
        const double length = mermaidPolylineLength(contour);
        // Here s is the distance at which the current or next dash starts, and walked is the
        // distance at the start of the current segment.
        double s = 0;
        double walked = 0;
        bool open = false;
        QPolygonF piece;
        for (qsizetype i = 1; i < contour.size() && s < length; ++i) {
            const QLineF segment(contour[i - 1], contour[i]);
            const double segmentLength = segment.length();
            if (!(segmentLength > 0))
                continue;
            const double segmentEnd = walked + segmentLength;
            while (s < length) {
                if (!open) {
                    // A dash starting exactly on a corner is left to the next segment, so it opens
                    // in the new direction.
                    if (s >= segmentEnd)
                        break;
                    piece = QPolygonF{segment.pointAt((s - walked) / segmentLength)};
                    open = true;
                }
                const double e = std::min(s + dash, length);
                // The dash runs past this segment: the corner is added and the piece stays open.
                // On (0,0), (8,0), (8,8) with dash 10 and gap 2, the first piece is (0,0), (8,0),
                // (8,2) and the second (8,4), (8,8).
                if (e > segmentEnd) {
                    piece.append(contour[i]);
                    break;
                }
                piece.append(segment.pointAt((e - walked) / segmentLength));
                pieces.push_back(std::move(piece));
                piece = QPolygonF();
                open = false;
                s = e + gap;
            }
            walked = segmentEnd;
        }
        // A dash still open when the points run out is kept if it has at least two points.
        if (open && piece.size() > 1)
            pieces.push_back(std::move(piece));
    }
    return pieces;
}

void MermaidPainter::drawLine(QPainter &canvas, const QPointF &from, const QPointF &to, const QPen &paint,
                              LineType type) {
    canvas.save();
    canvas.setBrush(Qt::NoBrush);
    switch (type) {
    case LineType::dotted:
        canvas.setPen(dashedPaint(paint, 5, 5));
        canvas.drawLine(from, to);
        break;
    case LineType::thick:
        canvas.setPen(thickPaint(paint));
        canvas.drawLine(from, to);
        break;
    case LineType::solid:
        canvas.setPen(paint);
        canvas.drawLine(from, to);
        break;
    }
    canvas.restore();
}

void MermaidPainter::drawPathLine(QPainter &canvas, const QPainterPath &path, const QPen &paint, LineType type) {
    canvas.save();
    // Without this, drawPath would also fill the area the path encloses with the canvas's current
    // brush, even for an open path.
    canvas.setBrush(Qt::NoBrush);
    switch (type) {
    case LineType::dotted:
        canvas.setPen(dashedPaint(paint, 5, 5));
        canvas.drawPath(path);
        break;
    case LineType::thick:
        canvas.setPen(thickPaint(paint));
        canvas.drawPath(path);
        break;
    case LineType::solid:
        canvas.setPen(paint);
        canvas.drawPath(path);
        break;
    }
    canvas.restore();
}

} // namespace zorv::richtext::mermaid
