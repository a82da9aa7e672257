// The MCP endpoint's HTTP side on 127.0.0.1: access check, routing, host and origin
// checks, the transport's methods and headers, and the JSON-RPC answers.
#include "features/mcp/service/mcp_http_server.h"
#include "features/mcp/service/mcp_server.h"
#include "testsupport/mcp_test_client.h"
#include "testsupport/test_support.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace zorv {
namespace {

using test::McpHttpReply;
using test::McpOpenConnection;
using test::McpTestClient;

// Holds letters outside ASCII, so the tests cover the comparison of the header's bytes with the
// key's UTF-8 form, and is distinctive enough to search the captured log for.
const QString kEndpointKey = QStringLiteral("sentinel-Këy-密钥-7f3a");

std::shared_ptr<McpServer> mcpEchoServer() {
    auto mcp = std::make_shared<McpServer>(QStringLiteral("zorvline"), QStringLiteral("1.0.0"));
    // Registration order matters to the tests: tools/list is expected to give echo before fails.
    // echo declares one required property and three optional ones of other types, which the
    // argument checks in ToolErrors draw on.
    mcp->registerTool({QStringLiteral("echo"), QStringLiteral("回显"),
                       mcpInputSchema({{QStringLiteral("text"), QStringLiteral("string"), QStringLiteral("内容"), true},
                                       {QStringLiteral("times"), QStringLiteral("number"), QStringLiteral("次数")},
                                       {QStringLiteral("tags"), QStringLiteral("array"), QStringLiteral("标签")},
                                       {QStringLiteral("loud"), QStringLiteral("boolean"), QStringLiteral("大声")}}),
                       [](Json args) -> QCoro::Task<McpCallResult> {
                           // Answers from a later turn of the event loop, as real tools do.
                           QTimer timer;
                           // A single-shot timer of 0 ms suspends the call until the event loop
                           // comes round, so the endpoint has to cope with an answer that is not
                           // ready when the tool's call returns. The timer lives in the coroutine
                           // frame and so outlasts the wait.
                           timer.setSingleShot(true);
                           timer.start(0);
                           co_await qCoro(&timer, &QTimer::timeout);
                           // Reads text without a check of its own: a missing text, or one that is
                           // no string, is refused with -32602 by the check against the schema.
                           co_return McpCallResult::text(args["text"].get<QString>());
                       }});
    mcp->registerTool({QStringLiteral("fails"), QStringLiteral("总是失败"), mcpInputSchema({}),
                       [](Json) -> QCoro::Task<McpCallResult> {
                           // The co_return after the throw is never reached but makes the lambda a
                           // coroutine. Without it this would be a plain function and the
                           // exception would leave at the call itself, not through the returned
                           // task.
                           throw std::runtime_error("磁盘已满 💥");
                           co_return McpCallResult{};
                       }});
    return mcp;
}

// Starts an endpoint on port 0, so the system picks a free one; client() asks http for the real
// number, which is known once listen() has run. mcp is declared before http because http's
// initialiser uses it, and members are initialised in order of declaration.
struct McpEndpointFixture {
    explicit McpEndpointFixture(std::optional<QString> key, QString host = QStringLiteral("127.0.0.1"))
        : mcp(mcpEchoServer()), http(std::make_unique<McpHttpServer>(mcp, MCPConfig{host, 0, std::move(key)})) {
        http->listen();
    }
    McpTestClient client() const { return McpTestClient(http->port()); }
    std::shared_ptr<McpServer> mcp;
    std::unique_ptr<McpHttpServer> http;
};

Json mcpPing() { return Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}}; }

TEST(McpHttpAccess, KeyIsCheckedBeforeRoutingOnEveryPath) {
    McpEndpointFixture e(kEndpointKey);
    const QByteArray right = "Bearer " + kEndpointKey.toUtf8();
    struct Case {
        const char *name;
        QByteArray authorization;
        QByteArray path;
        int status;
    } cases[] = {
        {"no header", "", "/mcp", 401},
        {"right key", right, "/mcp", 200},
        {"lower-case scheme", "bearer " + kEndpointKey.toUtf8(), "/mcp", 401},
        {"two blanks", "Bearer  " + kEndpointKey.toUtf8(), "/mcp", 401},
        {"key without scheme", kEndpointKey.toUtf8(), "/mcp", 401},
        {"key prefix", right.left(right.size() - 1), "/mcp", 401},
        {"key and more", right + "x", "/mcp", 401},
        {"wrong key, other path", "Bearer nope", "/other", 401},
        {"right key, other path", right, "/other", 404},
        {"right key, query", right, "/mcp?x=1", 200},
        {"right key, trailing slash", right, "/mcp/", 404},
    };
    test::LogCapture log;
    // The two rows for /other show the order of the checks: a wrong key gives 401 there and the
    // right one 404, so a caller without the key learns nothing about which paths exist. Several
    // other rows differ from the right header by the scheme's case, one more blank, a missing
    // scheme or one byte at the end.
    for (const Case &c : cases) {
        McpTestClient client = e.client();
        client.authorization = c.authorization;
        const McpHttpReply reply = client.post(mcpPing(), c.path);
        EXPECT_EQ(reply.status, c.status) << c.name;
        if (c.status != 200)
            EXPECT_TRUE(reply.body.isEmpty()) << c.name;
        else
            EXPECT_EQ(reply.json()["result"], Json::object()) << c.name;
    }
    // The capture is open for the whole table, so this covers accepted and refused requests alike:
    // the key must not reach the log.
    EXPECT_FALSE(log.contains(kEndpointKey));
}

TEST(McpHttpAccess, AnEmptyOrAbsentKeyServesWithoutHeader) {
    // No value and a null string are two states of the optional, and both mean that no key is set.
    // A test of has_value() alone would take the second for a key and refuse everyone. Routing
    // stays strict either way, as the trailing slash shows.
    for (const std::optional<QString> &key : {std::optional<QString>(), std::optional<QString>(QString())}) {
        McpEndpointFixture e(key);
        EXPECT_EQ(e.client().post(mcpPing()).status, 200);
        EXPECT_EQ(e.client().post(mcpPing(), "/mcp/").status, 404);
    }
}

