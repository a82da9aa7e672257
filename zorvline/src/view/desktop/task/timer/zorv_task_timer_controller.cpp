/*
 * Runs one task's countdown on top of state kept in the configuration store. Start, stop and a new
 * maximum change the fields and save them; read goes the other way and replaces the fields with
 * the stored state. Once bound to a view, the controller rereads on each change of a timer key,
 * redraws on a tick timer, and compares itself with the store on a check timer. Controllers of
 * different tasks share the same keys, so only one countdown is stored at a time.
 */
#include "view/desktop/task/timer/zorv_task_timer_controller.h"

#include "config/config_service.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>
#include <QTimer>

namespace zorv {

namespace {

// A stored value of the wrong type counts as the fallback and is logged. Other exceptions pass
// through.
template <typename T>
std::optional<T> timerStoredValue(ConfigService &config, const QString &key, std::optional<T> fallback = std::nullopt) {
    try {
        return config.readConfig<T>(key, fallback);
    } catch (const ConfigTypeError &e) {
        LogUtil::print(QStringLiteral("Error reading task timer: %1").arg(QString::fromUtf8(e.what())));
        return fallback;
    }
}

} // namespace

ZorvTaskTimerController::ZorvTaskTimerController(QString id, QObject *parent)
    : ZorvTaskTimerController(std::move(id), configService(), parent) {}

// The service is kept as a pointer and not owned, so it must outlive the controller.
ZorvTaskTimerController::ZorvTaskTimerController(QString id, ConfigService &config, QObject *parent)
    : ui::MvcController(parent), taskId(std::move(id)), _config(&config) {}

ZorvTaskTimerController::~ZorvTaskTimerController() { stopTimers(); }

// A snapshot of the fields. The getters below combine it with the current time on each call, so
// shown time moves on without any field being changed.
TaskCountdown ZorvTaskTimerController::countdown() const {
    TaskCountdown c;
    c.maxDurationMs = maxDurationMs;
    c.totalDurationMs = totalDurationMs;
    c.isRunning = isRunning;
    if (lastTime)
        c.lastTimeMs = lastTime->millisecondsSinceEpoch();
    return c;
}

QString ZorvTaskTimerController::getTimeTotal() const { return countdown().timeTotal(TaskCountdown::nowMs()); }
double ZorvTaskTimerController::getProgress() const { return countdown().progress(TaskCountdown::nowMs()); }
bool ZorvTaskTimerController::isTimeout() const { return countdown().isTimeout(TaskCountdown::nowMs()); }

bool ZorvTaskTimerController::hasTickTimer() const { return _tickTimer && _tickTimer->isActive(); }
bool ZorvTaskTimerController::hasConfigSubscription() const {
    return _configSubscription && _configSubscription->isActive();
}

void ZorvTaskTimerController::read() {
    const TaskCountdown stored = TaskCountdown::read(*_config);
    maxDurationMs = stored.maxDurationMs;
    totalDurationMs = stored.totalDurationMs;
    isRunning = stored.isRunning;
    lastTime = stored.lastTimeMs ? std::optional<Moment>(Moment::fromMillisecondsSinceEpoch(*stored.lastTimeMs))
                                 : std::nullopt;
    updateView();
    // A running state without a start time has nothing to measure from, so it starts no tick.
    if (isRunning && lastTime)
        startTick();
}

void ZorvTaskTimerController::save() {
    ConfigService &config = *_config;
    config.writeConfig<qint64>(TaskTimerKeys::maxDuration, qint64(maxDurationMs));
    config.writeConfig<qint64>(TaskTimerKeys::totalDuration, qint64(totalDurationMs));
    config.writeConfig<bool>(TaskTimerKeys::isRunning, isRunning);
    // A missing start time is passed on as no value, since 0 would itself be a valid moment.
    config.writeConfig<qint64>(TaskTimerKeys::lastTime,
                               lastTime ? std::optional<qint64>(lastTime->millisecondsSinceEpoch()) : std::nullopt);
    config.writeConfig<QString>(TaskTimerKeys::taskId, taskId);
}

// Starts from zero, also when this task is already running. It works without a view too: the state
// is stored and only the tick is left out.
void ZorvTaskTimerController::startTimer() {
    ConfigService &config = *_config;
    const auto storedTask = timerStoredValue<QString>(config, TaskTimerKeys::taskId);
    const bool storedRunning = timerStoredValue<bool>(config, TaskTimerKeys::isRunning, false).value_or(false);
    // Another task's running countdown is not overwritten. If task A is stored as running, a start
    // for task B returns with nothing changed; a stopped one does not block.
    if (storedRunning && storedTask && *storedTask != taskId)
        return;
    totalDurationMs = 0;
    isRunning = true;
    lastTime = Moment::fromMillisecondsSinceEpoch(TaskCountdown::nowMs());
    config.writeConfig<QString>(TaskTimerKeys::taskId, taskId);
    save();
    startTick();
    updateView();
}

// Drops the elapsed time but keeps the maximum duration for the next start.
void ZorvTaskTimerController::stopTimer() {
    isRunning = false;
    totalDurationMs = 0;
    lastTime.reset();
    save();
    // Must follow save, which has just written this task's id again.
    _config->writeConfig<QString>(TaskTimerKeys::taskId, std::optional<QString>());
    updateView();
}

// Answers false, with nothing changed, for zero, negative or too many minutes. A running countdown
// goes on with the new maximum.
bool ZorvTaskTimerController::setMaxDurationMinutes(std::int64_t minutes) {
    if (minutes <= 0)
        return false;
    const std::optional<std::int64_t> ms = TaskCountdown::minutesToMs(minutes);
    if (!ms) {
        LogUtil::print(QStringLiteral("Countdown of %1 minutes refused: too long").arg(minutes));
        return false;
    }
    maxDurationMs = *ms;
    save();
    updateView();
    return true;
}

// Only a controller bound to a view ticks: nobody watches a one-shot one.
void ZorvTaskTimerController::startTick() {
    if (!_bound)
        return;
    // read can come here on every configuration change, so the previous timer is replaced;
    // otherwise ticks would pile up.
    if (_tickTimer) {
        _tickTimer->stop();
        _tickTimer->deleteLater();
    }
    _tickTimer = new QTimer(this);
    _tickTimer->setInterval(TaskCountdown::tickInterval());
    connect(_tickTimer, &QTimer::timeout, this, [this] { calcTime(); });
    _tickTimer->start();
}

// A tick only redraws; the elapsed time is worked out when the view asks for it.
void ZorvTaskTimerController::calcTime() {
    if (lastTime)
        updateView();
}

void ZorvTaskTimerController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    // Set before read, because startTick does nothing while the controller is unbound.
    _bound = true;
    read();
    // The subscription's callback holds a guarded pointer, so an event after the controller's end
    // does nothing.
    QPointer<ZorvTaskTimerController> self(this);
    _configSubscription = std::make_shared<zorv::Subscription>(
        _config->watchConfig(std::nullopt, [self](const ConfigChangeEvent &event) {
            if (self && self->_bound && event.key.startsWith(QStringLiteral("taskTimer.")))
                self->read();
        }));
    if (_checkTimer) {
        _checkTimer->stop();
        _checkTimer->deleteLater();
    }
    _checkTimer = new QTimer(this);
    _checkTimer->setInterval(TaskCountdown::checkInterval());
    connect(_checkTimer, &QTimer::timeout, this, [this] { checkTimerState(); });
    _checkTimer->start();
}

