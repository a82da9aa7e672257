#include "fake_agent_clock.h"
#include "test_printers.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "tool_fixtures.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/sub_agent_llm_chat_adapter.h"
#include "zorvpilot/agent/tool/builtin/schedule_sub_agent_tools.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/service/sub_agent_executor.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::tool_test::toolArgs;

namespace {

// A sub-agent conversation that calls two tools, takes 2.9 s and answers a summary.
class PlannedAdapter final : public SubAgentLlmChatAdapter {
public:
    PlannedAdapter(std::shared_ptr<fakes::FakeAgentClock> clock, QStringList *registered)
        : _clock(std::move(clock)), _registered(registered) {}
    void initSession(const QString &) override {}
    void updateProvider(const Json &) override {}
    void setContext(const Json &) override {}
    void setToolRegistry(std::shared_ptr<ToolRegistry> registry) override {
        for (const auto &tool : registry->tools())
            *_registered << tool->name();
    }
    void setPermissionChecker(std::shared_ptr<ToolPermissionManager>) override {}
    void setToolEventCallback(std::function<void(const AgentToolEvent &)> callback) override { _callback = std::move(callback); }
    QCoro::AsyncGenerator<StreamResponse> streamMessage(MessageInput) override { return talk(_clock, _callback); }
    QCoro::Task<> stopStreaming() override { co_return; }
    QCoro::Task<> dispose() override { co_return; }

private:
    static QCoro::AsyncGenerator<StreamResponse> talk(std::shared_ptr<fakes::FakeAgentClock> clock,
                                                       std::function<void(const AgentToolEvent &)> callback) {
        callback(ToolCallStartEvent{QStringLiteral("c1"), QStringLiteral("file_read"), Json::object()});
        callback(ToolCallStartEvent{QStringLiteral("c2"), QStringLiteral("file_read"), Json::object()});
        clock->advance(std::chrono::milliseconds(2900));
        StreamResponse text{QStringLiteral("已读完 🙂"), false, std::nullopt};
        co_yield std::move(text);
        StreamResponse done{std::nullopt, true, std::nullopt};
        co_yield std::move(done);
    }
    std::shared_ptr<fakes::FakeAgentClock> _clock;
    QStringList *_registered;
    std::function<void(const AgentToolEvent &)> _callback;
};

} // namespace

