/*
 * Packs and unpacks gzip data with zlib, in memory or from file to file. The in-memory pair holds
 * input and output whole; the file pair moves chunks of kGzipFileChunk bytes through one z_stream,
 * whose cleanup DeflateStream and InflateStream tie to scope. Output files are written through
 * QSaveFile and committed as the last step, so an exception on the way leaves the old target. The
 * coroutines hand the synchronous file forms to detail::onWorker and await the outcome.
 */
#include "zorvkeep/gzip_util.h"

#include "worker.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <zlib.h>

namespace zorvkeep {

QByteArray GZipUtil::compressBytes(const QByteArray &data) {
    z_stream zs{};
    // In zlib's window bits, 15 selects the 32 KiB window and the added 16 selects the gzip
    // wrapper instead of the zlib one. The inflate calls use the same sum and so refuse data
    // without a gzip header.
    if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ZorvkeepError(QStringLiteral("gzip 初始化失败"));
    QByteArray out;
    // deflateBound gives the largest size the result can take, so a single deflate call with
    // Z_FINISH must end the stream. That is why any code but Z_STREAM_END counts as failure below.
    out.resize(qsizetype(deflateBound(&zs, uLong(data.size())) + 32));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const auto written = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw ZorvkeepError(QStringLiteral("gzip 压缩失败"));
    out.resize(written);
    return out;
}

// Unlike decompressFileSync, which turns an empty file into an empty file, this throws on empty
// input. maxSize limits the sum over all members, not each one.
QByteArray GZipUtil::decompressBytes(const QByteArray &data, std::optional<qint64> maxSize) {
    if (data.isEmpty())
        throw ZorvkeepError(QStringLiteral("gzip 格式错误: 数据为空"));
    QByteArray out;
    const auto *in = reinterpret_cast<const Bytef *>(data.constData());
    std::size_t offset = 0;
    const std::size_t total = std::size_t(data.size());
    char buffer[1 << 16];
    // Concatenated members form one stream.
    while (offset < total) {
        z_stream zs{};
        if (inflateInit2(&zs, 15 + 16) != Z_OK)
            throw ZorvkeepError(QStringLiteral("gzip 初始化失败"));
        zs.next_in = const_cast<Bytef *>(in + offset);
        zs.avail_in = uInt(total - offset);
        int rc = Z_OK;
        do {
            zs.next_out = reinterpret_cast<Bytef *>(buffer);
            zs.avail_out = sizeof buffer;
            rc = inflate(&zs, Z_NO_FLUSH);
            // Input that stops inside a member ends here too: inflate can make no progress and
            // returns Z_BUF_ERROR, usually without a message, hence the fallback text.
            if (rc != Z_OK && rc != Z_STREAM_END) {
                const QString msg = zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("数据不完整");
                inflateEnd(&zs);
                throw ZorvkeepError(QStringLiteral("gzip 格式错误: ") + msg);
            }
            const auto produced = qsizetype(sizeof buffer - zs.avail_out);
            // Checked before the append, so the result never grows past the limit, whatever the
            // packed data would expand to.
            if (maxSize && qint64(out.size()) + produced > *maxSize) {
                inflateEnd(&zs);
                throw DataTooLargeError(QStringLiteral("gzip 解压后超过大小上限: ") + QString::number(*maxSize) +
                                        QStringLiteral(" 字节"));
            }
            out.append(buffer, produced);
        } while (rc != Z_STREAM_END);
        // total_in counts what this member used, header and trailer included. With members of 100
        // and 80 bytes, offset goes from 0 to 100 to 180 and the loop ends. Other bytes after a
        // member are read as a new header and fail.
        offset += zs.total_in;
        inflateEnd(&zs);
    }
    return out;
}

namespace {
constexpr qint64 kGzipFileChunk = 256 * 1024;

QFile &openForReading(QFile &file) {
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("无法读取文件: ") + file.errorString(), file.fileName());
    return file;
}

// Returns an empty array at the end of the file and throws on a read failure, so callers can take
// empty as the end.
QByteArray readChunk(QFile &file) {
    QByteArray chunk = file.read(kGzipFileChunk);
    if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
        throw FileSystemError(QStringLiteral("无法读取文件: ") + file.errorString(), file.fileName());
    return chunk;
}

void writeOut(QSaveFile &out, const char *data, qsizetype size) {
    if (size > 0 && out.write(data, size) != size)
        throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), out.fileName());
}

void commitOut(QSaveFile &out) {
    if (!out.commit())
        throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), out.fileName());
}

// Frees the zlib state on every way out, exceptions included. Use it in place and do not copy it:
// zlib's state points back to its z_stream, and two copies would free the same memory.
struct DeflateStream {
    z_stream zs{};
    DeflateStream() {
        if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw ZorvkeepError(QStringLiteral("gzip 初始化失败"));
    }
    ~DeflateStream() { deflateEnd(&zs); }
};

struct InflateStream {
    z_stream zs{};
    InflateStream() {
        if (inflateInit2(&zs, 15 + 16) != Z_OK)
            throw ZorvkeepError(QStringLiteral("gzip 初始化失败"));
    }
    ~InflateStream() { inflateEnd(&zs); }
};
} // namespace

