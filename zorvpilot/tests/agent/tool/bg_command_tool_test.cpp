#include "fake_agent_clock.h"
#include "test_printers.h"
#include "tool_fixtures.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/bg_command_tool.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <coroutine>
#include <csignal>
#include <utility>
#include <vector>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::tool_test::toolArgs;
using namespace std::chrono_literals;

namespace {

const Moment kBgStart = Moment::local(2025, 3, 4, 10, 0, 0);

bool bgProcessGone(qint64 pid) {
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

qint64 bgReadPid(const QString &path) {
    qint64 pid = 0;
    test::waitUntil([&] {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            pid = file.readAll().trimmed().toLongLong();
        return pid > 0;
    });
    return pid;
}

// The messages of one logger tag, without the time and level prefix.
QStringList bgLogMessages(const QStringList &lines, const QString &tag) {
    QStringList out;
    const QString marker = u'[' + tag + QStringLiteral("] ");
    for (const QString &line : lines)
        if (const qsizetype at = line.indexOf(marker); at >= 0)
            out << line.mid(at + marker.size());
    return out;
}

// A tool on a pool with a clock that stands still until the test moves it; the
// monitor answers from a script and records its prompts.
struct BgFixture {
    std::shared_ptr<fakes::FakeAgentClock> clock = std::make_shared<fakes::FakeAgentClock>(kBgStart);
    std::shared_ptr<CommandSessionPool> pool = std::make_shared<CommandSessionPool>(clock);
    std::shared_ptr<BgCommandTool> tool = std::make_shared<BgCommandTool>();
    QStringList prompts;
    // Per call: an answer, none, or "<throw>" / "<hang>".
    QList<std::optional<QString>> answers;

    BgFixture() { tool->setSessionPool(pool); }
    // A monitor call the case left hanging answers now, late, so that it ends with the case.
    ~BgFixture() {
        const int hungCalls = int(hung.size());
        for (const std::coroutine_handle<> handle : std::exchange(hung, {}))
            handle.resume();
        EXPECT_TRUE(test::waitUntil([&] { return hungEnded == hungCalls; }));
        pool->dispose();
    }
    BgFixture(const BgFixture &) = delete;
    BgFixture &operator=(const BgFixture &) = delete;

    void scriptMonitor() {
        tool->setMonitorLlm([this](QString prompt) -> QCoro::Task<std::optional<QString>> {
            prompts << prompt;
            const std::optional<QString> answer = answers.isEmpty() ? std::optional<QString>() : answers.takeFirst();
            if (answer == u"<throw>")
                throw std::runtime_error("model unavailable");
            if (answer == u"<hang>") {
                QCoro::Task<std::optional<QString>> never = neverAnswers();
                std::optional<QString> late = co_await std::move(never);
                ++hungEnded;
                co_return late;
            }
            co_return answer;
        });
    }
    QCoro::Task<std::optional<QString>> neverAnswers() {
        // Held until the test ends; the tool must not wait for it past 30 s.
        ToolNever never{this};
        co_await never;
        co_return std::nullopt;
    }
    struct ToolNever {
        BgFixture *fixture;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const { fixture->hung.push_back(handle); }
        void await_resume() const noexcept {}
    };
    std::vector<std::coroutine_handle<>> hung;
    int hungEnded = 0;

    tool::ToolResult call(Json args) { return test::run(tool->execute(std::move(args))); }
};

// A "start" call running in the background of the test.
struct BgStart {
    std::optional<tool::ToolResult> result;
    QCoro::Task<> task;
    BgStart(BgFixture &f, Json args) : task(body(f, std::move(args))) {}
    QCoro::Task<> body(BgFixture &f, Json args) { result = co_await f.tool->execute(std::move(args)); }
    bool finish() {
        return test::waitUntil([this] { return result.has_value(); });
    }
};

} // namespace

TEST(BgCommandTool, StartWaitsForACommandThatEndsAndNeverAsksTheMonitor) {
    BgFixture f;
    f.scriptMonitor();
    const QString id1 = QStringLiteral("bg_1_") + QString::number(kBgStart.millisecondsSinceEpoch());
    struct Case {
        const char *command;
        QString content;
        bool isError;
    };
    const std::vector<Case> cases = {
        {"echo out; echo 错误 >&2",
         QStringLiteral("Command: echo out; echo 错误 >&2\nStatus: completed\nExit code: 0\nElapsed: 0s\nSession: ") + id1 +
             QStringLiteral("\n\n--- stdout ---\nout\n\n--- stderr ---\n错误"),
         false},
        {"exit 3", QStringLiteral("Command: exit 3\nStatus: failed\nExit code: 3\nElapsed: 0s\nSession: bg_2_") +
                       QString::number(kBgStart.millisecondsSinceEpoch()) + QStringLiteral("\n\n(no output)"),
         true},
        // Standard input is empty: cat ends at once.
        {"cat", QStringLiteral("Command: cat\nStatus: completed\nExit code: 0\nElapsed: 0s\nSession: bg_3_") +
                    QString::number(kBgStart.millisecondsSinceEpoch()) + QStringLiteral("\n\n(no output)"),
         false},
        // A character split between two writes stays whole.
        {"printf '\\344\\270'; sleep 0.1; printf '\\255\\346\\226\\207'",
         QStringLiteral("Command: printf '\\344\\270'; sleep 0.1; printf '\\255\\346\\226\\207'\nStatus: completed\nExit "
                        "code: 0\nElapsed: 0s\nSession: bg_4_") +
             QString::number(kBgStart.millisecondsSinceEpoch()) + QStringLiteral("\n\n--- stdout ---\n中文"),
         false},
        {"kill -9 $$", QStringLiteral("Command: kill -9 $$\nStatus: failed\nExit code: -9\nElapsed: 0s\nSession: bg_5_") +
                           QString::number(kBgStart.millisecondsSinceEpoch()) + QStringLiteral("\n\n(no output)"),
         true},
    };
    for (const Case &c : cases) {
        const tool::ToolResult r = f.call(toolArgs({{"action", "start"}, {"command", c.command}}));
        EXPECT_EQ(r.content, c.content) << c.command;
        EXPECT_EQ(r.isError, c.isError) << c.command;
    }
    Json metadata = Json::object();
    metadata["sessionId"] = "bg_6_" + std::to_string(kBgStart.millisecondsSinceEpoch());
    metadata["exitCode"] = 0;
    metadata["status"] = "completed";
    metadata["elapsedSeconds"] = 0;
    EXPECT_EQ(f.pool->getSession(id1)->getSummary().at("status"), "completed");
    EXPECT_EQ(test::run(f.tool->execute(toolArgs({{"action", "start"}, {"command", "true"}}))).metadata, metadata);
    EXPECT_TRUE(f.prompts.isEmpty());

    // A command that cannot be launched stays in the pool with the status error.
    QTemporaryDir dir;
    const std::string missing = (dir.path() + QStringLiteral("/missing")).toStdString();
    EXPECT_EQ(f.call(toolArgs({{"action", "start"}, {"command", "echo x"}, {"workingDirectory", missing}})),
              tool::ToolResult::error(QStringLiteral("Failed to start command: echo x\nThe process could not be "
                                                     "launched. Check the command syntax.")));
    const Json failed = f.pool->listSessions().last();
    EXPECT_EQ(failed.at("status"), "error");
    EXPECT_EQ(failed.at("exitCode"), -1);
    EXPECT_EQ(failed.at("workingDirectory"), missing);
    EXPECT_EQ(f.pool->activeCount(), 0);
}

TEST(BgCommandTool, TheMonitorIsAskedEveryTenSecondsAndMayInterrupt) {
    BgFixture f;
    f.scriptMonitor();
    test::LogCapture log;
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    const std::string command = "echo building; echo warn >&2; sleep 60 & echo $! > '" + pidFile.toStdString() + "'; wait";
    f.answers = {QStringLiteral("CONTINUE"), std::nullopt, QStringLiteral("<throw>"), QStringLiteral("<hang>"),
                 QStringLiteral("maybe INTERRUPT later"), QStringLiteral("  interrupt: build stuck ")};
    // Run in the folder it writes its pid to: a confined command writes only there.
    BgStart start(f, toolArgs({{"action", "start"}, {"command", command}, {"task", "构建 🙂"},
                               {"workingDirectory", dir.path().toStdString()}}));
    const qint64 grandchild = bgReadPid(pidFile);
    ASSERT_GT(grandchild, 0);
    ASSERT_EQ(f.pool->listSessions().size(), 1);
    const std::shared_ptr<CommandSession> session =
        f.pool->getSession(QString::fromStdString(f.pool->listSessions().first().at("sessionId").get<std::string>()));
    ASSERT_TRUE(session);
    ASSERT_TRUE(test::waitUntil([&] { return session->stdoutTotalChars() > 0 && session->stderrTotalChars() > 0; }));

    ASSERT_TRUE(test::waitUntil([&] { return f.clock->activeTimers() == 1; })); // the monitor waits
    // Nothing is asked before ten seconds have passed.
    f.clock->advance(9s);
    test::pump(20ms);
    EXPECT_TRUE(f.prompts.isEmpty());
    f.clock->advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return f.prompts.size() == 1; }));
    EXPECT_EQ(f.prompts[0], BgCommandTool::monitorPrompt(QString::fromStdString(command), 10,
                                                         QStringLiteral("building\n"), QStringLiteral("warn\n"),
                                                         QStringLiteral("构建 🙂")));
    // "CONTINUE", then no answer, then a failure: each time the command runs on.
    for (int asked = 2; asked <= 4; ++asked) {
        f.clock->advance(10s);
        ASSERT_TRUE(test::waitUntil([&] { return f.prompts.size() == asked; })) << asked;
    }
    // The fourth call never answers: after 30 s the loop goes on without it.
    f.clock->advance(29s);
    test::pump(20ms);
    f.clock->advance(1s);
    ASSERT_TRUE(test::waitUntil([&] {
        return bgLogMessages(log.lines(), QStringLiteral("BgCommandTool")).filter(QStringLiteral("TimeoutException")).size() == 1;
    }));
    f.clock->advance(10s);
    ASSERT_TRUE(test::waitUntil([&] { return f.prompts.size() == 5; }));
    EXPECT_TRUE(f.prompts[4].contains(QStringLiteral("## Elapsed Time\n80s\n")));
    EXPECT_EQ(session->status(), CommandSessionStatus::running);
    f.clock->advance(10s);
    ASSERT_TRUE(start.finish());

    const QString id = session->sessionId();
    EXPECT_EQ(start.result->content,
              QStringLiteral("Command: ") + QString::fromStdString(command) +
                  QStringLiteral("\nStatus: cancelled\nExit code: N/A\nElapsed: 90s\nSession: ") + id +
                  QStringLiteral("\n\n--- stdout ---\nbuilding\n\n--- stderr ---\nwarn"));
    EXPECT_FALSE(start.result->isError);
    Json metadata = Json::object();
    metadata["sessionId"] = id.toStdString();
    metadata["exitCode"] = nullptr;
    metadata["status"] = "cancelled";
    metadata["elapsedSeconds"] = 90;
    EXPECT_EQ(start.result->metadata, metadata);
    EXPECT_TRUE(test::waitUntil([&] { return bgProcessGone(grandchild); }));

    const QStringList messages = bgLogMessages(log.lines(), QStringLiteral("BgCommandTool"));
    EXPECT_EQ(messages.first(), QStringLiteral("Session ") + id + QStringLiteral(" started, entering monitor loop: ") +
                                    QString::fromStdString(command));
    EXPECT_EQ(messages.filter(QStringLiteral("Monitor LLM call failed for session ") + id +
                              QStringLiteral(": model unavailable"))
                  .size(),
              1);
    EXPECT_EQ(messages.last(), QStringLiteral("Monitor LLM decided to INTERRUPT session ") + id +
                                   QStringLiteral(": build stuck"));
    EXPECT_TRUE(bgLogMessages(log.lines(), QStringLiteral("CommandSession")).contains(QStringLiteral("Session ") + id +
                                                                                        QStringLiteral(" killed")));
    // The exit arrives later and leaves the status as it is.
    EXPECT_TRUE(test::waitUntil([&] { return session->exitCode().has_value(); }));
    EXPECT_EQ(session->exitCode(), -9);
    EXPECT_EQ(session->status(), CommandSessionStatus::cancelled);
}

