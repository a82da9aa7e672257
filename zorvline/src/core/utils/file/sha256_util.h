#pragma once
// SHA-256 of asset files: the digest, or its 64 lower-case hexadecimal digits.
// Files are read in chunks, so memory stays flat for any size.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv {

class Sha256Util {
public:
    // On a worker thread. A missing file fails with zorvkeep::FileSystemError
    // "文件不存在"; a read failure passes on after the hasher is closed.
    static QCoro::Task<QByteArray> sha256FileDigest(QString path);
    static QCoro::Task<QString> sha256File(QString path);
    // The same on the calling thread.
    static QByteArray sha256FileDigestSync(const QString &path);
    static QString sha256Bytes(const QByteArray &bytes);

    static constexpr qint64 kChunkSize = 1 << 20;
};

// Takes exactly one digest: a second add fails with "add may only be called
// once.", a close before any add with "add must be called once.".
class DigestSink {
public:
    void add(const QByteArray &digest);
    void close();
    const QByteArray &value() const { return _value; }

private:
    std::optional<QByteArray> _digest;
    QByteArray _value;
};

} // namespace zorv
