// Chat contexts and the assistant's system prompt as exact texts, the context service's
// sessions, default context, listeners and the mirror to agent proxies.
#include "chat_fixture.h"
#include "zorvline_shared/log_util.h"
#include "features/ai/service/impl/chat_context_hooks.h"
#include "features/mcp/service/tools/task_tools.h"
#include "features/ai/service/functions/function_session_context.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"

using namespace zorv;
using namespace zorv::test;

namespace {

// The text before the context section in the expected prompts, blank line included, so a case
// spells out only what follows it.
const QString kChatPromptHead = QStringLiteral("你是ZorvLine智能助手，可以帮助用户管理笔记、任务和文档。\n\n");

// Sets only the type and the parsed data; a case that needs a title or an id sets it afterwards or
// uses ChatContext::task.
ChatContext chatCtx(ChatContextType type, const char *data = "{}") {
    ChatContext c;
    c.type = type;
    c.data = Json::parse(data);
    return c;
}

// The flag adds or drops a single line, the advice to use Git for important changes. The Git
// ability in point 3 stays in either case.
QString chatProjectTail(bool withGit) {
    return QStringLiteral("**你的能力**\n"
                          "1. **代码分析**: 读取和理解项目代码结构\n"
                          "2. **文件操作**: 创建、修改、删除项目文件\n"
                          "3. **Git 操作**: 执行 Git 命令（提交、拉取、推送等）\n"
                          "4. **代码生成**: 根据需求生成符合项目规范的代码\n"
                          "5. **问题排查**: 分析和修复项目中的问题\n"
                          "6. **技能调用**: 可以调用项目的技能来获取更多上下文信息\n\n"
                          "**注意事项**\n"
                          "- 在修改文件前，请先确认文件路径和工作目录\n"
                          "- 遵循项目的代码规范和最佳实践\n") +
           (withGit ? QStringLiteral("- 重要修改建议使用 Git 进行版本管理\n") : QString()) +
           QStringLiteral("- 如需执行危险操作（如删除文件），请先告知用户并确认\n"
                          "- 可以使用 `get_project_skills` 查看所有技能\n"
                          "- 可以使用 `get_project_skill_detail` 获取技能的详细内容\n");
}

TEST(ChatContextPromptTest, PromptsAreExactTexts) {
    ChatContext emptyTask = ChatContext::task(QString(), QStringLiteral("task-1"), QStringLiteral("周报"));
    // 250 characters go in; the expected body holds the first 200 followed by "...".
    ChatContext longTask = ChatContext::task(QString(250, u'任'), QStringLiteral("task-2"), QStringLiteral("长"));
    // The type decides before the data does: with type none, even a projectUuid brings no project
    // section.
    ChatContext none = chatCtx(ChatContextType::none, R"({"projectUuid":"p1"})");
    // A null value (b) gets no line, a known key such as projectGitUrl is printed under its label,
    // and a boolean reads as true. Without a projectUuid this remains a plain list of details.
    ChatContext custom = chatCtx(ChatContextType::custom, R"({"a":1,"b":null,"projectGitUrl":"g","ok":true})");
    // Empty content gets no line of its own, and the tags are joined with a comma and a space.
    ChatContext note = chatCtx(ChatContextType::note, R"({"content":"","tags":["工作","周报"]})");
    note.entityTitle = QStringLiteral("笔记");
    // The results are counted, not listed: three entries give 结果数量: 3.
    ChatContext search = chatCtx(ChatContextType::searchResult, R"({"keyword":"周报","results":[1,2,3]})");
    ChatContext document = chatCtx(ChatContextType::document, R"({"repoTitle":"手册","groupTitle":null})");
    struct Case {
        const char *name;
        ChatContext context;
        QString body;
    } cases[] = {
        {"task without description", emptyTask,
         QStringLiteral("当前上下文:\n- 类型: task\n- 标题: 周报\n- ID: task-1\n- 描述: 当前正在查看任务: 周报\n")},
        {"long task description", longTask,
         QStringLiteral("当前上下文:\n- 类型: task\n- 标题: 长\n- ID: task-2\n- 描述: 当前正在查看任务: 长\n- 任务描述: ") +
             QString(200, u'任') + QStringLiteral("...\n")},
        {"none", none, QStringLiteral("当前没有特定上下文，请根据用户需求提供帮助。\n")},
        {"custom", custom,
         QStringLiteral("当前上下文:\n- 类型: custom\n- 详细信息:\n  - a: 1\n  - Git地址: g\n  - ok: true\n")},
        {"note", note, QStringLiteral("当前上下文:\n- 类型: note\n- 标题: 笔记\n- 标签: 工作, 周报\n")},
        {"search", search, QStringLiteral("当前上下文:\n- 类型: searchResult\n- 搜索关键词: 周报\n- 结果数量: 3\n")},
        {"document", document, QStringLiteral("当前上下文:\n- 类型: document\n- 文档仓库: 手册\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.context.buildSystemPrompt(), kChatPromptHead + c.body);
    }
    // A value of the wrong JSON type makes the prompt throw instead of being skipped: a number
    // stands here where text is expected.
    EXPECT_THROW(chatCtx(ChatContextType::note, R"({"content":5})").buildSystemPrompt(), std::exception);
    EXPECT_THROW(chatCtx(ChatContextType::task, R"({"projectUuid":7})").buildSystemPrompt(), std::exception);
    EXPECT_EQ(none.summary(), QStringLiteral("无上下文"));
    // With neither title nor description to show, the summary is the name of the type.
    EXPECT_EQ(search.summary(), QStringLiteral("searchResult"));
    EXPECT_EQ(emptyTask.toString(), QStringLiteral("ChatContext(type: ChatContextType.task, entityTitle: 周报)"));
}

TEST(ChatContextPromptTest, TheProjectSectionFollowsItsFacts) {
    // The raw string leaves \n to the JSON parser, so the first skill's description has three
    // lines, the middle one only blanks. The expected text drops that line but keeps the
    // indentation of the last. The skill types cover a translated one (mcp), one printed as it is
    // (prompt) and a missing one (未知).
    ChatContext withGit = chatCtx(ChatContextType::task, R"({"projectUuid":"p1","projectTitle":"织线",
        "projectDescription":"桌面应用","projectWorkPath":"/home/u/zorv","projectGitUrl":"git@host:zorv.git",
        "projectSkills":[{"title":"接口","description":"第一行\n   \n  第二行","type":"mcp"},
                         {"title":"规范","type":"prompt"},{"title":"其他"}]})");
    const QString git = withGit.buildSystemPrompt();
    const QString section = QStringLiteral(
        "当前上下文:\n- 类型: task\n"
        "## 项目上下文\n\n"
        "**项目信息**\n- 项目名称: 织线\n- 项目描述: 桌面应用\n\n"
        "**工作空间**\n- 工作目录: `/home/u/zorv`\n- 项目路径: `/home/u/zorv`\n- 你可以在此目录下读取、创建和修改项目文件\n\n"
        "**代码仓库**\n- Git 地址: git@host:zorv.git\n- 你可以执行 Git 命令来管理代码版本\n\n"
        "**项目技能**\n此项目配置了以下技能和知识库，可以帮助你更好地理解项目:\n\n"
        "### 接口 [MCP配置]\n第一行\n  第二行\n\n"
        "### 规范 [prompt]\n\n"
        "### 其他 [未知]\n\n"
        "**提示**: 你可以使用 `get_project_skill_detail` 获取技能的完整内容和配置信息。\n\n");
    EXPECT_EQ(git, kChatPromptHead + section + chatProjectTail(true));

    // Only the uuid is useful here. The project heading still appears with nothing under it, the
    // workspace, repository and skills blocks are left out, and the tail loses its Git advice.
    ChatContext plain = chatCtx(ChatContextType::task, R"({"projectUuid":"p1","projectDescription":""})");
    EXPECT_EQ(plain.buildSystemPrompt(), kChatPromptHead +
                                             QStringLiteral("当前上下文:\n- 类型: task\n## 项目上下文\n\n**项目信息**\n\n") +
                                             chatProjectTail(false));
}

TEST(ChatContextPromptTest, ContextsReadBackFromTheirJson) {
    ChatContext c = ChatContext::task(QStringLiteral("描述"), QStringLiteral("t1"), QStringLiteral("周报"));
    const Json j = c.toJson();
    // The keys are gathered in iteration order and compared as a vector, so their order is checked
    // along with their names.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "entityId", "entityTitle", "data", "description", "createdAt"}));
    // Comparing the JSON of both sides includes createdAt: reading back has to keep the stored
    // time, not stamp a new one.
    EXPECT_EQ(ChatContext::fromJson(j).toJson(), j);
    // An unknown type name is read as none, while a known type with a wrongly typed field, as in
    // the next two lines, throws.
    EXPECT_EQ(ChatContext::fromJson(Json::parse(R"({"type":"photo"})")).type, ChatContextType::none);
    EXPECT_THROW(ChatContext::fromJson(Json::parse(R"({"type":"task","data":"x"})")), std::exception);
    EXPECT_THROW(ChatContext::fromJson(Json::parse(R"({"type":"task","entityId":3})")), std::exception);
}

class ChatContextServiceTest : public ChatTest {
protected:
    void TearDown() override {
        // The lookup is static and may hold a lambda that refers to a finished test's local
        // variables, so it is reset here, before the base class tears down and before another test
        // can call it.
        ContextService::agentProxyLookup = nullptr;
        ChatTest::TearDown();
    }
};

TEST_F(ChatContextServiceTest, SessionsDefaultsAndListeners) {
    ContextService &cs = ContextService::instance();
    int heard = 0;
    std::optional<ChatContext> last;
    // Only the address matters: it is the key under which a listener is added and removed.
    const int owner = 0;
    const auto listener = [&](const std::optional<ChatContext> &c) {
        ++heard;
        last = c;
    };
    cs.addListener(&owner, listener);
    // Adding again under the same owner leaves one entry. With two, the single setContext below
    // would raise heard by 2.
    cs.addListener(&owner, listener);
    EXPECT_EQ(cs.listenerCount(), 1);

    EXPECT_FALSE(cs.getContextForSession(QStringLiteral("s1")));
    // No session is current, so this sets the default context, which s1 then gets although nothing
    // was stored for it.
    cs.setContext(chatCtx(ChatContextType::custom, R"({"k":"默认"})"));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(cs.getContextForSession(QStringLiteral("s1"))->type, ChatContextType::custom);

    cs.setContextForSession(QStringLiteral("s2"), ChatContext::task(QString(), QStringLiteral("t"), QStringLiteral("周报")));
    EXPECT_EQ(heard, 1); // s2 is not current
    // Making s2 current notifies the listeners with the context stored for it earlier, without
    // another set call.
    cs.setCurrentSessionId(QStringLiteral("s2"));
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(last->type, ChatContextType::task);
    // Clears the context of the current session s2 only. Listeners receive what now applies, the
    // default, and not an empty optional.
    cs.clearContext();
    EXPECT_EQ(heard, 3);
    EXPECT_EQ(last->type, ChatContextType::custom); // the default answers again

    // A listener that throws is printed and the next one still hears.
    QStringList printed;
    const LogUtil::Sink previous = LogUtil::setSink([&](const QString &line) { printed.append(line); });
    const int breaker = 0;
    // The owner is taken out and added again so that the throwing listener stands before it. In
    // the other order the owner would have heard before the throw, and the count would prove
    // nothing.
    cs.removeListener(&owner);
    cs.addListener(&breaker, [](const std::optional<ChatContext> &) { throw std::runtime_error("坏了"); });
    cs.addListener(&owner, listener);
    cs.setTaskContext(QStringLiteral("d"), QStringLiteral("t2"), QStringLiteral("月报"));
    // The sink writes into the local list printed, so the previous one goes back as soon as the
    // call under test is done.
    LogUtil::setSink(previous);
    EXPECT_EQ(heard, 4);
    EXPECT_EQ(last->entityTitle, QStringLiteral("月报"));
    EXPECT_TRUE(printed.contains(QStringLiteral("ContextService: Listener error: 坏了")));
    cs.removeListener(&breaker);
    // This listener refers to heard and last on this test's stack, so it has to leave the shared
    // service before the test returns.
    cs.removeListener(&owner);
    EXPECT_EQ(cs.listenerCount(), 0);
}

TEST_F(ChatContextServiceTest, TheChatSendsTheCurrentContextAsSystemPromptAndItsProject) {
    useServer();
    const ChatSessionPtr s = run(chat().createSession());
    run(chat().setCurrentSession(s->id));
    EXPECT_FALSE(chat().currentContext());
    ContextService::instance().setContext(
        chatCtx(ChatContextType::task, R"({"projectUuid":"proj-1","description":"整理"})"));
    // The reply is queued before sending, so that the server has an answer ready when the request
    // arrives.
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   FakeLlmReply::openAiStream(ScriptedReply{{}, {QStringLiteral("好")}}));
    send(QStringLiteral("开始"));
    ASSERT_EQ(server.requests().size(), 1);
    const Json &messages = server.requests()[0].json->at("messages");
    EXPECT_EQ(messages[0].at("role"), "system");
    // Compared with the prompt built from the current context, so this checks the way into the
    // request; the wording itself is covered by the exact-text tests above.
    EXPECT_EQ(messages[0].at("content").get<QString>(), chat().currentContext()->buildSystemPrompt());
    EXPECT_EQ(chat().currentProvider()->projectUuid(), QStringLiteral("proj-1"));
    EXPECT_EQ(chat().currentProvider()->sessionId(), s->id);
}

TEST_F(ChatContextServiceTest, TheMirrorSendsToAnEmployeesProxyAndNothingForAssistantSessions) {
    QList<std::pair<QString, Json>> sent;
    // Stands in for the real proxies: one id gets a sender that records what it is given, other
    // ids get none. The sender copies id because it outlives this call, but refers to sent.
    ContextService::agentProxyLookup = [&](const QString &id) -> std::optional<ContextService::AgentProxyContextSender> {
        if (id != QStringLiteral("employee-1"))
            return std::nullopt;
        return [&sent, id](const Json &map) { sent.append({id, map}); };
    };
    ContextService &cs = ContextService::instance();
    // The space's device client is not initialised: nothing is sent.
    cs.setContextForSession(QStringLiteral("employee-1"), ChatContext::task(QString(), QStringLiteral("t"), QStringLiteral("周报")));
    EXPECT_TRUE(sent.isEmpty());

    auto &device = pilot::DeviceClient::getInstance(spaceId);
    pilot::DeviceClientConfig config;
    config.storagePath = spaceDir.path() + QStringLiteral("/device");
    run(device.initialize(config));
    ASSERT_TRUE(device.isInitialized());
    cs.setContextForSession(QStringLiteral("employee-1"), ChatContext::task(QStringLiteral("d"), QStringLiteral("t"), QStringLiteral("周报")));
    cs.setContextForSession(QStringLiteral("session_1_2"), ChatContext::task(QString(), QStringLiteral("t"), QStringLiteral("周报")));
    cs.clearContextForSession(QStringLiteral("employee-1"));
    cs.setContextForSession(QStringLiteral("employee-1"), chatCtx(ChatContextType::none));
    // Four calls follow the initialisation and three arrive: the task, the clearing and the
    // context of type none. The assistant session adds nothing, and the context set before the
    // initialisation is not delivered late, since the first entry carries the description "d".
    ASSERT_EQ(sent.size(), 3);
    // Compared as dumped text, so the key order counts. The map carries a summary and has no
    // createdAt, unlike the context's own JSON.
    EXPECT_EQ(QString::fromStdString(sent[0].second.dump()),
              QStringLiteral(R"({"type":"task","entityId":"t","entityTitle":"周报","summary":"当前正在查看任务: 周报","data":{"description":"d"}})"));
    // Clearing a context and setting one of type none look the same to the agent: both send an
    // empty object.
    EXPECT_EQ(sent[1].second, Json::object());
    EXPECT_EQ(sent[2].second, Json::object());
}

TEST_F(ChatContextServiceTest, TheFunctionsAndTheTaskToolsReadTheContextsThisServiceHolds) {
    installChatContextHooks();
    ContextService &cs = ContextService::instance();
    EXPECT_FALSE(FunctionSessionContext::getContextForSession(QStringLiteral("s-1")));
    // Checks that the hook is installed; the next line calls it and finds no context yet.
    ASSERT_TRUE(taskToolChatContext);
    EXPECT_FALSE(taskToolChatContext());
    // No session is current: the default context answers for every session.
    cs.setContext(ChatContext::task(QStringLiteral("写周报"), QStringLiteral("t-默认"), QStringLiteral("周报")));
    std::optional<FunctionChatContext> read = FunctionSessionContext::getContextForSession(QStringLiteral("s-1"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type, FunctionContextType::task);
    EXPECT_EQ(read->entityId, QStringLiteral("t-默认"));
    EXPECT_EQ(read->data, cs.getContextForSession(QStringLiteral("s-1"))->data);
    // A session's own context wins for it; the task tools follow the current session.
    ChatContext note;
    note.type = ChatContextType::note;
    note.entityId = QStringLiteral("n-1");
    // The emoji takes two UTF-16 units in a QString, so the check below also shows that such text
    // survives the conversion.
    note.data = Json::parse(R"({"content":"😀 内容"})");
    cs.setContextForSession(QStringLiteral("s-2"), note);
    cs.setCurrentSessionId(QStringLiteral("s-2"));
    read = FunctionSessionContext::getContextForSession(QStringLiteral("s-2"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type, FunctionContextType::note);
    EXPECT_EQ(read->data["content"].get<QString>(), QStringLiteral("😀 内容"));
    ASSERT_TRUE(taskToolChatContext());
    EXPECT_EQ(taskToolChatContext()->entityId, QStringLiteral("n-1"));
    cs.clearContextForSession(QStringLiteral("s-2"));
    // s-2 is still current but has lost its own context, so the task tools fall back to the
    // default.
    EXPECT_EQ(taskToolChatContext()->entityId, QStringLiteral("t-默认"));
    // The current session and both hooks are shared beyond this test, so they are put back to
    // empty for the tests that follow.
    cs.setCurrentSessionId(std::nullopt);
    FunctionSessionContext::setLookup(nullptr);
    taskToolChatContext = nullptr;
}

TEST_F(ChatContextServiceTest, WithoutAStandInTheMirrorReachesTheEmployeesAgentThroughTheDeviceClient) {
    auto &device = pilot::DeviceClient::getInstance(spaceId);
    pilot::DeviceClientConfig config;
    config.storagePath = spaceDir.path() + QStringLiteral("/device");
    run(device.initialize(config));
    ASSERT_TRUE(device.isInitialized());
    pilot::AiEmployeeEntity employee;
    employee.uuid = QStringLiteral("employee-ctx");
    employee.name = QStringLiteral("助理");
    // The proxy is created before any context is set, so that the mirror has one to reach and the
    // subscription below hears every change.
    const std::shared_ptr<pilot::CachedAgentProxy> proxy = run(device.getOrCreateAgentProxy(employee.uuid, employee));
    ASSERT_TRUE(proxy);
    QList<Json> changed;
    Subscription events = proxy->agentProxy().onEvent().subscribe([&](const pilot::AgentEvent &e) {
        // Other events of the agent are ignored; only context changes count towards the sizes
        // awaited below.
        if (e.type == pilot::AgentEventType::configChanged && e.data.value("configType", "") == "context")
            changed.append(e.data.value("contextData", Json()));
    });
    ContextService &cs = ContextService::instance();
    cs.setContextForSession(employee.uuid, ChatContext::task(QStringLiteral("d"), QStringLiteral("t"), QStringLiteral("周报")));
    cs.setContextForSession(QStringLiteral("session_1_2"), ChatContext::task(QString(), QStringLiteral("t"), QStringLiteral("周报")));
    // The event may arrive after the set call has returned, so the test waits for it instead of
    // checking at once.
    ASSERT_TRUE(test::waitUntil([&] { return changed.size() == 1; }));
    EXPECT_EQ(changed[0].value("entityTitle", ""), "周报");
    cs.clearContextForSession(employee.uuid);
    ASSERT_TRUE(test::waitUntil([&] { return changed.size() == 2; }));
    // The second entry is the clearing. Had the assistant session's context been sent to this
    // agent, it would have taken this place with its own data.
    EXPECT_EQ(changed[1], Json::object());
    run(device.destroyAgentProxy(employee.uuid));
}

} // namespace
