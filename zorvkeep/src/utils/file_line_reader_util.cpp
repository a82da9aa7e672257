#include "zorvkeep/file_line_reader_util.h"

#include "zorvkeep/zorvkeep_error.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace zorvkeep {

namespace {
constexpr qint64 kLineReadChunk = 256 * 1024;

// "\n" and "\r" never occur inside a UTF-8 sequence, so lines can be cut from
// the bytes and decoded one by one; a sequence broken at a line end is an error
// as it would be in the whole text.
QString decodeLineStrict(const char *data, qsizetype size, qint64 number, const QString &path) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString line = decoder.decode(QByteArrayView(data, size));
    if (decoder.hasError())
        throw FileSystemError(QStringLiteral("文件不是有效的 UTF-8 文本, 行 ") + QString::number(number), path);
    return line;
}
} // namespace

QCoro::Task<> FileLineReaderUtil::readLines(QString path, LineHandler handler) {
    if (!QFileInfo::exists(path))
        throw FileSystemError(QStringLiteral("文件不存在"), path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("无法读取文件: ") + file.errorString(), path);
    QByteArray pending;
    qint64 number = 0;
    while (true) {
        const QByteArray chunk = file.read(kLineReadChunk);
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                throw FileSystemError(QStringLiteral("无法读取文件: ") + file.errorString(), path);
            break;
        }
        pending.append(chunk);
        qsizetype start = 0;
        while (true) {
            const qsizetype lineEnd = pending.indexOf('\n', start);
            if (lineEnd < 0)
                break;
            qsizetype end = lineEnd;
            if (end > start && pending.at(end - 1) == '\r')
                --end;
            ++number;
            QString line = decodeLineStrict(pending.constData() + start, end - start, number, path);
            start = lineEnd + 1;
            co_await handler(std::move(line), number);
        }
        pending.remove(0, start);
    }
    if (!pending.isEmpty()) {
        ++number;
        QString line = decodeLineStrict(pending.constData(), pending.size(), number, path);
        co_await handler(std::move(line), number);
    }
}

QCoro::Task<> FileLineReaderUtil::readLinesSimple(QString path, SimpleLineHandler handler) {
    LineHandler withNumber = [&handler](QString line, qint64) -> QCoro::Task<> { return handler(std::move(line)); };
    co_await readLines(std::move(path), withNumber);
}

} // namespace zorvkeep
