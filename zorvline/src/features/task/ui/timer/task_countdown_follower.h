#pragma once
// The one task countdown as a live controller holds it: a copy of the
// "taskTimer." keys (TaskCountdownState) and the follower that keeps the copy
// current. The follower re-reads on the keys' change events and when a 1 s check
// finds the stored flag or start differ from the copy (or a running copy lost its
// tick), and ticks every 100 ms while the countdown runs. The title-bar timer and
// the task timer view share both.
#include "features/task/ui/timer/task_countdown.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QTimer;

namespace zorv {

class ConfigService;
class Subscription;

struct TaskCountdownState {
    std::int64_t maxDurationMs = TaskCountdown::kDefaultMaxDurationMs;
    std::int64_t totalDurationMs = 0;
    bool isRunning = false;
    std::optional<Moment> lastTime;

    TaskCountdown countdown() const;
    void assign(const TaskCountdown &stored);

    // On the countdown's clock.
    QString getTimeTotal() const;
    double getProgress() const;
    bool isTimeout() const;
};

class TaskCountdownFollower {
public:
    // The timers are children of owner; changed runs after every read and on every
    // tick while a start is set (the owner's updateView). state and config must
    // outlive the follower.
    TaskCountdownFollower(QObject &owner, ConfigService &config, TaskCountdownState &state,
                          std::function<void()> changed);
    ~TaskCountdownFollower();
    TaskCountdownFollower(const TaskCountdownFollower &) = delete;
    TaskCountdownFollower &operator=(const TaskCountdownFollower &) = delete;

    // Copies the keys into the state, runs changed and, when the countdown runs,
    // starts the tick afresh (unless ticking is off).
    void read();
    // Cancels the tick there is and starts a new one (unless ticking is off).
    void startTick();
    // Without ticking no tick starts: nobody watches a one-shot controller.
    void setTicking(bool on) { _ticking = on; }

    // Subscribes to the keys' change events and starts the 1 s check, both afresh.
    void follow();
    // Cancels the tick, the check and the subscription.
    void stop();
    // Cancels the tick and the check only.
    void stopTimers();

    bool hasTickTimer() const;
    bool hasCheckTimer() const { return _checkTimer != nullptr; }
    bool hasConfigSubscription() const;
    // As if a change event was missed: only the 1 s check notices changes then (tests).
    void dropConfigSubscriptionForTests() { _subscription.reset(); }

private:
    void check();
    void subscribe();

    QObject *_owner;
    ConfigService *_config;
    TaskCountdownState *_state;
    std::function<void()> _changed;
    bool _ticking = true;
    QTimer *_tickTimer = nullptr;
    QTimer *_checkTimer = nullptr;
    std::shared_ptr<Subscription> _subscription;
};

} // namespace zorv
