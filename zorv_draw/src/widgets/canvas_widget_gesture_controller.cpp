/*
 * Decides, pointer by pointer, whether a gesture belongs to a view embedded in the canvas or to
 * the canvas itself. A gate forwards press and moves to the view until the pointer is released,
 * travels too far or is suppressed through the controller. Each of these endings closes the gate,
 * after which it ignores further input.
 */
#include "zorv_draw/widgets/canvas_widget_gesture_controller.h"

#include "zorv_draw/widgets/widget_element_registry.h"

#include <QList>

#include <cmath>

namespace zorv::draw {

CanvasWidgetGestureGate::CanvasWidgetGestureGate(CanvasWidgetGestureController *controller, int pointer, QPointF down)
    : _controller(controller), _pointer(pointer), _down(down) {
    if (_controller)
        _controller->registerGate(pointer, this);
}

CanvasWidgetGestureGate::~CanvasWidgetGestureGate() { stop(); }

void CanvasWidgetGestureGate::attach(std::shared_ptr<CanvasEmbeddedView> view, QPointF origin, double scale) {
    _view = std::move(view);
    _origin = origin;
    _scale = scale > 0 && std::isfinite(scale) ? scale : 1;
    // The view may arrive after the pointer went down, so the press is replayed at the original
    // down position.
    if (_view && _open)
        _view->pointerPress(_pointer, local(_down));
}

void CanvasWidgetGestureGate::move(QPointF position) {
    if (!_open)
        return;
    const QPointF d = position - _down;
    // Distance is measured from the down point, not from the last move, so slow drags are claimed
    // too.
    if (std::hypot(d.x(), d.y()) >= kClaimDistance) {
        claim();
        return;
    }
    if (_view)
        _view->pointerMove(_pointer, local(position));
}

void CanvasWidgetGestureGate::release(QPointF position) {
    if (!_open)
        return;
    // Not claimed: the view's own tap or press wins.
    if (_view)
        _view->pointerRelease(_pointer, local(position));
    stop();
}

void CanvasWidgetGestureGate::claim() {
    if (!_open || _claimed)
        return;
    // Set before the view is told, so a claim made from within pointerCancel returns at once.
    _claimed = true;
    if (_view)
        _view->pointerCancel(_pointer);
    stop();
}

// Sends nothing to the view and drops it, so release and claim must notify the view first.
// Repeated calls do nothing.
void CanvasWidgetGestureGate::stop() {
    if (!_open)
        return;
    _open = false;
    if (_controller)
        _controller->unregisterGate(_pointer, this);
    _view.reset();
}

CanvasWidgetGestureController::CanvasWidgetGestureController() = default;
CanvasWidgetGestureController::~CanvasWidgetGestureController() = default;

void CanvasWidgetGestureController::registerGate(int pointer, CanvasWidgetGestureGate *gate) { _gates.insert(pointer, gate); }

void CanvasWidgetGestureController::unregisterGate(int pointer, CanvasWidgetGestureGate *gate) {
    const auto it = _gates.find(pointer);
    // A newer gate may have taken over the same pointer id; an older one closing must not remove
    // it.
    if (it != _gates.end() && *it == gate)
        _gates.erase(it);
}

void CanvasWidgetGestureController::suppressPointer(int pointer) {
    if (CanvasWidgetGestureGate *g = _gates.value(pointer))
        g->claim();
}

void CanvasWidgetGestureController::suppressAll() {
    // Works on a copy of the keys, because each claim ends in unregisterGate, which erases from
    // _gates during the loop.
    const QList<int> pointers = _gates.keys();
    for (const int p : pointers)
        suppressPointer(p);
}

} // namespace zorv::draw
