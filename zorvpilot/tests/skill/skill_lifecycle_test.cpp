// Skill kinds, the lifecycle manager and the MCP and config skills over a real
// tool registry, with MCP servers from testsupport/fake_mcp_server.
#include "skill/mcp_test_support.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/skill/config/config_skill.h"
#include "zorvpilot/skill/mcp/mcp_skill.h"
#include "zorvpilot/skill/skill_lifecycle_manager.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/utils/logger.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::testing;
using zorv::test::FakeMcpHttpServer;
using zorv::test::FakeMcpStdio;

namespace {

// Drives skills through SkillLifecycleManager and checks what the shared ToolRegistry holds after
// each load, unload, reload and disposal. Test doubles count the steps the manager runs on them
// and can fail on demand, while real McpSkill objects talk to fake HTTP and stdio servers whose
// message logs and start counts show when a connection was really made. Loading puts a skill's
// tools into the registry; the tests then fetch them by name and execute them, and only that
// execution connects. Command approvals sit in one process-wide object, so the fixture resets it
// around its tests. Config skills are built and initialised directly, without manager or registry.
class SkillTestTool : public AgentTool {
public:
    explicit SkillTestTool(QString name) : _name(std::move(name)) {}
    QString name() const override { return _name; }
    bool requiresPermission() const override { return false; }

private:
    QString _name;
};

// A skill whose steps are counted and can be made to fail.
class SkillTestSkill : public Skill {
public:
    SkillTestSkill(QString id, QStringList toolNames) : _id(std::move(id)), _names(std::move(toolNames)) {}
    QString id() const override { return _id; }
    QString name() const override { return QStringLiteral("skill ") + _id; }
    QString description() const override { return {}; }
    SkillType type() const override { return SkillType::folder; }
    QList<std::shared_ptr<AgentTool>> tools() const override { return _tools; }
    // The tools are made here and not in the constructor, so tools() is empty until this has run.
    // The throw comes before the loop, so a failed start leaves no tool behind. Each further call
    // would append the same names again.
    QCoro::Task<> initialize() override {
        if (failInitialize)
            throw std::runtime_error("entry file unreadable");
        for (const QString &name : _names)
            _tools.append(std::make_shared<SkillTestTool>(name));
        co_return;
    }
    QCoro::Task<> deactivate() override {
        ++deactivated;
        co_return;
    }
    // The counter goes up before the throw, so a disposal that fails still counts as one that was
    // tried.
    QCoro::Task<> dispose() override {
        ++disposed;
        if (failDispose)
            throw std::runtime_error("busy");
        co_return;
    }
    bool failInitialize = false;
    bool failDispose = false;
    int deactivated = 0;
    int disposed = 0;

private:
    QString _id;
    QStringList _names;
    QList<std::shared_ptr<AgentTool>> _tools;
};

// Builds the row McpSkill::fromEntity reads. The uuid becomes the id the manager knows the skill
// by, which is why the tests later unload "a" or "h", and the servers travel as JSON text in
// config.
AiEmployeeSkillEntity skillTestMcpRow(const QString &uuid, const QString &name, const QList<McpServerConfig> &servers) {
    AiEmployeeSkillEntity row;
    row.uuid = uuid;
    row.employeeId = QStringLiteral("emp-1");
    row.name = name;
    row.skillType = QStringLiteral("mcp");
    row.config = McpServerConfig::toJsonString(servers);
    return row;
}

struct SkillTestFixture {
    std::shared_ptr<ToolRegistry> registry = std::make_shared<ToolRegistry>();
    QStringList logged;
    // The log callback holds a pointer to this fixture, so the fixture has to outlive the manager
    // that gets the context. The tests keep to this by declaring the fixture first. An entry is
    // the level, a space and the message, as in "error ...".
    SkillContext context() {
        SkillContext c;
        c.toolRegistry = registry;
        c.employeeId = QStringLiteral("emp-1");
        c.log = [this](const QString &level, const QString &message) { logged.append(level + u' ' + message); };
        return c;
    }
};

class SkillLifecycleTest : public ::testing::Test {
protected:
    // Approvals are shared by the whole process. Without the reset, one left by an earlier test
    // could let a command start that a later test expects to be refused.
    void SetUp() override { McpCommandApproval::instance().reset(); }
    void TearDown() override { McpCommandApproval::instance().reset(); }
};

TEST(McpToolSegment, ServerNamesBecomeSafeToolNameSegments) {
    const QString fifty = QString(50, u'a');
    // Each pair is a server name and the segment made of it. A space becomes an underscore, a run
    // of unusable characters gives just one ("git 😀 hub" becomes "git_hub"), and the ends are
    // trimmed of underscores. Hyphens inside stay. A name with nothing usable left falls back to
    // "server", and 50 letters are cut to 40.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("my server"), QStringLiteral("my_server")},
        {QStringLiteral("my_server"), QStringLiteral("my_server")},
        {QStringLiteral("My Server!"), QStringLiteral("My_Server")},
        {QStringLiteral("  a--b  "), QStringLiteral("a--b")},
        {QStringLiteral("__x__"), QStringLiteral("x")},
        {QStringLiteral("!!!"), QStringLiteral("server")},
        {QStringLiteral("文件服务器"), QStringLiteral("server")},
        {QStringLiteral(""), QStringLiteral("server")},
        {QStringLiteral("git 😀 hub"), QStringLiteral("git_hub")},
        {fifty, QString(40, u'a')},
    };
    for (const auto &[name, segment] : cases)
        EXPECT_EQ(sanitizeMcpToolSegment(name), segment) << name.toStdString();
    // Tool names built on a segment fit the Anthropic name pattern.
    for (const auto &[name, segment] : cases) {
        // The longest case is exact: 4 characters of "mcp_", 40 of segment and 11 of "_list_tools"
        // make 55, the bound checked below. Raising the segment limit or lengthening the suffix
        // breaks it.
        const QString tool = QStringLiteral("mcp_") + segment + QStringLiteral("_list_tools");
        // The cleaner must hand the name back unchanged. If it altered it, the model would be
        // shown a name other than the one the registry holds.
        EXPECT_EQ(ToolRegistry::cleanAnthropicToolName(tool), tool);
        EXPECT_LE(tool.size(), 55);
    }
}

