/*
 * Implements the agent clock on Qt: wall time, a monotonic counter and timers that run a callback
 * from the event loop. releaseTimerLater() is the way to give up a timer from inside its own
 * callback.
 */
#include "zorvpilot/utils/agent_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

namespace zorv::pilot {
namespace {

class QtAgentTimer final : public AgentTimer {
public:
    QtAgentTimer(std::chrono::milliseconds interval, bool repeating, std::function<void()> onTimeout) {
        _timer.setSingleShot(!repeating);
        _timer.setTimerType(Qt::CoarseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [callback = std::move(onTimeout)] { callback(); });
        _timer.start(interval);
    }
    void stop() override { _timer.stop(); }

private:
    QTimer _timer;
};

class SystemAgentClock final : public AgentClock {
public:
    SystemAgentClock() { _monotonic.start(); }
    Moment now() const override { return Moment::now(); }
    // Nanoseconds are cut to whole microseconds, so 1999 gives 1. The count starts when the clock
    // is built, which makes only differences meaningful.
    std::int64_t elapsedMicroseconds() const override { return _monotonic.nsecsElapsed() / 1000; }
    std::unique_ptr<AgentTimer> startTimer(std::chrono::milliseconds interval, bool repeating,
                                           std::function<void()> onTimeout) override {
        return std::make_unique<QtAgentTimer>(interval, repeating, std::move(onTimeout));
    }

private:
    QElapsedTimer _monotonic;
};

} // namespace

void releaseTimerLater(std::unique_ptr<AgentTimer> timer) {
    if (!timer)
        return;
    timer->stop();
    // Destroying the timer at once could destroy the callback that is still running. The queued
    // empty lambda owns it until the event loop drops the call; shared_ptr keeps that lambda
    // copyable. Without an application the timer is destroyed on return.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [running = std::shared_ptr<AgentTimer>(std::move(timer))] {}, Qt::QueuedConnection);
}

std::shared_ptr<AgentClock> AgentClock::system() {
    static const std::shared_ptr<AgentClock> clock = std::make_shared<SystemAgentClock>();
    return clock;
}

} // namespace zorv::pilot
