/*
 * Runs a shell command through `sh -c` and turns its exit code and both output streams into a tool
 * result. executeGranted checks the arguments, kills an earlier run, starts the process and
 * suspends until one CommandOutcome arrives: process end, failed start, timeout or cancel. The Qt
 * handlers fill the shared Run while the coroutine waits, and the coroutine reads it after
 * resuming. _run points at the current Run; cancel, the destructor and a new call go through
 * forceKillAndCleanup, which detaches it before killing the process group.
 */
#include "zorvpilot/agent/tool/builtin/command_execute_tool.h"

#include "../killed_process_reaper.h"
#include "../tool_completion.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/command_sandbox.h"
#include "zorvpilot/utils/logger.h"

#include <QDir>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace zorv::pilot {
namespace {

// Both defaults are repeated as text in inputJsonSchema (30, and 100KB for 102400 / 1024), so a
// change here needs one there too.
constexpr int kDefaultTimeoutSeconds = 30;
constexpr int kDefaultMaxOutput = 102400;

const Logger &commandExecuteLogger() {
    static const Logger logger(QStringLiteral("CommandExecuteTool"));
    return logger;
}

// How the wait for the command ended.
struct CommandOutcome {
    enum Kind { finished, timedOut, cancelled, failedToStart } kind = finished;
    QString message;
};

// One output stream: decoded with one UTF-8 decoder, so a character split between two
// reads stays whole, and cut at the limit on a whole character.
struct CommandStream {
    QStringDecoder decoder{QStringDecoder::Utf8};
    QString text;
    bool truncated = false;

    // The limit is compared with the decoded text in UTF-16 units. When a chunk does not fit, its
    // head fills the remaining room and later chunks are dropped. With limit 10, 8 units held and
    // 5 arriving, 13 > 10 leaves room for 2.
    void append(const QByteArray &bytes, int limit) {
        if (bytes.isEmpty())
            return;
        const QString chunk = decoder.decode(bytes);
        if (truncated)
            return;
        if (text.size() + chunk.size() > limit) {
            qsizetype room = limit - text.size();
            // If the last unit that fits is the first half of a surrogate pair, it is left out as
            // well, since its second half would be cut off. In the example above, a high surrogate
            // at chunk[1] leaves one unit to append.
            if (room > 0 && chunk[room - 1].isHighSurrogate())
                --room;
            if (room > 0)
                text.append(chunk.left(room));
            truncated = true;
            return;
        }
        text.append(chunk);
    }
};

// The integer argument `key`, or `fallback` when absent; any other kind is a type error.
int commandIntArgument(const Json &arguments, const char *key, int fallback) {
    if (!arguments.contains(key) || arguments.at(key).is_null())
        return fallback;
    const Json &value = arguments.at(key);
    // JSON integers pass, while 2.0, true or "30" end in a type error, which leaves executeGranted
    // before it touches a running command.
    if (!value.is_number_integer())
        throw Json::type_error::create(302, std::string("\"") + key + "\" must be an integer, not " + value.type_name(),
                                       &value);
    return value.get<int>();
}

// Kills the shell together with the processes still in its group. The child made itself group
// leader with setpgid, so the group id equals its pid and the negative pid addresses the group. If
// that fails, for instance because the child has not reached setpgid yet, the single process is
// signalled instead. A pid of 0 must stop here, because kill with 0 would signal this program's
// own group.
void killProcessGroup(QProcess *process) {
    const qint64 pid = process->processId();
    if (pid <= 0)
        return;
    if (::kill(-pid_t(pid), SIGKILL) == 0) {
        commandExecuteLogger().debug(QStringLiteral("killed process group (Unix): pgid=") + QString::number(pid));
        return;
    }
    ::kill(pid_t(pid), SIGKILL);
}

} // namespace

// State of one command, shared by the coroutine and _run. The coroutine's own reference keeps it
// alive after forceKillAndCleanup has cleared _run, so the outcome and the collected output can
// still be read.
struct CommandExecuteTool::Run {
    std::unique_ptr<QProcess> process;
    ToolCompletion<CommandOutcome> outcome;
    CommandStream out;
    CommandStream err;
    int limit = kDefaultMaxOutput;
    int exitCode = 0;
};

CommandExecuteTool::CommandExecuteTool() = default;

