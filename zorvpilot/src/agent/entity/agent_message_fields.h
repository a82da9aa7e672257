#pragma once
// The fields that queued and pending messages share with an agent message.
#include "zorvpilot/agent/entity/agent_message.h"

namespace zorv::pilot::messagefields {

// Every field but the status, which each record writes its own way, is written; the
// status too when set.
void writeMessage(const AgentMessage &message, Json &map);
// Every field but metadata and status.
void readMessage(const Json &map, const char *record, AgentMessage &message);

} // namespace zorv::pilot::messagefields
