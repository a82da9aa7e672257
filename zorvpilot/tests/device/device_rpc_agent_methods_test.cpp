// The agent methods one device serves to another over the real RPC: device B drives the
// agents and reads the agent stores of device A, each device on its own database files.
#include "device/device_rpc_fixture.h"
#include "llm/llm_test_support.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/agent/impl/agent_impl.h"
#include "zorvpilot/agent/rpc/agent_rpc_util.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/device/device_agent_manager.h"
#include "zorvpilot/device/device_notification_manager.h"
#include "zorvpilot/device/device_rpc_handler.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/entities/file_operation_entity.h"
#include "zorvpilot/persistence/entities/spec_item_entity.h"
#include "zorvpilot/persistence/entities/todo_topic_entity.h"
#include "zorvpilot/persistence/stores/file_operation_store.h"
#include "zorvpilot/persistence/stores/message_store.h"
#include "zorvpilot/persistence/stores/spec_store.h"
#include "zorvpilot/persistence/stores/sync_watermark_store.h"
#include "zorvpilot/persistence/stores/todo_store.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvline_shared/fire_and_forget.h"

#include <gtest/gtest.h>

#include <set>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::devicetest;

namespace {

// Drives the agent methods of device A through call() and failureOf(), which give the JSON answer
// or the error text, and compares the results with A's stores, A's local agents and, for broadcast
// records, B's own copy. employee() saves a record without starting an agent; the agent starts
// when a method needs it and is stopped in TearDown. Several methods answer before their effect is
// stored or heard, so the tests poll with waitUntil() where the effect comes later.
class DeviceRpcAgentMethodsTest : public DeviceRpcTest {
protected:
    void TearDown() override {
        DeviceAgentManager &manager = agents();
        for (const QString &id : started)
            test::run(manager.destroyAgentProxy(id));
    }
    DeviceAgentManager &agents() { return DeviceAgentManager::getInstance(a->id); }
    EmployeeManager &employees() { return EmployeeManager::getInstance(a->id); }
    // An employee of device A that runs there; its agent is stopped after the test.
    AiEmployeeEntity employee(const QString &uuid) {
        AiEmployeeEntity e = fakes::deviceEmployee(uuid, a->id, a->id);
        test::run(employees().saveEmployee(e));
        started << uuid;
        return e;
    }
    // params is a copy, so the caller's object stays as it was; an "employeeId" already in it is
    // replaced.
    Json callFor(const char *method, const QString &employeeId, Json params = Json::object()) {
        params["employeeId"] = employeeId;
        return call(method, std::move(params));
    }
    // Two user and two unread assistant messages of the employee in A's store.
    void seedUnreadConversation(const QString &employeeId) {
        MessageStoreService &messages = MessageStoreService::getInstance(a->id);
        // For e-read the ids run from e-read-r0 to e-read-r3, and r1 and r3 are the assistant
        // messages. The store's read map therefore has two entries, while the agent's own can
        // cover all four.
        for (int i = 0; i < 4; ++i) {
            ChatMessage m;
            m.id = employeeId + QStringLiteral("-r%1").arg(i);
            m.employeeId = employeeId;
            m.role = i % 2 ? MessageRole::assistant : MessageRole::user;
            m.content = QStringLiteral("已读测试 %1 🙂").arg(i);
            m.deviceId = a->id;
            m.createdAt = rpcAt(1'700'000'000'000 + i);
            test::run(messages.addMessage(a->id, m));
        }
    }

