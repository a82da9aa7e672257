/*
 * Runs the web fetch and web search tools against a small scripted HTTP server on the loopback
 * address and compares whole results. Because loopback is refused by default, tests that want an
 * answer first install a permission rule for the server's port, while the refusal tests leave it
 * out and check that the connection count did not move. The server records each complete request
 * before it answers, so a test can look at what was sent or wait until a fetch hangs at a known
 * point. Server, tools and test share one event loop, which test::run and test::waitUntil drive.
 */
#include "test_printers.h"
#include "tool_fixtures.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/web_tools.h"
#include "zorvpilot/agent/tool/permission_rule.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::tool_test::toolArgs;

namespace {

// One request as the server parsed it. The head holds the request line and headers without the
// closing blank line, so a check for a header with "\r\n" on both sides needs another header line
// after it.
struct SeenRequest {
    QByteArray method;
    QByteArray path;
    QByteArray head;
    QByteArray body;
};

// A web server on 127.0.0.1 that answers each path with scripted raw bytes; an empty
// answer leaves the connection open and silent.
class ScriptedWebServer {
public:
    ScriptedWebServer() {
        // Port 0 lets the system choose a free port, so tests never compete for a fixed one;
        // port() tells which it became.
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                ++connections;
                // One buffer per connection, shared by all readyRead calls of that socket, since a
                // request can arrive in several pieces.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    SeenRequest seen;
                    seen.head = buffer->left(end);
                    // For "GET /page HTTP/1.1" this gives the method "GET" and the path "/page".
                    // value() returns an empty array for a missing part, so a malformed line does
                    // not index out of range.
                    const QList<QByteArray> first = seen.head.split('\n').value(0).trimmed().split(' ');
                    seen.method = first.value(0);
                    seen.path = first.value(1);
                    // Stays 0 without a Content-Length header, which fits a GET. The 15 skipped
                    // further down is the length of "content-length:", and the line is lowered so
                    // that any spelling matches.
                    qsizetype length = 0;
                    for (const QByteArray &line : seen.head.split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    // The 4 is the blank line "\r\n\r\n" between head and body. Until the
                    // announced body is complete the handler returns and waits for the next
                    // readyRead.
                    if (buffer->size() < end + 4 + length)
                        return;
                    seen.body = buffer->mid(end + 4, length);
                    // Emptied before answering, so that bytes arriving later are not parsed as the
                    // same request again.
                    buffer->clear();
                    // Recorded before the answer is made, so a request that is left hanging can
                    // still be waited for through this list.
                    requests.push_back(seen);
                    const QByteArray answer = respond ? respond(seen) : QByteArray();
                    if (answer.isEmpty())
                        return;
                    socket->write(answer);
                    // Qt sends the written bytes before it closes, so the answer is not cut off.
                    // Each answered request therefore uses up its connection, and a redirect
                    // arrives on a new one.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    // Also counts the close that follows an answer. A request left without an
                    // answer is never closed from this side, so there the count shows that the
                    // client hung up.
                    ++closed;
                    // Deleted later, because the socket is still emitting the signal that runs
                    // this code.
                    socket->deleteLater();
                });
            }
        });
    }
    int port() const { return _server.serverPort(); }
    // The path is appended as it is: it starts with a slash, or is empty to get the bare base
    // address.
    QString url(const char *path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(QString::fromUtf8(path));
    }

    // Called for each request at the time it arrives, so it can be set after construction. What it
    // captures by reference must live as long as requests can come in.
    std::function<QByteArray(const SeenRequest &)> respond;
    std::vector<SeenRequest> requests;
    // Counted on accept, before any byte is read; zero therefore means that no connection was made
    // at all, not just that no request was sent.
    int connections = 0;
    int closed = 0; // connections the client ended

private:
    QTcpServer _server;
};

// Builds a complete answer with a matching Content-Length. An empty type leaves the Content-Type
// header out, and extra must consist of whole header lines that each end in "\r\n", such as
// "Location: /done\r\n".
QByteArray httpAnswer(const char *status, const QByteArray &type, const QByteArray &body,
                      const QByteArray &extra = QByteArray()) {
    QByteArray out = QByteArray("HTTP/1.1 ") + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!type.isEmpty())
        out += "Content-Type: " + type + "\r\n";
    return out + extra + "\r\n" + body;
}

