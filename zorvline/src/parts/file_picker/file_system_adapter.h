#pragma once
// One source of folders for the picker: list, create, and the shape of its
// paths. LocalFileSystemAdapter browses this computer; the agent-proxy source
// (agent_proxy_file_system_adapter.h) the device that runs an AI employee.
#include "parts/file_picker/file_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <stdexcept>

namespace zorv {

// A listing that failed: the source's message ("目录不存在", "无法读取目录: …" or the
// device's text) and the path it was about.
class FileSystemFailure : public std::runtime_error {
public:
    FileSystemFailure(QString message, QString path);
    const QString &message() const { return _message; }
    const QString &path() const { return _path; }
    // "<message> (<path>)": what the picker shows after "无法访问路径: ".
    QString text() const;

private:
    QString _message;
    QString _path;
};

// The text of any failure a source may raise.
QString failureText(std::exception_ptr error);

class FileSystemAdapter {
public:
    virtual ~FileSystemAdapter() = default;
    virtual QString id() const = 0;
    virtual QString name() const = 0;
    virtual QCoro::Task<QList<FileItem>> listDirectory(QString path) = 0;
    // True when the folder exists afterwards; never fails.
    virtual QCoro::Task<bool> createDirectory(QString path) = 0;
    virtual QString getParentPath(const QString &path) const = 0;
    virtual QStringList getBreadcrumbs(const QString &path) const = 0;
    virtual QCoro::Task<QList<FileItem>> getRootPaths() = 0;
    virtual bool isSupported() const = 0;
};

// Local names are bytes, not always UTF-8. A path text keeps them whole: each byte that is
// not part of valid UTF-8 is held as the code point U+DC00 + byte (which valid UTF-8 never
// yields), so two names that differ only in such bytes keep different paths, and the path
// text turns back into the very bytes on disk.
QString textFromNativeName(const QByteArray &bytes);
QByteArray nativeNameFromText(const QString &text);
// What a user sees of such a text: each kept byte shown as U+FFFD.
QString displayNameText(const QString &text);

// The breadcrumb paths of a path split at a separator; a bare drive "C:" becomes "C:\".
QStringList fileBreadcrumbs(const QString &path, QChar separator);
// The parent of a path split at a separator: a top-level folder's parent is the top ("/"),
// which is its own parent; a drive root "C:\" is its own parent; a single segment is its own.
QString fileParentPath(const QString &path, QChar separator);

class LocalFileSystemAdapter : public FileSystemAdapter {
public:
    QString id() const override { return QStringLiteral("local"); }
    QString name() const override { return QStringLiteral("本地文件"); }
    // Read on a worker thread; symbolic links list as files, entries whose status cannot be
    // read are skipped.
    QCoro::Task<QList<FileItem>> listDirectory(QString path) override;
    QCoro::Task<bool> createDirectory(QString path) override;
    QString getParentPath(const QString &path) const override { return fileParentPath(path, u'/'); }
    QStringList getBreadcrumbs(const QString &path) const override { return fileBreadcrumbs(path, u'/'); }
    QCoro::Task<QList<FileItem>> getRootPaths() override;
    bool isSupported() const override { return true; }

    // The listing itself, synchronous (the worker's job; benchmarks call it).
    static QList<FileItem> listNow(const QString &path);
};

} // namespace zorv