TEST(BgCommandTool, ACancelEndsTheMonitoringWhileTheSessionRunsOn) {
    for (const bool withMonitor : {true, false}) {
        BgFixture f;
        if (withMonitor)
            f.scriptMonitor();
        BgStart start(f, toolArgs({{"action", "start"}, {"command", "echo up; sleep 60"}}));
        ASSERT_TRUE(test::waitUntil([&] { return f.pool->activeCount() == 1; }));
        const QString id =
            QString::fromStdString(f.pool->listSessions().first().at("sessionId").get<std::string>());
        f.tool->cancel();
        ASSERT_TRUE(start.finish()) << withMonitor;
        EXPECT_TRUE(start.result->content.contains(QStringLiteral("\nStatus: running\nExit code: N/A\n")))
            << start.result->content.toStdString();
        // No more questions to the model, however long the command runs.
        f.clock->advance(10min);
        test::pump(20ms);
        EXPECT_TRUE(f.prompts.isEmpty());
        EXPECT_EQ(f.pool->getSession(id)->status(), CommandSessionStatus::running);

        EXPECT_EQ(f.call(toolArgs({{"action", "terminate"}, {"sessionId", id.toStdString()}})),
                  tool::ToolResult::success(QStringLiteral("Session ") + id + QStringLiteral(" terminated successfully.")));
        EXPECT_EQ(f.call(toolArgs({{"action", "terminate"}, {"sessionId", id.toStdString()}})),
                  tool::ToolResult::success(QStringLiteral("Session ") + id +
                                            QStringLiteral(" is not running (status: cancelled). No action needed.")));
        // The tool's next call is monitored again.
        if (withMonitor) {
            f.answers = {QStringLiteral("INTERRUPT")};
            BgStart next(f, toolArgs({{"action", "start"}, {"command", "sleep 60"}}));
            ASSERT_TRUE(test::waitUntil([&] { return f.clock->activeTimers() == 1; })); // the monitor waits
            f.clock->advance(10s);
            ASSERT_TRUE(next.finish());
            EXPECT_TRUE(next.result->content.contains(QStringLiteral("\nStatus: cancelled\n")));
            EXPECT_EQ(f.prompts.size(), 1);
        }
    }
}

