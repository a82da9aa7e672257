#pragma once
// The built-in tools every agent registers, in the order the model is offered them.
#include "zorvpilot/agent/tool/agent_tool.h"

#include <QList>

#include <memory>

namespace zorv::pilot {

class BuiltinTools {
public:
    // 25 new tool objects on every call, so no two agents share a tool or its slots.
    static QList<std::shared_ptr<AgentTool>> all();
};

} // namespace zorv::pilot
