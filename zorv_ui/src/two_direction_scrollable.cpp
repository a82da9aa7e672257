/*
 * Scrolls one content widget on two axes, with the offsets held by two external ScrollControllers.
 * Drags, wheel steps, fling frames and the overlay bars all end in a controller's jumpTo; the
 * controller's listener then calls onControllerScroll, which rebuilds the content at the new
 * offsets and updates the bars. Holding Control suspends panning and turns the wheel into
 * onControlScroll calls. One elapsed clock times both the pointer samples and the fling, so their
 * times are comparable.
 */
#include "zorv_ui/two_direction_scrollable.h"

#include "zorv_ui/hardware_keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zorv::ui {
namespace {
constexpr int kScrollbarThickness = 8;
constexpr int kScrollbarHideMs = 600;   // thumbs fade this long after the last movement
constexpr int kFlingFrameMs = 16;
constexpr double kPanSlop = 2;          // a mouse drag pans once it has moved this far
constexpr qint64 kVelocityWindowMs = 100;
constexpr qint64 kPointerStoppedMs = 40; // a pointer held still this long before release flings nothing
} // namespace

// The container.

ScrollContainer::ScrollContainer(OnLayout onLayout, QWidget *parent) : QWidget(parent), _onLayout(std::move(onLayout)) {}

// setParent hides a widget in Qt, so show must follow it. A null child is accepted: the layout
// callback still runs.
void ScrollContainer::setChild(QWidget *child) {
    _child = child;
    if (child) {
        child->setParent(this);
        child->show();
    }
    relayout();
}

void ScrollContainer::setOnLayout(OnLayout onLayout) {
    _onLayout = std::move(onLayout);
    relayout();
}

void ScrollContainer::relayout() {
    if (_child)
        _child->setGeometry(rect());
    if (_onLayout)
        _onLayout(size());
}

void ScrollContainer::resizeEvent(QResizeEvent *) { relayout(); }

// The view.

TwoDirectionScrollable::TwoDirectionScrollable(Settings settings, QWidget *parent)
    : QAbstractScrollArea(parent), _settings(std::move(settings)) {
    // Both controllers are required; they are used below without null checks.
    Q_ASSERT(_settings.horizontalController && _settings.verticalController);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _clock.start();

    _container = new ScrollContainer({}, viewport());
    // setOnLayout lays out at once, so the settings' onLayout already runs here, inside the
    // constructor and before the scroll bars exist.
    _container->setOnLayout([this](QSize size) {
        if (_settings.onLayout)
            _settings.onLayout(QSizeF(size), _settings.horizontalController->offset(),
                               _settings.verticalController->offset());
    });

    // Thumbs over the content, shown while it scrolls: the vertical one inside, the
    // horizontal one along the whole bottom edge.
    _verticalBar = new QScrollBar(Qt::Vertical, this);
    _horizontalBar = new QScrollBar(Qt::Horizontal, this);
    for (QScrollBar *bar : {_horizontalBar, _verticalBar}) {
        bar->hide();
        ScrollController *controller =
            bar == _horizontalBar ? _settings.horizontalController : _settings.verticalController;
        // This should move the content only when the user moves the bar. syncBars also changes the
        // value, and without the _syncingBars test its rounded number would be written back: an
        // offset of 50.4 would become 50.
        connect(bar, &QScrollBar::valueChanged, this, [this, controller](int value) {
            if (!_syncingBars && _controlPressed == false)
                controller->jumpTo(value);
        });
    }
    _barHideTimer = new QTimer(this);
    _barHideTimer->setSingleShot(true);
    _barHideTimer->setInterval(kScrollbarHideMs);
    // A bar that is hovered or dragged stays and restarts the single-shot timer, so it is checked
    // again after another 600 ms. The other bar can hide meanwhile.
    connect(_barHideTimer, &QTimer::timeout, this, [this] {
        for (QScrollBar *bar : {_horizontalBar, _verticalBar}) {
            if (bar->underMouse() || bar->isSliderDown())
                _barHideTimer->start();
            else
                bar->hide();
        }
    });
    _frameTimer = new QTimer(this);
    _frameTimer->setTimerType(Qt::PreciseTimer);
    _frameTimer->setInterval(kFlingFrameMs);
    connect(_frameTimer, &QTimer::timeout, this, [this] { flingFrame(); });

    for (ScrollController *c : {_settings.horizontalController, _settings.verticalController}) {
        c->attach();
        const auto id = c->addListener([this] { onControllerScroll(); });
        // The lifetime token is kept beside the raw pointer so that the destructor can tell
        // whether the controller still exists.
        _listening.push_back({c, c->lifetime(), id});
        connect(c, &ScrollController::metricsChanged, this, [this] { syncBars(); });
    }
    _keyboardHandler = HardwareKeyboard::instance().addHandler([this](QKeyEvent *e) { return handleKeyEvent(e); });
    // The first build comes last, when the container, bars, timers and listeners are in place.
    rebuild();
}