// The employee allows the test server's address for web_fetch.
std::shared_ptr<const PermissionConfig> allowServer(const ScriptedWebServer &server) {
    auto config = std::make_shared<PermissionConfig>();
    PermissionRule rule;
    rule.tool = QStringLiteral("web_fetch");
    rule.arg = QStringLiteral("url");
    rule.pattern = QStringLiteral("http://127\\.0\\.0\\.1:%1/.*").arg(server.port());
    rule.mode = PermissionMatchMode::regex;
    config->whitelist = {rule};
    return config;
}

} // namespace

TEST(WebFetchTool, HostsAndAddressesThatAreRefused) {
    const QString localhost = QStringLiteral("Access to localhost is not allowed");
    const QString privateNet = QStringLiteral("Access to private network addresses is not allowed");
    const std::vector<std::pair<const char *, std::optional<QString>>> hosts = {
        {"localhost", localhost},     {"LocalHost", localhost},        {"127.0.0.1", localhost},
        {"::1", localhost},           {"10.1.2.3", privateNet},        {"192.168.0.1", privateNet},
        {"172.16.0.1", privateNet},   {"172.31.255.255", privateNet},  {"172.20.x.y", privateNet},
        {"172.32.0.1", std::nullopt}, {"172.15.0.1", std::nullopt},    {"10.example.com", std::nullopt},
        {"127.0.0.2", std::nullopt},  {"0.0.0.0", std::nullopt},       {"example.com", std::nullopt}};
    for (const auto &[host, expected] : hosts)
        EXPECT_EQ(WebFetchTool::checkHostText(QString::fromUtf8(host)), expected) << host;

    // What a name resolves to is judged too.
    const std::vector<std::pair<const char *, std::optional<QString>>> addresses = {
        {"127.0.0.2", localhost},       {"::1", localhost},           {"::ffff:127.0.0.1", localhost},
        {"0.0.0.0", privateNet},        {"169.254.169.254", privateNet}, {"100.64.0.1", privateNet},
        {"10.0.0.1", privateNet},       {"172.16.5.5", privateNet},   {"192.168.1.1", privateNet},
        {"224.0.0.1", privateNet},      {"255.255.255.255", privateNet}, {"::", privateNet},
        {"fd00::1", privateNet},        {"fe80::1", privateNet},      {"ff02::1", privateNet},
        {"::ffff:10.0.0.1", privateNet}, {"8.8.8.8", std::nullopt},    {"172.32.0.1", std::nullopt},
        {"2001:4860:4860::8888", std::nullopt}};
    for (const auto &[address, expected] : addresses)
        EXPECT_EQ(WebFetchTool::checkAddress(QHostAddress(QString::fromUtf8(address))), expected) << address;
}

