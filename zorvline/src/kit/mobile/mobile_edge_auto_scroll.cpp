/*
 * follow() stores the picture's rectangle and runs the timer while it reaches past the viewport;
 * step() measures again at each tick and moves the scroll bar by that distance. The timer stops by
 * itself at the list's end, and a later follow() starts it again.
 */
#include "kit/mobile/mobile_edge_auto_scroll.h"
#include "moc_mobile_edge_auto_scroll.cpp"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace zorv {

MobileEdgeAutoScroll::MobileEdgeAutoScroll(QAbstractScrollArea *area, double speedFactor)
    : QObject(area), _area(area) {
    _timer.setTimerType(Qt::PreciseTimer);
    // The default of 50 gives 1000 / 50 = 20 ms. Factors below 1 count as 1, so 1000 ms is the
    // longest wait.
    _timer.setInterval(std::max(1, int(std::lround(1000.0 / std::max(1.0, speedFactor)))));
    connect(&_timer, &QTimer::timeout, this, &MobileEdgeAutoScroll::step);
}

void MobileEdgeAutoScroll::follow(const QRect &windowRect) {
    _rect = windowRect;
    if (overEdge() == 0) {
        _timer.stop();
        return;
    }
    // Starting a running timer would restart its wait, so quick drag moves could hold back the
    // next step.
    if (!_timer.isActive())
        _timer.start();
}

void MobileEdgeAutoScroll::stop() {
    _timer.stop();
    _rect = QRect();
}

int MobileEdgeAutoScroll::overEdge() const {
    if (!_area || !_rect.isValid() || !_area->window())
        return 0;
    const QWidget *viewport = _area->viewport();
    const QRect view(viewport->mapTo(viewport->window(), QPoint(0, 0)), viewport->size());
    // A picture taller than the viewport scrolls toward the side it reaches further past.
    const int above = view.top() - _rect.top();
    const int below = _rect.bottom() - view.bottom();
    if (above <= 0 && below <= 0)
        return 0;
    return above >= below ? -above : below;
}

void MobileEdgeAutoScroll::step() {
    const int over = overEdge();
    QScrollBar *bar = _area ? _area->verticalScrollBar() : nullptr;
    if (!bar || over == 0) {
        _timer.stop();
        return;
    }
    const int next = std::clamp(bar->value() + over, bar->minimum(), bar->maximum());
    if (next == bar->value()) {
        _timer.stop();
        return;
    }
    bar->setValue(next);
    Q_EMIT scrolled();
}

} // namespace zorv
