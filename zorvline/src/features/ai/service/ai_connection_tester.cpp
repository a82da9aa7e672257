/*
 * Tests a model configuration by sending "hello" to its server and judging the reply. A saved
 * configuration is validated when a service is given, turned into a provider configuration and
 * passed to the shared test. That test refuses a missing key or address before any request, builds
 * a one-off client, awaits the chat and turns the reply or the caught exception into a result.
 * Nothing is kept between tests.
 */
#include "features/ai/service/ai_connection_tester.h"
#include "features/ai/service/ai_platform_registry.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "zorvline_shared/error_report.h"
#include "zorvpilot/llm/llm_chat_client.h"

#include <chrono>

namespace zorv {

namespace {
// Ollama gets neither key, temperature nor token limit here. The other providers get all three.
std::unique_ptr<pilot::LlmChatClient> aiTesterBuildClient(const AIProviderConfig &config, const QString &model) {
    pilot::LlmClientBuilder b;
    const QString key = config.apiKey.value_or(QString());
    const QString baseUrl = config.baseUrl.value_or(QString());
    switch (config.providerType) {
    case AIProviderType::openai:
    case AIProviderType::anthropic:
        b.provider(config.providerType == AIProviderType::openai ? pilot::LlmProvider::OpenAi
                                                                 : pilot::LlmProvider::Anthropic);
        b.apiKey(key).model(model).temperature(0.7).maxTokens(1024);
        // The address is set only when there is one, so an empty text does not replace the
        // builder's own default.
        if (!baseUrl.isEmpty())
            b.baseUrl(baseUrl);
        break;
    case AIProviderType::deepseek: {
        QString url = baseUrl;
        // The fallback address comes from the preset with the id "deepseek", so changing that id
        // in the registry would leave the address empty here.
        if (url.isEmpty())
            for (const auto &p : AIPlatformRegistry::allPresets())
                if (p.id == QStringLiteral("deepseek"))
                    url = p.baseUrl.value_or(QString());
        b.provider(pilot::LlmProvider::DeepSeek).apiKey(key).model(model).baseUrl(url).temperature(0.7).maxTokens(1024);
        break;
    }
    case AIProviderType::ollama:
        b.provider(pilot::LlmProvider::Ollama)
            .model(model)
            .baseUrl(baseUrl.isEmpty() ? QStringLiteral("http://localhost:11434") : baseUrl);
        break;
    }
    // The configuration's time-out: a server that takes the connection and never answers ends
    // the test with its failure (the client's own default waits ten minutes).
    if (config.timeout > 0)
        b.timeout(std::chrono::seconds(config.timeout));
    return b.build();
}
} // namespace

QString AIConnectionTestResult::toString() const {
    return QStringLiteral("AIConnectionTestResult(success: ") + (success ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(", message: ") + message + u')';
}

QCoro::Task<AIConnectionTestResult> AIConnectionTester::testFromConfigInfo(AIConfigInfo info,
                                                                           AIConfigServiceImpl *configService,
                                                                           pilot::LlmCancelToken cancel) {
    // Without a service this check is skipped, and only the key and address checks of
    // testFromProviderConfig remain.
    if (configService && !configService->validateConfig(info))
        co_return AIConnectionTestResult{false, QStringLiteral("配置验证失败，请检查必填项")};
    auto pending31 = testFromProviderConfig(info.toProviderConfig(), cancel);
    AIConnectionTestResult result = co_await std::move(pending31);
    co_return result;
}

QCoro::Task<AIConnectionTestResult> AIConnectionTester::testFromProviderConfig(AIProviderConfig config,
                                                                               pilot::LlmCancelToken cancel) {
    // An empty model name means the provider type's default model, not an error.
    const QString model = config.model.isEmpty() ? aiDefaultModel(config.providerType) : config.model;
    // Ollama is identified by its address and needs no key. For the other types the key is
    // required, while the address may be missing.
    if (config.providerType == AIProviderType::ollama) {
        if (!config.baseUrl || config.baseUrl->isEmpty())
            co_return AIConnectionTestResult{false, QStringLiteral("Ollama服务地址未设置")};
    } else if (!config.apiKey || config.apiKey->isEmpty()) {
        co_return AIConnectionTestResult{false, QStringLiteral("API密钥未设置")};
    }
    std::exception_ptr failure;
    try {
        std::shared_ptr<pilot::LlmChatClient> client = aiTesterBuildClient(config, model);
        QList<pilot::LlmMessage> messages{pilot::LlmMessage::user(QStringLiteral("hello"))};
        auto pending32 = client->chat(messages, std::nullopt, cancel);
        pilot::LlmChatResponse reply = co_await std::move(pending32);
        // A reply that arrives without text still counts as a failed test.
        if (reply.text && !reply.text->isEmpty())
            co_return AIConnectionTestResult{true, QStringLiteral("连接成功，模型响应正常")};
        co_return AIConnectionTestResult{false, QStringLiteral("API返回空响应")};
    } catch (...) {
        failure = std::current_exception();
    }
    // A server may quote the key it was sent in its error; the result never carries it.
    QString reason = describeException(failure).text;
    // The key must not be empty here: replacing an empty text would put the asterisks between the
    // characters of the message. An Ollama configuration can reach this line without a key.
    if (config.apiKey && !config.apiKey->isEmpty())
        reason.replace(*config.apiKey, QStringLiteral("******"));
    co_return AIConnectionTestResult{false, QStringLiteral("连接测试失败: ") + reason};
}

} // namespace zorv
