/*
 * Draws a round colour swatch and reports a tap when the left button goes down on it and comes up
 * inside its tap circle. The setters and mouse handlers change state and call update(); paintEvent
 * then turns that state into a hover or press halo with the dot painted over it.
 */
#include "zorv_draw/ui/color_dot.h"

#include <QMouseEvent>
#include <QPainter>

namespace zorv::draw {

ColorDot::ColorDot(Argb color, bool selected, double tapRadius, QWidget *parent)
    : QWidget(parent), _color(color), _selected(selected), _tapRadius(tapRadius) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QSize ColorDot::sizeHint() const {
    // The square fits the larger of the dot and the tap circle, rounded up: 22 for a tap radius of
    // 11, 28 for 14.
    const int side = int(std::ceil(std::max(kDiameter, 2 * _tapRadius)));
    return {side, side};
}

void ColorDot::setColor(Argb color) {
    if (color == _color)
        return;
    _color = color;
    update();
}

void ColorDot::setSelected(bool selected) {
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void ColorDot::paintDot(QPainter &p, QPointF centre, Argb color, bool selected) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the ellipse's edge, so half its width comes off the radius: 9.75 when
    // selected, 10.25 otherwise, and both dots measure 22 across.
    const double border = selected ? 2.5 : 1.5;
    p.setBrush(QColor::fromRgba(color));
    p.setPen(QPen(QColor::fromRgba(selected ? 0xFF111827u : 0xFFE5E7EBu), border));
    // The border inside the 22 across.
    const double r = kDiameter / 2 - border / 2;
    p.drawEllipse(centre, r, r);
    p.restore();
}

void ColorDot::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QPointF centre = QRectF(rect()).center();
    if (_hovered || _pressed) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, _pressed ? 36 : 18));
        p.drawEllipse(centre, _tapRadius, _tapRadius);
    }
    paintDot(p, centre, _color, _selected);
}

void ColorDot::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _pressed = true;
    update();
    event->accept();
}

void ColorDot::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_pressed)
        return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    update();
    event->accept();
    // After a press the release arrives here even from outside the widget. Measuring from the
    // centre rejects that, and the corners of the square too.
    const QPointF d = event->position() - QRectF(rect()).center();
    if (std::hypot(d.x(), d.y()) <= _tapRadius)
        Q_EMIT tapped();
}

void ColorDot::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void ColorDot::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

} // namespace zorv::draw
