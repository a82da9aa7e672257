// The MCP client against the scripted server, over a real child process and over
// streamable HTTP on 127.0.0.1.
#include "fake_agent_clock.h"
#include "skill/mcp_test_support.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/skill/mcp/mcp_client_impl.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::testing;
using zorv::test::FakeMcpHttpServer;
using zorv::test::FakeMcpStdio;

namespace {

// Script for eight tools, which the tests pick by name. The list tests assert that size, so a tool
// added here changes their counts. "mixed" carries one entry of each content kind plus a text
// ending in whitespace, to show what flattening keeps.
Json toolsScript() {
    Json content = Json::array();
    content.push_back(Json{{"type", "text"}, {"text", "done"}});
    content.push_back(Json{{"type", "image"}, {"data", "iVBORw0KGgo="}, {"mimeType", "image/png"}});
    content.push_back(Json{{"type", "resource"}, {"resource", Json{{"uri", "file:///笔记/a.txt"}, {"text", "x"}}}});
    content.push_back(Json{{"type", "audio"}, {"data", "AAAA"}, {"mimeType", "audio/wav"}});
    content.push_back(Json{{"type", "text"}, {"text", "尾 \n\n"}});
    Json tools = Json::array();
    tools.push_back(Json{{"name", "echo"}, {"description", "Echoes"}, {"echo", true},
                         {"inputSchema", Json{{"type", "object"}, {"properties", Json{{"q", Json{{"type", "string"}}}}}}}});
    tools.push_back(Json{{"name", "mixed"}, {"reply", Json{{"content", content}}}});
    tools.push_back(Json{{"name", "create_issue"}, {"error", Json{{"code", -32000}, {"message", "issue tracker said no"}}}});
    tools.push_back(Json{{"name", "flagged"}, {"reply", Json{{"content", Json::array({Json{{"type", "text"}, {"text", "bad input"}}})}, {"isError", true}}}});
    // Four drops match the four attempts that a call gets with three retries, so only the call
    // made after the reconnect can succeed.
    tools.push_back(Json{{"name", "flaky"}, {"closeTimes", 4}, {"reply", Json{{"content", Json::array({Json{{"type", "text"}, {"text", "finally"}}})}}}});
    tools.push_back(Json{{"name", "broken"}, {"close", true}});
    tools.push_back(Json{{"name", "stall"}, {"stall", true}});
    tools.push_back(Json{{"name", "spawn"}, {"spawn", true}});
    // "nextCursor" is there so that a client following pages would be noticed. "envNames" picks
    // the variables that the server's start entry reports, which the environment test reads back.
    return Json{{"tools", tools}, {"nextCursor", "page-2"}, {"envNames", Json::array({"MCP_TOKEN", "HOME"})}};
}

// McpCommandApproval is one instance for the whole process, so it is reset on both sides of a
// test. An approval or asker left over would let a command run that another test expects to be
// refused.
class McpClientTest : public ::testing::Test {
protected:
    void SetUp() override { McpCommandApproval::instance().reset(); }
    void TearDown() override { McpCommandApproval::instance().reset(); }

