/*
 * Turns a stored configuration into the one a provider uses, filling in a default model, and gives
 * that one a map form and a hash.
 */
#include "features/ai/service/entity/ai_provider_config.h"

#include <QHash>

namespace zorv {

Json AIProviderConfig::toMap() const {
    Json j = Json::object();
    j["type"] = aiProviderTypeName(providerType);
    j["apiKey"] = apiKey ? Json(*apiKey) : Json();
    j["baseUrl"] = baseUrl ? Json(*baseUrl) : Json();
    j["model"] = model;
    j["temperature"] = temperature;
    j["maxTokens"] = maxTokens ? Json(*maxTokens) : Json();
    j["timeout"] = timeout;
    // Unlike the other optional values, which are written as null, this key is left out when
    // absent.
    if (reasoningEffort)
        j["reasoningEffort"] = *reasoningEffort;
    return j;
}

std::size_t AIProviderConfig::hashCode() const {
    // Each optional adds its has_value flag beside its fallback, so an absent maxTokens and a
    // stored -1 feed different input to the hash, in line with operator==.
    return qHashMulti(0, int(providerType), apiKey.value_or(QString()), apiKey.has_value(), baseUrl.value_or(QString()),
                      baseUrl.has_value(), model, temperature, maxTokens.value_or(-1), maxTokens.has_value(), timeout,
                      reasoningEffort.value_or(QString()), reasoningEffort.has_value());
}

QString aiDefaultModel(AIProviderType type) {
    switch (type) {
    case AIProviderType::openai: return QStringLiteral("gpt-4o-mini");
    case AIProviderType::anthropic: return QStringLiteral("claude-3-5-sonnet-20241022");
    case AIProviderType::ollama: return QStringLiteral("llama3");
    case AIProviderType::deepseek: return QStringLiteral("deepseek-chat");
    }
    return QStringLiteral("gpt-4o-mini");
}

AIProviderConfig AIConfigInfo::toProviderConfig() const {
    AIProviderConfig c;
    c.providerType = providerType;
    c.apiKey = apiKey;
    c.baseUrl = baseUrl;
    // An empty model counts as none: an ollama configuration without one gets "llama3".
    // Temperature and timeout are not set here and keep their defaults of 0.7 and 30 seconds.
    c.model = model && !model->isEmpty() ? *model : aiDefaultModel(providerType);
    c.maxTokens = maxTokens;
    c.reasoningEffort = reasoningEffort;
    return c;
}

} // namespace zorv
