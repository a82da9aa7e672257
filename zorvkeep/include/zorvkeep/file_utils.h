#pragma once
// File operations of the engine on local paths. Their line and name rules are
// part of the engine's file formats: lines stand between single line feeds with
// none after the last, and a path's last segment counts backslashes as slashes.
#include "zorvline_shared/moment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zorvkeep {

class FileUtils {
public:
    static void createParentDir(const QString &path);
    static bool exist(const QString &path);
    static qint64 getFileLength(const QString &path); // throws FileSystemError when missing
    static QStringList readLines(const QString &path);
    static void writeLines(const QString &path, const QStringList &lines);
    static void appendLine(const QString &path, const QString &line);
    // appendLine, then the file's data (and, for a new file, its folder entry) synced to the disk.
    static void appendLineDurably(const QString &path, const QString &line);
    static void appendString(const QString &path, const QString &text);
    static void appendFile(const QString &target, const QString &source);
    static void deleteFile(const QString &path);

    static QByteArray readAll(const QString &path);                  // throws FileSystemError
    static void writeAll(const QString &path, const QByteArray &data); // whole, atomically; creates the parent

    static QString getFileName(const QString &path);
    static QString getFileExtension(const QString &path);
    static QString getTimeFilePath(const zorv::Moment &time); // YYYY-MM-DD-HH of the time's own fields
    static QString getDateFilePath(const zorv::Moment &time); // YYYY-MM-DD

    // A single path segment that stays inside its folder: not empty, not "." or
    // "..", without "/", "\" or NUL. Names that come from a back end or from the
    // user (device ids, file names, key ids) must pass before they touch a path.
    static bool isSafeName(const QString &name);
    static void requireSafeName(const QString &name, const QString &what); // throws ArgumentError
};

} // namespace zorvkeep
