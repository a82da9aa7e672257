#pragma once
// Secret columns of a space database (the API keys of AI providers) are kept
// encrypted at rest: AES-256-GCM under one data key of 32 random bytes that
// lives in the SecretStore and is made on first use. The stored form is
// kPrefix followed by base64 of nonce (12 bytes), cipher text and tag (16 bytes).
#include "zorvline_shared/async_mutex.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace zorv {

// A secret that cannot be kept protected (no usable secret store): nothing is stored.
class SecretColumnError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecretColumnCipher {
public:
    static SecretColumnCipher &instance();

    // The SecretStore entry of the data key.
    static inline const QString kDataKeyName = QStringLiteral("zorvline.local.secretColumnKey");
    // Version prefix of the stored form.
    static inline const QString kPrefix = QStringLiteral("zenc:v1:");

    static bool isEncrypted(const QString &stored) { return stored.startsWith(kPrefix); }

    // The stored form of `plain`; the empty text stays empty (there is no secret).
    // Throws SecretColumnError when the data key can be neither read nor made.
    QCoro::Task<QString> encrypt(QString plain);
    // The plain text of a stored value: a value without the prefix is a plain
    // value from before and comes back as it is. None when the value cannot be
    // decrypted (data key lost or different, text altered, store unusable).
    QCoro::Task<std::optional<QString>> decrypt(QString stored);

    // Drops the data key kept in memory; the next use reads the store again.
    void forgetKey();

private:
    SecretColumnCipher() = default;
    // The data key; with `create`, made and stored when the store has none.
    QCoro::Task<QByteArray> dataKey(bool create);

    AsyncMutex _lock;
    std::optional<QByteArray> _key;
};

} // namespace zorv