TEST(McpHttpAccess, KeyComparisonTable) {
    struct Case {
        QByteArray header;
        QString key;
        bool match;
    } cases[] = {
        {"Bearer k", QStringLiteral("k"), true},
        {"Bearer 密钥", QStringLiteral("密钥"), true},
        {"Bearer ", QStringLiteral("k"), false},
        {"", QStringLiteral("k"), false},
        {"Bearer kk", QStringLiteral("k"), false},
        {"Bearer K", QStringLiteral("k"), false},
    };
    // authorizationMatches() works on the raw header bytes and needs no running server. The match
    // is on the whole value and case counts: kk and K both fail against k, and so does a header
    // with nothing after the scheme.
    for (const Case &c : cases)
        EXPECT_EQ(McpHttpServer::authorizationMatches(c.header, c.key), c.match) << c.header.toStdString();
}

TEST(McpHttpTransport, HostAndOriginMustNameThisMachine) {
    McpEndpointFixture e(std::nullopt, QStringLiteral("127.0.0.1"));
    struct Case {
        QByteArray host;
        QByteArray origin; // empty: none
        int status;
    } cases[] = {
        {"127.0.0.1", "", 200},
        {"localhost:9898", "", 200},
        {"LOCALHOST", "", 200},
        {"[::1]:9898", "", 200},
        {"evil.example", "", 403},
        {"127.0.0.1.evil.example", "", 403},
        {"localhost", "http://localhost:3000", 200},
        {"localhost", "http://[::1]:3000", 200},
        {"localhost", "http://evil.example", 403},
        {"localhost", "null", 403},
    };
    // The name is compared whole, after the port is set aside and with case ignored: a longer name
    // that merely begins with the loopback address gives 403. An Origin is checked as well when it
    // is sent, and "null", which browsers send for pages without an origin of their own, is
    // refused although the Host is fine.
    for (const Case &c : cases) {
        McpTestClient client = e.client();
        client.hostHeader = c.host;
        if (!c.origin.isEmpty())
            client.extraHeaders.append({"Origin", c.origin});
        const McpHttpReply reply = client.post(mcpPing());
        EXPECT_EQ(reply.status, c.status) << c.host.toStdString() << " " << c.origin.toStdString();
        if (c.status == 403) {
            EXPECT_EQ(reply.body, "Forbidden: blocked by DNS rebinding protection");
        }
    }
}

// The default host "localhost" bound 127.0.0.1 only: a client that resolves it to ::1 first
// was refused. Both addresses serve, with the same checks.
TEST(McpHttpTransport, LocalhostIsServedOnBothLoopbackAddresses) {
    // The fixture asks for port 0, yet one port number has to serve both addresses: port() is read
    // once and used for every row of the table.
    McpEndpointFixture e(kEndpointKey, QStringLiteral("localhost"));
    const QByteArray port = QByteArray::number(e.http->port());
    const QByteArray right = "Bearer " + kEndpointKey.toUtf8();
    struct Case {
        QHostAddress::SpecialAddress address;
        QByteArray host;
        QByteArray authorization;
        int status;
    } cases[] = {
        {QHostAddress::LocalHost, "127.0.0.1:" + port, right, 200},
        {QHostAddress::LocalHostIPv6, "[::1]:" + port, right, 200},
        {QHostAddress::LocalHostIPv6, "localhost:" + port, right, 200},
        {QHostAddress::LocalHostIPv6, "[::1]:" + port, "Bearer wrong", 401},
        {QHostAddress::LocalHostIPv6, "evil.example:" + port, right, 403},
    };
    for (const Case &c : cases) {
        McpTestClient client = e.client();
        client.address = QHostAddress(c.address);
        client.hostHeader = c.host;
        client.authorization = c.authorization;
        const McpHttpReply reply = client.post(mcpPing());
        EXPECT_EQ(reply.status, c.status) << c.host.toStdString() << " " << c.authorization.toStdString();
        if (c.status == 200) {
            EXPECT_EQ(reply.json()["id"], 1) << c.host.toStdString();
        }
    }
    // Closed, neither address answers.
    e.http->close();
    for (const auto address : {QHostAddress::LocalHost, QHostAddress::LocalHostIPv6}) {
        // port was copied as text before close(), so the client still knows where to connect.
        // Status 0 is what the client gives when no HTTP answer came.
        McpTestClient client(quint16(port.toInt()));
        client.address = QHostAddress(address);
        EXPECT_EQ(client.post(mcpPing()).status, 0);
    }

    // ::1 taken (as on a machine without IPv6, it cannot be bound): 127.0.0.1 still serves.
    // A port free on ::1 may be another program's on 127.0.0.1; such a port is passed over.
    auto mcp = mcpEchoServer();
    std::unique_ptr<QTcpServer> taken;
    std::unique_ptr<McpHttpServer> http;
    test::LogCapture log;
    for (int attempt = 0; attempt < 20 && !http; ++attempt) {
        taken = std::make_unique<QTcpServer>();
        ASSERT_TRUE(taken->listen(QHostAddress(QHostAddress::LocalHostIPv6), 0));
        auto server = std::make_unique<McpHttpServer>(mcp, MCPConfig{QStringLiteral("localhost"), int(taken->serverPort()), std::nullopt});
        try {
            server->listen();
            http = std::move(server);
        } catch (const std::runtime_error &error) {
            ASSERT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("already in use"))) << error.what();
        }
    }
    ASSERT_TRUE(http) << "no port was free on 127.0.0.1 in 20 tries";
    EXPECT_EQ(http->port(), taken->serverPort());
    EXPECT_TRUE(log.contains(QStringLiteral("MCP服务器未能监听 [::1]:") + QString::number(taken->serverPort())));
    McpTestClient client(http->port());
    EXPECT_EQ(client.post(mcpPing()).status, 200);
}

