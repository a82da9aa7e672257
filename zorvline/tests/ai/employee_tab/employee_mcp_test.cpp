// The MCP tab over a real agent database, on both roads (the employee's local agent through
// its proxy, and this device's skill manager without one), with connection tests against the
// project's scripted MCP server as a real child process over stdio and over streamable HTTP
// on 127.0.0.1; and the form's reading of arguments, environment and header lines.
#include "../../service/service_fixture.h"
#include "fake_mcp_server/fake_mcp_server.h"
#include "core/space/space_config_service.h"
#include "features/ai/ui/employee/employee_tab/info/mcp/employee_mcp_controller.h"
#include "features/ai/desktop/employee/employee_tab/info/mcp/employee_mcp_view.h"
#include "features/ai/ui/employee/employee_tab/info/mcp/mcp_server_form.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/skill/skill_manager.h"

#include <QTemporaryDir>

using namespace zorv;

namespace {

// Fills in the stdio fields alone; the URL, headers and the rest keep their defaults.
McpServerInput mcpStdioInput(const QString &name, const QString &command, QStringList args) {
    McpServerInput in;
    in.name = name;
    in.transportType = QStringLiteral("stdio");
    in.command = command;
    in.args = args;
    return in;
}

// Sets up one stored employee and a controller whose toasts and command questions are written to
// lists. The make method picks the road: with a proxy or without one.
class EmployeeMcpTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        client = &pilot::DeviceClient::getInstance(spaceId);
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
        pilot::AiEmployeeEntity e;
        // Part of the space id goes into the uuid, which ties the employee to the space the test
        // runs in.
        e.uuid = QStringLiteral("mcp-emp-") + spaceId.left(8);
        e.name = QStringLiteral("工具员工");
        e.provider = QStringLiteral("openai");
        e.model = QStringLiteral("gpt-4o");
        e.apiKey = QStringLiteral("sk-x");
        e.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/v1");
        employee = test::run(client->employeeManager().createEmployee(e));
    }
    // The controller goes first, because its callbacks point into this fixture and its override
    // hands out the proxy. The employee's proxy is destroyed next, while the base fixture is still
    // set up.
    void TearDown() override {
        mcp.reset();
        test::run(client->destroyAgentProxy(employee.uuid));
        ServiceTest::TearDown();
    }
    // The callbacks and the proxy override are set before the first load, so that this load
    // already takes the chosen road and any toast it raises is recorded.
    EmployeeMcpController &make(bool withProxy) {
        mcp = std::make_unique<EmployeeMcpController>(nullptr, employee.uuid);
        mcp->onToast = [this](const QString &t) { toasts << t; };
        // The line is taken by value, so it lives in the coroutine's own frame. The answer is read
        // from confirm when the question is asked, which lets a test change its mind between two
        // calls.
        mcp->confirmCommand = [this](QString line) -> QCoro::Task<bool> {
            asked << line;
            co_return confirm;
        };
        if (withProxy) {
            proxy = test::run(client->getOrCreateAgentProxy(employee.uuid, employee, std::nullopt, false));
            mcp->proxyOverride = [this] { return proxy; };
        }
        test::run(mcp->loadMcpServers());
        return *mcp;
    }
    QStringList names() const {
        QStringList out;
        for (const auto &e : mcp->servers)
            out << e.name;
        return out;
    }

    QTemporaryDir agentDir;
    pilot::DeviceClient *client = nullptr;
    pilot::AiEmployeeEntity employee;
    std::shared_ptr<pilot::CachedAgentProxy> proxy;
    std::unique_ptr<EmployeeMcpController> mcp;
    QStringList toasts, asked;
    bool confirm = true;
};

} // namespace

