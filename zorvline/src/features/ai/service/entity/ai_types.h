#pragma once
// The records of the assistant's providers: provider types, stream chunks and the
// function calls a model makes.
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/json.h"

#include <QString>

#include <optional>

namespace zorv {

enum class AIProviderType { openai, anthropic, ollama, deepseek };

QString aiProviderTypeName(AIProviderType type);          // "openai"
QString aiProviderTypeText(AIProviderType type);          // "AIProviderType.openai"
// "claude" is anthropic; else the value of exactly that name; else openai.
AIProviderType aiProviderTypeFromAgentName(const QString &name);

// A result map as text: {id: a1, ok: true}; texts bare, lists in [], null for none.
QString aiMapText(const Json &value);

struct FunctionCall {
    QString name;
    QString arguments; // JSON text of an object
    std::optional<Json> result;
    bool isError = false;
    std::optional<QString> errorMessage;

    QString toString() const;
};

struct FunctionCallDefinition {
    QString name;
    QString description;
    Json parameters = Json::object();

    Json toJson() const;
};

struct StreamChatResponse {
    QString content;
    bool isDone = false;
    std::optional<FunctionCall> functionCall;
    std::optional<QString> error;

    static StreamChatResponse text(QString content) { return {std::move(content), false, std::nullopt, std::nullopt}; }
    static StreamChatResponse function(FunctionCall call) { return {QString(), false, std::move(call), std::nullopt}; }
    static StreamChatResponse done() { return {QString(), true, std::nullopt, std::nullopt}; }
    static StreamChatResponse failure(QString error) { return {QString(), true, std::nullopt, std::move(error)}; }
};

} // namespace zorv
