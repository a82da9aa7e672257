#pragma once
// The one task countdown, kept in the "taskTimer." configuration keys. One-shot
// users make a controller for a task id, call startTimer or stopTimer once and
// drop it; the live views follow the keys' change events.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/moment.h"

#include <cstdint>
#include <optional>

namespace zorv {

class ConfigService;

class ZorvTaskTimerController : public ui::MvcController {
    Q_OBJECT
public:
    explicit ZorvTaskTimerController(QString taskId, QObject *parent = nullptr);
    // The countdown kept in that store (the status bar's, which a debug page gives its own).
    ZorvTaskTimerController(QString taskId, ConfigService &config, QObject *parent = nullptr);

    QString taskId;
    std::int64_t maxDurationMs = 25 * 60 * 1000;
    std::int64_t totalDurationMs = 0;
    bool isRunning = false;
    std::optional<Moment> lastTime;

    // Loads the state from the keys.
    void read();
    // Writes the five keys.
    void save();
    // Nothing changes while another task's countdown runs; the running task restarts from zero.
    void startTimer();
    // Stops the one countdown, whatever task it runs for.
    void stopTimer();

private:
    ConfigService *_config;
};

} // namespace zorv
