/*
 * Reads provider and compression settings from JSON, checks their defaults and written form, and
 * builds chat clients to see which settings arrive there. Reading rejects values of the wrong
 * type, while validate catches a missing key or model afterwards. Some defaults, such as the token
 * limit and timeout, are looked at on the built client, since that is where they are filled in.
 */
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/provider_config.h"
#include "zorvpilot/llm/llm_chat_client.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {
ProviderConfig read(const char *json) { return ProviderConfig::fromMap(Json::parse(json)); }
// Comparing the dumped text also fixes the key order and the number format, such as 1.0 against 1.
QString dump(const Json &j) { return QString::fromStdString(j.dump()); }
} // namespace

TEST(ProviderConfigRead, ProviderDefaultsAndTheClientTheyBuild) {
    const ProviderConfig ollama = read(R"({"provider": "Ollama"})");
    EXPECT_EQ(ollama.provider, LlmProvider::Ollama);
    EXPECT_EQ(ollama.model, QStringLiteral("llama3"));
    EXPECT_EQ(*ollama.baseUrl, LlmChatClient::defaultBaseUrl(LlmProvider::Ollama));
    EXPECT_TRUE(QUrl(*ollama.baseUrl).host() == QStringLiteral("127.0.0.1") ||
                QUrl(*ollama.baseUrl).host() == QStringLiteral("localhost"));
    EXPECT_EQ(QUrl(*ollama.baseUrl).port(), 11434);
    EXPECT_TRUE(ollama.streamEnabled);
    // Ollama passes without an apiKey, while openai below is refused for lacking one.
    EXPECT_NO_THROW(ollama.validate());
    const auto ollamaClient = buildLlmChatClient(ollama);
    // The JSON held neither a limit nor a timeout. The provider decides them: 4096 tokens and an
    // hour here, 32000 tokens and half an hour for DeepSeek.
    EXPECT_EQ(ollamaClient->settings().maxTokens, 4096);
    EXPECT_EQ(ollamaClient->settings().timeout, std::chrono::seconds(3600));
    EXPECT_TRUE(ollamaClient->settings().logRequests);
    EXPECT_FALSE(ollamaClient->settings().reasoning);

    const ProviderConfig deepseek = read(R"({"provider": "deepseek", "apiKey": "k"})");
    // Streaming is off by default for DeepSeek but on for Ollama and openai.
    EXPECT_FALSE(deepseek.streamEnabled);
    EXPECT_TRUE(read(R"({"provider": "deepseek", "apiKey": "k", "stream": true})").streamEnabled);
    // When both keys are present, "streamEnabled" wins over "stream". On the next line a null
    // counts as absent, so the default applies.
    EXPECT_FALSE(read(R"({"provider": "openai", "streamEnabled": false, "stream": true})").streamEnabled);
    EXPECT_TRUE(read(R"({"provider": "openai", "streamEnabled": null})").streamEnabled);
    const auto deepseekClient = buildLlmChatClient(deepseek);
    EXPECT_EQ(deepseekClient->settings().maxTokens, 32000);
    EXPECT_EQ(deepseekClient->settings().timeout, std::chrono::seconds(1800));

    // An unrecognised provider name does not fail on reading but becomes OpenAi, which is why the
    // error below speaks of openai.
    const ProviderConfig mistral = read(R"({"provider": "mistral"})");
    EXPECT_EQ(mistral.provider, LlmProvider::OpenAi);
    try {
        mistral.validate();
        // Reached only if validate did not throw; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE();
    } catch (const std::invalid_argument &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("openai 需要 apiKey"));
    }
    try {
        // The key is supplied so that the empty model is what validation trips over.
        read(R"({"model": "", "apiKey": "k"})").validate();
        ADD_FAILURE();
    } catch (const std::invalid_argument &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("model 不能为空"));
    }
    EXPECT_THROW(read(R"({"model": 5})"), std::invalid_argument);
    // A fractional token count is refused, not cut to 1.
    EXPECT_THROW(read(R"({"options": {"maxTokens": 1.5}})"), std::invalid_argument);
}