    // Approves the very configuration the client is built from. Approval belongs to a command line
    // with its arguments and environment, so a configuration altered after this call would be
    // refused when connecting.
    std::shared_ptr<McpClientImpl> approvedStdio(const FakeMcpStdio &server, std::int64_t retries = 3,
                                                 std::int64_t delay = 0, std::shared_ptr<AgentClock> clock = {}) {
        McpServerConfig config = withRetries(stdioServer(server), retries, delay);
        McpCommandApproval::instance().approve(config);
        return std::make_shared<McpClientImpl>(config, std::move(clock));
    }
};

// One row of the parameterized suite. The client's transport and the server's way of answering are
// separate, because "http" has to work with both plain and event-stream answers.
struct TransportCase {
    const char *label;
    const char *transport; // "stdio", "http", "sse"
    bool eventStream;      // the HTTP server answers as an event stream
};

// Runs each test body once per TransportCase. The server lives in the fixture and the client in
// the test body, so the server outlives the client's local pointer.
class McpClientTransports : public McpClientTest, public ::testing::WithParamInterface<TransportCase> {
protected:
    // Starts the right server for the case and answers a connected-ready client.
    std::shared_ptr<McpClientImpl> clientFor(Json script) {
        const TransportCase c = GetParam();
        if (QLatin1String(c.transport) == QLatin1String("stdio")) {
            _stdio = std::make_unique<FakeMcpStdio>(script);
            return approvedStdio(*_stdio);
        }
        // Only the server is told about the event stream here. The client learns its transport
        // type from the configuration and has to cope with the answer it gets.
        script["sse"] = c.eventStream;
        _http = std::make_unique<FakeMcpHttpServer>(script);
        return std::make_shared<McpClientImpl>(withRetries(httpServer(*_http, QString::fromLatin1(c.transport)), 3, 0));
    }
    // clientFor() has to run first: it fills exactly one of the two pointers, and the one that is
    // set decides where the messages are read.
    QList<Json> received(const QString &method) const {
        return _stdio ? _stdio->requests(method) : _http->messages(method);
    }
    std::unique_ptr<FakeMcpStdio> _stdio;
    std::unique_ptr<FakeMcpHttpServer> _http;
};

// Walks one connection through handshake, listing and calls, in that order. The counts rely on it:
// one initialize and one tools/list are expected by the time they are checked.
TEST_P(McpClientTransports, HandshakeListAndCallsFlattenContentAndServerErrorsAreNotRetried) {
    auto client = clientFor(toolsScript());
    test::run(client->connect());
    ASSERT_TRUE(client->isConnected());

    const QList<Json> init = received(QStringLiteral("initialize"));
    ASSERT_EQ(init.size(), 1);
    EXPECT_EQ(init[0]["params"]["clientInfo"], (Json{{"name", "zorvpilot"}, {"version", "1.0.0"}}));
    EXPECT_TRUE(init[0]["params"].contains("protocolVersion"));
    // A notification has no reply, so connect() may finish before the server has recorded it. That
    // is why this is polled while the initialize request above is checked directly.
    EXPECT_TRUE(test::waitUntil([&] { return received(QStringLiteral("notifications/initialized")).size() == 1; }));

    // Only the first page: the server's "nextCursor" is not followed.
    const QList<McpToolDefinition> tools = test::run(client->listTools());
    ASSERT_EQ(tools.size(), 8);
    EXPECT_EQ(tools[0].name, QStringLiteral("echo"));
    EXPECT_EQ(tools[0].description, QStringLiteral("Echoes"));
    EXPECT_EQ(tools[0].inputSchema["properties"]["q"]["type"], "string");
    // "mixed" has no description in the script; the client lists it with an empty one instead of
    // dropping the tool.
    EXPECT_EQ(tools[1].description, QString());
    EXPECT_EQ(received(QStringLiteral("tools/list")).size(), 1);
    EXPECT_FALSE(received(QStringLiteral("tools/list"))[0]["params"].contains("cursor"));

    const McpToolCallResult mixed = test::run(client->callTool(QStringLiteral("mixed"), Json::object()));
    // Entries are joined by line breaks: text as it is, image and resource as a bracketed note.
    // The audio entry leaves no trace, not even an empty line, and the whitespace after the last
    // text is gone.
    EXPECT_EQ(mixed.text, QStringLiteral("done\n[Image: image/png]\n[Resource: file:///笔记/a.txt]\n尾"));
    EXPECT_FALSE(mixed.isError);

    const Json arguments{{"q", "漢字 😀"}, {"n", 3}};
    const McpToolCallResult echoed = test::run(client->callTool(QStringLiteral("echo"), arguments));
    // Compared as parsed JSON, so the check is about the values surviving the round trip,
    // including characters outside ASCII, and not about how the text is laid out.
    EXPECT_EQ(parseOutsideJson(echoed.text), arguments);

    // A result the server flags as an error is an answer.
    const McpToolCallResult flagged = test::run(client->callTool(QStringLiteral("flagged"), Json::object()));
    EXPECT_TRUE(flagged.isError);
    EXPECT_EQ(flagged.text, QStringLiteral("bad input"));

    // An error reply fails the call at once: the tool ran once, not five times.
    test::LogCapture log;
    const QString error = exceptionText([&] { test::run(client->callTool(QStringLiteral("create_issue"), Json::object())); });
    EXPECT_EQ(error, QStringLiteral("issue tracker said no"));
    // Counted by tool name, because the server's list of tools/call messages also holds the calls
    // made earlier in this test.
    int createCalls = 0;
    for (const Json &call : received(QStringLiteral("tools/call")))
        createCalls += call["params"]["name"] == "create_issue" ? 1 : 0;
    EXPECT_EQ(createCalls, 1);
    EXPECT_FALSE(log.contains(QStringLiteral("调用失败")));
    // An error reply comes over a working connection, so it must not cost the client that
    // connection.
    EXPECT_TRUE(client->isConnected());
    test::run(client->disconnect());
}

// A lost connection, unlike an error reply, is retried. The path is: first attempt, three retries,
// reconnect, one last call. Retry delays are zero here, so no clock is needed.
TEST_P(McpClientTransports, TransportFailuresAreRetriedThenReconnectedOnce) {
    auto client = clientFor(toolsScript());
    test::run(client->connect());
    test::LogCapture log;
    // Four lost connections (defaults: four attempts), then the reconnect and one more call.
    const McpToolCallResult result = test::run(client->callTool(QStringLiteral("flaky"), Json::object()));
    EXPECT_EQ(result.text, QStringLiteral("finally"));
    int flakyCalls = 0;
    for (const Json &call : received(QStringLiteral("tools/call")))
        flakyCalls += call["params"]["name"] == "flaky" ? 1 : 0;
    // Four dropped calls plus the one after the reconnect make five.
    EXPECT_EQ(flakyCalls, 5);
    // After attempt 1 of 4 there are 3 retries left, and the configured delay of 0 gives a wait of
    // 0ms.
    EXPECT_TRUE(log.contains(QStringLiteral("callTool(flaky) 调用失败 (尝试 1/4)，3 次重试后重连，等待 0ms...")));
    EXPECT_TRUE(log.contains(QStringLiteral("callTool(flaky) 调用失败，所有重试已耗尽，尝试重连...")));
    EXPECT_TRUE(log.contains(QStringLiteral("重连成功，重新调用 callTool(flaky)")));

    // A tool that always loses the connection: the caller gets the last attempt's error.
    const QString error = exceptionText([&] { test::run(client->callTool(QStringLiteral("broken"), Json::object())); });
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("重连后调用 callTool(broken) 仍失败")));
    int brokenCalls = 0;
    for (const Json &call : received(QStringLiteral("tools/call")))
        brokenCalls += call["params"]["name"] == "broken" ? 1 : 0;
    // Again five: the call after the reconnect gets no round of retries of its own, otherwise a
    // tool that keeps failing would be called more often.
    EXPECT_EQ(brokenCalls, 5);
    test::run(client->disconnect());
}

