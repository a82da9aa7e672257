#pragma once
// Where the key manager of one account keeps the account's key: the secret
// store, under the prefix (sha256 of server URL and e-mail), "-" and the key's
// name. A key that an earlier version left in the configuration store under
// that name moves into the secret store on first read.
#include "zorvline_client/authentication_key_manager.h"

#include <QString>

namespace zorv {

class ConfigService;
class SecretStore;

class LocalRpcStorage : public KeyStorage {
public:
    // The shared configuration and secret stores unless others are given.
    explicit LocalRpcStorage(QString prefix, ConfigService *config = nullptr, SecretStore *secrets = nullptr);

    // Lower-case hexadecimal SHA-256 of the UTF-8 bytes of server URL + e-mail (or user name).
    static QString prefixFor(const QString &serverUrl, const QString &emailOrUserName);

    const QString &prefix() const { return _prefix; }
    QString slot(const QString &key) const { return _prefix + u'-' + key; }

    QCoro::Task<std::optional<QString>> getString(QString key) override;
    QCoro::Task<> setString(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    ConfigService &config() const;
    SecretStore &secrets() const;
    // The value an earlier version kept in the configuration store, if any.
    std::optional<QString> legacyValue(const QString &slotName) const;
    void clearLegacyValue(const QString &slotName);

    QString _prefix;
    ConfigService *_config;
    SecretStore *_secrets;
};

} // namespace zorv