// The official TypeScript SDK's client (an npm test peer) over both loopback addresses.
TEST(McpHttpTransport, TheSdkClientWorksOverBothLoopbackAddresses) {
    const QString npm = QDir(QStringLiteral(ZORV_TEST_DATA_DIR "/../../../.deps/npm")).absolutePath();
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() ||
        !QFileInfo::exists(npm + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json")))
        GTEST_SKIP() << "needs node and the npm test peers (scripts/setup.sh)";
    // HTTP clients send header values as Latin-1 only.
    const QString key = QStringLiteral("sdk-peer-key-4c1d");
    McpEndpointFixture e(key, QStringLiteral("localhost"));
    // With -e, process.argv holds the node path and then the arguments, with no script path
    // between, so slice(1) starts at the key and the rest are the URLs. For each URL the script
    // makes a new client, lists the tools, calls echo and prints one line, which the test compares
    // as a whole.
    const QString script = QStringLiteral(R"(
import {Client} from '@modelcontextprotocol/sdk/client/index.js';
import {StreamableHTTPClientTransport} from '@modelcontextprotocol/sdk/client/streamableHttp.js';
const [key, ...urls] = process.argv.slice(1);
for (const url of urls) {
  const client = new Client({name: 'sdk-peer', version: '1.0.0'});
  await client.connect(new StreamableHTTPClientTransport(new URL(url),
      {requestInit: {headers: {Authorization: 'Bearer ' + key}}}));
  const tools = (await client.listTools()).tools.map(t => t.name).join(',');
  const echo = await client.callTool({name: 'echo', arguments: {text: '你好 🙂'}});
  console.log(url + ' ' + client.getServerVersion().name + ' ' + tools + ' ' + echo.content[0].text);
  await client.close();
}
)");
    const QString port = QString::number(e.http->port());
    const QStringList urls{QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("/mcp"),
                           QStringLiteral("http://[::1]:") + port + QStringLiteral("/mcp")};
    QProcess node;
    // Bare imports in a script given with -e are resolved from the working directory, so node must
    // start where node_modules is.
    node.setWorkingDirectory(npm);
    node.start(QStringLiteral("node"), QStringList{QStringLiteral("--input-type=module"), QStringLiteral("-e"), script,
                                                   key} + urls);
    // The endpoint answers from this event loop: wait for the process without blocking it.
    ASSERT_TRUE(test::waitUntil([&] { return node.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    const QString out = QString::fromUtf8(node.readAllStandardOutput());
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    QStringList expected;
    for (const QString &url : urls)
        expected << url + QStringLiteral(" zorvline echo,fails 你好 🙂");
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts), expected);
}

TEST(McpHttpTransport, TheConfiguredHostIsAcceptedBesidesLoopbackNames) {
    // The listener binds 127.0.0.1 here; only the header check is under test.
    auto mcp = mcpEchoServer();
    McpHttpServer http(mcp, MCPConfig{QStringLiteral("192.168.7.20"), 0, kEndpointKey});
    EXPECT_TRUE(http.hostAllowed("192.168.7.20:9898"));
    EXPECT_TRUE(http.originAllowed("http://192.168.7.20:9898"));
    EXPECT_TRUE(http.hostAllowed("localhost"));
    // Matching is exact: an address one off in its last number is refused, and so is an empty
    // Host.
    EXPECT_FALSE(http.hostAllowed("192.168.7.21"));
    EXPECT_FALSE(http.hostAllowed(""));
}

TEST(McpHttpTransport, MethodsAndHeaders) {
    McpEndpointFixture e(std::nullopt);
    McpTestClient client = e.client();
    EXPECT_EQ(client.send("DELETE", "/mcp").status, 200);
    const McpHttpReply put = client.send("PUT", "/mcp", "{}");
    EXPECT_EQ(put.status, 405);
    // HTTP requires a 405 answer to list the methods that are allowed.
    EXPECT_EQ(put.header("Allow"), "GET, POST, DELETE");
    EXPECT_EQ(client.send("PATCH", "/mcp").status, 405);
    const McpHttpReply stream = client.send("GET", "/mcp", {}, true);
    EXPECT_EQ(stream.status, 200);
    EXPECT_EQ(stream.header("Content-Type"), "text/event-stream");

    struct Case {
        QByteArray version;
        int status;
    } versions[] = {{"2025-11-25", 200}, {"2025-06-18", 200}, {"2025-03-26", 200}, {"2024-11-05", 200},
                    {"2024-10-07", 200}, {"1999-01-01", 400}, {"2025-06-18x", 400}};
    // The accepted versions form a fixed list and others give 400. The last row adds one letter to
    // a valid version, which a check of the beginning alone would let through.
    for (const Case &c : versions) {
        McpTestClient v = e.client();
        v.extraHeaders.append({"MCP-Protocol-Version", c.version});
        const McpHttpReply reply = v.post(mcpPing());
        EXPECT_EQ(reply.status, c.status) << c.version.toStdString();
        if (c.status == 400) {
            EXPECT_EQ(reply.json()["error"]["message"], "Invalid MCP-Protocol-Version header");
        }
    }

    const McpHttpReply ok = client.post(mcpPing());
    EXPECT_EQ(ok.header("Content-Type"), "text/event-stream");
    // Even a single answer comes as an event stream: one event named message whose data line holds
    // the JSON.
    EXPECT_TRUE(ok.body.startsWith("event: message\ndata: "));
    EXPECT_EQ(client.send("POST", "/mcp", "{not json").json()["error"]["code"], -32700);
    const McpHttpReply note =
        client.post(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    // A message without an id is a notification and gets no JSON-RPC answer, hence 202 with an
    // empty body.
    EXPECT_EQ(note.status, 202);
    EXPECT_TRUE(note.body.isEmpty());
}

TEST(McpJsonRpc, InitializeListAndCall) {
    McpEndpointFixture e(std::nullopt);
    McpTestClient client = e.client();
    const Json init = client.initialize();
    EXPECT_EQ(init["result"]["serverInfo"], (Json{{"name", "zorvline"}, {"version", "1.0.0"}}));
    EXPECT_EQ(init["result"]["protocolVersion"], "2025-06-18");
    EXPECT_TRUE(init["result"]["capabilities"].contains("tools"));
    EXPECT_EQ(client.request("ping")["result"], Json::object());
    EXPECT_EQ(client.request("no/such")["error"]["code"], -32601);

    const Json tools = client.request("tools/list")["result"]["tools"];
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0]["name"], "echo");
    EXPECT_EQ(tools[1]["name"], "fails");
    const Json schema = tools[0]["inputSchema"];
    EXPECT_EQ(schema["required"], (Json{"text"}));
    // The properties must come out in the order they were declared. Sorted by name they would be
    // loud, tags, text, times, so this fails if a sorting JSON type gets in between.
    std::vector<std::string> order;
    for (auto it = schema["properties"].begin(); it != schema["properties"].end(); ++it)
        order.push_back(it.key());
    EXPECT_EQ(order, (std::vector<std::string>{"text", "times", "tags", "loud"}));
    EXPECT_EQ(schema["properties"]["tags"]["items"], (Json{{"type", "string"}}));
    EXPECT_EQ(schema["properties"]["text"]["description"], "内容");
    // With nothing required the key is left out altogether rather than given as an empty array.
    EXPECT_FALSE(tools[1]["inputSchema"].contains("required"));

    const Json echoed = client.callTool("echo", Json{{"text", "你好 🌏"}})["result"];
    EXPECT_EQ(echoed, (Json{{"content", Json::array({Json{{"type", "text"}, {"text", "你好 🌏"}}})}, {"isError", false}}));
}

TEST(McpJsonRpc, ToolErrors) {
    McpEndpointFixture e(std::nullopt);
    McpTestClient client = e.client();
    struct Case {
        const char *tool;
        Json arguments;
        QString message; // empty: no protocol error
    } cases[] = {
        {"nope", Json::object(), QStringLiteral("Tool 'nope' not found")},
        {"echo", Json::object(), QStringLiteral("Invalid arguments for tool 'echo': missing required property 'text'")},
        {"echo", Json{{"text", 5}},
         QStringLiteral("Invalid arguments for tool 'echo': property 'text' must be of type string, received number")},
        {"echo", Json{{"text", "a"}, {"tags", Json{"x", 1}}},
         QStringLiteral("Invalid arguments for tool 'echo': items of property 'tags' must be of type string, received "
                        "number")},
        {"echo", Json{{"text", "a"}, {"loud", "yes"}},
         QStringLiteral("Invalid arguments for tool 'echo': property 'loud' must be of type boolean, received string")},
        {"echo", Json{{"text", "a"}, {"times", 2.5}, {"extra", 1}}, QString()},
    };
    // Mistakes in the call itself come back as a protocol error with code -32602. The last row has
    // no message: a number may have a fraction, and a property the schema does not declare is let
    // through.
    for (const Case &c : cases) {
        const Json answer = client.callTool(c.tool, c.arguments);
        if (c.message.isEmpty()) {
            EXPECT_EQ(answer["result"]["isError"], false) << c.tool;
            continue;
        }
        EXPECT_EQ(answer["error"]["code"], -32602) << c.message.toStdString();
        EXPECT_EQ(answer["error"]["message"].get<QString>(), c.message);
    }
    test::LogCapture log;
    const Json failed = client.callTool("fails", Json::object())["result"];
    // A tool that throws is no protocol error: the answer is a normal result with isError true and
    // the exception's text as its content, and the log gets the same text.
    EXPECT_EQ(failed["isError"], true);
    EXPECT_EQ(failed["content"][0]["text"], "磁盘已满 💥");
    EXPECT_TRUE(log.contains(QStringLiteral("Error executing tool 'fails': 磁盘已满 💥")));
}

// A JSON-RPC message whose id is the given text.
QByteArray mcpMessageWithId(const QByteArray &id) { return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})"; }

