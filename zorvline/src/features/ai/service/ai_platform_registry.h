#pragma once
// The catalogue of AI platforms the configuration dialogs offer, and the recognition of
// the platform of a saved configuration by its API address.
#include "features/ai/service/entity/ai_provider_config.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorv {

struct AIPlatformPreset {
    QString id;
    QString name;
    QString description;
    AIProviderType providerType = AIProviderType::openai;
    std::optional<QString> baseUrl;
    QString defaultModel;
    QStringList models;
    bool requiresApiKey = true;
    QString apiKeyHint;
    unsigned int color = 0; // ARGB
    QString icon;
    bool isRecommended = false;
    bool isCustom = false;
    std::optional<QString> topUpUrl;

    // "<name> · <defaultModel>".
    QString autoName() const { return name + QStringLiteral(" · ") + defaultModel; }
    bool operator==(const AIPlatformPreset &other) const { return id == other.id; }
};

class AIPlatformRegistry {
public:
    static const QList<AIPlatformPreset> &allPresets();
    static QList<AIPlatformPreset> getRecommended();
    static QList<AIPlatformPreset> getMore();
    static const AIPlatformPreset &custom();
    static std::optional<AIPlatformPreset> matchPreset(const AIConfigInfo &info);
    static AIPlatformPreset matchPresetOrCustom(const AIConfigInfo &info);
    static QString normalizeUrl(const QString &url);
};

} // namespace zorv
