#pragma once
// The folders of the device on which an AI employee's agent runs, through the
// employee's agent proxy. The proxy is the caller's: shared, never disposed here.
#include "parts/file_picker/file_system_adapter.h"

#include <memory>

namespace zorv {

namespace file_picker {
class AgentFileProxy;
struct DirectoryItem;
} // namespace file_picker

class AgentProxyFileSystemAdapter : public FileSystemAdapter {
public:
    AgentProxyFileSystemAdapter(std::shared_ptr<file_picker::AgentFileProxy> proxy, QString label, bool isWindows);

    QString id() const override;
    // The label, a blank and "文件".
    QString name() const override;
    QCoro::Task<QList<FileItem>> listDirectory(QString path) override;
    QCoro::Task<bool> createDirectory(QString path) override;
    QString getParentPath(const QString &path) const override;
    QStringList getBreadcrumbs(const QString &path) const override;
    QCoro::Task<QList<FileItem>> getRootPaths() override;
    // Only for an agent that runs on another device.
    bool isSupported() const override;

    file_picker::AgentFileProxy *proxy() const { return _proxy.get(); }
    const QString &label() const { return _label; }
    bool isWindows() const { return _isWindows; }

    // "\" when the path holds a backslash, else "/".
    static QChar detectPathSeparator(const QString &path);
    static QList<FileItem> parseItems(const QList<file_picker::DirectoryItem> &items);
    // ISO-8601 text; none for an absent, empty or unreadable text.
    static std::optional<QDateTime> parseDateTime(const std::optional<QString> &text);
    // The drives A: … Z: that exist, asked all at once, in letter order.
    QCoro::Task<QList<FileItem>> getRemoteDrives();

private:
    std::shared_ptr<file_picker::AgentFileProxy> _proxy;
    QString _label;
    bool _isWindows;
};

} // namespace zorv
