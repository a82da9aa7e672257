#include "zorvpilot/agent/tool/builtin/bg_command_tool.h"

#include "../tool_completion.h"
#include "tool_arguments.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <stdexcept>

namespace zorv::pilot {
namespace {

using namespace std::chrono_literals;

constexpr qsizetype kResultTailChars = 3000;
constexpr qsizetype kPromptTailChars = 1000;

const Logger &bgCommandLogger() {
    static const Logger logger(QStringLiteral("BgCommandTool"));
    return logger;
}

const QString kActionsHint = QStringLiteral("Use \"start\", \"status\", \"output\", \"terminate\", or \"list\".");

QString optionalCodeText(const std::optional<int> &code, const QString &none) {
    return code ? QString::number(*code) : none;
}

qint64 elapsedSecondsOf(const CommandSession &session) {
    return std::chrono::duration_cast<std::chrono::seconds>(session.elapsed()).count();
}

// The stdout and stderr sections of a result: each tail under its heading, with a note
// when the session's buffer has dropped older text.
QStringList outputSections(const CommandSession &session, qsizetype tail, const QString &out, const QString &err) {
    QStringList lines;
    if (!out.isEmpty()) {
        lines << QStringLiteral("--- stdout ---") << out;
        if (session.stdoutTruncated())
            lines << QStringLiteral("\n[stdout truncated, showing last ") + QString::number(tail) +
                         QStringLiteral(" chars of ") + QString::number(session.stdoutTotalChars()) +
                         QStringLiteral(" total]");
    }
    if (!err.isEmpty()) {
        lines << QStringLiteral("--- stderr ---") << err;
        if (session.stderrTruncated())
            lines << QStringLiteral("\n[stderr truncated, showing last ") + QString::number(tail) +
                         QStringLiteral(" chars of ") + QString::number(session.stderrTotalChars()) +
                         QStringLiteral(" total]");
    }
    return lines;
}

struct MonitorReply {
    bool stopped = false;
    std::optional<QString> answer;
};

QCoro::Task<> askMonitorLlm(BgCommandTool::MonitorLlm llm, QString prompt, ToolCompletion<MonitorReply> reply) {
    try {
        std::optional<QString> answer = co_await llm(std::move(prompt));
        reply.complete(MonitorReply{false, std::move(answer)});
    } catch (...) {
        reply.fail(std::current_exception());
    }
}

enum class MonitorStep { done, waited, stopped };

} // namespace

struct BgCommandTool::Monitoring {
    bool stopped = false;
    std::function<void()> wake;
};

BgCommandTool::BgCommandTool() = default;

BgCommandTool::~BgCommandTool() { cancel(); }

QString BgCommandTool::name() const { return QStringLiteral("bg_command"); }

QString BgCommandTool::description() const {
    return QStringLiteral(
        "执行长时间运行的命令（编译、构建、测试、开发服务器、数据处理等），带自动 AI 监控。\n\n\"start\" "
        "操作是阻塞的：启动命令后，每 10 秒通过内置 AI 监控器检查一次，命令完成或被中断时返回最终结果。\n\n"
        "监控器工作方式：\n- 每 10 秒读取最新的 stdout/stderr 输出\n- 将输出和任务描述发送给 AI 子 Agent\n- 子 Agent "
        "判断是继续还是中断任务\n- 如果中断，终止进程并返回结果\n- 如果命令自行退出，立即返回结果\n\n重要：务必提供清晰的 "
        "\"task\" 参数描述命令的目的和预期结果，以帮助监控器判断进度。\n\n使用场景：\n- "
        "bg_command：编译、构建、测试、部署、开发服务器（预计 >30s）\n- command_execute：快速命令如 ls、cat、grep、git "
        "status（<30s）\n\n其他操作（status、output、terminate、list）用于手动管理子 Agent 启动的会话或边缘情况。");
}

Json BgCommandTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["action"] = tool_args::enumProperty(
        "要执行的操作：\n- \"start\"：启动命令并自动监控（阻塞直到完成）\n- \"status\"：检查命令状态\n- "
        "\"output\"：查看 stdout/stderr 输出\n- \"terminate\"：终止运行中的命令\n- \"list\"：列出所有会话",
        {"start", "status", "output", "terminate", "list"});
    properties["command"] = tool_args::property("string", "要执行的 shell 命令（action=\"start\" 时必需）。");
    properties["task"] = tool_args::property(
        "string", "任务描述（action=\"start\" 时使用）。描述命令的目的和预期结果，内置 AI "
                  "监控器使用此信息判断任务是否正常推进。\n示例：\"以 release 模式构建 Flutter APK。预期：构建成功（退出码 "
                  "0），APK 生成在 build/app/outputs/。\"");
    properties["sessionId"] =
        tool_args::property("string", "会话 ID（action=\"status\"、\"output\"、\"terminate\" 时必需）。");
    properties["workingDirectory"] =
        tool_args::property("string", "命令的工作目录（仅 action=\"start\"）。默认：当前目录。");
    properties["tailChars"] =
        tool_args::property("integer", "返回 stdout/stderr 的尾部字符数（仅 action=\"output\"）。默认：3000。");
    return tool_args::schema(std::move(properties), {"action"});
}

