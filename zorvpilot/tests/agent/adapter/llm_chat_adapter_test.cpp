/*
 * Runs an LlmChatAdapter against a scripted LLM server and a message store, and compares what a
 * turn leaves behind: the items its reader gets, the callbacks, the stored history and the request
 * bodies. A test picks a provider, queues replies, then starts a turn and reads it. The provider
 * step has to come before the queueing, because the endpoint and reply format are taken from the
 * mode it saves. Callback lists, recorded waits and server requests add up within a test unless
 * cleared, so expected counts often include earlier turns. The tool doubles let tests count,
 * inspect or hold a call.
 */
#include "agent/adapter/adapter_test_support.h"
#include "fake_agent_clock.h"
#include "llm/llm_test_support.h"
#include "persistence/agent_store_fixture.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/llm_chat_adapter.h"
#include "zorvpilot/agent/processor/cancellation_token.h"
#include "zorvpilot/agent/tool/agent_tool.h"
#include "zorvpilot/agent/tool/builtin/confirm_tool.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/service/message_store_service.h"

#include <QTimer>

#include <coroutine>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::testing;
using namespace zorv::pilot::fakes;

namespace {

// Returns "echo:" and its "text" argument.
class EchoTool final : public AgentTool {
public:
    QString name() const override { return QStringLiteral("echo"); }
    bool requiresPermission() const override { return false; }
    // The wire test searches the last request body for this sentence to prove that tool
    // definitions are sent, so the two texts must change together.
    QString description() const override { return QStringLiteral("Echoes its text."); }
    Json inputJsonSchema() const override {
        return Json::parse(R"({"type":"object","properties":{"text":{"type":"string"}},"required":["text"]})");
    }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override {
        // Counts real executions. A call that the adapter refuses or skips leaves this unchanged,
        // which is how the tests tell a skipped call from a repeated one.
        calls += 1;
        co_return tool::ToolResult::success(QStringLiteral("echo:") + QString::fromStdString(arguments.value("text", "")));
    }
    int calls = 0;
};

// A tool that needs the user's permission and keeps the arguments it ran with.
class AskedTool final : public AgentTool {
public:
    QString name() const override { return QStringLiteral("asked"); }
    bool requiresPermission() const override { return true; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override {
        // Keeps the arguments as they reached the tool, after whatever the adapter did to them, so
        // a test can compare them with what the model sent.
        seen.push_back(arguments);
        co_return tool::ToolResult::success(QStringLiteral("ran"));
    }
    std::vector<Json> seen;
};

// A tool named "end" that answers with its "content" as given (also empty).
class PlainEndTool final : public AgentTool {
public:
    QString name() const override { return QStringLiteral("end"); }
    bool requiresPermission() const override { return false; }
    // The result is the bare content, without a prefix, so a test can expect the same text in the
    // chunks, the store and the end callback.
    QCoro::Task<tool::ToolResult> execute(Json arguments) override {
        co_return tool::ToolResult::success(QString::fromStdString(arguments.value("content", "")));
    }
};

// Runs until cancel() or release(); a cancelled run answers "stopped".
class BlockingTool final : public AgentTool {
public:
    QString name() const override { return QStringLiteral("wait"); }
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json) override {
        // Set before the suspension, so a test can wait for this flag and know that a cancel lands
        // inside the call. It drops again after the resume, which shows that the call has really
        // finished.
        running = true;
        Gate gate{this};
        co_await gate;
        running = false;
        // Read after the wake-up, so it tells which of cancel() and release() ended the wait.
        // Nothing resets the flag: once cancelled, an instance answers "stopped" on later runs
        // too.
        co_return cancelled ? tool::ToolResult::success(QStringLiteral("stopped"))
                            : tool::ToolResult::success(QStringLiteral("released"));
    }
    void cancel() override {
        cancelled = true;
        wake();
    }
    void release() { wake(); }
    bool running = false;
    bool cancelled = false;

private:
    // Parks the coroutine by handing its handle to the tool. await_ready() is false, so a run
    // suspends even if cancel() came before it, and a later wake() is needed to end it.
    struct Gate {
        BlockingTool *tool;
        bool await_ready() const noexcept { return false; }
        // One handle is kept, so an instance can hold a single waiting run at a time.
        void await_suspend(std::coroutine_handle<> h) { tool->_waiter = h; }
        void await_resume() const noexcept {}
    };
    void wake() {
        // Emptying _waiter first means a handle is resumed at most once: release() after cancel()
        // finds nothing and does nothing. The zero timer resumes the run from the event loop
        // instead of inside the caller of cancel().
        if (auto h = std::exchange(_waiter, {}))
            QTimer::singleShot(0, [h] { h.resume(); });
    }
    std::coroutine_handle<> _waiter;
};

// What one turn delivered, in order. Items holds everything the stream gave, chunks just the texts
// of the items that had content.
struct Collected {
    QStringList chunks;
    QList<StreamResponse> items;
    // Returns the first error, or an empty string if no item had one, so tests check isEmpty() for
    // a turn without errors.
    QString error() const {
        for (const StreamResponse &item : items)
            if (item.error)
                return *item.error;
        return {};
    }
    // A count instead of a flag, so that a second done item in the same turn fails a test just as
    // a missing one does.
    int doneCount() const {
        int n = 0;
        for (const StreamResponse &item : items)
            n += item.isDone ? 1 : 0;
        return n;
    }
};

// Drains a stream to its end. The generator is taken by value and so lives in this coroutine's
// frame. A QCoro task starts running when it is called, so reading begins at once and a test can
// hold the task, wait for some state, cancel, and collect the result afterwards.
QCoro::Task<Collected> readTurn(QCoro::AsyncGenerator<StreamResponse> stream) {
    Collected out;
    auto first = stream.begin();
    auto it = co_await first;
    while (it != stream.end()) {
        // Copied before the iterator moves on, because the yielded value belongs to the generator
        // and is gone once that resumes.
        const StreamResponse item = *it;
        out.items << item;
        if (item.content)
            out.chunks << *item.content;
        auto next = ++it;
        co_await next;
    }
    co_return out;
}

// Searches string values at any depth, so one check serves the different body layouts of the
// providers. Object keys are not searched, and the needle has to lie within a single string.
bool jsonHasText(const Json &value, const QString &needle) {
    if (value.is_string())
        return value.get<QString>().contains(needle);
    if (value.is_object() || value.is_array())
        for (const Json &child : value)
            if (jsonHasText(child, needle))
                return true;
    return false;
}

ScriptedReply textReply(QStringList pieces, std::optional<ScriptedUsage> usage = std::nullopt) {
    ScriptedReply said;
    said.text = pieces;
    said.usage = usage;
    return said;
}

// Text is set only when there is some, so a pure tool call reply has no text piece at all instead
// of an empty one.
ScriptedReply callReply(QList<ScriptedToolCall> calls, QString text = {}) {
    ScriptedReply said;
    if (!text.isEmpty())
        said.text = {text};
    said.toolCalls = calls;
    return said;
}

// Gives a test an adapter with a session "emp" and its callbacks recorded in lists. No provider is
// set here, so a test can also look at the unconfigured state.
class LlmChatAdapterTest : public TwoDeviceStoreTest {
protected:
    void SetUp() override {
        // The base comes first because the device id and the store used below belong to it.
        // Persistence is then configured before the session is opened.
        TwoDeviceStoreTest::SetUp();
        adapter = std::make_unique<LlmChatAdapter>(clock);
        adapter->configurePersistence(idA(), &MessageStoreService::getInstance(idA()));
        test::run(adapter->initSession(QStringLiteral("emp")));
        adapter->onStreamEnd = [this](const QString &status, const std::optional<QString> &content) {
            ends << status + u'|' + content.value_or(QStringLiteral("<none>"));
        };
        adapter->onToolEvent = [this](const AgentToolEvent &event) {
            // Start and result events are recorded as short strings in the order they arrive;
            // other kinds of event are passed over.
            if (const auto *start = std::get_if<ToolCallStartEvent>(&event))
                toolEvents << QStringLiteral("start ") + start->toolName;
            else if (const auto *result = std::get_if<ToolCallResultEvent>(&event))
                toolEvents << QStringLiteral("result ") + result->toolName + (result->isError ? QStringLiteral(" error") : QString());
        };
        adapter->onUsage = [this](const LlmUsage &usage) { usages << usage; };
        adapter->onRetryStatusChanged = [this](const RetryStatus &status) { retries << status; };
    }
    void TearDown() override {
        // Disposal is awaited while the event loop and the store are still there, and the adapter
        // is destroyed before the base tears down what it was given. Its callbacks capture this
        // fixture, so it must not outlive it.
        test::run(adapter->dispose());
        adapter.reset();
        TwoDeviceStoreTest::TearDown();
    }

