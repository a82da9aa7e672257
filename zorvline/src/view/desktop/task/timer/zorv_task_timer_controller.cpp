#include "view/desktop/task/timer/zorv_task_timer_controller.h"

#include "config/config_service.h"
#include "widgets/app_bar_timer/app_bar_timer_controller.h"

namespace zorv {

ZorvTaskTimerController::ZorvTaskTimerController(QString id, QObject *parent)
    : ZorvTaskTimerController(std::move(id), configService(), parent) {}

ZorvTaskTimerController::ZorvTaskTimerController(QString id, ConfigService &config, QObject *parent)
    : ui::MvcController(parent), taskId(std::move(id)), _config(&config) {}

void ZorvTaskTimerController::read() {
    ConfigService &config = *_config;
    const qint64 max = config.readConfig<qint64>(TaskTimerKeys::maxDuration, 0).value_or(0);
    maxDurationMs = max / 60000 == 0 ? 25 * 60 * 1000 : max;
    totalDurationMs = config.readConfig<qint64>(TaskTimerKeys::totalDuration, 0).value_or(0);
    isRunning = config.readConfig<bool>(TaskTimerKeys::isRunning, false).value_or(false);
    const auto last = config.readConfig<qint64>(TaskTimerKeys::lastTime);
    lastTime = last ? std::optional<Moment>(Moment::fromMillisecondsSinceEpoch(*last)) : std::nullopt;
    updateView();
}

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
    const auto storedTask = config.readConfig<QString>(TaskTimerKeys::taskId);
    const bool storedRunning = config.readConfig<bool>(TaskTimerKeys::isRunning, false).value_or(false);
    if (storedRunning && storedTask && *storedTask != taskId)
        return;
    totalDurationMs = 0;
    isRunning = true;
    lastTime = Moment::fromMillisecondsSinceEpoch(AppBarTimerController::nowMs());
    config.writeConfig<QString>(TaskTimerKeys::taskId, taskId);
    save();
    updateView();
}

void ZorvTaskTimerController::stopTimer() {
    isRunning = false;
    totalDurationMs = 0;
    lastTime.reset();
    save();
    _config->writeConfig<QString>(TaskTimerKeys::taskId, std::optional<QString>());
    updateView();
}

} // namespace zorv
