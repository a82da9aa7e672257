#pragma once
// A message an agent proxy has sent and not yet seen stored.
#include "zorvpilot/agent/entity/agent_message.h"
#include "zorvpilot/agent/entity/message_enums.h"

namespace zorv::pilot {

struct PendingMessage : AgentMessage {
    Moment sentAt = Moment::now();
    PendingMessageStatus pendingStatus = PendingMessageStatus::pending;
    QString deviceId;
    QString employeeId;

    // The message's map, then "sentAt", "status": "pending", "deviceId", "employeeId".
    Json toMap() const;

    // As for an agent message, except that the status stays pending.
    PendingMessage copyWith(const AgentMessage::Changes &changes) const;

    // "PendingMessage(id: …, status: null, content: …)".
    QString toString() const;
};

} // namespace zorv::pilot
