/*
 * Converts a snapshot of an agent's state to a JSON map and back, with the retry progress nested
 * as a map of its own. Reading never insists on a key: whatever is missing or of another type
 * leaves the default in place.
 */
#include "zorvpilot/agent/entity/agent_state_snapshot.h"

#include "record_fields.h"

namespace zorv::pilot {

Json AgentStateSnapshot::toMap() const {
    Json map = Json::object();
    map["status"] = agentStatusName(status);
    map["currentProcessingMessageId"] = mapform::textValue(currentProcessingMessageId);
    map["queuedMessageIds"] = recordform::textListValue(queuedMessageIds);
    map["isStreaming"] = isStreaming;
    map["queueLength"] = queueLength;
    if (retryProgress)
        map["retryProgress"] = retryProgress->toMap();
    map["timestamp"] = timestamp.toRecordString();
    return map;
}

AgentStateSnapshot AgentStateSnapshot::fromMap(const Json &map) {
    AgentStateSnapshot snapshot;
    if (!map.is_object())
        return snapshot;
    // A missing status is read as idle, the same result agentStatusFromString gives for an unknown
    // text.
    snapshot.status = agentStatusFromString(mapform::textIfText(map, "status").value_or(QStringLiteral("idle")));
    snapshot.currentProcessingMessageId = mapform::textIfText(map, "currentProcessingMessageId");
    snapshot.queuedMessageIds = recordform::textList(map, "queuedMessageIds").value_or(QStringList());
    if (const auto it = map.find("isStreaming"); it != map.end() && it->is_boolean())
        snapshot.isStreaming = it->get<bool>();
    // Accepts integers and fractions alike; 3.7 is cut to 3.
    if (const auto it = map.find("queueLength"); it != map.end() && it->is_number())
        snapshot.queueLength = int(it->get<double>());
    // The key is absent when no retry is recorded, and then retryProgress stays unset.
    if (const auto it = map.find("retryProgress"); it != map.end() && it->is_object())
        snapshot.retryProgress = AgentRetryProgress::fromMap(*it);
    if (const auto text = mapform::textIfText(map, "timestamp"))
        if (const auto at = Moment::tryParse(*text))
            snapshot.timestamp = *at;
    return snapshot;
}

} // namespace zorv::pilot
