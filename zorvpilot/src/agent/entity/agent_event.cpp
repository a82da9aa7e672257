#include "zorvpilot/agent/entity/agent_event.h"

namespace zorv::pilot {
namespace {

const char *const kEventTypeNames[] = {
    "agentStatusChanged", "messageStatusChanged", "messageReadStatusChanged", "toolCallStart", "toolCallResult",
    "toolPermissionRequest", "toolPermissionResponse", "confirmRequest", "confirmResponse", "messageStarted",
    "streamDelta", "thinkingDelta", "sessionCleared", "sessionSummaryChanged", "todoTopicChanged",
    "todoTaskItemChanged", "specChanged", "configChanged", "tokenUsageUpdated", "llmRetrying", "unknown",
};

std::optional<QString> optionalText(const Json &map, const char *key) {
    if (!map.contains(key) || !map[key].is_string())
        return std::nullopt;
    return map[key].get<QString>();
}

} // namespace

QString agentEventTypeName(AgentEventType type) { return QString::fromLatin1(kEventTypeNames[int(type)]); }

AgentEventType agentEventTypeFromString(const QString &name) {
    for (int i = 0; i <= int(AgentEventType::unknown); ++i)
        if (name == QLatin1String(kEventTypeNames[i]))
            return AgentEventType(i);
    return AgentEventType::unknown;
}

QString toString(AgentEventType type) { return QStringLiteral("AgentEventType.") + agentEventTypeName(type); }

Json AgentEvent::toMap() const {
    Json map = Json::object();
    map["type"] = agentEventTypeName(type);
    map["data"] = data;
    if (employeeId)
        map["employeeId"] = *employeeId;
    if (fromDeviceId)
        map["fromDeviceId"] = *fromDeviceId;
    return map;
}

AgentEvent AgentEvent::fromMap(const Json &map) {
    AgentEvent event;
    if (!map.is_object())
        return event;
    event.type = agentEventTypeFromString(optionalText(map, "type").value_or(QString()));
    if (map.contains("data") && map["data"].is_object())
        event.data = map["data"];
    event.employeeId = optionalText(map, "employeeId");
    event.fromDeviceId = map.contains("fromDeviceId") ? optionalText(map, "fromDeviceId") : optionalText(map, "fromId");
    return event;
}

QString AgentEvent::toString() const {
    return QStringLiteral("AgentEvent(type: ") + pilot::toString(type) + QStringLiteral(", employeeId: ") +
           employeeId.value_or(QStringLiteral("null")) + u')';
}

} // namespace zorv::pilot
