#include "mermaid/painter/mermaid_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace zorv::richtext::mermaid {

void MermaidTextLayout::paint(QPainter &painter, const QPointF &topLeft, QRgb color) const {
    if (lines.empty())
        return;
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(color));
    for (const auto &[line, offset] : lines)
        painter.drawText(topLeft + offset + QPointF(0, ascent), line);
    painter.restore();
}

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
    return old._data.get() != _data.get() || old._style.get() != _style.get();
}

QRectF MermaidPainter::nodeRect(const MermaidNode &node) {
    return QRectF(node.x, node.y, node.width, node.height);
}

QPointF MermaidPainter::nodeCenter(const MermaidNode &node) {
    return {node.x + node.width / 2, node.y + node.height / 2};
}

QPen MermaidPainter::createEdgePaint(const MermaidEdge &) const {
    QPen pen(QColor::fromRgba(_style->edgeStyle.lineColor));
    pen.setWidthF(_style->edgeStyle.strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QFont MermaidPainter::fontFor(const MermaidTextStyle &textStyle) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(std::max(1, int(std::lround(textStyle.fontSize))));
    font.setWeight(QFont::Weight(std::clamp(textStyle.weight, 100, 900)));
    return font;
}

MermaidTextLayout MermaidPainter::buildTextPainter(const QString &text, const MermaidTextStyle &textStyle,
                                                   Qt::Alignment alignment, std::optional<double> maxWidth) {
    MermaidTextLayout layout;
    layout.text = text;
    layout.font = fontFor(textStyle);
    const QFontMetricsF metrics(layout.font);
    layout.ascent = metrics.ascent();
    if (text.isEmpty())
        return layout;
    if (!maxWidth || !std::isfinite(*maxWidth) || metrics.horizontalAdvance(text) <= *maxWidth) {
        layout.size = QSizeF(metrics.horizontalAdvance(text), metrics.height());
        layout.lines.emplace_back(text, QPointF());
        return layout;
    }
    // Wrapped at the maximum width, each line placed by the alignment.
    QTextLayout textLayout(text, layout.font);
    textLayout.beginLayout();
    double y = 0;
    double widest = 0;
    std::vector<std::pair<QString, double>> lines;
    for (QTextLine line = textLayout.createLine(); line.isValid(); line = textLayout.createLine()) {
        line.setLineWidth(std::max(1.0, *maxWidth));
        const QString piece = text.mid(line.textStart(), line.textLength());
        lines.emplace_back(piece, line.naturalTextWidth());
        widest = std::max(widest, line.naturalTextWidth());
        y += metrics.height();
    }
    textLayout.endLayout();
    double top = 0;
    for (const auto &[piece, width] : lines) {
        double left = 0;
        if (alignment & Qt::AlignHCenter)
            left = (widest - width) / 2;
        else if (alignment & Qt::AlignRight)
            left = widest - width;
        layout.lines.emplace_back(piece, QPointF(left, top));
        top += metrics.height();
    }
    layout.size = QSizeF(widest, y);
    return layout;
}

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

MermaidArrowHeadGeometry MermaidPainter::arrowHeadGeometry(const QPointF &tip, ArrowType type, double angle) {
    MermaidArrowHeadGeometry geometry;
    const QPointF along(std::cos(angle), std::sin(angle));
    switch (type) {
    case ArrowType::arrow:
        geometry.strokes.emplace_back(tip, tip - 10 * QPointF(std::cos(angle - 0.4), std::sin(angle - 0.4)));
        geometry.strokes.emplace_back(tip, tip - 10 * QPointF(std::cos(angle + 0.4), std::sin(angle + 0.4)));
        break;
    case ArrowType::none:
        break;
    case ArrowType::circle:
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
    thick.setWidthF(paint.widthF() * 2);
    return thick;
}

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

QPolygonF mermaidPolylinePiece(const QPolygonF &polyline, double start, double end) {
    QPolygonF piece;
    double walked = 0;
    for (qsizetype i = 1; i < polyline.size() && walked <= end; ++i) {
        const QLineF segment(polyline[i - 1], polyline[i]);
        const double length = segment.length();
        const double segmentEnd = walked + length;
        if (segmentEnd > start && length > 0) {
            const double from = std::max(start, walked);
            const double to = std::min(end, segmentEnd);
            const QPointF a = segment.pointAt((from - walked) / length);
            if (piece.isEmpty())
                piece.append(a);
            piece.append(segment.pointAt((to - walked) / length));
        }
        walked = segmentEnd;
    }
    return piece;
}

std::vector<QPolygonF> MermaidPainter::dashedPathPieces(const QPainterPath &path, double dash, double gap) {
    std::vector<QPolygonF> pieces;
    if (!(dash > 0) || gap < 0)
        return pieces;
    const QList<QPolygonF> contours = path.toSubpathPolygons();
    for (const QPolygonF &contour : contours) {
        const double length = mermaidPolylineLength(contour);
        for (double s = 0; s < length;) {
            const double e = std::min(s + dash, length);
            pieces.push_back(mermaidPolylinePiece(contour, s, e));
            s = e + gap;
        }
    }
    return pieces;
}

void MermaidPainter::drawLine(QPainter &canvas, const QPointF &from, const QPointF &to, const QPen &paint,
                              LineType type) {
    canvas.save();
    canvas.setBrush(Qt::NoBrush);
    switch (type) {
    case LineType::dotted:
        canvas.setPen(paint);
        for (const QLineF &segment : dashedLineSegments(from, to, {5, 5}))
            canvas.drawLine(segment);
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
    canvas.setBrush(Qt::NoBrush);
    switch (type) {
    case LineType::dotted:
        canvas.setPen(paint);
        for (const QPolygonF &piece : dashedPathPieces(path, 5, 5))
            canvas.drawPolyline(piece);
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
