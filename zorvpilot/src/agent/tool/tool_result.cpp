/*
 * Builds the outcome of a tool call, as success with optional metadata or as an error without any,
 * and converts it to JSON.
 */
#include "zorvpilot/agent/tool/tool_result.h"

#include "zorvline_shared/json.h"

namespace zorv::pilot::tool {

ToolResult ToolResult::success(QString content, std::optional<Json> metadata) {
    return ToolResult{std::move(content), false, std::move(metadata)};
}

ToolResult ToolResult::error(QString content) { return ToolResult{std::move(content), true, std::nullopt}; }

Json ToolResult::toMap() const {
    Json map = Json::object();
    map["content"] = content;
    map["isError"] = isError;
    // The key is left out when there is no metadata, not written as null.
    if (metadata)
        map["metadata"] = *metadata;
    return map;
}

} // namespace zorv::pilot::tool