// The label becomes the last part of the test name, so it has to be unique in this list and
// consist of letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(All, McpClientTransports,
                         ::testing::Values(TransportCase{"stdio", "stdio", false}, TransportCase{"http", "http", false},
                                           TransportCase{"httpEventStream", "http", true},
                                           TransportCase{"sse", "sse", true}),
                         [](const auto &info) { return std::string(info.param.label); });

// A mistake in the configuration cannot be cured by trying again, so it has to surface at once,
// before the retry loop and without traffic.
TEST_F(McpClientTest, ConfigurationErrorsMakeNoAttempt) {
    FakeMcpHttpServer http(toolsScript());
    struct Case {
        QString type;
        std::optional<QString> command;
        std::optional<QString> url;
        QString error;
    };
    // Type names are matched by case, so "HTTP" is refused although "http" is valid. A missing
    // command or URL and an empty one give the same message, and a URL does not make up for a
    // missing command.
    const QList<Case> cases = {
        {QStringLiteral("websocket"), std::nullopt, http.url(), QStringLiteral("不支持的传输类型: websocket，支持的类型: stdio, sse, http")},
        {QStringLiteral("HTTP"), std::nullopt, http.url(), QStringLiteral("不支持的传输类型: HTTP，支持的类型: stdio, sse, http")},
        {QStringLiteral("stdio"), QString(), std::nullopt, QStringLiteral("stdio 传输类型需要配置 command")},
        {QStringLiteral("stdio"), std::nullopt, http.url(), QStringLiteral("stdio 传输类型需要配置 command")},
        {QStringLiteral("sse"), std::nullopt, QString(), QStringLiteral("SSE 传输类型需要配置 url")},
        {QStringLiteral("http"), std::nullopt, std::nullopt, QStringLiteral("HTTP 传输类型需要配置 url")},
    };
    for (const Case &c : cases) {
        McpServerConfig config;
        config.name = QStringLiteral("bad");
        config.transportType = c.type;
        config.command = c.command;
        config.url = c.url;
        auto client = std::make_shared<McpClientImpl>(config);
        test::LogCapture log;
        EXPECT_EQ(exceptionText([&] { test::run(client->connect()); }), c.error) << c.type.toStdString();
        // This line is logged for a failed connection attempt; its absence shows that none was
        // made.
        EXPECT_FALSE(log.contains(QStringLiteral("连接失败"))) << c.type.toStdString();
        // Listing on a client that never connected reports the same configuration error, not
        // merely that there is no connection.
        EXPECT_EQ(exceptionText([&] { test::run(client->listTools()); }), c.error);
    }
    // A header whose value would start another header is refused, its value unsaid.
    McpServerConfig injected = McpServerConfig::http(QStringLiteral("h"), http.url(),
                                                     McpTextMap{{QStringLiteral("X-Key"), QStringLiteral("k1\r\nX-Evil: 1")}});
    auto client = std::make_shared<McpClientImpl>(injected);
    EXPECT_EQ(exceptionText([&] { test::run(client->connect()); }), QStringLiteral("MCP 请求头无效: X-Key"));
    // Checked at the end so that it covers the cases above that carry this server's URL as well as
    // the refused header.
    EXPECT_TRUE(http.requests().isEmpty());
}