TEST(BgCommandTool, SessionsAreLimitedListedAndInspected) {
    BgFixture f;
    const QString ms = QString::number(kBgStart.millisecondsSinceEpoch());
    std::vector<std::shared_ptr<CommandSession>> sessions;
    for (int i = 0; i < 5; ++i)
        sessions.push_back(test::run(f.pool->startSession(QStringLiteral("sleep 60"), std::nullopt)));
    EXPECT_EQ(f.pool->activeCount(), 5);
    EXPECT_EQ(f.call(toolArgs({{"action", "start"}, {"command", "echo six"}})),
              tool::ToolResult::error(QStringLiteral("Cannot start: concurrent session limit reached (5/5). Terminate "
                                                     "an existing session first.")));
    EXPECT_EQ(f.pool->listSessions().size(), 5);
    EXPECT_TRUE(f.pool->terminateSession(sessions[0]->sessionId()));
    ASSERT_TRUE(test::waitUntil([&] { return sessions[0]->exitCode().has_value(); }));
    EXPECT_FALSE(f.pool->terminateSession(QStringLiteral("bg_9_1")));
    EXPECT_EQ(f.call(toolArgs({{"action", "start"}, {"command", "printf 'a%.0s' $(seq 1 10); echo b >&2"}})).content,
              QStringLiteral("Command: printf 'a%.0s' $(seq 1 10); echo b >&2\nStatus: completed\nExit code: 0\nElapsed: "
                             "0s\nSession: bg_6_") +
                  ms + QStringLiteral("\n\n--- stdout ---\naaaaaaaaaa\n--- stderr ---\nb"));
    f.clock->advance(75s);

    const QString six = QStringLiteral("bg_6_") + ms;
    EXPECT_EQ(f.call(toolArgs({{"action", "list"}})).content.split(u'\n').mid(0, 4),
              (QStringList{QStringLiteral("Background command sessions (6):"), QString(),
                           QStringLiteral("  [bg_1_") + ms + QStringLiteral("] sleep 60"),
                           QStringLiteral("    Status: cancelled | Elapsed: 75s | Exit: -9")}));
    EXPECT_TRUE(f.call(toolArgs({{"action", "list"}}))
                    .content.endsWith(QStringLiteral("  [") + six +
                                      QStringLiteral("] printf 'a%.0s' $(seq 1 10); echo b >&2\n    Status: completed | "
                                                     "Elapsed: 75s | Exit: 0")));
    EXPECT_EQ(f.call(toolArgs({{"action", "status"}, {"sessionId", six.toStdString()}})),
              tool::ToolResult::success(QStringLiteral("Session: ") + six +
                                        QStringLiteral("\nStatus: completed\nElapsed: 75s\nCommand: printf 'a%.0s' $(seq 1 "
                                                       "10); echo b >&2\nExit code: 0\n\nstdout: 10 chars\nstderr: 2 chars")));
    EXPECT_EQ(f.call(toolArgs({{"action", "status"}, {"sessionId", sessions[1]->sessionId().toStdString()}})).content,
              QStringLiteral("Session: ") + sessions[1]->sessionId() +
                  QStringLiteral("\nStatus: running\nElapsed: 75s\nCommand: sleep 60\n\nstdout: 0 chars\nstderr: 0 chars"));
    EXPECT_EQ(f.call(toolArgs({{"action", "output"}, {"sessionId", six.toStdString()}, {"tailChars", 4}})),
              tool::ToolResult::success(QStringLiteral("Session: ") + six +
                                        QStringLiteral("\nStatus: completed\n\n--- stdout ---\naaaa\n--- stderr ---\nb")));
    EXPECT_EQ(f.call(toolArgs({{"action", "output"}, {"sessionId", sessions[2]->sessionId().toStdString()}})).content,
              QStringLiteral("Session: ") + sessions[2]->sessionId() + QStringLiteral("\nStatus: running\n\n(no output yet)"));

    Json summary = sessions[0]->getSummary();
    std::vector<std::string> keys;
    for (auto it = summary.begin(); it != summary.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"sessionId", "command", "workingDirectory", "status", "exitCode", "pid",
                                              "createdAt", "elapsedSeconds", "stdoutTotalChars", "stderrTotalChars",
                                              "stdoutTruncated", "stderrTruncated"}));
    EXPECT_EQ(summary.at("createdAt"), kBgStart.toIso8601String().toStdString());
    EXPECT_EQ(summary.at("elapsedSeconds"), 75);
    EXPECT_TRUE(summary.at("pid").get<qint64>() > 0);
    EXPECT_TRUE(summary.at("workingDirectory").is_null());

    const std::vector<std::pair<Json, QString>> errors = {
        {Json::object(), QStringLiteral("action is required. Use \"start\", \"status\", \"output\", \"terminate\", or "
                                        "\"list\".")},
        {toolArgs({{"action", "run"}}), QStringLiteral("Unknown action: \"run\". Use \"start\", \"status\", \"output\", "
                                                     "\"terminate\", or \"list\".")},
        {toolArgs({{"action", "start"}}), QStringLiteral("command is required for action=\"start\".")},
        {toolArgs({{"action", "status"}}), QStringLiteral("sessionId is required for action=\"status\".")},
        {toolArgs({{"action", "output"}, {"sessionId", ""}}), QStringLiteral("sessionId is required for action=\"output\".")},
        {toolArgs({{"action", "terminate"}}), QStringLiteral("sessionId is required for action=\"terminate\".")},
        {toolArgs({{"action", "output"}, {"sessionId", "bg_1_2"}}), QStringLiteral("Session not found: bg_1_2")},
    };
    for (const auto &[args, text] : errors)
        EXPECT_EQ(f.call(args), tool::ToolResult::error(text)) << args.dump();
    EXPECT_THROW(f.call(toolArgs({{"action", "output"}, {"sessionId", six.toStdString()}, {"tailChars", "9"}})),
                 Json::type_error);
    BgCommandTool unbound;
    EXPECT_EQ(test::run(unbound.execute(toolArgs({{"action", "list"}}))),
              tool::ToolResult::error(QStringLiteral("Background command service is not available (pool not injected).")));
    EXPECT_EQ(unbound.permissionType(), QStringLiteral("command_execute"));
    EXPECT_EQ(unbound.permissionArgKey(), QStringLiteral("command"));
    EXPECT_TRUE(unbound.requiresPermission());

    // Disposal kills what still runs and forgets every session.
    const qint64 pid = sessions[4]->pid();
    f.pool->dispose();
    EXPECT_EQ(sessions[4]->status(), CommandSessionStatus::cancelled);
    EXPECT_TRUE(test::waitUntil([&] { return bgProcessGone(pid); }));
    EXPECT_EQ(f.call(toolArgs({{"action", "list"}})).content, QStringLiteral("No background command sessions."));
}

