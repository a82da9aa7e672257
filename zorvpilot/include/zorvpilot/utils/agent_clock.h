#pragma once
// The time and the timers that the scheduler and the sub-agent executor run on.
// The system clock reads the wall clock and uses Qt timers on the event loop;
// tests put a clock of their own in its place to drive time by hand.
#include "zorvline_shared/moment.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace zorv::pilot {

// A started timer; destroying it stops it.
class AgentTimer {
public:
    virtual ~AgentTimer() = default;
    // Stops it without destroying it, for a timer that may be inside its own call: it fires no
    // more, even when it is due before its owner lets it go.
    virtual void stop() = 0;
};

// Lets a timer go that may be inside its own call: it stops now and is destroyed once the loop
// is back (at once when there is no loop), so its call never ends inside a destroyed timer and
// it never fires into an owner that has gone meanwhile.
void releaseTimerLater(std::unique_ptr<AgentTimer> timer);

class AgentClock {
public:
    virtual ~AgentClock() = default;

    // The current local time.
    virtual Moment now() const = 0;
    // A monotonic reading in microseconds, for measuring elapsed time.
    virtual std::int64_t elapsedMicroseconds() const = 0;
    // Calls `onTimeout` once after `interval`, or every `interval` when repeating,
    // until the returned timer is destroyed. The call comes from the event loop.
    virtual std::unique_ptr<AgentTimer> startTimer(std::chrono::milliseconds interval, bool repeating,
                                                   std::function<void()> onTimeout) = 0;

    // The process's wall clock and Qt timers; shared.
    static std::shared_ptr<AgentClock> system();
};

} // namespace zorv::pilot