TEST(ScheduleTaskTool, CreatesListsAndDeletesThroughItsCallbacks) {
    ScheduleTaskTool tool;
    const auto run = [&tool](Json args) { return test::run(tool.execute(std::move(args))); };
    const QString actions = QStringLiteral("Use \"create\", \"list\", \"cancel\", or \"delete\".");
    test::LogCapture log;
    EXPECT_EQ(run(toolArgs({{"action", "create"}, {"schedule", "PT1H"}})),
              tool::ToolResult::error(QStringLiteral("Scheduled task service is not available (onCreateTask is null)")));
    EXPECT_EQ(run(toolArgs({{"action", "list"}})), tool::ToolResult::error(QStringLiteral("Scheduled task service is not available")));
    EXPECT_EQ(run(toolArgs({{"action", "delete"}, {"taskId", "t"}})),
              tool::ToolResult::error(QStringLiteral("Scheduled task service is not available")));
    EXPECT_TRUE(log.contains(QStringLiteral("[ScheduleTaskTool] _create failed: onCreateTask callback is NOT injected! "
                                            "ScheduledTaskManager may not be wired up.")));
    EXPECT_TRUE(log.contains(QStringLiteral("[ScheduleTaskTool] _create failed: message is empty")));

    std::vector<Json> requests;
    tool.onCreateTask = [&requests](Json request) -> QCoro::Task<Json> {
        requests.push_back(request);
        if (request.at("schedule") == "bad")
            throw std::invalid_argument("Invalid schedule: bad");
        Json created = Json::object();
        created["taskId"] = "st_1";
        created["name"] = request.at("name");
        created["taskType"] = request.at("taskType");
        created["schedule"] = request.at("schedule");
        created["nextExecutionAt"] = nullptr;
        co_return created;
    };
    const tool::ToolResult created =
        run(toolArgs({{"action", "create"}, {"schedule", "0 9 * * 1-5"}, {"taskType", "task"}, {"name", "日报"}, {"repeatType", "once"}}));
    EXPECT_EQ(created.content,
              QStringLiteral("✅ Scheduled task created successfully.\nTask ID: st_1\nName: 日报\nType: task\nSchedule: 0 9 * * "
                             "1-5\nNext execution: null\n\nThe task is now registered. It will be executed automatically at the "
                             "scheduled time — no further action needed now."));
    EXPECT_FALSE(created.isError);
    EXPECT_EQ(created.metadata->at("taskId"), "st_1");
    EXPECT_EQ(requests.back().dump(),
              R"({"name":"日报","message":"日报","schedule":"0 9 * * 1-5","taskType":"task","repeatType":"once"})");
    run(toolArgs({{"action", "create"}, {"schedule", "P1D"}}));
    EXPECT_EQ(requests.back().dump(),
              R"({"name":"Scheduled task","message":"Scheduled task","schedule":"P1D","taskType":"reminder"})");
    run(toolArgs({{"action", "create"}, {"schedule", "P1D"}, {"message", "提醒喝水"}}));
    EXPECT_EQ(requests.back().at("message"), "提醒喝水");
    EXPECT_EQ(run(toolArgs({{"action", "create"}, {"schedule", "bad"}, {"message", "m"}})),
              tool::ToolResult::error(QStringLiteral("Failed to create task: Invalid schedule: bad")));
    EXPECT_EQ(run(toolArgs({{"action", "create"}, {"message", "m"}})), tool::ToolResult::error(QStringLiteral("schedule is required")));
    EXPECT_EQ(requests.size(), 4u);

    QList<Json> tasks;
    tool.onListTasks = [&tasks]() -> QCoro::Task<QList<Json>> {
        if (tasks.size() == 9)
            throw std::runtime_error("store closed");
        co_return QList<Json>(tasks);
    };
    EXPECT_EQ(run(toolArgs({{"action", "list"}})), tool::ToolResult::success(QStringLiteral("No scheduled tasks found.")));
    Json first = Json::object();
    first["taskId"] = "st_1";
    first["name"] = "日报";
    first["schedule"] = "0 9 * * 1-5";
    first["nextExecutionAt"] = "2025-01-06T09:00:00.000";
    first["enabled"] = true;
    Json second = first;
    second["taskId"] = "st_2";
    second["nextExecutionAt"] = nullptr;
    second["enabled"] = false;
    tasks = {first, second};
    EXPECT_EQ(run(toolArgs({{"action", "list"}})),
              tool::ToolResult::success(QStringLiteral("📋 Scheduled tasks:\n  • [st_1] 日报 | 0 9 * * 1-5 | next: "
                                                       "2025-01-06T09:00:00.000 | enabled: true\n  • [st_2] 日报 | 0 9 * * 1-5 | "
                                                       "next: N/A | enabled: false\n")));
    for (int i = 0; i < 7; ++i)
        tasks.append(first);
    EXPECT_EQ(run(toolArgs({{"action", "list"}})), tool::ToolResult::error(QStringLiteral("Failed to list tasks: store closed")));

    tool.onCancelTask = [](QString id) -> QCoro::Task<bool> {
        if (id == u"boom")
            throw std::runtime_error("locked");
        co_return id == u"st_1";
    };
    for (const char *action : {"cancel", "delete"}) {
        EXPECT_EQ(run(toolArgs({{"action", action}, {"taskId", "st_1"}})), tool::ToolResult::success(QStringLiteral("Task st_1 has been deleted.")));
        EXPECT_EQ(run(toolArgs({{"action", action}, {"taskId", "st_9"}})), tool::ToolResult::error(QStringLiteral("Task st_9 not found.")));
        EXPECT_EQ(run(toolArgs({{"action", action}})), tool::ToolResult::error(QStringLiteral("taskId is required for cancel action")));
    }
    EXPECT_EQ(run(toolArgs({{"action", "delete"}, {"taskId", "boom"}})), tool::ToolResult::error(QStringLiteral("Failed to delete task: locked")));
    EXPECT_EQ(run(Json::object()), tool::ToolResult::error(QStringLiteral("action is required. ") + actions));
    EXPECT_EQ(run(toolArgs({{"action", "pause"}})), tool::ToolResult::error(QStringLiteral("Unknown action: pause. ") + actions));
    EXPECT_THROW(run(toolArgs({{"action", "create"}, {"schedule", 5}})), Json::type_error);

    // The create call's debug line shows at most 50 characters of the message.
    EXPECT_EQ(ScheduleTaskTool::createLogLine(QStringLiteral("n"), QString(51, u'm'), QStringLiteral("PT1H"), QStringLiteral("task")),
              QStringLiteral("_create: name=n, message=") + QString(50, u'm') + QStringLiteral("..., schedule=PT1H, taskType=task"));
    EXPECT_EQ(ScheduleTaskTool::createLogLine(QStringLiteral("n"), QString(50, u'm'), QStringLiteral("P1D"), QStringLiteral("reminder")),
              QStringLiteral("_create: name=n, message=") + QString(50, u'm') + QStringLiteral(", schedule=P1D, taskType=reminder"));
}

