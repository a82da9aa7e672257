/*
 * Serves the storage operations from a local folder. A storage path passes through relativePath,
 * which refuses text that leads out of the base, and fullPath, which joins the result to the base
 * path. readFile and writeFile then work through FileUtils, while uploadFile and downloadFile hand
 * copyReplacing to detail::onWorker, one with the storage side as target and the other as source.
 * The methods share no state but the base path.
 */
#include "zorvkeep/file_storage_client.h"

#include "worker.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zorvkeep {

FileStorageClient::FileStorageClient(QString basePath) : _basePath(std::move(basePath)) {}

// The ".." test has to follow cleanPath, which resolves inner steps: "a/../b" becomes "b" and
// passes, "a/../../b" becomes "../b" and is refused. The root comes back as an empty string,
// whether it was given as "", "." or "a/..".
QString FileStorageClient::relativePath(const QString &path) const {
    if (path.contains(QChar(0)) || QDir::isAbsolutePath(path))
        throw ArgumentError(QStringLiteral("存储路径不安全: '") + path + u'\'');
    const QString cleaned = path.isEmpty() ? QString() : QDir::cleanPath(path);
    if (cleaned == u".." || cleaned.startsWith(QStringLiteral("../")))
        throw ArgumentError(QStringLiteral("存储路径不安全: '") + path + u'\'');
    return cleaned == u"." ? QString() : cleaned;
}

QString FileStorageClient::fullPath(const QString &path) const {
    const QString rel = relativePath(path);
    // Without a base, paths are relative to the working directory, and the root needs "." because
    // an empty string names no folder.
    if (_basePath.isEmpty())
        return rel.isEmpty() ? QStringLiteral(".") : rel;
    return rel.isEmpty() ? QDir::cleanPath(_basePath) : QDir::cleanPath(_basePath + u'/' + rel);
}

QCoro::Task<QList<ZorvkeepStorageFile>> FileStorageClient::listFiles(QString path) {
    const QString rel = relativePath(path);
    const QString full = fullPath(path);
    QList<ZorvkeepStorageFile> out;
    QFileInfo info(full);
    if (!info.exists() || !info.isDir())
        co_return out;
    QDir dir(full);
    const QFileInfoList children =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &child : children) {
        const QString name = child.fileName();
        // Entry paths start at the base, so a caller can pass them back to the other methods:
        // "c.msg" inside "a/b" is listed as "a/b/c.msg".
        out.append({rel.isEmpty() ? name : rel + u'/' + name, child.isDir()});
    }
    co_return out;
}

QCoro::Task<std::optional<QByteArray>> FileStorageClient::readFile(QString path) {
    const QString full = fullPath(path);
    // A folder at the path also counts as no file. A file that exists but cannot be read throws
    // from readAll instead.
    if (!QFileInfo(full).isFile())
        co_return std::nullopt;
    co_return FileUtils::readAll(full);
}

QCoro::Task<> FileStorageClient::writeFile(QString path, QByteArray data) {
    FileUtils::writeAll(fullPath(path), data);
    co_return;
}

// Streams the copy through a fixed buffer (block files may be large) and
// replaces the target only when the copy is whole.
static void copyReplacing(const QString &from, const QString &to) {
    if (!QFileInfo(from).isFile())
        throw FileSystemError(QStringLiteral("文件不存在"), from);
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("无法读取文件: ") + in.errorString(), from);
    FileUtils::createParentDir(to);
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), to);
    while (true) {
        const QByteArray chunk = in.read(256 * 1024);
        // An empty chunk means either the end or a read failure. Without the error check, a copy
        // cut short would be committed as whole.
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                throw FileSystemError(QStringLiteral("无法读取文件: ") + in.errorString(), from);
            break;
        }
        if (out.write(chunk) != chunk.size())
            throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), to);
    }
    // The target changes here and not before: a throw above skips the commit, and QSaveFile then
    // discards its temporary file.
    if (!out.commit())
        throw FileSystemError(QStringLiteral("无法写入文件: ") + out.errorString(), to);
}

QCoro::Task<> FileStorageClient::uploadFile(QString remotePath, QString localPath) {
    const QString full = fullPath(remotePath);
    FileUtils::createParentDir(full);
    auto work = detail::onWorker([localPath, full] { copyReplacing(localPath, full); });
    auto outcome = co_await work;
    outcome.get();
}

QCoro::Task<> FileStorageClient::downloadFile(QString remotePath, QString localPath) {
    const QString full = fullPath(remotePath);
    FileUtils::createParentDir(localPath);
    auto work = detail::onWorker([full, localPath] { copyReplacing(full, localPath); });
    auto outcome = co_await work;
    outcome.get();
}

QCoro::Task<> FileStorageClient::deleteFile(QString path) {
    const QString full = fullPath(path);
    QFile f(full);
    // A missing file counts as deleted, so the call can be repeated.
    if (QFileInfo(full).isFile() && !f.remove())
        throw FileSystemError(QStringLiteral("无法删除文件: ") + f.errorString(), full);
    co_return;
}

QCoro::Task<> FileStorageClient::createFolder(QString path) {
    const QString full = fullPath(path);
    if (!QFileInfo(full).isDir() && !QDir().mkpath(full))
        throw FileSystemError(QStringLiteral("无法创建文件夹"), full);
    co_return;
}

QCoro::Task<> FileStorageClient::deleteFolder(QString path) {
    // Tests the cleaned path, so "." and "a/.." are refused as well as "".
    if (relativePath(path).isEmpty())
        throw ArgumentError(QStringLiteral("不能删除存储根文件夹"));
    const QString full = fullPath(path);
    if (QFileInfo(full).isDir() && !QDir(full).removeRecursively())
        throw FileSystemError(QStringLiteral("无法删除文件夹"), full);
    co_return;
}

} // namespace zorvkeep
