#pragma once
// The one task countdown, kept in the "taskTimer." configuration keys. One-shot
// users make a controller for a task id, call startTimer or stopTimer once and
// drop it; a controller bound to a view follows the keys' change events, checks
// them every second and ticks ten times a second while the countdown runs.
#include "features/task/ui/timer/task_countdown.h"
#include "features/task/ui/timer/task_countdown_follower.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/moment.h"

#include <cstdint>

namespace zorv {

class ConfigService;

// The countdown's fields and its read-outs (getTimeTotal, getProgress, isTimeout,
// countdown) come from TaskCountdownState.
class ZorvTaskTimerController : public ui::MvcController, public TaskCountdownState {
    Q_OBJECT
public:
    explicit ZorvTaskTimerController(QString taskId, QObject *parent = nullptr);
    // The countdown kept in that store (the status bar's, which a debug page gives its own).
    ZorvTaskTimerController(QString taskId, ConfigService &config, QObject *parent = nullptr);
    ~ZorvTaskTimerController() override;

    QString taskId;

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

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;

    bool hasTickTimer() const { return _follower.hasTickTimer(); }
    bool hasCheckTimer() const { return _follower.hasCheckTimer(); }
    bool hasConfigSubscription() const { return _follower.hasConfigSubscription(); }
    ConfigService &config() const { return *_config; }

private:
    ConfigService *_config;
    // Ticks only while bound (from onInitState to onDispose).
    TaskCountdownFollower _follower;
};

} // namespace zorv
