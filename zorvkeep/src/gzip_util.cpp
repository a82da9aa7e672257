#include "zorvkeep/gzip_util.h"

#include "worker.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_error.h"

#include <QFileInfo>
#include <zlib.h>

namespace zorvkeep {

QByteArray GZipUtil::compressBytes(const QByteArray &data) {
    z_stream zs{};
    if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ZorvkeepError(QStringLiteral("gzip 初始化失败"));
    QByteArray out;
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
            if (rc != Z_OK && rc != Z_STREAM_END) {
                const QString msg = zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("数据不完整");
                inflateEnd(&zs);
                throw ZorvkeepError(QStringLiteral("gzip 格式错误: ") + msg);
            }
            const auto produced = qsizetype(sizeof buffer - zs.avail_out);
            if (maxSize && qint64(out.size()) + produced > *maxSize) {
                inflateEnd(&zs);
                throw DataTooLargeError(QStringLiteral("gzip 解压后超过大小上限: ") + QString::number(*maxSize) +
                                        QStringLiteral(" 字节"));
            }
            out.append(buffer, produced);
        } while (rc != Z_STREAM_END);
        offset += zs.total_in;
        inflateEnd(&zs);
    }
    return out;
}

qint64 GZipUtil::compressFileSync(const QString &source, const QString &target) {
    if (!QFileInfo::exists(source))
        throw FileSystemError(QStringLiteral("原始文件不存在"), source);
    const QByteArray data = FileUtils::readAll(source);
    if (data.isEmpty()) {
        FileUtils::writeAll(target, {});
        return -1;
    }
    const QByteArray packed = compressBytes(data);
    FileUtils::writeAll(target, packed);
    return packed.size();
}

void GZipUtil::decompressFileSync(const QString &source, const QString &target) {
    if (!QFileInfo::exists(source))
        throw FileSystemError(QStringLiteral("压缩文件不存在"), source);
    const QByteArray data = FileUtils::readAll(source);
    FileUtils::writeAll(target, data.isEmpty() ? QByteArray() : decompressBytes(data));
}

QCoro::Task<qint64> GZipUtil::compressFile(QString source, QString target) {
    {
        auto work = detail::onWorker([source, target] { return compressFileSync(source, target); });
        auto outcome = co_await work;
        auto result = outcome.get();
        co_return result;
    }
}

QCoro::Task<> GZipUtil::decompressFile(QString source, QString target) {
    auto work = detail::onWorker([source, target] { decompressFileSync(source, target); });
    auto outcome = co_await work;
    outcome.get();
}

} // namespace zorvkeep
