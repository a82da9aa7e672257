// The MCP endpoint's configuration record and its start, restart and stop.
#include "../ai_fixture.h"
#include "core/hooks/app_startup_hooks.h"
#include "features/mcp/service/mcp_manager.h"
#include "features/mcp/service/mcp_server.h"
#include "features/mcp/service/mcp_startup.h"
#include "testsupport/key_store_away.h"
#include "testsupport/mcp_test_client.h"
#include "features/mcp/service/mcp_endpoint.h"
#include "zorvline_shared/secret_store.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QTcpServer>
#include <QTextStream>
#include <QThread>
#include <gtest/gtest.h>

namespace zorv {
namespace {

const QString kManagerKey = QStringLiteral("sentinel-manager-key-91c2");

// A port that was free a moment ago.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

TEST(McpConfigRecord, JsonForms) {
    EXPECT_EQ(MCPConfig::defaultConfig().toJsonString(), QStringLiteral(R"({"host":"localhost","port":9898,"key":null})"));
    const MCPConfig keyed{QStringLiteral("127.0.0.1"), 9000, QStringLiteral("k")};
    EXPECT_EQ(keyed.toJson(), (Json{{"host", "127.0.0.1"}, {"port", 9000}, {"key", "k"}}));
    EXPECT_EQ(MCPConfig::fromJsonString(keyed.toJsonString()), keyed);

    struct Case {
        const char *text;
        std::optional<MCPConfig> expected;
    } cases[] = {
        {"{}", MCPConfig::defaultConfig()},
        {R"({"host":null,"port":null,"key":null})", MCPConfig::defaultConfig()},
        {R"({"host":"::1","port":1})", MCPConfig{QStringLiteral("::1"), 1, std::nullopt}},
        {R"({"key":""})", MCPConfig{QStringLiteral("localhost"), 9898, QString()}},
        {R"({"host":5})", std::nullopt},
        {R"({"port":"9898"})", std::nullopt},
        {R"({"port":98.5})", std::nullopt},
        {R"({"key":1})", std::nullopt},
        {"[]", std::nullopt},
        {"{bad", std::nullopt},
    };
    for (const Case &c : cases) {
        test::LogCapture log;
        EXPECT_EQ(MCPConfig::fromJsonString(QString::fromUtf8(c.text)), c.expected) << c.text;
        EXPECT_EQ(log.contains(QStringLiteral("解析MCP配置失败: ")), !c.expected) << c.text;
    }
}

TEST(McpConfigRecord, EqualityValidityAndText) {
    const MCPConfig a{QStringLiteral("localhost"), 9898, QStringLiteral("one")};
    MCPConfig b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.key = QStringLiteral("two");
    EXPECT_NE(a, b);
    b.key.reset();
    EXPECT_NE(a, b);
    EXPECT_NE(a, (MCPConfig{QStringLiteral("localhost"), 9899, QStringLiteral("one")}));

    struct Case {
        QString host;
        int port;
        bool valid;
    } cases[] = {{QStringLiteral("localhost"), 9898, true}, {QStringLiteral("localhost"), 0, false},
                 {QStringLiteral("localhost"), -1, false},  {QString(), 9898, false},
                 {QStringLiteral("h"), 70000, true}};
    for (const Case &c : cases)
        EXPECT_EQ((MCPConfig{c.host, c.port, std::nullopt}.isValid()), c.valid) << c.host.toStdString() << c.port;

    struct HostCase {
        QString host;
        bool loopback;
    } hosts[] = {{QStringLiteral("localhost"), true}, {QStringLiteral("LocalHost"), true},
                 {QStringLiteral("127.0.0.1"), true}, {QStringLiteral("127.8.9.10"), true},
                 {QStringLiteral("::1"), true},       {QStringLiteral("[::1]"), true},
                 {QStringLiteral("0.0.0.0"), false},  {QStringLiteral("192.168.1.2"), false},
                 {QStringLiteral("localhost.evil.example"), false}, {QString(), false}};
    for (const HostCase &c : hosts)
        EXPECT_EQ(MCPConfig::isLoopbackHost(c.host), c.loopback) << c.host.toStdString();

    const MCPConfig secret{QStringLiteral("localhost"), 9898, kManagerKey};
    EXPECT_EQ(secret.toString(),
              QStringLiteral("MCPConfig(host: localhost, port: 9898, summary: HTTP: localhost:9898)"));
}

class McpManagerTest : public test::AiTest {
protected:
    void TearDown() override {
        test::run(manager().stopServer());
        manager().setToolRegistrars({});
        manager().setStartupPort(std::nullopt);
        AppStartupHooks::instance().startMcpServer = {};
        MCPEndpoint::instance() = MCPEndpoint{};
        test::AiTest::TearDown();
    }
    static MCPManager &manager() { return MCPManager::instance(); }
    AIConfigServiceImpl &service() { return AIConfigServiceImpl::instance(spaceId); }
    // What a new run of the program finds: the last run's reads are forgotten.
    static void nextRun(std::shared_ptr<SecretStore> store) {
        AIConfigServiceImpl::resetForTests();
        SecretStore::setInstance(std::move(store));
    }
    static Json ping() { return Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}}; }
    static QString failure(QCoro::Task<> task) {
        try {
            test::run(std::move(task));
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
};

TEST_F(McpManagerTest, RestartStopAndInvalidConfigurations) {
    test::LogCapture log;
    const int port = freePort();
    test::run(manager().restart(MCPConfig{QStringLiteral("localhost"), port, kManagerKey}));
    ASSERT_TRUE(manager().isRunning());
    EXPECT_EQ(manager().port(), port);
    EXPECT_TRUE(log.contains(QStringLiteral("MCP Server listening on http://localhost:%1/mcp").arg(port)));
    EXPECT_TRUE(log.contains(QStringLiteral("Registered tools: Note, Document, Task, Screenshot")));
    test::McpTestClient client{quint16(port)};
    client.authorization = "Bearer " + kManagerKey.toUtf8();
    EXPECT_EQ(client.initialize()["result"]["serverInfo"]["name"], "zorvline");

    struct Case {
        MCPConfig config;
        QString message;
    } cases[] = {
        {MCPConfig{QStringLiteral("localhost"), 0, std::nullopt}, QStringLiteral("MCP配置无效: HTTP: localhost:0")},
        {MCPConfig{QString(), port, std::nullopt}, QStringLiteral("MCP配置无效: HTTP: :%1").arg(port)},
        {MCPConfig{QStringLiteral("0.0.0.0"), port, std::nullopt},
         QStringLiteral("MCP配置无效: 非本机地址需要设置访问密钥")},
        {MCPConfig{QStringLiteral("0.0.0.0"), port, QString()},
         QStringLiteral("MCP配置无效: 非本机地址需要设置访问密钥")},
        // A standard client cannot send such a key in its Authorization header.
        {MCPConfig{QStringLiteral("localhost"), port, QStringLiteral("密钥")},
         QStringLiteral("MCP配置无效: 访问密钥只能包含可见的ASCII字符")},
        {MCPConfig{QStringLiteral("localhost"), port, QStringLiteral("two words")},
         QStringLiteral("MCP配置无效: 访问密钥只能包含可见的ASCII字符")},
    };
    for (const Case &c : cases) {
        test::run(manager().restart(MCPConfig{QStringLiteral("127.0.0.1"), port, std::nullopt}));
        ASSERT_TRUE(manager().isRunning());
        EXPECT_EQ(failure(manager().restart(c.config)), c.message);
        EXPECT_FALSE(manager().isRunning()) << c.message.toStdString();
        EXPECT_EQ(client.post(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}}).status, 0);
    }
    test::run(manager().stopServer());
    test::run(manager().stopServer());
    EXPECT_FALSE(manager().isRunning());
    EXPECT_FALSE(log.contains(kManagerKey));
}