// A depth of 3 gives [[[]]], that is 2 * depth bytes. The deepest case, 1,000,000, is thus about 2
// MB, below the 8 MiB body limit, so it is refused for its depth and not for its size.
QByteArray mcpNestedArrays(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

TEST(McpJsonRpc, DeepMessagesAndIdsOfOtherKindsAreRefusedAndTheEndpointKeepsAnswering) {
    McpEndpointFixture e(std::nullopt);
    McpTestClient client = e.client();
    struct Case {
        const char *name;
        QByteArray body;
        int status;
        int code;
    } cases[] = {
        {"id nested 1,000,000 deep", mcpMessageWithId(mcpNestedArrays(1000000)), 400, -32700},
        {"id nested 30,000 deep", mcpMessageWithId(mcpNestedArrays(30000)), 400, -32700},
        {"params nested 30,000 deep",
         R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo","arguments":{"text":)" +
             mcpNestedArrays(30000) + "}}}",
         400, -32700},
        {"batch nested 30,000 deep", "[" + mcpNestedArrays(30000) + "]", 400, -32700},
        {"id an array", mcpMessageWithId(mcpNestedArrays(3)), 200, -32600},
        {"id an object", mcpMessageWithId(R"({"a":1})"), 200, -32600},
        {"id a boolean", mcpMessageWithId("true"), 200, -32600},
    };
    test::LogCapture log;
    for (const Case &c : cases) {
        // There are two kinds of refusal: text nested too deep is a parse error (400, -32700),
        // while an id of the wrong kind in a shallow message is an invalid request (200, -32600).
        // The ping after each row shows that the endpoint outlived it; unbounded recursion over
        // such input would exhaust the stack and end the process.
        const McpHttpReply reply = client.send("POST", "/mcp", c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        const Json answer = reply.json();
        EXPECT_EQ(answer["error"]["code"], c.code) << c.name;
        // An id that is no string, number or null is not echoed.
        EXPECT_TRUE(answer["id"].is_null()) << c.name;
        EXPECT_EQ(client.post(mcpPing()).json()["result"], Json::object()) << c.name;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("MCP request refused")));
    // Ids the protocol allows come back as they were sent.
    for (const QByteArray &id : {QByteArray(R"("a-1")"), QByteArray("7"), QByteArray("2.5"), QByteArray("null")})
        EXPECT_EQ(client.send("POST", "/mcp", mcpMessageWithId(id)).json()["id"], Json::parse(id.toStdString()))
            << id.toStdString();
}

// Ends after the last fixed header line, without the blank line, so that each test can add its
// Content-Length or Transfer-Encoding and then close the head itself.
const QByteArray kMcpPostHead = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                "Accept: application/json, text/event-stream\r\n";

TEST(McpHttpLimits, ABodyPastEightMiBIsRefusedBeforeItIsReadWhole) {
    McpEndpointFixture e(std::nullopt);
    const quint16 port = e.http->port();
    const qint64 bound = 8 * 1024 * 1024;
    test::LogCapture log;
    // Declared larger: refused once the head is in, though none of the body has come.
    McpOpenConnection declared(port, kMcpPostHead + "Content-Length: 100663296\r\n\r\n");
    // The head promises 100,663,296 bytes (96 MiB) and nothing follows. An endpoint that waited
    // for the body before checking would leave this read without an answer.
    const McpHttpReply refused = declared.reply(true);
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.json()["error"]["message"], "Payload Too Large: the body exceeds 8 MiB");
    // Without a length, in chunks: refused once more than the bound has come.
    const QByteArray chunk(bound + 1, ' ');
    // The chunk is one byte over the bound, 8,388,609 bytes, and its length goes out in hex as
    // chunked encoding demands. No total is known in advance here, so the endpoint has to count as
    // the data arrives.
    McpOpenConnection chunked(port, kMcpPostHead + "Transfer-Encoding: chunked\r\n\r\n" +
                                        QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n0\r\n\r\n");
    EXPECT_EQ(chunked.reply(true).status, 413);
    EXPECT_TRUE(log.contains(QStringLiteral("MCP request refused: its body is larger than 8 MiB")));
    // A body of the bound is served, and so is the next caller.
    QByteArray full = QByteArray::fromStdString(mcpPing().dump());
    // Blanks after a JSON value are allowed, so the ping can be padded to exactly 8,388,608 bytes:
    // the bound itself is still accepted.
    full += QByteArray(bound - full.size(), ' ');
    EXPECT_EQ(e.client().send("POST", "/mcp", full).json()["result"], Json::object());
    EXPECT_EQ(e.client().post(mcpPing()).status, 200);
}

TEST(McpHttpLimits, EventStreamsAreBoundedPerCallerAndInAll) {
    McpEndpointFixture e(std::nullopt);
    const QByteArray get = "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
    std::vector<std::unique_ptr<McpOpenConnection>> streams;
    const auto open = [&](const char *from) {
        // The connection is made from the given loopback address, which is how one process plays
        // several callers. The objects stay in streams because a stream counts as open for as long
        // as its connection lives.
        streams.push_back(std::make_unique<McpOpenConnection>(e.http->port(), get, QHostAddress(QString::fromLatin1(from))));
        return streams.back()->reply().status;
    };
    test::LogCapture log;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(open("127.0.0.1"), 200) << i;
    EXPECT_EQ(open("127.0.0.1"), 429); // this caller's ninth
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(open("127.0.0.2"), 200) << i;
    // This caller has no stream yet, so the limit of eight per caller cannot be the cause: 8 + 8 =
    // 16 are open in all.
    EXPECT_EQ(open("127.0.0.3"), 429); // the seventeenth in all
    EXPECT_TRUE(log.contains(QStringLiteral("MCP event stream refused: 16 are open, 0 of them by this caller")));
    // Requests are answered meanwhile, and a stream that ends makes room for another.
    EXPECT_EQ(e.client().post(mcpPing()).status, 200);
    streams.front()->close();
    // Each poll opens a new connection, since a refused one is finished and the endpoint may
    // notice the closed stream a little later.
    EXPECT_TRUE(test::waitUntil([&] { return open("127.0.0.3") == 200; }));
}

TEST(McpHttpLimits, ConnectionsThatSentNoWholeRequestMakeWayAndOnlyOnesBeingAnsweredFillTheBound) {
    McpEndpointFixture e(std::nullopt);
    // Connections that sent nothing, or part of a head, do not keep a caller out: the oldest
    // of them makes way.
    std::vector<std::unique_ptr<McpOpenConnection>> idle;
    // Fills all 64 places with two sorts of idle connection: even ones send nothing, odd ones a
    // request line without the rest of the head.
    for (int i = 0; i < 64; ++i)
        idle.push_back(std::make_unique<McpOpenConnection>(e.http->port(), i % 2 ? QByteArray("POST /mcp HTTP/1.1\r\n")
                                                                                   : QByteArray()));
    test::LogCapture log;
    EXPECT_EQ(e.client().post(mcpPing()).status, 200);
    // The first one opened is the one dropped and the last one stays, so a newcomer costs the idle
    // connection that has waited longest.
    EXPECT_TRUE(test::waitUntil([&] { return !idle.front()->isOpen(); }));
    EXPECT_TRUE(idle.back()->isOpen());
    EXPECT_TRUE(log.contains(QStringLiteral(
        "MCP connection closed: 64 connections are open and it has sent no whole request; a newer one needs its place")));
    idle.clear();

    // Connections whose requests are being answered are not cut off: past them the newcomer is
    // refused at once.
    bool released = false;
    int held = 0;
    // Each call stays in the tool until released is set, sleeping 10 ms at a time so the event
    // loop keeps turning. held tells the test how many calls have got in. The lambda holds
    // pointers to the test's locals, so the calls have to finish before the test returns.
    e.mcp->registerTool({QStringLiteral("hold"), QStringLiteral("等待"), mcpInputSchema({}),
                         [flag = &released, count = &held](Json) -> QCoro::Task<McpCallResult> {
                             ++*count;
                             while (!*flag)
                                 co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                             co_return McpCallResult::text(QStringLiteral("done"));
                         }});
    const QByteArray call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"hold","arguments":{}}})";
    const QByteArray request = kMcpPostHead + "Content-Length: " + QByteArray::number(call.size()) + "\r\n\r\n" + call;
    std::vector<std::unique_ptr<McpOpenConnection>> busy;
    ASSERT_TRUE(test::waitUntil([&] { return e.client().post(mcpPing()).status == 200; })); // the idle ones are gone
    for (int i = 0; i < 64; ++i)
        busy.push_back(std::make_unique<McpOpenConnection>(e.http->port(), request));
    // A connection is protected once its request is being answered, so the newcomer may come only
    // when all 64 calls are in the tool; earlier, one of them could still make way.
    ASSERT_TRUE(test::waitUntil([&] { return held == 64; }));
    const McpHttpReply refused = e.client().post(mcpPing());
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.json()["error"]["message"], "Service Unavailable: too many connections");
    EXPECT_TRUE(log.contains(QStringLiteral("MCP connection refused: 64 connections are open")));
    for (auto &b : busy)
        EXPECT_TRUE(b->isOpen());
    released = true;
    for (auto &b : busy)
        EXPECT_EQ(b->reply(true).status, 200);
    EXPECT_TRUE(test::waitUntil([&] { return e.client().post(mcpPing()).status == 200; }));
}

