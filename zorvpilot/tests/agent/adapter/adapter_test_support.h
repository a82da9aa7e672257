#pragma once
// What the adapter tests share: a clock whose timers fire at once while it records
// every wait, so retry schedules and reply waits are seen without passing the time.
#include "zorvpilot/utils/agent_clock.h"

#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

namespace zorv::pilot::testing {

class RecordingClock final : public AgentClock {
public:
    Moment now() const override { return Moment::now(); }
    std::int64_t elapsedMicroseconds() const override { return 0; }
    std::unique_ptr<AgentTimer> startTimer(std::chrono::milliseconds interval, bool repeating,
                                           std::function<void()> onTimeout) override {
        (void)repeating;
        waits->push_back(interval.count());
        auto timer = std::make_unique<Timer>();
        std::weak_ptr<bool> alive = timer->alive;
        QTimer::singleShot(0, [alive, onTimeout] {
            if (alive.lock())
                onTimeout();
        });
        return timer;
    }

    std::shared_ptr<std::vector<std::int64_t>> waits = std::make_shared<std::vector<std::int64_t>>();

private:
    struct Timer final : AgentTimer {
        void stop() override { alive.reset(); }
        std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    };
};

} // namespace zorv::pilot::testing