TEST(McpToolSegment, TheEntryToolsAsTheModelSeesThem) {
    McpSkill skill(QStringLiteral("s1"), QStringLiteral("n"), {}, McpServerConfig::http(QStringLiteral("My Server!"), QStringLiteral("http://127.0.0.1:1/")));
    auto shared = std::make_shared<McpSkill>(QStringLiteral("s1"), QStringLiteral("n"), QString(),
                                             McpServerConfig::http(QStringLiteral("My Server!"), QStringLiteral("http://127.0.0.1:1/")));
    test::run(shared->initialize());
    const auto tools = shared->tools();
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools[0]->name(), QStringLiteral("mcp_My_Server_list_tools"));
    EXPECT_EQ(tools[1]->name(), QStringLiteral("mcp_My_Server_call_tool"));
    // The descriptions quote the server name as it was given, with its space and exclamation mark,
    // while the tool names carry the cleaned segment.
    EXPECT_EQ(tools[0]->description(),
              QStringLiteral("List tools exposed by MCP server \"My Server!\". The server is connected lazily on first use."));
    // This text spells out the full name of the list tool, so it has to change together with the
    // naming scheme.
    EXPECT_EQ(tools[1]->description(),
              QStringLiteral("Call a tool on MCP server \"My Server!\". Use mcp_My_Server_list_tools first to discover "
                             "available tool names and schemas, then pass the original MCP tool name."));
    EXPECT_EQ(tools[0]->inputJsonSchema(), (Json{{"type", "object"}, {"properties", Json::object()}}));
    EXPECT_EQ(tools[1]->inputJsonSchema()["required"], Json::array({"toolName"}));
    EXPECT_EQ(tools[1]->inputJsonSchema()["properties"]["arguments"]["type"], "object");
    // Listing runs without asking, calling asks. The permission type is the call tool's own name,
    // and toolName is the argument that tells one remote tool from another behind it.
    EXPECT_FALSE(tools[0]->requiresPermission());
    EXPECT_TRUE(tools[1]->requiresPermission());
    EXPECT_EQ(tools[1]->permissionType(), tools[1]->name());
    EXPECT_EQ(tools[1]->permissionArgKey(), QStringLiteral("toolName"));
    EXPECT_EQ(tools[0]->permissionArgKey(), std::nullopt);
    EXPECT_EQ(skill.type(), SkillType::mcp);
    EXPECT_EQ(toString(SkillType::config), QStringLiteral("config"));
    EXPECT_EQ(skillTypeFromString(QStringLiteral("folder")), SkillType::folder);
    // Type names are matched with their case; an unknown one gives nullopt instead of some default
    // kind.
    EXPECT_EQ(skillTypeFromString(QStringLiteral("Folder")), std::nullopt);
}

