#pragma once
// The user's answer on a permission card as the agent receives it.
#include "features/ai/service/entity/permission_request.h"
#include "zorvpilot/agent/entity/message_enums.h"

namespace zorv {

struct AgentPermissionAnswer {
    pilot::PermissionDecision decision;
    pilot::PermissionApprovalScope scope;
    friend bool operator==(const AgentPermissionAnswer &, const AgentPermissionAnswer &) = default;
};

// deny → deny/once, allowOnce → allow/once, remember exact → allow/exact, remember
// pattern → allow/pattern, allowAll → allow/all.
AgentPermissionAnswer agentPermissionAnswer(PermissionDecision decision);

} // namespace zorv