// The keyboard handler and the listeners capture this, so they must be removed here. A controller
// may die before the view; its pointer must then not be touched, which the expired token shows.
TwoDirectionScrollable::~TwoDirectionScrollable() {
    HardwareKeyboard::instance().removeHandler(_keyboardHandler);
    for (const Listening &l : _listening) {
        if (l.alive.expired())
            continue;
        l.controller->removeListener(l.id);
        l.controller->detach();
    }
}

// Pixels for one wheel notch: 3 scroll lines give 60. A setting of 0 still gives 20.
double TwoDirectionScrollable::wheelNotchPixels() { return 20.0 * std::max(1, QApplication::wheelScrollLines()); }

QWidget *TwoDirectionScrollable::content() const { return _content; }

bool TwoDirectionScrollable::isFlinging() const { return _frameTimer->isActive(); }

bool TwoDirectionScrollable::handleKeyEvent(QKeyEvent *event) {
    bool held = event->modifiers().testFlag(Qt::ControlModifier);
    // For the Control key itself the event type decides, because whether the modifiers already
    // include that key differs between platforms.
    if (event->key() == Qt::Key_Control)
        held = event->type() == QEvent::KeyPress;
    setControlPressed(held);
    return false; // never consumed
}

void TwoDirectionScrollable::setControlPressed(bool pressed) {
    // The handler runs for ordinary keys too; without this return each of them would cause a
    // rebuild.
    if (pressed == _controlPressed)
        return;
    _controlPressed = pressed;
    if (pressed) {
        // No scrolling while Control is held: a pan in progress ends where it is.
        _pressAt.reset();
        _panning = false;
    }
    rebuild();
}

void TwoDirectionScrollable::rebuild() {
    QWidget *built = _settings.builder ? _settings.builder(this, _settings.horizontalController->offset(),
                                                           _settings.verticalController->offset())
                                       : nullptr;
    // The builder may return the same widget again, which is then only laid out and repainted. A
    // different one replaces it, and the old one is deleted later because the rebuild may have
    // started in one of its own event handlers. Both branches reach the container's relayout, so
    // onLayout receives the current offsets even when the size is unchanged.
    if (built != _content) {
        if (_content)
            _content->deleteLater();
        _content = built;
        _container->setChild(built); // lays out
    } else {
        _container->relayout();
    }
    if (_content)
        _content->update();
}

void TwoDirectionScrollable::onControllerScroll() {
    rebuild();
    // Ranges must be current before showBarsForAWhile, which shows only bars that have a range.
    syncBars();
    showBarsForAWhile();
    if (_settings.onScroll)
        _settings.onScroll();
}

bool TwoDirectionScrollable::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::Resize)
        layoutChildren();
    return QAbstractScrollArea::viewportEvent(event);
}

void TwoDirectionScrollable::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutChildren();
}