// Both file forms stream through fixed buffers: block files may be far larger
// than memory should hold, and the target is replaced only when complete.
qint64 GZipUtil::compressFileSync(const QString &source, const QString &target) {
    if (!QFileInfo::exists(source))
        throw FileSystemError(QStringLiteral("原始文件不存在"), source);
    QFile in(source);
    openForReading(in);
    QByteArray chunk = readChunk(in);
    if (chunk.isEmpty()) {
        // An empty source gives an empty target without a gzip header, and -1 in place of a packed
        // size. decompressFileSync accepts such a file.
        FileUtils::writeAll(target, {});
        return -1;
    }
    FileUtils::createParentDir(target);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), target);
    DeflateStream stream;
    z_stream &zs = stream.zs;
    QByteArray buffer(kGzipFileChunk, Qt::Uninitialized);
    while (true) {
        // Asked after the chunk was read, so it tells whether this chunk is the final one. A 600
        // KiB file comes as 256, 256 and 88 KiB, and the third gets Z_FINISH.
        const bool last = in.atEnd();
        zs.next_in = reinterpret_cast<Bytef *>(chunk.data());
        zs.avail_in = uInt(chunk.size());
        int rc = Z_OK;
        do {
            zs.next_out = reinterpret_cast<Bytef *>(buffer.data());
            zs.avail_out = uInt(buffer.size());
            rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR is let through: it appears when the previous call filled the buffer
            // exactly and nothing was left to write, and the loop then ends.
            if (rc == Z_STREAM_ERROR)
                throw ZorvkeepError(QStringLiteral("gzip 压缩失败"));
            writeOut(out, buffer.constData(), buffer.size() - qsizetype(zs.avail_out));
        } while (zs.avail_out == 0 && rc != Z_STREAM_END);
        if (last) {
            if (rc != Z_STREAM_END)
                throw ZorvkeepError(QStringLiteral("gzip 压缩失败"));
            break;
        }
        chunk = readChunk(in);
    }
    const auto written = qint64(zs.total_out);
    commitOut(out);
    return written;
}

void GZipUtil::decompressFileSync(const QString &source, const QString &target, std::optional<qint64> maxSize) {
    if (!QFileInfo::exists(source))
        throw FileSystemError(QStringLiteral("压缩文件不存在"), source);
    QFile in(source);
    openForReading(in);
    FileUtils::createParentDir(target);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), target);
    QByteArray chunk = readChunk(in);
    if (chunk.isEmpty()) {
        commitOut(out);
        return;
    }
    InflateStream stream;
    z_stream &zs = stream.zs;
    QByteArray buffer(kGzipFileChunk, Qt::Uninitialized);
    // True while a member is unfinished. It outlives the chunk loop because a member may span
    // chunks, or end exactly where one ends.
    bool inMember = true; // concatenated members form one stream
    qint64 written = 0;
    while (!chunk.isEmpty()) {
        zs.next_in = reinterpret_cast<Bytef *>(chunk.data());
        zs.avail_in = uInt(chunk.size());
        do {
            if (!inMember) {
                if (zs.avail_in == 0)
                    break;
                // Prepares the stream for the next member but keeps next_in and avail_in, so
                // reading goes on right after the previous trailer.
                if (inflateReset(&zs) != Z_OK)
                    throw ZorvkeepError(QStringLiteral("gzip 初始化失败"));
                inMember = true;
            }
            zs.next_out = reinterpret_cast<Bytef *>(buffer.data());
            zs.avail_out = uInt(buffer.size());
            const int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_BUF_ERROR)
                break; // no progress without more input
            if (rc != Z_OK && rc != Z_STREAM_END) {
                const QString msg = zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("数据不完整");
                throw ZorvkeepError(QStringLiteral("gzip 格式错误: ") + msg);
            }
            const qsizetype produced = buffer.size() - qsizetype(zs.avail_out);
            written += produced;
            // Tested before the bytes are written. The throw also skips commitOut, so an oversized
            // source never replaces the target.
            if (maxSize && written > *maxSize)
                throw DataTooLargeError(QStringLiteral("gzip 解压后超过大小上限: ") + QString::number(*maxSize) +
                                        QStringLiteral(" 字节"));
            writeOut(out, buffer.constData(), produced);
            if (rc == Z_STREAM_END)
                inMember = false;
        } while (zs.avail_in > 0 || zs.avail_out == 0);
        chunk = readChunk(in);
    }
    // The input ran out inside a member. This must come before the commit, or a truncated source
    // would leave a partial target that looks complete.
    if (inMember)
        throw ZorvkeepError(QStringLiteral("gzip 格式错误: 数据不完整"));
    commitOut(out);
}

// Gives the packed size, or -1 for an empty source. The paths are copied into the lambda, so the
// work does not refer to this coroutine's parameters.
QCoro::Task<qint64> GZipUtil::compressFile(QString source, QString target) {
    {
        auto work = detail::onWorker([source, target] { return compressFileSync(source, target); });
        auto outcome = co_await work;
        auto result = outcome.get();
        co_return result;
    }
}

QCoro::Task<> GZipUtil::decompressFile(QString source, QString target, std::optional<qint64> maxSize) {
    auto work = detail::onWorker([source, target, maxSize] { decompressFileSync(source, target, maxSize); });
    auto outcome = co_await work;
    outcome.get();
}

} // namespace zorvkeep
