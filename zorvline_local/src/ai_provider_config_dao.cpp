/*
 * Keeps the AI provider configurations, with the API key encrypted in the table and plain in the
 * records callers hold. Inserts and updates go through storedMap, which swaps the plain key for
 * its sealed form. Reads of whole rows go through select, which decrypts each key, empties one it
 * cannot open, and may seal keys still stored plain. Deleting sets a flag, and choosing a
 * configuration changes two sets of rows in one transaction.
 */
#include "zorvline_local/ai_provider_config_dao.h"

#include "ai_store_statements.h"
#include "zorvline_local/ai_chat_rows.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/secret_column_cipher.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"

namespace zorv {

using namespace map_fields;

// Only uuid is required; a missing providerType reads as "openai". The key is copied as it stands
// in the map, so for a table row it may still be sealed until select has decrypted it.
AIProviderConfigInfo AIProviderConfigInfo::fromMap(const Json &map) {
    AIProviderConfigInfo c;
    c.id = optInt(map, "id");
    c.uuid = requiredText(map, "uuid");
    c.name = optText(map, "name").value_or(QStringLiteral("未命名配置"));
    c.providerType = optText(map, "providerType").value_or(QStringLiteral("openai"));
    c.apiKey = optText(map, "apiKey").value_or(QString());
    c.baseUrl = optText(map, "baseUrl");
    c.model = optText(map, "model");
    c.extraConfig = optText(map, "extraConfig");
    c.isSelected = optInt(map, "isSelected").value_or(0);
    c.createdOn = optInt(map, "createdOn").value_or(0);
    c.modifiedOn = optInt(map, "modifiedOn").value_or(0);
    c.deleted = optInt(map, "deleted");
    return c;
}

// The key goes out as the record holds it, normally plain. A map meant for the table has to come
// from storedMap instead.
Json AIProviderConfigInfo::toMap() const {
    Json m = Json::object();
    if (id)
        m["id"] = *id;
    m["uuid"] = uuid;
    m["name"] = name;
    m["providerType"] = providerType;
    m["apiKey"] = apiKey;
    m["baseUrl"] = value(baseUrl);
    m["model"] = value(model);
    m["extraConfig"] = value(extraConfig);
    m["isSelected"] = isSelected;
    m["createdOn"] = createdOn;
    m["modifiedOn"] = modifiedOn;
    m["deleted"] = value(deleted);
    return m;
}

// The API key and extraConfig are left out of this text.
QString AIProviderConfigInfo::toString() const {
    return QStringLiteral("AIProviderConfigInfo(uuid: ") + uuid + QStringLiteral(", name: ") + name +
           QStringLiteral(", providerType: ") + providerType + QStringLiteral(", model: ") +
           model.value_or(QStringLiteral("null")) + u')';
}

// Absent, empty, unparsable and non-object texts all give none: "[1]" is refused, while {"a":1}
// comes back as a map.
std::optional<Json> AIProviderConfigInfo::extraConfigMap() const {
    if (!extraConfig || extraConfig->isEmpty())
        return std::nullopt;
    std::optional<Json> parsed = tryParseOutsideJson(extraConfig->toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

// An empty map is stored as no value at all, so {} gives none while {"a":1} gives its compact
// text.
std::optional<QString> AIProviderConfigInfo::encodeExtraConfig(const std::optional<Json> &map) {
    if (!map || map->is_null() || map->empty())
        return std::nullopt;
    try {
        return QString::fromStdString(map->dump());
    } catch (const Json::exception &) {
        return std::nullopt; // text that is not UTF-8
    }
}

namespace {
const QString kConfigTable = QStringLiteral("ai_provider_config");
} // namespace

AIProviderConfigDao &AIProviderConfigDao::getInstance(const std::shared_ptr<SqliteDatabase> &database) {
    static InstanceMap<AIProviderConfigDao> instances;
    return instances.get(database->path(), [&] { return new AIProviderConfigDao(database); });
}

// Only the map gets the sealed key; the caller's record keeps the plain one. If encrypting throws,
// the exception passes through and the write that would follow never runs, so a plain key is not
// stored in its place.
QCoro::Task<Json> AIProviderConfigDao::storedMap(const AIProviderConfigInfo &info) {
    Json map = info.toMap();
    const QString sealed = co_await SecretColumnCipher::instance().encrypt(info.apiKey);
    map["apiKey"] = sealed;
    co_return map;
}

// A failure is logged and not passed on, so the read that started it still succeeds, and a later
// read can try again because the value is still plain. modifiedOn is left alone: the key itself
// has not changed, and a new time would make this copy look newer to other devices.
QCoro::Task<> AIProviderConfigDao::sealStoredKey(QString uuid, QString plain) {
    try {
        const QString sealed = co_await SecretColumnCipher::instance().encrypt(plain);
        auto db = co_await _handle.database();
        // Only while the row still holds that plain value: a save in between wins.
        co_await db->execute(QStringLiteral("UPDATE ai_provider_config SET apiKey = ? WHERE uuid = ? AND apiKey = ?"),
                             sqlArgs(sealed, uuid, plain));
    } catch (const std::exception &e) {
        // The key stays readable as it was; the reason never holds the key.
        LogUtil::warn(QStringLiteral("AIProviderConfigDao: 配置 ") + uuid + QStringLiteral(" 的明文 API 密钥未能加密: ") +
                      QString::fromUtf8(e.what()));
    }
}

QCoro::Task<std::int64_t> AIProviderConfigDao::insert(AIProviderConfigInfo info) {
    const Json map = co_await storedMap(info);
    auto db = co_await _handle.database();
    const SqlStatement s = ai_store::insertMap(kConfigTable, map);
    const std::int64_t id = co_await db->insert(s.sql, s.args);
    co_return id;
}

// The new time is written into the caller's record, and before storedMap, so that the map carries
// it too. The caller must keep the record alive while the task runs, as it is taken by reference.
QCoro::Task<std::int64_t> AIProviderConfigDao::update(AIProviderConfigInfo &info) {
    info.modifiedOn = nowMs();
    const QString uuid = info.uuid;
    const Json map = co_await storedMap(info);
    auto db = co_await _handle.database();
    const SqlStatement s = ai_store::updateMap(kConfigTable, map, QStringLiteral("uuid = ?"), sqlArgs(uuid));
    const std::int64_t n = co_await db->execute(s.sql, s.args);
    co_return n;
}

// Differs from update in that modifiedOn is stored as given, so the row keeps the time that
// devices compare.
QCoro::Task<std::int64_t> AIProviderConfigDao::updateKeepingTime(AIProviderConfigInfo info) {
    const QString uuid = info.uuid;
    const Json map = co_await storedMap(info);
    auto db = co_await _handle.database();
    const SqlStatement s = ai_store::updateMap(kConfigTable, map, QStringLiteral("uuid = ?"), sqlArgs(uuid));
    const std::int64_t n = co_await db->execute(s.sql, s.args);
    co_return n;
}

// The row stays in the table with a new time, so the deletion counts as the newer version and
// isDeleted can still find it.
QCoro::Task<std::int64_t> AIProviderConfigDao::deleteByUuid(QString uuid) {
    auto db = co_await _handle.database();
    const std::int64_t n =
        co_await db->execute(QStringLiteral("UPDATE ai_provider_config SET deleted = 1, modifiedOn = ? WHERE uuid = ?"),
                             sqlArgs(static_cast<long long>(nowMs()), uuid));
    co_return n;
}

// The condition and tail become SQL text, so callers pass constants only and hand over a value
// through arg.
QCoro::Task<QList<AIProviderConfigInfo>> AIProviderConfigDao::select(QString where, QString tail, QString arg) {
    auto db = co_await _handle.database();
    SqlArgs args;
    // A null arg means the condition has no placeholder. An empty but non-null text is still
    // bound, since the placeholder is there.
    if (!arg.isNull())
        args.append(arg);
    const SqlRows rows =
        co_await db->query(QStringLiteral("SELECT * FROM ai_provider_config WHERE ") + where + tail, args);
    QList<AIProviderConfigInfo> out;
    out.reserve(rows.size());
    for (const SqlRow &r : rows)
        out.append(AIProviderConfigInfo::fromMap(rowToJson(r)));
    SecretColumnCipher &cipher = SecretColumnCipher::instance();
    // Plain keys are only noted during the loop, because a later row may turn out not to open.
    // With rows plain, sealed, unopenable, the list is [0] but the flag ends up true: nothing is
    // sealed, and three records are returned, the last with an empty key.
    QList<qsizetype> plainKeys;
    bool undecryptable = false;
    for (qsizetype i = 0; i < out.size(); ++i) {
        AIProviderConfigInfo &c = out[i];
        // An empty key is neither decrypted nor noted for sealing.
        if (!SecretColumnCipher::isEncrypted(c.apiKey)) {
            if (!c.apiKey.isEmpty())
                plainKeys.append(i); // a plain value from before encryption
            continue;
        }
        const std::optional<QString> plain = co_await cipher.decrypt(c.apiKey);
        if (plain) {
            c.apiKey = *plain;
        } else {
            undecryptable = true;
            c.apiKey.clear();
            LogUtil::warn(QStringLiteral("AIProviderConfigDao: 配置 ") + c.uuid +
                          QStringLiteral(" 的 API 密钥无法解密（数据密钥缺失或不符，或内容已损坏），按空值读取"));
        }
    }
    // Plain keys are sealed in place on first read. Not while sealed ones fail to open: a data
    // key made now would take the place of the one they need.
    if (!undecryptable)
        for (qsizetype i : plainKeys)
            co_await sealStoredKey(out[i].uuid, out[i].apiKey);
    // Sealing changed only the stored rows; the records returned keep their plain keys.
    co_return out;
}

// A deleted configuration reads as none, just like an unknown uuid; isDeleted tells the two apart.
QCoro::Task<std::optional<AIProviderConfigInfo>> AIProviderConfigDao::queryByUuid(QString uuid) {
    const QList<AIProviderConfigInfo> rows = co_await select(
        QStringLiteral("uuid = ? AND ") + QLatin1String(ai_store::kPresent), QStringLiteral(" LIMIT 1"), uuid);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first();
}

// False means either a live row or no row, so it does not prove that the configuration exists.
QCoro::Task<bool> AIProviderConfigDao::isDeleted(QString uuid) {
    auto db = co_await _handle.database();
    const SqlRows rows = co_await db->query(
        QStringLiteral("SELECT 1 FROM ai_provider_config WHERE uuid = ? AND NOT ") + QLatin1String(ai_store::kPresent) +
            QStringLiteral(" LIMIT 1"),
        sqlArgs(uuid));
    co_return !rows.isEmpty();
}

// The chosen configuration comes first, then the latest changed. With (isSelected, modifiedOn) of
// (0, 300), (1, 100), (0, 200), the times come out as 100, 300, 200.
QCoro::Task<QList<AIProviderConfigInfo>> AIProviderConfigDao::getAllConfigs() {
    QList<AIProviderConfigInfo> rows = co_await select(QLatin1String(ai_store::kPresent),
                                                       QStringLiteral(" ORDER BY isSelected DESC, modifiedOn DESC"), QString());
    co_return rows;
}

// None when no live row is chosen; a chosen row that was deleted does not count.
QCoro::Task<std::optional<AIProviderConfigInfo>> AIProviderConfigDao::getSelectedConfig() {
    const QList<AIProviderConfigInfo> rows = co_await select(
        QStringLiteral("isSelected = 1 AND ") + QLatin1String(ai_store::kPresent), QStringLiteral(" LIMIT 1"), QString());
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first();
}

// Clearing comes before setting, as the reverse order would wipe the new choice too. Both run in
// one transaction, so no state without a choice is committed in between. An unknown uuid gives 0,
// with the former choice cleared.
QCoro::Task<std::int64_t> AIProviderConfigDao::setSelectedConfig(QString uuid) {
    auto db = co_await _handle.database();
    // Shared between this coroutine and the body, which is moved into the transaction, so the
    // count can be read once that has ended.
    auto changed = std::make_shared<std::int64_t>(0);
    // The choice is this device's alone (a pulled row is never chosen): it changes no row's time,
    // which the devices compare to keep the newer copy.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [uuid, changed](SqlExecutor &tx) -> QCoro::Task<> {
        co_await tx.execute(QStringLiteral("UPDATE ai_provider_config SET isSelected = 0 WHERE isSelected != 0 AND ") +
                                QLatin1String(ai_store::kPresent),
                            SqlArgs());
        *changed = co_await tx.execute(QStringLiteral("UPDATE ai_provider_config SET isSelected = 1 WHERE uuid = ?"),
                                       sqlArgs(uuid));
    };
    co_await db->transaction(std::move(body));
    co_return *changed;
}

} // namespace zorv
