#include "widgets/file_picker/file_system_adapter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv {

FileSystemFailure::FileSystemFailure(QString message, QString path)
    : std::runtime_error((message + QStringLiteral(" (") + path + u')').toStdString()), _message(std::move(message)),
      _path(std::move(path)) {}

QString FileSystemFailure::text() const { return _message + QStringLiteral(" (") + _path + u')'; }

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
    const QByteArray encoded = QFile::encodeName(path);
    struct stat folder {};
    if (::stat(encoded.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        throw FileSystemFailure(QStringLiteral("目录不存在"), path);
    DIR *dir = ::opendir(encoded.constData());
    if (!dir)
        throw FileSystemFailure(QStringLiteral("无法读取目录: ") + QString::fromLocal8Bit(std::strerror(errno)), path);
    const int fd = ::dirfd(dir);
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
        const QString name = QFile::decodeName(raw);
        if (name.isEmpty())
            continue;
        FileItem item;
        item.name = name;
        item.path = prefix + name;
        item.isDirectory = S_ISDIR(own.st_mode);
        item.size = qint64(target.st_size);
        item.modified = QDateTime::fromMSecsSinceEpoch(qint64(target.st_mtim.tv_sec) * 1000 + target.st_mtim.tv_nsec / 1000000);
        items.append(std::move(item));
    }
    ::closedir(dir);
    if (readError != 0)
        throw FileSystemFailure(QStringLiteral("无法读取目录: ") + QString::fromLocal8Bit(std::strerror(readError)), path);
    sortFileItems(items);
    return items;
}

QCoro::Task<QList<FileItem>> LocalFileSystemAdapter::listDirectory(QString path) {
    struct Outcome {
        QList<FileItem> items;
        std::optional<FileSystemFailure> failure;
    };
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
    co_return QDir().mkpath(path) && QFileInfo(path).isDir();
}

QCoro::Task<QList<FileItem>> LocalFileSystemAdapter::getRootPaths() {
    FileItem root;
    root.name = QStringLiteral("/");
    root.path = QStringLiteral("/");
    root.isDirectory = true;
    co_return QList<FileItem>{root};
}

} // namespace zorv