TEST(WebFetchTool, RefusedAddressesAreNeverConnected) {
    ScriptedWebServer server;
    server.respond = [](const SeenRequest &) { return httpAnswer("200 OK", "text/plain", "secret"); };
    const QString port = QString::number(server.port());
    WebFetchTool fetch;
    QStringList resolved;
    const auto resolver = [&resolved, &server](QString host) -> QCoro::Task<QList<QHostAddress>> {
        resolved << host;
        if (host == u"metadata.test")
            co_return QList<QHostAddress>{QHostAddress(QStringLiteral("169.254.169.254"))};
        // The first address is public and the second is loopback. One refused address is enough to
        // refuse the host, wherever it stands in the list.
        if (host == u"rebind.test")
            co_return QList<QHostAddress>{QHostAddress(QStringLiteral("93.184.216.34")), QHostAddress::LocalHost};
        (void)server;
        // An empty list stands for a name that could not be resolved and leads to the failed
        // lookup error.
        co_return QList<QHostAddress>{};
    };
    fetch.setResolver(resolver);
    const QString localhost = QStringLiteral("Access to localhost is not allowed");
    const QString privateNet = QStringLiteral("Access to private network addresses is not allowed");
    // The loopback URLs carry the real server's port, so a request that slipped past the check
    // would reach the server and show up in its connection count.
    const std::vector<std::pair<QString, QString>> refused = {
        {QStringLiteral("http://metadata.test/latest/meta-data/"), privateNet},
        {QStringLiteral("http://rebind.test:") + port + u'/', localhost},
        {QStringLiteral("http://LOCALHOST:") + port + u'/', localhost},
        {QStringLiteral("http://[::1]:") + port + u'/', localhost},
        {QStringLiteral("ftp://example.com/x"), QStringLiteral("Only HTTP and HTTPS protocols are allowed. Got: ftp")},
        {QStringLiteral("example.com/x"), QStringLiteral("Only HTTP and HTTPS protocols are allowed. Got: ")},
        {QStringLiteral("http://nowhere.test/"), QStringLiteral("Request failed: Connection error: Failed host lookup: 'nowhere.test'")},
    };
    for (const auto &[url, text] : refused)
        EXPECT_EQ(test::run(fetch.execute(toolArgs({{"url", url.toStdString()}}))), tool::ToolResult::error(text))
            << url.toStdString();

    // The system's resolver: every spelling of a loopback or unspecified address is refused.
    WebFetchTool plain;
    for (const char *host : {"127.1", "2130706433", "0x7f000001", "[::ffff:127.0.0.1]", "0.0.0.0", "127.0.0.2"}) {
        const QString url = QStringLiteral("http://%1:%2/").arg(QString::fromUtf8(host), port);
        const tool::ToolResult r = test::run(plain.execute(toolArgs({{"url", url.toStdString()}})));
        EXPECT_TRUE(r.isError) << host;
        EXPECT_TRUE(r.content.startsWith(QStringLiteral("Access to "))) << host << ": " << r.content.toStdString();
    }
    // Covers both loops above: the one with the scripted resolver and the one with the system's.
    EXPECT_EQ(server.connections, 0);
    EXPECT_EQ(test::run(plain.execute(Json::object())), tool::ToolResult::error(QStringLiteral("url is required")));
    EXPECT_EQ(test::run(plain.execute(toolArgs({{"url", "http://[::1"}}))),
              tool::ToolResult::error(QStringLiteral("Invalid URL: http://[::1")));
    // Arguments of the wrong type throw, unlike a missing or malformed URL, which comes back as an
    // error result.
    EXPECT_THROW(test::run(plain.execute(toolArgs({{"url", "http://x.test/"}, {"timeout", "9"}}))), Json::type_error);
    EXPECT_THROW(test::run(plain.execute(toolArgs({{"url", "http://x.test/"}, {"headers", "a"}}))), Json::type_error);
}