QString BgCommandTool::permissionType() const { return QStringLiteral("command_execute"); }

std::optional<QString> BgCommandTool::permissionArgKey() const { return QStringLiteral("command"); }

void BgCommandTool::setSessionPool(std::shared_ptr<CommandSessionPool> pool) { _pool = std::move(pool); }

void BgCommandTool::cancel() {
    const auto monitorings = _monitorings;
    for (const auto &monitoring : monitorings) {
        monitoring->stopped = true;
        if (const std::function<void()> wake = monitoring->wake)
            wake();
    }
}

QString BgCommandTool::monitorPrompt(const QString &command, qint64 elapsedSeconds, const QString &stdoutTail,
                                     const QString &stderrTail, const QString &task) {
    const auto fenced = [](const QString &text, const char *empty) {
        return text.isEmpty() ? QString::fromUtf8(empty) : QStringLiteral("```\n") + text + QStringLiteral("\n```");
    };
    const QStringList lines = {
        QStringLiteral("You are a task monitor. You are monitoring a long-running command."),
        QString(),
        QStringLiteral("## Task"),
        task,
        QString(),
        QStringLiteral("## Command"),
        command,
        QString(),
        QStringLiteral("## Elapsed Time"),
        QString::number(elapsedSeconds) + u's',
        QString(),
        QStringLiteral("## Recent stdout (last 1000 chars)"),
        fenced(stdoutTail, "(no output yet)"),
        QString(),
        QStringLiteral("## stderr"),
        fenced(stderrTail, "(no errors)"),
        QString(),
        QStringLiteral("---"),
        QString(),
        QStringLiteral("Based on the output above, decide whether to CONTINUE waiting or INTERRUPT the task."),
        QString(),
        QStringLiteral("Rules:"),
        QStringLiteral("- If the output shows the task is progressing normally, respond: CONTINUE"),
        QStringLiteral("- If the output shows unrecoverable errors (e.g., compilation failed, build aborted), respond: "
                       "INTERRUPT: <brief reason>"),
        QStringLiteral("- If the task appears stuck or hanging with no progress, respond: INTERRUPT: <brief reason>"),
        QStringLiteral("- If the output looks normal (downloading, compiling, processing), respond: CONTINUE"),
        QStringLiteral("- When in doubt, prefer CONTINUE"),
        QString(),
        QStringLiteral("Respond with EXACTLY one of:"),
        QStringLiteral("- CONTINUE"),
        QStringLiteral("- INTERRUPT: <reason>"),
    };
    return lines.join(u'\n') + u'\n';
}

