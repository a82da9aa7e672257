/*
 * Hands out timers whose state is shared between the timer object and a list kept by the clock
 * that made them. Starting or stopping a timer changes only that state; advance() looks through
 * the list for what is due, so no event loop takes part. Timers point back to their maker, which
 * must outlive their use.
 */
#pragma once
// One-shot timers on a clock of the test's own: they fire only when the test moves it on.
#include "widgets/editor_one_shot_timer.h"

#include <memory>
#include <vector>

namespace zorv::richtext::test {

class ManualTimers {
public:
    EditorTimerFactory factory() {
        return [this]() -> std::unique_ptr<EditorOneShotTimer> { return make(); };
    }
    std::unique_ptr<EditorOneShotTimer> make() {
        auto state = std::make_shared<State>();
        _states.push_back(state);
        return std::make_unique<Timer>(this, state);
    }
    // Moves the clock on, firing what falls due on the way, in order.
    void advance(qint64 ms) {
        const qint64 until = _now + ms;
        for (;;) {
            std::shared_ptr<State> next;
            // The strict comparison keeps equal due times in the order the timers were made.
            // Scanning afresh after every firing lets a callback start timers: one that restarts
            // itself at 30 ms fires at 30, 60 and 90 during advance(100).
            for (const auto &state : _states)
                if (state->active && state->due <= until && (!next || state->due < next->due))
                    next = state;
            if (!next)
                break;
            _now = next->due;
            next->active = false;
            // Copied first, because the callback may start this timer again and replace the stored
            // function while it runs.
            if (auto fire = next->fire)
                fire();
        }
        _now = until;
    }
    qint64 now() const { return _now; }

private:
    struct State {
        bool active = false;
        qint64 due = 0;
        std::function<void()> fire;
    };
    class Timer final : public EditorOneShotTimer {
    public:
        Timer(ManualTimers *owner, std::shared_ptr<State> state) : _owner(owner), _state(std::move(state)) {}
        // The list keeps the state after the timer is gone, so it must be made inactive here.
        ~Timer() override { _state->active = false; }
        void start(int ms, std::function<void()> fire) override {
            _state->active = true;
            _state->due = _owner->_now + ms;
            _state->fire = std::move(fire);
        }
        void stop() override { _state->active = false; }
        bool isActive() const override { return _state->active; }

    private:
        ManualTimers *_owner;
        std::shared_ptr<State> _state;
    };
    qint64 _now = 0;
    std::vector<std::shared_ptr<State>> _states;
};

} // namespace zorv::richtext::test
