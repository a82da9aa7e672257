#pragma once
// The in-memory clock of a device's scheduled tasks: every second it finds the
// enabled tasks that are due and runs each through the executor that the manager
// installs, records the outcome in a new copy of the task and reports every changed
// task through the update callback. It never touches the database.
#include "zorvpilot/persistence/entities/scheduled_task_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace zorv::pilot {

class AgentClock;

class TaskScheduler {
public:
    // Runs one task; true means success.
    using Executor = std::function<QCoro::Task<bool>(AiScheduledTaskEntity task)>;
    using UpdateHandler = std::function<void(const AiScheduledTaskEntity &task)>;

    static constexpr std::chrono::milliseconds kTickPeriod{1000};
    // A run that takes longer stops blocking its task (exactly ten minutes does not yet).
    static constexpr std::int64_t kRunTimeoutMicroseconds = 600000000;

    explicit TaskScheduler(std::shared_ptr<AgentClock> clock = {});
    // Stops the timer. Runs in progress go on and still report their outcome.
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler &) = delete;
    TaskScheduler &operator=(const TaskScheduler &) = delete;

    void setOnExecute(Executor executor);
    void setOnTaskUpdated(UpdateHandler handler);

    // Loads the tasks unchanged and starts the one-second timer; nothing when running.
    void start(const QList<AiScheduledTaskEntity> &tasks);
    bool isRunning() const;
    // Puts the task in the schedule, replacing one with the same uuid in its place.
    void addTask(const AiScheduledTaskEntity &task);
    // Takes the task out of the schedule; a run in progress is not cancelled.
    void removeTask(const QString &uuid);

    // The schedule in insertion order, one task of it, and the tasks being run.
    QList<AiScheduledTaskEntity> tasks() const;
    std::optional<AiScheduledTaskEntity> task(const QString &uuid) const;
    QStringList runningIds() const;

    // One pass of the timer: drops timed-out runs, disables expired tasks, gives
    // tasks without a next run time one, and starts the due tasks without waiting.
    void tick();

    // The task itself while its next run time lies ahead of `now`; otherwise a copy
    // with the next run time counted from its last run (else its start, else now), or
    // disabled with the reason when its expression is bad or a cron expression has no
    // next time within its search bound.
    static AiScheduledTaskEntity ensureNextExecutionAt(const AiScheduledTaskEntity &task, const Moment &now);

    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace zorv::pilot