QCoro::Task<tool::ToolResult> BgCommandTool::execute(Json arguments) {
    return executeGranted(std::move(arguments), ToolRunGrant{});
}

QCoro::Task<tool::ToolResult> BgCommandTool::executeGranted(Json arguments, ToolRunGrant grant) {
    const QString action = tool_args::text(arguments, "action");
    if (action.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("action is required. ") + kActionsHint);
    const std::shared_ptr<CommandSessionPool> pool = _pool;
    if (!pool)
        co_return tool::ToolResult::error(
            QStringLiteral("Background command service is not available (pool not injected)."));
    if (action == u"start") {
        tool::ToolResult result = co_await startCommand(std::move(arguments), std::move(grant));
        co_return result;
    }
    if (action == u"list") {
        const QList<Json> sessions = pool->listSessions();
        if (sessions.isEmpty())
            co_return tool::ToolResult::success(QStringLiteral("No background command sessions."));
        QStringList lines{QStringLiteral("Background command sessions (") + QString::number(sessions.size()) +
                              QStringLiteral("):"),
                          QString()};
        for (const Json &summary : sessions) {
            lines << QStringLiteral("  [") + QString::fromStdString(summary.at("sessionId").get<std::string>()) +
                         QStringLiteral("] ") + QString::fromStdString(summary.at("command").get<std::string>());
            QString status = QStringLiteral("    Status: ") +
                             QString::fromStdString(summary.at("status").get<std::string>()) +
                             QStringLiteral(" | Elapsed: ") +
                             QString::number(summary.at("elapsedSeconds").get<qint64>()) + u's';
            if (!summary.at("exitCode").is_null())
                status += QStringLiteral(" | Exit: ") + QString::number(summary.at("exitCode").get<int>());
            lines << status;
        }
        co_return tool::ToolResult::success(lines.join(u'\n').trimmed());
    }
    if (action != u"status" && action != u"output" && action != u"terminate")
        co_return tool::ToolResult::error(QStringLiteral("Unknown action: \"") + action + QStringLiteral("\". ") +
                                          kActionsHint);

    const QString sessionId = tool_args::text(arguments, "sessionId");
    if (sessionId.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("sessionId is required for action=\"") + action +
                                          QStringLiteral("\"."));
    const std::shared_ptr<CommandSession> session = pool->getSession(sessionId);
    if (!session)
        co_return tool::ToolResult::error(QStringLiteral("Session not found: ") + sessionId);
    const QString status = commandSessionStatusName(session->status());

    if (action == u"status") {
        QStringList lines{QStringLiteral("Session: ") + sessionId, QStringLiteral("Status: ") + status,
                          QStringLiteral("Elapsed: ") + QString::number(elapsedSecondsOf(*session)) + u's',
                          QStringLiteral("Command: ") + session->command()};
        if (session->exitCode())
            lines << QStringLiteral("Exit code: ") + QString::number(*session->exitCode());
        lines << QString()
              << QStringLiteral("stdout: ") + QString::number(session->stdoutTotalChars()) + QStringLiteral(" chars") +
                     (session->stdoutTruncated() ? QStringLiteral(" (truncated)") : QString())
              << QStringLiteral("stderr: ") + QString::number(session->stderrTotalChars()) + QStringLiteral(" chars") +
                     (session->stderrTruncated() ? QStringLiteral(" (truncated)") : QString());
        co_return tool::ToolResult::success(lines.join(u'\n').trimmed());
    }
    if (action == u"output") {
        const qsizetype tail = tool_args::integer(arguments, "tailChars").value_or(kResultTailChars);
        const QString out = session->getStdout(tail);
        const QString err = session->getStderr(tail);
        QStringList lines{QStringLiteral("Session: ") + sessionId, QStringLiteral("Status: ") + status, QString()};
        if (out.isEmpty() && err.isEmpty())
            lines << QStringLiteral("(no output yet)");
        else
            lines << outputSections(*session, tail, out, err);
        co_return tool::ToolResult::success(lines.join(u'\n').trimmed());
    }
    // terminate
    if (session->status() != CommandSessionStatus::running)
        co_return tool::ToolResult::success(QStringLiteral("Session ") + sessionId +
                                            QStringLiteral(" is not running (status: ") + status +
                                            QStringLiteral("). No action needed."));
    if (pool->terminateSession(sessionId))
        co_return tool::ToolResult::success(QStringLiteral("Session ") + sessionId +
                                            QStringLiteral(" terminated successfully."));
    co_return tool::ToolResult::error(QStringLiteral("Failed to terminate session ") + sessionId + u'.');
}

