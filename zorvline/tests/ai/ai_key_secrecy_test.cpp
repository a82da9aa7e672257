// A distinctive API key leaves no trace in console lines, log records, errors or chunks.
#include "ai_fixture.h"
#include "features/ai/service/ai_connection_tester.h"
#include "features/ai/service/ai_provider/anthropic_provider.h"
#include "features/ai/service/ai_provider/openai_provider.h"

using namespace zorv;
using namespace zorv::test;

namespace {

// Drives one recognisable key through the OpenAI and Anthropic providers, a saved configuration
// and the connection tester, then searches what they produced for it. Chunk texts, errors,
// function calls and the tester's message gather in one list as the calls run, while console lines
// and log records are read at the end. The scripted server hands out replies in the order they
// were queued, so each provider's replies are queued before its turns run.
const QString kSecrecyKey = QStringLiteral("sk-ZORVSECRET-7f3a9c");

using AiKeySecrecyTest = AiTest;

TEST_F(AiKeySecrecyTest, KeyAppearsNowhere) {
    installFunctions({QStringLiteral("create_note")}, [](const QString &n, const Json &) {
        return FunctionResult::failure(n, QStringLiteral("笔记不存在"));
    });
    LogCapture console;
    FakeLlmServer server;
    QStringList seen;
    // The call is taken as its whole printed form, not only its name. Absent errors and calls add
    // empty strings, which cannot contain the key and so do no harm.
    auto note = [&](const QList<StreamChatResponse> &chunks) {
        for (const auto &c : chunks)
            seen << c.content << c.error.value_or(QString()) << (c.functionCall ? c.functionCall->toString() : QString());
    };

    AIProviderConfig config;
    config.apiKey = kSecrecyKey;
    config.baseUrl = server.baseUrl() + QStringLiteral("/v1");
    config.model = QStringLiteral("m");
    OpenAIProvider openai;
    test::run(openai.initialize(config));
    ScriptedReply call;
    call.toolCalls = {ScriptedToolCall{QStringLiteral("c1"), QStringLiteral("create_note"), {QStringLiteral("{}")}}};
    ScriptedReply done;
    done.text = {QStringLiteral("ok")};
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(call));
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(done));
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::unauthorized());
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::unauthorized());
    const QList<FunctionCallDefinition> functions = openai.supportedFunctions();
    note(aiCollect(openai.streamChat(functions, {}, {})));
    note(aiCollect(openai.streamChat(functions, {}, {})));

    // Only the provider type changes here; the key, address and model of the first provider carry
    // over, so both providers hold the same key.
    config.providerType = AIProviderType::anthropic;
    AnthropicProvider anthropic;
    test::run(anthropic.initialize(config));
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::unauthorized());
    note(aiCollect(anthropic.streamChat(functions, {}, {})));

    AIConfigInfo info;
    info.uuid = QStringLiteral("u1");
    info.name = QStringLiteral("n");
    info.apiKey = kSecrecyKey;
    info.isSelected = true;
    auto &service = AIConfigServiceImpl::instance(spaceId);
    test::run(service.saveConfig(info));
    seen << test::run(AIConnectionTester::testFromProviderConfig(config)).message;

    // The key did go out to the server, so the check above is not vacuous.
    EXPECT_TRUE(server.requests()[0].header("authorization").contains(kSecrecyKey.toUtf8()));
    // The tester's message was appended last, so this shows that the text searched for the key is
    // a failure message.
    EXPECT_TRUE(seen.last().startsWith(QStringLiteral("连接测试失败: ")));
    for (const QString &s : seen)
        EXPECT_FALSE(s.contains(kSecrecyKey)) << s.toStdString();
    EXPECT_FALSE(console.text().contains(kSecrecyKey));
    EXPECT_FALSE(console.text().contains(QStringLiteral("ZORVSECRET")));
    const QList<SystemLog> logs = aiLogs(1);
    EXPECT_GE(logs.size(), 1); // the refused OpenAI turn
    // Each record is dumped whole, so a key in a field other than the message is found too.
    for (const SystemLog &l : logs)
        EXPECT_FALSE(QString::fromStdString(l.toMap().dump()).contains(QStringLiteral("ZORVSECRET"))) << l.message.toStdString();
}

} // namespace
