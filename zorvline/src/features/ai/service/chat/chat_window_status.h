#pragma once
// The tail status of an AI-employee conversation and the values the views derive from the
// agent's state snapshot.
#include "zorvpilot/agent/entity/agent_state_snapshot.h"

#include <QStringList>

#include <optional>

namespace zorv {

enum class ChatWindowStatus { idle, thinking, replying, retrying, waitingPermission, queued };

QString chatWindowStatusName(ChatWindowStatus status); // "thinking"

namespace chat_status {
using Snapshot = std::optional<pilot::AgentStateSnapshot>;
bool isStreaming(const Snapshot &s);
bool isAgentThinking(const Snapshot &s);
bool isAgentRetrying(const Snapshot &s);
// Also true when the proxy itself says it sends.
bool isSending(const Snapshot &s, bool proxySending);
QStringList queuedMessageIds(const Snapshot &s);
// The number of queued ids, not the snapshot's own queue length.
int queueLength(const Snapshot &s);
ChatWindowStatus chatWindowStatus(const Snapshot &s);
} // namespace chat_status

} // namespace zorv