    // Builds the configuration, applies it and remembers the mode for path() and enqueue().
    // Without a stream argument the key is left out, which leaves the choice to the adapter.
    void useProvider(LlmProvider provider, std::optional<bool> stream = std::nullopt, Json extra = Json::object()) {
        _provider = provider;
        Json config = Json::object();
        config["provider"] = llmProviderName(provider);
        config["model"] = "test-model";
        config["apiKey"] = "test-key";
        config["baseUrl"] = baseUrlFor(server, provider);
        if (stream)
            config["streamEnabled"] = *stream;
        // Applied last, so a key in extra replaces the value set above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            config[it.key()] = it.value();
        test::run(adapter->updateProvider(config));
        // Read back from the adapter instead of from the argument, because with no argument only
        // the adapter knows the mode it settled on. The replies queued later must match that mode.
        _stream = adapter->getProviderConfig()->at("streamEnabled").get<bool>();
    }
    void useTools(QList<std::shared_ptr<AgentTool>> tools) {
        auto registry = std::make_shared<ToolRegistry>();
        registry->registerTools(tools);
        adapter->toolRegistry = registry;
    }
    // Shapes the reply for the saved provider and mode. Call useProvider() first, or the reply is
    // queued for the default path and format.
    void enqueue(const ScriptedReply &said) { server.enqueue(path(), replyFor(_provider, _stream, said)); }
    // Takes a finished reply, for errors, stalls and broken streams that a ScriptedReply cannot
    // express. The caller must match the format to the current mode.
    void enqueueRaw(FakeLlmReply reply) { server.enqueue(path(), std::move(reply)); }
    QString path() const { return pathFor(_provider, _stream); }

    // Runs a whole turn and returns when its stream has ended. Tests that act in the middle of a
    // turn call streamMessage() themselves and keep the reader task.
    Collected send(const QString &content, const QString &id = {}, std::shared_ptr<CancellationToken> token = {}) {
        MessageInput input{content, QStringLiteral("text"), id};
        return test::run(readTurn(adapter->streamMessage(input, token)));
    }
    QList<ChatMessage> stored() {
        // Pending writes are awaited first, so the history is looked at in a settled state.
        test::run(adapter->memory().waitForPendingWrites());
        return adapter->memory().getSession(QStringLiteral("emp"))->allMessages();
    }
    // Reduces the history to entries such as "user:text" or "tool:functionResult", so one
    // comparison covers roles, types, order and count.
    QStringList storedShape() {
        QStringList out;
        for (const ChatMessage &m : stored())
            out << messageRoleName(m.role) + u':' + m.type;
        return out;
    }

    // Its waits list holds the requested delays in milliseconds, which lets tests check the retry
    // timing by number.
    std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>();
    FakeLlmServer server;
    std::unique_ptr<LlmChatAdapter> adapter;
    QStringList ends;
    QStringList toolEvents;
    QList<LlmUsage> usages;
    QList<RetryStatus> retries;

private:
    LlmProvider _provider = LlmProvider::OpenAi;
    bool _stream = true;
};

// An empty stream leaves the streaming key out of the configuration, which tests the provider's
// default.
struct WireCase {
    LlmProvider provider;
    std::optional<bool> stream;
};

class AdapterWireForms : public LlmChatAdapterTest, public ::testing::WithParamInterface<WireCase> {};

} // namespace