    // Employees whose agents TearDown stops on device A. A test that does not go through
    // employee() adds the id itself, as those with e-new and e-cfg do; proxies on device B are not
    // covered and are destroyed in their tests.
    QStringList started;
};

TEST_F(DeviceRpcAgentMethodsTest, EveryAgentMethodIsRegisteredOnceBesideTheFileMethods) {
    const QStringList names = DeviceRpcHandler::agentMethodNames();
    // 67 agent methods and the eleven file methods below make the 78 of the wire table, so a new
    // agent method changes two of these numbers. The set comparison after it catches a name listed
    // twice.
    EXPECT_EQ(names.size(), 67);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    // With the eleven file methods they are every "agent" method of the wire table.
    std::set<QString> expected;
    for (const rpc::AgentRpcMethod &row : rpc::agentRpcMethods()) {
        // agentReadFileStream is left out of the comparison: it belongs to neither of the two
        // groups checked here.
        const QString name = QString::fromLatin1(row.method);
        if (name.startsWith(QStringLiteral("agent")) && name != QStringLiteral("agentReadFileStream"))
            expected.insert(name);
    }
    EXPECT_EQ(expected.size(), 78u); // with "agentAddTaskItem" of the phone to-do page
    for (const QString &name : names)
        EXPECT_TRUE(expected.contains(name)) << name.toStdString();
    const std::set<QString> fileMethods = {"agentCheckPathExists", "agentListDirectory", "agentGetFileInfo",
                                           "agentCreateDirectory", "agentDeleteFile",    "agentRenameFile",
                                           "agentReadFile",        "agentWriteFile",     "agentDownloadFile",
                                           "agentUploadFile",      "agentPackSkillFolder"};
    // The != works as an exclusive or: each name has to be in exactly one of the two lists, so a
    // name in both fails as much as a name in neither.
    for (const QString &name : expected)
        EXPECT_TRUE(names.contains(name) != fileMethods.contains(name)) << name.toStdString();
    // An unregistered method has its own code, 2001, distinct from the 1999 that a registered
    // method gives for bad parameters.
    EXPECT_EQ(failureOf("agentNoSuchMethod"), QStringLiteral("RpcException: [2001] 方法未注册: agentNoSuchMethod"));
}

TEST_F(DeviceRpcAgentMethodsTest, PingAndInterruptStartNoAgentAndACallWithoutEmployeeIdFailsBeforeAnyRuns) {
    // A ping without an employee describes the device, and an empty id counts as none. With an id,
    // the answer is about that employee's agent and has no count.
    const Json device = {{"alive", true}, {"agentCount", 0}, {"deviceId", a->id}};
    EXPECT_EQ(call("agentPing"), device);
    EXPECT_EQ(call("agentPing", Json{{"employeeId", ""}}), device);
    EXPECT_EQ(call("agentPing", Json{{"employeeId", "e-never"}}), (Json{{"alive", false}, {"employeeId", "e-never"}}));
    EXPECT_EQ(call("agentInterrupt", Json{{"employeeId", "e-never"}}), Json::object());
    EXPECT_EQ(agents().localAgentCount(), 0);
    // Neither the ping nor the interrupt may create a record for the unknown id; a real agent
    // method does so further down.
    EXPECT_FALSE(test::run(employees().getEmployee(QStringLiteral("e-never"))));

    // Every other method needs "employeeId" and fails with 1999 without it, starting nothing.
    for (const QString &name : DeviceRpcHandler::agentMethodNames()) {
        if (name == QStringLiteral("agentPing"))
            continue;
        // The named QByteArray owns the bytes behind constData(), so it has to live until
        // failureOf() returns.
        const QByteArray method = name.toLatin1();
        const QString failure = failureOf(method.constData());
        EXPECT_TRUE(failure.startsWith(QStringLiteral("RpcException: [1999] 内部错误: "))) << failure.toStdString();
        EXPECT_TRUE(failure.contains(QStringLiteral("\"employeeId\""))) << failure.toStdString();
    }
    // A number given as text is refused while the request is parsed, before an agent is started
    // for e-never, as the count after it confirms.
    EXPECT_EQ(failureOf("agentGetMessagesAfterSeq", Json{{"employeeId", "e-never"}, {"lastSeq", "7"}}),
              QStringLiteral("RpcException: [1999] 内部错误: GetMessagesAfterSeqRequest: \"lastSeq\" must be an integer"));
    EXPECT_EQ(agents().localAgentCount(), 0);

    // A method for an employee nobody knows starts an agent for a new record.
    started << QStringLiteral("e-new");
    // The id was added to started before this call, so the agent is stopped even when a later
    // check ends the test. The new record takes the name "AI Assistant".
    EXPECT_EQ(call("agentGetOrCreate", Json{{"employeeId", "e-new"}}), (Json{{"employeeId", "e-new"}, {"status", "idle"}}));
    EXPECT_EQ(test::run(employees().getEmployee(QStringLiteral("e-new")))->name, QStringLiteral("AI Assistant"));
    EXPECT_EQ(call("agentPing", Json{{"employeeId", "e-new"}}), (Json{{"alive", true}, {"employeeId", "e-new"}}));
    // The device ping counts running agents: 0 at the start of the test, 1 now that e-new has one.
    EXPECT_EQ(call("agentPing")["agentCount"], 1);
    EXPECT_EQ(call("agentInterrupt", Json{{"employeeId", "e-new"}}), Json::object());
    EXPECT_EQ(call("agentGetState", Json{{"employeeId", "e-new"}})["status"], "idle");
}

// Each kind is stored in a number just above its default limit, so a default that is ignored shows
// up as a wrong count: 25 messages against 20, 55 topics and specs against 50, 105 file operations
// against 100.
TEST_F(DeviceRpcAgentMethodsTest, ListsTakeTheirDefaultLimitsAndTheGivenOnes) {
    const QString id = employee(QStringLiteral("e-lists")).uuid;
    MessageStoreService &messages = MessageStoreService::getInstance(a->id);
    for (int i = 0; i < 25; ++i) {
        ChatMessage m;
        // The number is padded to two digits, so i = 7 gives m-07. Stored in this order, message i
        // gets sequence number i + 1.
        m.id = QStringLiteral("m-%1").arg(i, 2, 10, QLatin1Char('0'));
        m.employeeId = id;
        m.role = i % 2 ? MessageRole::assistant : MessageRole::user;
        m.content = QStringLiteral("第 %1 条 🙂").arg(i);
        m.deviceId = a->id;
        m.createdAt = rpcAt(1'700'000'000'000 + i);
        test::run(messages.addMessage(a->id, m));
    }
    TodoStore todos(DatabaseManager::getInstance(a->id));
    SpecStore specs(DatabaseManager::getInstance(a->id));
    FileOperationStore operations(DatabaseManager::getInstance(a->id));
    for (int i = 0; i < 55; ++i) {
        TodoTopicEntity topic;
        topic.id = QStringLiteral("t-%1").arg(i);
        topic.employeeId = id;
        topic.title = topic.id;
        // Every topic and spec is completed, which is why the current and active lists below are
        // empty and the statistics count 55 completed.
        topic.status = QStringLiteral("completed");
        topic.completedAt = rpcAt(5000 + i);
        test::run(todos.saveTopic(topic));
        SpecItemEntity spec;
        spec.id = QStringLiteral("s-%1").arg(i);
        spec.employeeId = id;
        spec.title = QStringLiteral("规格");
        spec.status = QStringLiteral("completed");
        spec.updateTime = rpcAt(5000 + i);
        test::run(specs.save(spec));
    }
    for (int i = 0; i < 105; ++i) {
        FileOperationEntity op;
        op.id = QStringLiteral("op-%1").arg(i);
        op.employeeId = id;
        op.toolName = QStringLiteral("file_write");
        op.path = QStringLiteral("/tmp/文件-%1.txt").arg(i);
        // Three operations, op-0 to op-2, belong to message m-01; the others have no message and
        // must stay out of the list by message.
        op.messageId = i < 3 ? std::optional<QString>(QStringLiteral("m-01")) : std::nullopt;
        test::run(operations.save(op));
    }
    struct Case {
        const char *method;
        Json params;
        const char *key;
        std::size_t count;
    };
    // The given values are chosen to show on which side they act: after sequence number 20 of 25
    // there are 5 messages left, offset 100 of 105 leaves 5 operations, and limit 54 goes beyond
    // the default of 50 but stops short of the 55 stored.
    const Case cases[] = {
        {"agentGetMessagesAfterSeq", Json::object(), "messages", 20},
        {"agentGetMessagesAfterSeq", Json{{"lastSeq", 20}, {"limit", 100}}, "messages", 5},
        {"agentGetCompletedTopics", Json::object(), "topics", 50},
        {"agentGetCompletedTopics", Json{{"limit", 3}}, "topics", 3},
        {"agentGetCompletedSpecs", Json::object(), "specs", 50},
        {"agentGetCompletedSpecs", Json{{"limit", 54}}, "specs", 54},
        {"agentGetFileOperations", Json::object(), "operations", 100},
        {"agentGetFileOperations", Json{{"offset", 100}}, "operations", 5},
        {"agentGetFileOperationsByMessage", Json{{"messageId", "m-01"}}, "operations", 3},
        {"agentGetAllTopics", Json::object(), "topics", 55},
        {"agentGetCurrentTopics", Json::object(), "topics", 0},
        {"agentGetActiveSpecs", Json::object(), "specs", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.params.dump());
        const Json answer = callFor(c.method, id, c.params);
        // answer is const, and operator[] with a missing key is undefined on a const JSON object,
        // so the key is asserted before it is read.
        ASSERT_TRUE(answer.contains(c.key));
        EXPECT_EQ(answer[c.key].size(), c.count);
    }
    EXPECT_EQ(callFor("agentGetMaxSeq", id)["maxSeq"], 25);
    EXPECT_EQ(callFor("agentGetMinSeq", id)["minSeq"], 1);
    // lastSeq is exclusive: after 23 come numbers 24 and 25, which are m-23 and m-24.
    const Json afterSeq = callFor("agentGetMessagesAfterSeq", id, Json{{"lastSeq", 23}});
    ASSERT_EQ(afterSeq["messages"].size(), 2u);
    EXPECT_EQ(afterSeq["messages"][0]["id"], "m-23");
    EXPECT_EQ(afterSeq["messages"][1]["content"], "第 24 条 🙂");
    EXPECT_EQ(callFor("agentGetTodoStats", id), (Json{{"pending", 0}, {"in_progress", 0}, {"completed", 55}}));
    EXPECT_EQ(callFor("agentGetSpecStats", id), (Json{{"draft", 0}, {"pending", 0}, {"in_progress", 0}, {"completed", 55}}));
    EXPECT_EQ(callFor("agentClearCompletedTopics", id), (Json{{"success", true}}));
    // Clearing the completed topics empties the full list too, because no topic here had another
    // status.
    EXPECT_TRUE(callFor("agentGetAllTopics", id)["topics"].empty());
    EXPECT_EQ(callFor("agentClearFileOperations", id), (Json{{"success", true}}));
    EXPECT_TRUE(callFor("agentGetFileOperations", id)["operations"].empty());
}

TEST_F(DeviceRpcAgentMethodsTest, NothingStoredAnswersItsEmptyFormAndTheClearNumberFollowsTheStore) {
    const QString id = employee(QStringLiteral("e-empty")).uuid;
    struct Case {
        const char *method;
        Json params;
        Json answer;
    };
    // Whole answers are compared, so an extra key fails as well. A missing single value is null
    // under its key, a missing list is an empty array, and the session summary is an empty object.
    // The read status can name device B because B's database is open in this process.
    const Case cases[] = {
        {"agentGetClearSeq", Json::object(), Json{{"clearSeq", nullptr}}},
        {"agentGetSessionSummary", Json::object(), Json::object()},
        {"agentGetPendingConfirm", Json::object(), Json{{"request", nullptr}}},
        {"agentGetPendingPermission", Json::object(), Json{{"request", nullptr}}},
        {"agentGetProvider", Json::object(), Json{{"providerConfig", nullptr}}},
        {"agentGetProjectUuid", Json::object(), Json{{"projectUuid", nullptr}}},
        {"agentGetCallingToolIds", Json::object(), Json{{"callingToolIds", Json::array()}}},
        {"agentGetMcpConfigs", Json::object(), Json{{"mcpConfigs", Json::array()}}},
        {"agentGetSkills", Json::object(), Json{{"skills", Json::array()}}},
        {"agentGetSessionMessages", Json::object(), Json{{"messages", Json::array()}}},
        {"agentGetTokenUsage", Json::object(),
         Json{{"sessionUsage", Json{{"promptTokens", 0}, {"completionTokens", 0}, {"totalTokens", 0}, {"reasoningTokens", 0}}}}},
        {"agentGetMessagesReadStatus", Json{{"deviceId", b->id}},
         Json{{"employeeId", id}, {"deviceId", b->id}, {"readStatus", Json::object()}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(callFor(c.method, id, c.params), c.answer);
    }
    // The tools are the exception: an agent has some registered even with nothing stored for the
    // employee.
    EXPECT_FALSE(callFor("agentGetRegisteredTools", id)["tools"].empty());

    // A task item edit naming neither field changes nothing.
    TodoStore todos(DatabaseManager::getInstance(a->id));
    TodoTopicEntity topic;
    topic.id = QStringLiteral("t-1");
    topic.employeeId = id;
    topic.title = QStringLiteral("主题");
    test::run(todos.saveTopic(topic));
    TodoTaskItemEntity item;
    item.id = QStringLiteral("i-1");
    item.employeeId = id;
    item.topicId = topic.id;
    item.title = QStringLiteral("原标题");
    item.content = QStringLiteral("原内容");
    test::run(todos.saveTaskItem(item));
    // The edit succeeds although it gives neither a title nor a content; an absent field means
    // "keep", not "empty".
    EXPECT_EQ(callFor("agentUpdateTaskItemContent", id, Json{{"taskId", "i-1"}}), (Json{{"success", true}}));
    EXPECT_EQ(test::run(todos.findTaskItemById(QStringLiteral("i-1")))->title, QStringLiteral("原标题"));
    EXPECT_EQ(callFor("agentUpdateTaskItemContent", id, Json{{"taskId", "i-1"}, {"content", "新内容 ✅"}}), (Json{{"success", true}}));
    const auto edited = test::run(todos.findTaskItemById(QStringLiteral("i-1")));
    // Only the content was given, so the title has to survive the edit.
    EXPECT_EQ(edited->title, QStringLiteral("原标题"));
    EXPECT_EQ(edited->content, QStringLiteral("新内容 ✅"));
    const Json tasks = callFor("agentGetTaskItemsByTopic", id, Json{{"topicId", "t-1"}})["tasks"];
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]["id"], "i-1");
    // An added item answers its record and comes after the topic's items; a blank title or an
    // unknown topic is refused and writes nothing.
    const Json added = callFor("agentAddTaskItem", id, Json{{"topicId", "t-1"}, {"title", "  补充 ✅ "}})["task"];
    // "  补充 ✅ " was sent: the spaces around the title are cut off, the missing content becomes an
    // empty text, and the status starts as pending.
    EXPECT_EQ(added["title"], "补充 ✅");
    EXPECT_EQ(added["content"], "");
    EXPECT_EQ(added["status"], "pending");
    const Json both = callFor("agentGetTaskItemsByTopic", id, Json{{"topicId", "t-1"}})["tasks"];
    ASSERT_EQ(both.size(), 2u);
    // The order counts here: i-1 was stored first, so the added item has to be the second.
    EXPECT_EQ(both[1]["id"], added["id"]);
    // Three spaces are nothing once trimmed, so this title counts as blank. The two refused calls
    // are followed by a count that must still be 2.
    EXPECT_FALSE(failureOf("agentAddTaskItem", Json{{"employeeId", id}, {"topicId", "t-1"}, {"title", "   "}}).isEmpty());
    EXPECT_FALSE(failureOf("agentAddTaskItem", Json{{"employeeId", id}, {"topicId", "no-topic"}, {"title", "x"}}).isEmpty());
    EXPECT_EQ(callFor("agentGetTaskItemsByTopic", id, Json{{"topicId", "t-1"}})["tasks"].size(), 2u);

    // The clear number is this device's for the employee; clearing it answers before the write.
    SyncWatermarkStore watermarks(DatabaseManager::getInstance(a->id));
    test::run(watermarks.setClearSeq(id, 7, a->id));
    EXPECT_EQ(callFor("agentGetClearSeq", id), (Json{{"clearSeq", 7}}));
    EXPECT_EQ(callFor("agentClearClearSeq", id), (Json{{"success", true}}));
    // Waits on the store itself before asking again; otherwise the next call could still answer 7.
    EXPECT_TRUE(test::waitUntil([&] { return !test::run(watermarks.getClearSeq(id, a->id)); }));
    EXPECT_EQ(callFor("agentGetClearSeq", id), (Json{{"clearSeq", nullptr}}));
}

// Each case leaves a permission question open in the agent, answers it over the RPC, and compares
// what the waiting check received with what the event told listeners.
TEST_F(DeviceRpcAgentMethodsTest, PermissionAnswersParseTheirDecisionAndScope) {
    const QString id = employee(QStringLiteral("e-perm")).uuid;
    EXPECT_EQ(call("agentGetOrCreate", Json{{"employeeId", id}})["status"], "idle");
    // getLocalAgent() is used to look inside the agent, so the call above had to start it first.
    const std::shared_ptr<AgentImpl> agent = agents().getLocalAgent(id);
    ASSERT_TRUE(agent);
    const std::shared_ptr<AgentTool> tool = agent->toolRegistry().getTool(QStringLiteral("command_execute"));
    ASSERT_TRUE(tool);
    QList<Json> responses;
    // Declared after responses, so it is destroyed before the list that its callback writes to by
    // reference.
    const Subscription heard = agent->onEvent().subscribe([&](const AgentEvent &event) {
        if (event.type == AgentEventType::toolPermissionResponse)
            responses.append(event.data);
    });
    struct Case {
        Json params;
        const char *decision;
        const char *scope;
    };
    // An unknown decision is read as deny, and a missing or unknown scope as once. The two are
    // parsed apart: "maybe" with scope "pattern" becomes deny but keeps its scope.
    const Case cases[] = {
        {Json{{"decision", "allow"}}, "allow", "once"},
        {Json{{"decision", "deny"}, {"scope", "all"}}, "deny", "all"},
        {Json{{"decision", "maybe"}, {"scope", "pattern"}}, "deny", "pattern"},
        {Json{{"decision", "allow"}, {"scope", "everywhere"}}, "allow", "once"},
        {Json{{"decision", "allowAlways"}, {"scope", "exact"}}, "allowAlways", "exact"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params.dump());
        // Every case asks about the same command, so the configuration is replaced first; an
        // answer such as deny for all could otherwise settle the next case without a question.
        agent->permissionManager()->configure(std::make_shared<PermissionConfig>());
        // Shared with the coroutine below, which may still be waiting when a failed ASSERT leaves
        // the loop body; a plain local would be gone by then.
        auto decided = std::make_shared<std::optional<PermissionDecision>>();
        std::shared_ptr<ToolPermissionManager> permissions = agent->permissionManager();
        // The check finishes only once it is answered, and the answer comes from this same test
        // further down. Waiting for it here would block that answer.
        fireAndForget([permissions, tool, decided]() -> QCoro::Task<> {
            Json arguments = Json::object();
            arguments["command"] = "echo 1";
            const PermissionDecision decision = co_await permissions->checkPermission(tool, std::move(arguments));
            *decided = decision;
        });
        ASSERT_TRUE(test::waitUntil([&] { return agent->getPendingPermissionRequest().has_value(); }));
        const Json pending = callFor("agentGetPendingPermission", id)["request"];
        ASSERT_TRUE(pending.is_object());
        // The request seen over the RPC must be the one the agent is holding, because its id is
        // what the answer refers to.
        EXPECT_EQ(pending["requestId"], agent->getPendingPermissionRequest()->requestId.toStdString());
        Json params = c.params;
        params["requestId"] = pending["requestId"];
        // Cleared right before the answer, so the last response read below belongs to this case.
        responses.clear();
        EXPECT_EQ(callFor("agentRespondPermission", id, params), Json::object());
        ASSERT_TRUE(test::waitUntil([&] { return decided->has_value(); }));
        EXPECT_EQ(permissionDecisionName(**decided), QString::fromLatin1(c.decision));
        ASSERT_TRUE(test::waitUntil([&] { return !responses.isEmpty(); }));
        EXPECT_EQ(responses.last()["decision"], c.decision);
        EXPECT_EQ(responses.last()["scope"], c.scope);
    }
    // A missing decision is an error, unlike an unknown one, which was taken as deny above.
    EXPECT_EQ(failureOf("agentRespondPermission", Json{{"employeeId", id}, {"requestId", "r"}}),
              QStringLiteral("RpcException: [1999] 内部错误: RespondPermissionRequest: \"decision\" must be a text"));
}

TEST_F(DeviceRpcAgentMethodsTest, SetProviderAndSetProjectKeepTheEmployeeRecordInLineAndAlwaysBroadcastIt) {
    AiEmployeeEntity e = fakes::deviceEmployee(QStringLiteral("e-cfg"), a->id, a->id);
    // The record is filled to match the settings sent first, field for field; the reasoning effort
    // in modelConfig corresponds to "options" there. The update time of 2000 is far in the past,
    // so any rewrite of the record is visible.
    e.provider = QStringLiteral("openai");
    e.model = QStringLiteral("gpt-4o-mini");
    e.apiKey = QStringLiteral("test-key");
    e.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/v1");
    e.modelConfig = QStringLiteral(R"({"reasoningEffort":"high"})");
    e.updateTime = rpcAt(2000);
    test::run(employees().saveEmployee(e));
    started << e.uuid;
    const Json same = {{"provider", "openai"},
                       {"model", "gpt-4o-mini"},
                       {"apiKey", "test-key"},
                       {"baseUrl", "http://127.0.0.1:9/v1"},
                       {"options", Json{{"reasoningEffort", "high"}}}};
    EmployeeManager &onB = EmployeeManager::getInstance(b->id);
    // Saving on A has not brought the record to B. Its arrival after the next call is therefore
    // the work of that call.
    ASSERT_FALSE(test::run(onB.getEmployee(e.uuid)));

    // The same settings: the record is not written again, and B still hears of the employee.
    test::LogCapture log;
    EXPECT_EQ(callFor("agentSetProvider", e.uuid, Json{{"providerConfig", same}}), Json::object());
    EXPECT_EQ(test::run(employees().getEmployee(e.uuid))->updateTime.millisecondsSinceEpoch(), 2000);
    EXPECT_FALSE(log.contains(QStringLiteral("methodSetProvider: Employee provider synced")));
    EXPECT_TRUE(test::waitUntil([&] { return test::run(onB.getEmployee(e.uuid)).has_value(); }));
    EXPECT_EQ(callFor("agentGetProvider", e.uuid)["providerConfig"]["model"], "gpt-4o-mini");

    // Another model and no reasoning effort: the record follows.
    Json other = same;
    // Two changes at once: a new model, and no options, which has to clear the stored modelConfig
    // rather than leave the old effort in it.
    other["model"] = "gpt-4.1";
    other.erase("options");
    EXPECT_EQ(callFor("agentSetProvider", e.uuid, Json{{"providerConfig", other}}), Json::object());
    const AiEmployeeEntity changed = *test::run(employees().getEmployee(e.uuid));
    EXPECT_EQ(changed.model, QStringLiteral("gpt-4.1"));
    EXPECT_FALSE(changed.modelConfig);
    // Now the record was written: its time moved from 2000 to one not earlier than startMs.
    EXPECT_GE(changed.updateTime.millisecondsSinceEpoch(), startMs);
    EXPECT_TRUE(log.contains(QStringLiteral("methodSetProvider: Employee provider synced: provider=openai, model=gpt-4.1")));
    // B already has the employee from the first broadcast, so the wait is for the new model, not
    // for the record to exist.
    EXPECT_TRUE(test::waitUntil([&] { return test::run(onB.getEmployee(e.uuid))->model == QStringLiteral("gpt-4.1"); }));
    EXPECT_EQ(callFor("agentGetProvider", e.uuid)["providerConfig"]["model"], "gpt-4.1");

    // A project: the record takes its four fields, the agent answers its uuid; none clears them.
    const Json project = {{"projectUuid", "p-1"}, {"projectName", "写作项目 📚"}, {"projectContext", "背景"}, {"workPath", "/tmp/p-1"}};
    EXPECT_EQ(callFor("agentSetProject", e.uuid, Json{{"projectData", project}}), Json::object());
    EXPECT_EQ(callFor("agentGetProjectUuid", e.uuid), (Json{{"projectUuid", "p-1"}}));
    const AiEmployeeEntity withProject = *test::run(employees().getEmployee(e.uuid));
    EXPECT_EQ(withProject.projectName, QStringLiteral("写作项目 📚"));
    EXPECT_EQ(withProject.workPath, QStringLiteral("/tmp/p-1"));
    // The log line gives the project before and after; null stands for the employee having had
    // none.
    EXPECT_TRUE(log.contains(QStringLiteral("agentSetProject: Employee project synced: uuid=null -> p-1, name=写作项目 📚")));
    EXPECT_TRUE(test::waitUntil([&] { return test::run(onB.getEmployee(e.uuid))->projectUuid == QStringLiteral("p-1"); }));
    // Kept to compare with: setting the same project again must not write the record, so its time
    // has to stay equal.
    const Moment projectTime = withProject.updateTime;
    EXPECT_EQ(callFor("agentSetProject", e.uuid, Json{{"projectData", project}}), Json::object());
    EXPECT_EQ(test::run(employees().getEmployee(e.uuid))->updateTime, projectTime);
    // Without "projectData" the project is taken away, from the record as well as from the running
    // agent.
    EXPECT_EQ(callFor("agentSetProject", e.uuid), Json::object());
    EXPECT_FALSE(test::run(employees().getEmployee(e.uuid))->projectUuid);
    EXPECT_EQ(callFor("agentGetProjectUuid", e.uuid), (Json{{"projectUuid", nullptr}}));
}

TEST_F(DeviceRpcAgentMethodsTest, AMessageSentOverTheRpcIsAnsweredThereAndItsReadMarksFollow) {
    const QString id = employee(QStringLiteral("e-msg")).uuid;
    test::FakeLlmServer llm;
    const Json provider = {{"provider", "openai"},
                           {"model", "test-model"},
                           {"apiKey", "test-key"},
                           {"baseUrl", zorv::pilot::testing::baseUrlFor(llm, LlmProvider::OpenAi)},
                           {"streamEnabled", true}};
    // Points the agent at the scripted server on this machine before any message is sent, so the
    // turn is answered from the queue below.
    EXPECT_EQ(callFor("agentSetProvider", id, Json{{"providerConfig", provider}}), Json::object());
    test::ScriptedReply reply;
    // The reply is streamed as two pieces, which must end up as one message: "你好，这里是 A 🙂".
    reply.text = {QStringLiteral("你好，"), QStringLiteral("这里是 A 🙂")};
    // Queued before the message is sent, because the agent may ask for its answer as soon as it
    // has the message.
    llm.enqueue(QStringLiteral("v1/chat/completions"), test::FakeLlmReply::openAiStream(reply));
    const Json input = {{"id", "m-remote-1"}, {"content", "来自另一台设备的问题 🙂"}, {"type", "text"}};
    // The sender's own message id is kept and returned, so both devices can refer to the same
    // message later.
    EXPECT_EQ(callFor("agentSendMessage", id, Json{{"messageData", input}}), (Json{{"messageId", "m-remote-1"}}));
    Json messages;
    // The send call returns the id, not the answer, so the session is polled until it holds the
    // question and the joined reply. messages lives outside the lambda so that a failure can print
    // its last state.
    ASSERT_TRUE(test::waitUntil([&] {
        messages = callFor("agentGetSessionMessages", id)["messages"];
        return messages.size() == 2 && messages[1]["content"] == "你好，这里是 A 🙂";
    })) << messages.dump();
    EXPECT_EQ(messages[0]["id"], "m-remote-1");
    EXPECT_EQ(messages[0]["content"], "来自另一台设备的问题 🙂");
    // The answer is stored before the agent's turn ends.
    EXPECT_TRUE(test::waitUntil([&] { return callFor("agentGetState", id)["status"] == "idle"; }))
        << callFor("agentGetState", id).dump();
    EXPECT_EQ(callFor("agentGetTokenUsage", id)["sessionUsage"].size(), 4u);
    // No user count is given, and the default covers this single exchange. In the paged form,
    // offset 1 skips one of the two messages.
    const Json byUsers = callFor("agentGetSessionMessagesByUserCount", id);
    EXPECT_EQ(byUsers["messages"].size(), 2u);
    EXPECT_EQ(callFor("agentGetSessionMessagesPaged", id, Json{{"offset", 1}})["messages"].size(), 1u);

    // Read marks: an empty list marks everything, as a missing one does.
    EXPECT_EQ(callFor("agentMarkMessagesAsRead", id, Json{{"readerDeviceId", b->id}, {"messageIds", Json::array()}}),
              (Json{{"success", true}}));
    const Json status = callFor("agentGetMessagesReadStatus", id, Json{{"deviceId", b->id}});
    // Checked first, as the loop below would pass over an empty map without testing anything.
    ASSERT_FALSE(status["readStatus"].empty());
    for (const auto &[message, read] : status["readStatus"].items())
        EXPECT_TRUE(read.get<bool>()) << message;
    EXPECT_EQ(callFor("agentMarkMessagesAsReceived", id,
                      Json{{"receiverDeviceId", b->id},
                           {"messageReceiveList", Json::array({Json{{"messageId", "m-remote-1"}, {"updateTime", "2026-01-02T03:04:05.000Z"}}})}}),
              (Json{{"success", true}}));
    // The same call without "updateTime" in its entry: the field is required, and its absence
    // fails the request with 1999.
    EXPECT_TRUE(failureOf("agentMarkMessagesAsReceived",
                          Json{{"employeeId", id}, {"receiverDeviceId", b->id},
                               {"messageReceiveList", Json::array({Json{{"messageId", "m-remote-1"}}})}})
                    .startsWith(QStringLiteral("RpcException: [1999] 内部错误: ")));
    EXPECT_EQ(callFor("agentMarkMessagesAsReadBySeq", id, Json{{"readerDeviceId", b->id}, {"readSeq", 1}}), (Json{{"success", true}}));
    EXPECT_EQ(callFor("agentMarkAllMessagesAsRead", id, Json{{"readerDeviceId", b->id}}), (Json{{"success", true}}));
    // Revoking and clearing answer an empty object, while the marking methods above answer
    // "success".
    EXPECT_EQ(callFor("agentRevokeMessage", id, Json{{"messageId", "m-remote-1"}}), Json::object());
    EXPECT_EQ(callFor("agentClearSession", id), Json::object());
}

// The device that reads another device's employee names the owner in its read marks: the
// owner opens its store by that id, and no database is open here under the reader's id.
TEST_F(DeviceRpcAgentMethodsTest, ReadMarksFromAnotherDeviceReachTheOwnersStore) {
    const AiEmployeeEntity e = employee(QStringLiteral("e-read"));
    seedUnreadConversation(e.uuid);
    MessageStoreService &messages = MessageStoreService::getInstance(a->id);
    MessageStore store(DatabaseManager::getInstance(a->id));
    // Reads A's store afresh on each call, so it can serve both for the state before and for the
    // polling later.
    const auto storedRead = [&] { return test::run(store.getReadStatusMap(e.uuid, a->id)); };
    // Two, not four: the store's map holds the assistant messages and leaves out the user's.
    ASSERT_EQ(storedRead().size(), 2);
    for (const bool read : storedRead())
        EXPECT_FALSE(read);

    // The serving device opens the store registered under the id it is given; an id with no
    // database in this process fails, so a caller handing on its own id reaches nothing.
    const QString noDatabase = QStringLiteral("dev-without-database");
    // Makes sure the id really has no open database here, since the failures expected below depend
    // on that.
    ASSERT_FALSE(DatabaseManager::getInstance(noDatabase).isInitialized());
    // In std::pair the literals decay to const char *, so the three entries share one type
    // although their names differ in length.
    for (const auto &[method, params] :
         {std::pair{"agentMarkMessagesAsRead", Json{{"readerDeviceId", noDatabase}}},
          std::pair{"agentGetMessagesReadStatus", Json{{"deviceId", noDatabase}}},
          std::pair{"agentMarkAllMessagesAsRead", Json{{"readerDeviceId", noDatabase}}}}) {
        SCOPED_TRACE(method);
        // params is const through the binding, so the employee id is added to a copy.
        Json given = params;
        given["employeeId"] = e.uuid;
        const QString failure = failureOf(method, given);
        EXPECT_TRUE(failure.startsWith(QStringLiteral("RpcException: [1999] 内部错误: ")) &&
                    failure.contains(QStringLiteral("DatabaseManager 未初始化")))
            << failure.toStdString();
    }
    // The refused calls must have left both messages unread, or the marks checked later would
    // prove nothing.
    for (const bool read : storedRead())
        EXPECT_FALSE(read);

    // B reads A's employee through its remote proxy: A's own store is marked read.
    test::run(b->client->getOrCreateAgentProxy(e.uuid, e, a->id, false));
    ASSERT_TRUE(b->client->getAgentProxy(e.uuid));
    // B passes A's id as the owner; with its own id, A would look for a different store.
    test::run(b->client->markAllMessagesAsRead(e.uuid, a->id));
    ASSERT_TRUE(test::waitUntil([&] {
        const QHash<QString, bool> status = storedRead();
        return std::all_of(status.begin(), status.end(), [](bool read) { return read; });
    }));
    const Json status = callFor("agentGetMessagesReadStatus", e.uuid, Json{{"deviceId", a->id}});
    // The answer repeats the device it was asked about, here the owner and not the calling device.
    EXPECT_EQ(status["deviceId"], a->id.toStdString());
    // The stored assistant messages and every message the agent holds in memory.
    ASSERT_EQ(status["readStatus"].size(), 4u);
    for (const auto &[message, read] : status["readStatus"].items())
        EXPECT_TRUE(read.get<bool>()) << message;
    // The unread count is read through another service than the marks, and has to agree with them.
    EXPECT_EQ(test::run(messages.getUnreadCount(a->id, e.uuid)), 0);
    // This proxy belongs to B's manager, which TearDown does not touch.
    test::run(DeviceAgentManager::getInstance(b->id).destroyAgentProxy(e.uuid));
}

// Reading everything of an employee here also tells its running agent, whose read marks then
// cover the messages it holds in memory, not only the stored assistant ones.
TEST_F(DeviceRpcAgentMethodsTest, ReadingAnEmployeeHereTellsItsRunningAgent) {
    const AiEmployeeEntity e = employee(QStringLiteral("e-read-here"));
    seedUnreadConversation(e.uuid);
    // Starts the agent directly in A's manager, so it is already running when the messages are
    // marked.
    const std::shared_ptr<AgentImpl> agent = test::run(agents().ensureLocalAgentForRpc(e.uuid));
    ASSERT_TRUE(agent);
    // Before the marking, the agent's status has the two stored assistant messages and nothing for
    // the user's.
    ASSERT_EQ(test::run(agent->getMessagesReadStatus(a->id, e.uuid)).readStatus.size(), 2);
    test::run(a->client->markAllMessagesAsRead(e.uuid));
    ASSERT_TRUE(test::waitUntil([&] {
        const MessagesReadStatusResult status = test::run(agent->getMessagesReadStatus(a->id, e.uuid));
        // The growth from 2 to 4 entries shows that the agent was told: marks in the store alone
        // would leave the size at 2.
        return status.readStatus.size() == 4 &&
               std::all_of(status.readStatus.begin(), status.readStatus.end(), [](bool read) { return read; });
    }));
}

// Opening another device's employee here marks it read through the notifications, which tell
// the owner through the employee's proxy with the owner's id.
TEST_F(DeviceRpcAgentMethodsTest, ReadingAnotherDevicesEmployeeHereTellsTheOwnerThroughItsProxy) {
    const AiEmployeeEntity e = employee(QStringLiteral("e-read-owner"));
    seedUnreadConversation(e.uuid);
    MessageStore store(DatabaseManager::getInstance(a->id));
    test::run(b->client->getOrCreateAgentProxy(e.uuid, e, a->id, false));
    // B must have no agent of its own for the employee, so that the mark can reach A through the
    // proxy alone.
    ASSERT_FALSE(DeviceAgentManager::getInstance(b->id).getLocalAgent(e.uuid));
    // Opening the session is the single trigger here; no mark method is called by the test.
    test::run(DeviceNotificationManager::getInstance(b->id).setCurrentOpenSession(e.uuid, a->id));
    ASSERT_TRUE(test::waitUntil([&] {
        const QHash<QString, bool> status = test::run(store.getReadStatusMap(e.uuid, a->id));
        // The size is part of the condition because an empty map would satisfy all_of at the first
        // poll.
        return status.size() == 2 && std::all_of(status.begin(), status.end(), [](bool read) { return read; });
    }));
    test::run(DeviceAgentManager::getInstance(b->id).destroyAgentProxy(e.uuid));
}

} // namespace
