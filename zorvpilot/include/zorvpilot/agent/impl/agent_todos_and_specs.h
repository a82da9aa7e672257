#pragma once
// An agent's to-do topics, their task items and its spec items, read and changed for
// the user (on this device or over the LAN). Every change is announced as an agent event
// once its writes have completed; a failed write sends none.
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/entity/agent_event.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace zorv::pilot {

class ToolRegistry;

class AgentTodosAndSpecs {
public:
    // The stores are bound to the agent database of `deviceId`.
    AgentTodosAndSpecs(QString deviceId, QString employeeId, std::function<void(const AgentEvent &event)> emitEvent);

    QCoro::Task<QList<Json>> getCurrentTopics();
    QCoro::Task<QList<Json>> getPendingTopics();
    QCoro::Task<QList<Json>> getCompletedTopics(std::int64_t limit = 50);
    QCoro::Task<QList<Json>> getAllTopics();
    // "pending", "in_progress" and "completed" always, then any other status found.
    QCoro::Task<Json> getTodoStats();
    QCoro::Task<> updateTopicContent(QString topicId, std::optional<QString> title, std::optional<QString> description);
    QCoro::Task<> updateTopicStatus(QString topicId, QString status);
    QCoro::Task<> deleteTopic(QString topicId);
    QCoro::Task<> reorderTopics(QStringList topicIds);
    QCoro::Task<> clearCompletedTopics();

    QCoro::Task<QList<Json>> getTaskItemsByTopic(QString topicId);
    // A new pending item after the topic's items (the title trimmed, not empty; the content
    // trimmed, possibly empty); the topic's status follows. Answers the item's map. Throws
    // for an empty title or a topic of another employee or none.
    QCoro::Task<Json> addTaskItem(QString topicId, QString title, QString content);
    QCoro::Task<> updateTaskItemStatus(QString taskId, QString status);
    QCoro::Task<> updateTaskItemContent(QString taskId, std::optional<QString> title, std::optional<QString> content);
    QCoro::Task<> deleteTaskItem(QString taskId);
    QCoro::Task<> reorderTaskItems(QStringList taskItemIds);

    QCoro::Task<QList<Json>> getActiveSpecs();
    QCoro::Task<QList<Json>> getCompletedSpecs(std::int64_t limit = 50);
    QCoro::Task<Json> getSpecStats();
    QCoro::Task<> updateSpecStatus(QString specId, QString status);
    QCoro::Task<> updateSpecContent(QString specId, QString content);
    QCoro::Task<> deleteSpec(QString specId);
    QCoro::Task<> reorderSpecs(QStringList specIds);
    QCoro::Task<> clearCompletedSpecs();

    // What the two tools announce after their writes: todoTaskItemChanged for that
    // name, todoTopicChanged for any other; specChanged whatever the name.
    void onTodoChanged(const QString &type, const Json &data);
    void onSpecChanged(const QString &type, const Json &data);

    const QString &employeeId() const { return _employeeId; }

    // Gives the registry's "todo_manage" and "spec_manage" tools (when they are the
    // built-in ones) the employee id and operations bound to this device's stores.
    void fillToolCallbacks(const ToolRegistry &registry);

private:
    void emitEvent(AgentEventType type, Json data) const;
    QCoro::Task<std::optional<Json>> specReadBack(QString specId);

    QString _deviceId;
    QString _employeeId;
    std::function<void(const AgentEvent &event)> _emit;
};

} // namespace zorv::pilot