// A batch of `count` requests of one method, each with its own id from 1.
QByteArray mcpBatch(int count, const std::string &method, const Json &params = Json::object()) {
    QByteArray body = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            body += ',';
        body += QByteArray::fromStdString(Json{{"jsonrpc", "2.0"}, {"id", i + 1}, {"method", method}, {"params", params}}.dump());
    }
    return body + "]";
}

// A tool whose answer is a text of the given KiB, counting its calls.
void registerBigTool(McpServer &mcp, int *calls) {
    mcp.registerTool({QStringLiteral("big"), QStringLiteral("大"),
                      mcpInputSchema({{QStringLiteral("kib"), QStringLiteral("number"), QStringLiteral("大小"), true}}),
                      [calls](Json args) -> QCoro::Task<McpCallResult> {
                          // Counted before the answer is built, so a call whose answer is later
                          // refused for its size counts too. The text has kib * 1024 / 3
                          // characters of three bytes: for 200 KiB that is 68,266 characters or
                          // 204,798 bytes, just under the round size.
                          ++*calls;
                          // Three bytes of UTF-8 each.
                          co_return McpCallResult::text(QString(args["kib"].get<int>() * 1024 / 3, QChar(u'字')));
                      }});
}

// Connections whose callers leave their answers unread do not keep a caller out: the one that
// waited longest makes way (before, they and the ones being worked on held the endpoint at
// 503 for as long as they stayed). Connections being worked on stay.
TEST(McpHttpLimits, ConnectionsWhoseAnswersAreLeftUnreadMakeWayAndOnesBeingWorkedOnStay) {
    McpEndpointFixture e(std::nullopt);
    int calls = 0;
    registerBigTool(*e.mcp, &calls);
    bool released = false;
    int held = 0;
    e.mcp->registerTool({QStringLiteral("hold"), QStringLiteral("等待"), mcpInputSchema({}),
                         [flag = &released, count = &held](Json) -> QCoro::Task<McpCallResult> {
                             ++*count;
                             while (!*flag)
                                 co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                             co_return McpCallResult::text(QStringLiteral("done"));
                         }});
    const auto post = [](const QByteArray &call) {
        return kMcpPostHead + "Content-Length: " + QByteArray::number(call.size()) + "\r\n\r\n" + call;
    };
    // More than the system buffers for a connection whose caller reads nothing.
    const QByteArray big = post(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"big","arguments":{"kib":4096}}})");
    const QByteArray hold = post(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"hold","arguments":{}}})");
    const QHostAddress local(QHostAddress::LocalHost);
    // 48 connections at work and 16 with unread answers fill the 64 places, so there is no idle
    // connection that could make way instead.
    constexpr int kBusy = 48;
    std::vector<std::unique_ptr<McpOpenConnection>> working;
    for (int i = 0; i < kBusy; ++i)
        working.push_back(std::make_unique<McpOpenConnection>(e.http->port(), hold));
    std::vector<std::unique_ptr<McpOpenConnection>> unread;
    for (int i = kBusy; i < 64; ++i)
        unread.push_back(std::make_unique<McpOpenConnection>(e.http->port(), big, local, local, true));
    // Both counts must be reached before the pings: until then some requests are still being taken
    // in and the mix is not the one under test.
    ASSERT_TRUE(test::waitUntil([&] { return calls == 64 - kBusy && held == kBusy; }));
    test::LogCapture log;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(e.client().post(mcpPing()).status, 200) << i;
    EXPECT_TRUE(log.contains(QStringLiteral("MCP connection closed: 64 connections are open and its caller has "
                                            "read none of its answer for")));
    for (auto &w : working)
        EXPECT_TRUE(w->isOpen());
    released = true;
    for (auto &w : working)
        EXPECT_EQ(w->reply(true).status, 200);
}

