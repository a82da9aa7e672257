/*
 * Checks how the stored JSON text of MCP servers is read into entries and written again. parseList
 * accepts a list of servers or an older map keyed by name, and gives an empty list for text it
 * cannot use instead of throwing. The factories stdio, sse and http build entries by transport,
 * and toMap and toJsonString write only the keys that are set. Equality and the text form look at
 * a few members only, so tests that need full detail compare the written JSON.
 */
#include "test_printers.h"
#include "testsupport/test_support.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace zorv;
using namespace zorv::pilot;

namespace {
// Names in list order, so a comparison also covers the order of the servers.
QStringList serverNames(const QList<McpServerConfig> &servers) {
    QStringList out;
    for (const auto &s : servers)
        out << s.name;
    return out;
}
} // namespace

TEST(McpServerConfig, ParseListOfInputsThatHoldNoServer) {
    // Apart from the absent and the empty text, these are all valid JSON: an empty list, or a
    // value that is neither a list nor an object.
    const std::optional<QString> inputs[] = {std::nullopt, QString(), QStringLiteral("[]"), QStringLiteral("null"),
                                             QStringLiteral("42"), QStringLiteral("\"text\""), QStringLiteral("true")};
    for (const auto &input : inputs)
        EXPECT_TRUE(McpServerConfig::parseList(input).isEmpty()) << input.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(McpServerConfig, ParseListOfABrokenInputIsEmptyWithADebugLineOnly) {
    // Debug lines are not printed, so nothing reaches the console either way.
    zorv::test::LogCapture capture;
    // One bad part empties the whole result. In the third text the first element is fine, yet it
    // is not returned either.
    const QString broken[] = {
        QStringLiteral("{not json"),
        QStringLiteral(R"([{"name":"a","enabled":1}])"),           // a flag given as a number
        QStringLiteral(R"([{"name":"a"}, 5])"),                    // an element that is no object
        QStringLiteral(R"([{"name":"a","args":"-y"}])"),           // args that is no list
        QStringLiteral(R"([{"name":"a","timeout":1.5}])"),         // no integer
        QStringLiteral(R"({"a":{"env":{"K":"v"},"headers":[1]}})"), // headers that is no object
    };
    for (const QString &input : broken)
        EXPECT_TRUE(McpServerConfig::parseList(input).isEmpty()) << input.toStdString();
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST(McpServerConfig, ParseListReadsTheListFormInOrder) {
    const QString stored = QStringLiteral(
        R"([{"name":"files","displayName":"文件","transportType":"stdio","command":"npx","args":["-y",1,true],)"
        R"("env":{"B":"2","A":3},"enabled":false,"autoStart":false,"timeout":30,)"
        R"("retryConfig":{"maxRetries":5}},{"name":"web","transportType":"http","url":"http://127.0.0.1:9/mcp",)"
        R"("headers":{"Authorization":"Bearer x"}},{}])");
    const QList<McpServerConfig> servers = McpServerConfig::parseList(stored);
    ASSERT_EQ(servers.size(), 3);
    const McpServerConfig &files = servers[0];
    EXPECT_EQ(files.name, QStringLiteral("files"));
    EXPECT_EQ(files.displayName, QStringLiteral("文件"));
    EXPECT_EQ(files.command, QStringLiteral("npx"));
    // Elements that are no text are converted one by one: 1 becomes "1" and true becomes "true".
    // The same goes for the 3 in env.
    EXPECT_EQ(files.args, (QStringList{"-y", "1", "true"}));
    EXPECT_EQ(files.env, (McpTextMap{{"B", "2"}, {"A", "3"}}));
    EXPECT_FALSE(files.enabled);
    EXPECT_FALSE(files.autoStart);
    EXPECT_EQ(files.timeout, 30);
    // Only maxRetries is given; the delay of 1000 and the backoff come from the defaults.
    EXPECT_EQ(files.retryConfig, (McpRetryConfig{5, 1000, true}));
    EXPECT_EQ(servers[1].transportType, QStringLiteral("http"));
    EXPECT_EQ(servers[1].headers, (McpTextMap{{"Authorization", "Bearer x"}}));
    EXPECT_TRUE(servers[1].enabled);
    // A map without "name" gives the empty name and the defaults.
    EXPECT_EQ(servers[2].name, QString());
    EXPECT_EQ(servers[2].transportType, QStringLiteral("stdio"));
    EXPECT_TRUE(servers[2].enabled && servers[2].autoStart);
    // A missing retryConfig stays absent and is not replaced by a default one, so it is not
    // written out later.
    EXPECT_FALSE(servers[2].retryConfig);
    // Written back, the list reads the same.
    const QString written = McpServerConfig::toJsonString(servers);
    // The texts are compared, not the servers, because equality would overlook a lost url, env or
    // timeout.
    EXPECT_EQ(McpServerConfig::toJsonString(McpServerConfig::parseList(written)), written);
}

TEST(McpServerConfig, ParseListReadsTheOlderMapForm) {
    const QList<McpServerConfig> servers = McpServerConfig::parseList(
        QStringLiteral(R"({"a":{"command":"x"},"b":5,"c":{"name":"z","transportType":"sse","url":"u"},)"
                       R"("files":{"command":"npx","args":["-y","server"]}})"));
    // The key serves as the name unless the entry has its own, so "c" turns into "z". The value 5
    // under "b" is skipped here, whereas in the list form it would empty the result.
    EXPECT_EQ(serverNames(servers), (QStringList{"a", "z", "files"}));
    // An entry without a transportType is taken as stdio.
    EXPECT_EQ(servers[0].transportType, QStringLiteral("stdio"));
    EXPECT_EQ(servers[0].command, QStringLiteral("x"));
    EXPECT_TRUE(servers[0].enabled && servers[0].autoStart);
    EXPECT_EQ(servers[1].transportType, QStringLiteral("sse"));
    EXPECT_EQ(servers[1].url, QStringLiteral("u"));
    EXPECT_EQ(servers[2].args, (QStringList{"-y", "server"}));
}

TEST(McpServerConfig, OneServerIsWrittenWithoutBlanksAndOnlyTheKeysItHas) {
    // The text is compared exactly, so the order of the keys is part of the check. The flags are
    // written even when they hold their defaults.
    EXPECT_EQ(McpServerConfig::toJsonString({McpServerConfig::stdio(QStringLiteral("files"), QStringLiteral("npx"))}),
              QStringLiteral(R"([{"name":"files","transportType":"stdio","command":"npx","enabled":true,"autoStart":true}])"));
    const Json sse = McpServerConfig::sse(QStringLiteral("s"), QStringLiteral("http://h/sse")).toMap();
    // Members without a value leave no key behind, not even a null or an empty list.
    EXPECT_FALSE(sse.contains("command") || sse.contains("args") || sse.contains("env") || sse.contains("headers"));
    EXPECT_EQ(sse["transportType"], "sse");
    McpServerConfig full = McpServerConfig::http(QStringLiteral("h"), QStringLiteral("u"), McpTextMap{{"K", "V"}});
    full.description = QStringLiteral("d");
    full.timeout = 5;
    full.retryConfig = McpRetryConfig{1, 200, false};
    // With every optional group set, this fixes where description, headers, timeout and
    // retryConfig stand among the other keys.
    EXPECT_EQ(QString::fromStdString(full.toMap().dump()),
              QStringLiteral(R"({"name":"h","description":"d","transportType":"http","url":"u","headers":{"K":"V"},)"
                             R"("enabled":true,"autoStart":true,"timeout":5,)"
                             R"("retryConfig":{"maxRetries":1,"retryDelay":200,"exponentialBackoff":false}})"));
}

TEST(McpServerConfig, EqualityLooksAtNameTypeCommandAndEnabledOnly) {
    McpServerConfig a = McpServerConfig::sse(QStringLiteral("s"), QStringLiteral("http://one"));
    // Differs from a in url and headers, and below in timeout, none of which equality looks at.
    McpServerConfig b = McpServerConfig::sse(QStringLiteral("s"), QStringLiteral("http://two"), McpTextMap{{"K", "V"}});
    b.timeout = 9;
    EXPECT_EQ(a, b);
    // Equal servers must have equal hashes, or the set below could keep both. A member added to
    // the equality has to be looked at in the hash as well.
    EXPECT_EQ(std::hash<McpServerConfig>()(a), std::hash<McpServerConfig>()(b));
    // The set holds copies, so switching off b afterwards does not disturb it.
    std::unordered_set<McpServerConfig> set{a, b};
    EXPECT_EQ(set.size(), 1u);
    b.enabled = false;
    EXPECT_NE(a, b);
    McpServerConfig c = McpServerConfig::stdio(QStringLiteral("s"), QStringLiteral("npx"));
    // Brings the type in line with a, so that the command is the only compared member left that
    // differs.
    c.transportType = QStringLiteral("sse");
    EXPECT_NE(a, c); // a command against none
    EXPECT_EQ((McpRetryConfig{3, 1000, true}), McpRetryConfig());
    EXPECT_NE((McpRetryConfig{3, 1000, false}), McpRetryConfig());
    // The retry defaults are 3, 1000 and true, and this equality does look at the backoff, as the
    // check above shows.
    EXPECT_EQ(std::hash<McpRetryConfig>()(McpRetryConfig{}), std::hash<McpRetryConfig>()(McpRetryConfig{3, 1000, true}));
}

TEST(McpServerConfig, TextFormsHideAddressesAndSecrets) {
    McpServerConfig server = McpServerConfig::http(QStringLiteral("web"), QStringLiteral("https://secret.example/mcp"),
                                                   McpTextMap{{"Authorization", "Bearer sk-123"}});
    // The url and the headers are set on this server, yet the text holds just the name, the
    // transport and the enabled flag, so it can go into a log line without them.
    EXPECT_EQ(server.toString(), QStringLiteral("McpServerConfig(name: web, transportType: http, enabled: true)"));
    EXPECT_EQ(McpRetryConfig().toString(),
              QStringLiteral("McpRetryConfig(maxRetries: 3, retryDelay: 1000, exponentialBackoff: true)"));
}
