#pragma once
// The AI provider configurations of a space database (ai_provider_config): the
// provider, API key, endpoint and model the assistant talks to, and which one is
// selected. In memory the API key is plain; the table holds it encrypted
// (SecretColumnCipher). The key is never logged and never part of toString.
#include "zorvline_local/ai_store_handle.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace zorv {

class SqliteDatabase;

struct AIProviderConfigInfo {
    std::optional<std::int64_t> id;
    QString uuid;
    QString name = QStringLiteral("未命名配置");
    QString providerType = QStringLiteral("openai");
    QString apiKey;
    std::optional<QString> baseUrl;
    std::optional<QString> model;
    std::optional<QString> extraConfig; // a JSON object's text
    std::int64_t isSelected = 0;
    std::int64_t createdOn = 0;
    std::int64_t modifiedOn = 0;
    std::optional<std::int64_t> deleted;

    // Throws RecordTypeError for a value of the wrong kind or a missing uuid.
    static AIProviderConfigInfo fromMap(const Json &map);
    Json toMap() const;
    // "AIProviderConfigInfo(uuid: …, name: …, providerType: …, model: …)"; never the key.
    QString toString() const;

    // extraConfig as a JSON object; none when absent, empty, no JSON or no object.
    std::optional<Json> extraConfigMap() const;
    // Compact JSON of a non-empty map; none for no map, an empty one or one that cannot be encoded.
    static std::optional<QString> encodeExtraConfig(const std::optional<Json> &map);
};

class AIProviderConfigDao {
public:
    static AIProviderConfigDao &getInstance(const std::shared_ptr<SqliteDatabase> &database);

    // Insert (replacing the row of the same uuid); the row id. Throws SecretColumnError
    // when the key cannot be stored encrypted: then nothing is written.
    QCoro::Task<std::int64_t> insert(AIProviderConfigInfo info);
    // Sets info.modifiedOn to now on the caller's object, then rewrites the row of its uuid.
    QCoro::Task<std::int64_t> update(AIProviderConfigInfo &info);
    // As update, with the row's own modifiedOn (a configuration taken over from another device).
    QCoro::Task<std::int64_t> updateKeepingTime(AIProviderConfigInfo info);
    // deleted = 1 and modifiedOn = now; isSelected stays.
    QCoro::Task<std::int64_t> deleteByUuid(QString uuid);
    QCoro::Task<std::optional<AIProviderConfigInfo>> queryByUuid(QString uuid);
    // Whether the row of the uuid is kept marked deleted.
    QCoro::Task<bool> isDeleted(QString uuid);
    // Present configurations, the selected one first, then by latest change.
    QCoro::Task<QList<AIProviderConfigInfo>> getAllConfigs();
    QCoro::Task<std::optional<AIProviderConfigInfo>> getSelectedConfig();
    // In one transaction: every present row unselected, then the row of the uuid
    // selected; the rows the second step changed (0 for an unknown uuid).
    QCoro::Task<std::int64_t> setSelectedConfig(QString uuid);

private:
    explicit AIProviderConfigDao(std::shared_ptr<SqliteDatabase> database) : _handle(std::move(database)) {}
    QCoro::Task<QList<AIProviderConfigInfo>> select(QString where, QString tail, QString arg);
    // The row map with the key in its stored form.
    QCoro::Task<Json> storedMap(const AIProviderConfigInfo &info);
    // Replaces a key stored in plain text by an earlier version with its sealed form.
    QCoro::Task<> sealStoredKey(QString uuid, QString plain);

    AiStoreHandle _handle;
};

} // namespace zorv