TEST_P(AdapterWireForms, TextThenToolRoundsReachTheWireAndTheStore) {
    // The same two turns run for every wire form, so the expectations below must not depend on one
    // provider's layout. The first turn is plain text and the second has one tool round.
    useProvider(GetParam().provider, GetParam().stream);
    auto echo = std::make_shared<EchoTool>();
    useTools({echo});
    adapter->setContext(Json{{"systemPrompt", "你是测试助手"}});

    enqueue(textReply({"你好", "，世界"}, ScriptedUsage{12, 5, 0}));
    Collected first = send(QStringLiteral("打个招呼"));
    // The pieces are joined before comparing, so the check holds however the text was split on its
    // way.
    EXPECT_EQ(first.chunks.join(QString()), QStringLiteral("你好，世界"));
    EXPECT_EQ(first.doneCount(), 1);
    EXPECT_TRUE(first.error().isEmpty());
    ASSERT_EQ(usages.size(), 1);
    EXPECT_EQ(usages[0].promptTokens, 12);

    // The arguments of c1 arrive in two pieces that give {"text":"一"} when joined. The second call
    // names a tool that is not registered, between two that are, to show that a failed call does
    // not stop its neighbours.
    enqueue(callReply({{QStringLiteral("c1"), QStringLiteral("echo"), {R"({"text":)", R"("一"})"}},
                       {QStringLiteral("c2"), QStringLiteral("missing"), {"{}"}},
                       {QStringLiteral("c3"), QStringLiteral("echo"), {R"({"text":"二"})"}}}));
    enqueue(textReply({"完成"}));
    Collected second = send(QStringLiteral("用工具"));
    EXPECT_EQ(echo->calls, 2);
    EXPECT_EQ(second.doneCount(), 1);
    EXPECT_TRUE(second.chunks.contains(QStringLiteral("\n⚠️ 工具 missing 执行失败: 工具 \"missing\" 未注册")));
    // The unknown tool fails at once and reports its error before c3 has even started. The results
    // are then reported again in call order, echo, missing, echo, so its error appears twice here
    // while the stream below carries three result items.
    EXPECT_EQ(toolEvents, (QStringList{"start echo", "start missing", "result missing error", "start echo", "result echo",
                                       "result missing error", "result echo"}));
    int resultItems = 0;
    for (const StreamResponse &item : second.items)
        resultItems += item.type == QStringLiteral("toolCallResult") ? 1 : 0;
    EXPECT_EQ(resultItems, 3);
    // The first turn gives the first two entries. The second adds the question, the calls, one
    // group with all three results, and the closing text.
    EXPECT_EQ(storedShape(), (QStringList{"user:text", "assistant:text", "user:text", "assistant:functionCall",
                                          "tool:functionResult", "assistant:text"}));
    // Index 4 is the result group: 0 and 1 belong to the first turn, 2 is the second question and
    // 3 the calls.
    const ChatMessage group = stored()[4];
    ASSERT_TRUE(group.isToolResultGroup());
    EXPECT_EQ(group.toolResults->size(), 3);
    EXPECT_EQ(group.toolResults->at(0).content, QStringLiteral("echo:一"));
    // Names stay in call order and repeat, in step with the entries of toolResults.
    EXPECT_EQ((*group.metadata)["toolNames"], Json::parse(R"(["echo","missing","echo"])"));
    // The end callback comes once for a turn: the tool round in the middle adds no entry, and the
    // content is that of the final reply.
    EXPECT_EQ(ends, (QStringList{"end|你好，世界", "end|完成"}));

    // The last request carries the system prompt, the mapped history and the tools.
    ASSERT_EQ(server.requests().size(), 3);
    // The first turn made one request and the second made two. The last one follows the tool
    // round, so it is the one that must hold both the old question and the results.
    const Json body = *server.requests().last().json;
    EXPECT_TRUE(jsonHasText(body, QStringLiteral("## 系统环境")));
    EXPECT_TRUE(jsonHasText(body, QStringLiteral("你是测试助手")));
    EXPECT_TRUE(jsonHasText(body, QStringLiteral("打个招呼")));
    EXPECT_TRUE(jsonHasText(body, QStringLiteral("echo:一")));
    EXPECT_TRUE(jsonHasText(body, QStringLiteral("Echoes its text.")));
}

INSTANTIATE_TEST_SUITE_P(Forms, AdapterWireForms,
                         ::testing::Values(WireCase{LlmProvider::OpenAi, true}, WireCase{LlmProvider::OpenAi, false},
                                           WireCase{LlmProvider::Anthropic, true}, WireCase{LlmProvider::Anthropic, false},
                                           WireCase{LlmProvider::Google, true}, WireCase{LlmProvider::Google, false},
                                           WireCase{LlmProvider::Ollama, true}, WireCase{LlmProvider::Ollama, false},
                                           WireCase{LlmProvider::DeepSeek, std::nullopt}),
                         [](const auto &info) {
                             // Test names must be unique within the suite, so the mode is added to
                             // the provider's label: true gives "Streamed", false "Plain", and a
                             // missing value "Default".
                             return std::string(providerLabel(info.param.provider)) +
                                    (info.param.stream ? (*info.param.stream ? "Streamed" : "Plain") : "Default");
                         });

TEST_F(LlmChatAdapterTest, ReadinessAndEmptyMessages) {
    // Sent before a provider is set. Problems with readiness come back as an error item in the
    // stream, not as an exception.
    EXPECT_EQ(send(QStringLiteral("hi")).error(), QStringLiteral("未配置 LLM Provider，请先调用 updateProvider()"));
    useProvider(LlmProvider::OpenAi);
    const Collected empty = send(QString());
    EXPECT_EQ(empty.items.size(), 1);
    EXPECT_EQ(empty.error(), QStringLiteral("消息内容不能为空"));
    // A refused turn leaves no trace: nothing is stored, the end callback stays silent and the
    // server sees no request. These checks cover both refusals above.
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(ends.isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());

    // A second adapter with a provider but no session, because the fixture's own has already
    // opened one.
    LlmChatAdapter fresh(clock);
    test::run(fresh.updateProvider(Json{{"provider", "ollama"}}));
    EXPECT_EQ(test::run(readTurn(fresh.streamMessage(MessageInput{QStringLiteral("x")}))).error(),
              QStringLiteral("未初始化会话，请先调用 initSession()"));

    // A second turn while one runs is refused at once.
    server.enqueue(path(), FakeLlmReply::stalled());
    auto running = adapter->streamMessage(MessageInput{QStringLiteral("one")});
    // Nobody has read from the generator yet, so the busy state must be taken by streamMessage()
    // itself. If it were taken at the first read, two turns could both be accepted.
    EXPECT_TRUE(adapter->isStreaming());
    EXPECT_EQ(send(QStringLiteral("two")).error(), QStringLiteral("正在处理中，请等待当前请求完成"));
    test::run(adapter->stopStreaming());
    // The stopped stream still has to be read to its end. It closes with an error item, while the
    // end callback reports "end" without content.
    const Collected stopped = test::run(readTurn(std::move(running)));
    EXPECT_TRUE(stopped.error().startsWith(QStringLiteral("LLM 最后一次错误: "))) << stopped.error().toStdString();
    EXPECT_EQ(ends.last(), QStringLiteral("end|<none>"));
}

