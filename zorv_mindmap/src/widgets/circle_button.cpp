/*
 * Fills a rounded box, lets the optional child draw clipped to it, and strokes the border last so
 * the child cannot cover it.
 */
#include "zorv_mindmap/widgets/circle_button.h"

#include <QPainter>
#include <QPainterPath>

namespace zorv::mindmap {

void CircleButton::paint(QPainter &painter, const QRectF &box) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, color);
    painter.setClipPath(shape);
    if (child)
        child(painter, box);
    painter.setClipping(false);
    painter.setPen(QPen(borderColor, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inward, so the 1-wide stroke stays inside box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

} // namespace zorv::mindmap
