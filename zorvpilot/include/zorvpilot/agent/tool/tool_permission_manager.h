#pragma once
// Decides whether a tool call may run: an employee's rules first, then the user,
// through the permission request callback. The agent tools build the rule engine.
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"
#include "zorvpilot/agent/tool/agent_tool.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {

// An employee's tool permission rules (a whitelist and a blacklist).
class PermissionConfig;

class ToolPermissionManager {
public:
    using PermissionRequestCallback = std::function<QCoro::Task<PermissionDecision>(AgentPermissionRequest request)>;

    virtual ~ToolPermissionManager() = default;
    // Installs the rules and starts over with the approvals they imply.
    virtual void configure(std::shared_ptr<const PermissionConfig> config) = 0;
    // Who is asked when the rules do not decide; without one the answer is deny.
    virtual void setOnPermissionRequest(PermissionRequestCallback callback) = 0;
    virtual QCoro::Task<PermissionDecision> checkPermission(std::shared_ptr<AgentTool> tool, Json arguments) = 0;
    // Why the latest check was refused by a rule, if it was.
    virtual std::optional<QString> lastDenyReason() const = 0;
};

} // namespace zorv::pilot
