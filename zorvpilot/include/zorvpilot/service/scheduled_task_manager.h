#pragma once
// The scheduled tasks of one device's AI employees: created, listed and deleted for
// the agents' schedule tool, run on the scheduler's one-second clock through the
// employee's local agent, stored through ScheduledTaskStore, announced as events.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/persistence/entities/scheduled_task_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {

class AgentClock;

// What the scheduler asks of an employee's local agent (the runtime's agent object
// implements it). Each call gives the id of the message it made, or none when the
// agent has been disposed.
class ScheduledTaskAgent {
public:
    virtual ~ScheduledTaskAgent() = default;
    // Posts the text as an assistant message of the agent's conversation.
    virtual QCoro::Task<std::optional<QString>> injectReminderMessage(QString text, QString taskId,
                                                                      QString taskName) = 0;
    // Queues the text as a system message that the agent starts working on.
    virtual QCoro::Task<std::optional<QString>> triggerSystemTask(QString text, QString taskName) = 0;
};

enum class ScheduledTaskEventType { created, executed, disabled, deleted };

struct ScheduledTaskEvent {
    ScheduledTaskEventType type;
    QString taskId;
    std::optional<QString> employeeId;

    // "ScheduledTaskEvent(ScheduledTaskEventType.created, taskId: t, employeeId: e)"
    QString toString() const;
    static QString typeName(ScheduledTaskEventType type);
    friend bool operator==(const ScheduledTaskEvent &, const ScheduledTaskEvent &) = default;
};

class ScheduledTaskManager {
public:
    virtual ~ScheduledTaskManager() = default;
    // Loads the stored tasks and starts the scheduler; nothing after a completed start.
    virtual QCoro::Task<> start() = 0;
    // Stores the task with its times and first run time; std::invalid_argument for a
    // bad schedule expression (nothing is stored then).
    virtual QCoro::Task<AiScheduledTaskEntity> createTask(AiScheduledTaskEntity task) = 0;
    // The employee's live tasks by sortOrder.
    virtual QCoro::Task<QList<AiScheduledTaskEntity>> getTasks(QString employeeId) = 0;
    virtual QCoro::Task<> deleteTask(QString uuid) = 0;
    // Every change, as it happens; nothing is replayed to a late listener.
    virtual Broadcast<ScheduledTaskEvent> &events() = 0;
};

class ScheduledTaskManagerImpl final : public ScheduledTaskManager {
public:
    using AgentLookup = std::function<QCoro::Task<std::shared_ptr<ScheduledTaskAgent>>(QString employeeId)>;

    explicit ScheduledTaskManagerImpl(QString deviceId, std::shared_ptr<AgentClock> clock = {});
    ~ScheduledTaskManagerImpl() override;

    // Finds the employee's local agent on this device, or none.
    void setGetAgent(AgentLookup getAgent);

    QCoro::Task<> start() override;
    QCoro::Task<AiScheduledTaskEntity> createTask(AiScheduledTaskEntity task) override;
    QCoro::Task<QList<AiScheduledTaskEntity>> getTasks(QString employeeId) override;
    QCoro::Task<> deleteTask(QString uuid) override;
    Broadcast<ScheduledTaskEvent> &events() override;

    bool isStarted() const;
    // No run of a task is under way and no run's outcome is still being stored.
    bool isIdle() const;
    const QString &deviceId() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace zorv::pilot