TEST_F(EmployeeMcpTest, OnTheProxyRoadIdsStayTheSwitchKeepsADisabledServerAndAVanishedEditIsTold) {
    EmployeeMcpController &c = make(true);
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(c.servers.isEmpty());
    test::run(c.addMcpServer(mcpStdioInput(QStringLiteral("files"), QStringLiteral("npx"), {QStringLiteral("-y"), QStringLiteral("pkg")})));
    test::run(c.addMcpServer(mcpStdioInput(QStringLiteral("docs"), QStringLiteral("node"), {QStringLiteral("/home/me/My Docs")})));
    // QStringList(2, text) is a list of two equal texts. The exact match also shows that the first
    // load raised no toast.
    EXPECT_EQ(toasts, QStringList(2, QStringLiteral("MCP 服务已添加")));
    ASSERT_EQ(names(), (QStringList{QStringLiteral("files"), QStringLiteral("docs")}));
    EXPECT_EQ(EmployeeMcpController::detailText(c.servers[0]), QStringLiteral("npx -y pkg"));
    // The ids are copied out because the changes below reload the list, and a reference into it
    // could be left dangling.
    const QString filesId = c.servers[0].uuid, docsId = c.servers[1].uuid;

    // Reloads keep the ids, so a dialog opened before one still saves.
    test::run(c.loadMcpServers());
    EXPECT_EQ(c.servers[0].uuid, filesId);
    EXPECT_EQ(c.servers[1].uuid, docsId);

    // The switch writes "enabled"; the disabled server stays listed and can come back.
    test::run(c.toggleMcpServer(docsId, false));
    ASSERT_EQ(names(), (QStringList{QStringLiteral("files"), QStringLiteral("docs")}));
    // The switch shows in two places that must agree: the record's enabled number and the
    // "enabled" entry inside its configuration.
    EXPECT_EQ(c.server(docsId)->enabled, 0);
    EXPECT_EQ((*EmployeeMcpController::parseMcpConfig(c.server(docsId)->config))["enabled"], false);
    test::run(c.toggleMcpServer(docsId, true));
    EXPECT_EQ(c.server(docsId)->enabled, 1);

    // An untouched server saved from the form keeps its argument with a blank.
    const McpServerFormValues filled = McpServerForm::prefill(c.server(docsId)->name, c.server(docsId)->description,
                                                              EmployeeMcpController::parseMcpConfig(c.server(docsId)->config));
    // The path is quoted because of its blank. Without the quotes, reading the field back would
    // split it into /home/me/My and Docs.
    EXPECT_EQ(filled.arguments, QStringLiteral("\"/home/me/My Docs\""));
    const McpServerForm::Checked again = McpServerForm::check(filled);
    ASSERT_FALSE(again.error);
    test::run(c.updateMcpServer(docsId, again.input));
    EXPECT_EQ(toasts.last(), QStringLiteral("MCP 服务已更新"));
    EXPECT_EQ((*EmployeeMcpController::parseMcpConfig(c.server(docsId)->config))["args"], Json::array({"/home/me/My Docs"}));

    // Two quick changes run one after the other: both stay.
    auto first = c.toggleMcpServer(filesId, false);
    auto second = c.updateMcpServer(docsId, mcpStdioInput(QStringLiteral("docs2"), QStringLiteral("node"), {QStringLiteral("x")}));
    test::run(std::move(first));
    test::run(std::move(second));
    ASSERT_EQ(names(), (QStringList{QStringLiteral("files"), QStringLiteral("docs2")}));
    EXPECT_EQ(c.server(filesId)->enabled, 0) << "the later change did not undo the earlier";

    // An edit of an entry that went meanwhile says so.
    test::run(c.deleteMcpServer(docsId));
    EXPECT_EQ(toasts.last(), QStringLiteral("MCP 服务已删除"));
    // The id belongs to the entry just deleted. The update must fail with a message and must not
    // add x as a new entry, which the list of names below confirms.
    test::run(c.updateMcpServer(docsId, mcpStdioInput(QStringLiteral("x"), QStringLiteral("y"), {})));
    // Only the start is compared, as the rest of the message carries the reason.
    EXPECT_TRUE(toasts.last().startsWith(QStringLiteral("更新 MCP 服务失败: "))) << toasts.last().toStdString();
    EXPECT_EQ(names(), QStringList{QStringLiteral("files")});
}

TEST_F(EmployeeMcpTest, WithoutAProxyRecordsGoThroughThisDevicesSkillManager) {
    // Without the override the controller finds no proxy and goes through the skill manager.
    EmployeeMcpController &c = make(false);
    test::run(c.addMcpServer(mcpStdioInput(QStringLiteral("local"), QStringLiteral("npx"), {})));
    ASSERT_EQ(names(), QStringList{QStringLiteral("local")});
    const QString id = c.servers[0].uuid;
    EXPECT_EQ(EmployeeMcpController::detailText(c.servers[0]), QStringLiteral("npx"));
    // The record is read straight from the skill manager, so the check does not lean on the
    // controller's own list. Both sides must know the server by the same uuid.
    const QList<pilot::AiEmployeeSkillEntity> stored = test::run(pilot::SkillManager::getInstance(spaceId).getSkills(employee.uuid));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].uuid, id);
    test::run(c.toggleMcpServer(id, false));
    EXPECT_EQ(test::run(pilot::SkillManager::getInstance(spaceId).getSkills(employee.uuid))[0].enabled, 0);
    test::run(c.deleteMcpServer(id));
    EXPECT_TRUE(c.servers.isEmpty());
    EXPECT_EQ(toasts.last(), QStringLiteral("MCP 服务已删除"));
}