CommandExecuteTool::~CommandExecuteTool() { forceKillAndCleanup(); }

QString CommandExecuteTool::name() const { return QStringLiteral("command_execute"); }

QString CommandExecuteTool::description() const {
    return QStringLiteral("执行 shell 命令并返回输出（stdout 和 stderr）。请谨慎使用，命令在系统 shell 中运行。");
}

Json CommandExecuteTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["command"] = Json{{"type", "string"}, {"description", "要执行的 shell 命令"}};
    properties["workingDirectory"] = Json{{"type", "string"}, {"description", "命令的工作目录。默认：当前目录"}};
    properties["timeout"] =
        Json{{"type", "integer"}, {"description", "超时时间（秒）。超过此时间命令将被终止。默认：30"}};
    properties["maxOutputBytes"] =
        Json{{"type", "integer"},
             {"description", "每个输出流（stdout/stderr）的最大收集字节数。超出时截断输出。默认：100KB"}};
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = properties;
    schema["required"] = Json::array({"command"});
    return schema;
}

QString CommandExecuteTool::permissionType() const { return QStringLiteral("command_execute"); }

std::optional<QString> CommandExecuteTool::permissionArgKey() const { return QStringLiteral("command"); }

QCoro::Task<tool::ToolResult> CommandExecuteTool::execute(Json arguments) {
    return executeGranted(std::move(arguments), ToolRunGrant{});
}

