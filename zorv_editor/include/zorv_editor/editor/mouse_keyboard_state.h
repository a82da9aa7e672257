#pragma once
// The pointer and key history of one editor: the latest events of each kind, the state of
// the current press and of click counting, and the drag's auto-scroll.
#include "zorv_editor/editor/cursor/cursor_state.h"

#include <QPointF>
#include <Qt>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace zorv::editor {

enum class PointerKind { down, move, up, hover, enter, exit, cancel, scroll };

// A pointer event as the content view hands it over. Buttons: 1 the primary button, 2 the
// secondary one (their sum when both are held).
struct EditPointerEvent {
    PointerKind kind = PointerKind::hover;
    QPointF localPosition;
    int buttons = 0;
    Qt::KeyboardModifiers modifiers;

    EditPointerEvent moved(QPointF delta) const {
        EditPointerEvent e = *this;
        e.localPosition += delta;
        return e;
    }
};

struct EditKeyRecord {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    bool press = true;
};

class MouseKeyboardState {
public:
    static constexpr std::size_t kHistoryLength = 10;

    std::deque<EditPointerEvent> hoverEvents;
    std::deque<EditPointerEvent> downEvents;
    std::deque<EditPointerEvent> moveEvents;
    std::deque<EditPointerEvent> secondaryDownEvents;
    std::deque<EditPointerEvent> secondaryMoveEvents;
    std::deque<EditPointerEvent> upEvents;
    std::deque<EditKeyRecord> keyEvents;

    // The modifiers held at the latest key or pointer event.
    Qt::KeyboardModifiers modifiers;
    bool isMouseDown = false;
    std::int64_t mouseDownTime = 0;
    std::int64_t lastClickTime = 0;
    std::optional<QPointF> mouseDownPosition;
    std::optional<QPointF> lastClickPosition;
    // The primary button has moved more than 2 from its press point since the press.
    bool isDragging = false;
    double clickCount = 0;
    bool isMouseIn = true;

    // The auto-scroll of a drag: logical pixels per tick, and its 10 ms timer.
    double scrollSpeedX = 0;
    double scrollSpeedY = 0;
    std::unique_ptr<PeriodicTimer> scrollTimer;
    // Makes the auto-scroll and long-press timers; tests put their own clock here.
    PeriodicTimerFactory timerFactory;

    MouseKeyboardState();
    ~MouseKeyboardState();

    // Records the event in its history (enter and exit set isMouseIn).
    void onMouseEvent(const EditPointerEvent &event);
    void onKeyEvent(const EditKeyRecord &record);
    void stopMouseScrollTimer();
    bool isShiftPressed() const { return modifiers.testFlag(Qt::ShiftModifier); }
};

} // namespace zorv::editor