TEST_F(SkillLifecycleTest, TwoServersSharingASegmentAndToolsReplacingRegisteredOnes) {
    SkillTestFixture f;
    f.registry->registerTool(std::make_shared<SkillTestTool>(QStringLiteral("file_read")));
    f.registry->registerTool(std::make_shared<SkillTestTool>(QStringLiteral("file_write")));
    SkillLifecycleManager manager(f.context());
    const McpServerConfig down = McpServerConfig::http(QStringLiteral("my server"), QStringLiteral("http://127.0.0.1:9/"));
    // A copy that differs in its name only. Both "my server" and "my_server" turn into the segment
    // my_server, so the two skills ask for identical tool names.
    McpServerConfig other = down;
    other.name = QStringLiteral("my_server");
    auto a = McpSkill::fromEntity(skillTestMcpRow(QStringLiteral("a"), QStringLiteral("A"), {down}));
    auto b = McpSkill::fromEntity(skillTestMcpRow(QStringLiteral("b"), QStringLiteral("B"), {other}));
    test::run(manager.loadSkill(a));
    test::run(manager.loadSkill(b));
    // Four names and not six: the second skill's tools replaced the first one's under the same
    // names.
    EXPECT_EQ(f.registry->toolNames(), (QStringList{QStringLiteral("file_read"), QStringLiteral("file_write"),
                                                    QStringLiteral("mcp_my_server_list_tools"),
                                                    QStringLiteral("mcp_my_server_call_tool")}));
    // The skill loaded last holds both names; unloading either takes both away.
    EXPECT_EQ(f.registry->getTool(QStringLiteral("mcp_my_server_list_tools")), b->tools()[0]);
    // Unloading goes by name here: the two names hold b's tools by now, and they leave with a all
    // the same. The manager still keeps b, as the count below shows, but the registry has no tool
    // of it left.
    test::run(manager.unloadSkill(QStringLiteral("a")));
    EXPECT_EQ(f.registry->toolNames(), (QStringList{QStringLiteral("file_read"), QStringLiteral("file_write")}));
    EXPECT_EQ(manager.skills().size(), 1);

    // A skill tool named like a built-in takes its place; unloading leaves the name gone.
    auto shadow = std::make_shared<SkillTestSkill>(QStringLiteral("/skills/reader"), QStringList{QStringLiteral("file_read")});
    test::run(manager.loadSkill(shadow));
    // file_read was registered first and is still first, so a replacement keeps the place of the
    // name it takes over instead of moving to the end.
    EXPECT_EQ(f.registry->toolNames().first(), QStringLiteral("file_read"));
    EXPECT_EQ(f.registry->getTool(QStringLiteral("file_read")), shadow->tools()[0]);
    test::run(manager.unloadSkill(QStringLiteral("/skills/reader")));
    EXPECT_FALSE(f.registry->contains(QStringLiteral("file_read")));
    // One unload runs both steps, deactivate and dispose, once each.
    EXPECT_EQ(shadow->deactivated, 1);
    EXPECT_EQ(shadow->disposed, 1);

    // Unknown ids change nothing; a failing initialise registers nothing and is not kept.
    test::run(manager.unloadSkill(QStringLiteral("nobody")));
    auto broken = std::make_shared<SkillTestSkill>(QStringLiteral("x"), QStringList{QStringLiteral("x_tool")});
    broken->failInitialize = true;
    // The failure is logged through the context and also thrown on to the caller with its own
    // text.
    EXPECT_EQ(exceptionText([&] { test::run(manager.loadSkill(broken)); }), QStringLiteral("entry file unreadable"));
    EXPECT_FALSE(f.registry->contains(QStringLiteral("x_tool")));
    EXPECT_EQ(manager.skill(QStringLiteral("x")), nullptr);
    ASSERT_FALSE(f.logged.isEmpty());
    // Only the start is compared, so whatever follows the line break is left open. The message
    // gives the skill's name, "skill x", not its bare id.
    EXPECT_TRUE(f.logged.last().startsWith(QStringLiteral("error 技能加载失败: skill x, entry file unreadable\n")));
}

