// The OpenAI-compatible provider against the scripted LLM server.
#include "ai_fixture.h"
#include "features/ai/service/ai_provider/openai_provider.h"
#include "zorvpilot/llm/llm_chat_client.h"

using namespace zorv;
using namespace zorv::test;

namespace {

const QString kOpenAiPath = QStringLiteral("v1/chat/completions");

ScriptedToolCall openAiCall(const char *id, const char *name, const char *args) {
    return ScriptedToolCall{QString::fromUtf8(id), QString::fromUtf8(name), {QString::fromUtf8(args)}};
}

class OpenAIProviderTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        installFunctions({QStringLiteral("create_note"), QStringLiteral("delete_note")},
                         [](const QString &name, const Json &args) {
                             if (name == QStringLiteral("delete_note"))
                                 return FunctionResult::failure(name, QStringLiteral("笔记不存在"));
                             Json data = Json::object();
                             data["id"] = args.value("id", std::string());
                             data["long"] = std::string(150, 'x');
                             return FunctionResult::success(name, data);
                         });
    }
    void init(std::optional<QString> key = QStringLiteral("sk-test")) {
        AIProviderConfig c;
        c.apiKey = key;
        c.baseUrl = server.baseUrl() + QStringLiteral("/v1");
        c.model = QStringLiteral("gpt-test");
        c.temperature = 1.5;
        c.timeout = 99;
        test::run(provider.initialize(c));
        provider.setRetryClock(std::make_shared<AiInstantClock>());
    }
    QList<FunctionCallDefinition> functions() {
        QList<FunctionCallDefinition> f = provider.supportedFunctions();
        f.append(FunctionCallDefinition{QStringLiteral("pick"), QStringLiteral("enum only"),
                                        Json::parse(R"({"properties":{"mode":{"enum":["a","b"]},
                                            "tags":{"type":"array","items":{"type":"string","enum":["x"]}}}})")});
        return f;
    }
    FakeLlmServer server;
    OpenAIProvider provider;
};

TEST_F(OpenAIProviderTest, ToolLoopEmitsInOrderAndSkipsRepeatedCalls) {
    init();
    ScriptedReply first;
    first.text = {QStringLiteral("先看看")};
    first.toolCalls = {openAiCall("c1", "create_note", R"({"id":"a"})"), openAiCall("c2", "delete_note", R"({"id":"b"})")};
    ScriptedReply second;
    second.toolCalls = {openAiCall("c1", "create_note", R"({"id":"a"})"), openAiCall("c3", "create_note", R"({"id":"c"})")};
    ScriptedReply last;
    last.text = {QStringLiteral("完成 😀")};
    server.enqueue(kOpenAiPath, FakeLlmReply::openAiJson(first));
    server.enqueue(kOpenAiPath, FakeLlmReply::openAiJson(second));
    server.enqueue(kOpenAiPath, FakeLlmReply::openAiJson(last));

    ChatMessage stored;
    stored.id = QStringLiteral("42");
    stored.type = ChatMessageType::functionResult;
    stored.functionName = QStringLiteral("create_note");
    stored.functionResult = QStringLiteral("old result");
    ChatMessage call = stored;
    call.type = ChatMessageType::functionCall;
    ChatMessage streaming = aiText(ChatMessageRole::assistant, QStringLiteral("stale"));
    streaming.isStreaming = true;
    streaming.streamingContent = QStringLiteral("live");
    const auto chunks = aiCollect(provider.streamChat(
        functions(), {aiText(ChatMessageRole::user, QStringLiteral("你好")), streaming, call, stored},
        QStringLiteral("系统")));

    ASSERT_EQ(chunks.size(), 6);
    EXPECT_EQ(chunks[0].content, QStringLiteral("先看看"));
    EXPECT_EQ(chunks[1].functionCall->name, QStringLiteral("create_note"));
    EXPECT_FALSE(chunks[1].functionCall->isError);
    EXPECT_EQ((*chunks[1].functionCall->result)["id"], "a");
    EXPECT_TRUE(chunks[2].functionCall->isError);
    EXPECT_EQ(chunks[2].functionCall->errorMessage, QStringLiteral("笔记不存在"));
    EXPECT_EQ(chunks[3].functionCall->arguments, QStringLiteral(R"({"id":"c"})"));
    EXPECT_EQ(chunks[4].content, QStringLiteral("完成 😀"));
    EXPECT_TRUE(chunks[5].isDone);
    EXPECT_FALSE(chunks[5].error);
    EXPECT_EQ(calls.size(), 3); // c1 ran once

    ASSERT_EQ(server.requests().size(), 3);
    const Json &r1 = *server.requests()[0].json;
    EXPECT_DOUBLE_EQ(r1["temperature"].get<double>(), 0.7);
    EXPECT_EQ(r1["messages"][0]["role"], "system");
    EXPECT_EQ(r1["messages"][2]["content"], "live");
    EXPECT_EQ(r1["messages"].size(), 4u); // the stored call is not sent
    EXPECT_EQ(r1["messages"][3]["tool_call_id"], "call_42");
    const Json &pick = r1["tools"][2]["function"]["parameters"];
    EXPECT_EQ(pick["type"], "object");
    EXPECT_EQ(pick["properties"]["mode"]["type"], "string");
    EXPECT_FALSE(pick["properties"]["mode"].contains("enum"));
    EXPECT_FALSE(pick["properties"]["tags"]["items"].contains("enum"));
    const QString body2 = QString::fromUtf8(server.requests()[1].body);
    const Json &m2 = (*server.requests()[1].json)["messages"];
    bool sawFailure = false, sawLong = false;
    for (const auto &m : m2) {
        if (m.value("tool_call_id", std::string()) == "c2")
            sawFailure = m["content"] == "笔记不存在";
        if (m.value("tool_call_id", std::string()) == "c1")
            sawLong = m["content"].get<std::string>().find(std::string(150, 'x')) != std::string::npos;
    }
    EXPECT_TRUE(sawFailure) << body2.toStdString();
    EXPECT_TRUE(sawLong); // the whole result text, not the cut console line
    EXPECT_EQ(provider.client()->settings().timeout, std::chrono::seconds(30));
}

