/*
 * Reads the fields shared by the tool events and wraps an event as a map with a type and a data
 * part.
 */
#include "zorvpilot/agent/entity/tool_event_mapper.h"

namespace zorv::pilot {

// The reference points into the event, which must outlive it. The lambda's explicit return type
// matters: without it the text would be returned by copy and the reference would dangle.
const QString &toolEventCallId(const AgentToolEvent &event) {
    return std::visit([](const auto &e) -> const QString & { return e.toolCallId; }, event);
}

const QString &toolEventToolName(const AgentToolEvent &event) {
    return std::visit([](const auto &e) -> const QString & { return e.toolName; }, event);
}

Json ToolEventMapper::toMap(const AgentToolEvent &event) {
    Json data = Json::object();
    data["toolCallId"] = toolEventCallId(event);
    data["toolName"] = toolEventToolName(event);
    if (const auto *start = std::get_if<ToolCallStartEvent>(&event)) {
        data["arguments"] = start->arguments;
        return Json{{"type", "toolCallStart"}, {"data", std::move(data)}};
    }
    // Whatever is not a start must be a result; std::get throws for any other alternative.
    const auto &result = std::get<ToolCallResultEvent>(event);
    data["result"] = result.result;
    data["isError"] = result.isError;
    return Json{{"type", "toolCallResult"}, {"data", std::move(data)}};
}

} // namespace zorv::pilot