TEST_F(SkillLifecycleTest, OneIdLoadedTwiceRetiresTheFirstObject) {
    SkillTestFixture f;
    SkillLifecycleManager manager(f.context());
    // The two objects share an id and overlap in one name, t_both. That gives three cases on
    // reload: a name only the old one had, one both have, and one only the new one brings.
    auto first = std::make_shared<SkillTestSkill>(QStringLiteral("same"), QStringList{QStringLiteral("t_old"), QStringLiteral("t_both")});
    auto second = std::make_shared<SkillTestSkill>(QStringLiteral("same"), QStringList{QStringLiteral("t_both"), QStringLiteral("t_new")});
    auto other = std::make_shared<SkillTestSkill>(QStringLiteral("other"), QStringList{QStringLiteral("t_other")});
    test::run(manager.loadSkill(first));
    test::run(manager.loadSkill(other));
    // Something else took one of the first skill's names meanwhile: it stays.
    auto foreign = std::make_shared<SkillTestTool>(QStringLiteral("t_old"));
    // The plain replace is used because t_old is already taken by the first skill; from here on
    // the name holds a tool no skill owns.
    f.registry->registerOrReplaceTool(foreign);
    test::run(manager.loadSkill(second));
    EXPECT_EQ(first->deactivated, 1);
    EXPECT_EQ(first->disposed, 1);
    // On a reload the old object's names are given up only where they still hold its own tool.
    // t_old holds the foreign one and so survives.
    EXPECT_EQ(f.registry->getTool(QStringLiteral("t_old")), foreign);
    // The index follows the order of names given to the constructor: 0 is t_both, 1 is t_new.
    EXPECT_EQ(f.registry->getTool(QStringLiteral("t_both")), second->tools()[0]);
    EXPECT_EQ(f.registry->getTool(QStringLiteral("t_new")), second->tools()[1]);
    // Kept in the first one's place.
    ASSERT_EQ(manager.skills().size(), 2);
    // The order of skills() is that of the ids' first loading: "same" was loaded before "other"
    // and stays ahead of it, though its present object came last.
    EXPECT_EQ(manager.skills()[0], second);

    // A first object whose names the second does not reuse loses them.
    auto third = std::make_shared<SkillTestSkill>(QStringLiteral("same"), QStringList{QStringLiteral("t_third")});
    test::run(manager.loadSkill(third));
    // Unlike t_old above, both names still hold the second skill's own tools, so they go when the
    // third takes over.
    EXPECT_FALSE(f.registry->contains(QStringLiteral("t_both")));
    EXPECT_FALSE(f.registry->contains(QStringLiteral("t_new")));
    EXPECT_EQ(second->disposed, 1);

    // dispose: a failure is logged and the rest go on; tools stay registered.
    other->failDispose = true;
    // This catches the application's log. A failed disposal is reported there, not through the log
    // callback that a failed load uses.
    test::LogCapture log;
    test::run(manager.dispose());
    // The skill is named by its id here, where the load failure gives its name.
    EXPECT_TRUE(log.contains(QStringLiteral("释放技能资源失败: other, busy")));
    EXPECT_EQ(third->disposed, 1);
    // dispose() goes straight to each skill's dispose and skips deactivate, unlike an unload,
    // which runs both.
    EXPECT_EQ(third->deactivated, 0);
    EXPECT_TRUE(f.registry->contains(QStringLiteral("t_third")));
    EXPECT_TRUE(manager.skills().isEmpty());
}

