#pragma once
// Whether a permission request of an AI employee's agent is already allowed by a rule
// the user remembered, so that it can be answered without a card.
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"

#include <QString>

#include <optional>

namespace zorv {

class PermissionService;

class EmployeePermissionCheck {
public:
    // The tool's arguments of a request: the "arguments" map of its data when it holds
    // one, else the data map itself, else an empty map. The card shows the same map.
    static Json requestArguments(const pilot::AgentPermissionRequest &request);

    // The key a remembered rule is matched against; none when the tool needs an argument
    // that is missing or empty. Throws std::invalid_argument for an argument that is not text.
    static std::optional<QString> buildPermissionKeyForCheck(const QString &functionName, const Json &args);

    // A command line whose meaning no rule can vouch for: a substitution ("$(", a backquote,
    // "<(" or ">("), a redirection ("<", ">") or a second line.
    static bool holdsUncheckableShell(const QString &command);

    // True when every part of the request is allowed by a remembered rule; never for a
    // shell command, which the agent would then run as the user's own. Never throws:
    // a failure warns and gives false, so the user decides on the card.
    static bool shouldAutoApprove(PermissionService &service, const pilot::AgentPermissionRequest &request,
                                  const std::optional<QString> &projectUuid, const QString &sessionId);
};

} // namespace zorv
