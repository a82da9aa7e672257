#pragma once
// The tool "git_operations": a fixed set of git operations in a repository, each run
// as `git` with an argument list (never through a shell) and a time-out that kills
// git and what it started. Operands the model gives can never act as options: they
// follow "--end-of-options", paths follow "--", and a checkout target may not begin
// with "-".
#include "zorvpilot/agent/tool/agent_tool.h"

#include <chrono>
#include <optional>

namespace zorv::pilot {

class GitOperationsTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return true; }
    std::optional<QString> permissionArgKey() const override;
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    // Every run waits this long instead of 30 s (60 s for log and stash); for tests.
    void setTimeoutOverride(std::optional<std::chrono::milliseconds> timeout) { _timeoutOverride = timeout; }

private:
    struct Run;
    QCoro::Task<Run> runGit(QStringList arguments, QString workingDirectory, std::chrono::milliseconds timeout) const;
    QCoro::Task<tool::ToolResult> executeGit(QStringList arguments, QString label, QString action,
                                             QString workingDirectory, std::chrono::milliseconds timeout,
                                             int *exitCode = nullptr) const;

    std::optional<std::chrono::milliseconds> _timeoutOverride;
};

} // namespace zorv::pilot
