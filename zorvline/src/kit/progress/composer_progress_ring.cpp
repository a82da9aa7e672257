/*
 * Paints a three-quarter ring in the theme's primary colour that turns 8 degrees per 16 ms tick,
 * with the timer running only between show and hide events.
 */
#include "kit/progress/composer_progress_ring.h"
#include "moc_composer_progress_ring.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"

#include <QPainter>

namespace zorv {

ComposerProgressRing::ComposerProgressRing(int box, double ring, QWidget *parent) : QWidget(parent), _ring(ring) {
    setFixedSize(box, box);
    _timer.setInterval(16);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + 8) % 360;
        update();
    });
}

void ComposerProgressRing::showEvent(QShowEvent *) { _timer.start(); }

void ComposerProgressRing::hideEvent(QHideEvent *) { _timer.stop(); }

void ComposerProgressRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(DesktopLayoutTokens::primaryColor(currentDesktopTheme()), 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Centres the ring: a box of 24 and a ring of 14 leave 5 on each side.
    const QRectF box((width() - _ring) / 2, (height() - _ring) / 2, _ring, _ring);
    // Qt's positive angles run counter-clockwise, so the negated start turns the arc clockwise.
    p.drawArc(box, -_angle * 16, 270 * 16);
}

} // namespace zorv
