/*
 * Draws the connecting lines between nodes as a short straight start, a curve and a short straight
 * end, all scaled with the map, and skips lines that lie outside the painted area.
 */
#include "zorv_mindmap/data/line_path.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace zorv::mindmap {

QPainterPath LinePath::path() const {
    QPainterPath out(start);
    out.lineTo(start.x() + 12 * scale, start.y());
    // Both control points sit halfway across, so the curve leaves and arrives horizontally. From
    // (0, 0) to (100, 40) at scale 1, the path runs to (12, 0), bends around x = 50 to (100, 40)
    // and ends at (104, 40).
    const double middle = (start.x() + end.x()) / 2;
    out.cubicTo(QPointF(middle, start.y()), QPointF(middle, end.y()), end);
    out.lineTo(end.x() + 4 * scale, end.y());
    return out;
}

void LinePathPainter::paint(QPainter &painter, QSizeF size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (const LinePath &line : paths) {
        const double minX = std::min(line.start.x(), line.end.x());
        const double maxX = std::max(line.start.x(), line.end.x());
        const double minY = std::min(line.start.y(), line.end.y());
        const double maxY = std::max(line.start.y(), line.end.y());
        if (maxX <= 0 || minX >= size.width() || maxY <= 0 || minY >= size.height())
            continue;
        QColor color = line.color;
        // An alpha of 102 out of 255 draws a dragged line at 40 percent opacity.
        if (line.isDragged)
            color.setAlpha(102);
        QPen pen(color, 2 * line.scale);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawPath(line.path());
    }
    painter.restore();
}

} // namespace zorv::mindmap
