#pragma once
// Pointers pressed on embedded views. An embedded view keeps a primary press while it travels
// less than 18 px; the canvas takes it back (suppressPointer) to drag the element, and a second
// finger takes every one back (suppressAll).
#include <QHash>
#include <QPointF>

#include <memory>

namespace zorv::draw {

class CanvasEmbeddedView;
class CanvasWidgetGestureController;

// One pointer handed to one embedded view, from its press until it is released, claimed or
// cancelled. Positions are the view's own; the gate turns them into the node's layout space.
class CanvasWidgetGestureGate {
public:
    static constexpr double kClaimDistance = 18;

    CanvasWidgetGestureGate(CanvasWidgetGestureController *controller, int pointer, QPointF down);
    ~CanvasWidgetGestureGate();
    CanvasWidgetGestureGate(const CanvasWidgetGestureGate &) = delete;
    CanvasWidgetGestureGate &operator=(const CanvasWidgetGestureGate &) = delete;

    // The node that receives the pointer and how view positions map into it. The gate keeps
    // the node alive while the pointer is down, also when the board drops the element.
    void attach(std::shared_ptr<CanvasEmbeddedView> view, QPointF origin, double scale);
    void move(QPointF position);
    void release(QPointF position);
    // The canvas takes the pointer: the view's own gesture is cancelled.
    void claim();
    bool isClaimed() const { return _claimed; }
    bool isOpen() const { return _open; }
    int pointer() const { return _pointer; }

private:
    QPointF local(QPointF position) const { return (position - _origin) / _scale; }
    void stop();

    CanvasWidgetGestureController *_controller;
    int _pointer;
    QPointF _down;
    std::shared_ptr<CanvasEmbeddedView> _view;
    QPointF _origin;
    double _scale = 1;
    bool _claimed = false;
    bool _open = true;
};

class CanvasWidgetGestureController {
public:
    CanvasWidgetGestureController();
    ~CanvasWidgetGestureController();
    void suppressPointer(int pointer);
    // Over a copy of the registered pointers.
    void suppressAll();
    bool isRegistered(int pointer) const { return _gates.contains(pointer); }
    CanvasWidgetGestureGate *gate(int pointer) const { return _gates.value(pointer); }

    // Called by the gates: a later gate of a pointer replaces an earlier one; unregistering
    // removes only the gate still named.
    void registerGate(int pointer, CanvasWidgetGestureGate *gate);
    void unregisterGate(int pointer, CanvasWidgetGestureGate *gate);

private:
    QHash<int, CanvasWidgetGestureGate *> _gates;
};

} // namespace zorv::draw