TEST_F(LlmChatAdapterTest, LoopEndings) {
    useProvider(LlmProvider::OpenAi);
    // Tool calls while the agent has no tools: the text is stored and the turn is done.
    enqueue(callReply({{QStringLiteral("c1"), QStringLiteral("echo"), {"{}"}}}, QStringLiteral("先看看")));
    Collected noTools = send(QStringLiteral("a"));
    EXPECT_EQ(noTools.doneCount(), 1);
    // With no tools the call itself is not stored as a functionCall, which would stay without a
    // result in the history. Only its text remains.
    EXPECT_EQ(storedShape(), (QStringList{"user:text", "assistant:text"}));

    // Blank replies: stored, yet no reply; the fifth in a row ends with done after four 3 s waits.
    for (int i = 0; i < 5; ++i)
        enqueue(textReply({"  "}));
    Collected blank = send(QStringLiteral("b"));
    EXPECT_EQ(blank.doneCount(), 1);
    EXPECT_TRUE(blank.error().isEmpty());
    // Five replies have four gaps between them, hence four waits. No wait follows the fifth, which
    // ends the turn.
    EXPECT_EQ(*clock->waits, (std::vector<std::int64_t>{3000, 3000, 3000, 3000}));
    // Two messages from the first turn, one new question and five blank replies make 8.
    EXPECT_EQ(stored().size(), 2 + 1 + 5);

    // end with a text streams and stores it; end with an empty text adds nothing.
    useTools({std::make_shared<PlainEndTool>()});
    // A single reply is queued, because a call to "end" closes the turn without asking the model
    // again.
    enqueue(callReply({{QStringLiteral("e1"), QStringLiteral("end"), {R"({"content":"再见"})"}}}));
    Collected withText = send(QStringLiteral("c"));
    EXPECT_EQ(withText.chunks.last(), QStringLiteral("再见"));
    // The tool's text becomes a message of its own after the result, so it is the last one stored.
    EXPECT_EQ(*stored().last().content, QStringLiteral("再见"));
    EXPECT_EQ(ends.last(), QStringLiteral("end|再见"));
    // The count is taken here so that the check below sees this turn's messages alone.
    const int before = stored().size();
    enqueue(callReply({{QStringLiteral("e2"), QStringLiteral("end"), {R"({"content":""})"}}}));
    Collected withoutText = send(QStringLiteral("d"));
    EXPECT_EQ(withoutText.doneCount(), 1);
    EXPECT_EQ(stored().size(), before + 3); // user, call, result
    EXPECT_EQ(ends.last(), QStringLiteral("end|<none>"));

    // A re-sent user id replaces the earlier copy.
    enqueue(textReply({"ok"}));
    send(QStringLiteral("again"), QStringLiteral("same-id"));
    enqueue(textReply({"ok"}));
    send(QStringLiteral("again"), QStringLiteral("same-id"));
    int copies = 0;
    // Counts over the whole history, so a leftover of the first copy would be found wherever it
    // stands.
    for (const ChatMessage &m : stored())
        copies += m.id == QStringLiteral("same-id") ? 1 : 0;
    EXPECT_EQ(copies, 1);
}

TEST_F(LlmChatAdapterTest, RepeatedRoundsAndIdsAndTheRoundLimit) {
    useProvider(LlmProvider::OpenAi);
    auto echo = std::make_shared<EchoTool>();
    useTools({echo});
    // Six identical rounds: the sixth ends the turn naming 5 and is not stored.
    for (int i = 0; i < 6; ++i)
        enqueue(callReply({{QStringLiteral("r%1").arg(i), QStringLiteral("echo"), {R"({"text":"x"})"}}}));
    // The ids r0 to r5 differ while name and arguments are the same, so rounds must be compared
    // without their ids for this to end.
    Collected loop = send(QStringLiteral("loop"));
    EXPECT_EQ(loop.error(), QStringLiteral("检测到工具调用死循环：LLM 连续 5 轮发出相同的工具调用。请尝试修改您的需求或手动提供相关信息。"));
    int calls = 0;
    for (const ChatMessage &m : stored())
        calls += m.type == QStringLiteral("functionCall") ? 1 : 0;
    // The five earlier rounds are in the history; a sixth stored call would make this 6.
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(ends.last(), QStringLiteral("end|<none>"));

    // An id the model reuses in a later round of the turn is skipped, not run again. (Pieces
    // of one id within a round are gathered into one call by the client's aggregator.)
    echo->calls = 0;
    // The arguments differ, "a" and "c", so the shared id alone is the reason for skipping the
    // second call. It also keeps the check for identical rounds out of this turn.
    enqueue(callReply({{QStringLiteral("d1"), QStringLiteral("echo"), {R"({"text":"a"})"}}}));
    enqueue(callReply({{QStringLiteral("d1"), QStringLiteral("echo"), {R"({"text":"c"})"}}}));
    enqueue(textReply({"done"}));
    send(QStringLiteral("dup"));
    EXPECT_EQ(echo->calls, 1);
    // The history still holds the groups of the looping turn above, so the two groups of this turn
    // are looked up from the end.
    QList<ChatMessage> groups;
    for (const ChatMessage &m : stored())
        if (m.isToolResultGroup())
            groups << m;
    ASSERT_GE(groups.size(), 2);
    EXPECT_EQ(groups[groups.size() - 2].toolResults->at(0).content, QStringLiteral("echo:a"));
    // A skipped call still gets a result, marked as an error, so that the call stored in the
    // history does not stay unanswered.
    EXPECT_EQ(groups.last().toolResults->at(0).content, QStringLiteral("工具调用已跳过: 重复的 toolCallId d1"));
    EXPECT_TRUE(groups.last().toolResults->at(0).isError);

    // 200 rounds of different calls end with the limit after the 200th round's results.
    server.clearRequests();
    // The text counts from 0 to 199, so no two rounds are the same and the check for identical
    // rounds cannot end the turn before the limit does.
    for (int i = 0; i < 200; ++i)
        enqueue(callReply({{QStringLiteral("L%1").arg(i), QStringLiteral("echo"),
                            {QStringLiteral(R"({"text":"%1"})").arg(i)}}}));
    Collected limit = send(QStringLiteral("forever"));
    EXPECT_EQ(limit.error(), QStringLiteral("已达到最大工具调用轮次（200 次），请尝试简化您的需求或拆分为多个问题"));
    // Exactly 200: the limit ends the turn without a 201st request. The list was cleared above, so
    // earlier turns do not count.
    EXPECT_EQ(server.requests().size(), 200);
    EXPECT_TRUE(stored().last().isToolResultGroup());
    EXPECT_EQ(stored().last().toolResults->at(0).content, QStringLiteral("echo:199"));
}

