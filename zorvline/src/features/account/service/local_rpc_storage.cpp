/*
 * Keeps the values of one account under prefixed slot names in the secret store, with the
 * configuration store as a fallback for reading only. A read that finds nothing in the secret
 * store looks for a configuration value and moves it over; writes and removals change the secret
 * store first and then blank the configuration copy.
 */
#include "features/account/service/local_rpc_storage.h"

#include "core/config/config_service.h"
#include "zorvline_shared/secret_store.h"

#include <QCryptographicHash>

namespace zorv {

LocalRpcStorage::LocalRpcStorage(QString prefix, ConfigService *config, SecretStore *secrets)
    : _prefix(std::move(prefix)), _config(config), _secrets(secrets) {}

// The texts are hashed exactly as given: a server URL with and without its final slash leads to
// two different sets of slots.
QString LocalRpcStorage::prefixFor(const QString &serverUrl, const QString &emailOrUserName) {
    return QString::fromLatin1(
        QCryptographicHash::hash((serverUrl + emailOrUserName).toUtf8(), QCryptographicHash::Sha256).toHex());
}

ConfigService &LocalRpcStorage::config() const { return _config ? *_config : configService(); }

SecretStore &LocalRpcStorage::secrets() const { return _secrets ? *_secrets : SecretStore::instance(); }

std::optional<QString> LocalRpcStorage::legacyValue(const QString &slotName) const {
    // Null, an empty text or another type counts as no value, so nothing but real text is moved.
    const std::optional<Json> stored = config().readRaw(slotName);
    if (!stored || !stored->is_string() || stored->get_ref<const std::string &>().empty())
        return std::nullopt;
    return stored->get<QString>();
}

void LocalRpcStorage::clearLegacyValue(const QString &slotName) {
    if (config().readRaw(slotName))
        config().writeRaw(slotName, Json());
}

QCoro::Task<std::optional<QString>> LocalRpcStorage::getString(QString key) {
    const QString name = slot(key);
    std::optional<QString> secret = co_await secrets().read(name);
    if (secret)
        co_return secret;
    std::optional<QString> legacy = legacyValue(name);
    if (!legacy)
        co_return std::nullopt;
    // Into the secret store first, so that a failed write loses nothing.
    co_await secrets().write(name, *legacy);
    clearLegacyValue(name);
    co_return legacy;
}

QCoro::Task<> LocalRpcStorage::setString(QString key, QString value) {
    const QString name = slot(key);
    co_await secrets().write(name, value);
    // No older copy stays behind in the clear.
    clearLegacyValue(name);
}

QCoro::Task<> LocalRpcStorage::remove(QString key) {
    const QString name = slot(key);
    co_await secrets().remove(name);
    // Otherwise the next getString would find the old copy and bring the removed value back.
    clearLegacyValue(name);
}

} // namespace zorv
