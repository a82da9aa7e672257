/*
 * Draws a three-quarter arc that a timer turns while the widget is visible.
 */
#include "parts/editor/widget/note_progress_indicator.h"
#include "moc_note_progress_indicator.cpp"

#include "kit/theme/desktop_theme_context.h"

#include <QPainter>
#include <QTimer>

namespace zorv {

NoteProgressIndicator::NoteProgressIndicator(double size, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), _color(std::move(color)), _timer(new QTimer(this)) {
    setObjectName(QStringLiteral("NoteProgressIndicator"));
    setFixedSize(int(size), int(size));
    _timer->setInterval(33);
    connect(_timer, &QTimer::timeout, this, [this] {
        // 12 degrees every 33 ms is 30 steps a turn, about one second.
        _angle = (_angle + 12) % 360;
        update();
    });
}

// Tied to visibility, so a hidden indicator causes no timer wake-ups.
void NoteProgressIndicator::showEvent(QShowEvent *) { _timer->start(); }
void NoteProgressIndicator::hideEvent(QHideEvent *) { _timer->stop(); }

void NoteProgressIndicator::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A width of 36 gives a stroke of 4; below 18 the minimum of 2 applies.
    const double stroke = std::max(2.0, width() / 9.0);
    QPen pen(_color.value_or(currentDesktopTheme().primary), stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF arc = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // QPainter counts sixteenths of a degree counter-clockwise, so the negated angle turns the arc
    // clockwise.
    p.drawArc(arc, -_angle * 16, 270 * 16);
}

} // namespace zorv
