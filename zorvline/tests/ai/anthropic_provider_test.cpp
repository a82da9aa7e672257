// The Anthropic provider against the scripted LLM server.
#include "ai_fixture.h"
#include "features/ai/service/ai_provider/anthropic_provider.h"
#include "zorvpilot/llm/anthropic_messages_client.h"

using namespace zorv;
using namespace zorv::test;

namespace {

// Runs the Anthropic provider against a scripted local server and checks both sides of each turn:
// the chunks a caller receives and the JSON the server was sent. A turn may take two requests, one
// that asks for a function and a follow-up that carries its result, so such cases queue two
// replies on this path first. A provider has to be initialised with the server's address before it
// can chat, and the cases on missing keys show what happens otherwise.
const QString kAnthropicPath = QStringLiteral("v1/messages");

// Its sleep finishes at once, so a request that is retried costs the tests no waiting time.
class AnthropicNoWaitClock : public pilot::LlmRetryClock {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_return; }
};

class AnthropicProviderTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        // The function returns the id it was given, so a case can follow one value from the
        // model's arguments through the result chunk into the follow-up request. With arguments
        // "{}" the id is an empty string.
        installFunctions({QStringLiteral("create_note")}, [](const QString &name, const Json &args) {
            Json data = Json::object();
            data["id"] = args.value("id", std::string());
            return FunctionResult::success(name, data);
        });
    }
    // Without a limit the provider's default applies. The key has a usable default, and an empty
    // one can be passed to reach the check made when chatting.
    void init(std::optional<int> maxTokens = std::nullopt, QString key = QStringLiteral("sk-ant")) {
        AIProviderConfig c;
        c.providerType = AIProviderType::anthropic;
        c.apiKey = key;
        c.baseUrl = server.baseUrl() + QStringLiteral("/v1");
        c.model = QStringLiteral("claude-test");
        c.maxTokens = maxTokens;
        test::run(provider.initialize(c));
    }
    // Adds a function with a raw enum schema after the installed one, which puts it at index 1 of
    // the request's tools.
    QList<FunctionCallDefinition> functions() {
        QList<FunctionCallDefinition> f = provider.supportedFunctions();
        f.append(FunctionCallDefinition{QStringLiteral("pick"), QStringLiteral("enum"),
                                        Json::parse(R"({"type":"object","properties":{"mode":{"enum":["a","b"]}}})")});
        return f;
    }
    // Declared before the provider, so it is destroyed after it and outlives the client that talks
    // to it.
    FakeLlmServer server;
    AnthropicProvider provider{std::make_shared<AnthropicNoWaitClock>()};
};

TEST_F(AnthropicProviderTest, ToolLoopChunksAndRequests) {
    init();
    ScriptedReply first;
    first.text = {QStringLiteral("先查")};
    first.toolCalls = {ScriptedToolCall{QStringLiteral("t1"), QStringLiteral("create_note"), {QStringLiteral(R"({"id":"笔"})")}}};
    ScriptedReply last;
    last.text = {QStringLiteral("完成")};
    server.enqueue(kAnthropicPath, FakeLlmReply::anthropicJson(first));
    server.enqueue(kAnthropicPath, FakeLlmReply::anthropicJson(last));

    ChatMessage result;
    result.id = QStringLiteral("r1");
    // This result carries no call id, so it goes out with an empty "tool_use_id", as checked
    // below.
    result.type = ChatMessageType::functionResult;
    result.functionResult = QStringLiteral("ok");
    ChatMessage call;
    call.id = QStringLiteral("c9");
    call.role = ChatMessageRole::assistant;
    call.type = ChatMessageType::functionCall;
    call.functionName = QStringLiteral("create_note");
    // Stored arguments that are not valid JSON must not spoil the request: they are sent as an
    // empty object.
    call.functionArguments = QStringLiteral("{broken");
    const auto chunks = aiCollect(provider.streamChat(
        functions(), {aiText(ChatMessageRole::user, QStringLiteral("你好")), call, result}, QStringLiteral("系统")));

    // In order: the first reply's text, the function call with its result, the follow-up's text
    // and the end chunk.
    ASSERT_EQ(chunks.size(), 4);
    EXPECT_EQ(chunks[0].content, QStringLiteral("先查"));
    EXPECT_EQ(chunks[1].functionCall->name, QStringLiteral("create_note"));
    EXPECT_EQ((*chunks[1].functionCall->result)["id"], "笔");
    EXPECT_EQ(chunks[2].content, QStringLiteral("完成"));
    EXPECT_TRUE(chunks[3].isDone);
    EXPECT_FALSE(chunks[3].error);

    ASSERT_EQ(server.requests().size(), 2);
    const Json &r1 = *server.requests()[0].json;
    EXPECT_EQ(r1["max_tokens"], AnthropicProvider::kDefaultMaxTokens);
    EXPECT_DOUBLE_EQ(r1["temperature"].get<double>(), 0.7);
    EXPECT_EQ(r1["tools"][1]["input_schema"]["properties"]["mode"]["enum"], Json::parse(R"(["a","b"])"));
    // The history maps one to one onto the messages: 0 is the user's text, 1 the call, 2 the
    // result. The system prompt takes no place among them.
    EXPECT_EQ(r1["messages"][1]["content"][0]["input"], Json::object());
    EXPECT_EQ(r1["messages"][2]["content"][0]["tool_use_id"], "");
    const QString body2 = QString::fromUtf8(server.requests()[1].body);
    EXPECT_TRUE(body2.contains(QStringLiteral(R"("tool_use_id":"t1")"))) << body2.toStdString();
    // The function's result reaches the model as printed text without quotes, not as JSON.
    EXPECT_TRUE(body2.contains(QStringLiteral("{id: 笔}")));
}