TEST_F(OpenAIProviderTest, RefusedTurnsSendNothing) {
    {
        OpenAIProvider fresh;
        const auto chunks = aiCollect(fresh.streamChat({}, {}, {}));
        ASSERT_EQ(chunks.size(), 1);
        EXPECT_EQ(chunks[0].error, QStringLiteral("AI未配置，请先选择AI提供商"));
    }
    init(std::nullopt);
    const auto chunks = aiCollect(provider.streamChat(functions(), {}, {}));
    ASSERT_EQ(chunks.size(), 1);
    EXPECT_TRUE(chunks[0].isDone);
    EXPECT_EQ(chunks[0].error, QStringLiteral("API密钥未设置，请在设置中配置"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(OpenAIProviderTest, ErrorChunkTextsByFailureKind) {
    init();
    server.enqueue(kOpenAiPath, FakeLlmReply::unauthorized());
    auto chunks = aiCollect(provider.streamChat(functions(), {}, {}));
    ASSERT_EQ(chunks.size(), 1);
    EXPECT_EQ(chunks[0].error, QStringLiteral("API密钥验证失败，请检查配置"));

    server.enqueue(kOpenAiPath, FakeLlmReply::contextLengthExceeded());
    chunks = aiCollect(provider.streamChat(functions(), {}, {}));
    ASSERT_EQ(chunks.size(), 1);
    EXPECT_TRUE(chunks[0].error->startsWith(QStringLiteral("网络错误: "))) << chunks[0].error->toStdString();

    server.enqueue(kOpenAiPath, FakeLlmReply::raw("not json", 200, "application/json"));
    chunks = aiCollect(provider.streamChat(functions(), {}, {}));
    ASSERT_EQ(chunks.size(), 1);
    EXPECT_TRUE(chunks[0].error->startsWith(QStringLiteral("服务错误: "))) << chunks[0].error->toStdString();

    // A failed second request ends the turn after the first pass's chunks.
    ScriptedReply first;
    first.text = {QStringLiteral("t")};
    first.toolCalls = {openAiCall("c1", "create_note", R"({"id":"a"})")};
    server.enqueue(kOpenAiPath, FakeLlmReply::openAiJson(first));
    server.enqueue(kOpenAiPath, FakeLlmReply::serverError());
    chunks = aiCollect(provider.streamChat(functions(), {}, {}));
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0].content, QStringLiteral("t"));
    EXPECT_TRUE(chunks[1].functionCall);
    EXPECT_TRUE(chunks[2].error->startsWith(QStringLiteral("工具调用失败: "))) << chunks[2].error->toStdString();

    const QList<SystemLog> logs = aiLogs(3);
    QStringList messages;
    for (const auto &l : logs)
        messages.append(l.message);
    EXPECT_TRUE(messages.join(u'|').contains(QStringLiteral("API认证失败: ")));
    EXPECT_TRUE(messages.contains(QStringLiteral("HTTP错误")));
}

TEST_F(OpenAIProviderTest, ConsumerThatKeepsListeningGetsRetries) {
    init();
    server.enqueue(kOpenAiPath, FakeLlmReply::serviceUnavailable());
    ScriptedReply ok;
    ok.text = {QStringLiteral("好")};
    server.enqueue(kOpenAiPath, FakeLlmReply::openAiJson(ok));
    const auto chunks = aiCollect(provider.streamChat(functions(), {}, {}), false);
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_TRUE(chunks[0].error->startsWith(QStringLiteral("网络错误: ")));
    EXPECT_EQ(chunks[1].content, QStringLiteral("好"));
    EXPECT_TRUE(chunks[2].isDone);
}

TEST_F(OpenAIProviderTest, WithoutFunctionsTheReplyIsStreamed) {
    init();
    ScriptedReply said;
    said.reasoning = {QStringLiteral("想")};
    said.text = {QStringLiteral("Hel"), QStringLiteral("lo")};
    server.enqueue(kOpenAiPath, FakeLlmReply::openAiStream(said));
    const auto chunks = aiCollect(provider.streamChat({}, {aiText(ChatMessageRole::user, QStringLiteral("hi"))}, {}));
    ASSERT_EQ(chunks.size(), 4);
    EXPECT_EQ(chunks[0].content, QStringLiteral("想"));
    EXPECT_EQ(chunks[1].content, QStringLiteral("Hel"));
    EXPECT_EQ(chunks[2].content, QStringLiteral("lo"));
    EXPECT_TRUE(chunks[3].isDone);
    EXPECT_FALSE((*server.requests()[0].json).contains("tools"));
}

TEST_F(OpenAIProviderTest, CancelSendsNoFurtherRequest) {
    init();
    ScriptedReply first;
    first.toolCalls = {openAiCall("c1", "create_note", R"({"id":"a"})"), openAiCall("c2", "create_note", R"({"id":"b"})")};
    ScriptedReply next;
    next.text = {QStringLiteral("never")};
    server.enqueue(kOpenAiPath, FakeLlmReply::openAiJson(first));
    server.enqueue(kOpenAiPath, FakeLlmReply::openAiJson(next));
    {
        AiStream stream = provider.streamChat(functions(), {}, {});
        auto body = [&]() -> QCoro::Task<> {
            auto first = stream.begin();
            auto it = co_await first;
            EXPECT_TRUE(it != stream.end());
        };
        test::run(body()); // the consumer takes the first chunk and stops
    }
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(calls.size(), 1); // the first function ran, the second did not
}

TEST_F(OpenAIProviderTest, SimpleChatSendsSystemAndPrompt) {
    init();
    ScriptedReply title;
    title.text = {QStringLiteral("标题")};
    server.enqueue(kOpenAiPath, FakeLlmReply::openAiJson(title));
    EXPECT_EQ(test::run(provider.simpleChat(QStringLiteral("p"), QString())), QStringLiteral("标题"));
    const Json &m = (*server.requests()[0].json)["messages"];
    EXPECT_EQ(m[0]["role"], "system");
    EXPECT_EQ(m[1]["content"], "p");
    server.enqueue(kOpenAiPath, FakeLlmReply::serverError());
    EXPECT_FALSE(test::run(provider.simpleChat(QStringLiteral("p"), QString())));
}

} // namespace