TEST(WebFetchTool, AnAllowedServerIsFetchedAndItsAnswerShaped) {
    ScriptedWebServer server;
    QByteArray bigHtml = "<html><head><title>title</title><style>p{}</style></head><body>";
    // Filled past the mark and then cut to 199986 characters; the 14 of "</body></html>" bring it
    // to exactly 200000, the total the truncation note must name. The text is plain ASCII, so
    // bytes and characters agree.
    while (bigHtml.size() < 200000 - 14)
        bigHtml += "<p>abc z</p>\n";
    bigHtml = bigHtml.left(200000 - 14) + "</body></html>";
    server.respond = [&](const SeenRequest &r) -> QByteArray {
        if (r.path == "/page")
            return httpAnswer("200 OK", "text/html; charset=utf-8",
                              "<html><head><title>x</title></head><body><nav>menu</nav><script>var a = 1;</script>"
                              "<h1>标题 &amp;lt;</h1>\n\n\n<p>one&nbsp;&quot;two&quot;   &#39;three&#39;</p>\t\t<p>四</p></body></html>");
        // The mixed-case type must still be recognised as JSON. The next path sends the same kind
        // of type with a broken body, which is then shown as it came.
        if (r.path == "/json")
            return httpAnswer("200 OK", "Application/JSON", R"({"a":[1,{"b":"中"}],"c":null})");
        if (r.path == "/badjson")
            return httpAnswer("200 OK", "application/json", "{not json");
        if (r.path == "/text")
            return httpAnswer("200 OK", "", "0123456789abcdefghijklmno");
        if (r.path == "/empty")
            return httpAnswer("204 No Content", "text/plain", "");
        if (r.path == "/missing")
            return httpAnswer("404 Not Found", "text/plain", "gone");
        if (r.path == "/big")
            return httpAnswer("200 OK", "text/html", bigHtml);
        // Written by hand because a chunked answer has no Content-Length. The first chunk ends
        // after the first byte of a three-byte character, so the chunks must be joined before
        // decoding, and the second size carries an extension that has to be skipped.
        if (r.path == "/chunked")
            return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "4\r\n\xe4\xb8\xad\xe6\r\n2;ext=1\r\n\x96\x87\r\n0\r\n\r\n";
        if (r.path == "/echo")
            return httpAnswer("200 OK", "text/plain", r.method + ' ' + r.body);
        // 11 MiB, one more than the fetch reads, so the note names 10 * 1024 * 1024 = 10485760
        // characters.
        if (r.path == "/huge")
            return httpAnswer("200 OK", "text/plain", QByteArray(11 * 1024 * 1024, 'z'));
        return httpAnswer("500 Internal Server Error", "text/plain", "?");
    };
    WebFetchTool fetch;
    fetch.setRulesProvider([&server] { return allowServer(server); });
    // Takes the extra arguments by value and adds the URL, so each call starts from its own
    // argument map.
    const auto get = [&](const char *path, Json extra = Json::object()) {
        extra["url"] = server.url(path).toStdString();
        return test::run(fetch.execute(extra));
    };
    // Title, menu and script text are gone. "&amp;lt;" became "&lt;" and then "<", the three
    // newlines shrank to two, and each removed tag left a space.
    EXPECT_EQ(get("/page"), tool::ToolResult::success(QStringLiteral("标题 < \n\n one \"two\" 'three' 四")));
    EXPECT_EQ(get("/json").content, QStringLiteral("{\n  \"a\": [\n    1,\n    {\n      \"b\": \"中\"\n    }\n  ],\n  \"c\": null\n}"));
    EXPECT_EQ(get("/badjson").content, QStringLiteral("{not json"));
    // The first 10 characters are kept, while the note counts the whole body: 10 digits and 15
    // letters.
    EXPECT_EQ(get("/text", toolArgs({{"max_bytes", 10}})),
              tool::ToolResult::success(QStringLiteral("0123456789\n\n[Response truncated, total 25 characters]")));
    EXPECT_EQ(get("/empty"), tool::ToolResult::success(QStringLiteral("Empty response from ") + server.url("/empty")));
    EXPECT_EQ(get("/missing"), tool::ToolResult::error(QStringLiteral("Request failed: HTTP 404")));
    EXPECT_EQ(get("/chunked").content, QStringLiteral("中文"));
    const tool::ToolResult big = get("/big");
    // Without max_bytes the limit is 51200. It applies to the extracted text, but the total in the
    // note is the length of the HTML before extraction.
    EXPECT_EQ(big.content, WebFetchTool::extractHtmlText(QString::fromUtf8(bigHtml)).left(51200) +
                               QStringLiteral("\n\n[Response truncated, total 200000 characters]"));
    // At most 10 MB of a body is read.
    EXPECT_TRUE(get("/huge").content.endsWith(QStringLiteral("[Response truncated, total 10485760 characters]")));

    // The model's headers replace the defaults; a POST sends its body.
    server.requests.clear();
    // The method is given in lower case and sent as "POST". The header "user-agent" must replace
    // the default one although its spelling differs, or the server would see both.
    EXPECT_EQ(get("/echo", toolArgs({{"method", "post"}, {"body", "体=1"}, {"headers", Json{{"user-agent", "mine"}, {"X-A", "b"}}}})).content,
              QStringLiteral("POST 体=1"));
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(server.requests[0].head.contains("\r\nuser-agent: mine\r\n"));
    EXPECT_FALSE(server.requests[0].head.contains("ZorvPilot"));
    EXPECT_TRUE(server.requests[0].head.contains("\r\nX-A: b\r\n"));
    EXPECT_TRUE(get("/echo").content == u"GET ");
    // The default is back: headers given to one call do not stay in the tool for the next.
    EXPECT_TRUE(server.requests.back().head.contains("\r\nUser-Agent: Mozilla/5.0 (compatible; ZorvPilot/1.0)\r\n"));
    // A line break inside the value would become a header line of its own, so the call fails and
    // names the header.
    EXPECT_EQ(get("/echo", toolArgs({{"headers", Json{{"X-B", "a\r\nInjected: 1"}}}})),
              tool::ToolResult::error(QStringLiteral("Request failed: invalid header X-B")));

    // Without the rule the same server is refused before any connection.
    WebFetchTool strict;
    // Earlier fetches already connected to this server, so the count is compared with its value
    // from before the call and not with zero.
    const int before = server.connections;
    EXPECT_EQ(test::run(strict.execute(toolArgs({{"url", server.url("/text").toStdString()}}))),
              tool::ToolResult::error(QStringLiteral("Access to localhost is not allowed")));
    EXPECT_EQ(server.connections, before);
}