TEST(ProviderConfigRead, MapFormTimeOutsOptionsAndEfforts) {
    const ProviderConfig timed = read(R"({"timeoutSeconds": 90, "apiKey": "k"})");
    EXPECT_EQ(*timed.requestTimeout, std::chrono::seconds(90));
    // The 90 seconds are written back as 90000 under the millisecond key. Unset baseUrl and
    // organization appear as null, while unset compression and retry are left out.
    EXPECT_EQ(dump(timed.toMap()),
              QStringLiteral(R"({"provider":"openai","model":"gpt-4o","apiKey":"k","baseUrl":null,"options":{"temperature":0.7},"organization":null,"streamEnabled":true,"requestTimeoutMs":90000})"));
    // The millisecond key takes precedence over the seconds, and its fraction is dropped: 1500.9
    // gives 1500, not 1501.
    EXPECT_EQ(*read(R"({"requestTimeoutMs": 1500.9, "timeoutSeconds": 3})").requestTimeout, std::chrono::milliseconds(1500));

    const ProviderConfig full = read(R"({"provider": "anthropic", "model": "m", "apiKey": "k",
        "options": {"temperature": 1, "maxTokens": 100, "topP": 0.5, "reasoningEffort": "HIGH", "stop": ["a"]},
        "compression": {"maxContextTokens": 1000}, "retry": {"maxRetries": 1}, "organization": "o"})");
    // The integer temperature 1 is written as 1.0, and the effort keeps its spelling "HIGH"; it is
    // lowercased only on the way to the client.
    EXPECT_EQ(dump(full.toMap()["options"]),
              QStringLiteral(R"({"temperature":1.0,"maxTokens":100,"reasoningEffort":"HIGH","topP":0.5,"stop":["a"]})"));
    EXPECT_TRUE(full.toMap().contains("compression"));
    EXPECT_EQ(full.toMap()["retry"]["maxRetries"], 1);
    const auto client = buildLlmChatClient(full);
    EXPECT_EQ(client->settings().reasoningEffort, QStringLiteral("high"));
    EXPECT_EQ(client->settings().maxTokens, 100);
    EXPECT_EQ(client->settings().topP, 0.5);
    EXPECT_EQ(client->settings().stop, QStringList{"a"});
    EXPECT_EQ(client->settings().temperature, 1.0);

    // Works on a copy, so that full is unchanged for the round trip below. An effort of "max" is
    // not passed on: the client's setting stays empty.
    ProviderConfig max = full;
    max.options.reasoningEffort = QStringLiteral("max");
    EXPECT_FALSE(buildLlmChatClient(max)->settings().reasoningEffort);
    EXPECT_EQ(ProviderConfig::fromMap(full.toMap()).toMap(), full.toMap());
}

TEST(ProviderConfigRead, TheKeyShowsInNoTextOrLogLine) {
    const QString key = QStringLiteral("sk-distinctive-9f3c1e");
    // The capture starts before the configuration is read, so lines logged by reading, printing
    // and building are covered. The unusual key cannot match other log text by chance.
    test::LogCapture log;
    ProviderConfig config = ProviderConfig::fromMap(Json{{"provider", "openai"}, {"apiKey", key}, {"model", "gpt"}});
    EXPECT_EQ(config.toString(), QStringLiteral("ProviderConfig(provider: LLMProvider.openai, model: gpt)"));
    buildLlmChatClient(config);
    EXPECT_FALSE(log.contains(key));
}

TEST(ContextCompressionSettings, ReadWriteAndTarget) {
    const auto config = ContextCompressionConfig::fromMap(Json::parse(R"({"maxContextTokens": 128000})"));
    // The reserve defaults to 4096, and 128000 - 4096 = 123904.
    EXPECT_EQ(config.maxContextTokens - config.reservedOutputTokens, 123904);
    // The ratio applies to the full context and not to what is left after the reserve: 128000 *
    // 0.7 = 89600.
    EXPECT_EQ(config.targetThreshold(), 89600);
    EXPECT_EQ(dump(config.toMap()),
              QStringLiteral(R"({"maxContextTokens":128000,"reservedOutputTokens":4096,"recentTurnsKeep":3,"toolResultMaxChars":200,"summaryMaxTokens":500,"cooldownMessageCount":10,"compressionTargetRatio":0.7})"));
    EXPECT_EQ(config.toString(), QStringLiteral("ContextCompressionConfig(maxContextTokens: 128000, reservedOutputTokens: "
                                                "4096, recentTurnsKeep: 3, toolResultMaxChars: 200)"));
    // 5 * 0.5 = 2.5 is rounded up to 3, where cutting the fraction would give 2.
    EXPECT_EQ(ContextCompressionConfig::fromMap(Json::parse(R"({"maxContextTokens": 5, "compressionTargetRatio": 0.5})"))
                  .targetThreshold(),
              3);
    EXPECT_THROW(ContextCompressionConfig::fromMap(Json::parse(R"({"recentTurnsKeep": 1.5})")), std::invalid_argument);
}