TEST_F(AnthropicProviderTest, FollowUpCutAtTokenLimitEndsWithTheEndChunk) {
    init(2000);
    ScriptedReply first;
    first.toolCalls = {ScriptedToolCall{QStringLiteral("t1"), QStringLiteral("create_note"), {QStringLiteral("{}")}}};
    ScriptedReply cut;
    cut.text = {QStringLiteral("half")};
    cut.stopReason = QStringLiteral("max_tokens");
    server.enqueue(kAnthropicPath, FakeLlmReply::anthropicJson(first));
    server.enqueue(kAnthropicPath, FakeLlmReply::anthropicJson(cut));
    const auto chunks = aiCollect(provider.streamChat(functions(), {}, {}));
    // The call and the end chunk are all that arrives; the text "half" of the cut reply is not
    // passed on.
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_TRUE(chunks[0].functionCall);
    EXPECT_TRUE(chunks[1].isDone);
    EXPECT_EQ((*server.requests()[0].json)["max_tokens"], 2000);
}

TEST_F(AnthropicProviderTest, FailuresBecomeRequestFailedChunksWithoutRecords) {
    init();
    ScriptedReply first;
    first.toolCalls = {ScriptedToolCall{QStringLiteral("t1"), QStringLiteral("create_note"), {QStringLiteral("{}")}}};
    server.enqueue(kAnthropicPath, FakeLlmReply::anthropicJson(first));
    // The refusal hits the follow-up, after the function has already run, so its call chunk has
    // been delivered before the error chunk ends the stream.
    server.enqueue(kAnthropicPath, FakeLlmReply::unauthorized());
    const auto chunks = aiCollect(provider.streamChat(functions(), {}, {}));
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_TRUE(chunks[0].functionCall);
    EXPECT_TRUE(chunks[1].error->startsWith(QStringLiteral("Request failed: "))) << chunks[1].error->toStdString();
    EXPECT_TRUE(aiLogs().isEmpty());
}

TEST_F(AnthropicProviderTest, KeyChecksAndTitleRequest) {
    AnthropicProvider noKey;
    AIProviderConfig c;
    c.providerType = AIProviderType::anthropic;
    // A key that was never set makes initialisation throw, and the provider then answers a chat
    // with an error chunk instead of an exception.
    EXPECT_THROW(test::run(noKey.initialize(c)), std::exception);
    EXPECT_EQ(aiCollect(noKey.streamChat({}, {}, {}))[0].error, QStringLiteral("Provider not initialized"));

    // An empty key passes initialisation and is refused only when chatting, before anything is
    // sent.
    init(std::nullopt, QString());
    auto chunks = aiCollect(provider.streamChat({}, {}, {}));
    ASSERT_EQ(chunks.size(), 1);
    EXPECT_EQ(chunks[0].error, QStringLiteral("API Key is required"));
    EXPECT_TRUE(server.requests().isEmpty());

    AnthropicProvider titled{std::make_shared<AnthropicNoWaitClock>()};
    c.apiKey = QStringLiteral("k");
    c.baseUrl = server.baseUrl() + QStringLiteral("/v1");
    c.model = QStringLiteral("m");
    test::run(titled.initialize(c));
    ScriptedReply title;
    title.text = {QStringLiteral("标题")};
    server.enqueue(kAnthropicPath, FakeLlmReply::anthropicJson(title));
    EXPECT_EQ(test::run(titled.simpleChat(QStringLiteral("p"), QStringLiteral("s"))), QStringLiteral("标题"));
    // Index 0 is the title request, because the two refused chats above sent nothing.
    const Json &r = *server.requests()[0].json;
    // A title request has its own small limit, and leaves out the temperature and the tools that a
    // chat sends.
    EXPECT_EQ(r["max_tokens"], 100);
    EXPECT_FALSE(r.contains("temperature"));
    EXPECT_FALSE(r.contains("tools"));
}

} // namespace
