#pragma once
// The one task countdown, kept in the "taskTimer." configuration keys. One-shot
// users make a controller for a task id, call startTimer or stopTimer once and
// drop it; a controller bound to a view follows the keys' change events, checks
// them every second and ticks ten times a second while the countdown runs.
#include "widgets/timer/task_countdown.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/moment.h"

#include <cstdint>
#include <memory>
#include <optional>

class QTimer;

namespace zorv {

class ConfigService;
class Subscription;

class ZorvTaskTimerController : public ui::MvcController {
    Q_OBJECT
public:
    explicit ZorvTaskTimerController(QString taskId, QObject *parent = nullptr);
    // The countdown kept in that store (the status bar's, which a debug page gives its own).
    ZorvTaskTimerController(QString taskId, ConfigService &config, QObject *parent = nullptr);
    ~ZorvTaskTimerController() override;

    QString taskId;
    std::int64_t maxDurationMs = TaskCountdown::kDefaultMaxDurationMs;
    std::int64_t totalDurationMs = 0;
    bool isRunning = false;
    std::optional<Moment> lastTime;

    // Loads the state from the keys; a bound controller ticks while it runs.
    void read();
    // Writes the five keys.
    void save();
    // Nothing changes while another task's countdown runs; the running task restarts from zero.
    void startTimer();
    // Stops the one countdown, whatever task it runs for.
    void stopTimer();
    // A new countdown length in whole minutes above 0; false (nothing changes) otherwise,
    // also when the length does not fit in 64-bit milliseconds.
    bool setMaxDurationMinutes(std::int64_t minutes);

    QString getTimeTotal() const;
    double getProgress() const;
    bool isTimeout() const;
    TaskCountdown countdown() const;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;

    bool hasTickTimer() const;
    bool hasCheckTimer() const { return _checkTimer != nullptr; }
    bool hasConfigSubscription() const;
    ConfigService &config() const { return *_config; }

private:
    void checkTimerState();
    void startTick();
    void calcTime();
    void stopTimers();

    ConfigService *_config;
    bool _bound = false; // from onInitState to onDispose
    QTimer *_tickTimer = nullptr;
    QTimer *_checkTimer = nullptr;
    std::shared_ptr<zorv::Subscription> _configSubscription;
};

} // namespace zorv
