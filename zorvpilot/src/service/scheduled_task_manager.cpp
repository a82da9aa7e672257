/*
 * Runs an agent's scheduled tasks: it stores them, hands the active ones to a TaskScheduler and
 * turns each due run into an agent message. start() installs the callbacks, loads the stored tasks
 * and starts the scheduler. On a due task the scheduler calls executeScheduledTask, and its
 * updated task comes back through storeTaskUpdate, which saves and announces it. All of this works
 * on one shared State, which coroutines hold by shared_ptr so that it outlives the manager while
 * they run. setGetAgent must be called before runs can reach an agent.
 */
#include "zorvpilot/service/scheduled_task_manager.h"

#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/scheduled_task_store.h"
#include "zorvpilot/scheduler/cron_expression.h"
#include "zorvpilot/scheduler/task_scheduler.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <stdexcept>

namespace zorv::pilot {
namespace {

const Logger &managerLog() {
    static const Logger log(QStringLiteral("ScheduledTaskManager"));
    return log;
}

} // namespace

// Everything the free coroutines below need. The member order matters: store and scheduler are
// initialized from deviceId and clock, so those must be declared first.
struct ScheduledTaskManagerImpl::State {
    State(QString id, std::shared_ptr<AgentClock> c)
        : deviceId(std::move(id)), clock(std::move(c)), store(DatabaseManager::getInstance(deviceId), clock),
          scheduler(clock) {}

    QString deviceId;
    std::shared_ptr<AgentClock> clock;
    ScheduledTaskStore store;
    TaskScheduler scheduler;
    AgentLookup getAgent;
    Broadcast<ScheduledTaskEvent> events;
    bool started = false;
    // Counts storeTaskUpdate calls in progress, which the scheduler's list of running tasks does
    // not cover; isIdle needs both.
    int outcomesBeingStored = 0;

