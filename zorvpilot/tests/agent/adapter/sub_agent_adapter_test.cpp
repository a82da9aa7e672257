/*
 * Runs a sub-agent against a scripted model server, first through SubAgentExecutor with its
 * factories replaced, then on SubAgentLlmChatAdapterImpl directly. Replies are queued on the
 * server before a turn starts, and the tests afterwards compare the result, the recorded requests
 * and the tool counters. Two clocks are kept apart: the executor's fake clock is advanced by hand
 * to reach the time limit, while the adapter's recording clock notes the waits between retries.
 * The local tools either answer at once or hold the turn open until they are cancelled.
 */
#include "agent/adapter/adapter_test_support.h"
#include "fake_agent_clock.h"
#include "llm/llm_test_support.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/llm_chat_adapter.h"
#include "zorvpilot/agent/adapter/sub_agent_llm_chat_adapter_impl.h"
#include "zorvpilot/agent/tool/agent_tool.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/service/sub_agent_executor.h"

#include <QTimer>

#include <coroutine>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::testing;
using namespace std::chrono_literals;

namespace {

class CountingTool final : public AgentTool {
public:
    explicit CountingTool(QString name) : _name(std::move(name)) {}
    QString name() const override { return _name; }
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override {
        // Counted in the body, so calls stays 0 for a call that was answered as cancelled. The
        // result echoes the content argument; arguments of {} give "ok".
        calls += 1;
        co_return tool::ToolResult::success(QString::fromStdString(arguments.value("content", "ok")));
    }
    int calls = 0;

private:
    QString _name;
};

// Runs until cancel(); then answers "stopped".
class HoldingTool final : public AgentTool {
public:
    QString name() const override { return QStringLiteral("hold"); }
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json) override {
        // Nothing returns to the event loop between this line and the suspension, so a test that
        // sees running as true also finds _waiter filled and can cancel.
        running = true;
        Gate gate{this};
        co_await gate;
        co_return tool::ToolResult::success(QStringLiteral("stopped"));
    }
    void cancel() override {
        // Taking the handle out makes a second cancel() a no-op; resuming a finished coroutine
        // would be undefined. Before execute() has suspended there is no handle and nothing
        // happens. The zero timer moves the resumption to the event loop, so the tool does not
        // continue inside its caller's cancel().
        if (auto h = std::exchange(_waiter, {}))
            QTimer::singleShot(0, [h] { h.resume(); });
    }
    bool running = false;

private:
    // Suspends unconditionally and leaves the coroutine handle with the tool, which is how
    // cancel() finds it.
    struct Gate {
        HoldingTool *tool;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { tool->_waiter = h; }
        void await_resume() const noexcept {}
    };
    std::coroutine_handle<> _waiter;
};

// The generator is taken by value so that it lives in this coroutine's frame across the
// suspensions. Both begin() and ++ give awaitables, and the iterator may be compared or
// dereferenced only after they have finished, hence a co_await before each look at the loop
// condition.
QCoro::Task<QList<StreamResponse>> readAllItems(QCoro::AsyncGenerator<StreamResponse> stream) {
    QList<StreamResponse> items;
    auto first = stream.begin();
    auto it = co_await first;
    while (it != stream.end()) {
        items << *it;
        auto next = ++it;
        co_await next;
    }
    co_return items;
}

// Gives the first error in the list, or a null string when no item has one, so callers test
// isEmpty() for a turn without errors.
QString errorOf(const QList<StreamResponse> &items) {
    for (const StreamResponse &item : items)
        if (item.error)
            return *item.error;
    return {};
}

ScriptedReply said(QStringList text, QList<ScriptedToolCall> calls = {}) {
    ScriptedReply reply;
    reply.text = text;
    reply.toolCalls = calls;
    return reply;
}

class SubAgentAdapterTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so server and clock exist before the executor
    // receives the clock and providerMap() needs the server's address. The factories capture this
    // and read the fixture when they are called; the same runtime is copied out whichever id is
    // asked for.
    SubAgentAdapterTest() : clock(std::make_shared<fakes::FakeAgentClock>(Moment::now())), executor(clock) {
        runtime.providerConfig = providerMap();
        runtime.systemPrompt = QStringLiteral("父级提示");
        executor.runtimeConfigProvider = [this](const QString &) { return std::optional<AgentRuntimeConfig>(runtime); };
        executor.createAdapter = [this]() -> std::unique_ptr<SubAgentLlmChatAdapter> {
            return std::make_unique<SubAgentLlmChatAdapterImpl>(adapterClock);
        };
        executor.createToolRegistry = [] { return std::make_unique<ToolRegistry>(); };
        executor.createPermissionManager = [] { return std::make_unique<ToolPermissionManager>(); };
    }
    Json providerMap() const {
        return Json{{"provider", "openai"},
                    {"model", "test-model"},
                    {"apiKey", "k"},
                    {"baseUrl", baseUrlFor(server, LlmProvider::OpenAi)},
                    {"compression", {{"maxContextTokens", 10}}}};
    }
    void enqueue(const ScriptedReply &reply) {
        server.enqueue(pathFor(LlmProvider::OpenAi, true), FakeLlmReply::openAiStream(reply));
    }
    SubAgentResult run(QList<std::shared_ptr<AgentTool>> tools) {
        return test::run(executor.execute(std::nullopt, QStringLiteral("e1"), std::nullopt, QStringLiteral("查一下"), tools));
    }

    FakeLlmServer server;
    std::shared_ptr<fakes::FakeAgentClock> clock;
    std::shared_ptr<RecordingClock> adapterClock = std::make_shared<RecordingClock>();
    SubAgentExecutor executor;
    AgentRuntimeConfig runtime;
};

} // namespace