TEST_F(SkillLifecycleTest, AReloadedMcpSkillEndsTheServerOfTheOneItReplaces) {
    SkillTestFixture f;
    FakeMcpStdio server(Json{{"tools", Json::array({Json{{"name", "echo"}, {"echo", true}}})}});
    const McpServerConfig config = withRetries(stdioServer(server, QStringLiteral("local")), 0, 0);
    // This has to come before the first execution, since a stdio command nobody approved is not
    // started.
    McpCommandApproval::instance().approve(config);
    SkillLifecycleManager manager(f.context());
    auto first = McpSkill::fromEntity(skillTestMcpRow(QStringLiteral("m"), QStringLiteral("M"), {config}));
    test::run(manager.loadSkill(first));
    // Loading alone starts nothing; this execution brings up the server process, so that the
    // reload below has one to end.
    const tool::ToolResult listed = test::run(f.registry->getTool(QStringLiteral("mcp_local_list_tools"))->execute(Json::object()));
    ASSERT_FALSE(listed.isError) << listed.content.toStdString();
    ASSERT_EQ(server.starts(), 1);
    auto second = McpSkill::fromEntity(skillTestMcpRow(QStringLiteral("m"), QStringLiteral("M"), {config}));
    test::run(manager.loadSkill(second));
    // The replaced object has let go of its client and its tools, so a caller still holding the
    // pointer finds it empty.
    EXPECT_EQ(first->client(), nullptr);
    EXPECT_TRUE(first->tools().isEmpty());
    int pid = 0;
    // The fake server notes its process id under "start" whenever it runs; the last such entry
    // wins.
    for (const Json &entry : server.log())
        if (entry.contains("start"))
            pid = entry["start"].get<int>();
    EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(pid)) ||
                                             QFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).size() == 0; }));
    // retire() takes the tool names out of the registry, whereas dispose() leaves them there.
    test::run(manager.retire());
    EXPECT_FALSE(f.registry->contains(QStringLiteral("mcp_local_list_tools")));
}

struct ResultCase {
    int length;
    bool cut;
};

