#pragma once
// A skill: a set of tools an agent takes on at run time beside its built-in tools.
// Three kinds: an outside MCP server, a skill folder on disk, a prompt stored as a
// configuration. The lifecycle manager initialises, activates and registers them.
#include "zorvpilot/agent/tool/agent_tool.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {

class ToolRegistry;

enum class SkillType { mcp, folder, config };
// "mcp", "folder", "config": the kind's text in skill rows and skill lists.
QString toString(SkillType type);
std::optional<SkillType> skillTypeFromString(const QString &text);

// What a skill receives from its agent.
struct SkillContext {
    // The agent's registry; the lifecycle manager registers the skills' tools here. Not held:
    // the tools that keep a copy of the context are in that registry.
    std::weak_ptr<ToolRegistry> toolRegistry;
    QString employeeId;
    // One call of the agent's model with one user message; answers the reply text.
    std::function<QCoro::Task<QString>(QString prompt)> invokeLlm;
    // (level, message); by default the debug line "[" + level + "] " + message under "AgentImpl".
    std::function<void(const QString &level, const QString &message)> log;

    void write(const QString &level, const QString &message) const;
};

class Skill {
public:
    virtual ~Skill() = default;

    virtual QString id() const = 0;
    virtual QString name() const = 0;
    virtual QString description() const = 0;
    virtual SkillType type() const = 0;
    // In registration order; filled by initialize.
    virtual QList<std::shared_ptr<AgentTool>> tools() const = 0;

    virtual QCoro::Task<> initialize() = 0;
    virtual QCoro::Task<> activate();
    virtual QCoro::Task<> deactivate();
    virtual QCoro::Task<> dispose();
};

} // namespace zorv::pilot