TEST_F(SubAgentAdapterTest, ARunThroughTheExecutorWithToolsAndTheEndTool) {
    auto echo = std::make_shared<CountingTool>(QStringLiteral("echo"));
    auto end = std::make_shared<CountingTool>(QStringLiteral("end"));
    // Two rounds: text with an echo call, then a call of end. No third reply is queued, and the
    // two requests counted below show that end finishes the run instead of sending its result back
    // to the model.
    enqueue(said({"先看"}, {{QStringLiteral("c1"), QStringLiteral("echo"), {R"({"content":"一"})"}}}));
    enqueue(said({}, {{QStringLiteral("c2"), QStringLiteral("end"), {R"({"content":"结论"})"}}}));
    const SubAgentResult result = run({echo, end});
    EXPECT_TRUE(result.success) << result.toString().toStdString();
    // The first round's text, a fixed line and the content returned by end, joined by line breaks.
    EXPECT_EQ(result.summary, QStringLiteral("先看\n执行结束,结果如下:\n结论"));
    EXPECT_EQ(echo->calls, 1);
    EXPECT_EQ(result.toolCalls.value(QStringLiteral("echo")), 1);
    ASSERT_EQ(server.requests().size(), 2);

    // The shorter prompt: the platform section and the information without a working directory.
    const Json &messages = server.requests()[1].json->at("messages");
    const QString system = messages[0]["content"].get<QString>();
    EXPECT_TRUE(system.startsWith(LlmChatAdapter::platformSection() + QStringLiteral("\n\n## 运行时系统信息\n\n")));
    EXPECT_FALSE(system.contains(QStringLiteral("工作目录")));
    EXPECT_FALSE(system.contains(QStringLiteral("你的角色")));
    EXPECT_TRUE(system.contains(QStringLiteral("父级提示")));
    EXPECT_EQ(messages[1]["content"], "查一下");
    EXPECT_EQ(messages[2]["tool_calls"][0]["id"], "c1");
    EXPECT_EQ(messages[3]["role"], "tool");
}

TEST_F(SubAgentAdapterTest, TheRoundLimitIsAHundredAndTheLoopCheckNamesFive) {
    auto echo = std::make_shared<CountingTool>(QStringLiteral("echo"));
    // The arguments run from 0 to 99 and differ in each round, so the check for repeated calls
    // stays quiet and the round limit is what ends the run.
    for (int i = 0; i < 100; ++i)
        enqueue(said({}, {{QStringLiteral("r%1").arg(i), QStringLiteral("echo"), {QStringLiteral(R"({"content":"%1"})").arg(i)}}}));
    const SubAgentResult limited = run({echo});
    EXPECT_EQ(limited.error, QStringLiteral("已达到最大工具调用轮次（100 次）"));
    EXPECT_EQ(server.requests().size(), 100);

    server.clearRequests();
    // Six replies are queued although the message names five, because six requests go out before
    // the run stops. The call ids differ from s0 to s5, so they do not count when calls are
    // compared.
    for (int i = 0; i < 6; ++i)
        enqueue(said({}, {{QStringLiteral("s%1").arg(i), QStringLiteral("echo"), {R"({"content":"same"})"}}}));
    const SubAgentResult looped = run({echo});
    EXPECT_EQ(looped.error, QStringLiteral("检测到工具调用死循环：LLM 连续 5 轮发出相同的工具调用。"));
    EXPECT_EQ(server.requests().size(), 6);
}