// Steps a fake clock to the edge of each wait, so that both too early and too late a retry would
// show without the test sleeping for seconds.
TEST_F(McpClientTest, ConnectionRetriesWaitAsConfiguredOnTheClock) {
    struct Case {
        std::int64_t retries;
        std::int64_t delay;
        bool exponential;
        QList<std::int64_t> waits;
    };
    // With exponential backoff the delay doubles: 1000, 2000, 4000. Without it, 500 stays 500.
    // With zero retries there is one attempt and no wait.
    const QList<Case> cases = {
        {3, 1000, true, {1000, 2000, 4000}},
        {3, 500, false, {500, 500, 500}},
        {0, 1000, true, {}},
    };
    for (const Case &c : cases) {
        auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::fromMicrosecondsSinceEpoch(0));
        McpServerConfig config = withRetries(
            McpServerConfig::stdio(QStringLiteral("gone"), QStringLiteral("/nonexistent/mcp-server-无")), c.retries,
            c.delay, c.exponential);
        // Without this the client would stop at the approval check and never reach the failing
        // process start that the retries are about.
        McpCommandApproval::instance().approve(config);
        auto client = std::make_shared<McpClientImpl>(config, clock);
        test::LogCapture log;
        auto connecting = startTask(client->connect());
        for (int k = 0; k < c.waits.size(); ++k) {
            const QString wait = QStringLiteral("连接重试 %1/%2，等待 %3ms...").arg(k + 1).arg(c.retries).arg(c.waits[k]);
            // The clock may move only after the wait has been announced. Advanced earlier, the
            // time would pass before the retry began to wait for it, and the loop would hang.
            ASSERT_TRUE(test::waitUntil([&] { return log.contains(wait); })) << wait.toStdString();
            // Nothing happens a millisecond before the wait is over.
            clock->advance(std::chrono::milliseconds(c.waits[k] - 1));
            // Lets the event loop run, so that a retry that came due too early would have the
            // chance to log its failure before the count below.
            test::pump();
            EXPECT_EQ(log.lines().filter(QStringLiteral("连接失败 (尝试")).size(), k + 1);
            clock->advance(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(test::waitUntil([&] { return connecting->done; }));
        EXPECT_TRUE(connecting->errorText().startsWith(QStringLiteral("MCP 服务器进程启动失败: /nonexistent/mcp-server-无")));
        // The first attempt is not a retry: three retries make four failures, zero retries make
        // one.
        EXPECT_EQ(log.lines().filter(QStringLiteral("连接失败 (尝试")).size(), c.retries + 1);
        // QString::arg replaces both places of %1, so the last line reads 3/3 for three retries
        // and 0/0 for none.
        EXPECT_TRUE(log.contains(QStringLiteral("连接失败 (尝试 %1/%1): ").arg(c.retries)));
    }
}

// Silence from the server counts as a transport failure, so it goes through the reconnect path.
// With zero retries that means one call, a reconnect and one more call, each with its own 30
// seconds.
TEST_F(McpClientTest, ARequestWithoutAnswerTimesOutAsATransportFailure) {
    FakeMcpStdio server(toolsScript());
    auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::fromMicrosecondsSinceEpoch(0));
    auto client = approvedStdio(server, 0, 0, clock);
    client->setRequestTimeout(std::chrono::seconds(30));
    test::run(client->connect());
    auto calling = startTask(client->callTool(QStringLiteral("stall"), Json::object()));
    // The clock moves only once the server has the request; otherwise the time could pass before
    // the timeout had started to count.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests(QStringLiteral("tools/call")).size() == 1; }));
    // 29999 ms is one short of the limit and must leave the call pending; the single millisecond
    // below completes the 30000.
    clock->advance(std::chrono::milliseconds(29999));
    test::pump();
    EXPECT_FALSE(calling->done);
    clock->advance(std::chrono::milliseconds(1));
    // Timed out, retried once after the reconnect, which stalls again.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests(QStringLiteral("tools/call")).size() == 2; }));
    clock->advance(std::chrono::seconds(30));
    ASSERT_TRUE(test::waitUntil([&] { return calling->done; }));
    // The error is that of the second call, which ran out at 60 s on the fake clock. The text
    // still names 30000ms, the limit for one request.
    EXPECT_EQ(calling->errorText(), QStringLiteral("MCP 请求超时: tools/call (30000ms)"));
    test::run(client->disconnect());
}

