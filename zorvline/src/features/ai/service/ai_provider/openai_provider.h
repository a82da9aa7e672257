#pragma once
// The provider of OpenAI-compatible chat APIs (openai, deepseek): a tool loop of whole
// replies when functions are offered, the streamed reply otherwise.
#include "features/ai/service/ai_provider/base_ai_provider.h"

#include <QSet>

#include <memory>

namespace zorv::pilot {
class LlmChatClient;
struct LlmChatResponse;
struct LlmMessage;
struct LlmTool;
struct LlmStreamEvent;
} // namespace zorv::pilot

namespace zorv {

class RetryClock;

class OpenAIProvider : public BaseAIProvider {
public:
    OpenAIProvider();
    ~OpenAIProvider() override;

    QCoro::Task<> initialize(AIProviderConfig config) override;
    Stream streamChat(QList<FunctionCallDefinition> functions, QList<ChatMessage> messages,
                      QString systemPrompt) override;
    QCoro::Task<std::optional<QString>> simpleChat(QString prompt, QString systemPrompt) override;

    bool isInitialized() const { return _initialized; }
    const AIProviderConfig &config() const { return _config; }
    pilot::LlmChatClient *client() const { return _client.get(); }
    // Waits between retried attempts; tests put in their own.
    void setRetryClock(std::shared_ptr<RetryClock> clock) { _retryClock = std::move(clock); }

    static QList<pilot::LlmMessage> convertMessages(const QList<ChatMessage> &messages, const QString &systemPrompt);
    static QList<pilot::LlmTool> convertTools(const QList<FunctionCallDefinition> &functions);
    static Json convertProperties(const Json &properties);

private:
    // `executed` holds the ids of the functions started in this turn.
    Stream _doStreamChat(QList<ChatMessage> messages, QString systemPrompt, QList<FunctionCallDefinition> functions,
                         std::shared_ptr<QSet<QString>> executed, pilot::LlmCancelToken cancel);
    Stream _doToolUse(pilot::LlmChatResponse reply, QList<pilot::LlmMessage> messages,
                      std::shared_ptr<QSet<QString>> executed, QList<pilot::LlmTool> tools, pilot::LlmCancelToken cancel);
    static QList<StreamChatResponse> _handleStreamEvent(const pilot::LlmStreamEvent &event);

    AIProviderConfig _config;
    bool _initialized = false;
    std::shared_ptr<pilot::LlmChatClient> _client;
    std::shared_ptr<RetryClock> _retryClock;
};

} // namespace zorv
