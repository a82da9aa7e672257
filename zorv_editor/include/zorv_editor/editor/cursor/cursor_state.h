#pragma once
// The caret: its place, its blink timer, and the memory that keeps vertical moves in
// one column.
#include "zorv_editor/editor/cursor/cursor_position.h"

#include <QPointF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::editor {

// A periodic timer as the caret needs it. The default runs on a QTimer; tests inject
// their own clock through CursorState::timerFactory.
class PeriodicTimer {
public:
    virtual ~PeriodicTimer() = default;
    virtual void cancel() = 0;
};
using PeriodicTimerFactory = std::function<std::unique_ptr<PeriodicTimer>(int periodMs, std::function<void()> tick)>;
// A timer from the factory, or a QTimer without one.
std::unique_ptr<PeriodicTimer> makePeriodicTimer(const PeriodicTimerFactory &factory, int periodMs, std::function<void()> tick);

// Ticks every 900 ms until cancelled; a second cancel does nothing.
class CursorTimer {
public:
    static constexpr int period = 900;
    CursorTimer(const PeriodicTimerFactory &factory, std::function<void()> callback);
    ~CursorTimer();
    void cancel();
    bool cancelled() const { return cancelled_; }

private:
    std::function<void()> callback_;
    std::unique_ptr<PeriodicTimer> timer_;
    bool cancelled_ = false;
};

class CursorState {
public:
    CursorState();
    ~CursorState();

    const std::optional<CursorPosition> &cursorPosition() const { return cursorPosition_; }
    void setCursorPosition(std::optional<CursorPosition> position);
    bool cursorHidden = false;
    // The pointer's latest point during a primary-button drag (content coordinates); the
    // auto-scroll puts the selection's end under it.
    std::optional<QPointF> mousePosition;
    // The place under the hovering pointer, only over a glyph; the link card follows it.
    std::optional<CursorPosition> hoverPosition;
    std::unique_ptr<CursorTimer> cursorTimer;
    PeriodicTimerFactory timerFactory;

    void startCursorTimer(std::function<void()> callback);
    void stopCursorTimer();

    // Listeners are told of every new caret position.
    int addListener(std::function<void()> listener);
    void removeListener(int id);

private:
    std::optional<CursorPosition> cursorPosition_;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextListener_ = 1;
};

class CursorRecord {
public:
    double cursorX = 0;
    double windowY = 0;
    void updateCursorWindowPosition(const CursorPosition &position, double scrollOffset);
};

} // namespace zorv::editor