TEST_F(LlmChatAdapterTest, ToolArgumentsNestedPastTheBoundReachNeitherThePermissionQuestionNorTheTool) {
    useProvider(LlmProvider::OpenAi);
    auto asked = std::make_shared<AskedTool>();
    useTools({asked});
    auto permissions = std::make_shared<ToolPermissionManager>();
    std::vector<Json> questions;
    // Answers each question with allow, so that the tool does run and its arguments can be
    // checked. The list is captured by reference, and the turn ends inside this test.
    permissions->setOnPermissionRequest([&](AgentPermissionRequest request) -> QCoro::Task<PermissionDecision> {
        questions.push_back(request.data);
        co_return PermissionDecision::allow;
    });
    adapter->permissionManager = permissions;
    // The brackets balance, so the text is well formed and its depth of one million is the sole
    // reason to turn it down.
    const QString deep = QString(1000000, u'[') + QString(1000000, u']');
    enqueue(callReply({{QStringLiteral("deep"), QStringLiteral("asked"), {QStringLiteral(R"({"path":)") + deep + u'}'}}}));
    enqueue(textReply({"done"}));
    const Collected turn = send(QStringLiteral("go"));
    EXPECT_TRUE(turn.error().isEmpty()) << turn.error().toStdString();
    EXPECT_EQ(turn.chunks.last(), QStringLiteral("done"));
    ASSERT_EQ(asked->seen.size(), 1u);
    // The arguments are replaced as a whole by an empty object. The call goes on with it: the
    // question is asked once, the tool runs once and the turn ends normally.
    EXPECT_EQ(asked->seen[0], Json::object());
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(toolEvents, (QStringList{"start asked", "result asked"}));
}