TEST_F(SkillLifecycleTest, TheMcpSkillConnectsOnFirstUseOnceAndAnswersEveryCase) {
    Json tools = Json::array();
    tools.push_back(Json{{"name", "echo"}, {"echo", true}});
    tools.push_back(Json{{"name", "slow"}, {"delayMs", 30}, {"echo", true}});
    // The two long replies sit on either side of the limit: 8192 characters pass whole, 8193 are
    // cut.
    tools.push_back(Json{{"name", "long8192"}, {"reply", test::FakeMcpLogic::textResult(QString(8192, u'x'))}});
    tools.push_back(Json{{"name", "long8193"}, {"reply", test::FakeMcpLogic::textResult(QString(8192, u'x') + u'y')}});
    // The second argument marks the reply as an error from the tool itself, which is a different
    // path from a call the server rejects.
    tools.push_back(Json{{"name", "refuses"}, {"reply", test::FakeMcpLogic::textResult(QStringLiteral("not allowed"), true)}});
    FakeMcpHttpServer http(Json{{"tools", tools}});
    SkillTestFixture f;
    SkillLifecycleManager manager(f.context());
    auto skill = McpSkill::fromEntity(skillTestMcpRow(QStringLiteral("h"), QStringLiteral("H"), {McpServerConfig::http(QStringLiteral("web"), http.url())}));
    test::run(manager.loadSkill(skill));
    EXPECT_TRUE(http.requests().isEmpty()); // loading touches no network
    auto list = f.registry->getTool(QStringLiteral("mcp_web_list_tools"));
    auto call = f.registry->getTool(QStringLiteral("mcp_web_call_tool"));

    // Two first uses at once: one handshake, one tool list.
    auto one = startTask(list->execute(Json::object()));
    auto two = startTask(list->execute(Json::object()));
    ASSERT_TRUE(test::waitUntil([&] { return one->done && two->done; }));
    ASSERT_TRUE(one->value && two->value);
    EXPECT_EQ(one->value->content, two->value->content);
    const Json listed = parseOutsideJson(one->value->content);
    EXPECT_EQ(listed["server"], "web");
    EXPECT_EQ(listed["tools"].size(), 5u);
    // The fake's definition of echo has neither description nor schema; the listing carries an
    // empty text and an empty object schema in their place.
    EXPECT_EQ(listed["tools"][0], (Json{{"name", "echo"}, {"description", ""}, {"inputSchema", Json{{"type", "object"}, {"properties", Json::object()}}}}));
    EXPECT_EQ(http.messages(QStringLiteral("initialize")).size(), 1);
    EXPECT_EQ(http.messages(QStringLiteral("tools/list")).size(), 1);
    // A third listing after the first two have finished is answered from the kept list: the
    // server's count stays at 1.
    test::run(list->execute(Json::object()));
    EXPECT_EQ(http.messages(QStringLiteral("tools/list")).size(), 1);

    // The notice is added after the cut, so a shortened result is longer than 8192 characters in
    // all. The log message below gives the same two numbers.
    const QString trail = QStringLiteral("\n\n[MCP结果已截断: 原始8193字符，仅返回前8192字符]");
    EXPECT_EQ(test::run(call->execute(Json{{"toolName", "long8192"}})).content, QString(8192, u'x'));
    test::LogCapture log;
    EXPECT_EQ(test::run(call->execute(Json{{"toolName", "long8193"}})).content, QString(8192, u'x') + trail);
    EXPECT_TRUE(log.contains(QStringLiteral("MCP tool \"long8193\" result truncated: 8193 chars > 8192 chars")));

    struct Case {
        Json arguments;
        QString content;
        bool isError;
    };
    // The first five rows are turned down before anything is sent: a blank, null or absent
    // toolName counts as missing, and arguments that are an array or a string are refused. Null
    // arguments are treated like absent ones. The echo tool answers with the arguments it got, so
    // "{}" shows what was sent, and the Chinese key and the emoji come back as themselves, not as
    // escapes.
    const QList<Case> cases = {
        {Json{{"toolName", "  "}}, QStringLiteral("Missing MCP toolName"), true},
        {Json{{"toolName", nullptr}}, QStringLiteral("Missing MCP toolName"), true},
        {Json::object(), QStringLiteral("Missing MCP toolName"), true},
        {Json{{"toolName", "echo"}, {"arguments", Json::array({1, 2})}}, QStringLiteral("MCP tool arguments must be an object"), true},
        {Json{{"toolName", "echo"}, {"arguments", "text"}}, QStringLiteral("MCP tool arguments must be an object"), true},
        {Json{{"toolName", "echo"}}, QStringLiteral("{}"), false},
        {Json{{"toolName", "echo"}, {"arguments", nullptr}}, QStringLiteral("{}"), false},
        {Json{{"toolName", "echo"}, {"arguments", Json{{"路径", "😀"}}}}, QStringLiteral("{\"路径\":\"😀\"}"), false},
        {Json{{"toolName", "refuses"}}, QStringLiteral("not allowed"), true},
        {Json{{"toolName", "nope"}}, QStringLiteral("MCP tool execution failed: Unknown tool: nope"), true},
    };
    for (const Case &c : cases) {
        const tool::ToolResult result = test::run(call->execute(c.arguments));
        EXPECT_EQ(result.content, c.content) << c.arguments.dump();
        EXPECT_EQ(result.isError, c.isError) << c.arguments.dump();
    }
    // An absent "arguments" reaches the server as {}.
    EXPECT_EQ(http.messages(QStringLiteral("tools/call")).value(2)["params"]["arguments"], Json::object());
    // All the listings and calls above went over the one connection made at first use.
    EXPECT_EQ(http.messages(QStringLiteral("initialize")).size(), 1);

    // Unloading disconnects; the next use connects again.
    test::run(manager.unloadSkill(QStringLiteral("h")));
    EXPECT_FALSE(skill->isConnected());
    EXPECT_FALSE(f.registry->contains(QStringLiteral("mcp_web_call_tool")));
}

