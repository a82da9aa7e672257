#pragma once
// The tools of one agent (or one sub-agent run) by name, in registration order.
#include "zorvpilot/agent/tool/agent_tool.h"

#include <QList>
#include <QString>

#include <memory>

namespace zorv::pilot {

class ToolRegistry {
public:
    virtual ~ToolRegistry() = default;
    // Registers each tool in list order. A name that is already registered fails with
    // std::invalid_argument "工具 \"<name>\" 已注册，不能重复注册"; the tools before it stay.
    virtual void registerTools(const QList<std::shared_ptr<AgentTool>> &tools) = 0;
    // The tool of that name, or null.
    virtual std::shared_ptr<AgentTool> getTool(const QString &name) const = 0;
};

} // namespace zorv::pilot
