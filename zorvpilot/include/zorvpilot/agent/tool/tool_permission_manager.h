#pragma once
// Decides whether a tool call may run: an employee's rules first, then the approvals
// of this agent's life, then the user, through the permission request callback.
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"
#include "zorvpilot/agent/tool/agent_tool.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {

// An employee's tool permission rules (a whitelist and a blacklist).
class PermissionConfig;
class PermissionRule;
struct PermissionJudgement;

// A check's answer, and how the call runs when it may (see AgentTool::executeGranted).
struct ToolCallPermission {
    PermissionDecision decision = PermissionDecision::deny;
    ToolRunGrant grant;
};

class ToolPermissionManager {
public:
    using PermissionRequestCallback = std::function<QCoro::Task<PermissionDecision>(AgentPermissionRequest request)>;
    using ConfigChangedCallback = std::function<QCoro::Task<>(PermissionConfig config)>;

    ToolPermissionManager() = default;
    ToolPermissionManager(const ToolPermissionManager &) = delete;
    ToolPermissionManager &operator=(const ToolPermissionManager &) = delete;
    // A question still open when the manager goes ends without touching it.
    virtual ~ToolPermissionManager() { *_alive = false; }
    // Installs the rules and starts over with the approvals they imply (the types of
    // whitelist rules of mode all).
    virtual void configure(std::shared_ptr<const PermissionConfig> config);
    // Who is asked when the rules do not decide; without one the answer is deny.
    virtual void setOnPermissionRequest(PermissionRequestCallback callback);
    // Told (without waiting) about every configuration an approval produces.
    void setOnConfigChanged(ConfigChangedCallback callback);
    // The tool's resolved arguments are judged (see AgentTool::resolveArguments), on a
    // worker thread, which the tool's resolveArguments and the rules must bear; a call
    // that also reads a file passes a "file_read" check of that argument as well. Calls
    // of tools that need no permission and read nothing are allowed at once, so the
    // tool-calling loop may ask for every call.
    virtual QCoro::Task<PermissionDecision> checkPermission(std::shared_ptr<AgentTool> tool, Json arguments);
    // The same check, with how the call runs: a call the user allowed on the card (once or
    // always, after reading it) runs as the user; one that a rule or an approval let
    // through unasked runs confined, with the folders the file-write rules allow. A call
    // of a tool that runs confined is asked about where this machine cannot confine it, or
    // where it would run in a folder that holds the user's home.
    virtual QCoro::Task<ToolCallPermission> checkCall(std::shared_ptr<AgentTool> tool, Json arguments);
    // Why the latest check was refused by a rule, if it was.
    virtual std::optional<QString> lastDenyReason() const;

    // Appends the rule to the whitelist (of an empty configuration when none is set).
    void addApproval(const PermissionRule &rule);

    std::shared_ptr<const PermissionConfig> config() const { return _config; }
    const QSet<QString> &alwaysAllowedTypes() const { return _alwaysAllowedTypes; }

private:
    // Decides on a call read as `judgement` (see PermissionConfig::judge); a question
    // suggests `suggestion`, worked out with the reading. `asksUnconfined`: what the rules
    // let through is asked about instead (a command that cannot be confined);
    // `answeredByUser` is set when the user answered.
    QCoro::Task<PermissionDecision> checkOne(std::shared_ptr<AgentTool> tool, Json arguments,
                                             PermissionJudgement judgement, std::optional<QString> suggestion,
                                             bool asksUnconfined, std::shared_ptr<bool> answeredByUser);

    QSet<QString> _alwaysAllowedTypes;
    std::shared_ptr<const PermissionConfig> _config;
    PermissionRequestCallback _onPermissionRequest;
    ConfigChangedCallback _onConfigChanged;
    std::optional<QString> _lastDenyReason;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zorv::pilot