TEST_F(SkillLifecycleTest, AnUnreachableOrUnapprovedServerFailsOnlyItsTools) {
    SkillTestFixture f;
    SkillLifecycleManager manager(f.context());
    // A port nobody listens on: loading succeeds, using fails, nothing is cached.
    const McpServerConfig down = withRetries(McpServerConfig::http(QStringLiteral("down"), QStringLiteral("http://127.0.0.1:9/mcp")), 0, 0);
    auto skill = McpSkill::fromEntity(skillTestMcpRow(QStringLiteral("d"), QStringLiteral("D"), {down}));
    test::run(manager.loadSkill(skill));
    // A connection failure comes back as an error result instead of an exception. The list tool
    // words it as failed discovery and the call tool as failed execution; what follows the prefix
    // is the same in both.
    const tool::ToolResult listed = test::run(f.registry->getTool(QStringLiteral("mcp_down_list_tools"))->execute(Json::object()));
    EXPECT_TRUE(listed.isError);
    EXPECT_TRUE(listed.content.startsWith(QStringLiteral("MCP tool discovery failed: MCP HTTP 连接失败: "))) << listed.content.toStdString();
    const tool::ToolResult called = test::run(f.registry->getTool(QStringLiteral("mcp_down_call_tool"))->execute(Json{{"toolName", "x"}}));
    EXPECT_TRUE(called.content.startsWith(QStringLiteral("MCP tool execution failed: MCP HTTP 连接失败: ")));

    // A stdio command line from elsewhere that nobody approved here never runs.
    FakeMcpStdio server(Json{{"tools", Json::array({Json{{"name", "echo"}, {"echo", true}}})}});
    // The same kind of server as in the reload test, but without approve(); the reset in SetUp
    // makes sure no approval is left over.
    auto unapproved = McpSkill::fromEntity(skillTestMcpRow(QStringLiteral("u"), QStringLiteral("U"), {stdioServer(server, QStringLiteral("synced"))}));
    test::run(manager.loadSkill(unapproved));
    const tool::ToolResult refused = test::run(f.registry->getTool(QStringLiteral("mcp_synced_call_tool"))->execute(Json{{"toolName", "echo"}}));
    EXPECT_EQ(refused.content, QStringLiteral("MCP tool execution failed: MCP 服务器命令未在本机确认: ") + FakeMcpStdio::program());
    // The refusal comes before the process is created, so the server has never run.
    EXPECT_EQ(server.starts(), 0);

    // A row without servers already fails when the skill is built, and the message carries the
    // row's uuid.
    EXPECT_EQ(exceptionText([] { McpSkill::fromEntity(skillTestMcpRow(QStringLiteral("e"), QStringLiteral("E"), {})); }),
              QStringLiteral("MCP Skill config is empty: e"));
    // Only the first server of a row counts.
    auto two = McpSkill::fromEntity(skillTestMcpRow(QStringLiteral("t"), QStringLiteral("T"), {down, McpServerConfig::http(QStringLiteral("second"), QStringLiteral("http://127.0.0.1:9/"))}));
    EXPECT_EQ(two->serverConfig().name, QStringLiteral("down"));
}

