#pragma once
// Runs one temporary sub-agent to its end: its own chat adapter, session, tool
// registry and permission checker, the parent's provider, prompt and project
// context, the tools it was given; nothing of its conversation is stored. Every
// failure comes back in the result.
#include "zorvline_shared/json.h"
#include "zorvline_shared/ordered_map.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"
#include "zorvpilot/service/entity/agent_runtime_config.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {

class AgentClock;
class AgentTool;
class CommandSessionPool;
class PermissionConfig;
class SubAgentLlmChatAdapter;
class ToolPermissionManager;
class ToolRegistry;

struct SubAgentResult {
    bool success = false;
    QString summary;                              // empty when nothing was produced
    OrderedMap<QString, std::int64_t> toolCalls;  // calls started, by tool name
    std::chrono::microseconds duration{0};
    std::optional<QString> error;

    // "SubAgentResult(success: s, duration: Ns, toolCalls: {a: 1}[, error: e], summary: ...)",
    // the summary cut to its first 50 characters and "...".
    QString toString() const;
};

class SubAgentExecutor {
public:
    static constexpr std::chrono::minutes kItemTimeout{30};

    explicit SubAgentExecutor(std::shared_ptr<AgentClock> clock = {});

    // Set by the agent runtime when it wires the parent's "spawn_sub_agent" tool; each may be absent.
    // The configuration to run with for an employee id.
    std::function<std::optional<AgentRuntimeConfig>(const QString &employeeId)> runtimeConfigProvider;
    // Asks the parent's user; the parent answers deny when it has nobody to ask.
    std::function<QCoro::Task<PermissionDecision>(AgentPermissionRequest request)> permissionHandler;
    // The parent's current rules.
    std::function<std::shared_ptr<const PermissionConfig>()> permissionConfigProvider;
    // A file's whole text, or none when it cannot be read.
    std::function<QCoro::Task<std::optional<QString>>(QString path)> readFileContent;
    // The parent's background shell sessions, which the sub-agent's "bg_command" joins.
    std::shared_ptr<CommandSessionPool> commandSessionPool;

    // What each run is built from, supplied by the agent runtime and the agent tools.
    std::function<std::unique_ptr<SubAgentLlmChatAdapter>()> createAdapter;
    std::function<std::unique_ptr<ToolRegistry>()> createToolRegistry;
    std::function<std::unique_ptr<ToolPermissionManager>()> createPermissionManager;

    // Never fails. Context files are read only where the sub-agent's permission check
    // allows a "file_read" of the path; a refused file reads as unreadable.
    QCoro::Task<SubAgentResult> execute(std::optional<QStringList> contextFiles, QString employeeId,
                                        std::optional<QString> systemPrompt, QString task,
                                        QList<std::shared_ptr<AgentTool>> tools);

    // The prompt of a sub-agent that was given none.
    static QString defaultSystemPrompt();

private:
    std::shared_ptr<AgentClock> _clock;
};

} // namespace zorv::pilot
