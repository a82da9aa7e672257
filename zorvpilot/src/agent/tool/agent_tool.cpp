#include "zorvpilot/agent/tool/agent_tool.h"

#include "zorvline_shared/json.h"

#include <stdexcept>

namespace zorv::pilot {

Json AgentTool::inputJsonSchema() const { return Json::object(); }

QCoro::Task<tool::ToolResult> AgentTool::execute(Json arguments) {
    (void)arguments;
    throw std::logic_error("tool " + name().toStdString() + " cannot be executed");
    co_return tool::ToolResult{};
}

Json AgentTool::toMap() const {
    Json map = Json::object();
    map["name"] = name();
    map["description"] = description();
    map["inputJsonSchema"] = inputJsonSchema();
    map["requiresPermission"] = requiresPermission();
    map["permissionType"] = permissionType();
    if (const auto key = permissionArgKey())
        map["permissionArgKey"] = *key;
    return map;
}

} // namespace zorv::pilot
