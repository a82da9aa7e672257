/*
 * Runs the git command line for a named action and turns its output into a tool result. execute()
 * maps the action to one or two argument lists and sends them through executeGit(), which formats
 * the outcome of runGit(); the log action calls runGit() directly and formats its own. runGit()
 * starts the child process and suspends until the process ends, fails to start or runs out of
 * time, all reported by Qt signals, so an event loop must be running. No shell is involved: each
 * list element reaches git as one argument.
 */
#include "zorvpilot/agent/tool/builtin/git_operations_tool.h"

#include "../tool_completion.h"
#include "tool_arguments.h"
#include "zorvline_shared/json.h"

#include <QDir>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace zorv::pilot {
namespace {

using namespace std::chrono_literals;

// Counted in UTF-16 units and applied to each stream separately, so a result can hold this much
// output and as much again from stderr.
constexpr qsizetype kGitOutputLimit = 30720;

// Keeps the beginning: of 40000 characters the first 30720 remain, and the note gives the total as
// 40000.
QString cutGitStream(const QString &text) {
    if (text.size() <= kGitOutputLimit)
        return text;
    return text.left(kGitOutputLimit) + QStringLiteral("\n\n[Output truncated, total ") + QString::number(text.size()) +
           QStringLiteral(" characters]");
}

// A git child that is given up: killed with its group, freed once reaped.
void abandonGit(QProcess *process) {
    // Drops the handlers set by runGit(), so a late end of the process no longer reaches them. It
    // must precede the connect() below, which it would otherwise remove too.
    process->disconnect();
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    const qint64 pid = process->processId();
    // A negative pid addresses the process group that the child made for itself in runGit(), which
    // takes helpers started by git along. If that group cannot be signalled, the child alone is
    // killed.
    if (pid > 0 && ::kill(-pid_t(pid), SIGKILL) != 0)
        ::kill(pid_t(pid), SIGKILL);
    // Destroying a QProcess whose child still runs would block until the child ends, so the object
    // is kept until finished arrives.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

} // namespace

// `kind` decides which fields count: exitCode, out and err belong to finished, failure belongs to
// failed, and timedOut fills none of them, so partial output is not reported.
struct GitOperationsTool::Run {
    enum Kind { finished, timedOut, failed } kind = finished;
    int exitCode = 0;
    QString out;
    QString err;
    QString failure;
};

QString GitOperationsTool::name() const { return QStringLiteral("git_operations"); }

QString GitOperationsTool::description() const {
    return QStringLiteral("对 Git 仓库执行操作，支持：status、diff、log、commit、add、branch、checkout、stash、show。\n\n只读"
                          "操作（status、diff、log、show、stash list）安全无副作用。\n写操作（commit、add、checkout、branch "
                          "创建/删除、stash/pop）需要权限确认。\n\n用于检查仓库状态、查看变更、提交代码、切换分支或管理暂存。");
}

Json GitOperationsTool::inputJsonSchema() const {
    Json properties = Json::object();
    // These names must match the branches in execute(); an action without a branch ends in its
    // final error.
    properties["action"] = tool_args::enumProperty(
        "要执行的 Git 操作。\"status\" = 工作树状态，\"diff\" = 查看变更，\"log\" = 提交历史，\"commit\" = "
        "暂存全部并提交，\"add\" = 暂存文件，\"branch\" = 列出/创建/删除分支，\"checkout\" = 切换分支或恢复文件，\"stash\" "
        "= 暂存/恢复/列出，\"show\" = 查看提交详情。",
        {"status", "diff", "log", "commit", "add", "branch", "checkout", "stash", "show"});
    properties["args"] = tool_args::property(
        "string", "操作的附加参数。commit：提交信息；add：要暂存的文件路径（空格分隔）；branch：分支名（前缀 -d "
                  "删除）；checkout：分支名或文件路径；stash：\"pop\"、\"list\" 或空（暂存）；show：提交哈希或引用。");
    properties["working_directory"] = tool_args::property("string", "Git 仓库路径。默认：当前项目工作目录。");
    return tool_args::schema(std::move(properties), {"action"});
}

std::optional<QString> GitOperationsTool::permissionArgKey() const { return QStringLiteral("action"); }

QCoro::Task<GitOperationsTool::Run> GitOperationsTool::runGit(QStringList arguments, QString workingDirectory,
                                                              std::chrono::milliseconds timeout) const {
    // Created without a parent, so abandonGit() is what frees it.
    auto *process = new QProcess();
    process->setProgram(QStringLiteral("git"));
    process->setArguments(arguments);
    process->setWorkingDirectory(workingDirectory);
    // With the null device as input, a git command that reads stdin gets end of file at once
    // instead of waiting for an answer.
    process->setStandardInputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, where only async-signal-safe calls such as
    // setpgid() are allowed. Its own group is what makes the group kill in abandonGit() possible.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    ToolCompletion<Run> done;
    QObject::connect(process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus how) mutable {
        Run run;
        // A crash is stored as a negative code, for example -9 for 9, so it cannot be mistaken for
        // a regular exit code.
        run.exitCode = how == QProcess::CrashExit ? -code : code;
        run.out = QString::fromUtf8(process->readAllStandardOutput());
        run.err = QString::fromUtf8(process->readAllStandardError());
        done.complete(std::move(run));
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) mutable {
        // A process that fails to start emits no finished signal, so it has to complete the wait
        // here. A crash does emit finished and is left to the handler above.
        if (error != QProcess::FailedToStart)
            return;
        Run run;
        run.kind = Run::failed;
        run.failure = process->errorString();
        done.complete(std::move(run));
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [done]() mutable {
        Run run;
        run.kind = Run::timedOut;
        done.complete(std::move(run));
    });
    // Timer and handlers are in place before start(), so neither a quick end nor an immediate
    // failure to start goes unnoticed.
    timer.start(timeout);
    process->start();
    auto waitForGit = done.wait();
    Run run = co_await waitForGit;
    // Called for every outcome: after a normal end it only schedules deletion, after a timeout it
    // kills the child. Deletion is deferred because this code may be resumed from within one of
    // the process's own signals.
    abandonGit(process);
    co_return run;
}

QCoro::Task<tool::ToolResult> GitOperationsTool::executeGit(QStringList arguments, QString label, QString action,
                                                            QString workingDirectory, std::chrono::milliseconds timeout,
                                                            int *exitCode) const {
    const Run run = co_await runGit(std::move(arguments), std::move(workingDirectory), timeout);
    // Written before any return, with -1 when git did not run to its end. The pointer has to stay
    // valid across the wait above, so it must belong to a caller that awaits this task.
    if (exitCode)
        *exitCode = run.kind == Run::finished ? run.exitCode : -1;
    if (run.kind == Run::timedOut)
        co_return tool::ToolResult::error(QStringLiteral("Git ") + action + QStringLiteral(" timed out after ") +
                                          QString::number(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
                                          u's');
    if (run.kind == Run::failed)
        co_return tool::ToolResult::error(QStringLiteral("Git ") + action + QStringLiteral(" failed: ") + run.failure);
    const QString out = cutGitStream(run.out);
    const QString err = cutGitStream(run.err);
    QStringList report;
    if (!out.isEmpty())
        report << out.trimmed();
    if (!err.isEmpty())
        report << QStringLiteral("--- stderr ---") << err.trimmed();
    const QString text = report.join(u'\n').trimmed();
    // A non-zero exit is an error only if git wrote to stderr; otherwise its output is returned as
    // a success. Callers that must know pass `exitCode` and test it.
    if (run.exitCode != 0 && !err.isEmpty())
        co_return tool::ToolResult::error(text);
    // The wording is relied on elsewhere: the diff action searches for "completed successfully"
    // and the commit action compares the full sentence, so it cannot be changed here alone.
    if (out.isEmpty() && err.isEmpty())
        co_return tool::ToolResult::success(QStringLiteral("Git ") + label + QStringLiteral(" completed successfully."));
    co_return tool::ToolResult::success(text);
}

QCoro::Task<tool::ToolResult> GitOperationsTool::execute(Json arguments) {
    const QString action = tool_args::text(arguments, "action");
    if (action.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("action is required"));
    const QString args = tool_args::text(arguments, "args");
    QString folder = tool_args::text(arguments, "working_directory");
    if (!tool_args::present(arguments, "working_directory"))
        folder = QDir::currentPath();
    // The limit applies to each git process, so diff and commit, which can run two, may take twice
    // as long.
    const std::chrono::milliseconds timeout =
        _timeoutOverride.value_or(action == u"stash" || action == u"log" ? 60s : 30s);
    // Captures by reference, which holds because every call is awaited within this coroutine.
    // executeGit() takes the strings by value and so has its own copies while suspended.
    const auto git = [&](QStringList gitArguments, const char *label, int *exitCode = nullptr) {
        return executeGit(std::move(gitArguments), QString::fromUtf8(label), action, folder, timeout, exitCode);
    };
    const QString operand = args.trimmed();

    if (action == u"status") {
        const QStringList gitArgs1{QStringLiteral("status"), QStringLiteral("--porcelain")};
        tool::ToolResult result = co_await git(gitArgs1, "status");
        co_return result;
    }
    if (action == u"diff") {
        // Plain diff compares the working tree with the index, --cached the index with HEAD. An
        // empty diff comes back as the success sentence of executeGit(), which is how a section
        // without changes is left out.
        QStringList sections;
        const QStringList gitArgs2{QStringLiteral("diff")};
        const tool::ToolResult unstaged = co_await git(gitArgs2, "diff (unstaged)");
        if (!unstaged.content.isEmpty() && !unstaged.content.contains(QStringLiteral("completed successfully")))
            sections << QStringLiteral("## Unstaged changes") << unstaged.content << QString();
        const QStringList gitArgs3{QStringLiteral("diff"), QStringLiteral("--cached")};
        const tool::ToolResult staged = co_await git(gitArgs3, "diff (staged)");
        if (!staged.content.isEmpty() && !staged.content.contains(QStringLiteral("completed successfully")))
            sections << QStringLiteral("## Staged changes") << staged.content;
        if (sections.isEmpty())
            co_return tool::ToolResult::success(QStringLiteral("No changes detected."));
        co_return tool::ToolResult::success(sections.join(u'\n').trimmed());
    }
    if (action == u"log") {
        const QStringList logArgs{QStringLiteral("log"), QStringLiteral("--oneline"), QStringLiteral("-50")};
        // Bypasses executeGit() so that any non-zero exit is an error, with or without stderr
        // text. The output is not cut; the 50-commit limit bounds it.
        const Run run = co_await runGit(logArgs, folder, timeout);
        if (run.kind == Run::timedOut)
            co_return tool::ToolResult::error(
                QStringLiteral("Git log timed out after ") +
                QString::number(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) + u's');
        if (run.kind == Run::failed)
            co_return tool::ToolResult::error(QStringLiteral("Git log failed: ") + run.failure);
        if (run.exitCode != 0)
            co_return tool::ToolResult::error(QStringLiteral("git log failed: ") + run.err.trimmed());
        const QString out = run.out.trimmed();
        co_return tool::ToolResult::success(out.isEmpty() ? QStringLiteral("No commits found.") : out);
    }
    if (action == u"commit") {
        if (args.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("Commit message is required (use args parameter)"));
        // Stages everything, untracked files and deletions included. If the commit then fails, the
        // changes stay staged.
        const QStringList gitArgs4{QStringLiteral("add"), QStringLiteral("-A")};
        const tool::ToolResult added = co_await git(gitArgs4, "add");
        if (added.isError)
            co_return added;
        const QStringList gitArgs5{QStringLiteral("commit"), QStringLiteral("-m"), args};
        int commitExit = 0;
        const tool::ToolResult committed = co_await git(gitArgs5, "commit", &commitExit);
        // git reports an empty commit on its standard output with a non-zero exit: a
        // commit that did not happen is never reported as made.
        if (committed.isError || commitExit != 0) {
            if (committed.content.contains(QStringLiteral("nothing to commit")) ||
                committed.content.contains(QStringLiteral("no changes added")))
                co_return tool::ToolResult::success(QStringLiteral("Nothing to commit. Working tree clean."));
            // Git failed without any output, so executeGit() supplied its success sentence; the
            // exit code replaces it, as in "Git commit failed: exit code 1".
            if (committed.content == u"Git commit completed successfully.")
                co_return tool::ToolResult::error(QStringLiteral("Git commit failed: exit code ") +
                                                  QString::number(commitExit));
            co_return tool::ToolResult::error(committed.content);
        }
        co_return tool::ToolResult::success(QStringLiteral("Changes committed successfully.\n") + committed.content);
    }
    if (action == u"add") {
        if (args.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("File paths are required for add (use args parameter)"));
        // After "--" git takes every argument as a path, even one that starts with a dash. The
        // text is split at spaces and empty parts are dropped, so "a.txt  b.txt" gives two paths.
        QStringList gitArguments{QStringLiteral("add"), QStringLiteral("--")};
        gitArguments << args.split(u' ', Qt::SkipEmptyParts);
        tool::ToolResult result = co_await git(gitArguments, "add");
        co_return result;
    }
    if (action == u"branch") {
        if (args.isEmpty()) {
            const QStringList gitArgs6{QStringLiteral("branch"), QStringLiteral("-a")};
            tool::ToolResult result = co_await git(gitArgs6, "branch list");
            co_return result;
        }
        if (args.startsWith(QStringLiteral("-d ")) || args.startsWith(QStringLiteral("-D "))) {
            // Everything after the first space is the name: "-d  old" gives "old". The flag keeps
            // its case, because -D also deletes a branch that is not merged.
            const QString branch = args.mid(args.indexOf(u' ') + 1).trimmed();
            if (branch.isEmpty())
                co_return tool::ToolResult::error(QStringLiteral("Branch name is required for deletion"));
            const QString flag = args.startsWith(QStringLiteral("-D ")) ? QStringLiteral("-D") : QStringLiteral("-d");
            const QStringList gitArgs7{QStringLiteral("branch"), flag, QStringLiteral("--end-of-options"), branch};
            tool::ToolResult result = co_await git(gitArgs7, "branch delete");
            co_return result;
        }
        // --end-of-options keeps a name with a leading dash from being read as an option.
        const QStringList gitArgs8{QStringLiteral("branch"), QStringLiteral("--end-of-options"), operand};
        tool::ToolResult result = co_await git(gitArgs8, "branch create");
        co_return result;
    }
    if (action == u"checkout") {
        if (args.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("Branch name or file path is required for checkout"));
        // git checkout takes no "--end-of-options": an operand that reads as an option is refused.
        if (operand.startsWith(u'-'))
            co_return tool::ToolResult::error(QStringLiteral("Branch name or file path must not begin with \"-\": ") +
                                              operand);
        // No "--" is passed, so git itself decides whether the operand is a branch or a path.
        const QStringList gitArgs9{QStringLiteral("checkout"), operand};
        tool::ToolResult result = co_await git(gitArgs9, "checkout");
        co_return result;
    }
    if (action == u"stash") {
        if (args == u"pop") {
            const QStringList gitArgs10{QStringLiteral("stash"), QStringLiteral("pop")};
            tool::ToolResult result = co_await git(gitArgs10, "stash pop");
            co_return result;
        }
        if (args == u"list") {
            const QStringList gitArgs11{QStringLiteral("stash"), QStringLiteral("list")};
            tool::ToolResult result = co_await git(gitArgs11, "stash list");
            co_return result;
        }
        // Reached for any argument other than exactly "pop" or "list"; the text is ignored and the
        // changes are stashed.
        const QStringList gitArgs12{QStringLiteral("stash")};
        tool::ToolResult result = co_await git(gitArgs12, "stash");
        co_return result;
    }
    if (action == u"show") {
        if (args.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("Commit hash or ref is required for show"));
        // --stat replaces the full patch with a summary of changed files, which keeps the output
        // of large commits short.
        const QStringList showArgs{QStringLiteral("show"), QStringLiteral("--stat"), QStringLiteral("--end-of-options"),
                                   operand};
        tool::ToolResult result = co_await git(showArgs, "show");
        co_return result;
    }
    co_return tool::ToolResult::error(QStringLiteral("Unknown action: ") + action +
                                      QStringLiteral(". Supported: status, diff, log, commit, add, branch, checkout, "
                                                     "stash, show."));
}

} // namespace zorv::pilot
