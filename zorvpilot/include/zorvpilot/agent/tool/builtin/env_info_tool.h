#pragma once
// The tool "env_info": the system, the development tools installed (looked up with
// `which`, asked for "--version") or the project in a folder, as text for the model.
// Only a plain program name is ever looked up or started.
#include "zorvpilot/agent/tool/agent_tool.h"

namespace zorv::pilot {

class EnvInfoTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    // Whether `name` may be looked up: not empty, no "/" and no leading "-".
    static bool isPlainProgramName(const QString &name);
};

} // namespace zorv::pilot
