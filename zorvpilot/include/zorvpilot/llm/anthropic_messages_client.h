#pragma once
// A client of the Anthropic Messages API ("anthropic-version: 2023-06-01") for the
// assistant's Anthropic provider: typed content blocks in and out, one whole reply per
// request, and its own retries of transient failures (connection problems and time-outs,
// 408, 409, 429 and 5xx), waiting with exponential back-off and jitter.
#include "zorvpilot/llm/llm_cancel_token.h"
#include "zorvpilot/llm/llm_types.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorv::pilot {

struct AnthropicRetryPolicy {
    int maxRetries = 3;
    std::chrono::milliseconds initialDelay{1000};
    std::chrono::milliseconds maxDelay{60000};
    double jitter = 0.1;

    // The wait before retry number `retry` (0 for the first): initialDelay × 2^retry, at most
    // maxDelay, shortened by up to `jitter` of itself; `random` lies in [0, 1).
    std::chrono::milliseconds delayFor(int retry, double random) const;
};

// Waiting and chance for retries; tests put in their own.
class LlmRetryClock {
public:
    virtual ~LlmRetryClock() = default;
    virtual QCoro::Task<> sleep(std::chrono::milliseconds delay);
    virtual double random(); // in [0, 1)
};

struct AnthropicClientSettings {
    QString baseUrl; // empty: the public endpoint
    std::function<QString()> apiKeyProvider; // asked for the key before each request
    std::vector<std::pair<QByteArray, QByteArray>> extraHeaders;
    std::vector<std::pair<QString, QString>> extraQuery;
    AnthropicRetryPolicy retry;
    // 800 (INFO) and below logs each request and response; 900 (WARNING) logs retries only.
    int logLevel = 800;
    // Values of these headers (and of any whose name contains one of them) are never logged.
    QStringList redactedHeaders{QStringLiteral("x-api-key"), QStringLiteral("authorization"),
                                QStringLiteral("token"), QStringLiteral("password"), QStringLiteral("secret")};
    QString apiVersion = QStringLiteral("2023-06-01");
    std::chrono::milliseconds timeout = std::chrono::minutes(10);
};

struct AnthropicContentBlock {
    enum class Type { Text, ToolUse, ToolResult, Thinking, Other };
    Type type = Type::Text;
    QString text;                // Text, Thinking
    QString id;                  // ToolUse
    QString name;                // ToolUse
    Json input = Json::object(); // ToolUse
    QString toolUseId;           // ToolResult
    QStringList contents;        // ToolResult: its text contents
    QString otherType;           // Other: the block's own type

    static AnthropicContentBlock textBlock(QString text);
    static AnthropicContentBlock toolUse(QString id, QString name, Json input);
    static AnthropicContentBlock toolResult(QString toolUseId, QStringList contents);
};

struct AnthropicInputMessage {
    enum class Role { User, Assistant };
    Role role = Role::User;
    std::optional<QString> text;         // a plain text turn ...
    QList<AnthropicContentBlock> blocks; // ... or a turn of blocks

    static AnthropicInputMessage user(QString text);
    static AnthropicInputMessage assistant(QString text);
    static AnthropicInputMessage userBlocks(QList<AnthropicContentBlock> blocks);
    static AnthropicInputMessage assistantBlocks(QList<AnthropicContentBlock> blocks);
};

struct AnthropicTool {
    QString name;
    QString description;
    Json inputSchema = Json::object(); // the whole JSON schema, every key kept
};

struct AnthropicMessageRequest {
    QString model;
    QList<AnthropicInputMessage> messages;
    int maxTokens = 1024;
    std::optional<QString> system;
    std::optional<double> temperature;
    std::optional<QList<AnthropicTool>> tools;
};

enum class AnthropicStopReason { EndTurn, ToolUse, Other };

struct AnthropicMessage {
    QString id;
    QString model;
    QList<AnthropicContentBlock> content;
    AnthropicStopReason stopReason = AnthropicStopReason::Other;
    QString stopReasonText; // as sent, e.g. "max_tokens"
    std::optional<LlmUsage> usage;

    // The texts of the text blocks, joined without separator.
    QString text() const;
};

class AnthropicMessagesClient {
public:
    explicit AnthropicMessagesClient(AnthropicClientSettings settings, std::shared_ptr<LlmRetryClock> clock = {});
    ~AnthropicMessagesClient();
    AnthropicMessagesClient(const AnthropicMessagesClient &) = delete;
    AnthropicMessagesClient &operator=(const AnthropicMessagesClient &) = delete;

    static QString defaultBaseUrl();
    const AnthropicClientSettings &settings() const;

    // Throws LlmError: the last failure once the retries are used up, or the first one that
    // is not worth another attempt.
    QCoro::Task<AnthropicMessage> createMessage(AnthropicMessageRequest request, LlmCancelToken cancel = {});

    struct Impl;

private:
    std::shared_ptr<Impl> _impl;
};

} // namespace zorv::pilot
