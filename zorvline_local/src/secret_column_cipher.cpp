/*
 * Seals text for storage under one AES-GCM data key and opens it again. encrypt and decrypt both
 * get the key from dataKey, which caches it in _key after reading it from the secret store; only
 * encrypt lets dataKey make a new one. Failures differ by direction: encrypt throws
 * SecretColumnError, while decrypt answers nullopt when it gets no key or the text does not open.
 */
#include "zorvline_local/secret_column_cipher.h"

#include "zorvline_local/aes_gcm.h"
#include "zorvline_shared/secret_store.h"


namespace zorv {
namespace {

std::optional<QByteArray> decodeKey(const QString &text) {
    // Bad Base64 and a wrong length both count as no key, which dataKey reports as damage.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != aesgcm::kKeyBytes)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

SecretColumnCipher &SecretColumnCipher::instance() {
    static SecretColumnCipher cipher;
    return cipher;
}

void SecretColumnCipher::forgetKey() { _key.reset(); }

QCoro::Task<QByteArray> SecretColumnCipher::dataKey(bool create) {
    // Held across the store's read and write. Without it two first calls could each find no key
    // and make one, and texts sealed under the overwritten key could not be opened again.
    auto guard = co_await _lock.lock();
    if (_key)
        co_return QByteArray(*_key);
    const std::optional<QString> stored = co_await SecretStore::instance().read(kDataKeyName);
    if (stored) {
        const std::optional<QByteArray> key = decodeKey(*stored);
        // A damaged entry is never replaced: values sealed under it would be lost for good.
        if (!key)
            throw SecretColumnError("the data key in the secret store is damaged");
        _key = key;
        co_return QByteArray(*key);
    }
    if (!create)
        throw SecretColumnError("the secret store holds no data key");
    QByteArray key;
    try {
        key = aesgcm::randomBytes(aesgcm::kKeyBytes);
    } catch (const std::exception &) {
        throw SecretColumnError("no random bytes for the data key");
    }
    // Stored before it is cached or returned: if the write throws, _key stays empty and nothing
    // gets sealed under a key that would vanish with the process.
    co_await SecretStore::instance().write(kDataKeyName, QString::fromLatin1(key.toBase64()));
    _key = key;
    co_return key;
}

QCoro::Task<QString> SecretColumnCipher::encrypt(QString plain) {
    if (plain.isEmpty())
        co_return QString();
    QByteArray key;
    try {
        key = co_await dataKey(true);
    } catch (const SecretStoreError &e) {
        throw SecretColumnError(std::string("无法加密保存密钥：系统密钥库不可用（") + e.what() + "）");
    } catch (const SecretColumnError &e) {
        throw SecretColumnError(std::string("无法加密保存密钥：") + e.what());
    }
    QByteArray sealed;
    try {
        // The version prefix is authenticated with the text.
        sealed = aesgcm::seal(key, plain.toUtf8(), kPrefix.toLatin1());
    } catch (const std::exception &e) {
        throw SecretColumnError(std::string("无法加密保存密钥：") + e.what());
    }
    co_return kPrefix + QString::fromLatin1(sealed.toBase64());
}

QCoro::Task<std::optional<QString>> SecretColumnCipher::decrypt(QString stored) {
    // Text that isEncrypted does not recognise comes back unchanged, without touching the key.
    if (!isEncrypted(stored))
        co_return stored;
    QByteArray key;
    try {
        // false, because a key made now could not open a text sealed earlier.
        key = co_await dataKey(false);
    } catch (...) {
        co_return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        co_return std::nullopt;
    const std::optional<QByteArray> plain = aesgcm::open(key, decoded.decoded, kPrefix.toLatin1());
    if (!plain)
        co_return std::nullopt;
    co_return QString::fromUtf8(*plain);
}

} // namespace zorv