TEST(BgCommandTool, BuffersKeepTheLastCharactersOfEachStream) {
    BgFixture f;
    // 60,000 lines of ten characters: 600,000 in all.
    const char *command = "awk 'BEGIN { for (i = 0; i < 60000; i++) printf \"%09d\\n\", i }'";
    const tool::ToolResult r = f.call(toolArgs({{"action", "start"}, {"command", command}}));
    const std::shared_ptr<CommandSession> session = f.pool->getSession(QString::fromStdString(r.metadata->at("sessionId")));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->stdoutTotalChars(), 600000);
    EXPECT_TRUE(session->stdoutTruncated());
    EXPECT_FALSE(session->stderrTruncated());
    const QString buffer = session->getStdout();
    EXPECT_EQ(buffer.size(), 512000);
    EXPECT_TRUE(buffer.startsWith(QStringLiteral("000008800\n")));
    QString lastLines;
    for (int i = 59700; i < 60000; ++i)
        lastLines += QStringLiteral("%1\n").arg(i, 9, 10, QChar(u'0'));
    EXPECT_TRUE(r.content.endsWith(QStringLiteral("--- stdout ---\n") + lastLines +
                                   QStringLiteral("\n\n[stdout truncated, showing last 3000 chars of 600000 total]")))
        << r.content.right(200).toStdString();
    EXPECT_EQ(f.call(toolArgs({{"action", "output"}, {"sessionId", session->sessionId().toStdString()}, {"tailChars", 0}}))
                  .content.size(),
              QStringLiteral("Session: \nStatus: completed\n\n--- stdout ---\n").size() + session->sessionId().size() +
                  512000 + 1 + QStringLiteral("\n[stdout truncated, showing last 0 chars of 600000 total]").size());

    // The buffer works in UTF-16 units and never hands out half a character.
    CommandSession small(QStringLiteral("bg_x"), QStringLiteral("x"), std::nullopt, f.clock, 4);
    small.appendStdout(QStringLiteral("ab"));
    EXPECT_FALSE(small.stdoutTruncated());
    small.appendStdout(QStringLiteral("c🙂"));
    EXPECT_TRUE(small.stdoutTruncated());
    EXPECT_EQ(small.stdoutTotalChars(), 5);
    EXPECT_EQ(small.getStdout(), QStringLiteral("bc🙂"));
    EXPECT_EQ(small.getStdout(2), QStringLiteral("🙂"));
    EXPECT_EQ(small.getStdout(1), QString());
    for (int i = 0; i < 10; ++i)
        small.appendStdout(QStringLiteral("%1").arg(i));
    EXPECT_EQ(small.getStdout(), QStringLiteral("6789"));
    EXPECT_EQ(small.stdoutTotalChars(), 15);
    small.kill(); // never started: nothing happens
    EXPECT_EQ(small.status(), CommandSessionStatus::running);
}

