/*
 * Computes SHA-256 digests of files and byte arrays, with file hashing also offered on a worker.
 * ChunkedSha256 takes the data in pieces and hands the finished digest to a DigestSink, which
 * accepts exactly one. The order is fixed: add the data, close the hasher, close the sink, then
 * read its value.
 */
#include "core/utils/file/sha256_util.h"

#include "zorvkeep/zorvkeep_error.h"
#include "zorvline_shared/crypto_functions.h"
#include "zorvline_shared/on_worker.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <stdexcept>

namespace zorv {
namespace {

// A chunked SHA-256 conversion whose output goes to one sink.
class ChunkedSha256 {
public:
    explicit ChunkedSha256(DigestSink &sink)
        : _crypto(crypto()), _context(_crypto.EVP_MD_CTX_new(), _crypto.EVP_MD_CTX_free), _sink(sink) {
        // The context already belongs to _context here, so it is freed even when this constructor
        // throws.
        if (!_context || _crypto.EVP_DigestInit_ex(_context.get(), _crypto.EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
    }
    void add(const char *data, qint64 size) {
        if (_crypto.EVP_DigestUpdate(_context.get(), data, std::size_t(size)) != 1)
            throw std::runtime_error("SHA-256 update failed");
    }
    void close() {
        if (_closed)
            return;
        // Set before finishing, so a repeated close neither finalizes the context again nor gives
        // the sink a second digest, which it would reject.
        _closed = true;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (_crypto.EVP_DigestFinal_ex(_context.get(), digest, &length) != 1)
            throw std::runtime_error("SHA-256 final failed");
        _sink.add(QByteArray(reinterpret_cast<const char *>(digest), int(length)));
    }

private:
    const CryptoFunctions &_crypto;
    std::unique_ptr<EVP_MD_CTX, decltype(&::EVP_MD_CTX_free)> _context;
    // Held by reference, so the sink must outlive the hasher.
    DigestSink &_sink;
    bool _closed = false;
};

QCoro::Task<QByteArray> sha256OnWorker(QString path) {
    // The job holds its own copy of the path instead of a reference to the coroutine's parameter.
    std::function<QByteArray()> work = [path] { return Sha256Util::sha256FileDigestSync(path); };
    QByteArray digest = co_await zorv::onWorker(work);
    co_return digest;
}

} // namespace

QByteArray Sha256Util::sha256FileDigestSync(const QString &path) {
    QFile file(path);
    if (!file.exists())
        throw zorvkeep::FileSystemError(QStringLiteral("文件不存在"), path);
    if (!file.open(QIODevice::ReadOnly))
        throw zorvkeep::FileSystemError(QStringLiteral("无法读取文件: ") + file.errorString(), path);
    DigestSink sink;
    ChunkedSha256 hasher(sink);
    // The buffer can stay uninitialized because only the n bytes just read are hashed.
    QByteArray chunk(int(kChunkSize), Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), kChunkSize);
        // A negative count is a read error and 0 is the end of the file. Taking the error for the
        // end would return the digest of a partly read file.
        if (n < 0) {
            hasher.close();
            throw zorvkeep::FileSystemError(QStringLiteral("无法读取文件: ") + file.errorString(), path);
        }
        if (n == 0)
            break;
        hasher.add(chunk.constData(), n);
    }
    hasher.close();
    sink.close();
    return sink.value();
}

QString Sha256Util::sha256Bytes(const QByteArray &bytes) {
    DigestSink sink;
    ChunkedSha256 hasher(sink);
    hasher.add(bytes.constData(), bytes.size());
    hasher.close();
    sink.close();
    // The 32 digest bytes become 64 lowercase hex digits.
    return QString::fromLatin1(sink.value().toHex());
}

QCoro::Task<QByteArray> Sha256Util::sha256FileDigest(QString path) { return sha256OnWorker(std::move(path)); }

QCoro::Task<QString> Sha256Util::sha256File(QString path) {
    const QByteArray digest = co_await sha256OnWorker(std::move(path));
    co_return QString::fromLatin1(digest.toHex());
}

void DigestSink::add(const QByteArray &digest) {
    if (_digest)
        throw std::logic_error("add may only be called once.");
    _digest = digest;
}

void DigestSink::close() {
    // Closing without a digest is an error, so a forgotten hasher close does not pass as an empty
    // value.
    if (!_digest)
        throw std::logic_error("add must be called once.");
    _value = *_digest;
}

} // namespace zorv
