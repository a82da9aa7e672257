#include "zorvline_local/secret_column_cipher.h"

#include "zorvline_shared/secret_store.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace zorv {
namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw SecretColumnError("cipher context unavailable");
    return ctx;
}

const unsigned char *cipherBytes(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }
unsigned char *cipherBytes(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }

// nonce | cipher text | tag; the version prefix is authenticated with it.
QByteArray sealGcm(const QByteArray &key, const QByteArray &plain, const QByteArray &aad) {
    QByteArray nonce(kNonceBytes, Qt::Uninitialized);
    if (RAND_bytes(cipherBytes(nonce), kNonceBytes) != 1)
        throw SecretColumnError("no random bytes for the nonce");
    CipherContext ctx = newContext();
    QByteArray out = nonce;
    out.resize(kNonceBytes + plain.size() + kTagBytes);
    unsigned char *cipher = cipherBytes(out) + kNonceBytes;
    int len = 0;
    int total = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, cipherBytes(key), cipherBytes(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, cipherBytes(aad), int(aad.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &len, cipherBytes(plain), int(plain.size())) != 1)
        throw SecretColumnError("encryption failed");
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), cipher + total, &len) != 1)
        throw SecretColumnError("encryption failed");
    total += len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, cipher + total) != 1)
        throw SecretColumnError("encryption failed");
    return out;
}

// None when the tag does not match (another key, altered text).
std::optional<QByteArray> openGcm(const QByteArray &key, const QByteArray &sealed, const QByteArray &aad) {
    if (sealed.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const qsizetype cipherLen = sealed.size() - kNonceBytes - kTagBytes;
    const unsigned char *nonce = cipherBytes(sealed);
    const unsigned char *cipher = nonce + kNonceBytes;
    QByteArray tag = sealed.right(kTagBytes);
    QByteArray plain(cipherLen, Qt::Uninitialized);
    CipherContext ctx = newContext();
    int len = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, cipherBytes(key), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, cipherBytes(aad), int(aad.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), cipherBytes(plain), &len, cipher, int(cipherLen)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, cipherBytes(tag)) != 1)
        return std::nullopt;
    int last = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), cipherBytes(plain) + len, &last) != 1)
        return std::nullopt;
    return plain;
}

std::optional<QByteArray> decodeKey(const QString &text) {
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kKeyBytes)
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
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (RAND_bytes(cipherBytes(key), kKeyBytes) != 1)
        throw SecretColumnError("no random bytes for the data key");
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
    const QByteArray sealed = sealGcm(key, plain.toUtf8(), kPrefix.toLatin1());
    co_return kPrefix + QString::fromLatin1(sealed.toBase64());
}

QCoro::Task<std::optional<QString>> SecretColumnCipher::decrypt(QString stored) {
    if (!isEncrypted(stored))
        co_return stored;
    QByteArray key;
    try {
        key = co_await dataKey(false);
    } catch (...) {
        co_return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        co_return std::nullopt;
    const std::optional<QByteArray> plain = openGcm(key, decoded.decoded, kPrefix.toLatin1());
    if (!plain)
        co_return std::nullopt;
    co_return QString::fromUtf8(*plain);
}

} // namespace zorv
