#pragma once
// The LLM chat client shared by the agents and the assistant. One client speaks one
// provider's wire form: the OpenAI chat completions (openai, deepseek), the Anthropic
// Messages API, Ollama's "/api/chat" and Google's generateContent. It retries nothing:
// callers own their retry policies.
//
//   auto client = LlmClientBuilder().provider(LlmProvider::OpenAi).model("gpt-4o").apiKey(key).build();
//   auto stream = client->chatStream({LlmMessage::user("hello")});
//   QCORO_FOREACH(const LlmStreamEvent &event, stream) { ... }
#include "zorvpilot/llm/llm_cancel_token.h"
#include "zorvpilot/llm/llm_types.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace zorv::pilot {

struct LlmClientSettings {
    LlmProvider provider = LlmProvider::OpenAi;
    QString model;
    QString apiKey;  // empty: none is sent
    QString baseUrl; // empty: the provider's public endpoint (Ollama: http on the loopback host, port 11434)
    std::optional<double> temperature;
    std::optional<int> maxTokens; // the Anthropic form needs one: 4096 when none is set
    bool reasoning = false;       // ask for the model's reasoning where the form has a switch for it
    std::optional<QString> reasoningEffort; // "minimal", "low", "medium", "high", "xhigh"
    std::optional<double> topP;
    QStringList stop;
    bool logRequests = false; // request lines on the console, secrets masked
    // The longest wait for the connection, for the request to go out, and between two
    // pieces of the reply.
    std::chrono::milliseconds timeout = std::chrono::minutes(10);
};

class LlmChatClient;

class LlmClientBuilder {
public:
    LlmClientBuilder &provider(LlmProvider value);
    LlmClientBuilder &model(QString value);
    LlmClientBuilder &apiKey(QString value);
    LlmClientBuilder &baseUrl(QString value);
    LlmClientBuilder &temperature(double value);
    LlmClientBuilder &maxTokens(int value);
    LlmClientBuilder &reasoning(bool on);
    LlmClientBuilder &reasoningEffort(QString value);
    LlmClientBuilder &topP(double value);
    LlmClientBuilder &stop(QStringList sequences);
    LlmClientBuilder &logRequests(bool on);
    LlmClientBuilder &timeout(std::chrono::milliseconds value);

    const LlmClientSettings &settings() const { return _settings; }
    // Throws std::invalid_argument for a base URL that is not an http or https URL or a
    // time-out that is not positive.
    std::unique_ptr<LlmChatClient> build() const;

private:
    LlmClientSettings _settings;
};

class LlmChatClient {
public:
    explicit LlmChatClient(LlmClientSettings settings);
    ~LlmChatClient();
    LlmChatClient(const LlmChatClient &) = delete;
    LlmChatClient &operator=(const LlmChatClient &) = delete;

    const LlmClientSettings &settings() const;
    static QString defaultBaseUrl(LlmProvider provider);

    // A streamed reply, read as it arrives: text, thinking and tool-call pieces, then one
    // completion event, or an error event at the point of failure (nothing follows either).
    // A stream whose body ends without the form's end marker ends without a completion.
    // Destroying the generator early aborts the request. The generator may outlive the client.
    QCoro::AsyncGenerator<LlmStreamEvent> chatStream(QList<LlmMessage> messages,
                                                     std::optional<QList<LlmTool>> tools = std::nullopt,
                                                     LlmCancelToken cancel = {});
    // A whole reply. Throws LlmError.
    QCoro::Task<LlmChatResponse> chat(QList<LlmMessage> messages, std::optional<QList<LlmTool>> tools = std::nullopt,
                                      LlmCancelToken cancel = {});

    struct Impl;

private:
    std::shared_ptr<Impl> _impl;
};

} // namespace zorv::pilot
