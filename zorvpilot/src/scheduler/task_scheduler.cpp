/*
 * Runs scheduled tasks from a timer: a tick drops run marks that are too old, expires tasks past
 * their end, works out missing execution times and then starts what is due. Ticks and runs meet in
 * one shared State, where a run works on its own copy of the task and writes the result back once
 * the executor has finished. That write can also carry the next execution time, which a later tick
 * compares with the clock.
 */
#include "zorvpilot/scheduler/task_scheduler.h"

#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/ordered_map.h"
#include "zorvpilot/scheduler/cron_expression.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QSet>

namespace zorv::pilot {
namespace {

const Logger &schedulerLog() {
    static const Logger log(QStringLiteral("TaskScheduler"));
    return log;
}

} // namespace

struct TaskScheduler::State {
    std::shared_ptr<AgentClock> clock;
    Executor onExecute;
    UpdateHandler onTaskUpdated;
    bool running = false;
    OrderedMap<QString, AiScheduledTaskEntity> tasks;
    QSet<QString> runningIds;
    OrderedMap<QString, Moment> runStartTimes;
    std::unique_ptr<AgentTimer> timer;

    void report(const AiScheduledTaskEntity &task) const {
        if (onTaskUpdated)
            onTaskUpdated(task);
    }
    // Both containers are cleared together: an id left only in runningIds would block its task,
    // with no start time from which a timeout could free it.
    void finishRun(const QString &uuid) {
        runningIds.remove(uuid);
        runStartTimes.remove(uuid);
    }
};

void tickSchedule(const std::shared_ptr<TaskScheduler::State> &s);

namespace {

// One run of a task, started by a tick without waiting. The state is shared, so a
// run that outlives its scheduler still ends cleanly.
QCoro::Task<> runScheduledTask(std::shared_ptr<TaskScheduler::State> s, AiScheduledTaskEntity task) {
    if (!s->onExecute)
        co_return;
    const QString uuid = task.uuid;
    // QCoro starts a task eagerly, so these marks are set before the executor is first awaited and
    // the next tick already sees the run.
    s->runningIds.insert(uuid);
    s->runStartTimes.set(uuid, s->clock->now());
    std::exception_ptr failure;
    try {
        // A local copy keeps the callable and its captures alive across the await, even if
        // setOnExecute replaces the stored one meanwhile.
        const TaskScheduler::Executor executor = s->onExecute;
        const bool succeeded = co_await executor(task);
        const Moment finished = s->clock->now();
        AiScheduledTaskEntity copy = task;
        copy.lastExecutedAt = finished;
        copy.updateTime = finished;
        bool keep = true;
        if (succeeded) {
            copy.lastExecutionResult = QStringLiteral("success");
            copy.lastExecutionError.reset();
            copy.consecutiveFailures = 0;
            // Only a success ends a once task: when the executor returns false, the failure branch
            // can give it a new time, as for a repeating one.
            if (task.repeatType == u"once") {
                copy.enabled = 0;
                s->tasks.remove(uuid);
                keep = false;
            } else {
                copy = TaskScheduler::ensureNextExecutionAt(copy, s->clock->now());
                // Ends the task now when no further run fits: with endAt 18:00 a next time of
                // 18:30 removes it, while exactly 18:00 keeps it.
                if (task.endAt && copy.nextExecutionAt && *copy.nextExecutionAt > *task.endAt) {
                    copy.enabled = 0;
                    s->tasks.remove(uuid);
                }
            }
        } else {
            const std::int64_t failures = task.consecutiveFailures + 1;
            copy.lastExecutionResult = QStringLiteral("failed");
            copy.consecutiveFailures = failures;
            // A limit below 1 means no limit. With a limit of 3 and 2 earlier failures, failures
            // is 3, 3 < 3 is false, and the task is disabled and removed.
            if (task.maxConsecutiveFailures < 1 || failures < task.maxConsecutiveFailures) {
                copy = TaskScheduler::ensureNextExecutionAt(copy, s->clock->now());
            } else {
                schedulerLog().debug(QStringLiteral("任务连续失败 %1 次，自动禁用: ").arg(failures) + task.name);
                copy.enabled = 0;
                copy.lastExecutionError = QStringLiteral("连续失败 %1 次，自动禁用").arg(failures);
                s->tasks.remove(uuid);
            }
        }
        // The task may have left the map while the executor ran, through removeTask or an expiry;
        // storing the copy anyway would bring it back. The handler still gets the result.
        if (keep && s->tasks.contains(uuid))
            s->tasks.set(uuid, copy);
        s->report(copy);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        schedulerLog().error(QStringLiteral("任务执行异常: ") + uuid, failure);
        try {
            const Moment now = s->clock->now();
            AiScheduledTaskEntity copy = task;
            copy.lastExecutedAt = now;
            copy.lastExecutionResult = QStringLiteral("failed");
            copy.lastExecutionError = describeException(failure).text;
            copy.consecutiveFailures = task.consecutiveFailures + 1;
            copy.updateTime = now;
            if (s->tasks.contains(uuid))
                s->tasks.set(uuid, copy);
            s->report(copy);
        } catch (...) {
            s->finishRun(uuid);
            throw;
        }
    }
    s->finishRun(uuid);
}

} // namespace

TaskScheduler::TaskScheduler(std::shared_ptr<AgentClock> clock) : _state(std::make_shared<State>()) {
    _state->clock = clock ? std::move(clock) : AgentClock::system();
}

// Runs still in flight share the State and would keep its timer alive with it, so the timer is
// dropped here and not left to State's destructor.
TaskScheduler::~TaskScheduler() { _state->timer.reset(); }

void TaskScheduler::setOnExecute(Executor executor) { _state->onExecute = std::move(executor); }
void TaskScheduler::setOnTaskUpdated(UpdateHandler handler) { _state->onTaskUpdated = std::move(handler); }

void TaskScheduler::start(const QList<AiScheduledTaskEntity> &tasks) {
    if (_state->running)
        return;
    for (const AiScheduledTaskEntity &task : tasks)
        _state->tasks.set(task.uuid, task);
    // State owns the timer and the timer holds this callback, so a shared pointer here would form
    // a cycle that keeps both alive.
    std::weak_ptr<State> weak = _state;
    _state->timer = _state->clock->startTimer(kTickPeriod, true, [weak] {
        if (auto s = weak.lock())
            tickSchedule(s);
    });
    _state->running = true;
}

bool TaskScheduler::isRunning() const { return _state->running; }

void TaskScheduler::addTask(const AiScheduledTaskEntity &task) { _state->tasks.set(task.uuid, task); }

void TaskScheduler::removeTask(const QString &uuid) {
    _state->tasks.remove(uuid);
    _state->finishRun(uuid);
}

QList<AiScheduledTaskEntity> TaskScheduler::tasks() const {
    QList<AiScheduledTaskEntity> out;
    for (const auto &[uuid, task] : _state->tasks)
        out.append(task);
    return out;
}

std::optional<AiScheduledTaskEntity> TaskScheduler::task(const QString &uuid) const {
    if (const auto *found = _state->tasks.find(uuid))
        return *found;
    return std::nullopt;
}

QStringList TaskScheduler::runningIds() const { return QStringList(_state->runningIds.begin(), _state->runningIds.end()); }

void TaskScheduler::tick() { tickSchedule(_state); }

void tickSchedule(const std::shared_ptr<TaskScheduler::State> &s) {
    const Moment now = s->clock->now();

    // Ids are collected first because finishRun erases from the map being walked. Only the marks
    // go: the executor call is not cancelled, and the task can become due again in this same pass.
    QStringList timedOut;
    for (const auto &[uuid, started] : s->runStartTimes)
        if (now.microsecondsSinceEpoch() - started.microsecondsSinceEpoch() > TaskScheduler::kRunTimeoutMicroseconds)
            timedOut.append(uuid);
    for (const QString &uuid : timedOut) {
        s->finishRun(uuid);
        schedulerLog().warn(QStringLiteral("任务执行超时: ") + uuid);
    }

    QStringList order;
    order.reserve(qsizetype(s->tasks.size()));
    for (const auto &[uuid, task] : s->tasks)
        order.append(uuid);
    // Runs start only after the loop, because a run executes at once up to its first suspension
    // and may change the tasks.
    QList<AiScheduledTaskEntity> due;
    for (const QString &uuid : order) {
        const AiScheduledTaskEntity *current = s->tasks.find(uuid);
        if (!current) // taken out by an update handler during this pass
            continue;
        const AiScheduledTaskEntity &task = *current; // copied before the schedule changes
        if (task.enabled != 1 || task.deleted != 0)
            continue;
        if (task.endAt && now > *task.endAt) {
            AiScheduledTaskEntity copy = task;
            copy.enabled = 0;
            copy.lastExecutionError = QStringLiteral("任务已过期");
            copy.updateTime = now;
            s->tasks.remove(uuid);
            s->report(copy);
            continue;
        }
        if (task.startAt && now < *task.startAt)
            continue;
        if (task.nextExecutionAt) {
            if (!s->runningIds.contains(uuid) && now >= *task.nextExecutionAt)
                due.append(task);
            continue;
        }
        const AiScheduledTaskEntity copy = TaskScheduler::ensureNextExecutionAt(task, now);
        s->tasks.set(uuid, copy);
        s->report(copy);
    }
    for (const AiScheduledTaskEntity &task : due)
        fireAndForget(runScheduledTask(s, task));
}

AiScheduledTaskEntity TaskScheduler::ensureNextExecutionAt(const AiScheduledTaskEntity &task, const Moment &now) {
    if (task.nextExecutionAt && now < *task.nextExecutionAt)
        return task;
    // Counting from the last run folds missed periods into one: last run 08:00, PT1H and now 12:00
    // give 09:00, which is already due. Without a last run, startAt is only the base: 09:00 with
    // PT1H gives a first run at 10:00.
    const Moment base = task.lastExecutedAt ? *task.lastExecutedAt : task.startAt ? *task.startAt : now;
    AiScheduledTaskEntity copy = task;
    if (task.scheduleType == u"cron") {
        std::optional<CronExpression> cron;
        try {
            cron = CronExpression::parse(task.scheduleExpression);
        } catch (const ScheduleFormatError &e) {
            schedulerLog().error(QStringLiteral("Cron 解析失败: ") + task.scheduleExpression,
                                 QString::fromStdString(e.what()));
            // The error comes back as a disabled task, not an exception, so callers store and
            // report it like a normal result and later ticks skip it.
            copy.enabled = 0;
            copy.lastExecutionError = QStringLiteral("Cron 表达式非法: ") + QString::fromStdString(e.what());
            copy.updateTime = now;
            return copy;
        }
        const std::optional<Moment> next = cron->next(base);
        if (!next) {
            // Searching again would find nothing again, at up to millions of steps on
            // every tick: the task is switched off once, with the reason.
            schedulerLog().warn(QStringLiteral("Cron 表达式无下次执行时间: ") + task.scheduleExpression +
                                QStringLiteral(" (") + task.uuid + u')');
            copy.enabled = 0;
            copy.lastExecutionError = QStringLiteral("Cron 表达式无下次执行时间: ") + task.scheduleExpression;
            copy.updateTime = now;
            return copy;
        }
        copy.nextExecutionAt = next;
        return copy;
    }
    // Any scheduleType other than cron is read as a duration. It counts from the base without
    // aligning: a run that ended at 10:07 with PT30M comes next at 10:37, where the cron text
    // "0,30 * * * *" gives 10:30.
    try {
        copy.nextExecutionAt = IsoDuration::parse(task.scheduleExpression).next(base);
    } catch (const ScheduleFormatError &e) {
        schedulerLog().debug(QStringLiteral("Duration 解析失败: ") + task.scheduleExpression + QStringLiteral(", ") +
                             QString::fromStdString(e.what()));
        copy.enabled = 0;
        copy.lastExecutionError = QStringLiteral("Duration 表达式非法: ") + QString::fromStdString(e.what());
        copy.updateTime = now;
    }
    return copy;
}

} // namespace zorv::pilot