QCoro::Task<tool::ToolResult> BgCommandTool::startCommand(Json arguments, ToolRunGrant grant) {
    const QString command = tool_args::text(arguments, "command");
    if (command.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("command is required for action=\"start\"."));
    const QString task = tool_args::present(arguments, "task") ? tool_args::text(arguments, "task") : command;
    std::optional<QString> workingDirectory;
    if (tool_args::present(arguments, "workingDirectory"))
        workingDirectory = tool_args::text(arguments, "workingDirectory");
    // Registered before the start, so a cancel while the child starts stops the monitoring too.
    auto monitoring = std::make_shared<Monitoring>();
    _monitorings.push_back(monitoring);
    struct Unregister {
        std::vector<std::shared_ptr<Monitoring>> &list;
        std::shared_ptr<Monitoring> entry;
        ~Unregister() { std::erase(list, entry); }
    } unregister{_monitorings, monitoring};
    const std::shared_ptr<CommandSessionPool> pool = _pool;
    const std::shared_ptr<CommandSession> session = co_await pool->startSession(command, workingDirectory, std::move(grant));
    if (!session)
        co_return tool::ToolResult::error(QStringLiteral("Cannot start: concurrent session limit reached (") +
                                          QString::number(pool->activeCount()) + u'/' +
                                          QString::number(pool->maxConcurrentSessions()) +
                                          QStringLiteral("). Terminate an existing session first."));
    if (session->status() == CommandSessionStatus::error)
        co_return tool::ToolResult::error(QStringLiteral("Failed to start command: ") + command +
                                          QStringLiteral("\nThe process could not be launched. Check the command "
                                                         "syntax."));
    bgCommandLogger().info(QStringLiteral("Session ") + session->sessionId() +
                           QStringLiteral(" started, entering monitor loop: ") + command);
    co_await monitor(pool, session, task, monitoring);

    const Json summary = session->getSummary();
    const QString out = session->getStdout(kResultTailChars);
    const QString err = session->getStderr(kResultTailChars);
    QStringList lines{QStringLiteral("Command: ") + command,
                      QStringLiteral("Status: ") + commandSessionStatusName(session->status()),
                      QStringLiteral("Exit code: ") + optionalCodeText(session->exitCode(), QStringLiteral("N/A")),
                      QStringLiteral("Elapsed: ") + QString::number(summary.at("elapsedSeconds").get<qint64>()) + u's',
                      QStringLiteral("Session: ") + session->sessionId(), QString()};
    if (out.isEmpty() && err.isEmpty())
        lines << QStringLiteral("(no output)");
    else
        lines << outputSections(*session, kResultTailChars, out, err);
    Json metadata = Json::object();
    metadata["sessionId"] = session->sessionId().toStdString();
    metadata["exitCode"] = summary.at("exitCode");
    metadata["status"] = summary.at("status");
    metadata["elapsedSeconds"] = summary.at("elapsedSeconds");
    const bool failed = session->exitCode() && *session->exitCode() != 0;
    co_return tool::ToolResult{lines.join(u'\n').trimmed(), failed, std::move(metadata)};
}

