// The MCP connection test against real servers on 127.0.0.1 and real child processes:
// this program's own endpoint, the scripted server over HTTP and stdio, a refused port.
#include "mcp_tools_fixture.h"
#include "fake_mcp_server/fake_mcp_server.h"
#include "features/mcp/service/mcp_test_service.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace zorv {
namespace {

// Time that moves only when the test says so.
class McpTestManualClock final : public pilot::AgentClock {
public:
    // Both readings come from one counter in microseconds, so wall time and elapsed time move
    // together.
    Moment now() const override { return Moment::fromMicrosecondsSinceEpoch(_us); }
    std::int64_t elapsedMicroseconds() const override { return _us; }
    // The due time is the current reading plus the interval in microseconds: 15000 ms asked for at
    // 1000000 is due at 16000000. The clock and the returned handle share the entry, so stopping
    // through the handle is seen by the clock.
    std::unique_ptr<pilot::AgentTimer> startTimer(std::chrono::milliseconds interval, bool repeating,
                                                  std::function<void()> onTimeout) override {
        auto entry = std::make_shared<Entry>(Entry{_us + interval.count() * 1000, interval.count() * 1000, repeating,
                                                   std::move(onTimeout), true});
        _timers.push_back(entry);
        return std::make_unique<Handle>(entry);
    }
    // Moves the time in one jump, then fires what has become due on the calling thread. Callbacks
    // therefore read the final time, not their own due time.
    void advance(std::chrono::milliseconds by) {
        _us += by.count() * 1000;
        // Passes repeat until one fires nothing. A repeating timer of 1000 ms moved on by 3000 ms
        // fires three times, once per pass, and a timer started by a callback is seen in the next
        // pass. A repeating interval must be above zero for this to end.
        for (bool fired = true; fired;) {
            fired = false;
            // A copy, because a callback may start a timer and so grow the list while it is being
            // walked.
            const auto timers = _timers;
            for (const auto &t : timers)
                if (t->live && t->due <= _us) {
                    // Set before the callback: a one-shot timer is already over when it runs, and
                    // a repeating one stopped inside its callback stays stopped.
                    t->live = t->repeating;
                    // Counted from the old due time, so a large jump does not shift or lose later
                    // firings.
                    t->due += t->period;
                    t->onTimeout();
                    fired = true;
                }
        }
    }

private:
    struct Entry {
        std::int64_t due, period;
        bool repeating;
        std::function<void()> onTimeout;
        bool live;
    };
    // Destroying the handle stops the timer. The entry itself stays in the clock's list and is
    // merely marked as no longer live, so stopping twice does no harm.
    struct Handle : pilot::AgentTimer {
        explicit Handle(std::shared_ptr<Entry> e) : entry(std::move(e)) {}
        ~Handle() override { stop(); }
        void stop() override { entry->live = false; }
        std::shared_ptr<Entry> entry;
    };
    std::int64_t _us = 1000000;
    std::vector<std::shared_ptr<Entry>> _timers;
};

class McpTestServiceTest : public test::McpToolsTest {
protected:
    // Must stay declared before the service: members are built in declaration order, and the
    // service takes this clock.
    std::shared_ptr<McpTestManualClock> clock = std::make_shared<McpTestManualClock>();
    McpTestService service{clock};
};

// One leading prefix is removed, once and with its exact case, so "McpError: Exception: x" keeps
// its second prefix. "TimeoutException: " stays whole, because the match has to begin at the start
// of the text.
TEST(McpTestErrors, FormattingAndTextForms) {
    struct Case {
        const char *text;
        const char *formatted;
    } cases[] = {
        {"Exception: 连接被拒绝", "连接被拒绝"},
        {"McpError: -32603 boom", "-32603 boom"},
        {"McpError: Exception: x", "Exception: x"},
        {"Exception: McpError: y", "McpError: y"},
        {"TimeoutException: 连接超时（15秒），请检查 URL 是否正确", "TimeoutException: 连接超时（15秒），请检查 URL 是否正确"},
        {"SocketException: refused", "SocketException: refused"},
        {"exception: lower", "exception: lower"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(McpTestService::_formatError(QString::fromUtf8(c.text)), QString::fromUtf8(c.formatted)) << c.text;

    McpTestResult failed;
    failed.error = QStringLiteral("坏了");
    failed.elapsed = 12;
    EXPECT_EQ(failed.toString(), QStringLiteral("McpTestResult(success: false, error: 坏了, elapsed: 12ms)"));
    // A success prints server and version together, the number of tools instead of their names,
    // and null for a protocol that is not set.
    McpTestResult ok;
    ok.success = true;
    ok.server = QStringLiteral("s");
    ok.version = QStringLiteral("2");
    ok.tools = {pilot::McpToolDefinition{QStringLiteral("t")}};
    ok.elapsed = 3;
    EXPECT_EQ(ok.toString(), QStringLiteral("McpTestResult(success: true, server: s 2, protocol: null, tools: 1, elapsed: 3ms)"));
}

// Both type names must reach the same endpoint and give the same result.
TEST_F(McpTestServiceTest, ThisProgramsOwnEndpointOverHttpAndSse) {
    for (const char *type : {"http", "sse"}) {
        const McpTestResult r = test::run(service.testFromConfig(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                                 QString::fromUtf8(type),
                                                                 QStringLiteral("http://127.0.0.1:%1/mcp").arg(port)));
        EXPECT_TRUE(r.success) << r.toString().toStdString();
        EXPECT_EQ(r.server, QStringLiteral("zorvline"));
        EXPECT_EQ(r.version, QStringLiteral("1.0.0"));
        EXPECT_EQ(r.protocol, QStringLiteral("2025-03-26"));
        // Stops the test on a mismatch, as first and last need a filled list. Adding a tool
        // changes this number and the one in the text below, and the two names fix where the list
        // begins and ends.
        ASSERT_EQ(r.tools.size(), 45);
        EXPECT_EQ(r.tools.first().name, QStringLiteral("create_note"));
        EXPECT_EQ(r.tools.last().name, QStringLiteral("screenshot_batch"));
        EXPECT_TRUE(r.toString().startsWith(QStringLiteral("McpTestResult(success: true, server: zorvline 1.0.0, "
                                                           "protocol: 2025-03-26, tools: 45, elapsed: ")));
    }
}

TEST_F(McpTestServiceTest, HttpServersWithoutToolsRefusedAndSilent) {
    // This server has a tool but announces no capabilities. The test must then succeed without
    // asking for the list, which the absence of a tools/list message confirms.
    test::FakeMcpHttpServer plain(Json{{"capabilities", Json::object()}, {"tools", Json::array({Json{{"name", "t"}}})}});
    const McpTestResult none = test::run(service.testHttp(McpTestTextMap{{QStringLiteral("X-Token"), QStringLiteral("abc")}}, plain.url()));
    EXPECT_TRUE(none.success) << none.toString().toStdString();
    EXPECT_EQ(none.server, QStringLiteral("fake-mcp"));
    EXPECT_TRUE(none.tools.isEmpty());
    EXPECT_TRUE(plain.messages(QStringLiteral("tools/list")).isEmpty());
    ASSERT_FALSE(plain.requests().isEmpty());
    EXPECT_EQ(plain.requests().first().header("X-Token"), "abc");
    EXPECT_EQ(plain.messages(QStringLiteral("initialize")).value(0)["params"]["clientInfo"],
              (Json{{"name", "zorvline-test"}, {"version", "1.0.0"}}));

    // Listening on port 0 gets a free port from the system; closing it again leaves a port number
    // where nothing listens, so the connection is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 closed = probe.serverPort();
    probe.close();
    const McpTestResult refused = test::run(service.testHttp(std::nullopt, QStringLiteral("http://127.0.0.1:%1/mcp").arg(closed)));
    EXPECT_FALSE(refused.success);
    ASSERT_TRUE(refused.error);
    EXPECT_FALSE(refused.error->isEmpty());
    EXPECT_TRUE(refused.tools.isEmpty());
    EXPECT_TRUE(refused.toString().startsWith(QStringLiteral("McpTestResult(success: false, error: "))) << refused.toString().toStdString();
    // Even an address that cannot be used comes back as a failed result.
    EXPECT_FALSE(test::run(service.testHttp(std::nullopt, QStringLiteral("not a url"))).success);

    // The initialisation gets 15 s, the tool list 10 s.
    test::FakeMcpHttpServer silent(Json{{"stallInitialize", true}});
    // Started but not awaited yet, since it can finish only once the clock is moved.
    auto stalled = service.testHttp(std::nullopt, silent.url());
    // The request travels over a real connection, so the clock has to wait until it has arrived;
    // moved sooner, the time could pass before the limit starts to count.
    ASSERT_TRUE(test::waitUntil([&] { return silent.messages(QStringLiteral("initialize")).size() == 1; }));
    // The two steps add up to 15000 ms, the first stopping 1 ms short of the limit. The elapsed
    // time checked below comes from the same clock.
    clock->advance(std::chrono::milliseconds(14999));
    clock->advance(std::chrono::milliseconds(1));
    const McpTestResult late = test::run(std::move(stalled));
    EXPECT_FALSE(late.success);
    EXPECT_EQ(late.error, QStringLiteral("TimeoutException: 连接超时（15秒），请检查 URL 是否正确"));
    EXPECT_EQ(late.elapsed, 15000);

    // A list that never comes is no failure: the server did initialise, so the result is a success
    // with no tools after 10000 ms.
    test::FakeMcpHttpServer slowList(Json{{"stallList", true}});
    auto listing = service.testHttp(std::nullopt, slowList.url());
    ASSERT_TRUE(test::waitUntil([&] { return slowList.messages(QStringLiteral("tools/list")).size() == 1; }));
    clock->advance(std::chrono::milliseconds(10000));
    const McpTestResult unlisted = test::run(std::move(listing));
    EXPECT_TRUE(unlisted.success) << unlisted.toString().toStdString();
    EXPECT_TRUE(unlisted.tools.isEmpty());
    EXPECT_EQ(unlisted.elapsed, 10000);

}

// Signal 0 delivers nothing and merely tests whether the process can be signalled. A process that
// has ended but was not yet reaped still passes that test, so its state is read too: "123 (sleep)
// Z 1" has the Z right after the name's closing bracket.
bool mcpTestProcessGone(qint64 pid) {
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}

TEST_F(McpTestServiceTest, StdioServersAndTheProcessesTheyStart) {
    test::FakeMcpStdio fake(Json{{"tools", Json::array({Json{{"name", "echo"}, {"echo", true}}})}, {"envNames", Json::array({"ZORV_T"})}});
    // "websocket" and a missing type are also run as a child process, with the same outcome as
    // "stdio".
    for (const char *type : {"stdio", "websocket", ""}) {
        // The empty string in the loop is passed on as no type at all.
        const McpTestResult r = test::run(service.testFromConfig(
            fake.arguments(), test::FakeMcpStdio::program(), McpTestTextMap{{QStringLiteral("ZORV_T"), QStringLiteral("值")}},
            std::nullopt, *type ? std::optional<QString>(QString::fromUtf8(type)) : std::nullopt));
        EXPECT_TRUE(r.success) << type << r.toString().toStdString();
        EXPECT_EQ(r.server, QStringLiteral("fake-mcp"));
        EXPECT_FALSE(r.protocol);
        ASSERT_EQ(r.tools.size(), 1);
        EXPECT_TRUE(r.toString().contains(QStringLiteral(", protocol: null, tools: 1, ")));
    }
    // The server logs the variable it was told to report, which shows that the environment reached
    // the child with its UTF-8 text intact.
    EXPECT_EQ(fake.log().value(0)["env"]["ZORV_T"], "值");

    const McpTestResult empty = test::run(service.testFromConfig(std::nullopt, QString(), std::nullopt, std::nullopt,
                                                                 QStringLiteral("websocket")));
    EXPECT_FALSE(empty.success);
    EXPECT_TRUE(empty.error && !empty.error->isEmpty());
    // The manual clock was not moved, so a failure at once measures exactly 0.
    EXPECT_EQ(empty.elapsed, 0);
    const McpTestResult missing = test::run(service.testStdio(std::nullopt, QStringLiteral("/no/such/program"), std::nullopt));
    EXPECT_FALSE(missing.success);

    // Started through a wrapper that leaves a grandchild: closing ends the whole group, also after a time-out.
    for (const bool stall : {false, true}) {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("grandchild.pid"));
        test::FakeMcpStdio wrapped(Json{{"stallInitialize", stall}});
        // With sh -c, the first argument after the script becomes $0 and the rest $@, so the last
        // command runs the fake server. As exec replaces the shell, the server takes over its
        // process, and the background sleep remains as a child that the server knows nothing
        // about.
        QStringList script{QStringLiteral("-c"),
                           QStringLiteral("sleep 300 & echo $! > '%1'; exec \"$0\" \"$@\"").arg(pidFile),
                           test::FakeMcpStdio::program()};
        script << wrapped.arguments();
        auto testing = service.testStdio(script, QStringLiteral("/bin/sh"), std::nullopt);
        // Once the server has been asked to initialise, the shell has already written the pid
        // file, because that happens before exec.
        ASSERT_TRUE(test::waitUntil([&] { return !wrapped.requests(QStringLiteral("initialize")).isEmpty(); }));
        if (stall)
            clock->advance(std::chrono::milliseconds(15000));
        const McpTestResult r = test::run(std::move(testing));
        EXPECT_EQ(r.success, !stall) << r.toString().toStdString();
        if (stall) {
            EXPECT_EQ(r.error, QStringLiteral("TimeoutException: 连接超时（15秒），请检查命令是否正确"));
        }
        QFile f(pidFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const qint64 grandchild = f.readAll().trimmed().toLongLong();
        ASSERT_GT(grandchild, 0);
        EXPECT_TRUE(test::waitUntil([&] { return mcpTestProcessGone(grandchild); })) << grandchild;
        // Clean-up after a failed expectation, so that the sleep does not outlive the test by
        // minutes.
        if (!mcpTestProcessGone(grandchild))
            ::kill(pid_t(grandchild), SIGKILL);
    }
}

// Closing asks first: the group gets SIGTERM (a child that traps it has time to note it) and
// SIGKILL 2 s later, which ends a child that ignores SIGTERM.
TEST_F(McpTestServiceTest, AClosedStdioServersGroupIsAskedToEndThenKilled) {
    QTemporaryDir dir;
    // Three files carry the signs between processes: one is written by the trap on SIGTERM, one
    // holds the pid of the child that ignores SIGTERM, and one says the trap is set. An ignored
    // signal stays ignored across exec, and exec keeps the pid, so the recorded number is that of
    // the sleep itself.
    const QString termFile = dir.filePath(QStringLiteral("term"));
    const QString stubbornFile = dir.filePath(QStringLiteral("stubborn.pid"));
    const QString readyFile = dir.filePath(QStringLiteral("ready"));
    test::FakeMcpStdio wrapped(Json::object());
    // The server starts only once the trapping child has set its trap (on a busy machine the
    // close could otherwise come first and end it by the default action, writing nothing).
    // That child's standard error is not the server's pipe: the shell reports its sleep ended
    // by the signal there, and once the leader has gone the pipe is closed, so the report
    // would end the child by SIGPIPE before its trap ran.
    QStringList script{QStringLiteral("-c"),
                       QStringLiteral("(trap 'echo term > \"%1\"; exit 0' TERM; : > '%3'; while :; do sleep 0.05; done) 2> /dev/null & "
                                      "while [ ! -e '%3' ]; do sleep 0.01; done; "
                                      "(trap '' TERM; exec sleep 300) & echo $! > '%2'; exec \"$0\" \"$@\"")
                           .arg(termFile, stubbornFile, readyFile),
                       test::FakeMcpStdio::program()};
    script << wrapped.arguments();
    // The clock is never advanced here, so the delay before SIGKILL has to pass without it.
    const McpTestResult r = test::run(service.testStdio(script, QStringLiteral("/bin/sh"), std::nullopt));
    EXPECT_TRUE(r.success) << r.toString().toStdString();
    QFile f(stubbornFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const qint64 stubborn = f.readAll().trimmed().toLongLong();
    ASSERT_GT(stubborn, 0);
    // The waits are far longer than the 2 s delay, to leave room for a busy machine.
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(termFile); }, std::chrono::seconds(30))) << "the group was sent SIGTERM";
    EXPECT_TRUE(test::waitUntil([&] { return mcpTestProcessGone(stubborn); }, std::chrono::seconds(30))) << "SIGKILL followed";
    // Ends the stubborn child if the expectation above failed, as it would ignore a plain SIGTERM.
    if (!mcpTestProcessGone(stubborn))
        ::kill(pid_t(stubborn), SIGKILL);
}

} // namespace
} // namespace zorv
