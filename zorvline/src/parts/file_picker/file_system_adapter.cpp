/*
 * Lists and creates folders on the local disk, and supplies the path arithmetic that goes with it.
 * Paths travel as QString and names on disk as bytes, so each system call gets its path through
 * nativeNameFromText, and names read back pass through textFromNativeName. Listing runs on a
 * worker thread and reports trouble as a FileSystemFailure, while folder creation runs in the
 * caller and answers with a bool. No state is kept between calls.
 */
#include "parts/file_picker/file_system_adapter.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv {

// The base is initialised before the members, so what() is built while both strings are still
// whole; only then are they moved.
FileSystemFailure::FileSystemFailure(QString message, QString path)
    : std::runtime_error((message + QStringLiteral(" (") + path + u')').toStdString()), _message(std::move(message)),
      _path(std::move(path)) {}

QString FileSystemFailure::text() const { return _message + QStringLiteral(" (") + _path + u')'; }

// The pointer must hold an exception, since rethrowing a null one is undefined. FileSystemFailure
// is caught before its base because text() keeps the path's kept bytes, which the UTF-8 of what()
// cannot carry.
QString failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const FileSystemFailure &f) {
        return f.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

namespace {
// ASCII bytes are valid by themselves, so only 0x80 to 0xFF are ever kept, giving U+DC80 to
// U+DCFF.
constexpr char16_t kKeptByteBase = 0xDC00;

// The length of the valid UTF-8 sequence at `at`, or 0 when its first byte is not one.
int fileNameUtf8Length(const unsigned char *p, qsizetype left) {
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int length;
    char32_t cp;
    // The lead byte fixes the length and the top bits of the code point. C3 A9 starts with 3, and
    // the loop below adds six bits: (3 << 6) | 0x29 = 0xE9. C0 and C1 are left out because they
    // could only begin overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is invalid, and the check keeps the loop from
    // reading past the buffer.
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond U+10FFFF are not valid UTF-8.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}
} // namespace

QString textFromNativeName(const QByteArray &bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    while (at < size) {
        const int length = fileNameUtf8Length(p + at, size - at);
        // Only one byte is kept before decoding resumes, so valid text right after a bad byte
        // survives: 61 FF 62 becomes "a", U+DCFF, "b".
        if (length == 0) {
            out.append(QChar(char16_t(kKeptByteBase + p[at])));
            ++at;
            continue;
        }
        out.append(QString::fromUtf8(reinterpret_cast<const char *>(p + at), length));
        at += length;
    }
    return out;
}

// Inverse of textFromNativeName. Ordinary text is encoded in whole runs between kept bytes, so a
// surrogate pair is never split across two conversions.
QByteArray nativeNameFromText(const QString &text) {
    QByteArray out;
    out.reserve(text.size());
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            out.append(QStringView(text).mid(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A kept byte is a lone low surrogate in 0xDC80..0xDCFF.
        const bool pairedLow = i > 0 && QChar::isHighSurrogate(text[i - 1].unicode());
        // The pair test matters because real characters use the same range: U+1F4C1 is D83D DCC1,
        // and without the test its second half would be written as the raw byte C1.
        if (u >= kKeptByteBase + 0x80 && u <= kKeptByteBase + 0xFF && !pairedLow) {
            flush(i);
            out.append(char(u - kKeptByteBase));
            runStart = i + 1;
        }
    }
    flush(text.size());
    return out;
}

// For display only: the replacement loses the byte, so the result must not be used to reach the
// file again.
QString displayNameText(const QString &text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out[i].unicode();
        const bool pairedLow = i > 0 && QChar::isHighSurrogate(text[i - 1].unicode());
        if (u >= kKeptByteBase + 0x80 && u <= kKeptByteBase + 0xFF && !pairedLow)
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

// Each crumb is a full path prefix, not a bare name: "/home/ann" gives "/home" and "/home/ann".
// Empty segments add nothing, so "/" alone gives an empty list.
QStringList fileBreadcrumbs(const QString &path, QChar separator) {
    QStringList crumbs;
    qsizetype pos = 0;
    while (pos < path.size()) {
        const qsizetype next = path.indexOf(separator, pos);
        const qsizetype end = next < 0 ? path.size() : next;
        if (end > pos) {
            QString crumb = path.left(end);
            if (crumb.size() == 2 && crumb[1] == u':')
                crumb += u'\\';
            crumbs.append(crumb);
        }
        pos = end + 1;
    }
    return crumbs;
}

QString fileParentPath(const QString &path, QChar separator) {
    const QStringList parts = path.split(separator);
    if (parts.size() < 2)
        return path;
    // "C:\" splits into "C:" and an empty part, and "C:\Work" also into two, so both return "C:\"
    // instead of the bare "C:".
    if (separator == u'\\' && parts.size() == 2 && parts[0].size() == 2 && parts[0][1] == u':')
        return parts[0] + u'\\';
    const QString rest = parts.mid(0, parts.size() - 1).join(separator);
    if (rest.isEmpty()) {
        // A top-level folder ("/home") has the top as its parent; the top is its own.
        if (path.startsWith(separator))
            return QString(separator);
        return path;
    }
    return rest;
}

QList<FileItem> LocalFileSystemAdapter::listNow(const QString &path) {
    const QByteArray encoded = nativeNameFromText(path);
    struct stat folder {};
    // stat follows links, so a path that is itself a link to a folder can be listed.
    if (::stat(encoded.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        throw FileSystemFailure(QStringLiteral("目录不存在"), path);
    DIR *dir = ::opendir(encoded.constData());
    if (!dir)
        throw FileSystemFailure(QStringLiteral("无法读取目录: ") + QString::fromLocal8Bit(std::strerror(errno)), path);
    // The descriptor belongs to dir and ends with closedir; it must not be closed separately.
    // Entries are looked up relative to it, without building a full path for each.
    const int fd = ::dirfd(dir);
    // Avoids a double slash when the root itself is listed.
    const QString prefix = path.endsWith(u'/') ? path : path + u'/';
    QList<FileItem> items;
    int readError = 0;
    for (;;) {
        // errno tells an end of the folder from a failed read: clear it before each read.
        errno = 0;
        dirent *entry = ::readdir(dir);
        if (!entry) {
            readError = errno;
            break;
        }
        const char *raw = entry->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
            continue;
        struct stat own {}, target {};
        // The type is the entry's own (a link is a file); size and time read through a link.
        if (::fstatat(fd, raw, &own, AT_SYMLINK_NOFOLLOW) != 0 || ::fstatat(fd, raw, &target, 0) != 0)
            continue;
        const QString name = textFromNativeName(QByteArray(raw));
        if (name.isEmpty())
            continue;
        FileItem item;
        // The name is for the eye, while the path keeps the undecodable bytes so the entry can be
        // opened later.
        item.name = displayNameText(name);
        item.path = prefix + name;
        item.isDirectory = S_ISDIR(own.st_mode);
        item.size = qint64(target.st_size);
        item.modified = QDateTime::fromMSecsSinceEpoch(qint64(target.st_mtim.tv_sec) * 1000 + target.st_mtim.tv_nsec / 1000000);
        items.append(std::move(item));
    }
    ::closedir(dir);
    // Thrown only after closedir, so the handle is not leaked, and from the saved code, since
    // closedir may change errno. Entries read before the failure are dropped.
    if (readError != 0)
        throw FileSystemFailure(QStringLiteral("无法读取目录: ") + QString::fromLocal8Bit(std::strerror(readError)), path);
    // readdir promises no order.
    sortFileItems(items);
    return items;
}

QCoro::Task<QList<FileItem>> LocalFileSystemAdapter::listDirectory(QString path) {
    struct Outcome {
        QList<FileItem> items;
        std::optional<FileSystemFailure> failure;
    };
    // The failure crosses threads as a value and is thrown again after the await, so the caller
    // catches a FileSystemFailure itself. The path is captured by copy because the lambda runs on
    // another thread.
    QFuture<Outcome> future = QtConcurrent::run([path] {
        Outcome o;
        try {
            o.items = listNow(path);
        } catch (const FileSystemFailure &f) {
            o.failure = f;
        }
        return o;
    });
    Outcome outcome = co_await future;
    if (outcome.failure)
        throw *outcome.failure;
    co_return outcome.items;
}

QCoro::Task<bool> LocalFileSystemAdapter::createDirectory(QString path) {
    if (path.isEmpty())
        co_return false;
    // Folder by folder on the native bytes, so a parent with a non-UTF-8 name is found.
    const QByteArray native = nativeNameFromText(path);
    // Starting past a leading slash avoids an empty first part. For "/a/b" the loop makes "/a",
    // then "/a/b".
    qsizetype at = native.startsWith('/') ? 1 : 0;
    for (;;) {
        const qsizetype slash = native.indexOf('/', at);
        const QByteArray part = slash < 0 ? native : native.left(slash);
        // An existing parent is fine, but any other error stops the walk; folders already made
        // stay.
        if (!part.isEmpty() && ::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            co_return false;
        if (slash < 0)
            break;
        at = slash + 1;
    }
    struct stat st {};
    // EEXIST is also reported for a plain file of that name, so the final stat decides whether a
    // folder is really there.
    co_return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QCoro::Task<QList<FileItem>> LocalFileSystemAdapter::getRootPaths() {
    FileItem root;
    root.name = QStringLiteral("/");
    root.path = QStringLiteral("/");
    root.isDirectory = true;
    co_return QList<FileItem>{root};
}

} // namespace zorv