// A cancel (the turn given up, the agent gone) ends the fetch under way at once, whether it
// waits for the server's answer or for the host's lookup, and leaves the next call alone.
TEST(WebFetchTool, ACancelEndsTheFetchUnderWayAndNotTheNextOne) {
    // The two points at which a fetch is caught: after its request was sent, and before any
    // connection exists.
    enum class HeldAt { answer, lookup };
    for (const HeldAt heldAt : {HeldAt::answer, HeldAt::lookup}) {
        SCOPED_TRACE(heldAt == HeldAt::answer ? "held by the server" : "held at the lookup");
        ScriptedWebServer server;
        server.respond = [](const SeenRequest &r) -> QByteArray {
            // The empty answer keeps the connection open and silent, so a fetch of /held can't end
            // by itself before its timeout.
            return r.path == "/held" ? QByteArray() : httpAnswer("200 OK", "text/plain", "fine");
        };
        WebFetchTool fetch;
        fetch.setRulesProvider([&server] { return allowServer(server); });
        // Works as the switch that lets the held lookup go on; it is started after the cancel.
        QTimer lookupDone;
        lookupDone.setSingleShot(true);
        bool lookedUp = false;
        if (heldAt == HeldAt::lookup)
            fetch.setResolver([&lookupDone, &lookedUp](QString) -> QCoro::Task<QList<QHostAddress>> {
                // Just the first lookup waits. The fetch at the end of the loop resolves the host
                // again and must get its answer straight away, since the timer does not fire a
                // second time.
                if (!lookedUp) {
                    lookedUp = true;
                    co_await qCoro(&lookupDone, &QTimer::timeout);
                }
                co_return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
            });
        std::optional<tool::ToolResult> result;
        // Far longer than the wait below: only the cancel can end it in time.
        const Json held = toolArgs({{"url", server.url(heldAt == HeldAt::answer ? "/held" : "/fine").toStdString()},
                                    {"timeout", 600}});
        auto running = test::spawnTask([&]() -> QCoro::Task<> { result = co_await fetch.execute(held); });
        // Waits until the fetch has really reached its holding point; a cancel sent earlier would
        // not test the wait.
        ASSERT_TRUE(test::waitUntil([&] { return heldAt == HeldAt::answer ? server.requests.size() == 1 : lookedUp; }));
        fetch.cancel();
        // Lets the suspended lookup finish after the cancel. The address it then delivers must not
        // lead to a connection.
        lookupDone.start(0);
        // A fatal check, because the next line reads the optional and must not do so while it is
        // empty.
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); })) << "the fetch ran on after its cancel";
        EXPECT_EQ(*result, tool::ToolResult::error(QStringLiteral("Request failed: Cancelled")));
        if (heldAt == HeldAt::answer)
            EXPECT_TRUE(test::waitUntil([&] { return server.closed == 1; })) << "the held connection stayed open";
        else
            EXPECT_EQ(server.connections, 0) << "a fetch cancelled at its lookup still connected";
        // Same tool object as before: the cancel must not be remembered, or this fetch would fail
        // as well.
        EXPECT_EQ(test::run(fetch.execute(toolArgs({{"url", server.url("/fine").toStdString()}}))),
                  tool::ToolResult::success(QStringLiteral("fine")));
    }
}

TEST(WebFetchTool, JsonNestedTooDeepToIndentIsShownAsItCame) {
    ScriptedWebServer server;
    // One million arrays inside each other. Indented by two spaces per level, the opening and
    // closing lines would need about two trillion spaces, so the body has to be passed on
    // unindented.
    const QByteArray deep = QByteArray(1000000, '[') + QByteArray(1000000, ']');
    const QByteArray shallow = QByteArray(3, '[') + QByteArray(3, ']');
    server.respond = [&](const SeenRequest &r) {
        return httpAnswer("200 OK", "application/json", r.path == "/deep" ? deep : shallow);
    };
    WebFetchTool fetch;
    fetch.setRulesProvider([&server] { return allowServer(server); });
    const auto get = [&](const char *path) {
        return test::run(fetch.execute(toolArgs({{"url", server.url(path).toStdString()}, {"max_bytes", 20}})));
    };
    // The first 20 characters are all opening brackets, and the total is the 2000000 of the raw
    // body.
    EXPECT_EQ(get("/deep"), tool::ToolResult::success(QString::fromLatin1(deep.left(20)) +
                                                      QStringLiteral("\n\n[Response truncated, total 2000000 characters]")));
    // Three levels are indented as usual. The result is 18 characters long and stays below the
    // limit of 20, so no truncation note follows.
    EXPECT_EQ(get("/shallow").content, QStringLiteral("[\n  [\n    []\n  ]\n]"));
}

