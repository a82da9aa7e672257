#pragma once
// What an agent's tool offers to the parts that hold tools without running them
// (the sub-agent executor, permission checks). The agent tools fill in the rest
// (description, schema, execute, cancel) with the tools themselves.
#include <QString>

#include <memory>
#include <optional>

namespace zorv::pilot {

class AgentTool {
public:
    virtual ~AgentTool() = default;
    // The name the model calls; the key in a registry.
    virtual QString name() const = 0;
    // Whether a call goes through the permission check first.
    virtual bool requiresPermission() const = 0;
    // The category that rules and approvals name; by default the tool's name.
    virtual QString permissionType() const { return name(); }
    // The argument whose value a permission request shows and approvals match.
    virtual std::optional<QString> permissionArgKey() const { return std::nullopt; }
};

// The background shell sessions of one agent.
class CommandSessionPool;

// The tool "bg_command": its background commands live in the pool it is given.
class BgCommandTool : public AgentTool {
public:
    virtual void setSessionPool(std::shared_ptr<CommandSessionPool> pool) = 0;
};

} // namespace zorv::pilot
