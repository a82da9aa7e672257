#pragma once
// The tools of one agent (or one sub-agent run) by name, in registration order.
// The registry owns no tool's lifetime decisions: the agent and the skills hold theirs.
#include "zorvline_shared/json_fwd.h"
#include "zorvpilot/agent/tool/agent_tool.h"
#include "zorvpilot/llm/llm_types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace zorv::pilot {

class ToolRegistry {
public:
    virtual ~ToolRegistry() = default;

    // Adds the tool at the end. A name that is already registered fails with
    // std::invalid_argument "工具 \"<name>\" 已注册，不能重复注册" and changes nothing.
    void registerTool(std::shared_ptr<AgentTool> tool);
    // Registers each tool in list order; the first taken name stops the call, and the
    // tools before it stay.
    virtual void registerTools(const QList<std::shared_ptr<AgentTool>> &tools);
    // Puts the tool under its name; a tool already there is replaced in its place.
    void registerOrReplaceTool(std::shared_ptr<AgentTool> tool);
    // An unknown name changes nothing.
    void unregisterTool(const QString &name);

    // The tool of that name, or null.
    virtual std::shared_ptr<AgentTool> getTool(const QString &name) const;
    bool contains(const QString &name) const;
    QList<std::shared_ptr<AgentTool>> tools() const;
    QStringList toolNames() const;
    int length() const { return int(_tools.size()); }
    bool isEmpty() const { return _tools.isEmpty(); }
    // toMap of every tool, in order.
    Json toMapList() const;
    // The LLM client's definitions of the tools with a name, in order; names are cleaned
    // for Anthropic, whose API accepts only ^[a-zA-Z0-9_-]{1,64}$. The definitions are made
    // once until the tools change (a tool's name, description and schema are fixed once it is
    // made); each call logs what the making logged.
    QList<LlmTool> getLlmClientTools(LlmProvider provider) const;

    // The Anthropic form of a tool name (unchanged when it already fits).
    static QString cleanAnthropicToolName(const QString &name);

private:
    int indexOf(const QString &name) const;

    QList<std::pair<QString, std::shared_ptr<AgentTool>>> _tools;
    // Bumped by every change of the tools.
    std::uint64_t _version = 0;
    struct MadeDefinitions {
        std::uint64_t version = 0;
        QList<LlmTool> tools;      // before the Anthropic cleaning
        QStringList warnings;      // in the order they were logged
    };
    mutable std::optional<MadeDefinitions> _made;
};

} // namespace zorv::pilot
