#pragma once
// The tool "bg_command": long-running shell commands as background sessions of the
// agent's pool. "start" waits for its session, asking the monitor model every 10 s
// whether the command still makes progress (it may stop it); "status", "output",
// "terminate" and "list" look at or stop sessions directly. Cancelling the tool ends
// the monitoring of its calls in progress; their sessions run on in the pool.
#include "zorvpilot/agent/tool/agent_tool.h"
#include "zorvpilot/agent/tool/command_session_pool.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::pilot {

class BgCommandTool : public AgentTool {
public:
    // One answer of the agent's model to a prompt, or none.
    using MonitorLlm = std::function<QCoro::Task<std::optional<QString>>(QString prompt)>;

    BgCommandTool();
    ~BgCommandTool() override;

    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return true; }
    QString permissionType() const override;
    std::optional<QString> permissionArgKey() const override;
    // "start" runs its command confined, as a call nobody was asked about.
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;
    // Unless the user allowed the call, "start" confines its command (CommandSandbox).
    QCoro::Task<tool::ToolResult> executeGranted(Json arguments, ToolRunGrant grant) override;
    bool runsConfined() const override { return true; }
    void cancel() override;

    // The agent's pool; the monitor's timers run on the pool's clock.
    virtual void setSessionPool(std::shared_ptr<CommandSessionPool> pool);
    std::shared_ptr<CommandSessionPool> sessionPool() const { return _pool; }
    // None: "start" waits for its session without asking anything.
    void setMonitorLlm(MonitorLlm monitor) { _monitorLlm = std::move(monitor); }

    static QString monitorPrompt(const QString &command, qint64 elapsedSeconds, const QString &stdoutTail,
                                 const QString &stderrTail, const QString &task);

private:
    struct Monitoring;
    QCoro::Task<> monitor(std::shared_ptr<CommandSessionPool> pool, std::shared_ptr<CommandSession> session,
                          QString task, std::shared_ptr<Monitoring> monitoring);
    QCoro::Task<tool::ToolResult> startCommand(Json arguments, ToolRunGrant grant);

    std::shared_ptr<CommandSessionPool> _pool;
    MonitorLlm _monitorLlm;
    std::vector<std::shared_ptr<Monitoring>> _monitorings;
};

} // namespace zorv::pilot
