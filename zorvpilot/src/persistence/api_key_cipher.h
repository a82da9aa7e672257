#pragma once
// Provider API keys at rest in an agent database: AES-256-GCM under one data key per
// database (32 random bytes, made on first use and kept in the SecretStore). The stored
// form is "zenc:v1:" + base64(nonce, cipher text, tag); any other stored value is a key
// written in plain text by an earlier version and reads as it is.
#include "zorvline_shared/async_mutex.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace zorv {
class SecretStore;
}

namespace zorv::pilot {

class Logger;

// A key could not be encrypted: no usable secret store or data key. Never carries the key.
class ApiKeyCipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ApiKeyCipher {
public:
    static constexpr const char *kPrefix = "zenc:v1:";

    // The cipher of the agent database of `deviceId`, made on first use.
    static ApiKeyCipher &forDatabase(const QString &deviceId);
    // The SecretStore entry of the database's data key.
    static QString dataKeyName(const QString &deviceId);
    static bool isEncrypted(const QString &stored);

    // The stored form of a key; "" stays "". Throws ApiKeyCipherError when no data key
    // can be read or made; then nothing must be stored.
    QCoro::Task<QString> encrypt(QString plain);
    // Loads the data key for decrypt(); a missing or unreadable key is left absent.
    QCoro::Task<> prepareForReading();
    // A plain value as it is; an encrypted one decrypted, or none when it does not
    // decrypt (lost or wrong data key, altered text).
    std::optional<QString> decrypt(const QString &stored) const;

    // The same for the "apiKey" members of a provider configuration's JSON text; the
    // rest of the text, and keys already sealed, stay as written. A text without such a
    // member is returned as is.
    QCoro::Task<QString> encryptProviderConfig(QString text);
    // `failed` is set when a stored key did not decrypt (the member then reads null).
    QString decryptProviderConfig(const QString &text, bool *failed) const;
    static bool providerConfigHasEncryptedKey(const QString &text);
    // Whether it holds a non-empty key in plain text (written by an earlier version).
    static bool providerConfigHasPlainKey(const QString &text);

    explicit ApiKeyCipher(QString deviceId);

private:
    bool keyIsCurrent() const;
    QCoro::Task<> loadKey(bool create);

    QString _deviceId;
    QByteArray _key;                 // empty while none is loaded
    const SecretStore *_keySource = nullptr; // the store the key came from
    AsyncMutex _lock;
};

// The spans of the "apiKey" string members of a JSON object text, rewritten by `replace`
// (given the member's text, it returns the new text, or none for null). Other text is
// untouched. A text that is not a JSON object is returned as is.
QString rewriteApiKeyMembers(const QString &text, const std::function<std::optional<QString>(const QString &)> &replace);

} // namespace zorv::pilot
