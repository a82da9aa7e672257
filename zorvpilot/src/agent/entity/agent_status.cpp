/*
 * Maps agent statuses to their texts and back through one table, with idle standing in for an
 * unknown text.
 */
#include "zorvpilot/agent/entity/agent_status.h"

namespace zorv::pilot {
namespace {

// Indexed by the enum value, so the order must follow AgentStatus, with disposed last.
const char *const kAgentStatusTexts[] = {"idle", "processing", "streaming", "retrying", "waitingPermission", "disposed"};

} // namespace

QString agentStatusName(AgentStatus status) { return QString::fromLatin1(kAgentStatusTexts[int(status)]); }

AgentStatus agentStatusFromString(const QString &name) {
    for (int i = 0; i <= int(AgentStatus::disposed); ++i)
        if (name == QLatin1String(kAgentStatusTexts[i]))
            return AgentStatus(i);
    return AgentStatus::idle;
}

QString toString(AgentStatus status) { return QStringLiteral("AgentStatus.") + agentStatusName(status); }

} // namespace zorv::pilot