TEST(WebFetchTool, RedirectsAreFollowedByHandAndChecked) {
    ScriptedWebServer server;
    // The base address without a closing slash, used to build an absolute Location; the other
    // redirects to this server use relative ones.
    const QByteArray self = server.url("").toUtf8();
    server.respond = [&](const SeenRequest &r) -> QByteArray {
        // An endless chain: /hop/1 leads to /hop/2 and so on, so nothing but the client's own
        // limit ends it.
        if (r.path.startsWith("/hop/")) {
            const int n = r.path.mid(5).toInt();
            return httpAnswer("302 Found", "", "", "Location: /hop/" + QByteArray::number(n + 1) + "\r\n");
        }
        if (r.path == "/start")
            return httpAnswer("301 Moved Permanently", "", "", "Location: " + self + "/done\r\n");
        // Puts the method into the body, so the test can see which method was used after the
        // redirect.
        if (r.path == "/done")
            return httpAnswer("200 OK", "text/plain", "arrived " + r.method);
        if (r.path == "/see-other")
            return httpAnswer("303 See Other", "", "", "Location: /done\r\n");
        if (r.path == "/keep")
            return httpAnswer("307 Temporary Redirect", "", "", "Location: /echo\r\n");
        if (r.path == "/echo")
            return httpAnswer("200 OK", "text/plain", r.method + ' ' + r.body);
        // The rule allows the test server's address alone, so following this redirect must meet
        // the address check again even though the first URL was allowed.
        if (r.path == "/inside")
            return httpAnswer("302 Found", "", "", "Location: http://169.254.169.254/latest/\r\n");
        if (r.path == "/ftp")
            return httpAnswer("302 Found", "", "", "Location: ftp://example.com/\r\n");
        if (r.path == "/stall")
            return QByteArray();
        return httpAnswer("500 Internal Server Error", "", "");
    };
    WebFetchTool fetch;
    fetch.setRulesProvider([&server] { return allowServer(server); });
    const auto call = [&](const char *path, Json extra = Json::object()) {
        extra["url"] = server.url(path).toStdString();
        return test::run(fetch.execute(extra));
    };
    EXPECT_EQ(call("/start").content, QStringLiteral("arrived GET"));
    // A 303 turns the POST into a GET, whereas the 307 below repeats the method and the body.
    EXPECT_EQ(call("/see-other", toolArgs({{"method", "POST"}, {"body", "x"}})).content, QStringLiteral("arrived GET"));
    EXPECT_EQ(call("/keep", toolArgs({{"method", "POST"}, {"body", "kept"}})).content, QStringLiteral("POST kept"));
    server.requests.clear();
    EXPECT_EQ(call("/hop/1"), tool::ToolResult::error(QStringLiteral("Request failed: Too many redirects (more than 5)")));
    // The first request plus five followed redirects, /hop/1 to /hop/6. The redirect in the sixth
    // answer is one too many and is not requested.
    EXPECT_EQ(server.requests.size(), 6u);
    EXPECT_EQ(call("/inside"), tool::ToolResult::error(QStringLiteral("Access to private network addresses is not allowed")));
    EXPECT_EQ(call("/ftp"), tool::ToolResult::error(
                                QStringLiteral("Request failed: redirected to a URL that is not HTTP or HTTPS: ftp://example.com/")));

    // The server accepts and stays silent, so the one-second timeout ends the call.
    EXPECT_EQ(call("/stall", toolArgs({{"timeout", 1}})), tool::ToolResult::error(QStringLiteral("Request failed: Receive timeout")));
    // A closed port.
    QTcpServer closed;
    // Listening for a moment yields a port number that was free; once closed, a connection to it
    // is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const int closedPort = closed.serverPort();
    closed.close();
    auto config = std::make_shared<PermissionConfig>();
    PermissionRule all;
    all.tool = QStringLiteral("web_fetch");
    all.arg = QStringLiteral("url");
    // Matches every URL, because the closed port and the https address are not covered by the rule
    // for the test server. Without it the call would be refused before it tried to connect.
    all.pattern = QStringLiteral(".*");
    all.mode = PermissionMatchMode::regex;
    config->whitelist = {all};
    WebFetchTool open;
    open.setRulesProvider([config] { return config; });
    EXPECT_EQ(test::run(open.execute(toolArgs({{"url", QStringLiteral("http://127.0.0.1:%1/").arg(closedPort).toStdString()}}))),
              tool::ToolResult::error(QStringLiteral("Request failed: Connection error: Connection refused")));
    // TLS to a server that speaks plain HTTP fails in the handshake.
    const tool::ToolResult tls =
        test::run(open.execute(toolArgs({{"url", QStringLiteral("https://127.0.0.1:%1/x").arg(server.port()).toStdString()}, {"timeout", 2}})));
    // The rest of the message depends on the TLS library, so just its beginning is checked.
    EXPECT_TRUE(tls.isError);
    EXPECT_TRUE(tls.content.startsWith(QStringLiteral("Request failed: "))) << tls.content.toStdString();
}