QCoro::Task<> BgCommandTool::monitor(std::shared_ptr<CommandSessionPool> pool,
                                     std::shared_ptr<CommandSession> session, QString task,
                                     std::shared_ptr<Monitoring> monitoring) {
    const QString &id = session->sessionId();
    if (!_monitorLlm) {
        bgCommandLogger().info(QStringLiteral("No monitor LLM, waiting for session ") + id);
        ToolCompletion<bool> end;
        const std::shared_ptr<void> listening = session->whenDone([end]() mutable { end.complete(true); });
        monitoring->wake = [end]() mutable { end.complete(false); };
        if (!monitoring->stopped) {
            auto waitForEnd = end.wait();
            co_await waitForEnd;
        }
        monitoring->wake = nullptr;
        co_return;
    }
    const MonitorLlm llm = _monitorLlm;
    const std::shared_ptr<AgentClock> clock = pool->clock();
    while (!monitoring->stopped) {
        MonitorStep step = MonitorStep::stopped;
        {
            ToolCompletion<MonitorStep> next;
            const std::shared_ptr<void> listening =
                session->whenDone([next]() mutable { next.complete(MonitorStep::done); });
            const std::unique_ptr<AgentTimer> timer =
                clock->startTimer(10s, false, [next]() mutable { next.complete(MonitorStep::waited); });
            monitoring->wake = [next]() mutable { next.complete(MonitorStep::stopped); };
            auto waitForStep = next.wait();
            step = co_await waitForStep;
            monitoring->wake = nullptr;
        }
        if (step == MonitorStep::stopped)
            co_return;
        if (step == MonitorStep::done) {
            bgCommandLogger().info(QStringLiteral("Session ") + id + QStringLiteral(" exited during monitoring: status=") +
                                   commandSessionStatusName(session->status()) + QStringLiteral(", exitCode=") +
                                   optionalCodeText(session->exitCode(), QStringLiteral("null")));
            co_return;
        }
        if (session->status() != CommandSessionStatus::running)
            co_return;
        const qint64 elapsed = elapsedSecondsOf(*session);
        const QString prompt = monitorPrompt(session->command(), elapsed, session->getStdout(kPromptTailChars),
                                             session->getStderr(kPromptTailChars), task);
        MonitorReply reply;
        try {
            ToolCompletion<MonitorReply> answered;
            fireAndForget(askMonitorLlm(llm, prompt, answered));
            const std::unique_ptr<AgentTimer> timer = clock->startTimer(30s, false, [answered]() mutable {
                answered.fail(std::make_exception_ptr(
                    std::runtime_error("TimeoutException after 0:00:30.000000: Future not completed")));
            });
            monitoring->wake = [answered]() mutable { answered.complete(MonitorReply{true, std::nullopt}); };
            if (monitoring->stopped)
                answered.complete(MonitorReply{true, std::nullopt});
            auto waitForReply = answered.wait();
            reply = co_await waitForReply;
        } catch (...) {
            monitoring->wake = nullptr;
            bgCommandLogger().warn(QStringLiteral("Monitor LLM call failed for session ") + id + QStringLiteral(": ") +
                                   tool_args::exceptionText(std::current_exception()));
            continue;
        }
        monitoring->wake = nullptr;
        if (reply.stopped)
            co_return;
        const QString answer = reply.answer.value_or(QString()).trimmed();
        if (reply.answer && answer.toUpper().startsWith(QStringLiteral("INTERRUPT"))) {
            QString reason = answer.mid(9);
            if (reason.startsWith(u':'))
                reason.remove(0, 1);
            reason = reason.trimmed();
            bgCommandLogger().info(QStringLiteral("Monitor LLM decided to INTERRUPT session ") + id +
                                   QStringLiteral(": ") + reason);
            session->kill();
            co_return;
        }
        bgCommandLogger().debug(QStringLiteral("Monitor LLM decided to CONTINUE session ") + id + QStringLiteral(" (") +
                                QString::number(elapsed) + QStringLiteral("s elapsed)"));
    }
}

} // namespace zorv::pilot