// Process id of the server's start number `which`, counted from 0 over its log, so 1 is the
// process begun by the first reconnect. Entries without "start" do not advance the count. Returns
// 0 if there was no such start.
int mcpStartedPid(const FakeMcpStdio &server, int which) {
    int seen = 0;
    for (const Json &entry : server.log())
        if (entry.contains("start") && seen++ == which)
            return entry["start"].get<int>();
    return 0;
}

// Reads the Linux process table. A missing entry means gone, and so does a zombie, which has ended
// but has not been collected by its parent.
bool mcpProcessGone(int pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The stat line has the form `42 (name) S ...`, and the name may itself hold spaces or
    // brackets. Searching for the last bracket finds the end of the name; the state letter follows
    // two characters on.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// Follows a client through its whole life: the server is killed, the client reconnects by itself,
// then disconnect() ends server, children and client for good.
TEST_F(McpClientTest, AClosedTransportStartsOneReconnectLoopAndDisconnectEndsEverything) {
    FakeMcpStdio server(toolsScript());
    auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::fromMicrosecondsSinceEpoch(0));
    auto client = approvedStdio(server, 3, 1000, clock);
    QStringList events;
    Subscription subscription =
        client->reconnectEvents().subscribe([&events](const McpReconnectEvent &e) { events.append(e.state); });
    test::run(client->connect());
    test::LogCapture log;

    ::kill(mcpStartedPid(server, 0), SIGKILL);
    // The automatic reconnect waits before its first attempt. The client therefore stays
    // disconnected, as checked below, until the clock is moved by 1000 ms.
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("自动重连 1/3，等待 1000ms...")); }));
    EXPECT_TRUE(log.contains(QStringLiteral("传输层断开，触发自动重连")));
    EXPECT_FALSE(client->isConnected());
    clock->advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(test::waitUntil([&] { return client->isConnected(); }));
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QStringList{QStringLiteral("reconnecting"), QStringLiteral("reconnected")}));
    // One broken connection must give one reconnect loop. A second loop would log this line again
    // and start another server, which the count of starts would also show.
    EXPECT_EQ(log.lines().filter(QStringLiteral("自动重连 1/3")).size(), 1);
    EXPECT_EQ(server.starts(), 2);
    EXPECT_EQ(test::run(client->callTool(QStringLiteral("echo"), Json{{"a", 1}})).text, QStringLiteral("{\"a\":1}"));

    // The server's children go with it: its process group is killed.
    test::run(client->callTool(QStringLiteral("spawn"), Json::object()));
    // Ends up with the last "spawned" entry of the log, which is the child of the process now
    // running.
    int grandchild = 0;
    for (const Json &entry : server.log())
        if (entry.contains("spawned"))
            grandchild = entry["spawned"].get<int>();
    ASSERT_GT(grandchild, 0);
    // The child has to be alive at this point, or its absence after disconnect() would prove
    // nothing.
    EXPECT_FALSE(mcpProcessGone(grandchild));
    // Start 0 was the killed process; 1 is the one the reconnect started.
    const int serverPid = mcpStartedPid(server, 1);
    test::run(client->disconnect());
    EXPECT_TRUE(test::waitUntil([&] { return mcpProcessGone(serverPid) && mcpProcessGone(grandchild); }));
    // Far more than the waits of three retries (1000 + 2000 + 4000 ms), so a reconnect still
    // pending after disconnect() would have come due and raised the number of starts.
    clock->advance(std::chrono::seconds(60));
    test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(server.starts(), 2);
    // The one line stems from the kill above. Closing the transport on purpose must not be taken
    // for a broken connection.
    EXPECT_EQ(log.lines().filter(QStringLiteral("传输层断开")).size(), 1);
    // disconnect() is final: neither an explicit reconnect nor a call that would otherwise connect
    // on demand may bring the server back.
    EXPECT_EQ(exceptionText([&] { test::run(client->reconnect()); }), QStringLiteral("MCP 客户端已释放"));
    EXPECT_EQ(exceptionText([&] { test::run(client->listTools()); }), QStringLiteral("MCP 客户端已释放"));
    EXPECT_EQ(server.starts(), 2);
}