TEST_F(McpManagerTest, APortInUseFailsAndKeepsNoServer) {
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    test::LogCapture log;
    const QString why =
        failure(manager().restart(MCPConfig{QStringLiteral("localhost"), occupant.serverPort(), kManagerKey}));
    EXPECT_TRUE(why.startsWith(QStringLiteral("MCP服务器无法监听 localhost:%1: ").arg(occupant.serverPort())))
        << why.toStdString();
    EXPECT_FALSE(why.contains(kManagerKey));
    EXPECT_FALSE(manager().isRunning());
    EXPECT_EQ(manager().port(), 0);
    EXPECT_FALSE(log.contains(kManagerKey));
    EXPECT_FALSE(failure(manager().restart(MCPConfig{QStringLiteral("localhost"), 70000, std::nullopt})).isEmpty());
    EXPECT_FALSE(manager().isRunning());
}

TEST_F(McpManagerTest, CallsUnderTheLockRunOneAfterAnother) {
    const int first = freePort();
    const int second = freePort();
    // Started together, they finish in order; the last one wins.
    std::vector<QString> done;
    auto step = [&](QCoro::Task<> task, QString name) -> QCoro::Task<> {
        co_await std::move(task);
        done.push_back(name);
    };
    auto a = step(manager().restart(MCPConfig{QStringLiteral("127.0.0.1"), first, std::nullopt}), QStringLiteral("a"));
    auto b = step(manager().stopServer(), QStringLiteral("b"));
    auto c = step(manager().restart(MCPConfig{QStringLiteral("127.0.0.1"), second, std::nullopt}), QStringLiteral("c"));
    test::run(std::move(a));
    test::run(std::move(b));
    test::run(std::move(c));
    EXPECT_EQ(done, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(manager().isRunning());
    EXPECT_EQ(manager().port(), second);
}

TEST_F(McpManagerTest, ToolsAreAnnouncedInRegistrationOrder) {
    auto group = [](QStringList names) {
        return [names](McpServer &server) {
            for (const QString &n : names)
                server.registerTool({n, n, mcpInputSchema({}), [n](Json) -> QCoro::Task<McpCallResult> {
                                         co_return McpCallResult::text(n);
                                     }});
        };
    };
    manager().setToolRegistrars({group({QStringLiteral("note_a"), QStringLiteral("note_b")}),
                                 group({QStringLiteral("doc_a")}), group({QStringLiteral("task_a")}),
                                 group({QStringLiteral("shot_a")})});
    const int port = freePort();
    test::run(manager().restart(MCPConfig{QStringLiteral("localhost"), port, std::nullopt}));
    test::McpTestClient client{quint16(port)};
    std::vector<std::string> names;
    const Json listed = client.request("tools/list");
    for (const Json &t : listed["result"]["tools"])
        names.push_back(t["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"note_a", "note_b", "doc_a", "task_a", "shot_a"}));
}

TEST_F(McpManagerTest, TheLaunchSlotAndTheSettingsEndpointStartTheStoredConfiguration) {
    installMcpServerStartup();
    const int port = freePort();
    test::run(service().saveMcpConfig(MCPConfig{QStringLiteral("127.0.0.1"), port, kManagerKey}));
    ASSERT_TRUE(AppStartupHooks::instance().startMcpServer);
    test::run(AppStartupHooks::instance().startMcpServer());
    ASSERT_TRUE(manager().isRunning());
    EXPECT_EQ(manager().runningConfig().key, kManagerKey);
    test::McpTestClient client{quint16(port)};
    EXPECT_EQ(client.post(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}}).status, 401);
    EXPECT_TRUE(MCPEndpoint::instance().isRunning());
    test::run(MCPEndpoint::instance().stop());
    EXPECT_FALSE(manager().isRunning());

    // An unreadable stored text starts nothing.
    configService().writeConfig(AIConfigServiceImpl::kMcpConfigKey, QStringLiteral("{bad"));
    test::run(manager().startServer());
    EXPECT_FALSE(manager().isRunning());
}

TEST_F(McpManagerTest, APerRunPortFromTheEnvironmentIsUsedByTheLaunchStartOnly) {
    const int stored = freePort();
    int perRun = freePort();
    while (perRun == stored)
        perRun = freePort();
    test::run(service().saveMcpConfig(MCPConfig{QStringLiteral("localhost"), stored, std::nullopt}));
    struct Case {
        QByteArray value;
        int expected;
    } cases[] = {{QByteArray::number(perRun), perRun}, {"", stored}, {"zero", stored}, {"0", stored}};
    for (const Case &c : cases) {
        qputenv("ZORVLINE_MCP_PORT", c.value);
        installMcpServerStartup();
        qunsetenv("ZORVLINE_MCP_PORT");
        test::run(AppStartupHooks::instance().startMcpServer());
        ASSERT_TRUE(manager().isRunning()) << c.value.toStdString();
        EXPECT_EQ(manager().port(), c.expected) << c.value.toStdString();
        // The settings page's restart keeps the configuration it is given.
        test::run(MCPEndpoint::instance().restartWith(MCPConfig{QStringLiteral("localhost"), stored, std::nullopt}));
        EXPECT_EQ(manager().port(), stored);
        test::run(manager().stopServer());
    }
}

TEST_F(McpManagerTest, TheLaunchWiringRegistersTheEndpointsToolGroupsInOrder) {
    installMcpServerStartup();
    const int port = freePort();
    test::run(manager().restart(MCPConfig{QStringLiteral("localhost"), port, std::nullopt}));
    test::McpTestClient client{quint16(port)};
    std::vector<std::string> names;
    const Json listed = client.request("tools/list");
    for (const Json &t : listed["result"]["tools"])
        names.push_back(t["name"]);
    // 5 note, 2 document, 35 task and 3 screenshot tools, each group in its order.
    ASSERT_EQ(names.size(), 45u);
    struct Mark {
        size_t index;
        const char *name;
    } marks[] = {{0, "create_note"},        {4, "update_note"},          {5, "create_document"},
                 {6, "open_document"},      {7, "create_task"},          {18, "query_task_tree"},
                 {19, "create_task_note"},  {34, "delete_task_record"},  {35, "get_task_statistics"},
                 {41, "current_task_item"}, {42, "screenshot"},          {43, "screenshot_list_components"},
                 {44, "screenshot_batch"}};
    for (const Mark &m : marks)
        EXPECT_EQ(names[m.index], m.name) << m.index;
    for (const Json &t : listed["result"]["tools"]) {
        EXPECT_EQ(t["inputSchema"]["type"], "object") << t["name"];
        EXPECT_TRUE(t["inputSchema"]["properties"].is_object()) << t["name"];
        EXPECT_FALSE(t["description"].get<std::string>().empty()) << t["name"];
    }
    EXPECT_EQ(listed["result"]["tools"][35]["inputSchema"], (Json{{"type", "object"}, {"properties", Json::object()}}));
    EXPECT_EQ(listed["result"]["tools"][0]["inputSchema"]["required"], Json::array({"title", "content"}));
}

TEST_F(McpManagerTest, TheLaunchedEndpointRefusesDeeplyNestedMessagesAndKeepsServing) {
    installMcpServerStartup();
    const int port = freePort();
    test::run(manager().restart(MCPConfig{QStringLiteral("localhost"), port, std::nullopt}));
    test::McpTestClient client{quint16(port)};
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    for (const int depth : {1000000, 30000}) {
        const QByteArray body = R"({"jsonrpc":"2.0","id":)" + nested(depth) + R"(,"method":"tools/list"})";
        const test::McpHttpReply reply = client.send("POST", "/mcp", body);
        EXPECT_EQ(reply.status, 400) << depth;
        EXPECT_EQ(reply.json()["error"]["code"], -32700) << depth;
    }
    // Arguments within the bound reach the tools' own argument check.
    const Json called = client.callTool("create_note", Json{{"title", Json::parse(nested(400).toStdString())},
                                                            {"content", "x"}});
    EXPECT_EQ(called["error"]["code"], -32602);
    EXPECT_EQ(client.request("tools/list")["result"]["tools"].size(), 45u);
}

// A key set while the key store was there, and at the next start the store cannot give it (a
// locked keyring, no Secret Service): the endpoint stays shut, where it opened on 127.0.0.1
// without a key for any local program; once the store gives the key again it opens with it.
TEST_F(McpManagerTest, AKeySetThatTheStoreCannotGiveAtStartKeepsTheEndpointShutUntilItCan) {
    installMcpServerStartup();
    const int port = freePort();
    auto memory = std::make_shared<MemorySecretStore>();
    SecretStore::setInstance(memory);
    test::run(service().saveMcpConfig(MCPConfig{QStringLiteral("127.0.0.1"), port, kManagerKey}));
    EXPECT_EQ(configService().readRaw(AIConfigServiceImpl::kMcpKeySetKey), Json(true));

    nextRun(std::make_shared<test::KeyStoreAway>());
    test::LogCapture log;
    test::run(AppStartupHooks::instance().startMcpServer());
    test::McpTestClient client{quint16(port)};
    EXPECT_EQ(client.post(ping()).status, 0) << "answered without its key";
    EXPECT_FALSE(manager().isRunning());
    EXPECT_EQ(AIConfigServiceImpl::mcpKeyProblem(), AIConfigServiceImpl::kMcpKeyProblem);
    EXPECT_TRUE(log.contains(QStringLiteral("MCP服务器未启动: ") + AIConfigServiceImpl::kMcpKeyProblem)) << log.text().toStdString();
    // Nor through the settings page's start or a save that keeps the unread key.
    const MCPConfig shown = *test::run(service().getMcpConfig());
    EXPECT_FALSE(shown.key);
    EXPECT_EQ(failure(MCPEndpoint::instance().restartWith(shown)), AIConfigServiceImpl::kMcpKeyProblem);
    EXPECT_EQ(failure(manager().restart(MCPConfig{QStringLiteral("127.0.0.1"), port, QString()})),
              AIConfigServiceImpl::kMcpKeyProblem);
    EXPECT_EQ(client.post(ping()).status, 0);
    // A key the user gives now is used.
    test::run(manager().restart(MCPConfig{QStringLiteral("127.0.0.1"), port, QStringLiteral("other-key")}));
    EXPECT_EQ(client.post(ping()).status, 401);
    test::run(manager().stopServer());

    nextRun(memory);
    test::run(AppStartupHooks::instance().startMcpServer());
    ASSERT_TRUE(manager().isRunning());
    EXPECT_FALSE(AIConfigServiceImpl::mcpKeyProblem());
    EXPECT_EQ(client.post(ping()).status, 401);
    client.authorization = "Bearer " + kManagerKey.toUtf8();
    EXPECT_EQ(client.post(ping()).status, 200);
    EXPECT_FALSE(log.contains(kManagerKey));
}

// A configuration read while the store could not give its key (the settings page's, kept while
// it shows) and a later read that got it: the later read no longer lets the keyless one open the
// endpoint, where it cleared the process's note of the unread key and the page's start then
// answered every local program on 127.0.0.1 without a key.
TEST_F(McpManagerTest, AKeylessConfigurationReadBeforeTheStoreCameBackNeverOpensTheEndpoint) {
    installMcpServerStartup();
    const int port = freePort();
    auto memory = std::make_shared<MemorySecretStore>();
    SecretStore::setInstance(memory);
    test::run(service().saveMcpConfig(MCPConfig{QStringLiteral("127.0.0.1"), port, kManagerKey}));
    nextRun(std::make_shared<test::KeyStoreAway>());
    const MCPConfig shown = *test::run(service().getMcpConfig());
    ASSERT_FALSE(shown.key);
    SecretStore::setInstance(memory); // the keyring unlocked meanwhile
    ASSERT_EQ(test::run(service().getMcpConfig())->key, kManagerKey);
    ASSERT_FALSE(AIConfigServiceImpl::mcpKeyProblem());
    test::McpTestClient client{quint16(port)};
    EXPECT_EQ(failure(MCPEndpoint::instance().restartWith(shown)), AIConfigServiceImpl::kMcpKeyLeftOut);
    EXPECT_EQ(failure(manager().restart(shown)), AIConfigServiceImpl::kMcpKeyLeftOut);
    EXPECT_FALSE(manager().isRunning());
    EXPECT_EQ(client.post(ping()).status, 0) << "answered without its key";
    // With the key it opens, and a key cleared on purpose opens it without one.
    test::run(manager().restart(*test::run(service().getMcpConfig())));
    EXPECT_EQ(client.post(ping()).status, 401);
    test::run(service().saveMcpConfig(shown));
    test::run(manager().restart(shown));
    EXPECT_EQ(client.post(ping()).status, 200);
    test::run(manager().stopServer());
}

// Whether a key is set is kept beside the configuration, so a run without a key store tells a
// key it cannot read from none: users without a keyring who never set a key save and start as
// before (the store is not even asked), a cleared key clears the mark, a mark whose key the
// store does not hold keeps the endpoint shut, and a configuration stored before the mark
// opens without a key only when the store says it holds none.
TEST_F(McpManagerTest, TheKeySetMarkTellsAKeyTheStoreCannotGiveFromNone) {
    installMcpServerStartup();
    const int port = freePort();
    const MCPConfig keyless{QStringLiteral("127.0.0.1"), port, std::nullopt};
    const MCPConfig keyed{QStringLiteral("127.0.0.1"), port, kManagerKey};
    const QString mark = AIConfigServiceImpl::kMcpKeySetKey;
    auto away = std::make_shared<test::KeyStoreAway>();
    // Never a keyring, never a key.
    nextRun(away);
    test::run(service().saveMcpConfig(keyless));
    EXPECT_EQ(configService().readRaw(mark), Json(false));
    nextRun(away);
    test::run(AppStartupHooks::instance().startMcpServer());
    ASSERT_TRUE(manager().isRunning());
    EXPECT_EQ(test::McpTestClient{quint16(port)}.post(ping()).status, 200);
    EXPECT_EQ(away->reads + away->writes + away->removes, 0);
    EXPECT_FALSE(AIConfigServiceImpl::mcpKeyProblem());
    test::run(manager().stopServer());

    // Set, then cleared while the store was there: no key at a run without it.
    auto memory = std::make_shared<MemorySecretStore>();
    nextRun(memory);
    test::run(service().saveMcpConfig(keyed));
    test::run(service().saveMcpConfig(keyless));
    EXPECT_EQ(configService().readRaw(mark), Json(false));
    EXPECT_EQ(test::run(memory->read(AIConfigServiceImpl::kMcpSecretKey)), std::nullopt);
    nextRun(away);
    test::run(AppStartupHooks::instance().startMcpServer());
    EXPECT_TRUE(manager().isRunning());
    test::run(manager().stopServer());

    // A store that refuses the new key leaves the mark as it was.
    nextRun(away);
    EXPECT_FALSE(failure(service().saveMcpConfig(keyed)).isEmpty());
    EXPECT_EQ(configService().readRaw(mark), Json(false));

    // Marked, but the store holds no key (another keyring): shut, and said.
    nextRun(memory);
    test::run(service().saveMcpConfig(keyed));
    test::run(memory->remove(AIConfigServiceImpl::kMcpSecretKey));
    nextRun(memory);
    test::run(AppStartupHooks::instance().startMcpServer());
    EXPECT_FALSE(manager().isRunning());
    EXPECT_EQ(AIConfigServiceImpl::mcpKeyProblem(), AIConfigServiceImpl::kMcpKeyMissing);

    // Stored before the mark was kept: the store decides, and the mark is written from it.
    const struct {
        const char *name;
        std::optional<QString> held; // what the store holds; none: nothing
        bool storeThere;
        bool opens;
        std::optional<Json> markAfter;
    } cases[] = {
        {"key held", kManagerKey, true, true, Json(true)},
        {"nothing held", std::nullopt, true, true, Json(false)},
        {"store away", std::nullopt, false, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto held = std::make_shared<MemorySecretStore>();
        if (c.held)
            test::run(held->write(AIConfigServiceImpl::kMcpSecretKey, *c.held));
        configService().writeConfig(AIConfigServiceImpl::kMcpConfigKey, keyless.toJsonString());
        configService().writeRaw(mark, Json());
        nextRun(c.storeThere ? std::shared_ptr<SecretStore>(held) : away);
        test::run(AppStartupHooks::instance().startMcpServer());
        EXPECT_EQ(manager().isRunning(), c.opens);
        EXPECT_EQ(manager().isRunning() && manager().runningConfig().key, c.held.has_value());
        const std::optional<Json> after = configService().readRaw(mark);
        EXPECT_EQ(after && !after->is_null() ? after : std::nullopt, c.markAfter);
        test::run(manager().stopServer());
    }
}

// A fresh process makes the endpoint as a new user's start does: it says on which threads the TLS
// back end's plug-in was loaded, which the HTTP server loads as it is made.
constexpr char kMcpTlsChild[] = "mcp-tls-back-end";
QMutex g_mcpTlsMutex;
int g_mcpTlsOnMain = 0, g_mcpTlsAside = 0;
const test::ChildMode mcpTlsChild(kMcpTlsChild, [] {
    QLoggingCategory::setFilterRules(QStringLiteral("qt.core.library.debug=true"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        if (!text.contains(QLatin1String("opensslbackend")) || !text.endsWith(QLatin1String(" loaded library")))
            return;
        QMutexLocker held(&g_mcpTlsMutex);
        ++(QThread::currentThread() == QCoreApplication::instance()->thread() ? g_mcpTlsOnMain : g_mcpTlsAside);
    });
    test::run(MCPManager::instance().restart(MCPConfig{QStringLiteral("localhost"), freePort(), std::nullopt}));
    const bool listening = MCPManager::instance().port() != 0;
    test::run(MCPManager::instance().stopServer());
    qInstallMessageHandler(nullptr);
    QMutexLocker held(&g_mcpTlsMutex);
    QTextStream(stdout) << "listening " << listening << " main " << g_mcpTlsOnMain << " aside " << g_mcpTlsAside
                        << Qt::endl;
    return 0;
});

// The first endpoint of a start loads the TLS back end (its plug-in, the OpenSSL libraries, their
// ciphers) off this thread, which goes on meanwhile: it was the HTTP server's construction on this
// thread, some 7 ms of it on two cores as the first screen settled.
TEST(McpManagerStart, TheFirstEndpointLoadsTheTlsBackEndOffThisThread) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kMcpTlsChild)});
    ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << said.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("listening 1 main 0 aside 1"))) << said.toStdString();
}

} // namespace
} // namespace zorv
