#pragma once
// The permission checker of a sub-agent: the parent's rules decide what they can, and
// every question for the user goes to the parent (forwardHandler), so the user answers
// it as for the parent's own calls. Without a handler such questions are denied.
#include "zorvpilot/agent/tool/tool_permission_manager.h"

namespace zorv::pilot {

class PermissionForwarder final : public ToolPermissionManager {
public:
    using ForwardHandler = std::function<QCoro::Task<PermissionDecision>(AgentPermissionRequest request)>;

    // `rules` is a fresh permission manager (no approvals yet); a given configuration
    // is installed in it, and its questions are routed through forwardHandler.
    PermissionForwarder(std::unique_ptr<ToolPermissionManager> rules, std::shared_ptr<const PermissionConfig> config);

    ForwardHandler forwardHandler;

    void configure(std::shared_ptr<const PermissionConfig> config) override;
    // Replaces forwardHandler.
    void setOnPermissionRequest(PermissionRequestCallback callback) override;
    QCoro::Task<PermissionDecision> checkPermission(std::shared_ptr<AgentTool> tool, Json arguments) override;
    QCoro::Task<ToolCallPermission> checkCall(std::shared_ptr<AgentTool> tool, Json arguments) override;
    std::optional<QString> lastDenyReason() const override;

private:
    std::unique_ptr<ToolPermissionManager> _rules;
};

} // namespace zorv::pilot