    void announce(ScheduledTaskEventType type, const QString &taskId, const std::optional<QString> &employeeId) {
        events.send(ScheduledTaskEvent{type, taskId, employeeId});
    }
};

namespace {

using ManagerState = ScheduledTaskManagerImpl::State;

// The first of the keys that holds a value; it must be a text.
QString configText(const Json &config, std::initializer_list<const char *> keys) {
    // The search stops at the first key that is not null, even when its text is empty. With
    // preRenderedMessage "" and message "hi" the result is "", and the caller then sends nothing.
    // A number or list under a key throws, which executeScheduledTask turns into a failed run.
    for (const char *key : keys) {
        const auto it = config.find(key);
        if (it == config.end() || it->is_null())
            continue;
        if (!it->is_string())
            throw std::invalid_argument(std::string("taskConfig \"") + key + "\" is not a text");
        return it->get<QString>();
    }
    return {};
}

QString messageIdText(const std::optional<QString> &id) { return id ? *id : QStringLiteral("null"); }

QCoro::Task<std::shared_ptr<ScheduledTaskAgent>> findAgent(std::shared_ptr<ManagerState> s, QString employeeId) {
    if (!s->getAgent) {
        managerLog().error(QStringLiteral("getAgent 未注入"));
        co_return std::shared_ptr<ScheduledTaskAgent>();
    }
    // A local copy keeps the callable alive across the await, even if setGetAgent replaces the
    // stored one meanwhile.
    const ScheduledTaskManagerImpl::AgentLookup lookup = s->getAgent;
    std::shared_ptr<ScheduledTaskAgent> agent = co_await lookup(employeeId);
    if (!agent)
        managerLog().warn(QStringLiteral("Agent ") + employeeId + QStringLiteral(" 不存在"));
    co_return agent;
}

QCoro::Task<bool> executeReminder(std::shared_ptr<ManagerState> s, AiScheduledTaskEntity task, Json config) {
    // The employee id is dereferenced unchecked; executeScheduledTask has already turned away
    // tasks without one.
    std::shared_ptr<ScheduledTaskAgent> agent = co_await findAgent(s, *task.employeeId);
    if (!agent)
        co_return false;
    const QString text = configText(config, {"preRenderedMessage", "message", "taskPrompt"});
    if (text.isEmpty())
        co_return false;
    const std::optional<QString> messageId = co_await agent->injectReminderMessage(text, task.uuid, task.name);
    managerLog().debug(QStringLiteral("injectReminderMessage: msgId=") + messageIdText(messageId));
    // A run counts as successful only when the agent gave back a message id.
    co_return messageId.has_value();
}

QCoro::Task<bool> executeTaskRun(std::shared_ptr<ManagerState> s, AiScheduledTaskEntity task, Json config) {
    std::shared_ptr<ScheduledTaskAgent> agent = co_await findAgent(s, *task.employeeId);
    if (!agent)
        co_return false;
    // Unlike a reminder, a task run ignores preRenderedMessage, since the agent is to do the work
    // and not just show a text.
    const QString prompt = configText(config, {"message", "taskPrompt"});
    if (prompt.isEmpty())
        co_return false;
    const QString text = QStringLiteral("【定时任务执行：") + task.name +
                         QStringLiteral("】\n\n以下是需要执行的定时任务，请根据任务资料和要求开始执行：\n\n") + prompt;
    const std::optional<QString> messageId = co_await agent->triggerSystemTask(text, task.name);
    managerLog().debug(QStringLiteral("triggerSystemTask (task): msgId=") + messageIdText(messageId));
    co_return messageId.has_value();
}

// The scheduler's executor: always true or false, never a failure.
QCoro::Task<bool> executeScheduledTask(std::shared_ptr<ManagerState> s, AiScheduledTaskEntity task) {
    managerLog().info(QStringLiteral("执行任务: ") + task.name + QStringLiteral(" (") + task.uuid +
                      QStringLiteral("), taskType: ") + task.taskType);
    // Null when the scheduler fires after the manager's state is gone, as the callback holds only
    // a weak pointer.
    if (!s)
        co_return false;
    if (!task.employeeId || task.employeeId->isEmpty()) {
        managerLog().warn(QStringLiteral("任务无 employeeId，跳过"));
        co_return false;
    }
    if (!task.taskConfig || task.taskConfig->isEmpty()) {
        managerLog().warn(QStringLiteral("任务无 taskConfig，跳过"));
        co_return false;
    }
    bool result = false;
    std::exception_ptr failure;
    try {
        const Json config = parseOutsideJson(*task.taskConfig);
        if (!config.is_object())
            throw std::invalid_argument("taskConfig is not a JSON object");
        // Only the exact type "task" makes the agent work on the prompt. Any other value,
        // including an unknown one, is handled as a reminder.
        if (task.taskType == u"task")
            result = co_await executeTaskRun(s, task, config);
        else
            result = co_await executeReminder(s, task, config);
    } catch (...) {
        // Catches everything, so bad JSON, a wrong config type or an agent's exception ends as a
        // logged false and does not reach the scheduler.
        failure = std::current_exception();
    }
    if (failure) {
        managerLog().error(QStringLiteral("任务执行异常"), failure);
        co_return false;
    }
    co_return result;
}

// Stores what the scheduler reported and announces it. A task deleted while its run
// was in progress stays deleted: its late outcome is dropped with its events.
QCoro::Task<> storeTaskUpdate(std::shared_ptr<ManagerState> s, AiScheduledTaskEntity task) {
    ++s->outcomesBeingStored;
    // A shared_ptr runs its deleter even for a null pointer, so the count drops on every way out:
    // normal end, early return or exception. The deleter holds the state, so the counter still
    // exists then.
    const std::shared_ptr<void> stored(nullptr, [s](void *) { --s->outcomesBeingStored; });
    const bool saved = co_await s->store.saveUnlessDeleted(task);
    if (!saved) {
        managerLog().debug(QStringLiteral("task deleted meanwhile, outcome dropped: ") + task.uuid);
        co_return;
    }
    s->announce(ScheduledTaskEventType::executed, task.uuid, task.employeeId);
    // A task that will not run again gives two events, executed and then disabled, in that order.
    if (task.enabled != 1 || task.deleted != 0)
        s->announce(ScheduledTaskEventType::disabled, task.uuid, task.employeeId);
}

// The next run time at start and for a new task.
AiScheduledTaskEntity recalcNextExecution(const AiScheduledTaskEntity &task, const Moment &now) {
    // A run time still ahead is kept, so a restart does not shift a task that is waiting.
    if (task.nextExecutionAt && *task.nextExecutionAt > now)
        return task;
    // Counting from the last run keeps the rhythm across restarts; a task that never ran counts
    // from its start time, or from now without one. The result is not compared with now, so after
    // a long pause it may lie in the past.
    const Moment base = task.lastExecutedAt ? *task.lastExecutedAt : task.startAt ? *task.startAt : now;
    Moment next;
    try {
        // A cron expression that yields no next time falls back to one minute from now.
        if (task.scheduleType == u"cron")
            next = CronExpression::parse(task.scheduleExpression).next(base).value_or(now.addSeconds(60));
        else
            next = IsoDuration::parse(task.scheduleExpression).next(base);
    } catch (const ScheduleFormatError &e) {
        managerLog().debug(QStringLiteral("recalculate next execution failed: ") + QString::fromStdString(e.what()));
        // An unreadable expression leaves the task as it was, so one bad row does not stop
        // startManager from loading the others.
        return task;
    }
    // No run before the start time: with a last run at 08:00, a computed next of 09:00 and a start
    // at 12:00, the task waits until 12:00.
    if (task.startAt && next < *task.startAt)
        next = *task.startAt;
    AiScheduledTaskEntity copy = task;
    copy.nextExecutionAt = next;
    return copy;
}

QCoro::Task<> startManager(std::shared_ptr<ManagerState> s) {
    if (s->started)
        co_return;
    // The scheduler is part of the state, so callbacks holding a shared_ptr to it would form a
    // cycle and the state would never be freed.
    std::weak_ptr<ManagerState> weak = s;
    s->scheduler.setOnExecute([weak](AiScheduledTaskEntity task) { return executeScheduledTask(weak.lock(), std::move(task)); });
    s->scheduler.setOnTaskUpdated([weak](const AiScheduledTaskEntity &task) {
        if (auto state = weak.lock())
            fireAndForget(storeTaskUpdate(state, task));
    });
    const QList<AiScheduledTaskEntity> stored = co_await s->store.findAll();
    const Moment now = s->clock->now();
    QList<AiScheduledTaskEntity> scheduled;
    for (const AiScheduledTaskEntity &task : stored) {
        // Disabled, deleted and expired tasks stay in the store untouched and are not scheduled.
        if (task.enabled != 1 || task.deleted != 0 || task.isExpired(now))
            continue;
        const AiScheduledTaskEntity next = recalcNextExecution(task, now);
        co_await s->store.save(next);
        scheduled.append(next);
    }
    s->scheduler.start(scheduled);
    // Set only at the end, so a load that throws leaves the manager not started and start() can be
    // called again.
    s->started = true;
    managerLog().info(QStringLiteral("已启动，加载 %1 个定时任务").arg(scheduled.size()));
}

// Checks the expression before anything is written, so a bad one throws and leaves neither a
// stored task nor an event.
QCoro::Task<AiScheduledTaskEntity> createScheduledTask(std::shared_ptr<ManagerState> s, AiScheduledTaskEntity task) {
    if (task.scheduleType == u"cron") {
        if (!CronExpression::isValid(task.scheduleExpression))
            throw std::invalid_argument(
                (QStringLiteral("非法的 Cron 表达式: ") + task.scheduleExpression).toStdString());
    } else if (!IsoDuration::isValid(task.scheduleExpression)) {
        throw std::invalid_argument((QStringLiteral("非法的 Duration 表达式: ") + task.scheduleExpression).toStdString());
    }
    const Moment now = s->clock->now();
    AiScheduledTaskEntity stored = task;
    stored.createTime = now;
    stored.updateTime = now;
    // A run time given by the caller is kept as it is. Otherwise a future start time is itself the
    // first run: created at 09:00 with a start at 10:00, the task runs at 10:00 and not one
    // interval later. Without one, the schedule decides.
    if (!stored.nextExecutionAt) {
        if (stored.startAt && *stored.startAt > now)
            stored.nextExecutionAt = stored.startAt;
        else
            stored = recalcNextExecution(stored, now);
    }
    co_await s->store.save(stored);
    // Before start() the task is only stored, and start() picks it up from there. A disabled task
    // is stored and announced but not scheduled.
    if (s->started && stored.enabled == 1 && stored.deleted == 0)
        s->scheduler.addTask(stored);
    s->announce(ScheduledTaskEventType::created, stored.uuid, stored.employeeId);
    co_return stored;
}

QCoro::Task<> deleteScheduledTask(std::shared_ptr<ManagerState> s, QString uuid) {
    // Read before the removal because the event needs the employee id. An unknown uuid ends here
    // without an event.
    const std::optional<AiScheduledTaskEntity> found = co_await s->store.find(uuid);
    if (!found)
        co_return;
    co_await s->store.remove(uuid);
    if (s->started)
        s->scheduler.removeTask(uuid);
    s->announce(ScheduledTaskEventType::deleted, uuid, found->employeeId);
}

} // namespace

QString ScheduledTaskEvent::typeName(ScheduledTaskEventType type) {
    switch (type) {
    case ScheduledTaskEventType::created:
        return QStringLiteral("created");
    case ScheduledTaskEventType::executed:
        return QStringLiteral("executed");
    case ScheduledTaskEventType::disabled:
        return QStringLiteral("disabled");
    case ScheduledTaskEventType::deleted:
        return QStringLiteral("deleted");
    }
    return {};
}

QString ScheduledTaskEvent::toString() const {
    QString text = QStringLiteral("ScheduledTaskEvent(ScheduledTaskEventType.") + typeName(type) +
                   QStringLiteral(", taskId: ") + taskId;
    if (employeeId)
        text += QStringLiteral(", employeeId: ") + *employeeId;
    return text + u')';
}

// Without a clock the system clock is used; passing one lets the caller control time for both the
// store and the scheduler.
ScheduledTaskManagerImpl::ScheduledTaskManagerImpl(QString deviceId, std::shared_ptr<AgentClock> clock)
    : _state(std::make_shared<State>(std::move(deviceId), clock ? std::move(clock) : AgentClock::system())) {}

ScheduledTaskManagerImpl::~ScheduledTaskManagerImpl() = default;

void ScheduledTaskManagerImpl::setGetAgent(AgentLookup getAgent) { _state->getAgent = std::move(getAgent); }

QCoro::Task<> ScheduledTaskManagerImpl::start() { return startManager(_state); }

QCoro::Task<AiScheduledTaskEntity> ScheduledTaskManagerImpl::createTask(AiScheduledTaskEntity task) {
    return createScheduledTask(_state, std::move(task));
}

QCoro::Task<QList<AiScheduledTaskEntity>> ScheduledTaskManagerImpl::getTasks(QString employeeId) {
    // This coroutine's own reference keeps the store alive if the manager is destroyed during the
    // await. The methods that are not coroutines get the same by passing _state by value.
    auto state = _state;
    co_return co_await state->store.findByEmployee(std::move(employeeId));
}

QCoro::Task<> ScheduledTaskManagerImpl::deleteTask(QString uuid) { return deleteScheduledTask(_state, std::move(uuid)); }

Broadcast<ScheduledTaskEvent> &ScheduledTaskManagerImpl::events() { return _state->events; }

bool ScheduledTaskManagerImpl::isStarted() const { return _state->started; }

bool ScheduledTaskManagerImpl::isIdle() const {
    // Both parts are needed: a run may already have left the scheduler's list while its outcome is
    // still being saved.
    return _state->scheduler.runningIds().isEmpty() && _state->outcomesBeingStored == 0;
}

const QString &ScheduledTaskManagerImpl::deviceId() const { return _state->deviceId; }

} // namespace zorv::pilot