QCoro::Task<tool::ToolResult> CommandExecuteTool::executeGranted(Json arguments, ToolRunGrant grant) {
    QString command;
    if (arguments.contains("command") && !arguments.at("command").is_null())
        command = QString::fromStdString(arguments.at("command").get<std::string>());
    if (command.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("参数错误: command 不能为空"));
    std::optional<QString> workingDirectory;
    if (arguments.contains("workingDirectory") && !arguments.at("workingDirectory").is_null())
        workingDirectory = QString::fromStdString(arguments.at("workingDirectory").get<std::string>());
    const int timeoutSeconds = commandIntArgument(arguments, "timeout", kDefaultTimeoutSeconds);
    const int limit = commandIntArgument(arguments, "maxOutputBytes", kDefaultMaxOutput);

    // The arguments have been read by now, so a call rejected above leaves the previous command
    // running. _run holds a single run, hence the earlier one is killed before it is replaced.
    forceKillAndCleanup();
    auto run = std::make_shared<Run>();
    run->limit = limit;
    _run = run;

    auto *process = new QProcess();
    run->process.reset(process);
    process->setProgram(QStringLiteral("sh"));
    process->setArguments({QStringLiteral("-c"), command});
    if (workingDirectory)
        process->setWorkingDirectory(*workingDirectory);
    // With the null device as input, a command that reads stdin sees end of file at once instead
    // of waiting until the timeout.
    process->setStandardInputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, where only async-signal-safe calls such as setpgid
    // are allowed. killProcessGroup relies on this group to reach the shell's children.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    const bool confined = !grant.allowedByUser;
    const QString runDirectory = workingDirectory && !workingDirectory->isEmpty() ? *workingDirectory : QDir::currentPath();
    if (confined) {
        QString failure;
        if (!CommandSandbox::confine(*process, grant.writableFolders, &failure)) {
            if (_run == run)
                forceKillAndCleanup();
            co_return tool::ToolResult::error(QStringLiteral("命令未执行: ") + failure);
        }
    }

    // The handlers take a plain pointer because Run owns the process and the process holds their
    // connections; a shared_ptr here would close a cycle. They are connected before start(), so an
    // early failure is not missed.
    Run *state = run.get();
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [state, process] { state->out.append(process->readAllStandardOutput(), state->limit); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [state, process] { state->err.append(process->readAllStandardError(), state->limit); });
    // What is left in the pipes is read, and the exit code stored, before complete() lets the
    // coroutine go on to use them.
    QObject::connect(process, &QProcess::finished, process, [state, process] {
        state->out.append(process->readAllStandardOutput(), state->limit);
        state->err.append(process->readAllStandardError(), state->limit);
        // A command killed by a signal reports minus the signal's number.
        state->exitCode = process->exitStatus() == QProcess::CrashExit ? -process->exitCode() : process->exitCode();
        state->outcome.complete(CommandOutcome{CommandOutcome::finished, {}});
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [state, process](QProcess::ProcessError error) {
        // A failed start has to complete the run here, since QProcess emits no finished signal for
        // it. A crash raises errorOccurred too, but its finished signal follows and carries the
        // exit status.
        if (error == QProcess::FailedToStart)
            state->outcome.complete(CommandOutcome{CommandOutcome::failedToStart, process->errorString()});
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer,
                     [state] { state->outcome.complete(CommandOutcome{CommandOutcome::timedOut, {}}); });
    // A timeout of zero or below becomes a 0 ms timer, which fires as soon as the event loop gets
    // to it.
    timer.start(std::max(0, timeoutSeconds) * 1000);
    process->start();

    auto waitForOutcome = run->outcome.wait();
    const CommandOutcome outcome = co_await waitForOutcome;
    timer.stop();

    tool::ToolResult result;
    if (outcome.kind == CommandOutcome::cancelled) {
        result = tool::ToolResult::error(QStringLiteral("命令执行被取消: ") + command);
    } else if (outcome.kind == CommandOutcome::timedOut) {
        result = tool::ToolResult::error(QStringLiteral("命令执行超时 (") + QString::number(timeoutSeconds) +
                                         QStringLiteral("s): ") + command);
    } else if (outcome.kind == CommandOutcome::failedToStart) {
        result = tool::ToolResult::error(QStringLiteral("执行命令失败: ") + outcome.message);
    } else {
        const int exitCode = run->exitCode;
        QStringList lines{QStringLiteral("Exit code: ") + QString::number(exitCode)};
        const auto section = [&lines](const char *name, const CommandStream &stream) {
            const QString text = stream.text.trimmed();
            if (text.isEmpty())
                return;
            lines << QStringLiteral("--- %1 ---").arg(QLatin1String(name)) << text;
            if (stream.truncated)
                lines << QString() << QStringLiteral("[%1 已截断，共 %2 字符]").arg(QLatin1String(name)).arg(text.size());
        };
        section("stdout", run->out);
        section("stderr", run->err);
        Json metadata = Json::object();
        metadata["exitCode"] = exitCode;
        metadata["command"] = command;
        // The writes the sandbox refused come first, so that the model can ask the user.
        const QStringList refused =
            confined ? CommandSandbox::refusedWrites(run->err.text + u'\n' + run->out.text, runDirectory,
                                                     grant.writableFolders)
                     : QStringList();
        QStringList blocked;
        Json refusedPaths = Json::array();
        for (const QString &path : refused) {
            blocked << CommandSandbox::refusedWriteMessage(path);
            refusedPaths.push_back(path);
        }
        if (!refused.isEmpty())
            metadata["blockedWrites"] = refusedPaths;
        const QString text = (blocked + lines).join(u'\n').trimmed();
        // A refused write marks the result as an error even when the exit code is 0, as happens
        // when a script ignores the failed write.
        result = tool::ToolResult{text, exitCode != 0 || !refused.isEmpty(), metadata};
    }
    // While this coroutine was suspended, another call may have stored its own run, and cleaning
    // up then would kill that command. After a timeout, this is the step that kills the process.
    if (_run == run)
        forceKillAndCleanup();
    co_return result;
}

void CommandExecuteTool::cancel() {
    // Completing the outcome comes first because forceKillAndCleanup clears _run and disconnects
    // the handlers, after which the killed process can no longer wake the waiting coroutine.
    if (_run)
        _run->outcome.complete(CommandOutcome{CommandOutcome::cancelled, {}});
    forceKillAndCleanup();
}

void CommandExecuteTool::forceKillAndCleanup() {
    // Emptying _run first makes a repeated call return at once.
    const std::shared_ptr<Run> run = std::exchange(_run, nullptr);
    if (!run || !run->process)
        return;
    // Ownership leaves the Run here, because deleting a QProcess that is still running blocks
    // until it has ended. Disconnecting before the kill ensures that no process handler uses its
    // Run pointer after the Run is gone.
    QProcess *process = run->process.release();
    process->disconnect();
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    killProcessGroup(process);
    // Reaped once it has gone; nothing waits for it here.
    reapKilledProcess(process);
}

} // namespace zorv::pilot
