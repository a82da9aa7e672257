#pragma once
// What an agent is doing at one moment; on the wire a status is its name.
#include <QString>

namespace zorv::pilot {

enum class AgentStatus { idle, processing, streaming, retrying, waitingPermission, disposed };

QString agentStatusName(AgentStatus status);
// The value of that exact name; anything else is idle.
AgentStatus agentStatusFromString(const QString &name);
// "AgentStatus.<name>".
QString toString(AgentStatus status);

} // namespace zorv::pilot