TEST_F(EmployeeMcpTest, ConnectionTestsAskBeforeAStdioCommandRunsAndShowTheTools) {
    Json tools = Json::array();
    // Seven tools are one more than a card lists when it is open, so the card has to show six rows
    // and count the one left.
    for (int i = 1; i <= 7; ++i)
        tools.push_back(Json{{"name", "tool_" + std::to_string(i)}, {"echo", true}});
    const Json script = Json{{"tools", tools}};
    // Both servers answer from the same script, and the stdio one counts how often it was started.
    // That count is how the test knows whether a command really ran.
    test::FakeMcpStdio stdio(script);
    test::FakeMcpHttpServer http(script);
    EmployeeMcpController &c = make(false);
    test::run(c.addMcpServer(mcpStdioInput(QStringLiteral("stdio"), test::FakeMcpStdio::program(), stdio.arguments())));
    McpServerInput remote;
    remote.name = QStringLiteral("http");
    remote.transportType = QStringLiteral("http");
    remote.url = http.url();
    test::run(c.addMcpServer(remote));
    ASSERT_EQ(c.servers.size(), 2);
    const QString stdioId = c.servers[0].uuid, httpId = c.servers[1].uuid;

    // Declined: nothing starts.
    confirm = false;
    test::run(c.testMcpServer(stdioId));
    ASSERT_EQ(asked.size(), 1);
    // The question must show the full command line, arguments included, since this is what the
    // user agrees to run.
    EXPECT_EQ(asked[0], EmployeeMcpController::commandLineOf(*EmployeeMcpController::parseMcpConfig(c.servers[0].config)));
    EXPECT_TRUE(asked[0].startsWith(test::FakeMcpStdio::program()));
    EXPECT_EQ(stdio.starts(), 0);
    // Declining leaves no result at all. That differs from a failed test, which stores a result
    // with success set to false, as the unreadable configuration at the end does.
    EXPECT_FALSE(c.results.contains(stdioId));

    confirm = true;
    test::run(c.testMcpServer(stdioId));
    EXPECT_EQ(stdio.starts(), 1);
    ASSERT_TRUE(c.results.contains(stdioId));
    EXPECT_TRUE(c.results[stdioId].success) << c.results[stdioId].error.value_or(QString()).toStdString();
    EXPECT_EQ(c.results[stdioId].tools.size(), 7);

    // The HTTP server is no command: no question.
    test::run(c.testMcpServer(httpId));
    // The count stays at 2: one question for the declined stdio test and one for the accepted one.
    EXPECT_EQ(asked.size(), 2);
    ASSERT_TRUE(c.results[httpId].success) << c.results[httpId].error.value_or(QString()).toStdString();

    // On screen: 6 tool rows and "还有 1 个工具" once the list is open.
    QWidget host;
    host.resize(719, 900);
    auto *view = new EmployeeMcpView(&c, &host);
    host.show();
    c.toggleToolsExpanded(httpId);
    // The card is looked up again on each pass and fetched after the wait, so no pointer from
    // before the list was opened is kept.
    ASSERT_TRUE(test::waitUntil([&] { return view->cardOf(httpId) && view->cardOf(httpId)->findChild<DesktopText *>(QStringLiteral("mcpMoreTools")); }));
    QWidget *card = view->cardOf(httpId);
    EXPECT_EQ(card->findChildren<DesktopText *>(QStringLiteral("mcpToolName")).size(), 6);
    EXPECT_EQ(card->findChild<DesktopText *>(QStringLiteral("mcpMoreTools"))->text(), QStringLiteral("还有 1 个工具"));

    // A configuration that cannot be read fails its test at once.
    pilot::AiEmployeeSkillEntity broken = c.servers[0];
    broken.uuid = QStringLiteral("broken");
    broken.config = QStringLiteral("not json");
    c.servers.append(broken);
    test::run(c.testMcpServer(QStringLiteral("broken")));
    EXPECT_FALSE(c.results[QStringLiteral("broken")].success);
    EXPECT_EQ(c.results[QStringLiteral("broken")].error, QStringLiteral("无法解析 MCP 配置"));
    // With no readable configuration the transport falls back to stdio and the detail line stays
    // empty.
    EXPECT_EQ(EmployeeMcpController::transportOf(broken), QStringLiteral("stdio"));
    EXPECT_TRUE(EmployeeMcpController::detailText(broken).isEmpty());
}

TEST(EmployeeMcpRules, CardsStandSideBySideFrom720) {
    struct Case {
        int available, width;
    };
    // Below 720 a card takes the full width. From 720 two cards share the row with 12 between
    // them: (720 - 12) / 2 = 354 and (1000 - 12) / 2 = 494.
    for (const Case c : {Case{719, 719}, Case{720, 354}, Case{1000, 494}, Case{320, 320}})
        EXPECT_EQ(McpCardGrid::cardWidth(c.available), c.width) << c.available;
}