TEST_F(LlmChatAdapterTest, CancelDuringAToolAStreamAndARetryWait) {
    useProvider(LlmProvider::OpenAi);
    auto blocking = std::make_shared<BlockingTool>();
    useTools({blocking});
    // During a tool: the round's results are not stored.
    enqueue(callReply({{QStringLiteral("w1"), QStringLiteral("wait"), {"{}"}}}));
    auto token = std::make_shared<CancellationToken>();
    auto during = adapter->streamMessage(MessageInput{QStringLiteral("work")}, token);
    auto reading = readTurn(std::move(during));
    // The cancel must wait until the tool is really running, otherwise it could hit the request
    // instead and test a different path.
    ASSERT_TRUE(test::waitUntil([&] { return blocking->running; }));
    token->cancel();
    Collected tool = test::run(std::move(reading));
    EXPECT_EQ(tool.error(), QStringLiteral("Cancelled"));
    // The call was stored before the tool ran. Its missing "tool:functionResult" is what shows
    // that the round was dropped.
    EXPECT_EQ(storedShape(), (QStringList{"user:text", "assistant:functionCall"}));
    // Wakes the tool if it is still waiting, so that its coroutine is not left suspended. If the
    // cancel has woken it already, this does nothing.
    blocking->release();

    // During a stream: the server sees the connection closed.
    ScriptedReply slow = textReply({"a", "b", "c"});
    // The server goes quiet after the start of the reply, so the stream is still open when the
    // cancel comes.
    enqueueRaw(FakeLlmReply::openAiStream(slow).stallingAfter(1));
    auto streamToken = std::make_shared<CancellationToken>();
    auto reading2 = readTurn(adapter->streamMessage(MessageInput{QStringLiteral("stream")}, streamToken));
    // The tool round made the first request, so the second shows that this turn has reached the
    // server.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 2; }));
    // Gives the event loop time to bring the start of the reply to the adapter, so the cancel
    // falls inside the stream.
    test::pump(std::chrono::milliseconds(50));
    streamToken->cancel();
    Collected stream = test::run(std::move(reading2));
    EXPECT_EQ(stream.error(), QStringLiteral("Cancelled"));
    // The server learns of the closed connection through the event loop some time after the turn
    // has ended, hence the wait.
    EXPECT_TRUE(test::waitUntil([&] { return server.requests().last().clientClosed; }));
    // Still two: a cancelled stream must not be taken for a failed call and sent again.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(LlmChatAdapterTest, CancelDuringARetryWait) {
    // This clock moves only when the test advances it, so the retry wait stays open long enough to
    // be cancelled inside it.
    auto fake = std::make_shared<FakeAgentClock>(Moment::now());
    // A new adapter is needed because the clock is passed to the constructor. The fixture's
    // callbacks are not set on it, so lists such as ends and retries stay empty in this test.
    adapter = std::make_unique<LlmChatAdapter>(fake);
    adapter->configurePersistence(idA(), &MessageStoreService::getInstance(idA()));
    test::run(adapter->initSession(QStringLiteral("emp")));
    useProvider(LlmProvider::OpenAi);
    enqueueRaw(FakeLlmReply::serviceUnavailable());
    auto token = std::make_shared<CancellationToken>();
    auto reading = readTurn(adapter->streamMessage(MessageInput{QStringLiteral("x")}, token));
    // One active timer means that the 503 has been handled and the wait before the retry has
    // begun.
    ASSERT_TRUE(test::waitUntil([&] { return fake->activeTimers() == 1; }));
    token->cancel();
    // Moves past the first delay of 2000 ms. The cancel came before, so the turn must end at the
    // wake-up instead of sending its second request.
    fake->advance(std::chrono::milliseconds(2000));
    Collected cancelled = test::run(std::move(reading));
    EXPECT_EQ(cancelled.error(), QStringLiteral("Cancelled"));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(LlmChatAdapterTest, RetriesOfTheCall) {
    useProvider(LlmProvider::OpenAi);
    // Six failures use up one first attempt and five retries, so nothing is left in the queue for
    // the next part.
    for (int i = 0; i < 6; ++i)
        enqueueRaw(FakeLlmReply::serviceUnavailable());
    Collected failed = send(QStringLiteral("x"));
    EXPECT_EQ(server.requests().size(), 6);
    // The delay starts at 2 s, doubles, and stays at 16 s from the fourth wait on. Six requests
    // have five gaps, so there is no wait after the last failure.
    EXPECT_EQ(*clock->waits, (std::vector<std::int64_t>{2000, 4000, 8000, 16000, 16000}));
    EXPECT_TRUE(failed.error().startsWith(QStringLiteral("LLM 最后一次错误: HTTP 503"))) << failed.error().toStdString();
    ASSERT_FALSE(retries.isEmpty());
    EXPECT_TRUE(retries.first().isRetrying);
    EXPECT_EQ(retries.first().delayMs, 2000);
    // The last status takes back the retrying state, so a display does not hang on it, and carries
    // the errors of all six attempts.
    EXPECT_FALSE(retries.last().isRetrying);
    EXPECT_EQ(retries.last().errors->size(), 6);

    server.clearRequests();
    enqueueRaw(FakeLlmReply::insufficientQuota());
    send(QStringLiteral("y"));
    // A used-up quota does not recover by waiting, so this error ends the turn after one request,
    // unlike the 503 above.
    EXPECT_EQ(server.requests().size(), 1);

    // A stream that fails after its text arrived is not retried; the text stays with the reader.
    server.clearRequests();
    FakeLlmReply partial = FakeLlmReply::openAiStream(textReply({"部分", "内容"}));
    // Takes the first two events of a valid stream and adds one whose data is not JSON. The reader
    // has some text by the time the parser fails.
    std::vector<QByteArray> events(partial.events.begin(), partial.events.begin() + 2);
    events.push_back("data: {not json\n\n");
    enqueueRaw(FakeLlmReply::sse(events));
    Collected broken = send(QStringLiteral("z"));
    // A retry would send the text from its beginning to a reader who already has part of it.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(broken.error().startsWith(QStringLiteral("LLM 最后一次错误: "))) << broken.error().toStdString();
    EXPECT_FALSE(broken.chunks.isEmpty());
}

TEST_F(LlmChatAdapterTest, StreamsThatEndEarly) {
    useProvider(LlmProvider::OpenAi);
    // Ended without its completion but with pieces: the pieces are the reply.
    enqueueRaw(FakeLlmReply::openAiStream(textReply({"只有", "一半", "x", "y"})).cuttingAfter(2));
    Collected half = send(QStringLiteral("a"));
    EXPECT_EQ(half.doneCount(), 1);
    // One request shows that the cut stream was accepted as a reply and not retried.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(stored().last().content->isEmpty());

    // Without any piece: retried.
    enqueueRaw(FakeLlmReply::openAiStream(textReply({"x"})).cuttingAfter(0));
    enqueue(textReply({"第二次"}));
    Collected retried = send(QStringLiteral("b"));
    // One request from the first turn plus two here, the cut one and its retry.
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_EQ(retried.chunks.join(QString()), QStringLiteral("第二次"));
}

TEST_F(LlmChatAdapterTest, AContextOverflowIsCompressedOnceAndSentSmaller) {
    // A small context limit lets a short scripted history be too large for it. The nested object
    // reaches the configuration through extra.
    useProvider(LlmProvider::OpenAi, std::nullopt, Json{{"compression", {{"maxContextTokens", 3000}, {"reservedOutputTokens", 100}}}});
    // Adds 30 messages of 400 characters, 12,000 in all, which gives the compression enough old
    // messages to replace by a summary.
    for (int i = 0; i < 15; ++i) {
        adapter->memory().addMessage("emp", idA(), ChatMessage::user(QString(400, u'a'), "emp", QStringLiteral("u%1").arg(i)));
        adapter->memory().addMessage("emp", idA(), ChatMessage::assistant(QString(400, u'b'), "emp", QStringLiteral("a%1").arg(i)));
    }
    // The counter is put back to zero after filling the history, so that the added messages do not
    // count towards a compression and the rejection is what brings it about.
    adapter->memory().getSession("emp")->messagesSinceCompression = 0;
    enqueueRaw(FakeLlmReply::contextLengthExceeded());
    enqueue(textReply({"ok"}));
    Collected turn = send(QStringLiteral("最后一个问题"));
    EXPECT_EQ(turn.doneCount(), 1);
    EXPECT_TRUE(turn.error().isEmpty()) << turn.error().toStdString();
    ASSERT_EQ(server.requests().size(), 2);
    // Checks the effect on the wire: the second body is smaller and carries the heading of the
    // summary that stands in for older messages.
    EXPECT_LT(server.requests()[1].body.size(), server.requests()[0].body.size());
    EXPECT_TRUE(jsonHasText(*server.requests()[1].json, QStringLiteral("## 早期对话摘要")));
    EXPECT_FALSE(adapter->memory().getSession("emp")->pruneStartId.isEmpty());
    // The resend after compressing waits like any first retry, 2000 ms.
    EXPECT_EQ(*clock->waits, (std::vector<std::int64_t>{2000}));

    // A second rejection ends the turn.
    enqueueRaw(FakeLlmReply::contextLengthExceeded());
    enqueueRaw(FakeLlmReply::contextLengthExceeded());
    enqueueRaw(FakeLlmReply::contextLengthExceeded());
    Collected again = send(QStringLiteral("再问"));
    EXPECT_TRUE(again.error().startsWith(QStringLiteral("LLM 最后一次错误: "))) << again.error().toStdString();
    // Two requests came from the first turn, so this one may add two at most. Three rejections are
    // queued, so a further attempt would get an answer and be counted.
    EXPECT_LE(server.requests().size(), 4);
    EXPECT_TRUE(retries.last().contextOverflow.value_or(false));
}

// A stopped turn that is still winding down never touches the next one: the next turn
// waits for it, can itself be stopped, and a third is refused beside it.
TEST_F(LlmChatAdapterTest, AStoppedTurnLeavesTheNextOneItsOwnState) {
    useProvider(LlmProvider::OpenAi);
    auto blocking = std::make_shared<BlockingTool>();
    useTools({blocking});
    enqueue(callReply({{QStringLiteral("w1"), QStringLiteral("wait"), {"{}"}}}));
    auto first = readTurn(adapter->streamMessage(MessageInput{QStringLiteral("one")}));
    ASSERT_TRUE(test::waitUntil([&] { return blocking->running; }));
    // Nobody reads the first turn's end yet. The stop alone must reach the running tool, which the
    // next check confirms.
    test::run(adapter->stopStreaming());
    EXPECT_TRUE(blocking->cancelled);

    server.enqueue(path(), FakeLlmReply::stalled());
    // Accepted although the first turn has not been read to its end: after a stop the adapter is
    // free for one new turn.
    auto second = readTurn(adapter->streamMessage(MessageInput{QStringLiteral("two")}));
    // The second turn holds the adapter now, even while it waits for the first, so a third is
    // turned away.
    EXPECT_EQ(send(QStringLiteral("three")).error(), QStringLiteral("正在处理中，请等待当前请求完成"));
    Collected one = test::run(std::move(first));
    EXPECT_FALSE(one.error().isEmpty());
    // The first turn's end left the second streaming, and the second can be stopped.
    EXPECT_TRUE(adapter->isStreaming());
    // The tool round and the second turn make two. The refused third turn sent nothing.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 2; }));
    test::run(adapter->stopStreaming());
    Collected two = test::run(std::move(second));
    EXPECT_TRUE(two.error().startsWith(QStringLiteral("LLM 最后一次错误: "))) << two.error().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return server.requests()[1].clientClosed; }));
    EXPECT_FALSE(adapter->isStreaming());
}