void TwoDirectionScrollable::layoutChildren() {
    // The bars are children of this widget, not of the viewport, so they use the viewport's
    // geometry in this widget's coordinates. QRect::right() is the last pixel inside, hence the +
    // 1: an area 300 wide at x 0 puts the vertical bar at 292.
    const QRect area = viewport()->geometry();
    _settings.horizontalController->applyViewportDimension(area.width());
    _settings.verticalController->applyViewportDimension(area.height());
    _verticalBar->setGeometry(area.right() + 1 - kScrollbarThickness, area.top(), kScrollbarThickness,
                              std::max(0, area.height() - kScrollbarThickness));
    _horizontalBar->setGeometry(area.left(), area.bottom() + 1 - kScrollbarThickness, area.width(),
                                kScrollbarThickness);
    if (_container->geometry() != viewport()->rect())
        _container->setGeometry(viewport()->rect()); // reports the new size
    syncBars();
}

void TwoDirectionScrollable::syncBars() {
    _syncingBars = true;
    for (QScrollBar *bar : {_horizontalBar, _verticalBar}) {
        const ScrollController *c =
            bar == _horizontalBar ? _settings.horizontalController : _settings.verticalController;
        // Rounding outwards keeps fractional extents reachable: 0 to 100.4 becomes 0 to 101. The
        // value is clamped because an offset may lie beyond the extents.
        bar->setRange(int(std::floor(c->minScrollExtent())), int(std::ceil(c->maxScrollExtent())));
        bar->setPageStep(std::max(1, int(c->viewportDimension())));
        bar->setValue(int(std::lround(std::clamp(c->offset(), c->minScrollExtent(), c->maxScrollExtent()))));
        if (bar->maximum() <= bar->minimum())
            bar->hide();
    }
    _syncingBars = false;
}

void TwoDirectionScrollable::showBarsForAWhile() {
    for (QScrollBar *bar : {_horizontalBar, _verticalBar}) {
        if (bar->maximum() > bar->minimum()) {
            bar->show();
            bar->raise();
        }
    }
    _barHideTimer->start();
}

// Panning.

void TwoDirectionScrollable::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !scrollingEnabled()) {
        event->ignore();
        return;
    }
    // A press catches content that is still gliding.
    stopFling();
    _pressAt = event->globalPosition();
    _panning = false;
    _samples.clear();
    event->accept();
}

void TwoDirectionScrollable::mouseMoveEvent(QMouseEvent *event) {
    if (!_pressAt || !(event->buttons() & Qt::LeftButton) || !scrollingEnabled()) {
        event->ignore();
        return;
    }
    const QPointF now = event->globalPosition();
    if (!_panning) {
        // With a slop of 2, a press at (100, 100) and a move to (101, 101) is 1.41 away and does
        // nothing; (102, 100) starts the pan, and scrolling begins with the next move.
        if (QLineF(*_pressAt, now).length() < kPanSlop)
            return;
        _panning = true;
        _lastPointer = now; // the slop itself does not move the content
        _samples.push_back({_clock.elapsed(), now});
        return;
    }
    const QPointF delta = now - _lastPointer;
    _lastPointer = now;
    ScrollController *h = _settings.horizontalController, *v = _settings.verticalController;
    // Subtracting makes the content follow the pointer: dragging right lowers the horizontal
    // offset. The physics may alter the distance first.
    if (delta.x() != 0)
        h->jumpTo(h->offset() - _physics.applyPhysicsToUserOffset(h->metrics(), delta.x()));
    if (delta.y() != 0)
        v->jumpTo(v->offset() - _physics.applyPhysicsToUserOffset(v->metrics(), delta.y()));
    const qint64 t = _clock.elapsed();
    _samples.push_back({t, now});
    // Keeps at most 20 samples from the last 100 ms, so the release speed reflects the end of the
    // drag.
    while (_samples.size() > 20 || (!_samples.empty() && t - _samples.front().first > kVelocityWindowMs))
        _samples.pop_front();
}

