#pragma once
// An agent's state at one moment, as its state stream and the LAN carry it.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/agent/entity/agent_retry_progress.h"
#include "zorvpilot/agent/entity/agent_status.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zorv::pilot {

struct AgentStateSnapshot {
    AgentStatus status = AgentStatus::idle;
    std::optional<QString> currentProcessingMessageId;
    QStringList queuedMessageIds;
    bool isStreaming = false;
    int queueLength = 0;
    std::optional<AgentRetryProgress> retryProgress;
    Moment timestamp = Moment::now();

    static AgentStateSnapshot idle() { return {}; }

    // "currentProcessingMessageId" is always written (null when none); "retryProgress"
    // only when there is one.
    Json toMap() const;
    // Missing keys take their defaults; a missing "timestamp" is the time of reading.
    static AgentStateSnapshot fromMap(const Json &map);
};

} // namespace zorv::pilot
