/*
 * Computes SHA-256 checksums of bytes, texts and files, as raw digests or as lower-case hex. Files
 * are read piece by piece, so their size does not matter for memory. The coroutine forms run the
 * synchronous ones on a worker and await the outcome. DigestSink accepts a single digest and must
 * be closed before its value is read.
 */
#include "zorvkeep/sha256_util.h"

#include "worker.h"
#include "zorvkeep/zorvkeep_error.h"

#include <QCryptographicHash>
#include <QFile>

namespace zorvkeep {

QString Sha256Util::sha256Bytes(const QByteArray &data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString Sha256Util::sha256(const QString &text) { return sha256Bytes(text.toUtf8()); }

QByteArray Sha256Util::sha256FileDigestSync(const QString &path) {
    QFile f(path);
    if (!f.exists())
        throw FileSystemError(QStringLiteral("文件不存在"), path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("无法读取文件: ") + f.errorString(), path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    DigestSink sink;
    // An empty file skips the loop and yields the digest of zero bytes.
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 16);
        // read returns an empty array on an error too; without this check a broken read could pass
        // for the end of the data.
        if (chunk.isEmpty() && f.error() != QFileDevice::NoError)
            throw FileSystemError(QStringLiteral("无法读取文件: ") + f.errorString(), path);
        hash.addData(chunk);
    }
    sink.add(hash.result());
    sink.close();
    return sink.value();
}

QString Sha256Util::sha256FileSync(const QString &path) {
    return QString::fromLatin1(sha256FileDigestSync(path).toHex());
}

QCoro::Task<QByteArray> Sha256Util::sha256FileDigest(QString path) {
    {
        // The path is captured by value, so the worker holds its own copy.
        auto work = detail::onWorker([path] { return sha256FileDigestSync(path); });
        auto outcome = co_await work;
        auto result = outcome.get();
        co_return result;
    }
}

QCoro::Task<QString> Sha256Util::sha256File(QString path) {
    {
        auto work = detail::onWorker([path] { return sha256FileSync(path); });
        auto outcome = co_await work;
        auto result = outcome.get();
        co_return result;
    }
}

// Refuses a second digest instead of replacing the first.
void DigestSink::add(const QByteArray &digest) {
    if (_digest)
        throw ZorvkeepError(QStringLiteral("add may only be called once."));
    _digest = digest;
}

// The value is set here and not in add, so closing without a digest is reported as an error.
void DigestSink::close() {
    if (!_digest)
        throw ZorvkeepError(QStringLiteral("add must be called once."));
    _value = *_digest;
}

} // namespace zorvkeep
