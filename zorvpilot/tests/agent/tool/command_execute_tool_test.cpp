#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/command_execute_tool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace zorv;
using namespace zorv::pilot;

namespace {

tool::ToolResult runShellCommand(Json arguments) {
    CommandExecuteTool shell;
    return test::run(shell.execute(std::move(arguments)));
}

// Gone, or a zombie nobody has reaped yet.
bool commandProcessGone(qint64 pid) {
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

bool waitUntilCommandGone(qint64 pid) {
    QDeadlineTimer deadline(10000);
    while (!commandProcessGone(pid) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return commandProcessGone(pid);
}

qint64 readPidFile(const QString &path) {
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll().trimmed();
            if (!text.isEmpty())
                return text.toLongLong();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return 0;
}

} // namespace

TEST(CommandExecuteTool, ResultsOfCommandsThatEnd) {
    struct Case {
        const char *command;
        Json extra;
        const char *content;
        bool isError;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"echo hi", Json::object(), "Exit code: 0\n--- stdout ---\nhi", false, 0},
        {"exit 3", Json::object(), "Exit code: 3", true, 3},
        {"echo oops >&2", Json::object(), "Exit code: 0\n--- stderr ---\noops", false, 0},
        {"echo out; echo err >&2; exit 1", Json::object(), "Exit code: 1\n--- stdout ---\nout\n--- stderr ---\nerr",
         true, 1},
        {"printf '%0100d' 0", Json{{"maxOutputBytes", 10}},
         "Exit code: 0\n--- stdout ---\n0000000000\n\n[stdout 已截断，共 10 字符]", false, 0},
        // Standard input is empty: cat ends at once.
        {"cat; echo done", Json::object(), "Exit code: 0\n--- stdout ---\ndone", false, 0},
        // A character split between two writes is decoded whole.
        {"printf '\\344\\275'; sleep 0.3; printf '\\240\\345\\245\\275 🚀'", Json::object(),
         "Exit code: 0\n--- stdout ---\n你好 🚀", false, 0},
        // The cut falls on whole characters.
        {"printf '🚀🚀🚀'", Json{{"maxOutputBytes", 3}}, "Exit code: 0\n--- stdout ---\n🚀\n\n[stdout 已截断，共 2 字符]",
         false, 0},
        {"kill -9 $$", Json::object(), "Exit code: -9", true, -9},
    };
    for (const Case &c : cases) {
        Json args = c.extra;
        args["command"] = c.command;
        const tool::ToolResult result = runShellCommand(args);
        EXPECT_EQ(result.content.toStdString(), c.content) << c.command;
        EXPECT_EQ(result.isError, c.isError) << c.command;
        ASSERT_TRUE(result.metadata) << c.command;
        EXPECT_EQ(result.metadata->dump(), (Json{{"exitCode", c.exitCode}, {"command", c.command}}).dump());
    }
}

TEST(CommandExecuteTool, ArgumentsAndStartFailures) {
    QTemporaryDir dir;
    const QString here = QDir(dir.path()).canonicalPath();
    const tool::ToolResult inDir =
        runShellCommand(Json{{"command", "pwd"}, {"workingDirectory", here.toStdString()}});
    EXPECT_EQ(inDir.content, QStringLiteral("Exit code: 0\n--- stdout ---\n") + here);

    EXPECT_EQ(runShellCommand(Json::object()), tool::ToolResult::error(QStringLiteral("参数错误: command 不能为空")));
    EXPECT_EQ(runShellCommand(Json{{"command", ""}}), tool::ToolResult::error(QStringLiteral("参数错误: command 不能为空")));

    const tool::ToolResult missing =
        runShellCommand(Json{{"command", "echo x"}, {"workingDirectory", (here + "/nope").toStdString()}});
    EXPECT_TRUE(missing.isError);
    EXPECT_TRUE(missing.content.startsWith(QStringLiteral("执行命令失败: "))) << missing.content.toStdString();

    // A wrongly typed value fails before anything starts.
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const std::string touch = "touch '" + marker.toStdString() + "'";
    EXPECT_THROW(runShellCommand(Json{{"command", touch}, {"timeout", "2"}}), Json::type_error);
    EXPECT_THROW(runShellCommand(Json{{"command", touch}, {"maxOutputBytes", 1.5}}), Json::type_error);
    EXPECT_THROW(runShellCommand(Json{{"command", touch}, {"workingDirectory", 3}}), Json::type_error);
    EXPECT_FALSE(QFile::exists(marker));

    CommandExecuteTool shell;
    EXPECT_EQ(shell.name(), QStringLiteral("command_execute"));
    EXPECT_EQ(shell.permissionType(), QStringLiteral("command_execute"));
    EXPECT_EQ(shell.permissionArgKey(), QStringLiteral("command"));
    EXPECT_TRUE(shell.requiresPermission());
    EXPECT_EQ(shell.inputJsonSchema()["required"], Json::array({"command"}));
    EXPECT_EQ(shell.inputJsonSchema()["properties"].size(), 4u);
    shell.cancel(); // nothing runs: nothing happens
}

TEST(CommandExecuteTool, ATimeOutKillsTheCommandAndWhatItStarted) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    const std::string command = "sleep 60 & echo $! > '" + pidFile.toStdString() + "'; wait";
    // Run in the folder it writes its pid to: a confined command writes only there.
    const tool::ToolResult result =
        runShellCommand(Json{{"command", command}, {"timeout", 1}, {"workingDirectory", dir.path().toStdString()}});
    EXPECT_EQ(result, tool::ToolResult::error(QStringLiteral("命令执行超时 (1s): ") + QString::fromStdString(command)));
    const qint64 grandchild = readPidFile(pidFile);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(waitUntilCommandGone(grandchild));
}

TEST(CommandExecuteTool, ACancelEndsTheCallAndKillsTheCommand) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    const std::string command = "echo $$ > '" + pidFile.toStdString() + "'; sleep 60";
    CommandExecuteTool shell;
    std::optional<tool::ToolResult> result;
    auto body = [&]() -> QCoro::Task<> {
        Json args = Json::object();
        args["command"] = command;
        args["workingDirectory"] = dir.path().toStdString();
        result = co_await shell.execute(args);
    };
    auto running = body();
    const qint64 shellPid = readPidFile(pidFile);
    ASSERT_GT(shellPid, 0);
    shell.cancel();
    QDeadlineTimer deadline(10000);
    while (!result && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, tool::ToolResult::error(QStringLiteral("命令执行被取消: ") + QString::fromStdString(command)));
    EXPECT_TRUE(waitUntilCommandGone(shellPid));

    // The tool runs the next call normally.
    EXPECT_EQ(test::run(shell.execute(Json{{"command", "echo again"}})).content,
              QStringLiteral("Exit code: 0\n--- stdout ---\nagain"));
}