TEST(WebFetchTool, HtmlBecomesText) {
    // Entities are decoded in a single pass each: "&amp;lt;" ends as "<", since "&amp;" is handled
    // before "&lt;", but "&amp;amp;" ends as "&amp;", since no step decodes it twice.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"<SCRIPT type=x>a<b</SCRIPT>keep<Style>s</style>", "keep"},
        {"<nav class=a>n</nav><head>h</head>body", "body"},
        {"a<br/>b", "a b"},
        {"&amp;lt; &amp;amp; &gt; &quot;", "< &amp; > \""},
        {"x \t\t y", "x y"},
        {"a\n  \n\n\nb", "a\n\nb"},
        {"  \n<p> 段落 🙂 </p>\n ", "段落 🙂"},
    };
    for (const auto &[html, text] : cases)
        EXPECT_EQ(WebFetchTool::extractHtmlText(QString::fromUtf8(html)), QString::fromUtf8(text)) << html;

    // The steps done one pattern at a time, as written, give the same text.
    const auto stepByStep = [](QString text) {
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        // These blocks go first and with their content. Once the tags were stripped, nothing would
        // tell script or style text from the page's own.
        for (const char *block : {"<script[^>]*>[\\s\\S]*?</script>", "<style[^>]*>[\\s\\S]*?</style>",
                                  "<nav[^>]*>[\\s\\S]*?</nav>", "<head[^>]*>[\\s\\S]*?</head>"})
            text.remove(QRegularExpression(QString::fromLatin1(block), ci));
        // A tag becomes a space, not nothing, so "a<br/>b" keeps its words apart. "<>" stays,
        // because the pattern needs at least one character between the brackets.
        text.replace(QRegularExpression(QStringLiteral("<[^>]+>")), QStringLiteral(" "));
        for (const auto &[entity, plain] : std::vector<std::pair<const char *, const char *>>{
                 {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}})
            text.replace(QString::fromLatin1(entity), QString::fromLatin1(plain));
        text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
        // The \s* takes in lines of blanks too, so "a\n  \n\n\nb" becomes "a\n\nb".
        text.replace(QRegularExpression(QStringLiteral("\\n\\s*\\n+")), QStringLiteral("\n\n"));
        return text.trimmed();
    };
    // Input where tags and entities are incomplete or overlap. In "<a<b>c" the match starts at the
    // first "<" and runs to the ">", which leaves "c".
    const QStringList edges = {QStringLiteral("<>x"), QStringLiteral("a<b"), QStringLiteral("<a<b>c"), QStringLiteral("x<>y<z>w"),
                               QStringLiteral("&&lt;&amp;&amp;gt;&#39&#39;&nbsp&nbsp;;"), QStringLiteral("a\t \tb\n\t\n c"),
                               QStringLiteral("<p>1</p><<>>2<"), QStringLiteral("&amp;nbsp;&amp;&amp;quot;")};
    QString mixed;
    // Joins the edges into one long text, so matches can cross the seams. With "a<b" in front,
    // removing the script block first lets the open "<b" run on to the next "<b>" tag, and all of
    // it goes as one tag.
    for (int i = 0; i < 200; ++i)
        mixed += edges[i % edges.size()] + QStringLiteral("<Script>s%1</script> 段 \t&quot;<b>%1</b>\n \n\n").arg(i);
    for (const QString &html : edges + QStringList{mixed})
        EXPECT_EQ(WebFetchTool::extractHtmlText(html), stepByStep(html)) << html.left(80).toStdString();
}

