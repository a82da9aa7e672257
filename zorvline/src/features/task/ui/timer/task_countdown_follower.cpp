/*
 * Keeps a TaskCountdownState in step with the configuration and tells the owner when to redraw.
 * Change events and the periodic check both end in read(), which replaces the copy, calls changed
 * and starts the tick for a running countdown. The tick itself only calls changed, since the
 * read-outs compute from the clock at each call. stop() ends the timers and the subscription, and
 * the destructor relies on it.
 */
#include "features/task/ui/timer/task_countdown_follower.h"

#include "core/config/config_service.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/log_util.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace zorv {

namespace {

template <typename T>
std::optional<T> countdownStoredValue(ConfigService &config, const QString &key, std::optional<T> fallback) {
    try {
        return config.readConfig<T>(key, fallback);
    } catch (const ConfigTypeError &e) {
        LogUtil::print(QStringLiteral("Error reading task timer: %1").arg(QString::fromUtf8(e.what())));
        return fallback;
    }
}

// Takes the pointer by reference to clear it, as a null pointer means no timer to the rest of the
// class. deleteLater keeps the object until control is back in the event loop, so a timer can be
// dropped from within its own timeout.
void dropTimer(QTimer *&timer) {
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
}

} // namespace

TaskCountdown TaskCountdownState::countdown() const {
    TaskCountdown c;
    c.maxDurationMs = maxDurationMs;
    c.totalDurationMs = totalDurationMs;
    c.isRunning = isRunning;
    if (lastTime)
        c.lastTimeMs = lastTime->millisecondsSinceEpoch();
    return c;
}

void TaskCountdownState::assign(const TaskCountdown &stored) {
    maxDurationMs = stored.maxDurationMs;
    totalDurationMs = stored.totalDurationMs;
    isRunning = stored.isRunning;
    lastTime = stored.lastTimeMs ? std::optional<Moment>(Moment::fromMillisecondsSinceEpoch(*stored.lastTimeMs))
                                 : std::nullopt;
}

QString TaskCountdownState::getTimeTotal() const { return countdown().timeTotal(TaskCountdown::nowMs()); }
double TaskCountdownState::getProgress() const { return countdown().progress(TaskCountdown::nowMs()); }
bool TaskCountdownState::isTimeout() const { return countdown().isTimeout(TaskCountdown::nowMs()); }

TaskCountdownFollower::TaskCountdownFollower(QObject &owner, ConfigService &config, TaskCountdownState &state,
                                             std::function<void()> changed)
    : _owner(&owner), _config(&config), _state(&state), _changed(std::move(changed)) {}

// The timers belong to the owner, so without stop() they could still call into a follower that is
// gone.
TaskCountdownFollower::~TaskCountdownFollower() { stop(); }

bool TaskCountdownFollower::hasTickTimer() const { return _tickTimer && _tickTimer->isActive(); }

bool TaskCountdownFollower::hasConfigSubscription() const { return _subscription && _subscription->isActive(); }

void TaskCountdownFollower::read() {
    _state->assign(TaskCountdown::read(*_config));
    // Ahead of the tick, so the owner shows the new values at once and not one interval later.
    if (_changed)
        _changed();
    if (_state->isRunning && _state->lastTime)
        startTick();
}

void TaskCountdownFollower::startTick() {
    if (!_ticking)
        return;
    dropTimer(_tickTimer);
    _tickTimer = new QTimer(_owner);
    _tickTimer->setInterval(TaskCountdown::tickInterval());
    QObject::connect(_tickTimer, &QTimer::timeout, _owner, [this] {
        // Once the start is unset the tick fires without effect; read() does not cancel it.
        if (_state->lastTime && _changed)
            _changed();
    });
    _tickTimer->start();
}

void TaskCountdownFollower::follow() {
    subscribe();
    dropTimer(_checkTimer);
    _checkTimer = new QTimer(_owner);
    _checkTimer->setInterval(TaskCountdown::checkInterval());
    QObject::connect(_checkTimer, &QTimer::timeout, _owner, [this] { check(); });
    _checkTimer->start();
}

void TaskCountdownFollower::subscribe() {
    if (_subscription)
        _subscription->cancel();
    // The owner guards the follower, which lives as long as its owner.
    QPointer<QObject> owner(_owner);
    _subscription = std::make_shared<Subscription>(
        _config->watchConfig(std::nullopt, [this, owner](const ConfigChangeEvent &event) {
            if (owner && event.key.startsWith(QStringLiteral("taskTimer.")))
                read();
        }));
}

// Compares only the flag and the start, so a changed length alone does not lead to a read from
// here.
void TaskCountdownFollower::check() {
    const bool running = countdownStoredValue<bool>(*_config, TaskTimerKeys::isRunning, false).value_or(false);
    const std::optional<qint64> last = countdownStoredValue<qint64>(*_config, TaskTimerKeys::lastTime, std::nullopt);
    // Compared as a flag and a time: g++ 12 took an optional made by ?: for unset where it is set.
    const bool mineSet = _state->lastTime.has_value();
    const qint64 mine = mineSet ? _state->lastTime->millisecondsSinceEpoch() : 0;
    // Two unset starts are equal, a set and an unset one differ, and *last is reached only when
    // both are set.
    const bool sameLast = last.has_value() == mineSet && (!mineSet || *last == mine);
    if (running != _state->isRunning || !sameLast || (running && last && !hasTickTimer()))
        read();
}

void TaskCountdownFollower::stopTimers() {
    dropTimer(_tickTimer);
    dropTimer(_checkTimer);
}

void TaskCountdownFollower::stop() {
    stopTimers();
    if (_subscription)
        _subscription->cancel();
    _subscription.reset();
}

} // namespace zorv
