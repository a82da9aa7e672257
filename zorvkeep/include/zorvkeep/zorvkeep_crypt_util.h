#pragma once
// Encryption of a private space's back-end files. The key is PBKDF2-HMAC-SHA256
// (10,000 iterations) of the secret, salted with the key id. A block is a 16-byte
// IV followed by AES-256-CTR of the PKCS#7-padded data; an ".enc" file is a run of
// records {4-byte big-endian length, block}, one per 1 MiB chunk of the source.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace zorvkeep {

class ZorvkeepCryptUtil {
public:
    static constexpr int kIterations = 10000;
    static constexpr qint64 kChunkSize = 1048576;

    // Derives the key; throws ArgumentError "密钥不能为空" when a text is empty.
    ZorvkeepCryptUtil(const QString &secretKey, const QString &secret);

    QByteArray encrypt(const QByteArray &data) const;
    QByteArray decrypt(const QByteArray &data) const;
    QCoro::Task<> encryptFile(QString source, QString target) const;
    QCoro::Task<> decryptFile(QString source, QString target) const;
    void encryptFileSync(const QString &source, const QString &target) const;
    void decryptFileSync(const QString &source, const QString &target) const;

    const QByteArray &key() const { return _key; }
    static QByteArray deriveKey(const QString &secretKey, const QString &secret);

private:
    QByteArray _key;
};

} // namespace zorvkeep
