#pragma once
// The provider of the Anthropic Messages API: whole replies and a tool loop.
#include "features/ai/service/ai_provider/base_ai_provider.h"

#include <QSet>

#include <memory>

namespace zorv::pilot {
class AnthropicMessagesClient;
class LlmRetryClock;
struct AnthropicContentBlock;
struct AnthropicInputMessage;
struct AnthropicTool;
} // namespace zorv::pilot

namespace zorv {

class AnthropicProvider : public BaseAIProvider {
public:
    // Output tokens asked for when the configuration sets none (the default model's limit).
    static constexpr int kDefaultMaxTokens = 8192;

    // `retryClock`: the client's waits between its own retries (tests put in their own).
    explicit AnthropicProvider(std::shared_ptr<pilot::LlmRetryClock> retryClock = {});
    ~AnthropicProvider() override;

    // Throws without an API key (an empty one is accepted).
    QCoro::Task<> initialize(AIProviderConfig config) override;
    Stream streamChat(QList<FunctionCallDefinition> functions, QList<ChatMessage> messages,
                      QString systemPrompt) override;
    QCoro::Task<std::optional<QString>> simpleChat(QString prompt, QString systemPrompt) override;

    bool isInitialized() const { return _initialized; }
    pilot::AnthropicMessagesClient *client() const { return _client.get(); }

    static QList<pilot::AnthropicInputMessage> convertMessages(const QList<ChatMessage> &messages);
    static QList<pilot::AnthropicTool> convertTools(const QList<FunctionCallDefinition> &functions);
    // The object a text holds; an empty object otherwise.
    static Json decodeJson(const QString &text);

private:
    Stream _doToolUse(QList<pilot::AnthropicContentBlock> content, QList<pilot::AnthropicInputMessage> messages,
                      QString systemPrompt, std::shared_ptr<QSet<QString>> executed,
                      std::optional<QList<pilot::AnthropicTool>> tools, pilot::LlmCancelToken cancel);
    int maxTokens() const;

    AIProviderConfig _config;
    bool _initialized = false;
    std::shared_ptr<pilot::AnthropicMessagesClient> _client;
    std::shared_ptr<pilot::LlmRetryClock> _retryClock;
};

} // namespace zorv