// A smaller script for the tests on how a server ends: it can spawn a child, and on request it
// stays alive on SIGTERM.
Json stayingServerScript(bool ignoresTerm) {
    Json tools = Json::array();
    tools.push_back(Json{{"name", "spawn"}, {"spawn", true}});
    return Json{{"tools", tools}, {"ignoreTerm", ignoresTerm}};
}

// Process id of the first child the server reported, or 0 if it reported none.
int mcpSpawnedPid(const FakeMcpStdio &server) {
    for (const Json &entry : server.log())
        if (entry.contains("spawned"))
            return entry["spawned"].get<int>();
    return 0;
}

// Ends a process a failed case left behind.
struct ProcessLeftover {
    int pid = 0;
    ~ProcessLeftover() {
        // The pid must be positive, since kill() with 0 addresses the caller's whole process
        // group, here the test program itself. A process already gone is left alone.
        if (pid > 0 && !mcpProcessGone(pid))
            ::kill(pid, SIGKILL);
    }
};

struct ServerEndCase {
    const char *label;
    bool ignoresTerm; // only SIGKILL, 2 s after SIGTERM, ends it and its child
};

// Checks that disconnect() completes only after the server process has ended, for one that obeys
// SIGTERM and one that has to be killed.
TEST_F(McpClientTest, DisconnectReturnsOnceTheServerAndItsChildrenHaveEnded) {
    const ServerEndCase cases[] = {{"ends on SIGTERM", false}, {"stays on SIGTERM", true}};
    for (const ServerEndCase &c : cases) {
        SCOPED_TRACE(c.label);
        FakeMcpStdio server(stayingServerScript(c.ignoresTerm));
        auto client = approvedStdio(server, 0, 0);
        test::run(client->connect());
        test::run(client->callTool(QStringLiteral("spawn"), Json::object()));
        // Set up before the assertions: a failing ASSERT returns from the test, and the destructor
        // then still ends the child.
        ProcessLeftover grandchild{mcpSpawnedPid(server)};
        ASSERT_GT(grandchild.pid, 0);
        const int serverPid = mcpStartedPid(server, 0);
        ASSERT_FALSE(mcpProcessGone(serverPid));
        test::run(client->disconnect());
        // Reaped, not even left as a zombie, and the process object with it.
        EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(serverPid)));
        // The child belongs to the server, not to this program, so it is not collected here. It
        // may linger for a moment or remain as a zombie, hence the polling and the looser check.
        EXPECT_TRUE(test::waitUntil([&] { return mcpProcessGone(grandchild.pid); }));
    }
}

// Shared by the registration below and the test that starts the program, because the mode is found
// by this name.
constexpr const char *kDroppedAtTheEndChild = "mcp-client-dropped-at-the-end";

// A program that lets go of a connected stdio client (no disconnect) and ends at once, without
// its loop turning again: the server's arguments come in ZORV_TEST_MCP_ARGS.
const test::ChildMode droppedAtTheEndChild(kDroppedAtTheEndChild, [] {
    // The parent joins the arguments with line breaks, so no single argument may contain one.
    const QStringList args = qEnvironmentVariable("ZORV_TEST_MCP_ARGS").split(u'\n');
    McpServerConfig config = withRetries(McpServerConfig::stdio(QStringLiteral("fake"), FakeMcpStdio::program(), args), 0, 0);
    McpCommandApproval::instance().approve(config);
    auto client = std::make_shared<McpClientImpl>(config);
    try {
        test::run(client->connect());
        test::run(client->callTool(QStringLiteral("spawn"), Json::object()));
    } catch (...) {
        // A code other than 0 tells the parent test that the setup failed, so that it does not
        // mistake a server that never ran for one that ended properly.
        return 2;
    }
    // Drops the only reference held here, without disconnect(), and returns straight away. Running
    // the event loop in between would give the cleanup a chance that this case is meant to
    // withhold.
    client.reset();
    return 0;
});

