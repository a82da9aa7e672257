/*
 * Gives the engine its local file access: whole-file reads and writes, line lists, appends, and
 * names built from paths or times. Whole-file writes go through QSaveFile and replace the target
 * at commit, while appends change the file in place. Line files carry no newline after the last
 * line, a rule that writeLines and appendLine keep together and readLines accepts. Failures are
 * mostly thrown as FileSystemError, but deleteFile just logs them.
 */
#include "zorvkeep/file_utils.h"

#include "zorvkeep/zorvkeep_error.h"
#include "zorvline_shared/log_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zorvkeep {

void FileUtils::createParentDir(const QString &path) {
    const QString parent = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(parent) && !QDir().mkpath(parent))
        throw FileSystemError(QStringLiteral("无法创建文件夹"), parent);
}

bool FileUtils::exist(const QString &path) {
    if (path.isEmpty())
        return false;
    QFileInfo info(path);
    return info.exists() && info.isFile();
}

// Throws for a missing file because QFileInfo::size() would report 0, which looks like an empty
// one.
qint64 FileUtils::getFileLength(const QString &path) {
    QFileInfo info(path);
    if (!info.exists())
        throw FileSystemError(QStringLiteral("文件不存在"), path);
    return info.size();
}

QByteArray FileUtils::readAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("无法读取文件: ") + f.errorString(), path);
    QByteArray data = f.readAll();
    // QFile::readAll returns whatever it got before a failure, so the error state has to be
    // checked to tell a partial result from a whole one.
    if (f.error() != QFileDevice::NoError)
        throw FileSystemError(QStringLiteral("无法读取文件: ") + f.errorString(), path);
    return data;
}

void FileUtils::writeAll(const QString &path, const QByteArray &data) {
    createParentDir(path);
    QSaveFile f(path);
    // The tests run left to right, so commit is reached only after every byte was written. After a
    // failure the old file stays in place.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(data) != data.size() || !f.commit())
        throw FileSystemError(QStringLiteral("无法写入文件: ") + f.errorString(), path);
}

// Ends a line at "\n", "\r" or "\r\n" and keeps blank lines: "a\r\n\nb" gives "a", "" and "b". A
// missing file gives an empty list.
QStringList FileUtils::readLines(const QString &path) {
    if (!QFileInfo::exists(path))
        return {};
    const QString text = QString::fromUtf8(readAll(path));
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r') {
            lines << text.mid(start, i - start);
            // Steps over the second half of a "\r\n" pair, which would otherwise add a blank line.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // Text after the last break is a line of its own; "a\n" leaves nothing here and gives just
    // "a".
    if (start < n)
        lines << text.mid(start);
    return lines;
}

void FileUtils::writeLines(const QString &path, const QStringList &lines) {
    writeAll(path, lines.join(u'\n').toUtf8());
}

static void appendBytes(const QString &path, const QByteArray &bytes) {
    FileUtils::createParentDir(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw FileSystemError(QStringLiteral("无法写入文件: ") + f.errorString(), path);
    // The flush brings a failure of the buffered write to light here, since the destructor could
    // not report it.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw FileSystemError(QStringLiteral("无法写入文件: ") + f.errorString(), path);
}

// The break goes in front of the new line, not after it: "a" and then "b" leave "a\nb" in the
// file.
void FileUtils::appendLine(const QString &path, const QString &line) {
    if (QFileInfo::exists(path))
        appendBytes(path, QByteArray("\n") + line.toUtf8());
    else
        appendBytes(path, line.toUtf8());
}

// Returns after fsync has pushed the line to the storage device. If it throws, the line may
// already be in the file. Whether the file is new must be noted before appendLine creates it.
void FileUtils::appendLineDurably(const QString &path, const QString &line) {
    const bool made = !QFileInfo::exists(path);
    appendLine(path, line);
    const auto syncPath = [](const QString &target, int flags) {
        const int fd = ::open(QFile::encodeName(target).constData(), flags | O_CLOEXEC);
        if (fd < 0)
            throw FileSystemError(QStringLiteral("无法写入文件: ") + QString::fromLocal8Bit(std::strerror(errno)), target);
        const int rc = ::fsync(fd);
        // Saved at once, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (rc != 0)
            throw FileSystemError(QStringLiteral("无法写入文件: ") + QString::fromLocal8Bit(std::strerror(error)), target);
    };
    syncPath(path, O_WRONLY | O_APPEND);
    // A new file's name is an entry in its folder, which needs an fsync of its own; without it the
    // file itself could be missing after a power loss.
    if (made)
        syncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void FileUtils::appendString(const QString &path, const QString &text) { appendBytes(path, text.toUtf8()); }

void FileUtils::appendFile(const QString &target, const QString &source) {
    createParentDir(target);
    QFile in(source);
    if (!in.exists())
        throw FileSystemError(QStringLiteral("源文件不存在"), source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("无法读取文件: ") + in.errorString(), source);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), target);
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw FileSystemError(QStringLiteral("无法读取文件: ") + in.errorString(), source);
        if (out.write(chunk) != chunk.size())
            throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), target);
    }
}

void FileUtils::deleteFile(const QString &path) {
    if (path.isEmpty())
        return;
    QFile f(path);
    if (f.exists() && !f.remove())
        zorv::LogUtil::print(QStringLiteral("删除文件失败: ") + path + QStringLiteral(", 错误: ") + f.errorString());
}

// Accepts both separators on every platform. A path that ends in one gives an empty name.
QString FileUtils::getFileName(const QString &path) {
    QString p = path;
    p.replace(u'\\', u'/');
    return p.section(u'/', -1);
}

QString FileUtils::getFileExtension(const QString &path) {
    const QString name = getFileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers no dot (-1) and a leading dot (0), so ".msg" has no extension, while "a.tar.gz" gives
    // "gz".
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

static QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Month, day and hour are padded to two digits, so names of four-digit years sort in time order: 7
// March 2025, 9 o'clock gives "2025-03-07-09".
QString FileUtils::getTimeFilePath(const zorv::Moment &time) {
    return QString::number(time.year()) + u'-' + two(time.month()) + u'-' + two(time.day()) + u'-' + two(time.hour());
}

QString FileUtils::getDateFilePath(const zorv::Moment &time) {
    return QString::number(time.year()) + u'-' + two(time.month()) + u'-' + two(time.day());
}

// Accepts a name that can stand as one path component. Dots inside it are allowed, so "a..b"
// passes while ".." does not.
bool FileUtils::isSafeName(const QString &name) {
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c == QChar(0))
            return false;
    }
    return true;
}

void FileUtils::requireSafeName(const QString &name, const QString &what) {
    if (!isSafeName(name))
        throw ArgumentError(what + QStringLiteral("不是安全的名称: '") + name + u'\'');
}

} // namespace zorvkeep
