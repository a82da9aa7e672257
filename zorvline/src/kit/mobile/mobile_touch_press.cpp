/*
 * Implements a long press and a drag inside the window, both built on a 500 ms single-shot timer
 * that claims the pointer when it runs out. Leaving the slop earlier stops the timer and
 * withdraws, or starts the drag at once if no hold is asked for. A drag runs through start(),
 * follow() and stop(), which create, move and delete the ghost. Handlers such as onDrop are copied
 * to a local first, so the function outlives a gesture deleted during the call.
 */
#include "kit/mobile/mobile_touch_press.h"
#include "moc_mobile_touch_press.cpp"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace zorv {

namespace {

// Straight-line distance: 6 px across and 6 down is 8.5 and beyond, while 5 and 6 is 7.8 and
// within.
bool mobileTouchBeyondSlop(const MobilePointer &pointer) {
    const QPointF d = pointer.travel();
    return std::hypot(d.x(), d.y()) > kMobileTouchSlop;
}

// The dragged widget's picture, drawn half transparent above the page.
class MobileDragGhost : public QWidget {
public:
    MobileDragGhost(QPixmap picture, QWidget *window) : QWidget(window), _picture(std::move(picture)) {
        setObjectName(QStringLiteral("MobileDragGhost"));
        // The ghost lies under the pointer and must not take mouse events from the widgets below
        // it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // Size in logical pixels: a 200 by 80 picture at device ratio 2 gives a 100 by 40 widget.
        resize(_picture.deviceIndependentSize().toSize());
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setOpacity(0.85);
        p.drawPixmap(0, 0, _picture);
    }

private:
    QPixmap _picture;
};

} // namespace

MobileLongPress::MobileLongPress(QWidget *target, Settings settings)
    : MobileTouchGesture(target), _settings(std::move(settings)) {
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(kMobileLongPressMs);
    connect(&_timer, &QTimer::timeout, this, [this] { fire(); });
}

void MobileLongPress::pressed(const MobilePointer &) {
    _fired = false;
    _timer.start();
}

void MobileLongPress::moved(const MobilePointer &pointer) {
    // Once fired, the gesture owns the pointer and travel no longer matters.
    if (!_fired && mobileTouchBeyondSlop(pointer)) {
        _timer.stop();
        // After this neither released() nor cancelled() arrives, so the timer has to be stopped
        // here.
        withdraw();
    }
}

void MobileLongPress::released(const MobilePointer &pointer) {
    _timer.stop();
    // Tests the slop again, because the release may lie elsewhere with no move before it.
    if (!_fired && !mobileTouchBeyondSlop(pointer) && _settings.onTap) {
        const std::function<void()> tap = _settings.onTap; // the call may delete this gesture
        tap();
    }
}

void MobileLongPress::cancelled() { _timer.stop(); }

void MobileLongPress::fire() {
    // Claiming also takes the press back from the widget, so a long press is not followed by a
    // click. If another gesture owns the pointer, nothing fires.
    if (!isTracking() || !claim())
        return;
    _fired = true;
    if (_settings.onLongPress) {
        const std::function<void(QPoint)> call = _settings.onLongPress;
        call(pointer().position.toPoint());
    }
}

MobileInWindowDrag::MobileInWindowDrag(QWidget *target, Settings settings)
    : MobileTouchGesture(target), _settings(std::move(settings)) {
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(kMobileLongPressMs);
    connect(&_timer, &QTimer::timeout, this, [this] {
        if (isTracking() && claim())
            start();
    });
}

// The ghost is a child of the window, not of this gesture, so it would outlive it. If the window
// deleted it first, the pointer is null and this does nothing.
MobileInWindowDrag::~MobileInWindowDrag() { delete _ghost.data(); }

QPoint MobileInWindowDrag::clampToWindow(const QWidget *widget, QPointF windowPosition) {
    const QWidget *window = widget ? widget->window() : nullptr;
    if (!window)
        return windowPosition.toPoint();
    // In a window 360 wide x stays within 0 to 359. The inner max keeps the upper bound at 0 or
    // more for an empty window, as std::clamp requires.
    const int x = std::clamp(int(std::lround(windowPosition.x())), 0, std::max(0, window->width() - 1));
    const int y = std::clamp(int(std::lround(windowPosition.y())), 0, std::max(0, window->height() - 1));
    return {x, y};
}

void MobileInWindowDrag::pressed(const MobilePointer &) {
    _dragging = false;
    // Without the hold no timer runs, and moved() starts the drag.
    if (_settings.afterLongPress)
        _timer.start();
}

void MobileInWindowDrag::moved(const MobilePointer &pointer) {
    if (_dragging) {
        follow(pointer.position);
        return;
    }
    if (!mobileTouchBeyondSlop(pointer))
        return;
    if (_settings.afterLongPress) {
        // Moved before the hold: a scroll or a swipe, not a drag.
        _timer.stop();
        withdraw();
    } else if (claim()) {
        start();
        follow(pointer.position);
    }
}

void MobileInWindowDrag::released(const MobilePointer &pointer) {
    _timer.stop();
    if (!_dragging)
        return;
    const QPoint at = clampToWindow(target(), pointer.position);
    // The ghost is gone and isDragging() is false before onDrop runs.
    stop();
    if (_settings.onDrop) {
        const std::function<void(QPoint)> drop = _settings.onDrop;
        drop(at);
    }
}

void MobileInWindowDrag::cancelled() {
    _timer.stop();
    if (!_dragging)
        return;
    stop();
    if (_settings.onCancel) {
        const std::function<void()> cancel = _settings.onCancel;
        cancel();
    }
}

void MobileInWindowDrag::start() {
    QWidget *source = target();
    if (!source)
        return;
    _dragging = true;
    const QPoint pressed = clampToWindow(source, pointer().pressPosition);
    // Pressing at (50, 310) on a widget placed at (20, 300) gives (30, 10), so the ghost first
    // covers the widget exactly, unless the window's edge shifts it.
    _hotSpot = _settings.hotSpot ? *_settings.hotSpot : source->mapFrom(source->window(), pressed);
    _ghost = new MobileDragGhost(_settings.picture ? _settings.picture() : source->grab(), source->window());
    follow(pointer().position);
    // follow() has already sent a first onMove by now; onStart comes after it and gets the press
    // position, not the current one.
    if (_settings.onStart) {
        const std::function<void(QPoint)> call = _settings.onStart;
        call(pressed);
    }
}

void MobileInWindowDrag::follow(QPointF windowPosition) {
    const QPoint at = clampToWindow(target(), windowPosition);
    if (_ghost && target()) {
        const QWidget *window = target()->window();
        QPoint topLeft = at - _hotSpot;
        // Keeps the whole ghost visible: 100 px wide in a window of 360, its left edge stays
        // within 0 to 260. onMove still gets the pointer's own position, so the two can drift
        // apart near an edge.
        topLeft.setX(std::clamp(topLeft.x(), 0, std::max(0, window->width() - _ghost->width())));
        topLeft.setY(std::clamp(topLeft.y(), 0, std::max(0, window->height() - _ghost->height())));
        _ghost->move(topLeft);
    }
    if (_settings.onMove) {
        const std::function<void(QPoint)> call = _settings.onMove;
        call(at);
    }
}

void MobileInWindowDrag::stop() {
    _dragging = false;
    // The QPointer turns null by itself, so ghost() reports no picture and a second call is
    // harmless.
    delete _ghost.data();
}

} // namespace zorv