// A second way to notice changes, besides the subscription. If the store holds start time 5000 and
// this controller 4000, or the running flags differ, everything is read again.
void ZorvTaskTimerController::checkTimerState() {
    ConfigService &config = *_config;
    const bool running = timerStoredValue<bool>(config, TaskTimerKeys::isRunning, false).value_or(false);
    const std::optional<qint64> last = timerStoredValue<qint64>(config, TaskTimerKeys::lastTime);
    const std::optional<qint64> mine = lastTime ? std::optional<qint64>(lastTime->millisecondsSinceEpoch()) : std::nullopt;
    if (running != isRunning || last != mine) {
        read();
        return;
    }
    // State and store agree, but nothing is ticking: read starts the tick again.
    if (running && last && !hasTickTimer())
        read();
}

// Walks over the members' addresses so that each can be set to null. A second call, as from the
// destructor after onDispose, then finds nothing to do.
void ZorvTaskTimerController::stopTimers() {
    for (QTimer **t : {&_tickTimer, &_checkTimer}) {
        if (*t) {
            (*t)->stop();
            (*t)->deleteLater();
            *t = nullptr;
        }
    }
}

void ZorvTaskTimerController::onDispose() {
    ui::MvcController::onDispose();
    // Cleared first, so a late event can neither reread nor start a new tick.
    _bound = false;
    stopTimers();
    if (_configSubscription)
        _configSubscription->cancel();
    _configSubscription.reset();
}

} // namespace zorv
