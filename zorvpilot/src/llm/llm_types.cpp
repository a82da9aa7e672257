/*
 * Builds the values that the LLM clients exchange: messages, tool descriptions and stream events,
 * along with the names of providers and roles. The factories set the fields that belong together,
 * such as role and kind of a message or type and payload of an event, so that callers need not
 * match them by hand. Nothing here shares state, and a message is extended by copying it.
 */
#include "zorvpilot/llm/llm_types.h"

#include <stdexcept>

namespace zorv::pilot {

QString llmProviderName(LlmProvider provider) {
    switch (provider) {
    case LlmProvider::OpenAi: return QStringLiteral("openai");
    case LlmProvider::Anthropic: return QStringLiteral("anthropic");
    case LlmProvider::Google: return QStringLiteral("google");
    case LlmProvider::Ollama: return QStringLiteral("ollama");
    case LlmProvider::DeepSeek: return QStringLiteral("deepseek");
    }
    return {};
}

std::optional<LlmProvider> llmProviderFromName(const QString &name) {
    // The match is exact, so "OpenAI" finds nothing while "openai" does. A new provider has to be
    // added to this list too, or its name could be written but not read back.
    for (const auto provider : {LlmProvider::OpenAi, LlmProvider::Anthropic, LlmProvider::Google, LlmProvider::Ollama,
                                LlmProvider::DeepSeek})
        if (llmProviderName(provider) == name)
            return provider;
    return std::nullopt;
}

QString llmRoleName(LlmRole role) {
    switch (role) {
    case LlmRole::System: return QStringLiteral("system");
    case LlmRole::User: return QStringLiteral("user");
    case LlmRole::Assistant: return QStringLiteral("assistant");
    }
    return {};
}

// Completes a copy of the schema and leaves the caller's as it is. A null schema becomes {"type":
// "object", "properties": {}}, while {"type": "string"} stays unchanged. An array or a bare value
// throws.
LlmTool LlmTool::fromJsonSchema(const QString &name, const QString &description, const Json &schema) {
    if (!schema.is_null() && !schema.is_object())
        throw std::invalid_argument("the parameter schema of tool " + name.toStdString() + " is not a JSON object");
    LlmTool tool{name, description, schema.is_object() ? schema : Json::object()};
    Json &parameters = tool.parameters;
    // contains() is asked first because operator[] on a JSON object that may be changed would
    // insert a null member for a missing key.
    const bool hasType = parameters.contains("type") && parameters["type"].is_string() &&
                         !QString::fromStdString(parameters["type"].get<std::string>()).trimmed().isEmpty();
    if (!hasType)
        parameters["type"] = "object";
    if (parameters["type"] == "object" && !parameters.contains("properties"))
        parameters["properties"] = Json::object();
    return tool;
}

LlmMessage LlmMessage::system(QString content) { return {LlmRole::System, LlmMessageKind::Text, std::move(content), {}, Json::object()}; }
LlmMessage LlmMessage::user(QString content) { return {LlmRole::User, LlmMessageKind::Text, std::move(content), {}, Json::object()}; }
LlmMessage LlmMessage::assistant(QString content) {
    return {LlmRole::Assistant, LlmMessageKind::Text, std::move(content), {}, Json::object()};
}
LlmMessage LlmMessage::toolUse(QList<LlmToolCall> calls, QString content) {
    return {LlmRole::Assistant, LlmMessageKind::ToolUse, std::move(content), std::move(calls), Json::object()};
}
// Results go back under the user role, so the kind is what tells them from text that the user
// wrote.
LlmMessage LlmMessage::toolResult(QList<LlmToolCall> results, QString content) {
    return {LlmRole::User, LlmMessageKind::ToolResult, std::move(content), std::move(results), Json::object()};
}

LlmMessage LlmMessage::withExtension(const QString &key, Json value) const {
    LlmMessage copy = *this;
    // Extensions that are not an object are replaced by an empty one, since a member can't be set
    // on them. An existing value under the same key is overwritten.
    if (!copy.extensions.is_object())
        copy.extensions = Json::object();
    copy.extensions[key.toStdString()] = std::move(value);
    return copy;
}

// A missing key and extensions that are not an object both give a null value, which looks the same
// as a stored null.
Json LlmMessage::extension(const QString &key) const {
    if (!extensions.is_object())
        return nullptr;
    const auto it = extensions.find(key.toStdString());
    return it == extensions.end() ? Json() : *it;
}

QString LlmUsage::toString() const {
    // A count that is not known prints as "null", which keeps it apart from a real 0.
    auto count = [](const std::optional<qint64> &n) { return n ? QString::number(*n) : QStringLiteral("null"); };
    return QStringLiteral("LlmUsage(prompt: %1, completion: %2, total: %3, reasoning: %4)")
        .arg(count(promptTokens), count(completionTokens), count(totalTokens), count(reasoningTokens));
}

LlmStreamEvent LlmStreamEvent::textPiece(QString text) {
    LlmStreamEvent e;
    e.type = Type::Text;
    e.text = std::move(text);
    return e;
}

LlmStreamEvent LlmStreamEvent::thinkingPiece(QString text) {
    LlmStreamEvent e;
    e.type = Type::Thinking;
    e.text = std::move(text);
    return e;
}

LlmStreamEvent LlmStreamEvent::toolCallPiece(LlmToolCall call) {
    LlmStreamEvent e;
    e.type = Type::ToolCall;
    e.toolCall = std::move(call);
    return e;
}

LlmStreamEvent LlmStreamEvent::completion(LlmChatResponse response) {
    LlmStreamEvent e;
    e.type = Type::Completion;
    e.response = std::move(response);
    return e;
}

LlmStreamEvent LlmStreamEvent::failure(LlmError error) {
    LlmStreamEvent e;
    e.type = Type::Error;
    e.error = std::move(error);
    return e;
}

} // namespace zorv::pilot
