#pragma once
// Turns the loop's tool events into agent event maps {"type", "data"}.
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/entity/tool_event.h"

namespace zorv::pilot {

struct ToolEventMapper {
    // {"type": "toolCallStart", "data": {"toolCallId", "toolName", "arguments"}} or
    // {"type": "toolCallResult", "data": {"toolCallId", "toolName", "result", "isError"}}.
    static Json toMap(const AgentToolEvent &event);
};

} // namespace zorv::pilot
