#pragma once
// The tool "command_execute": runs one shell command line with "sh -c", waits for
// it (30 s unless the call says otherwise) and answers with the exit code and the
// two output streams, each cut at a number of characters. The command leads its own
// process group, so a time-out or a cancel kills what it started too; its standard
// input is empty.
#include "zorvpilot/agent/tool/agent_tool.h"

#include <memory>

namespace zorv::pilot {

class CommandExecuteTool final : public AgentTool {
public:
    CommandExecuteTool();
    ~CommandExecuteTool() override;

    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return true; }
    QString permissionType() const override;
    std::optional<QString> permissionArgKey() const override;
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;
    // Ends the execution in progress with "命令执行被取消: " and kills its process group.
    void cancel() override;

private:
    struct Run;
    void forceKillAndCleanup();

    std::shared_ptr<Run> _run;
};

} // namespace zorv::pilot
