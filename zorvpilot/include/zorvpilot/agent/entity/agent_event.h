#pragma once
// What an agent reports on its event stream; the map form crosses to the App's views
// and to other devices, so keys and names are fixed.
#include "zorvline_shared/json.h"

#include <QString>

#include <optional>

namespace zorv::pilot {

enum class AgentEventType {
    agentStatusChanged,
    messageStatusChanged,
    messageReadStatusChanged,
    toolCallStart,
    toolCallResult,
    toolPermissionRequest,
    toolPermissionResponse,
    confirmRequest,
    confirmResponse,
    messageStarted,
    streamDelta,
    thinkingDelta,
    sessionCleared,
    sessionSummaryChanged,
    todoTopicChanged,
    todoTaskItemChanged,
    specChanged,
    configChanged,
    tokenUsageUpdated,
    llmRetrying,
    unknown,
};

QString agentEventTypeName(AgentEventType type);
// The value of that exact name; anything else is unknown.
AgentEventType agentEventTypeFromString(const QString &name);
// "AgentEventType.<name>".
QString toString(AgentEventType type);

struct AgentEvent {
    AgentEventType type = AgentEventType::unknown;
    Json data = Json::object();
    std::optional<QString> employeeId;
    std::optional<QString> fromDeviceId; // set only on events received from another device

    // {"type", "data", "employeeId" when set, "fromDeviceId" when set}.
    Json toMap() const;
    // "fromId" is read when "fromDeviceId" is missing; data that is not a map reads as {}.
    static AgentEvent fromMap(const Json &map);
    // "AgentEvent(type: AgentEventType.x, employeeId: e)".
    QString toString() const;
};

} // namespace zorv::pilot