TEST(WebSearchTool, ResultsArePairedWithSnippetsAndListed) {
    ScriptedWebServer server;
    // Three links but two snippets, with an upper-case CLASS, an additional attribute and markup
    // inside the text. Snippets go to links by position, so the third result has none.
    const QByteArray page =
        "<table><tr><td><a rel=\"nofollow\" CLASS=\"result-link\" href=\"https://a.example/1?x=1&amp;y=2\">First "
        "<b>结果</b></a></td></tr>\n<tr><td class=\"result-snippet\">Snippet &amp; <b>one</b>\n</td></tr>\n"
        "<a class=\"result-link\" href=\"https://b.example/\">Second</a>\n<td class=\"result-snippet\">two</td>\n"
        "<a class=\"result-link\" href=\"https://c.example/\">Third</a></table>";
    server.respond = [&](const SeenRequest &r) -> QByteArray {
        // The test query is recognised in the encoded form body. Here the first link has an empty
        // title and is dropped from the results.
        if (r.body.contains("q=empty"))
            return httpAnswer("200 OK", "text/html",
                              "<a class=\"result-link\" href=\"https://x.example/\"><b></b></a>"
                              "<a class=\"result-link\" href=\"https://y.example/\">Y</a>");
        if (r.body.contains("q=fail"))
            return httpAnswer("500 Internal Server Error", "text/html", "x");
        return httpAnswer("200 OK", "text/html", page);
    };
    WebSearchTool search;
    // Points the search at the test server; the tool adds the path /lite/ itself, as checked
    // below.
    search.setSearchBaseUrl(QUrl(server.url("")));
    const tool::ToolResult found = test::run(search.execute(toolArgs({{"query", "C++ 协程 & co"}})));
    // The "&amp;" in the link address stays as it stands in the page, while the one in the snippet
    // is decoded.
    EXPECT_EQ(found, tool::ToolResult::success(QStringLiteral(
                         "Search results for \"C++ 协程 & co\":\n\n1. **First 结果**\n   URL: "
                         "https://a.example/1?x=1&amp;y=2\n   Snippet & one\n\n2. **Second**\n   URL: "
                         "https://b.example/\n   two\n\n3. **Third**\n   URL: https://c.example/")));
    ASSERT_EQ(server.requests.size(), 1u);
    // A reference into the server's list. It holds until the next search adds a request, which may
    // move the elements, so the checks on it come before any further search.
    const SeenRequest &sent = server.requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/lite/");
    // The plus signs must be sent as %2B and the ampersand as %26, or the server would read them
    // as a space and as the start of a new field. Spaces go out as %20.
    EXPECT_EQ(sent.body, "q=C%2B%2B%20%E5%8D%8F%E7%A8%8B%20%26%20co&kl=wt-wt");
    EXPECT_TRUE(sent.head.contains("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
    EXPECT_TRUE(sent.head.contains("\r\nAccept: text/html,application/xhtml+xml\r\n"));
    EXPECT_TRUE(sent.head.contains("Chrome/120.0.0.0 Safari/537.36\r\n"));

    EXPECT_EQ(test::run(search.execute(toolArgs({{"query", "x"}, {"max_results", 2}}))).content.count(QStringLiteral("URL: ")), 2);
    // Zero and negative limits give the same answer as a search without results, not an error.
    for (const int n : {0, -3})
        EXPECT_EQ(test::run(search.execute(toolArgs({{"query", "x"}, {"max_results", n}}))),
                  tool::ToolResult::success(QStringLiteral("No search results found for: x")));
    // A dropped first result is not replaced by a later link.
    EXPECT_EQ(test::run(search.execute(toolArgs({{"query", "empty"}, {"max_results", 1}}))),
              tool::ToolResult::success(QStringLiteral("No search results found for: empty")));
    EXPECT_EQ(test::run(search.execute(toolArgs({{"query", "fail"}}))),
              tool::ToolResult::error(QStringLiteral("Search failed: HTTP 500")));
    EXPECT_EQ(test::run(search.execute(Json::object())), tool::ToolResult::error(QStringLiteral("query is required")));
    // A limit above the number of links returns what there is.
    EXPECT_EQ(WebSearchTool::parseResults(QString::fromUtf8(page), 9).size(), 3);
    EXPECT_EQ(WebSearchTool::parseResults(QStringLiteral("<p>no markup</p>"), 9).size(), 0);
    // Looks at the scheme alone and sends nothing, so the test needs no outside network.
    EXPECT_EQ(WebSearchTool::defaultSearchBaseUrl().scheme(), QStringLiteral("https"));
}
