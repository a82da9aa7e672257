/*
 * Paints the two fixed shapes of a phone sheet, antialiased, in the colours it is given or looks
 * up for the widget.
 */
#include "kit/mobile/mobile_sheet_parts.h"

#include "kit/mobile/mobile_settings_style.h"

#include <QPainter>
#include <QPainterPath>

namespace zorv {

MobileSheetHandle::MobileSheetHandle(QWidget *parent) : QWidget(parent) { setFixedHeight(22); }

void MobileSheetHandle::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(MobileKitColors::at(MobileKitColors::of(this).onSurfaceVariant, 30));
    // The 38 by 4 bar is centred: at width 360 it starts at 180 - 19 = 161.
    p.drawRoundedRect(QRectF(width() / 2.0 - 19, 10, 38, 4), 2, 2);
}

void paintMobileSheetCard(QPainter &p, const QRectF &r, double k, const QColor &fill, const QColor &border) {
    QPainterPath path;
    // The path starts and ends one pixel below the rect and stays open, so the border has no
    // bottom edge.
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + k);
    // Angles run counterclockwise from three o'clock, so 180 with a sweep of -90 goes from the
    // left side to the top.
    path.arcTo(QRectF(r.left(), r.top(), 2 * k, 2 * k), 180, -90);
    path.lineTo(r.right() - k, r.top());
    path.arcTo(QRectF(r.right() - 2 * k, r.top(), 2 * k, 2 * k), 90, -90);
    path.lineTo(r.right(), r.bottom() + 1);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border.alpha() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawPath(path);
}

} // namespace zorv