TEST(ConfigSkillTest, RowsBecomeOneToolThatAsksTheModelWithTheFilledPrompt) {
    struct Case {
        std::optional<QString> config;
        QString prompt;
        Json parameters;
        bool permission;
    };
    // A missing config, an empty one and an empty object all end in the same defaults: no prompt,
    // {} as parameters and no permission needed.
    const QList<Case> cases = {
        {std::nullopt, QString(), Json::object(), false},
        {QString(), QString(), Json::object(), false},
        {QStringLiteral("{}"), QString(), Json::object(), false},
        {QStringLiteral(R"({"prompt":"写一首关于{{topic}}的诗","parameters":{"properties":{"topic":{"type":"string"}}},"requires_permission":true})"),
         QStringLiteral("写一首关于{{topic}}的诗"), Json{{"properties", Json{{"topic", Json{{"type", "string"}}}}}}, true},
    };
    QStringList prompts;
    SkillContext context;
    // Records each prompt as the model would get it. The prompt is taken by value, so the
    // coroutine owns its copy.
    context.invokeLlm = [&prompts](QString prompt) -> QCoro::Task<QString> {
        prompts.append(prompt);
        co_return QStringLiteral("答复");
    };
    for (const Case &c : cases) {
        AiEmployeeSkillEntity row;
        row.uuid = QStringLiteral("0123456789abcdef");
        row.name = QStringLiteral("诗人");
        row.skillType = QStringLiteral("config");
        row.config = c.config;
        auto skill = ConfigSkill::fromEntity(row, context);
        EXPECT_EQ(skill->prompt(), c.prompt);
        EXPECT_EQ(skill->parameters(), c.parameters);
        EXPECT_EQ(skill->requiresPermission(), c.permission);
        // The tool appears only with initialize(); building the skill just parses the row.
        EXPECT_TRUE(skill->tools().isEmpty());
        test::run(skill->initialize());
        ASSERT_EQ(skill->tools().size(), 1);
        // The name is "cfg_" and the first 8 characters of the uuid, so 0123456789abcdef gives
        // cfg_01234567. Two rows whose uuids begin alike would get one name.
        EXPECT_EQ(skill->tools()[0]->name(), QStringLiteral("cfg_01234567"));
        EXPECT_EQ(skill->tools()[0]->requiresPermission(), c.permission);
        // None of the parameters above has a "type", so the tool puts it in itself.
        EXPECT_EQ(skill->tools()[0]->inputJsonSchema()["type"], "object");
    }
    AiEmployeeSkillEntity row;
    row.uuid = QStringLiteral("abc");
    row.name = QStringLiteral("诗人");
    row.config = cases[3].config;
    auto skill = ConfigSkill::fromEntity(row, context);
    test::run(skill->initialize());
    // A uuid shorter than 8 characters is used whole.
    EXPECT_EQ(skill->tools()[0]->name(), QStringLiteral("cfg_abc"));
    const tool::ToolResult result = test::run(skill->tools()[0]->execute(Json{{"topic", "秋天"}}));
    EXPECT_EQ(result.content, QStringLiteral("答复"));
    // {{topic}} was replaced by the argument of that name before the model was asked.
    EXPECT_EQ(prompts.last(), QStringLiteral("写一首关于秋天的诗"));
    // Sorted by name, "properties" would come before "type". The check therefore needs a Json that
    // keeps insertion order and a tool that puts "type" in front.
    EXPECT_EQ(skill->tools()[0]->inputJsonSchema().begin().key(), "type");

    // Valid JSON but not an object: this fails on building the skill, not at first use.
    row.config = QStringLiteral("[1,2]");
    EXPECT_FALSE(exceptionText([&] { ConfigSkill::fromEntity(row, context); }).isEmpty());
    context.invokeLlm = [](QString) -> QCoro::Task<QString> {
        throw std::runtime_error("HTTP 500");
        // Never reached, but the co_return makes the lambda a coroutine, so the exception surfaces
        // where the task is awaited and not at the call itself.
        co_return QString();
    };
    row.config = cases[3].config;
    // Built after invokeLlm was swapped, so that it gets the throwing one.
    auto failing = ConfigSkill::fromEntity(row, context);
    test::run(failing->initialize());
    // The model's failure turns into the tool's text instead of escaping from execute(). The
    // missing topic does not stop the call before it reaches the model.
    EXPECT_EQ(test::run(failing->tools()[0]->execute(Json::object())).content, QStringLiteral("技能执行失败: HTTP 500"));
}

} // namespace
