/*
 * Translates the card's decision into the agent's pair of decision and scope through one switch.
 */
#include "features/ai/service/employee/permission_answer.h"

namespace zorv {

AgentPermissionAnswer agentPermissionAnswer(PermissionDecision decision) {
    using D = pilot::PermissionDecision;
    using S = pilot::PermissionApprovalScope;
    switch (decision) {
    case PermissionDecision::deny:
        return {D::deny, S::once};
    case PermissionDecision::allowOnce:
        return {D::allow, S::once};
    case PermissionDecision::allowAndRememberExact:
        return {D::allow, S::exact};
    case PermissionDecision::allowAndRememberPattern:
        return {D::allow, S::pattern};
    case PermissionDecision::allowAll:
        return {D::allow, S::all};
    }
    // Reached only by a value that has no case above, such as one cast from a number; it denies
    // once, so nothing is granted.
    return {D::deny, S::once};
}

} // namespace zorv
