#pragma once
// The input a canvas view hands to the active tool, in world and screen coordinates.
#include "zorv_draw/viewport/canvas_transform.h"

#include <QPointF>

namespace zorv::draw {

enum class PointerDeviceKind { mouse, touch, stylus, invertedStylus, trackpad, unknown };

enum class CanvasEventType { pointerDown, pointerMove, pointerUp, doubleTap };

struct CanvasEvent {
    CanvasEventType type = CanvasEventType::pointerDown;
    // The view's own logical pixels.
    QPointF screenPosition;
    // screenPosition through the transform.
    QPointF worldPosition;
    CanvasTransform transform;
    // The pointers the view tracks for the canvas (one more for a double tap).
    int pointerCount = 1;

    // The event as the record of its type, or null for another type.
    template <typename T>
    const T *as() const {
        return type == T::kType ? static_cast<const T *>(this) : nullptr;
    }

protected:
    CanvasEvent(CanvasEventType t, QPointF screen, QPointF world, CanvasTransform tr, int count)
        : type(t), screenPosition(screen), worldPosition(world), transform(tr), pointerCount(count) {}
};

struct CanvasPointerDownEvent : CanvasEvent {
    static constexpr CanvasEventType kType = CanvasEventType::pointerDown;
    int pointer = 0;
    PointerDeviceKind kind = PointerDeviceKind::mouse;
    double pressure = 1.0;

    CanvasPointerDownEvent(QPointF screen, QPointF world, CanvasTransform tr, int count, int pointerId,
                           PointerDeviceKind deviceKind, double pressureValue)
        : CanvasEvent(kType, screen, world, tr, count), pointer(pointerId), kind(deviceKind), pressure(pressureValue) {}
};

struct CanvasPointerMoveEvent : CanvasEvent {
    static constexpr CanvasEventType kType = CanvasEventType::pointerMove;
    // Screen movement since this pointer's previous move.
    QPointF delta;
    int pointer = 0;
    PointerDeviceKind kind = PointerDeviceKind::mouse;
    double pressure = 1.0;

    CanvasPointerMoveEvent(QPointF screen, QPointF world, CanvasTransform tr, int count, QPointF moveDelta,
                           int pointerId, PointerDeviceKind deviceKind, double pressureValue)
        : CanvasEvent(kType, screen, world, tr, count), delta(moveDelta), pointer(pointerId), kind(deviceKind),
          pressure(pressureValue) {}
};

struct CanvasPointerUpEvent : CanvasEvent {
    static constexpr CanvasEventType kType = CanvasEventType::pointerUp;
    int pointer = 0;

    CanvasPointerUpEvent(QPointF screen, QPointF world, CanvasTransform tr, int count, int pointerId)
        : CanvasEvent(kType, screen, world, tr, count), pointer(pointerId) {}
};

struct CanvasDoubleTapEvent : CanvasEvent {
    static constexpr CanvasEventType kType = CanvasEventType::doubleTap;

    CanvasDoubleTapEvent(QPointF screen, QPointF world, CanvasTransform tr, int count)
        : CanvasEvent(kType, screen, world, tr, count) {}
};

} // namespace zorv::draw