TEST_F(McpClientTest, AServerOfAClientDroppedAsTheProgramEndsEndsWithTheProgram) {
    FakeMcpStdio server(stayingServerScript(true));
    QProcess child;
    // Puts standard error into the same stream, so that the message of a failed exit code shows
    // both.
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZORV_TEST_MCP_ARGS"), server.arguments().join(u'\n'));
    child.setProcessEnvironment(env);
    // Starts this same test binary again in the mode registered above, since the end of a whole
    // program cannot be observed from inside it.
    child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kDroppedAtTheEndChild)});
    ASSERT_TRUE(child.waitForFinished(60000));
    // Both guards come before the assertions, so a failed exit code still cleans up what the child
    // program left behind.
    ProcessLeftover grandchild{mcpSpawnedPid(server)};
    ProcessLeftover leader{mcpStartedPid(server, 0)};
    ASSERT_EQ(child.exitCode(), 0) << child.readAll().right(3000).toStdString();
    // Needed before the checks below: there is no /proc/0, so mcpProcessGone(0) is true and a
    // child that was never spawned would pass as ended.
    ASSERT_GT(grandchild.pid, 0);
    // Nothing of the server is left once the program has gone, not even what ignores SIGTERM.
    EXPECT_TRUE(test::waitUntil([&] { return mcpProcessGone(grandchild.pid); }, std::chrono::seconds(5)));
    EXPECT_TRUE(test::waitUntil([&] { return mcpProcessGone(leader.pid); }, std::chrono::seconds(5)));
}

// Uses one secret in an HTTP header and in a child's environment, and follows it to its
// destination in both cases while watching the log.
TEST_F(McpClientTest, HeadersGoWithEveryHttpRequestAndTheEnvironmentReachesTheChildUnlogged) {
    const QString token = QStringLiteral("Bearer sk-秘密-7f3a");
    FakeMcpHttpServer http(toolsScript());
    McpServerConfig httpConfig = McpServerConfig::http(
        QStringLiteral("h"), http.url(), McpTextMap{{QStringLiteral("Authorization"), token}, {QStringLiteral("X-Team"), QStringLiteral("团队")}});
    // Opened before the first client is made, so that the check at the end covers the HTTP and the
    // stdio part alike.
    test::LogCapture log;
    auto httpClient = std::make_shared<McpClientImpl>(httpConfig);
    test::run(httpClient->connect());
    test::run(httpClient->listTools());
    test::run(httpClient->callTool(QStringLiteral("echo"), Json::object()));
    // The handshake sends initialize and its notification; the list and the call bring the total
    // to four.
    ASSERT_GE(http.requests().size(), 4);
    for (const auto &request : http.requests()) {
        EXPECT_EQ(QString::fromUtf8(request.header("authorization")), token);
        EXPECT_EQ(QString::fromUtf8(request.header("x-team")), QStringLiteral("团队"));
    }
    // Every request after the handshake names the session.
    for (qsizetype i = 1; i < http.requests().size(); ++i)
        EXPECT_EQ(http.requests()[i].header("mcp-session-id"), http.sessions().value(0).toLatin1());
    test::run(httpClient->disconnect());

    // The server ends the session: the client connects again by itself.
    FakeMcpHttpServer second(toolsScript());
    auto again = std::make_shared<McpClientImpl>(withRetries(httpServer(second), 3, 0));
    test::run(again->connect());
    second.endSessions();
    // The old session is no longer valid, yet the call succeeds: the client opens a second
    // session, counted below, and repeats the request there.
    EXPECT_EQ(test::run(again->listTools()).size(), 8);
    EXPECT_EQ(second.sessions().size(), 2);
    test::run(again->disconnect());

    FakeMcpStdio stdio(toolsScript());
    McpServerConfig stdioConfig = stdioServer(stdio);
    // Set before the approval, because the environment is part of what is approved.
    stdioConfig.env = McpTextMap{{QStringLiteral("MCP_TOKEN"), token}};
    McpCommandApproval::instance().approve(stdioConfig);
    auto stdioClient = std::make_shared<McpClientImpl>(stdioConfig);
    test::run(stdioClient->connect());
    const Json start = stdio.log().value(0);
    EXPECT_EQ(QString::fromStdString(start["env"]["MCP_TOKEN"].get<std::string>()), token);
    // Added to the program's own environment, not in place of it.
    EXPECT_EQ(start["env"]["HOME"], qEnvironmentVariable("HOME").toStdString());
    // The server leads a process group apart from the test's. Killing the group on disconnect
    // would otherwise hit the test program too.
    EXPECT_NE(start["pgid"], Json(int(::getpgrp())));
    test::run(stdioClient->disconnect());
    EXPECT_FALSE(log.contains(QStringLiteral("sk-秘密")));
}

