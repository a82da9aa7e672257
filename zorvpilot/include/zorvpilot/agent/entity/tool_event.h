#pragma once
// The tool events of the tool-calling loop: a call starts, a call ends.
#include "zorvline_shared/json.h"

#include <QString>

#include <variant>

namespace zorv::pilot {

struct ToolCallStartEvent {
    QString toolCallId;
    QString toolName;
    Json arguments = Json::object();
};

struct ToolCallResultEvent {
    QString toolCallId;
    QString toolName;
    QString result;
    bool isError = false;
};

using AgentToolEvent = std::variant<ToolCallStartEvent, ToolCallResultEvent>;

// The event's call id and tool name, whichever kind it is.
const QString &toolEventCallId(const AgentToolEvent &event);
const QString &toolEventToolName(const AgentToolEvent &event);

} // namespace zorv::pilot
