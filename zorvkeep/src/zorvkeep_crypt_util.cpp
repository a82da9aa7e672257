/*
 * Encrypts and decrypts byte arrays and whole files with AES-256 in counter mode, using a key
 * derived once in the constructor. A byte array becomes a random 16-byte IV followed by the padded
 * ciphertext; a file becomes a run of such blocks, each led by its length in four big-endian
 * bytes. The synchronous file methods go block by block, and the coroutine versions run them on a
 * worker thread. A file run that fails removes its target.
 */
#include "zorvkeep/zorvkeep_crypt_util.h"

#include "worker.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvline_shared/crypto_functions.h"

#include <QFile>
#include <QtEndian>

#include <memory>

namespace zorvkeep {

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&::EVP_CIPHER_CTX_free)>;

// Serves both directions: counter mode XORs the data with a key stream, so the init call asks for
// encryption even when decrypting. The key must hold 32 bytes and the iv 16, as OpenSSL reads them
// without being told a length.
QByteArray aesCtr(const QByteArray &key, const QByteArray &iv, const char *data, qsizetype size) {
    const zorv::CryptoFunctions &crypto = zorv::crypto();
    CipherCtx ctx(crypto.EVP_CIPHER_CTX_new(), crypto.EVP_CIPHER_CTX_free);
    if (!ctx)
        throw ZorvkeepError(QStringLiteral("无法创建加密上下文"));
    if (crypto.EVP_CipherInit_ex(ctx.get(), crypto.EVP_aes_256_ctr(), nullptr,
                                 reinterpret_cast<const unsigned char *>(key.constData()),
                                 reinterpret_cast<const unsigned char *>(iv.constData()), 1) != 1)
        throw ZorvkeepError(QStringLiteral("无法初始化 AES"));
    QByteArray out(size, Qt::Uninitialized);
    int len = 0;
    if (size > 0 && crypto.EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                                            reinterpret_cast<const unsigned char *>(data), int(size)) != 1)
        throw ZorvkeepError(QStringLiteral("AES 运算失败"));
    // No final call is needed, because counter mode holds back no partial block.
    return out;
}

// Closes the files and removes the half-written target when the work fails.
struct TargetGuard {
    QFile &target;
    bool done = false;
    ~TargetGuard() {
        // Closed before it is removed, since Windows does not delete an open file.
        if (!done) {
            target.close();
            target.remove();
        }
    }
};

} // namespace

// The secret is the password and secretKey the salt, so the same pair gives the same key on
// another device. A change to either, or to kIterations, makes earlier data unreadable.
QByteArray ZorvkeepCryptUtil::deriveKey(const QString &secretKey, const QString &secret) {
    const QByteArray password = secret.toUtf8();
    const QByteArray salt = secretKey.toUtf8();
    QByteArray key(32, Qt::Uninitialized);
    const zorv::CryptoFunctions &crypto = zorv::crypto();
    if (crypto.PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                 reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                                 kIterations, crypto.EVP_sha256(), 32,
                                 reinterpret_cast<unsigned char *>(key.data())) != 1)
        throw ZorvkeepError(QStringLiteral("密钥派生失败"));
    return key;
}

ZorvkeepCryptUtil::ZorvkeepCryptUtil(const QString &secretKey, const QString &secret) {
    if (secretKey.isEmpty() || secret.isEmpty())
        throw ArgumentError(QStringLiteral("密钥不能为空"));
    _key = deriveKey(secretKey, secret);
}

QByteArray ZorvkeepCryptUtil::encrypt(const QByteArray &data) const {
    // Empty input stays empty, without IV or padding, and decrypt mirrors this.
    if (data.isEmpty())
        return data;
    try {
        QByteArray iv(16, Qt::Uninitialized);
        // Each call needs a fresh IV: under the same key a repeated one repeats the key stream and
        // reveals how two plaintexts differ.
        if (zorv::crypto().RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), 16) != 1)
            throw ZorvkeepError(QStringLiteral("无法生成随机数"));
        // Adds 1 to 16 bytes that each hold the pad count. 20 bytes get 12 bytes of value 12,
        // which makes 32, or 48 with the IV; 32 bytes get a full 16 more.
        const int pad = 16 - int(data.size() % 16);
        QByteArray padded = data;
        padded.append(QByteArray(pad, char(pad)));
        return iv + aesCtr(_key, iv, padded.constData(), padded.size());
    } catch (const std::exception &e) {
        throw ZorvkeepError(QStringLiteral("加密失败: ") + errorText(e));
    }
}

QByteArray ZorvkeepCryptUtil::decrypt(const QByteArray &data) const {
    if (data.isEmpty())
        return data;
    if (data.size() < 16)
        throw ArgumentError(QStringLiteral("加密数据格式错误：数据长度不足"));
    try {
        const QByteArray iv = data.left(16);
        const qsizetype n = data.size() - 16;
        // At least one pad byte is added on encryption, so the ciphertext is one or more full
        // 16-byte blocks. 48 bytes of data give n = 32; a bare IV is refused, which also makes
        // sure that plain.back() exists.
        if (n == 0 || n % 16 != 0)
            throw ZorvkeepError(QStringLiteral("密文长度无效: ") + QString::number(n));
        QByteArray plain = aesCtr(_key, iv, data.constData() + 16, n);
        const int pad = static_cast<unsigned char>(plain.back());
        // The range is checked before the loop reads pad bytes back from the end; as n is at least
        // 16, it stays inside plain.
        bool ok = pad >= 1 && pad <= 16;
        for (int i = 0; ok && i < pad; ++i)
            ok = static_cast<unsigned char>(plain.at(n - 1 - i)) == pad;
        // Counter mode has no check of its own: a padding that does not hold is
        // the sign of a wrong key (or of damaged data).
        if (!ok)
            throw ZorvkeepError(QStringLiteral("填充无效（密钥错误或数据已损坏）"));
        plain.chop(pad);
        return plain;
    } catch (const std::exception &e) {
        throw ZorvkeepError(QStringLiteral("解密失败: ") + errorText(e));
    }
}