// An answer whose caller reads none of it is cut off after a while: it held its memory and
// its place for as long as the caller kept the connection.
TEST(McpHttpLimits, AnAnswerLeftUnreadIsCutOffInTime) {
    McpEndpointFixture e(std::nullopt);
    int calls = 0;
    registerBigTool(*e.mcp, &calls);
    const QByteArray call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"big","arguments":{"kib":4096}}})";
    const QHostAddress local(QHostAddress::LocalHost);
    test::LogCapture log;
    McpOpenConnection unread(e.http->port(),
                             kMcpPostHead + "Content-Length: " + QByteArray::number(call.size()) + "\r\n\r\n" + call,
                             local, local, true);
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }));
    // The wait must be longer than the 30 s the endpoint allows, or it would give up before the
    // cut; 50 s leaves some room.
    EXPECT_TRUE(test::waitUntil(
        [&] { return log.contains(QStringLiteral("MCP connection closed: the caller read none of its answer within 30 s")); },
        std::chrono::seconds(50)));
}

// Answers left unread are bounded in all connections, not only in each: one answer is written
// whole, so 64 callers that read nothing held 2.7 GiB. Past the bound the answers whose callers
// have read nothing for longest are cut off, and a caller that reads is still answered.
TEST(McpHttpLimits, AnswersLeftUnreadAreBoundedInAll) {
    McpEndpointFixture e(std::nullopt);
    constexpr qint64 kBound = qint64(8) << 20;
    e.http->setUnreadBound(kBound);
    int calls = 0;
    registerBigTool(*e.mcp, &calls);
    // Six answers of 6 MiB, more than the system buffers for a caller that reads nothing.
    const QByteArray call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"big","arguments":{"kib":6144}}})";
    const QByteArray request = kMcpPostHead + "Content-Length: " + QByteArray::number(call.size()) + "\r\n\r\n" + call;
    const QHostAddress local(QHostAddress::LocalHost);
    test::LogCapture log;
    qint64 most = 0;
    // Each call also updates the peak, and the waitUntil() further down calls it on every poll, so
    // most covers the way to the end state and not merely the end state.
    const auto unread = [&] {
        const qint64 now = e.http->unreadBytes();
        most = std::max(most, now);
        return now;
    };
    std::vector<std::unique_ptr<McpOpenConnection>> open;
    for (int i = 0; i < 6; ++i) {
        open.push_back(std::make_unique<McpOpenConnection>(e.http->port(), request, local, local, true));
        ASSERT_TRUE(test::waitUntil([&] { return calls == i + 1; })) << i;
        unread();
    }
    const QString cut = QStringLiteral("MCP connection closed: answers left unread hold more than 8 MiB in all");
    // At least 1 MiB must still be held when the cut is logged: the bound drops as many answers as
    // needed, not all of them. Six answers of 6 MiB are 36 MiB, far over the bound of 8 MiB even
    // after what the system's buffers take.
    EXPECT_TRUE(test::waitUntil([&] { return unread() >= (qint64(1) << 20) && log.contains(cut); }));
    EXPECT_LE(unread(), kBound);
    EXPECT_LE(most, kBound);
    EXPECT_EQ(e.client().post(mcpPing()).status, 200);
}

