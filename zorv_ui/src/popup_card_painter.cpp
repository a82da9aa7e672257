#include "zorv_ui/popup_card_painter.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace zorv::ui {

void paintPopupShadow(QPainter &painter, const QPainterPath &body, double elevation, const QColor &shadow) {
    if (elevation <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Rings around the body, fading outwards, shifted down a little as light from above would cast them.
    const int rings = std::clamp(int(elevation), 1, 3);
    const QPainterPath shifted = body.translated(0, std::min(1.0, elevation / 3));
    for (int i = rings; i >= 1; --i) {
        QColor c = shadow;
        c.setAlphaF(0.05 + 0.04 * (rings - i));
        painter.setPen(QPen(c, 2.0 * i, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(shifted);
    }
    painter.restore();
}

} // namespace zorv::ui
