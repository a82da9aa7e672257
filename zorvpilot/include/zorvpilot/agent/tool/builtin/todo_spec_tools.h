/*
 * Declares two tools that turn one JSON argument object into awaited calls on public std::function
 * slots, so neither tool depends on a store class. Listing and bulk clearing take the employee id,
 * saving takes a whole entity, and other changes take only the id of the record. A separate plain
 * callback in each tool carries an event name with JSON data.
 */
#pragma once
// The tools "todo_manage" (to-do topics with task items) and "spec_manage" (spec
// items). They own no storage: the agent gives them the employee id and operations
// bound to the employee's stores after registration; an operation not given counts
// as done, except where a check answers that the service is missing.
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/agent_tool.h"
#include "zorvpilot/persistence/entities/spec_item_entity.h"
#include "zorvpilot/persistence/entities/todo_task_item_entity.h"
#include "zorvpilot/persistence/entities/todo_topic_entity.h"

#include <QList>

#include <functional>
#include <optional>

namespace zorv::pilot {

class TodoManageTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    // With no readPermissionArgKey override either, a call names nothing for the permission check
    // to examine.
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    QString employeeId;
    // An empty std::function throws std::bad_function_call when invoked, so each slot has to be
    // tested before its result is awaited.
    std::function<QCoro::Task<QList<TodoTopicEntity>>(QString employeeId)> getCurrentTopics;
    std::function<QCoro::Task<QList<TodoTopicEntity>>(QString employeeId)> getPendingTopics;
    std::function<QCoro::Task<QList<TodoTopicEntity>>(QString employeeId, int limit)> getCompletedTopics;
    std::function<QCoro::Task<>(TodoTopicEntity topic)> saveTopic;
    // The optionals keep "not given" (nullopt) apart from an empty text.
    std::function<QCoro::Task<>(QString topicId, std::optional<QString> title, std::optional<QString> description)>
        updateTopicContent;
    std::function<QCoro::Task<>(QString topicId)> deleteTopic;
    std::function<QCoro::Task<>(QString employeeId)> clearCompletedTopics;
    std::function<QCoro::Task<QList<TodoTaskItemEntity>>(QString topicId)> getTaskItemsByTopic;
    std::function<QCoro::Task<>(TodoTaskItemEntity item)> saveTaskItem;
    std::function<QCoro::Task<>(QString taskId, std::optional<QString> title, std::optional<QString> content)>
        updateTaskItemContent;
    std::function<QCoro::Task<>(QString taskId, QString status)> updateTaskItemStatus;
    std::function<QCoro::Task<>(QString taskId)> deleteTaskItem;
    // Takes the topic's id, whereas the task item updates above take only a task id, so a caller
    // needs both.
    std::function<QCoro::Task<>(QString topicId)> recalculateTopicStatus;
    // Returns void, not a task: the handler runs inside the call and cannot be awaited.
    std::function<void(QString event, Json data)> onTodoChanged;
};

class SpecManageTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    QString employeeId;
    std::function<QCoro::Task<QList<SpecItemEntity>>(QString employeeId)> getActiveSpecs;
    std::function<QCoro::Task<QList<SpecItemEntity>>(QString employeeId, int limit)> getCompletedSpecs;
    std::function<QCoro::Task<>(SpecItemEntity spec)> saveSpec;
    std::function<QCoro::Task<>(QString specId, QString status)> updateSpecStatus;
    // Content comes before title here, the reverse of updateTaskItemContent; both have the same
    // type, so swapped arguments still compile.
    std::function<QCoro::Task<>(QString specId, std::optional<QString> content, std::optional<QString> title)>
        updateSpecContent;
    std::function<QCoro::Task<>(QString specId)> deleteSpec;
    std::function<QCoro::Task<>(QString employeeId)> clearCompletedSpecs;
    std::function<void(QString event, Json data)> onSpecChanged;
};

} // namespace zorv::pilot
