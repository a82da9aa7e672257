#include "widgets/desktop/desktop_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zorv {

void paintBoxShadow(QPainter &painter, const QRectF &box, double radius, const BoxShadow &shadow) {
    if (shadow.color.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF base = box.translated(shadow.offset).adjusted(-shadow.spreadRadius, -shadow.spreadRadius,
                                                               shadow.spreadRadius, shadow.spreadRadius);
    // Nested rings, each a little larger and fainter: a Gaussian edge of sigma ≈ blur / 2.
    const int steps = std::clamp(int(std::ceil(shadow.blurRadius / 1.5)), 1, 16);
    const double alpha = shadow.color.alphaF();
    for (int i = steps; i >= 1; --i) {
        const double grow = shadow.blurRadius * (double(i) / steps) * 0.5;
        QColor c = shadow.color;
        c.setAlphaF(float(alpha / steps * 1.2));
        painter.setBrush(c);
        const QRectF r = base.adjusted(-grow, -grow, grow, grow);
        painter.drawRoundedRect(r, radius + grow, radius + grow);
    }
    painter.restore();
}

BoxShadow elevationShadow(double elevation, const QColor &color) {
    QColor c = color;
    c.setAlphaF(float(std::min(1.0, color.alphaF() * 0.35)));
    return BoxShadow{c, QPointF(0, elevation * 0.5), elevation * 1.6, 0};
}

double shadowExtent(const BoxShadow &shadow) {
    return shadow.blurRadius * 0.5 + shadow.spreadRadius + std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y()));
}

} // namespace zorv
