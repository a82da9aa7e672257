/*
 * Keeps the caret position and its blinking, and tells listeners when the position changes.
 * Starting the blink creates a CursorTimer, which takes its ticks from an injected factory or,
 * without one, from a QTimer; each tick flips cursorHidden and runs the caller's callback.
 * Restarting first stops the old timer, so at most one is held.
 */
#include "zorv_editor/editor/cursor/cursor_state.h"

#include "zorv_editor/editor/block/zorv_block.h"

#include <QTimer>

#include <algorithm>

namespace zorv::editor {
namespace {

class QtPeriodicTimer : public PeriodicTimer {
public:
    QtPeriodicTimer(int periodMs, std::function<void()> tick) {
        timer_.setInterval(periodMs);
        timer_.callOnTimeout(std::move(tick));
        timer_.start();
    }
    void cancel() override { timer_.stop(); }

private:
    QTimer timer_;
};

} // namespace

std::unique_ptr<PeriodicTimer> makePeriodicTimer(const PeriodicTimerFactory &factory, int periodMs, std::function<void()> tick) {
    if (factory)
        return factory(periodMs, std::move(tick));
    return std::make_unique<QtPeriodicTimer>(periodMs, std::move(tick));
}

CursorTimer::CursorTimer(const PeriodicTimerFactory &factory, std::function<void()> callback) : callback_(std::move(callback)) {
    // The lambda holds this, so the object must stay at its address while the timer can fire. The
    // cancelled_ test silences a tick that arrives after cancel().
    auto tick = [this] {
        if (!cancelled_ && callback_)
            callback_();
    };
    timer_ = factory ? factory(period, tick) : std::make_unique<QtPeriodicTimer>(period, tick);
}

CursorTimer::~CursorTimer() { cancel(); }

void CursorTimer::cancel() {
    if (cancelled_)
        return;
    cancelled_ = true;
    if (timer_)
        timer_->cancel();
}

CursorState::CursorState() = default;
CursorState::~CursorState() = default;

void CursorState::setCursorPosition(std::optional<CursorPosition> position) {
    cursorPosition_ = std::move(position);
    // Iterates over a copy, so a listener may add or remove listeners during the call. One removed
    // in this round is still called from the copy.
    const auto listeners = listeners_;
    for (const auto &[id, listener] : listeners)
        listener();
}

void CursorState::stopCursorTimer() {
    // Leaves the caret visible, even if the last tick had hidden it.
    cursorHidden = false;
    if (cursorTimer)
        cursorTimer->cancel();
    cursorTimer.reset();
}

void CursorState::startCursorTimer(std::function<void()> callback) {
    stopCursorTimer();
    // Runs at once, so the caret shows as visible without waiting a whole period.
    if (callback)
        callback();
    cursorTimer = std::make_unique<CursorTimer>(timerFactory, [this, callback] {
        cursorHidden = !cursorHidden;
        if (callback)
            callback();
    });
}

int CursorState::addListener(std::function<void()> listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void CursorState::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto &entry) { return entry.first == id; });
}

void CursorRecord::updateCursorWindowPosition(const CursorPosition &position, double scrollOffset) {
    // Without a rect cursorX keeps its earlier value, while windowY falls back to zero for the
    // missing part. With a centre at 10, a block top of 200 and a scroll of 150, windowY is 60.
    if (position.rect)
        cursorX = position.rect->center().x();
    windowY = (position.rect ? position.rect->center().y() : 0) + (position.block ? position.block->top : 0) - scrollOffset;
}

} // namespace zorv::editor
