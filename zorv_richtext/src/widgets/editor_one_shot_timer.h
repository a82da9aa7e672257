#pragma once
// A one-shot timer of the editor's overlays (the link card's hide, the touch long press).
// The editor runs them on Qt timers; tests put in timers that fire when their clock says so.
#include <functional>
#include <memory>

namespace zorv::richtext {

class EditorOneShotTimer {
public:
    virtual ~EditorOneShotTimer() = default;
    // Restarts: a running countdown is dropped.
    virtual void start(int milliseconds, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

using EditorTimerFactory = std::function<std::unique_ptr<EditorOneShotTimer>()>;

std::unique_ptr<EditorOneShotTimer> makeQtOneShotTimer();

} // namespace zorv::richtext