// Covers the three answers to an unapproved command: nobody to ask, a no and a yes. The number of
// server starts shows whether anything ran.
TEST_F(McpClientTest, AStdioCommandRunsOnlyOnceApprovedOnThisDevice) {
    FakeMcpStdio server(toolsScript());
    const McpServerConfig config = withRetries(stdioServer(server), 3, 0);
    const QString refusal = QStringLiteral("MCP 服务器命令未在本机确认: ") + FakeMcpStdio::program();

    // No asker: refused at once, nothing started, nothing retried.
    auto client = std::make_shared<McpClientImpl>(config);
    EXPECT_EQ(exceptionText([&] { test::run(client->connect()); }), refusal);
    EXPECT_EQ(server.starts(), 0);

    // The local user is asked once, even by two connections at the same time; a no stands.
    int asked = 0;
    bool answer = false;
    // Both variables are captured by reference, so changing `answer` later changes what the next
    // question gets.
    McpCommandApproval::instance().setAsker([&](McpServerConfig) -> QCoro::Task<bool> {
        ++asked;
        co_return answer;
    });
    auto a = std::make_shared<McpClientImpl>(config);
    auto b = std::make_shared<McpClientImpl>(config);
    auto first = startTask(a->connect());
    auto second = startTask(b->connect());
    ASSERT_TRUE(test::waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(first->errorText(), refusal);
    EXPECT_EQ(second->errorText(), refusal);
    // A later operation on the refused client meets the stored no; the count below shows that the
    // user was not asked again.
    EXPECT_EQ(exceptionText([&] { test::run(a->listTools()); }), refusal);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(server.starts(), 0);

    // Another command line is another question; a yes starts the server.
    McpServerConfig changed = config;
    changed.args->append(QStringLiteral("--extra"));
    answer = true;
    auto c = std::make_shared<McpClientImpl>(changed);
    test::run(c->connect());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(server.starts(), 1);
    EXPECT_TRUE(McpCommandApproval::instance().isApproved(changed));
    // The yes was given to the command with "--extra" and does not carry over to the one refused
    // before.
    EXPECT_FALSE(McpCommandApproval::instance().isApproved(config));
    // The environment is part of the command line.
    McpServerConfig withEnv = changed;
    withEnv.env = McpTextMap{{QStringLiteral("LD_PRELOAD"), QStringLiteral("/tmp/evil.so")}};
    // Fingerprints tell approved commands apart. If the environment were left out, a yes could be
    // reused with variables that change what the program loads.
    EXPECT_NE(McpCommandApproval::fingerprint(withEnv), McpCommandApproval::fingerprint(changed));
    test::run(c->disconnect());
}

TEST_F(McpClientTest, CallRetriesWaitOneTwoAndFourSecondsOnTheClock) {
    // Over HTTP a dropped connection fails the call without closing the transport, so
    // only the call's own retries wait here.
    FakeMcpHttpServer http(toolsScript());
    auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::fromMicrosecondsSinceEpoch(0));
    // No retry settings are given, so this runs on the defaults: three retries, starting at 1000
    // ms and doubling.
    auto client = std::make_shared<McpClientImpl>(httpServer(http), clock);
    test::run(client->connect());
    auto flakyCalls = [&] {
        int n = 0;
        for (const Json &call : http.messages(QStringLiteral("tools/call")))
            n += call["params"]["name"] == "flaky" ? 1 : 0;
        return n;
    };
    test::LogCapture log;
    auto calling = startTask(client->callTool(QStringLiteral("flaky"), Json::object()));
    const QList<std::int64_t> waits = {1000, 2000, 4000};
    for (int k = 0; k < waits.size(); ++k) {
        // For k = 0 this reads 1/4, 3 retries left, 1000ms; for k = 2 it reads 3/4, 1 left,
        // 4000ms.
        const QString line = QStringLiteral("callTool(flaky) 调用失败 (尝试 %1/4)，%2 次重试后重连，等待 %3ms...")
                                 .arg(k + 1)
                                 .arg(3 - k)
                                 .arg(waits[k]);
        ASSERT_TRUE(test::waitUntil([&] { return log.contains(line); })) << line.toStdString();
        // Stops one millisecond short and checks that no further call went out, then completes the
        // wait.
        clock->advance(std::chrono::milliseconds(waits[k] - 1));
        test::pump();
        EXPECT_EQ(flakyCalls(), k + 1);
        clock->advance(std::chrono::milliseconds(1));
    }
    // The clock is not moved again: after the fourth failure the reconnect and the fifth call
    // follow without a wait.
    ASSERT_TRUE(test::waitUntil([&] { return calling->done; }));
    EXPECT_EQ(calling->value->text, QStringLiteral("finally"));
    EXPECT_EQ(flakyCalls(), 5);
    EXPECT_TRUE(log.contains(QStringLiteral("重连成功，重新调用 callTool(flaky)")));
    test::run(client->disconnect());
}

} // namespace