TEST_F(SubAgentAdapterTest, TheExecutorsTimeOutStopsIt) {
    ScriptedReply slow = said({"a", "b"});
    // The stream stalls after its first part, so the reply does not finish by itself.
    server.enqueue(pathFor(LlmProvider::OpenAi, true), FakeLlmReply::openAiStream(slow).stallingAfter(1));
    auto running = executor.execute(std::nullopt, QStringLiteral("e1"), std::nullopt, QStringLiteral("t"), {});
    // The request must be under way before the clock jumps; the short pump gives the first part
    // time to be read.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    test::pump(std::chrono::milliseconds(50));
    clock->advance(30min);
    const SubAgentResult result = test::run(std::move(running));
    EXPECT_EQ(result.error, QStringLiteral("Execution timed out (30 min)"));
    // The timeout must also drop the connection to the model, which the server may notice only
    // after the result is there.
    EXPECT_TRUE(test::waitUntil([&] { return server.requests()[0].clientClosed; }));
}

// Once stopped, the rest of the round's calls do not run: they are answered as cancelled
// and the turn ends with an error item.
TEST_F(SubAgentAdapterTest, AfterAStopTheRoundsOtherCallsDoNotRun) {
    SubAgentLlmChatAdapterImpl adapter(adapterClock);
    adapter.initSession(QStringLiteral("__sub_agent_1_abcdefgh"));
    adapter.updateProvider(providerMap());
    // The provider map has a compression entry with a limit of 10 tokens, yet this adapter sets up
    // no compressor from it.
    EXPECT_FALSE(adapter.hasCompressor());
    auto hold = std::make_shared<HoldingTool>();
    auto echo = std::make_shared<CountingTool>(QStringLiteral("echo"));
    auto registry = std::make_shared<ToolRegistry>();
    registry->registerTools({hold, echo});
    adapter.setToolRegistry(registry);
    // hold comes first in the round, so echo has not started when the stop arrives.
    enqueue(said({}, {{QStringLiteral("h1"), QStringLiteral("hold"), {"{}"}}, {QStringLiteral("e1"), QStringLiteral("echo"), {"{}"}}}));
    auto reading = readAllItems(adapter.streamMessage(MessageInput{QStringLiteral("go")}));
    ASSERT_TRUE(test::waitUntil([&] { return hold->running; }));
    test::run(adapter.stopStreaming());
    const QList<StreamResponse> items = test::run(std::move(reading));
    EXPECT_EQ(errorOf(items), QStringLiteral("Cancelled"));
    EXPECT_EQ(echo->calls, 0);
    // The user message, the assistant message with its two calls, and one group with an answer per
    // call in call order. The held tool's own answer is kept and the call that did not run gets a
    // cancellation text, so neither id is left without a result.
    ASSERT_EQ(adapter.messages().size(), 3);
    const ChatMessage &group = adapter.messages()[2];
    EXPECT_EQ(group.toolResults->at(0).content, QStringLiteral("stopped"));
    EXPECT_EQ(group.toolResults->at(1).content, QStringLiteral("工具调用已取消: echo"));
    EXPECT_EQ(server.requests().size(), 1);
    test::run(adapter.dispose());
}

TEST_F(SubAgentAdapterTest, ReadinessAndEmptyReplies) {
    SubAgentLlmChatAdapterImpl adapter(adapterClock);
    // Readiness is checked in the order provider, session, content. Each step below mends one
    // condition and meets the next error.
    EXPECT_EQ(errorOf(test::run(readAllItems(adapter.streamMessage(MessageInput{QStringLiteral("x")})))),
              QStringLiteral("未配置 LLM Provider"));
    adapter.updateProvider(providerMap());
    EXPECT_EQ(errorOf(test::run(readAllItems(adapter.streamMessage(MessageInput{QStringLiteral("x")})))),
              QStringLiteral("未初始化会话"));
    adapter.initSession(QStringLiteral("s"));
    EXPECT_EQ(errorOf(test::run(readAllItems(adapter.streamMessage(MessageInput{QString()})))),
              QStringLiteral("消息内容不能为空"));
    // An incomplete map is refused, and the turn below still works with the provider set earlier.
    EXPECT_THROW(adapter.updateProvider(Json{{"provider", "openai"}}), std::invalid_argument);

    // Blank replies are retried: one first try and four retries use up the five replies, with a
    // recorded wait of 3000 before each retry. The last blank reply then ends the turn as done,
    // without an error.
    for (int i = 0; i < 5; ++i)
        enqueue(said({" "}));
    const QList<StreamResponse> items = test::run(readAllItems(adapter.streamMessage(MessageInput{QStringLiteral("x")})));
    EXPECT_TRUE(errorOf(items).isEmpty());
    EXPECT_TRUE(items.last().isDone);
    EXPECT_EQ(*adapterClock->waits, (std::vector<std::int64_t>{3000, 3000, 3000, 3000}));
    EXPECT_EQ(adapter.buildSystemPrompt(),
              LlmChatAdapter::platformSection() + QStringLiteral("\n\n") + LlmChatAdapter::buildSystemInfoSection(false));
    test::run(adapter.dispose());
    EXPECT_TRUE(adapter.messages().isEmpty());
}
