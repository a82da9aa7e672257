// The answer on a permission card as the agent receives it.
#include "features/ai/service/employee/permission_answer.h"

#include <gtest/gtest.h>

using namespace zorv;
using AgentDecision = pilot::PermissionDecision;
using AgentScope = pilot::PermissionApprovalScope;

// A refusal carries the scope once, and the four ways of allowing differ only in scope, so the
// decision alone could not tell them apart.
TEST(AgentPermissionAnswer, EachCardDecisionMapsToTheAgentsDecisionAndScope) {
    const std::pair<PermissionDecision, AgentPermissionAnswer> cases[] = {
        {PermissionDecision::deny, {AgentDecision::deny, AgentScope::once}},
        {PermissionDecision::allowOnce, {AgentDecision::allow, AgentScope::once}},
        {PermissionDecision::allowAndRememberExact, {AgentDecision::allow, AgentScope::exact}},
        {PermissionDecision::allowAndRememberPattern, {AgentDecision::allow, AgentScope::pattern}},
        {PermissionDecision::allowAll, {AgentDecision::allow, AgentScope::all}},
    };
    // Decision and scope are compared as one value, so a right decision with a wrong scope fails,
    // and the printed number tells which row it was.
    for (const auto &[app, agent] : cases)
        EXPECT_EQ(agentPermissionAnswer(app), agent) << int(app);
}
