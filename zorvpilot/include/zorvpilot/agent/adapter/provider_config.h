#pragma once
// The LLM provider of an agent as it travels in a map: service, model, credentials,
// endpoint, model options and the agent-side settings of compression, retries, streaming
// and the request time-out. The API key never shows in a text form or log line.
#include "zorvline_shared/json_fwd.h"
#include "zorvpilot/agent/adapter/context_compression_config.h"
#include "zorvpilot/agent/adapter/retry_util.h"
#include "zorvpilot/llm/llm_types.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace zorv::pilot {

class LlmChatClient;

// "LLMProvider.openai", ...
QString llmProviderText(LlmProvider provider);

struct LLMOptions {
    double temperature = 0.7;
    std::optional<int> maxTokens;
    std::optional<double> topP;
    std::optional<QString> reasoningEffort;
    std::optional<QStringList> stop;

    // Throws std::invalid_argument for a value of the wrong kind.
    static LLMOptions fromMap(const Json &map);
    Json toMap() const;
};

struct ProviderConfig {
    LlmProvider provider = LlmProvider::OpenAi;
    QString model = QStringLiteral("gpt-4o");
    std::optional<QString> apiKey;
    std::optional<QString> baseUrl;
    LLMOptions options;
    std::optional<QString> organization;
    std::optional<ContextCompressionConfig> compression;
    std::optional<RetryConfig> retry;
    bool streamEnabled = true;
    std::optional<std::chrono::milliseconds> requestTimeout;

    // Throws std::invalid_argument for a value of the wrong kind.
    static ProviderConfig fromMap(const Json &map);
    Json toMap() const;
    // Throws std::invalid_argument: "model 不能为空", "<provider> 需要 apiKey".
    void validate() const;
    // "ProviderConfig(provider: LLMProvider.openai, model: gpt-4o)".
    QString toString() const;
    // The retry policy of the calls: the configured one or the default.
    RetryConfig retryOrDefault() const { return retry.value_or(RetryConfig{}); }
};

// The chat client for a configuration, with the agents' defaults for the output tokens
// and the time-out; request logging on (keys masked), reasoning off.
std::unique_ptr<LlmChatClient> buildLlmChatClient(const ProviderConfig &config);

} // namespace zorv::pilot