TEST(BgCommandTool, ATerminateKillsWhatTheCommandStarted) {
    BgFixture f;
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    const std::shared_ptr<CommandSession> session = test::run(f.pool->startSession(
        QStringLiteral("sleep 60 & echo $! > '") + pidFile + QStringLiteral("'; wait"), dir.path()));
    const qint64 grandchild = bgReadPid(pidFile);
    ASSERT_GT(grandchild, 0);
    std::optional<bool> waited;
    auto waitFiveSeconds = [&]() -> QCoro::Task<> { waited = co_await session->waitUntilDone(5s); };
    QCoro::Task<> waiting = waitFiveSeconds();
    f.clock->advance(5s);
    ASSERT_TRUE(test::waitUntil([&] { return waited.has_value(); }));
    EXPECT_FALSE(*waited);
    EXPECT_EQ(f.call(toolArgs({{"action", "terminate"}, {"sessionId", session->sessionId().toStdString()}})).content,
              QStringLiteral("Session ") + session->sessionId() + QStringLiteral(" terminated successfully."));
    EXPECT_TRUE(test::waitUntil([&] { return bgProcessGone(grandchild); }));
    EXPECT_TRUE(test::run(session->waitUntilDone()));
    EXPECT_EQ(session->getSummary().at("workingDirectory"), dir.path().toStdString());
}
