/*
 * Starts a reload at once when none is running and the interval has passed; otherwise it leaves a
 * pending mark that a timer or the end of the running reload picks up. The timer callback and the
 * coroutine work on a shared state block, not on the throttle, so a running reload can outlast the
 * throttle; the alive flag then stops any follow-up. Force requests add up in the state until a
 * start takes them.
 */
#include "features/ai/service/chat/chat_reload_throttle.h"
#include "zorvline_shared/fire_and_forget.h"

#include <vector>

namespace zorv {

struct ChatReloadThrottle::State {
    std::shared_ptr<pilot::AgentClock> clock;
    Reload reload;
    bool alive = true;
    bool inFlight = false;
    bool pending = false;
    bool pendingForce = false;
    std::optional<std::int64_t> lastStartedUs;
    std::unique_ptr<pilot::AgentTimer> timer;
    bool timerArmed = false;
    // A timer is never destroyed inside its own callback: fired ones wait here.
    std::vector<std::unique_ptr<pilot::AgentTimer>> retired;
    // Above zero while a timer callback is on the stack. A reload that ends without suspending can
    // queue a follow-up from there, and retireTimer() must then keep the firing timer alive.
    int inCallback = 0;

    void retireTimer() {
        if (timer)
            retired.push_back(std::move(timer));
        timerArmed = false;
        if (inCallback == 0)
            retired.clear();
    }

    bool takeForce() {
        const bool force = pendingForce;
        pending = false;
        pendingForce = false;
        return force;
    }
};

ChatReloadThrottle::ChatReloadThrottle(std::shared_ptr<pilot::AgentClock> clock, Reload reload)
    : _state(std::make_shared<State>()) {
    _state->clock = clock ? std::move(clock) : pilot::AgentClock::system();
    _state->reload = std::move(reload);
}

ChatReloadThrottle::~ChatReloadThrottle() {
    _state->alive = false;
    _state->retireTimer();
}

void ChatReloadThrottle::request(bool forceRefresh) {
    _state->pendingForce = _state->pendingForce || forceRefresh;
    queue(_state);
}

void ChatReloadThrottle::queue(const std::shared_ptr<State> &state) {
    if (state->inFlight) {
        state->pending = true;
        return;
    }
    const std::int64_t now = state->clock->elapsedMicroseconds();
    if (state->lastStartedUs && now - *state->lastStartedUs < kIntervalMs * 1000) {
        state->pending = true;
        if (state->timerArmed)
            return;
        state->retireTimer();
        // Rounds up, since the callback does not check the interval again: 40300 us after the last
        // start, 109700 us remain and give 110 ms, where 109 would start too early.
        const std::int64_t restMs = (kIntervalMs * 1000 - (now - *state->lastStartedUs) + 999) / 1000;
        std::weak_ptr<State> weak = state;
        state->timer = state->clock->startTimer(std::chrono::milliseconds(restMs), false, [weak] {
            const auto s = weak.lock();
            if (!s || !s->alive || !s->timerArmed)
                return;
            s->timerArmed = false;
            ++s->inCallback;
            const bool force = s->takeForce();
            fireAndForget(run(s, force));
            --s->inCallback;
        });
        state->timerArmed = true;
        return;
    }
    const bool force = state->takeForce();
    fireAndForget(run(state, force));
}

QCoro::Task<> ChatReloadThrottle::run(std::shared_ptr<State> state, bool force) {
    // A late timer can fire while a reload started directly by a request still runs; its force
    // goes back into the state for the follow-up.
    if (state->inFlight) {
        state->pending = true;
        state->pendingForce = state->pendingForce || force;
        co_return;
    }
    state->inFlight = true;
    state->lastStartedUs = state->clock->elapsedMicroseconds();
    std::exception_ptr failure;
    try {
        Reload reload = state->reload;
        co_await reload(force);
    } catch (...) {
        failure = std::current_exception();
    }
    state->inFlight = false;
    // Done before the rethrow, so a failed reload does not lose the follow-up, which still waits
    // out the interval in queue().
    if (state->alive && state->pending) {
        state->pending = false;
        queue(state);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void ChatReloadThrottle::cancelQueued() {
    _state->retireTimer();
    _state->pending = false;
    _state->pendingForce = false;
}

bool ChatReloadThrottle::reloadInFlight() const { return _state->inFlight; }
bool ChatReloadThrottle::reloadPending() const { return _state->pending; }
bool ChatReloadThrottle::pendingForceRefresh() const { return _state->pendingForce; }
bool ChatReloadThrottle::timerRunning() const { return _state->timerArmed; }

} // namespace zorv