// The endpoint closes (as the program quits) while answers are worked on, written or left
// unread: every connection ends, and tools that end afterwards write nowhere.
TEST(McpHttpLimits, TheEndpointClosesWhileAnswersAreUnderWay) {
    McpEndpointFixture e(std::nullopt);
    int calls = 0;
    registerBigTool(*e.mcp, &calls);
    bool released = false;
    int held = 0;
    int ended = 0;
    // Counts its end as well as its start, and answers with 200,000 characters, so that the
    // endpoint, closed by then, would really have something to write if it still tried.
    e.mcp->registerTool({QStringLiteral("hold"), QStringLiteral("等待"), mcpInputSchema({}),
                         [flag = &released, count = &held, done = &ended](Json) -> QCoro::Task<McpCallResult> {
                             ++*count;
                             while (!*flag)
                                 co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                             ++*done;
                             co_return McpCallResult::text(QString(200000, QChar(u'x')));
                         }});
    const auto post = [](const QByteArray &call) {
        return kMcpPostHead + "Content-Length: " + QByteArray::number(call.size()) + "\r\n\r\n" + call;
    };
    const QHostAddress local(QHostAddress::LocalHost);
    std::vector<std::unique_ptr<McpOpenConnection>> open;
    for (int i = 0; i < 8; ++i)
        open.push_back(std::make_unique<McpOpenConnection>(
            e.http->port(), post(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"hold","arguments":{}}})")));
    for (int i = 0; i < 8; ++i)
        open.push_back(std::make_unique<McpOpenConnection>(
            e.http->port(), post(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"big","arguments":{"kib":1024}}})"),
            local, local, true));
    open.push_back(std::make_unique<McpOpenConnection>(e.http->port(), QByteArray("POST /mcp HTTP/1.1\r\n")));
    ASSERT_TRUE(test::waitUntil([&] { return held == 8 && calls == 8; }));
    e.http->close();
    // Indexes 0 to 7 are the calls in hold, 8 to 15 the unread answers and 16 the connection with
    // half a head.
    for (std::size_t i = 0; i < open.size(); ++i)
        if (i < 8 || i == 16) { // the others read nothing, nor hear of the end
            EXPECT_TRUE(test::waitUntil([&] { return !open[i]->isOpen(); })) << i;
        }
    released = true;
    ASSERT_TRUE(test::waitUntil([&] { return ended == 8; }));
    // Destroyed after all eight tools have ended and followed by one more round of events, so work
    // still queued for the closed endpoint would run here and not after the test.
    e.http.reset();
    QCoreApplication::processEvents();
}

// A batch of 20,000 tools/list (1.06 MiB) was answered with 228 MiB after 54 s, the program
// peaking at 3.1 GiB: every answer was collected, then the whole reply copied twice.
TEST(McpHttpLimits, ABatchPastItsBoundIsOneErrorAndNoneOfItRuns) {
    McpEndpointFixture e(std::nullopt);
    int calls = 0;
    registerBigTool(*e.mcp, &calls);
    // A refused batch gets one error object with a null id instead of an array, as no single
    // request can be named.
    const Json refused{{"jsonrpc", "2.0"},
                       {"id", nullptr},
                       {"error", Json{{"code", -32600}, {"message", "Invalid Request: a batch holds at most 100 messages"}}}};
    struct Case {
        const char *name;
        QByteArray body;
        std::size_t answers; // 0: refused whole
        int calls;
    } cases[] = {
        {"20,000 tools/list", mcpBatch(20000, "tools/list"), 0, 0},
        {"101 tool calls", mcpBatch(101, "tools/call", Json{{"name", "big"}, {"arguments", Json{{"kib", 1}}}}), 0, 0},
        {"100 tool calls", mcpBatch(100, "tools/call", Json{{"name", "big"}, {"arguments", Json{{"kib", 1}}}}), 100, 100},
        {"100 tools/list", mcpBatch(100, "tools/list"), 100, 0},
    };
    test::LogCapture log;
    for (const Case &c : cases) {
        // Set back for each row, so the count shows whether this batch ran: 0 for 101 calls, 100
        // for 100.
        calls = 0;
        const McpHttpReply reply = e.client().send("POST", "/mcp", c.body);
        EXPECT_EQ(reply.status, 200) << c.name;
        EXPECT_FALSE(reply.unfinished) << c.name;
        const Json answer = reply.json();
        EXPECT_EQ(calls, c.calls) << c.name;
        if (c.answers == 0) {
            EXPECT_EQ(answer, refused) << c.name;
            EXPECT_LT(reply.body.size(), 200) << c.name;
            continue;
        }
        ASSERT_TRUE(answer.is_array()) << c.name;
        ASSERT_EQ(answer.size(), c.answers) << c.name;
        for (std::size_t i = 0; i < answer.size(); ++i) {
            EXPECT_EQ(answer[i]["id"], i + 1) << c.name;
            EXPECT_TRUE(answer[i].contains("result")) << c.name << " " << i;
        }
    }
    EXPECT_TRUE(log.contains(QStringLiteral("MCP batch refused: 20000 messages, more than 100")));
    EXPECT_EQ(e.client().post(mcpPing()).json()["result"], Json::object());
}

