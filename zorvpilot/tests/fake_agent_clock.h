/*
 * Stands in for the real AgentClock with a time that moves only through set and advance. The clock
 * and the handles it gives out work on one Shared block: startTimer puts an entry there, advance
 * finds and runs what is due, and stopping or destroying a handle takes its entry out.
 */
#pragma once
// A clock that stands still until the test moves it. Timers fire inside advance(),
// in the order they fall due, at their own due time.
#include "zorvpilot/utils/agent_clock.h"

#include <chrono>
#include <map>
#include <memory>

namespace zorv::pilot::fakes {

class FakeAgentClock final : public AgentClock {
public:
    explicit FakeAgentClock(Moment start) : _shared(std::make_shared<Shared>()) {
        _shared->now = start.toLocal();
        _shared->origin = start.microsecondsSinceEpoch();
    }

    Moment now() const override { return _shared->now; }
    // Derived from the same time as now(), so set() moves it as well, even backwards.
    std::int64_t elapsedMicroseconds() const override {
        return _shared->now.microsecondsSinceEpoch() - _shared->origin;
    }

    std::unique_ptr<AgentTimer> startTimer(std::chrono::milliseconds interval, bool repeating,
                                           std::function<void()> onTimeout) override {
        const int id = ++_shared->nextId;
        const std::int64_t step = std::chrono::duration_cast<std::chrono::microseconds>(interval).count();
        _shared->timers[id] = Entry{_shared->now.microsecondsSinceEpoch() + step, step, repeating, std::move(onTimeout)};
        // The caller must keep the handle: dropping it cancels the timer.
        return std::make_unique<Timer>(_shared, id);
    }

    // Fires nothing. Timers passed over this way run in the next advance, which first puts the
    // time back to their due time.
    void set(const Moment &time) { _shared->now = time.toLocal(); }

    void advance(std::chrono::microseconds by) {
        const std::int64_t target = _shared->now.microsecondsSinceEpoch() + by.count();
        for (;;) {
            auto due = _shared->timers.end();
            // The strict comparison leaves a tie with the lower id, the timer started first.
            for (auto it = _shared->timers.begin(); it != _shared->timers.end(); ++it)
                if (it->second.due <= target && (due == _shared->timers.end() || it->second.due < due->second.due))
                    due = it;
            if (due == _shared->timers.end())
                break;
            _shared->now = Moment::fromMicrosecondsSinceEpoch(due->second.due);
            // The callback is copied and its entry updated before the call, because it may stop
            // its own timer or start others. The search then begins anew: a repeating 10 ms timer
            // advanced by 25 ms fires at 10 and 20.
            const std::function<void()> callback = due->second.callback;
            if (due->second.repeating)
                due->second.due += due->second.interval;
            else
                _shared->timers.erase(due);
            callback();
        }
        _shared->now = Moment::fromMicrosecondsSinceEpoch(target);
    }
    template <typename Rep, typename Period>
    void advance(std::chrono::duration<Rep, Period> by) {
        advance(std::chrono::duration_cast<std::chrono::microseconds>(by));
    }

    std::size_t activeTimers() const { return _shared->timers.size(); }

private:
    struct Entry {
        std::int64_t due;
        std::int64_t interval;
        bool repeating;
        std::function<void()> callback;
    };
    struct Shared {
        Moment now;
        std::int64_t origin = 0;
        int nextId = 0;
        std::map<int, Entry> timers;
    };
    class Timer final : public AgentTimer {
    public:
        Timer(std::weak_ptr<Shared> shared, int id) : _shared(std::move(shared)), _id(id) {}
        ~Timer() override { stop(); }
        void stop() override {
            if (auto s = _shared.lock())
                s->timers.erase(_id);
        }

    private:
        // Weak, so a handle that outlives the clock stops without effect.
        std::weak_ptr<Shared> _shared;
        int _id;
    };

    std::shared_ptr<Shared> _shared;
};

} // namespace zorv::pilot::fakes
