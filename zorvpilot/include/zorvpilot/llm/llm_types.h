#pragma once
// The values of the LLM client: request messages, tools, tool calls, usage, the reply and
// the events of a streamed reply. They are the same for every provider; the client turns
// them into each provider's wire form.
#include "zorvpilot/llm/llm_error.h"
#include "zorvline_shared/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorv::pilot {

// The provider kinds. openai and deepseek speak the OpenAI chat-completions form.
enum class LlmProvider { OpenAi, Anthropic, Google, Ollama, DeepSeek };
// "openai", "anthropic", "google", "ollama", "deepseek".
QString llmProviderName(LlmProvider provider);
std::optional<LlmProvider> llmProviderFromName(const QString &name);

// A tool call of an assistant turn; in a tool-result message, `arguments` holds the result text.
struct LlmToolCall {
    QString id;
    QString type = QStringLiteral("function");
    QString name;
    QString arguments; // JSON text

    bool operator==(const LlmToolCall &) const = default;
};

// A tool the model may call: name, description and the JSON schema of its argument object.
struct LlmTool {
    QString name;
    QString description;
    Json parameters = Json::object(); // {"type", "properties", "required", ...}

    // The schema is copied whole; an empty or missing "type" becomes "object", and an object
    // without "properties" gets an empty map. Throws std::invalid_argument for a schema that
    // is not a JSON object.
    static LlmTool fromJsonSchema(const QString &name, const QString &description, const Json &schema);
};

enum class LlmRole { System, User, Assistant };
enum class LlmMessageKind { Text, ToolUse, ToolResult };
QString llmRoleName(LlmRole role); // "system", "user", "assistant"

// One request message. Tool-use messages are the assistant's; tool-result messages are the
// user's and carry one call per result (id, name, result text in `arguments`).
struct LlmMessage {
    LlmRole role = LlmRole::User;
    LlmMessageKind kind = LlmMessageKind::Text;
    QString content;
    QList<LlmToolCall> toolCalls;
    // Per-provider extensions, by provider name. Read on assistant messages:
    //   "deepseek":  {"reasoning_content": text}          (OpenAI form, Ollama "thinking")
    //   "anthropic": {"contentBlocks": [{"type": "thinking", "thinking": text, ...}]}
    Json extensions = Json::object();

    static LlmMessage system(QString content);
    static LlmMessage user(QString content);
    static LlmMessage assistant(QString content);
    static LlmMessage toolUse(QList<LlmToolCall> calls, QString content = {});
    static LlmMessage toolResult(QList<LlmToolCall> results, QString content = {});

    // A copy with the extension `key` set to `value`.
    LlmMessage withExtension(const QString &key, Json value) const;
    // The extension `key`, or null.
    Json extension(const QString &key) const;
};

// Token counts of one call; each may be missing.
struct LlmUsage {
    std::optional<qint64> promptTokens;
    std::optional<qint64> completionTokens;
    std::optional<qint64> totalTokens;
    std::optional<qint64> reasoningTokens;

    // "LlmUsage(prompt: 12, completion: 5, total: 17, reasoning: null)"
    QString toString() const;
    bool operator==(const LlmUsage &) const = default;
};

struct LlmChatResponse {
    std::optional<QString> text;
    std::optional<QString> thinking;
    std::optional<QList<LlmToolCall>> toolCalls;
    std::optional<LlmUsage> usage;
};

// One event of a streamed reply. Text, thinking and tool-call pieces come in the order the
// provider sends them; a tool-call piece always carries its call's id, its name only when the
// provider sent it with this piece, and the piece of argument text. The stream ends after a
// completion event (the whole reply, tool calls gathered by id) or after an error event.
struct LlmStreamEvent {
    enum class Type { Text, Thinking, ToolCall, Completion, Error };
    Type type = Type::Text;
    QString text;             // Text, Thinking
    LlmToolCall toolCall;     // ToolCall
    LlmChatResponse response; // Completion
    std::optional<LlmError> error;

    static LlmStreamEvent textPiece(QString text);
    static LlmStreamEvent thinkingPiece(QString text);
    static LlmStreamEvent toolCallPiece(LlmToolCall call);
    static LlmStreamEvent completion(LlmChatResponse response);
    static LlmStreamEvent failure(LlmError error);
};

} // namespace zorv::pilot
