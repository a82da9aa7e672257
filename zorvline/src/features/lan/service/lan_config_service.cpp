/*
 * Maps LAN settings onto configuration keys and puts the key a space joins with into the secret
 * store. The host has one fixed set of keys, while client keys are built from the space id, so
 * every space has its own settings. Both loaders let the enabled flag decide whether a
 * configuration exists at all and fill in the other fields only after that.
 */
#include "features/lan/service/lan_config_service.h"

#include "core/config/config_service.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_key.h"

namespace zorv {

namespace {

const QString kLanHostEnabled = QStringLiteral("zorvline.lan.hostEnabled");
const QString kLanHostPort = QStringLiteral("zorvline.lan.hostPort");
const QString kLanHostStorageDir = QStringLiteral("zorvline.lan.hostStorageDir");

} // namespace

// The fallback is chosen at each call, not in the constructor, so the process's store is first
// asked for when a setting is really used.
ConfigService &LanConfigService::config() const { return _config ? *_config : configService(); }

SecretStore &LanConfigService::secrets() const { return _secrets ? *_secrets : SecretStore::instance(); }

std::optional<HostConfig> LanConfigService::loadHostConfig() const {
    const std::optional<bool> enabled = config().readConfig<bool>(kLanHostEnabled);
    // A stored false is not the same as no value: it gives a HostConfig with enabled set to false,
    // and only a flag without a value gives nothing.
    if (!enabled)
        return std::nullopt;
    // With the flag stored but no port, the result has port 9090; a missing storage folder stays
    // empty for the caller to notice.
    return HostConfig{.enabled = *enabled, .port = config().readConfig<int>(kLanHostPort).value_or(9090),
                      .storageDir = config().readConfig<QString>(kLanHostStorageDir)};
}

void LanConfigService::saveHostConfig(bool enabled, int port, const std::optional<QString> &storageDir) {
    config().writeConfig(kLanHostEnabled, enabled);
    config().writeConfig(kLanHostPort, port);
    config().writeConfig(kLanHostStorageDir, storageDir);
}

std::optional<ClientConfig> LanConfigService::loadClientConfig(const QString &spaceId) const {
    const std::optional<bool> enabled = config().readConfig<bool>(ConfigKeys::lanClientEnabled(spaceId));
    if (!enabled)
        return std::nullopt;
    // A missing address becomes an empty string, while a missing topic stays nothing.
    return ClientConfig{.enabled = *enabled,
                        .hostIp = config().readConfig<QString>(ConfigKeys::lanClientHostIp(spaceId)).value_or(QString()),
                        .port = config().readConfig<int>(ConfigKeys::lanClientPort(spaceId)).value_or(9090),
                        .topic = config().readConfig<QString>(ConfigKeys::lanClientTopic(spaceId))};
}

void LanConfigService::saveClientConfig(const QString &spaceId, bool enabled, const QString &hostIp, int port,
                                        const std::optional<QString> &topic) {
    config().writeConfig(ConfigKeys::lanClientEnabled(spaceId), enabled);
    config().writeConfig(ConfigKeys::lanClientHostIp(spaceId), hostIp);
    config().writeConfig(ConfigKeys::lanClientPort(spaceId), port);
    config().writeConfig(ConfigKeys::lanClientSpaceId(spaceId), spaceId);
    config().writeConfig(ConfigKeys::lanClientTopic(spaceId), topic);
}

// Both texts are taken by value because the coroutine's frame must own them across the wait for
// the secret store.
QCoro::Task<> LanConfigService::saveClientKey(QString spaceId, QString key) {
    // Trimming only decides whether the text is blank; the normalizer below gets the text as it
    // was typed.
    if (key.trimmed().isEmpty())
        throw pilot::LanClientError(pilot::lanKeyMissingText());
    const std::optional<QString> normalized = pilot::normalizeLanKey(key);
    if (!normalized)
        throw pilot::LanClientError(pilot::lanKeyRejectedText());
    // The entry's name comes from the client service, so it is not spelled a second time here.
    const QString name = pilot::LanClientServiceImpl::clientKeyName(spaceId);
    const QString grouped = pilot::formatLanKey(*normalized);
    co_await secrets().write(name, grouped);
}

} // namespace zorv
