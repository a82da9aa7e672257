#pragma once
// Gzip of the engine's message, block and index files: deflate level 6, 15-bit
// window, memory level 8, default strategy, the codec's default header. An empty
// source file is stored as an empty file; the in-memory forms are always streams.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorvkeep {

class GZipUtil {
public:
    static QByteArray compressBytes(const QByteArray &data);
    // Throws ZorvkeepError on a bad stream, and DataTooLargeError as soon as the
    // output would pass `maxSize` bytes (a stream written elsewhere may inflate
    // to far more than its own size).
    static QByteArray decompressBytes(const QByteArray &data, std::optional<qint64> maxSize = std::nullopt);
    // Size of the written file, or -1 when the source was empty.
    static QCoro::Task<qint64> compressFile(QString source, QString target);
    // The file forms stop with DataTooLargeError, leaving no target, once the output
    // would pass `maxSize` bytes.
    static QCoro::Task<> decompressFile(QString source, QString target, std::optional<qint64> maxSize = std::nullopt);
    // The same work without leaving the calling thread.
    static qint64 compressFileSync(const QString &source, const QString &target);
    static void decompressFileSync(const QString &source, const QString &target,
                                   std::optional<qint64> maxSize = std::nullopt);
};

} // namespace zorvkeep
