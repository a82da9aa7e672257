#pragma once
// The tools "confirm" (ask the user a multiple-choice question and wait for the
// choice) and "end" (end the tool-calling loop with a final text).
#include "zorvpilot/agent/entity/agent_confirm_request.h"
#include "zorvpilot/agent/tool/agent_tool.h"

#include <functional>

namespace zorv::pilot {

class ConfirmTool final : public AgentTool {
public:
    // Completes with the key the user chose; filled by the agent.
    using ConfirmRequestCallback = std::function<QCoro::Task<QString>(AgentConfirmRequest request)>;

    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    ConfirmRequestCallback onConfirmRequest;
};

class EndTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;
};

} // namespace zorv::pilot
