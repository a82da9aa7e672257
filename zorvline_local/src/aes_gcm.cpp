/*
 * Encrypts and decrypts byte strings with AES-256 in GCM mode, calling OpenSSL through the table
 * that crypto() returns. A sealed value is one array: nonce, ciphertext as long as the plain text,
 * then tag; seal() writes this layout and open() takes it apart. Key and additional data are not
 * part of it, so open() needs the same ones again. seal() throws when a step fails, while open()
 * answers none for a short box, a key of another length or a failed check.
 */
#include "zorvline_local/aes_gcm.h"

#include "zorvline_shared/crypto_functions.h"

#include <memory>
#include <stdexcept>

namespace zorv::aesgcm {
namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&::EVP_CIPHER_CTX_free)>;

CipherContext newCipherContext() {
    CipherContext ctx(crypto().EVP_CIPHER_CTX_new(), crypto().EVP_CIPHER_CTX_free);
    if (!ctx)
        throw std::runtime_error("cipher context unavailable");
    return ctx;
}

const unsigned char *gcmBytes(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }
unsigned char *gcmBytes(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }

} // namespace

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    if (crypto().RAND_bytes(gcmBytes(bytes), count) != 1)
        throw std::runtime_error("no random bytes");
    return bytes;
}

QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &aad) {
    const QByteArray nonce = randomBytes(kNonceBytes);
    CipherContext ctx = newCipherContext();
    const CryptoFunctions &crypto = zorv::crypto();
    QByteArray out = nonce;
    // The full size is set before a pointer into the buffer is taken, since a later resize could
    // move the bytes.
    out.resize(kNonceBytes + plain.size() + kTagBytes);
    unsigned char *cipher = gcmBytes(out) + kNonceBytes;
    int len = 0;
    // The cipher is chosen without a key first, because the nonce length must be set before key
    // and nonce are given. Additional data goes in with a null output, ahead of the plain text.
    if (crypto.EVP_EncryptInit_ex(ctx.get(), crypto.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        crypto.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        crypto.EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, gcmBytes(key), gcmBytes(nonce)) != 1 ||
        (!aad.isEmpty() && crypto.EVP_EncryptUpdate(ctx.get(), nullptr, &len, gcmBytes(aad), int(aad.size())) != 1) ||
        crypto.EVP_EncryptUpdate(ctx.get(), cipher, &len, gcmBytes(plain), int(plain.size())) != 1)
        throw std::runtime_error("encryption failed");
    int total = len;
    // GCM adds no padding, so this step writes no bytes, but the tag can be read only after it.
    if (crypto.EVP_EncryptFinal_ex(ctx.get(), cipher + total, &len) != 1)
        throw std::runtime_error("encryption failed");
    total += len;
    if (crypto.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, cipher + total) != 1)
        throw std::runtime_error("encryption failed");
    return out;
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed, const QByteArray &aad) {
    // Keeps cipherLen from going negative; a box of exactly nonce and tag holds an empty plain
    // text.
    if (sealed.size() < kNonceBytes + kTagBytes || key.size() != kKeyBytes)
        return std::nullopt;
    const qsizetype cipherLen = sealed.size() - kNonceBytes - kTagBytes;
    const unsigned char *nonce = gcmBytes(sealed);
    const unsigned char *cipher = nonce + kNonceBytes;
    QByteArray tag = sealed.right(kTagBytes);
    QByteArray plain(cipherLen, Qt::Uninitialized);
    CipherContext ctx = newCipherContext();
    const CryptoFunctions &crypto = zorv::crypto();
    int len = 0;
    if (crypto.EVP_DecryptInit_ex(ctx.get(), crypto.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        crypto.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        crypto.EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, gcmBytes(key), nonce) != 1 ||
        (!aad.isEmpty() && crypto.EVP_DecryptUpdate(ctx.get(), nullptr, &len, gcmBytes(aad), int(aad.size())) != 1) ||
        crypto.EVP_DecryptUpdate(ctx.get(), gcmBytes(plain), &len, cipher, int(cipherLen)) != 1 ||
        crypto.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, gcmBytes(tag)) != 1)
        return std::nullopt;
    int last = 0;
    // The tag is compared here. Bytes decrypted before this point are unproven, so a mismatch
    // drops them all.
    if (crypto.EVP_DecryptFinal_ex(ctx.get(), gcmBytes(plain) + len, &last) != 1)
        return std::nullopt;
    plain.resize(len + last);
    return plain;
}

} // namespace zorv::aesgcm
