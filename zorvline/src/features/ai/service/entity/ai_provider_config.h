#pragma once
// A model configuration ready for a provider, and as the screens see it.
#include "features/ai/service/entity/ai_types.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace zorv {

struct AIProviderConfig {
    AIProviderType providerType = AIProviderType::openai;
    std::optional<QString> apiKey; // absent rather than empty
    std::optional<QString> baseUrl;
    QString model;
    double temperature = 0.7;
    std::optional<int> maxTokens;
    int timeout = 30; // seconds
    std::optional<QString> reasoningEffort;

    // Carries the key: never log it.
    Json toMap() const;
    bool operator==(const AIProviderConfig &) const = default;
    std::size_t hashCode() const;
};

// The model a configuration without one uses.
QString aiDefaultModel(AIProviderType type);

struct AIConfigInfo {
    QString uuid;
    QString name;
    AIProviderType providerType = AIProviderType::openai;
    std::optional<QString> apiKey;
    std::optional<QString> baseUrl;
    std::optional<QString> model;
    std::optional<int> maxTokens;
    std::optional<QString> reasoningEffort;
    bool isSelected = false;
    // When the stored configuration last changed (ms since the epoch); none before it is stored
    // and for a pulled one that came without a time.
    std::optional<qint64> updatedAt;

    AIProviderConfig toProviderConfig() const;
};

} // namespace zorv