// A turn cancelled through its token alone (the agent disposed, its message interrupted: the
// stop of the adapter may come later, once the turn has already let go of the call) asks the
// call it gives up to stop, instead of leaving it running with nobody to read its result.
TEST_F(LlmChatAdapterTest, ATurnCancelledByItsTokenStopsTheToolCallItGivesUp) {
    useProvider(LlmProvider::OpenAi);
    auto blocking = std::make_shared<BlockingTool>();
    useTools({blocking});
    enqueue(callReply({{QStringLiteral("w1"), QStringLiteral("wait"), {"{}"}}}));
    auto token = std::make_shared<CancellationToken>();
    auto turn = readTurn(adapter->streamMessage(MessageInput{QStringLiteral("one")}, token));
    ASSERT_TRUE(test::waitUntil([&] { return blocking->running; }));
    token->cancel();
    test::run(std::move(turn));
    // The tool wakes through a zero timer, so its end may come after the turn's. Watching running
    // proves that the call finished, not just that it was asked to.
    EXPECT_TRUE(test::waitUntil([&] { return !blocking->running; })) << "the given-up call still runs";
    // Nothing in this test calls release(), so the call can have ended only through cancel().
    EXPECT_TRUE(blocking->cancelled);
}

// The request of a long conversation is built away from the caller's thread, from the
// history as it was at the send: what changes right after the send reaches the next
// request only, and the badly paired parts are still repaired.
TEST_F(LlmChatAdapterTest, TheRequestIsTheHistoryAtTheSend) {
    useProvider(LlmProvider::OpenAi);
    const QString emp = QStringLiteral("emp");
    std::shared_ptr<SessionHistory> history = adapter->memory().getSession(emp);
    // Starts 100,000 s in the past. The 902 messages below lie one second apart, so all of them
    // are older than the question sent later.
    const Moment start = Moment::now().addSeconds(-100000);
    int n = 0;
    // Moves on by a second with each use, so every message gets its own time and the order is
    // never a tie.
    auto at = [&] { return start.addSeconds(++n); };
    for (int i = 0; i < 300; ++i) {
        const QString call = QStringLiteral("call-%1").arg(i);
        history->addMessage(idA(), ChatMessage::user(QStringLiteral("第 %1 轮问题").arg(i), emp, QStringLiteral("u-%1").arg(i), at()));
        // An assistant message without text that carries just the call. The result group below
        // answers it by the same id, so these 300 rounds are properly paired.
        history->addMessage(idA(), ChatMessage::assistant(QString(), emp, QStringLiteral("a-%1").arg(i), at(), std::nullopt,
                                                          std::nullopt, QList<ToolCall>{{call, QStringLiteral("echo"), Json{{"text", "x"}}}}));
        history->addMessage(idA(), ChatMessage::toolResultGroup(emp, QStringLiteral("r-%1").arg(i),
                                                                {ToolResult{call, QStringLiteral("结果 %1").arg(i), false, QStringLiteral("echo")}}, at()));
    }
    // A result whose call id nobody made. A request must not contain it, so it has to be dropped.
    history->addMessage(idA(), ChatMessage::toolResultGroup(emp, QStringLiteral("orphan"),
                                                            {ToolResult{QStringLiteral("nobody"), QStringLiteral("孤立的结果"), false, QStringLiteral("echo")}}, at()));
    // The opposite case: a call that never got a result.
    history->addMessage(idA(), ChatMessage::assistant(QString(), emp, QStringLiteral("lost"), at(), std::nullopt, std::nullopt,
                                                      QList<ToolCall>{{QStringLiteral("lost-call"), QStringLiteral("echo"), Json{{"text", "丢失"}}}}));

    enqueue(textReply({"好"}));
    auto turn = readTurn(adapter->streamMessage(MessageInput{QStringLiteral("最新的问题")}));
    // Nothing between the send and these two changes lets the event loop run to the end of the
    // turn, so they arrive while the request is still being made.
    adapter->injectSystemMessage(QStringLiteral("late"), QStringLiteral("发送之后才到的消息"));
    EXPECT_TRUE(adapter->removeMessageFromMemory(QStringLiteral("u-0")));
    const Collected first = test::run(std::move(turn));
    EXPECT_TRUE(first.error().isEmpty()) << first.error().toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    const Json body = *server.requests()[0].json;
    // This question has been removed from memory by now. Finding it here proves that the body
    // comes from the history at the send.
    EXPECT_TRUE(jsonHasText(body, QStringLiteral("第 0 轮问题")));
    EXPECT_TRUE(jsonHasText(body, QStringLiteral("结果 299")));
    EXPECT_TRUE(jsonHasText(body, QStringLiteral("最新的问题")));
    EXPECT_FALSE(jsonHasText(body, QStringLiteral("发送之后才到的消息")));
    EXPECT_FALSE(jsonHasText(body, QStringLiteral("孤立的结果")));
    // The unanswered call is turned into a text note naming the tool and its arguments, so the
    // model knows of the call and does not repeat it.
    EXPECT_TRUE(jsonHasText(body, QStringLiteral("[已调用工具: echo(text=丢失)，但结果因消息序列修复被移除，请勿重复调用]")));

    enqueue(textReply({"好"}));
    EXPECT_TRUE(send(QStringLiteral("再问一次")).error().isEmpty());
    ASSERT_EQ(server.requests().size(), 2);
    const Json next = *server.requests()[1].json;
    // The second send takes a new picture of the history, so both late changes show up: the
    // removed question is gone and the injected message is there.
    EXPECT_FALSE(jsonHasText(next, QStringLiteral("第 0 轮问题")));
    EXPECT_TRUE(jsonHasText(next, QStringLiteral("第 1 轮问题")));
    EXPECT_TRUE(jsonHasText(next, QStringLiteral("发送之后才到的消息")));
}

