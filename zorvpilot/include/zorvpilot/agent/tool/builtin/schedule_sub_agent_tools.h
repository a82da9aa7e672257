#pragma once
// The tools "schedule_task" (create, list and delete scheduled tasks of the employee
// through callbacks of the device layer) and "spawn_sub_agent" (run one sub-agent on a
// task with a chosen set of the agent's tools and report its summary).
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/agent_tool.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {

class SubAgentExecutor;

class ScheduleTaskTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    // The debug line of a create call; a message over 50 characters shows its first 50 and "...".
    static QString createLogLine(const QString &name, const QString &message, const QString &schedule,
                                 const QString &taskType);

    // {"name", "message", "schedule", "taskType"[, "repeatType"]} → {"taskId", "name",
    // "taskType", "schedule", "nextExecutionAt"}.
    std::function<QCoro::Task<Json>(Json request)> onCreateTask;
    // Maps {"taskId", "name", "schedule", "nextExecutionAt", "enabled"}.
    std::function<QCoro::Task<QList<Json>>()> onListTasks;
    // True when the task was deleted.
    std::function<QCoro::Task<bool>(QString taskId)> onCancelTask;
};

class SpawnSubAgentTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    // What a sub-agent gets when the call names no tools, and what it never gets.
    static QStringList defaultToolNames();
    static QStringList forbiddenToolNames();

    std::shared_ptr<SubAgentExecutor> executor;
    std::function<QList<std::shared_ptr<AgentTool>>()> getAvailableTools;
    std::function<QCoro::Task<std::optional<QString>>(QString path)> readFileContent;
    QString employeeId;
};

} // namespace zorv::pilot