// Each chunk is encrypted by itself with its own IV, so memory holds about one chunk at a time. An
// empty source gives an empty target, which decryptFileSync accepts.
void ZorvkeepCryptUtil::encryptFileSync(const QString &source, const QString &target) const {
    QFile in(source);
    if (!in.exists())
        throw FileSystemError(QStringLiteral("输入文件不存在: ") + source, source);
    FileUtils::createParentDir(target);
    if (!in.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("无法读取文件: ") + in.errorString(), source);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), target);
    // Declared after out and so destroyed before it, while the file object still exists. From here
    // on, a throw removes the target.
    TargetGuard guard{out};
    try {
        const qint64 total = in.size();
        qint64 consumed = 0;
        while (consumed < total) {
            const QByteArray chunk = in.read(kChunkSize);
            if (chunk.isEmpty())
                break;
            consumed += chunk.size();
            const QByteArray block = encrypt(chunk);
            uchar len[4];
            // The length counts the IV and the padding: a 20-byte chunk is stored as 4 + 48 bytes.
            qToBigEndian(quint32(block.size()), len);
            if (out.write(reinterpret_cast<const char *>(len), 4) != 4 || out.write(block) != block.size())
                throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), target);
        }
        // Buffered bytes may be written only now, so a full disk can first show here; done is
        // therefore set after this check.
        if (!out.flush())
            throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), target);
        out.close();
        guard.done = true;
    } catch (const std::exception &e) {
        throw ZorvkeepError(QStringLiteral("文件加密失败: ") + errorText(e));
    }
}

// Keeps count in position of the bytes the blocks claim and checks it against the file size before
// a block is read, so a damaged length can't ask for more memory than the file is long.
void ZorvkeepCryptUtil::decryptFileSync(const QString &source, const QString &target) const {
    QFile in(source);
    if (!in.exists())
        throw FileSystemError(QStringLiteral("输入文件不存在: ") + source, source);
    FileUtils::createParentDir(target);
    if (!in.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("无法读取文件: ") + in.errorString(), source);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), target);
    TargetGuard guard{out};
    try {
        const qint64 total = in.size();
        qint64 position = 0;
        while (position < total) {
            if (position + 4 > total)
                throw ArgumentError(QStringLiteral("文件格式错误：数据不完整"));
            const QByteArray lenBytes = in.read(4);
            if (lenBytes.size() < 4)
                throw ArgumentError(QStringLiteral("文件格式错误：无法读取长度字段"));
            const quint32 length = qFromBigEndian<quint32>(lenBytes.constData());
            if (qint64(length) > total)
                throw ArgumentError(QStringLiteral("无效的块长度: ") + QString::number(length));
            position += 4 + qint64(length);
            // In a 52-byte file a first length of 48 gives position 52 and ends the loop after
            // this block; 49 gives 53 and throws.
            if (position > total)
                throw ArgumentError(QStringLiteral("文件格式错误：数据不完整"));
            const QByteArray block = in.read(length);
            if (block.size() < qsizetype(length))
                throw ArgumentError(QStringLiteral("文件格式错误：无法读取完整的数据块"));
            const QByteArray plain = decrypt(block);
            if (out.write(plain) != plain.size())
                throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), target);
        }
        if (!out.flush())
            throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), target);
        out.close();
        guard.done = true;
    } catch (const ArgumentError &) {
        // Format and file errors keep their own type, so callers can tell them from a failed
        // decryption. These handlers must stand before the general one, which wraps what it
        // catches.
        throw;
    } catch (const FileSystemError &) {
        throw;
    } catch (const std::exception &e) {
        throw ZorvkeepError(QStringLiteral("文件解密失败: ") + errorText(e));
    }
}

QCoro::Task<> ZorvkeepCryptUtil::encryptFile(QString source, QString target) const {
    // The lambda works on a copy, so the worker does not depend on this object staying alive while
    // the coroutine is suspended.
    ZorvkeepCryptUtil self = *this;
    auto work = detail::onWorker([self, source, target] { self.encryptFileSync(source, target); });
    auto outcome = co_await work;
    // An exception from the worker is thrown here; without this call the failure would go
    // unnoticed.
    outcome.get();
}

// Works like encryptFile. A wrong key normally shows as an exception from get, after the guard on
// the worker thread has removed the target.
QCoro::Task<> ZorvkeepCryptUtil::decryptFile(QString source, QString target) const {
    ZorvkeepCryptUtil self = *this;
    auto work = detail::onWorker([self, source, target] { self.decryptFileSync(source, target); });
    auto outcome = co_await work;
    outcome.get();
}

} // namespace zorvkeep