TEST_F(LlmChatAdapterTest, SystemPromptSections) {
    // Pins the length in QString characters, so any edit of the fixed text, even a space, has to
    // be made here as well.
    EXPECT_EQ(LlmChatAdapter::fixedInstructionBlock().size(), 1337);
    EXPECT_TRUE(LlmChatAdapter::fixedInstructionBlock().endsWith(QStringLiteral("\n\n")));
    const QString info = LlmChatAdapter::buildSystemInfoSection();
    // The expected system name and the shell line below tie this test to Linux.
    EXPECT_TRUE(info.startsWith(QStringLiteral("## 运行时系统信息\n\n- **操作系统**: linux\n")));
    EXPECT_TRUE(info.contains(QStringLiteral("- **Shell**: sh -c (Unix shell)\n")));
    EXPECT_TRUE(info.contains(QStringLiteral("- **路径分隔符**: \"/\"\n")));
    EXPECT_TRUE(info.contains(QStringLiteral("- **工作目录**: ")));

    // Without a context there is no system prompt at all, and the request that follows must not
    // contain one either.
    EXPECT_FALSE(adapter->buildSystemPrompt());
    useProvider(LlmProvider::OpenAi);
    enqueue(textReply({"x"}));
    send(QStringLiteral("no context"));
    EXPECT_FALSE(jsonHasText(*server.requests().last().json, QStringLiteral("## 系统环境")));

    // A context with no known key is enough to switch on the fixed block and the system
    // information.
    adapter->setContext(Json{{"unrelated", 1}});
    // The fixed block already ends with a blank line and the separator is added on top, so four
    // newlines stand between the two parts.
    EXPECT_EQ(*adapter->buildSystemPrompt(), LlmChatAdapter::fixedInstructionBlock() + QStringLiteral("\n\n") +
                                                 LlmChatAdapter::buildSystemInfoSection());
    test::run(adapter->updateProjectContext(Json{{"workPath", "/w"}, {"additionalInfo", ""}, {"systemPrompt", ""}}));
    const QString prompt = *adapter->buildSystemPrompt();
    EXPECT_TRUE(prompt.contains(QStringLiteral("## 当前工作项目\n项目工作路径: /w\n\n请基于以上项目信息进行工作。")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("\n读写文件时请优先使用工作路径 /w 作为根目录。")));
    // The empty additionalInfo still gives its heading, with nothing behind it, while the empty
    // systemPrompt adds nothing after that.
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("\n\n补充信息:\n")));
    // An update without a value leaves the current project context as it is instead of clearing
    // it.
    test::run(adapter->updateProjectContext(std::nullopt));
    EXPECT_TRUE(adapter->buildSystemPrompt()->contains(QStringLiteral("项目工作路径: /w")));
    // A number where a string is expected. Called directly, the builder throws; during a turn the
    // same failure becomes an error item, and the turn ends with the status "error".
    adapter->setContext(Json{{"projectName", 5}});
    EXPECT_THROW(adapter->buildSystemPrompt(), std::invalid_argument);
    enqueue(textReply({"x"}));
    EXPECT_TRUE(send(QStringLiteral("bad")).error().startsWith(QStringLiteral("LLM 请求失败: ")));
    EXPECT_EQ(ends.last().section(u'|', 0, 0), QStringLiteral("error"));
}

TEST_F(LlmChatAdapterTest, ProviderSettingsReachTheWireAndTheKeyNowhere) {
    const QString key = QStringLiteral("sk-unmistakable-7c41");
    // Created before the provider is set, so the log is also watched while the configuration is
    // applied.
    test::LogCapture log;
    Json config{{"provider", "openai"},
                {"model", "test-model"},
                {"apiKey", key},
                {"baseUrl", baseUrlFor(server, LlmProvider::OpenAi)},
                {"streamEnabled", false},
                {"options", {{"temperature", 0.2}, {"topP", 0.9}, {"maxTokens", 77}, {"stop", {"END"}}}}};
    // Set directly instead of through useProvider(), so the fixture's saved mode does not follow.
    // That is why the path below names provider and mode itself.
    test::run(adapter->updateProvider(config));
    // A refused key is the case where an error text is most likely to quote it, so both the error
    // and the log are searched for it.
    server.enqueue(pathFor(LlmProvider::OpenAi, false), FakeLlmReply::unauthorized());
    const Collected refused = test::run(readTurn(adapter->streamMessage(MessageInput{QStringLiteral("hi")})));
    ASSERT_EQ(server.requests().size(), 1);
    const Json body = *server.requests()[0].json;
    EXPECT_EQ(body["model"], "test-model");
    EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.2);
    EXPECT_DOUBLE_EQ(body["top_p"].get<double>(), 0.9);
    // Looks for the number anywhere in the body, so the check does not depend on the name of the
    // field that carries the token limit.
    EXPECT_TRUE(body.dump().find("77") != std::string::npos);
    EXPECT_EQ(body["stop"], Json::array({"END"}));
    EXPECT_EQ(server.requests()[0].header("authorization"), QByteArray("Bearer ") + key.toUtf8());
    EXPECT_FALSE(refused.error().isEmpty());
    EXPECT_FALSE(refused.error().contains(key));
    EXPECT_FALSE(log.contains(key));
    EXPECT_FALSE(adapter->getProviderConfig()->dump().empty());

    // A configuration that fails keeps the previous one.
    EXPECT_THROW(test::run(adapter->updateProvider(Json{{"provider", "openai"}})), std::invalid_argument);
    // The old key is still there, so the failed update has not replaced the configuration in part
    // or as a whole.
    EXPECT_EQ((*adapter->getProviderConfig())["apiKey"], key.toStdString());
}

TEST_F(LlmChatAdapterTest, InvokeOnceAndSessionOperations) {
    useProvider(LlmProvider::OpenAi);
    // Queued as plain JSON by hand, because enqueue() would shape the reply for the mode of the
    // chat turns.
    enqueueRaw(FakeLlmReply::openAiJson(textReply({"一次"})));
    EXPECT_EQ(test::run(adapter->invokeOnce(QStringLiteral("p"))), QStringLiteral("一次"));
    EXPECT_FALSE(server.requests().last().json->at("messages").dump().find("system") != std::string::npos);
    for (int i = 0; i < 6; ++i)
        enqueueRaw(FakeLlmReply::serverError());
    // When its attempts are used up, invokeOnce() gives an empty text instead of throwing, so a
    // caller has to check for that.
    EXPECT_EQ(test::run(adapter->invokeOnce(QStringLiteral("p"))), QString());

    test::run(adapter->injectAssistantMessage(QStringLiteral("inj"), QStringLiteral("注入")));
    EXPECT_EQ(intA("SELECT COUNT(*) FROM messages WHERE uuid = 'inj'"), 1);
    adapter->injectSystemMessage(QStringLiteral("sys1"), QStringLiteral("定时"));
    // Just the two injected messages: the calls of invokeOnce() have left nothing in the session.
    EXPECT_EQ(test::run(adapter->getSessionMessages(QStringLiteral("emp"))).size(), 2);
    EXPECT_TRUE(adapter->removeMessageFromMemory(QStringLiteral("sys1")));
    test::run(adapter->deleteMessage(QStringLiteral("inj")));
    // Deleting marks the row and keeps it, so the query still finds it, now with the flag set.
    EXPECT_EQ(intA("SELECT deleted FROM messages WHERE uuid = 'inj'"), 1);
    // Starts empty, so a callback that never comes fails the comparison below instead of passing
    // as some number.
    std::optional<std::int64_t> clearedAt;
    adapter->onSessionCleared = [&](QString, std::int64_t seq) -> QCoro::Task<> {
        clearedAt = seq;
        co_return;
    };
    test::run(adapter->clearCurrentSession());
    EXPECT_EQ(clearedAt, 3); // the soft delete took a fresh number
    EXPECT_TRUE(test::run(adapter->getSessionMessages(QStringLiteral("emp"))).isEmpty());
}