// Answers past the reply's size are errors, and the requests behind them do not run.
TEST(McpHttpLimits, AnswersPastTheReplysSizeAreErrorsAndTheRestDoesNotRun) {
    McpEndpointFixture e(std::nullopt);
    // 1 MiB is 1,048,576 bytes. Five texts of 204,798 bytes make 1,023,990 and leave room for
    // their JSON wrapping; a sixth would bring the sum to 1,228,788.
    e.mcp->setLimits(McpLimits{.batchItems = 100, .replyBytes = std::size_t(1) << 20});
    int calls = 0;
    registerBigTool(*e.mcp, &calls);
    // Ten answers of some 200 KiB: five fit in 1 MiB.
    const McpHttpReply reply =
        e.client().send("POST", "/mcp", mcpBatch(10, "tools/call", Json{{"name", "big"}, {"arguments", Json{{"kib", 200}}}}));
    const Json answers = reply.json();
    ASSERT_TRUE(answers.is_array()) << reply.body.left(300).toStdString();
    ASSERT_EQ(answers.size(), 10u);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i]["id"], i + 1);
        if (i < 5) {
            // The defaults make a missing result or a missing isError count as a failure instead
            // of throwing.
            EXPECT_EQ(answers[i].value("result", Json()).value("isError", true), false) << i;
            continue;
        }
        EXPECT_EQ(answers[i].value("error", Json()),
                  (Json{{"code", -32000}, {"message", "Reply too large: the answers exceed 1 MiB"}})) << i;
    }
    EXPECT_EQ(calls, 6); // the sixth ran; its answer did not fit
    // Errors are small but still go out after the limit is reached, so some 200 bytes for each of
    // the ten answers are allowed on top.
    EXPECT_LE(reply.body.size(), (1 << 20) + 10 * 200);
    // One answer past the size alone.
    calls = 0;
    const Json one = e.client().callTool("big", Json{{"kib", 2048}});
    EXPECT_EQ(one["id"], 1);
    EXPECT_EQ(one.value("error", Json()).value("message", std::string()), "Reply too large: the answers exceed 1 MiB");
    EXPECT_EQ(calls, 1);
}

// While a batch is worked out, other callers are answered: the batch gives way between its
// messages, and its answer goes out as it grows.
TEST(McpHttpTransport, AnotherCallerIsAnsweredWhileABatchIsWorkedOut) {
    McpEndpointFixture e(std::nullopt);
    const auto post = [](const QByteArray &body) {
        return kMcpPostHead + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    QTcpSocket batch, other;
    for (QTcpSocket *s : {&batch, &other})
        s->connectToHost(QHostAddress::LocalHost, e.http->port());
    // Both sockets are connected before anything is sent, so the time to connect cannot decide who
    // is answered first.
    ASSERT_TRUE(test::waitUntil([&] {
        return batch.state() == QAbstractSocket::ConnectedState && other.state() == QAbstractSocket::ConnectedState;
    }));
    // What the batch's caller had been sent when the other caller's answer was whole.
    QByteArray fromBatch, fromOther;
    std::optional<McpHttpReply> batchAtPong;
    QObject::connect(&other, &QTcpSocket::readyRead, &other, [&] {
        fromOther += other.readAll();
        const McpHttpReply pong = test::mcpHttpReplyOf(fromOther);
        if (batchAtPong || pong.status == 0 || pong.unfinished || pong.json().is_discarded())
            return;
        // Reached once, when the ping's answer is whole, to take a picture of the batch's reply.
        // waitForReadyRead(0) first fetches bytes that have arrived but that the socket has not
        // taken in yet; without it the reply could look shorter than it is and the check would
        // pass for the wrong reason.
        batch.waitForReadyRead(0);
        fromBatch += batch.readAll();
        batchAtPong = test::mcpHttpReplyOf(fromBatch);
    });
    // The batch, and right behind it a ping of another caller.
    batch.write(post(mcpBatch(100, "tools/list")));
    batch.flush();
    other.write(post(QByteArray::fromStdString(mcpPing().dump())));
    other.flush();
    ASSERT_TRUE(test::waitUntil([&] { return batchAtPong.has_value(); }));
    EXPECT_EQ(test::mcpHttpReplyOf(fromOther).json()["result"], Json::object());
    // Either nothing of the batch has come or its reply is still incomplete. Had the batch run
    // through without giving way, its whole reply would have been there before the ping's answer.
    EXPECT_TRUE(batchAtPong->status == 0 || batchAtPong->unfinished) << batchAtPong->body.size() << " bytes";
    ASSERT_TRUE(test::waitUntil([&] {
        fromBatch += batch.readAll();
        return batch.state() == QAbstractSocket::UnconnectedState;
    }));
    // The endpoint closes the connection after the reply, and bytes may still wait in the socket's
    // buffer at that moment, so one last read follows.
    fromBatch += batch.readAll();
    const McpHttpReply whole = test::mcpHttpReplyOf(fromBatch);
    EXPECT_FALSE(whole.unfinished);
    EXPECT_EQ(whole.json().size(), 100u);
}

TEST(McpJsonRpc, DuplicateToolNamesAreRefused) {
    McpServer mcp(QStringLiteral("zorvline"), QStringLiteral("1.0.0"));
    McpTool tool{QStringLiteral("a"), QStringLiteral("d"), mcpInputSchema({}),
                 [](Json) -> QCoro::Task<McpCallResult> { co_return McpCallResult::text(QStringLiteral("x")); }};
    mcp.registerTool(tool);
    try {
        mcp.registerTool(tool);
        FAIL();
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Tool name 'a' already registered.");
    }
}

TEST(McpHttpTransport, StoppingWithACallPendingAnswersNothingAndKeepsRunning) {
    auto mcp = std::make_shared<McpServer>(QStringLiteral("zorvline"), QStringLiteral("1.0.0"));
    // A plain QObject serves as a gate: the tool waits for its objectNameChanged signal, and the
    // test opens it with setObjectName().
    QObject gate;
    auto http = std::make_unique<McpHttpServer>(mcp, MCPConfig{QStringLiteral("127.0.0.1"), 0, std::nullopt});
    bool resumed = false;
    mcp->registerTool({QStringLiteral("wait"), QStringLiteral("等待"), mcpInputSchema({}),
                       [&](Json) -> QCoro::Task<McpCallResult> {
                           // The server goes away while this call waits.
                           QTimer::singleShot(0, [&] { http.reset(); });
                           // The endpoint is destroyed from a timer, in a later turn of the loop,
                           // while the call is suspended here. Doing it directly would destroy it
                           // underneath the code that is calling the tool.
                           co_await qCoro(&gate, &QObject::objectNameChanged);
                           resumed = true;
                           co_return McpCallResult::text(QStringLiteral("late"));
                       }});
    http->listen();
    McpTestClient client(http->port());
    const McpHttpReply reply = client.post(
        Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", Json{{"name", "wait"}}}});
    EXPECT_EQ(reply.status, 0);
    EXPECT_FALSE(http);
    // Resumes the tool after its endpoint has gone. Its answer must then be dropped without
    // touching the destroyed endpoint, and mcp is released after that because the coroutine still
    // reads its captures through the registered lambda.
    gate.setObjectName(QStringLiteral("go"));
    EXPECT_TRUE(test::waitUntil([&] { return resumed; }));
    mcp.reset();
}

} // namespace
} // namespace zorv