TEST(EmployeeMcpRules, TheFormReadsArgumentsEnvironmentAndHeaders) {
    struct ArgCase {
        const char *text;
        std::optional<QStringList> args;
    };
    // Blank input gives no list at all, while a pair of quotes gives a list with one empty
    // argument. A backslash escapes a quote inside double quotes, but outside quotes it stays as
    // it is, so C:\tools\x.exe comes through whole.
    const ArgCase args[] = {
        {"-y   pkg ", QStringList{"-y", "pkg"}},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\"/home/me/My Docs\" --flag", QStringList{"/home/me/My Docs", "--flag"}},
        {"'单 引号' \"a \\\"b\\\" c\"", QStringList{"单 引号", "a \"b\" c"}},
        {"C:\\tools\\x.exe --in=a", QStringList{"C:\\tools\\x.exe", "--in=a"}},
        {"\"\"", QStringList{""}},
    };
    for (const ArgCase &c : args)
        EXPECT_EQ(McpServerForm::splitArguments(QString::fromUtf8(c.text)), c.args) << c.text;
    // Filling in and reading back gives the same arguments.
    const QStringList round{"-y", "/home/me/My Docs", "say \"hi\"", "it's", "", "C:\\a b\\c"};
    EXPECT_EQ(McpServerForm::splitArguments(McpServerForm::joinArguments(round)), round) << McpServerForm::joinArguments(round).toStdString();
    EXPECT_EQ(McpServerForm::joinArguments({"-y", "pkg"}), QStringLiteral("-y pkg")) << "plain arguments as before";

    // A line is cut at its first equals sign, so B==2 gives the value =2. Lines without a name or
    // without the sign are dropped, blanks around the sign are kept ("D " and " 4"), and the later
    // A wins over the earlier.
    const auto env = McpServerForm::parseEnvironment(QStringLiteral("A=1\nB==2\n=x\nC\nD = 4\nA=9"));
    ASSERT_TRUE(env);
    const pilot::McpTextMap expectedEnv{{"A", "9"}, {"B", "=2"}, {"D ", " 4"}};
    EXPECT_EQ(*env, expectedEnv);
    EXPECT_FALSE(McpServerForm::parseEnvironment(QStringLiteral("\n  \n")));
    // Headers are cut at the first colon, so the further colons stay in the Authorization value.
    // Unlike environment lines, name and value are trimmed here.
    const auto headers = McpServerForm::parseHeaders(QStringLiteral("Authorization: Bearer a:b:c\n X-Key :  v \n:x\nnone"));
    ASSERT_TRUE(headers);
    const pilot::McpTextMap expectedHeaders{{"Authorization", "Bearer a:b:c"}, {"X-Key", "v"}};
    EXPECT_EQ(*headers, expectedHeaders);

    struct CheckCase {
        McpServerFormValues values;
        std::optional<QString> error;
    };
    // This form lacks a command as well, yet the name is what gets reported, so the name is
    // checked first.
    McpServerFormValues blankName;
    blankName.name = QStringLiteral("   ");
    McpServerFormValues noCommand;
    noCommand.name = QStringLiteral("a");
    McpServerFormValues noUrl;
    noUrl.name = QStringLiteral("a");
    noUrl.transport = QStringLiteral("sse");
    // A command left over from the stdio fields must not make up for the missing URL. The ok form
    // copies it too, and the check below shows that it is not passed on.
    noUrl.command = QStringLiteral("kept");
    McpServerFormValues ok = noUrl;
    ok.url = QStringLiteral(" http://127.0.0.1:1/sse ");
    ok.headers = QStringLiteral("\n\n");
    for (const CheckCase &c : {CheckCase{blankName, QStringLiteral("请输入服务名称")}, CheckCase{noCommand, QStringLiteral("请输入启动命令")},
                               CheckCase{noUrl, QStringLiteral("请输入服务 URL")}, CheckCase{ok, std::nullopt}})
        EXPECT_EQ(McpServerForm::check(c.values).error, c.error) << c.values.name.toStdString();
    const McpServerInput in = McpServerForm::check(ok).input;
    EXPECT_EQ(in.url, QStringLiteral("http://127.0.0.1:1/sse"));
    EXPECT_FALSE(in.headers) << "blank lines send no headers";
    EXPECT_FALSE(in.command) << "only the chosen transport's fields are read";

    // An unreadable configuration opens as Stdio with empty connection fields.
    const McpServerFormValues empty = McpServerForm::prefill(QStringLiteral("n"), QStringLiteral("d"), std::nullopt);
    EXPECT_EQ(empty.transport, QStringLiteral("stdio"));
    EXPECT_EQ(empty.name, QStringLiteral("n"));
    EXPECT_EQ(empty.description, QStringLiteral("d"));
    EXPECT_TRUE(empty.command.isEmpty());
}
