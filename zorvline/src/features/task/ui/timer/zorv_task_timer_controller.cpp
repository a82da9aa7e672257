/*
 * Changes the shared countdown on behalf of one task: starting, stopping and setting the length
 * alter the fields, write them to the configuration and redraw. Binding to a view also turns on
 * the follower, which loads the keys and then watches them until onDispose. A controller that is
 * not bound begins with default fields unless read() is called.
 */
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "moc_zorv_task_timer_controller.cpp"

#include "core/config/config_service.h"
#include "zorvline_shared/log_util.h"

namespace zorv {

namespace {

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

ZorvTaskTimerController::ZorvTaskTimerController(QString id, ConfigService &config, QObject *parent)
    : ui::MvcController(parent), taskId(std::move(id)), _config(&config),
      _follower(*this, config, *this, [this] { updateView(); }) {
    // Only a controller bound to a view ticks: nobody watches a one-shot one.
    _follower.setTicking(false);
}

// The follower is a member and so goes before the QObject base, while the timers it has to stop
// still exist.
ZorvTaskTimerController::~ZorvTaskTimerController() = default;

void ZorvTaskTimerController::read() { _follower.read(); }

// Writes the whole copy, including fields the caller has neither changed nor read from the store.
void ZorvTaskTimerController::save() {
    ConfigService &config = *_config;
    config.writeConfig<qint64>(TaskTimerKeys::maxDuration, qint64(maxDurationMs));
    config.writeConfig<qint64>(TaskTimerKeys::totalDuration, qint64(totalDurationMs));
    config.writeConfig<bool>(TaskTimerKeys::isRunning, isRunning);
    config.writeConfig<qint64>(TaskTimerKeys::lastTime,
                               lastTime ? std::optional<qint64>(lastTime->millisecondsSinceEpoch()) : std::nullopt);
    config.writeConfig<QString>(TaskTimerKeys::taskId, taskId);
}

void ZorvTaskTimerController::startTimer() {
    ConfigService &config = *_config;
    const auto storedTask = timerStoredValue<QString>(config, TaskTimerKeys::taskId);
    const bool storedRunning = timerStoredValue<bool>(config, TaskTimerKeys::isRunning, false).value_or(false);
    // A running flag without a task id does not block the start.
    if (storedRunning && storedTask && *storedTask != taskId)
        return;
    totalDurationMs = 0;
    isRunning = true;
    lastTime = Moment::fromMillisecondsSinceEpoch(TaskCountdown::nowMs());
    // Ahead of save(), which writes the id last, so that the store does not show this start under
    // another task's id in between.
    config.writeConfig<QString>(TaskTimerKeys::taskId, taskId);
    save();
    _follower.startTick();
    updateView();
}

void ZorvTaskTimerController::stopTimer() {
    isRunning = false;
    totalDurationMs = 0;
    lastTime.reset();
    save();
    // Has to follow save(), which has just written this controller's id; in the other order the id
    // would be back.
    _config->writeConfig<QString>(TaskTimerKeys::taskId, std::optional<QString>());
    updateView();
}

bool ZorvTaskTimerController::setMaxDurationMinutes(std::int64_t minutes) {
    if (minutes <= 0)
        return false;
    const std::optional<std::int64_t> ms = TaskCountdown::minutesToMs(minutes);
    if (!ms) {
        LogUtil::print(QStringLiteral("Countdown of %1 minutes refused: too long").arg(minutes));
        return false;
    }
    // 25 minutes give 1500000. Start and total stay as they are, so a running countdown goes on
    // with the new length.
    maxDurationMs = *ms;
    save();
    updateView();
    return true;
}

void ZorvTaskTimerController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    // Needed before read(), which starts no tick while ticking is off.
    _follower.setTicking(true);
    read();
    _follower.follow();
}

void ZorvTaskTimerController::onDispose() {
    ui::MvcController::onDispose();
    _follower.setTicking(false);
    _follower.stop();
}

} // namespace zorv
