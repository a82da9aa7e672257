/*
 * Gives the provider types and function calls their text and JSON forms. The central piece is a
 * recursive writer that turns any JSON value into readable text, which the function call's own
 * text also uses for its result.
 */
#include "features/ai/service/entity/ai_types.h"

#include <QStringList>

namespace zorv {

QString aiProviderTypeName(AIProviderType type) {
    switch (type) {
    case AIProviderType::openai: return QStringLiteral("openai");
    case AIProviderType::anthropic: return QStringLiteral("anthropic");
    case AIProviderType::ollama: return QStringLiteral("ollama");
    case AIProviderType::deepseek: return QStringLiteral("deepseek");
    }
    return QStringLiteral("openai");
}

QString aiProviderTypeText(AIProviderType type) { return QStringLiteral("AIProviderType.") + aiProviderTypeName(type); }

AIProviderType aiProviderTypeFromAgentName(const QString &name) {
    // Tested before the loop because the type's own name is "anthropic", so "claude" would
    // otherwise end as openai. The comparison is case-sensitive: "Claude" gives openai.
    if (name == QStringLiteral("claude"))
        return AIProviderType::anthropic;
    for (auto t : {AIProviderType::openai, AIProviderType::anthropic, AIProviderType::ollama, AIProviderType::deepseek})
        if (aiProviderTypeName(t) == name)
            return t;
    return AIProviderType::openai;
}

// Calls itself for list items and map values, so {"id": "a1", "n": [1, null]} becomes {id: a1, n:
// [1, null]}. Texts get neither quotes nor escapes, so the output cannot be parsed back reliably.
QString aiMapText(const Json &value) {
    if (value.is_null())
        return QStringLiteral("null");
    if (value.is_string())
        return value.get<QString>();
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.is_number_integer() || value.is_number_unsigned() || value.is_number_float())
        return QString::fromStdString(value.dump()); // shortest form; reals keep their point (1.0)
    QStringList parts;
    if (value.is_array()) {
        for (const auto &item : value)
            parts.append(aiMapText(item));
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            parts.append(QString::fromStdString(it.key()) + QStringLiteral(": ") + aiMapText(it.value()));
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    return QString::fromStdString(value.dump());
}

// An absent result and a JSON null both read "null" here, and errorMessage is not part of the
// text.
QString FunctionCall::toString() const {
    return QStringLiteral("FunctionCall(name: ") + name + QStringLiteral(", arguments: ") + arguments +
           QStringLiteral(", result: ") + (result ? aiMapText(*result) : QStringLiteral("null")) +
           QStringLiteral(", isError: ") + (isError ? QStringLiteral("true") : QStringLiteral("false")) + u')';
}

Json FunctionCallDefinition::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["description"] = description;
    j["parameters"] = parameters;
    return j;
}

} // namespace zorv