TEST(SpawnSubAgentTool, SelectsToolsAndReportsTheSubAgentsWork) {
    SpawnSubAgentTool tool;
    const auto run = [&tool](Json args) { return test::run(tool.execute(std::move(args))); };
    test::LogCapture log;
    const QString diagnostics = QStringLiteral(
        "Sub-agent executor is not available. Injection diagnostics:\n- executor: null (expected: SubAgentExecutor from "
        "AgentFactoryImpl)\n- employeeId: null\n- getAvailableTools: null\n- readFileContent: null\n\nPossible causes:\n1. "
        "Agent created without going through AgentFactoryImpl\n2. _injectSpawnSubAgentCallbacks failed silently (check "
        "logs)\n3. The agent was not fully initialized before tool use");
    EXPECT_EQ(run(toolArgs({{"task", "t"}})), tool::ToolResult::error(diagnostics));
    EXPECT_TRUE(log.contains(QStringLiteral("[ERR][SpawnSubAgentTool] Sub-agent executor is not available.")));
    EXPECT_EQ(run(Json::object()), tool::ToolResult::error(QStringLiteral("task is required")));

    auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::local(2025, 1, 1, 8, 0));
    auto executor = std::make_shared<SubAgentExecutor>(clock);
    tool.executor = executor;
    EXPECT_EQ(run(toolArgs({{"task", "t"}})), tool::ToolResult::error(QStringLiteral("employeeId is not configured")));
    tool.employeeId = QStringLiteral("e1");

    QList<std::shared_ptr<AgentTool>> available;
    for (const char *name : {"end", "file_read", "todo_manage", "spawn_sub_agent", "web_fetch"})
        available << tool_test::scriptTool(name);
    tool.getAvailableTools = [&available] { return available; };
    EXPECT_EQ(run(toolArgs({{"task", "t"}, {"tools", Json::array({"todo_manage"})}})),
              tool::ToolResult::error(QStringLiteral("No valid tools available for the sub-agent. Requested: [], Available: "
                                                     "[end, file_read, todo_manage, spawn_sub_agent, web_fetch]")));
    // Without a runtime configuration the executor fails; the tool reports the failure.
    EXPECT_EQ(run(toolArgs({{"task", "t"}, {"tools", Json::array({"nope", "file_read"})}})),
              tool::ToolResult::error(QStringLiteral("Sub-agent execution failed: Agent e1 not found\n\nPartial output: (none)")));

    AgentRuntimeConfig runtime;
    runtime.providerConfig = Json::parse(R"({"provider":"openai","model":"m"})");
    executor->runtimeConfigProvider = [runtime](const QString &) { return std::optional<AgentRuntimeConfig>(runtime); };
    QStringList registered;
    executor->createAdapter = [clock, &registered] { return std::make_unique<PlannedAdapter>(clock, &registered); };
    executor->createToolRegistry = [] { return std::make_unique<ToolRegistry>(); };
    executor->createPermissionManager = [] { return std::make_unique<ToolPermissionManager>(); };
    const tool::ToolResult done = run(toolArgs({{"task", "读仓库"}, {"tools", Json::array({"nope", "file_read", "schedule_task", "end"})},
                                                {"max_turns", 7}, {"context_files", Json::array({"/a", "/b"})}}));
    EXPECT_EQ(done, tool::ToolResult::success(QStringLiteral("## Sub-agent Result\n\n已读完 🙂\n\n---\nExecution time: 2s | Tools "
                                                             "used: file_read: 2 calls")));
    EXPECT_EQ(registered, (QStringList{QStringLiteral("file_read"), QStringLiteral("end")}));
    EXPECT_TRUE(log.contains(QStringLiteral("[SpawnSubAgentTool] Spawning sub-agent: tools=[file_read, end], maxTurns=7, contextFiles=2")));
    // The default set, less what is not available.
    registered.clear();
    run(toolArgs({{"task", "读仓库"}}));
    EXPECT_EQ(registered, (QStringList{QStringLiteral("end"), QStringLiteral("file_read"), QStringLiteral("web_fetch")}));
    EXPECT_EQ(SpawnSubAgentTool::defaultToolNames().size(), 17);
    EXPECT_THROW(run(toolArgs({{"task", "t"}, {"tools", "file_read"}})), Json::type_error);
    EXPECT_THROW(run(toolArgs({{"task", "t"}, {"max_turns", "7"}})), Json::type_error);
}
