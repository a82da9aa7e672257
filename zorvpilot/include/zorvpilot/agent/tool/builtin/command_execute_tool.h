#pragma once
// The tool "command_execute": runs one shell command line with "sh -c", waits for
// it (30 s unless the call says otherwise) and answers with the exit code and the
// two output streams, each cut at a number of characters. The command leads its own
// process group, so a time-out or a cancel kills what it started too; its standard
// input is empty. Unless the user allowed the call on the permission card, the command
// runs confined (CommandSandbox): it writes only in its working directory, the session's
// temporary folder and the folders of its grant, and each write the sandbox refused is
// named in the result ("在工作区外写入被阻止: PATH"). Where nothing can confine it, such a
// command does not run.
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
    // Runs confined, as a call that nobody was asked about.
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;
    QCoro::Task<tool::ToolResult> executeGranted(Json arguments, ToolRunGrant grant) override;
    bool runsConfined() const override { return true; }
    // Ends the execution in progress with "命令执行被取消: " and kills its process group.
    void cancel() override;

private:
    struct Run;
    void forceKillAndCleanup();

    std::shared_ptr<Run> _run;
};

} // namespace zorv::pilot