QPointF TwoDirectionScrollable::releaseVelocity() const {
    if (_samples.size() < 2)
        return {};
    const qint64 now = _clock.elapsed();
    const auto &first = _samples.front(), &last = _samples.back();
    // Equal times would divide by zero. Otherwise the result is pixels per second: 40 pixels in 50
    // ms gives 800.
    if (now - last.first > kPointerStoppedMs || last.first == first.first)
        return {};
    return (last.second - first.second) * (1000.0 / double(last.first - first.first));
}

void TwoDirectionScrollable::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_pressAt) {
        event->ignore();
        return;
    }
    const bool panned = _panning;
    // The velocity must be read before the samples are cleared.
    QPointF pointerVelocity = panned ? releaseVelocity() : QPointF();
    _pressAt.reset();
    _panning = false;
    _samples.clear();
    // The threshold applies to the combined speed, so a slow axis keeps its share of a fast
    // diagonal.
    if (std::hypot(pointerVelocity.x(), pointerVelocity.y()) < SlowScrollPhysicals::minFlingVelocity)
        pointerVelocity = {};
    // The content follows the pointer: it scrolls against the pointer's direction.
    startFling(-pointerVelocity);
    event->accept();
}

void TwoDirectionScrollable::wheelEvent(QWheelEvent *event) {
    // The event's own modifiers are the truth: a release missed while the window
    // was not active does not leave the view stuck.
    setControlPressed(event->modifiers().testFlag(Qt::ControlModifier));
    QPointF delta;
    if (!event->pixelDelta().isNull())
        delta = -QPointF(event->pixelDelta());
    else
        delta = -QPointF(event->angleDelta()) / 120.0 * wheelNotchPixels();
    if (_controlPressed) {
        if (_settings.onControlScroll)
            _settings.onControlScroll(event->position(), delta.y());
        event->accept();
        return;
    }
    // Shift turns a vertical wheel sideways, unless the event already has a horizontal part.
    if (event->modifiers().testFlag(Qt::ShiftModifier) && delta.x() == 0)
        delta = QPointF(delta.y(), 0);
    stopFling();
    for (int axis = 0; axis < 2; ++axis) {
        ScrollController *c = axis == 0 ? _settings.horizontalController : _settings.verticalController;
        const double d = axis == 0 ? delta.x() : delta.y();
        if (d == 0)
            continue;
        // Unlike a drag, the wheel stops exactly at the extents, and at the end no jump is made.
        const double target = std::clamp(c->offset() + d, c->minScrollExtent(), c->maxScrollExtent());
        if (target != c->offset())
            c->jumpTo(target);
    }
    event->accept();
}

// Flinging.

void TwoDirectionScrollable::stopFling() {
    _frameTimer->stop();
    _horizontalFling.reset();
    _verticalFling.reset();
}

void TwoDirectionScrollable::startFling(QPointF scrollVelocity) {
    stopFling();
    const double ratio = devicePixelRatioF();
    _horizontalFling =
        _physics.createBallisticSimulation(_settings.horizontalController->metrics(), scrollVelocity.x(), ratio);
    _verticalFling =
        _physics.createBallisticSimulation(_settings.verticalController->metrics(), scrollVelocity.y(), ratio);
    // The physics may return no simulation for an axis; with none for either, the timer stays off.
    if (!_horizontalFling && !_verticalFling)
        return;
    _flingStart = _clock.elapsed();
    _frameTimer->start();
}

void TwoDirectionScrollable::flingFrame() {
    // Position comes from elapsed time, not from counting ticks, so a late frame catches up.
    const double t = double(_clock.elapsed() - _flingStart) / 1000.0;
    bool running = false;
    for (int axis = 0; axis < 2; ++axis) {
        auto &sim = axis == 0 ? _horizontalFling : _verticalFling;
        if (!sim)
            continue;
        ScrollController *c = axis == 0 ? _settings.horizontalController : _settings.verticalController;
        const double x = sim->x(t);
        const bool done = sim->isDone(t);
        // jumpTo stops only the controller's own animation, not this fling.
        c->jumpTo(x);
        if (done)
            sim.reset();
        else
            running = true;
    }
    if (!running)
        _frameTimer->stop();
}

} // namespace zorv::ui
