#include "features/task/ui/timer/circle_timer.h"
#include "moc_circle_timer.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"

#include <QPainter>

#include <algorithm>

namespace zorv {

CircleTimer::CircleTimer(double progress, QColor trackColor, std::optional<QColor> arcColor, double strokeWidth,
                         QWidget *parent)
    : QWidget(parent), _progress(progress), _track(trackColor), _arc(arcColor), _stroke(strokeWidth) {
    setObjectName(QStringLiteral("CircleTimer"));
}

void CircleTimer::setProgress(double progress) {
    if (progress == _progress)
        return;
    _progress = progress;
    update();
}

void CircleTimer::setArcColor(std::optional<QColor> color) {
    _arc = color;
    update();
}

double CircleTimer::remainingFraction() const { return std::clamp(1.0 - _progress, 0.0, 1.0); }

QColor CircleTimer::effectiveArcColor() const {
    return _arc.value_or(DesktopLayoutTokens::primaryColor(currentDesktopTheme()));
}

void CircleTimer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QRectF box((width() - side) / 2 + _stroke / 2, (height() - side) / 2 + _stroke / 2, side - _stroke,
                     side - _stroke);
    if (_track.alpha() > 0) {
        p.setPen(QPen(_track, _stroke));
        p.drawEllipse(box);
    }
    const double fraction = remainingFraction();
    if (fraction <= 0)
        return;
    QPen pen(effectiveArcColor(), _stroke);
    p.setPen(pen);
    // From the top, anticlockwise (a clockwise ring mirrored left to right).
    p.drawArc(box, 90 * 16, int(std::round(fraction * 360 * 16)));
}

} // namespace zorv
