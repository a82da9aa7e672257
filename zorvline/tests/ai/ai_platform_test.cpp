// The platform catalogue and the connection test against the scripted LLM server.
#include "ai_fixture.h"
#include "features/ai/service/ai_connection_tester.h"
#include "features/ai/service/ai_platform_registry.h"

using namespace zorv;
using namespace zorv::test;

namespace {

// Checks the catalogue of AI platform presets, the matching of a configuration to a preset by
// protocol and address, and the messages of the connection test. The catalogue cases work on the
// registry alone. The connection cases build a provider configuration, run the tester to its end
// and compare the message with what a scripted local server was told to reply. Replies are queued
// by path before the call that uses them, and recorded requests are indexed in the order they
// arrived.
AIConfigInfo platformInfo(AIProviderType type, std::optional<QString> url) {
    AIConfigInfo i;
    i.providerType = type;
    i.baseUrl = std::move(url);
    return i;
}

// An id that is not in the catalogue throws instead of giving a default, so a renamed preset fails
// the case that asks for it.
const AIPlatformPreset &platformPreset(const char *id) {
    for (const auto &p : AIPlatformRegistry::allPresets())
        if (p.id == QLatin1String(id))
            return p;
    throw std::runtime_error("no preset");
}

TEST(AiPlatformRegistry, CatalogueSplit) {
    QStringList recommended, more;
    for (const auto &p : AIPlatformRegistry::getRecommended())
        recommended.append(p.id);
    for (const auto &p : AIPlatformRegistry::getMore())
        more.append(p.id);
    EXPECT_EQ(recommended, QStringList({"deepseek", "zhipu", "volcengine", "tencent_cloud", "xfyun", "xiaomi", "kimi", "minimax"}));
    EXPECT_EQ(more, QStringList({"baidu_qianfan", "jdcloud", "infini_ai", "aliyun_bailian", "ollama"}));
    EXPECT_EQ(AIPlatformRegistry::custom().id, QStringLiteral("custom"));
    // The 8 recommended, the 5 further presets and the custom one make 14, so a preset added to
    // the catalogue but to neither list shows up here.
    EXPECT_EQ(AIPlatformRegistry::allPresets().size(), 14);
    // The custom platform has no model to name, so its automatic name ends right after the
    // separator, trailing space included.
    EXPECT_EQ(AIPlatformRegistry::custom().autoName(), QStringLiteral("自定义平台 · "));
    EXPECT_EQ(platformPreset("zhipu").autoName(), QStringLiteral("智谱 · glm-5.1"));
    const auto &tencent = platformPreset("tencent_cloud");
    EXPECT_EQ(tencent.defaultModel, QStringLiteral("Tencent HY 2.0 Instruct"));
    EXPECT_EQ(tencent.models.first(), QStringLiteral("Tencent Hy 2.0 Instruct"));
    EXPECT_EQ(platformPreset("volcengine").models.size(), 10);
    EXPECT_EQ(platformPreset("kimi").color, 0xFF1A1A2Eu);
    EXPECT_EQ(platformPreset("ollama").baseUrl, QStringLiteral("http://localhost:11434"));
    EXPECT_FALSE(platformPreset("ollama").requiresApiKey);
    // The top-up address is optional; here its absence is expected, while the next check
    // dereferences one that must be present.
    EXPECT_FALSE(platformPreset("aliyun_bailian").topUpUrl);
    EXPECT_TRUE(platformPreset("deepseek").topUpUrl->endsWith(QStringLiteral("/top_up")));
    for (const auto &p : AIPlatformRegistry::allPresets())
        EXPECT_EQ(p.isCustom, p.id == QStringLiteral("custom"));
}

TEST(AiPlatformRegistry, MatchPresetNormalisesTheAddress) {
    const QString minimax = *platformPreset("minimax").baseUrl;
    const QString xfyun = *platformPreset("xfyun").baseUrl;
    // Outer blanks, upper case and three trailing slashes are added to the preset's own address,
    // and it must still be recognised.
    auto match = AIPlatformRegistry::matchPreset(
        platformInfo(AIProviderType::anthropic, QStringLiteral("  ") + minimax.toUpper() + QStringLiteral("///  ")));
    // Stops the case here if nothing matched, since the next line dereferences the result.
    ASSERT_TRUE(match);
    EXPECT_EQ(match->id, QStringLiteral("minimax"));
    EXPECT_EQ(AIPlatformRegistry::matchPreset(platformInfo(AIProviderType::anthropic, xfyun))->id, QStringLiteral("xfyun"));
    // Same address, other protocol: nothing.
    EXPECT_FALSE(AIPlatformRegistry::matchPreset(platformInfo(AIProviderType::openai, minimax)));
    EXPECT_EQ(AIPlatformRegistry::matchPresetOrCustom(platformInfo(AIProviderType::openai, minimax)).id, QStringLiteral("custom"));
    // A missing address and an empty one both fall back to the custom preset, so callers of this
    // variant get a preset even when there is nothing to compare.
    EXPECT_EQ(AIPlatformRegistry::matchPresetOrCustom(platformInfo(AIProviderType::openai, std::nullopt)).id, QStringLiteral("custom"));
    EXPECT_EQ(AIPlatformRegistry::matchPresetOrCustom(platformInfo(AIProviderType::openai, QString())).id, QStringLiteral("custom"));
    EXPECT_EQ(AIPlatformRegistry::normalizeUrl(QStringLiteral(" HTTP://A/B// ")), QStringLiteral("http://a/b"));
}

class AiConnectionTest : public AiTest {
protected:
    // Key and address are optional so that a case can tell a value that was never set from one
    // that is set but empty.
    AIProviderConfig config(AIProviderType type, std::optional<QString> key, std::optional<QString> url) {
        AIProviderConfig c;
        c.providerType = type;
        c.apiKey = std::move(key);
        c.baseUrl = std::move(url);
        return c;
    }
    // The method may share its name with the namespace: a name before "::" is looked up among
    // namespaces and types only, so test::run still finds the helper.
    AIConnectionTestResult test(AIProviderConfig c) { return test::run(AIConnectionTester::testFromProviderConfig(c)); }
    FakeLlmServer server;
};

TEST_F(AiConnectionTest, MessagesForEachProviderType) {
    const QString v1 = server.baseUrl() + QStringLiteral("/v1");
    ScriptedReply hi;
    hi.text = {QStringLiteral("你好")};
    // A reply with neither text nor tool calls; the server answers normally, yet the tester must
    // not count it as a success.
    ScriptedReply empty;
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(hi));
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(empty));
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::unauthorized());
    EXPECT_EQ(test(config(AIProviderType::openai, QStringLiteral("k"), v1)).message, QStringLiteral("连接成功，模型响应正常"));
    EXPECT_EQ(test(config(AIProviderType::openai, QStringLiteral("k"), v1)).message, QStringLiteral("API返回空响应"));
    const auto refused = test(config(AIProviderType::deepseek, QStringLiteral("k"), v1));
    EXPECT_FALSE(refused.success);
    EXPECT_TRUE(refused.message.startsWith(QStringLiteral("连接测试失败: "))) << refused.message.toStdString();
    // The configurations name no model, so these are the defaults for each type: request 0 was the
    // first OpenAI test and request 2 the DeepSeek one, which uses the same path.
    EXPECT_EQ((*server.requests()[0].json)["model"], "gpt-4o-mini");
    EXPECT_EQ((*server.requests()[0].json)["max_tokens"], 1024);
    EXPECT_EQ((*server.requests()[2].json)["model"], "deepseek-chat");
    EXPECT_EQ((*server.requests()[0].json)["messages"][0]["content"], "hello");

    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::anthropicJson(hi));
    EXPECT_TRUE(test(config(AIProviderType::anthropic, QStringLiteral("k"), v1)).success);
    server.enqueue(QStringLiteral("api/chat"), FakeLlmReply::ollamaJson(hi));
    EXPECT_TRUE(test(config(AIProviderType::ollama, std::nullopt, server.baseUrl())).success);

    EXPECT_EQ(test(config(AIProviderType::ollama, std::nullopt, QString())).message, QStringLiteral("Ollama服务地址未设置"));
    EXPECT_EQ(test(config(AIProviderType::anthropic, QString(), v1)).message, QStringLiteral("API密钥未设置"));
    // Three chat completions, one Anthropic message and one Ollama chat make 5. The two checks
    // above were answered from the configuration alone, without a request.
    EXPECT_EQ(server.requests().size(), 5);

    AIConfigInfo noKey;
    noKey.providerType = AIProviderType::openai;
    auto &service = AIConfigServiceImpl::instance(spaceId);
    // The same configuration gives two messages: with a service it stops at the validation,
    // without one it gets as far as the provider's own key check.
    EXPECT_EQ(test::run(AIConnectionTester::testFromConfigInfo(noKey, &service)).message,
              QStringLiteral("配置验证失败，请检查必填项"));
    EXPECT_EQ(test::run(AIConnectionTester::testFromConfigInfo(noKey)).message, QStringLiteral("API密钥未设置"));
    EXPECT_EQ(AIConnectionTestResult({true, QStringLiteral("m")}).toString(),
              QStringLiteral("AIConnectionTestResult(success: true, message: m)"));
}

// A server that takes the connection and never answers ends the test within the configuration's
// time-out, as a failure (the test spun for the client's default of ten minutes).
TEST_F(AiConnectionTest, AServerThatNeverAnswersFailsWithinTheConfigurationsTimeOut) {
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::stalled());
    AIProviderConfig c = config(AIProviderType::openai, QStringLiteral("k"), server.baseUrl() + QStringLiteral("/v1"));
    // In seconds, like the 30 checked below; it bounds how long this case waits for the stalled
    // reply.
    c.timeout = 1;
    const AIConnectionTestResult result = test(c);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("连接测试失败: "))) << result.message.toStdString();
    // The program's own configurations carry the thirty seconds of their provider settings.
    EXPECT_EQ(AIConfigInfo{}.toProviderConfig().timeout, 30);
}

} // namespace
