#include "zorvkeep/file_line_reader_util.h"

#include "zorvkeep/zorvkeep_error.h"
#include "zorvline_shared/log_util.h"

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

void logLongLine(const QString &path, qint64 number, qint64 bytes) {
    zorv::LogUtil::print(QStringLiteral("跳过过长的行: ") + path + QStringLiteral(", 行 ") + QString::number(number) +
                         QStringLiteral(", ") + QString::number(bytes) + QStringLiteral(" 字节"));
}
} // namespace

// Each byte is searched for the line end once: a line longer than a chunk grows in
// `pending` without being searched again, and one past the cap is passed over.
QCoro::Task<> FileLineReaderUtil::readLines(QString path, LineHandler handler, qint64 maxLineBytes) {
    if (!QFileInfo::exists(path))
        throw FileSystemError(QStringLiteral("文件不存在"), path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("无法读取文件: ") + file.errorString(), path);
    QByteArray pending;    // the start of a line whose end has not come yet
    qint64 skipping = -1;  // bytes so far of an over-long line being passed over; -1: none
    qint64 number = 0;
    // A whole line without its "\n"; the "\r" before it is dropped.
    auto take = [&](const char *data, qsizetype size) -> std::optional<QString> {
        ++number;
        if (size > maxLineBytes) {
            logLongLine(path, number, size);
            return std::nullopt;
        }
        if (size > 0 && data[size - 1] == '\r')
            --size;
        return decodeLineStrict(data, size, number, path);
    };
    while (true) {
        const QByteArray chunk = file.read(kLineReadChunk);
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                throw FileSystemError(QStringLiteral("无法读取文件: ") + file.errorString(), path);
            break;
        }
        qsizetype start = 0;
        if (skipping >= 0 || !pending.isEmpty()) {
            const qsizetype end = chunk.indexOf('\n');
            if (end < 0) {
                if (skipping >= 0) {
                    skipping += chunk.size();
                } else if (pending.size() + chunk.size() > maxLineBytes) {
                    skipping = pending.size() + chunk.size();
                    pending = QByteArray();
                } else {
                    pending.append(chunk);
                }
                continue;
            }
            if (skipping >= 0) {
                ++number;
                logLongLine(path, number, skipping + end);
                skipping = -1;
            } else {
                pending.append(chunk.constData(), end);
                std::optional<QString> line = take(pending.constData(), pending.size());
                pending.clear();
                if (line)
                    co_await handler(std::move(*line), number);
            }
            start = end + 1;
        }
        while (true) {
            const qsizetype end = chunk.indexOf('\n', start);
            if (end < 0)
                break;
            std::optional<QString> line = take(chunk.constData() + start, end - start);
            start = end + 1;
            if (line)
                co_await handler(std::move(*line), number);
        }
        const qsizetype rest = chunk.size() - start;
        if (rest > maxLineBytes)
            skipping = rest;
        else
            pending.append(chunk.constData() + start, rest);
    }
    if (skipping >= 0) {
        ++number;
        logLongLine(path, number, skipping);
    } else if (!pending.isEmpty()) {
        // The last line keeps its "\r": only a line end takes it away.
        ++number;
        if (pending.size() > maxLineBytes) {
            logLongLine(path, number, pending.size());
        } else {
            QString line = decodeLineStrict(pending.constData(), pending.size(), number, path);
            co_await handler(std::move(line), number);
        }
    }
}

QCoro::Task<> FileLineReaderUtil::readLinesSimple(QString path, SimpleLineHandler handler, qint64 maxLineBytes) {
    LineHandler withNumber = [&handler](QString line, qint64) -> QCoro::Task<> { return handler(std::move(line)); };
    co_await readLines(std::move(path), withNumber, maxLineBytes);
}

} // namespace zorvkeep
