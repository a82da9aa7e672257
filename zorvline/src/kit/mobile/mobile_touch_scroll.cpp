/*
 * Turns touch events into scrolling, flings and pull to refresh for one scroll area. pressed() and
 * moved() decide whether the gesture belongs to the list. A claimed drag then either sets the
 * scroll bar or, above the top, feeds setPull(), which places the ring. released() ends a drag in
 * one of three ways: a refresh, a timed fling driven by flingStep(), or nothing. Pull and refresh
 * share one indicator, and `_refreshing` keeps a new pull from starting while a handler runs.
 */
#include "kit/mobile/mobile_touch_scroll.h"
#include "moc_mobile_touch_scroll.cpp"

#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <cmath>
#include <exception>

namespace zorv {

namespace {

// A ring that fills as the list is pulled and spins while the refresh runs.
class MobileRefreshIndicator : public QWidget {
public:
    explicit MobileRefreshIndicator(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("MobileRefreshIndicator"));
        // The ring lies over the list, so without this it would take the presses meant for the
        // rows below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(36, 36);
        _spin.setInterval(16);
        connect(&_spin, &QTimer::timeout, this, [this] {
            _angle = (_angle + 12) % 360;
            update();
        });
        hide();
    }
    void show(double progress, bool spinning) {
        _progress = std::clamp(progress, 0.0, 1.0);
        // Starting an active QTimer restarts its interval, so the timer is touched only when the
        // spinning state changes.
        if (spinning != _spin.isActive())
            spinning ? _spin.start() : _spin.stop();
        setVisible(spinning || _progress > 0);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette &pal = palette();
        p.setPen(Qt::NoPen);
        p.setBrush(pal.color(QPalette::Base));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        QPen pen(pal.color(QPalette::Highlight), 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF ring = QRectF(rect()).adjusted(10, 10, -10, -10);
        // While pulling, the arc grows with progress: half a pull draws 150 degrees and a full one
        // 300, which leaves a gap even when complete.
        const double span = _spin.isActive() ? 270 : 300 * _progress;
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: 90
        // starts at the top and the negative span runs clockwise.
        p.drawArc(ring, int((90 - _angle) * 16), int(-span * 16));
    }

private:
    QTimer _spin;
    int _angle = 0;
    double _progress = 0;
};

} // namespace

MobileTouchScroll::MobileTouchScroll(QAbstractScrollArea *area)
    : MobileTouchGesture(area->viewport()), _area(area), _indicator(new MobileRefreshIndicator(area)) {
    // A list that follows the finger shows the phone's thin bar, not the desktop one with arrows.
    makeThinScrollBars(area);
    _fling.setInterval(16);
    connect(&_fling, &QTimer::timeout, this, [this] { flingStep(); });
}

QScrollBar *MobileTouchScroll::bar() const { return _area->verticalScrollBar(); }

void MobileTouchScroll::setRefreshHandler(std::function<QCoro::Task<>()> handler) { _handler = std::move(handler); }

// Without a running fling nothing is claimed yet, so a plain tap still reaches the row. The drag
// origin is set here only for a caught fling, which follows the finger at once, with no slop to
// cross.
void MobileTouchScroll::pressed(const MobilePointer &) {
    _dragging = false;
    if (_fling.isActive()) {
        // A touch stops the fling and is not a tap on what lies under it.
        _fling.stop();
        if (claim()) {
            _dragging = true;
            _startValue = bar()->value();
            _claimY = pointer().position.y();
        }
    }
}

void MobileTouchScroll::moved(const MobilePointer &pointer) {
    QScrollBar *scroll = bar();
    if (!_dragging) {
        const QPointF d = pointer.travel();
        // Waits until the travel is past the slop and at least as much vertical as horizontal.
        // Until then the gesture is neither claimed nor given up.
        if (std::abs(d.y()) <= kMobileTouchSlop || std::abs(d.y()) < std::abs(d.x()))
            return;
        const bool down = d.y() > 0; // the finger goes down: towards the top of the list
        // At the top a downward drag still counts as movable when a refresh could start, which is
        // what lets an empty or short list be pulled.
        const bool canMove = down ? (scroll->value() > scroll->minimum() || (_handler && !_refreshing))
                                  : scroll->value() < scroll->maximum();
        if (!canMove) {
            withdraw(); // the sheet or page around the list may take it
            return;
        }
        if (!claim())
            return;
        _dragging = true;
        _startValue = scroll->value();
        // The slop already travelled is taken off, so the list does not jump when claimed: a
        // finger 3 pixels beyond the slop scrolls by 3.
        _claimY = pointer.pressPosition.y() + (down ? kMobileTouchSlop : -kMobileTouchSlop);
    }
    // The finger and the scroll value run in opposite directions. With a start value of 0 and the
    // finger 80 below the claim point, wanted is -80, and the excess becomes a pull of 80.
    const double wanted = _startValue - (pointer.position.y() - _claimY);
    if (wanted < scroll->minimum() && _handler && !_refreshing) {
        scroll->setValue(scroll->minimum());
        setPull(scroll->minimum() - wanted);
    } else {
        setPull(0);
        scroll->setValue(int(std::lround(std::clamp(wanted, double(scroll->minimum()), double(scroll->maximum())))));
    }
}

void MobileTouchScroll::released(const MobilePointer &pointer) {
    if (!_dragging)
        return;
    _dragging = false;
    if (_pull > 0) {
        // Read before setPull(0) clears `_pull`. The ring is hidden first, and refresh() then
        // shows it again as a spinner.
        const bool pulledEnough = _pull >= refreshDistance;
        setPull(0);
        if (pulledEnough)
            refresh();
        return;
    }
    const double velocity = -pointer.velocity.y();
    if (std::abs(velocity) < minimumFlingSpeed)
        return;
    _flingVelocity = velocity;
    // The position is kept as a double, because steps of less than one pixel would be lost in the
    // bar's whole numbers.
    _flingValue = bar()->value();
    _flingClock.start();
    _flingLast = 0;
    _fling.start();
}

void MobileTouchScroll::cancelled() {
    _dragging = false;
    setPull(0);
}

void MobileTouchScroll::setPull(double distance) {
    // Besides dropping tiny changes, this makes the setPull(0) of an ordinary scroll do nothing,
    // so scrolling during a refresh does not move the spinner.
    if (std::abs(distance - _pull) < 0.01)
        return;
    _pull = distance;
    auto *indicator = static_cast<MobileRefreshIndicator *>(_indicator);
    // Resisted: the ring comes down half as far as the finger.
    const double shown = std::min(distance, refreshDistance * 1.5) * 0.5;
    const QRect viewport = _area->viewport()->geometry();
    // The ring starts mostly above the viewport and comes down: a pull of 64 gives 32 shown and a
    // top edge at 8, and from 96 on it stays at 24.
    indicator->move(viewport.center().x() - indicator->width() / 2,
                    viewport.top() + int(shown) - indicator->height() + 12);
    indicator->raise();
    indicator->show(distance / refreshDistance, _refreshing);
    Q_EMIT pullChanged(distance);
}

void MobileTouchScroll::flingStep() {
    const qint64 now = _flingClock.elapsed();
    // Uses the measured time, not the timer's interval, so a late tick still covers the right
    // distance. The minimum of 1 ms keeps the step above zero.
    const double dt = std::max<qint64>(now - _flingLast, 1) / 1000.0;
    _flingLast = now;
    QScrollBar *scroll = bar();
    _flingValue += _flingVelocity * dt;
    // Friction: the speed falls by about 95 % a second.
    _flingVelocity *= std::exp(-3.0 * dt);
    const double clamped = std::clamp(_flingValue, double(scroll->minimum()), double(scroll->maximum()));
    scroll->setValue(int(std::lround(clamped)));
    // Ends at either limit of the list, where the clamp changed the value, or once the speed is
    // below 20 pixels a second.
    if (clamped != _flingValue || std::abs(_flingVelocity) < 20)
        _fling.stop();
}

void MobileTouchScroll::refresh() {
    if (_refreshing || !_handler)
        return;
    fireAndForget(runRefresh());
}

QCoro::Task<> MobileTouchScroll::runRefresh() {
    // The gesture may be destroyed while the handler is awaited, so members are touched after the
    // wait only if this pointer still holds.
    QPointer<MobileTouchScroll> self(this);
    _refreshing = true;
    auto *indicator = static_cast<MobileRefreshIndicator *>(_indicator);
    const QRect viewport = _area->viewport()->geometry();
    indicator->move(viewport.center().x() - indicator->width() / 2, viewport.top() + 12);
    indicator->raise();
    indicator->show(1, true);
    Q_EMIT refreshingChanged(true);
    // The coroutine keeps its own copy: replacing the handler or deleting the gesture would
    // otherwise destroy a lambda whose captures are still in use.
    const std::function<QCoro::Task<>()> handler = _handler;
    std::exception_ptr failure;
    try {
        QCoro::Task<> run = handler();
        co_await run;
    } catch (...) {
        // Held back so that the spinner and `_refreshing` are reset after a failure too. The
        // exception is passed on at the end.
        failure = std::current_exception();
    }
    if (self) {
        _refreshing = false;
        static_cast<MobileRefreshIndicator *>(_indicator)->show(0, false);
        Q_EMIT refreshingChanged(false);
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zorv
