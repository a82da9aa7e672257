#pragma once
// Reads a text file line by line without holding it whole: each line goes to an
// asynchronous handler, which finishes before the next line is read.
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace zorvkeep {

class FileLineReaderUtil {
public:
    using LineHandler = std::function<QCoro::Task<>(QString line, qint64 number)>;
    using SimpleLineHandler = std::function<QCoro::Task<>(QString line)>;

    // Lines end at "\n"; one "\r" before it is dropped. A last line without
    // "\n" is handed over unchanged (its "\r" kept); a final "\n" gives no
    // extra empty line. Numbers count from 1. The bytes must be UTF-8 (a BOM is
    // kept as a character); anything else fails. A missing file fails with a
    // FileSystemError "文件不存在" for the path; a failing handler ends the reading.
    // A line of more than `maxLineBytes` bytes is logged and skipped (its number still
    // counts); reading takes time in proportion to the file's size whatever its lines.
    static constexpr qint64 kMaxLineBytes = qint64(64) << 20;
    static QCoro::Task<> readLines(QString path, LineHandler handler, qint64 maxLineBytes = kMaxLineBytes);
    static QCoro::Task<> readLinesSimple(QString path, SimpleLineHandler handler, qint64 maxLineBytes = kMaxLineBytes);
};

} // namespace zorvkeep
