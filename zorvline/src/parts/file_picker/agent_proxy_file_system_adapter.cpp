#include "parts/file_picker/agent_proxy_file_system_adapter.h"

#include "parts/file_picker/agent_file_proxy.h"


namespace zorv {

using namespace file_picker;

AgentProxyFileSystemAdapter::AgentProxyFileSystemAdapter(std::shared_ptr<AgentFileProxy> proxy, QString label,
                                                         bool isWindows)
    : _proxy(std::move(proxy)), _label(std::move(label)), _isWindows(isWindows) {}

QString AgentProxyFileSystemAdapter::id() const { return QStringLiteral("agent_proxy_") + _proxy->employeeId(); }

QString AgentProxyFileSystemAdapter::name() const { return _label + QStringLiteral(" 文件"); }

bool AgentProxyFileSystemAdapter::isSupported() const { return !_proxy->isLocal(); }

QChar AgentProxyFileSystemAdapter::detectPathSeparator(const QString &path) {
    return path.contains(u'\\') ? QChar(u'\\') : QChar(u'/');
}

std::optional<QDateTime> AgentProxyFileSystemAdapter::parseDateTime(const std::optional<QString> &text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(*text, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

QList<FileItem> AgentProxyFileSystemAdapter::parseItems(const QList<DirectoryItem> &items) {
    QList<FileItem> out;
    out.reserve(items.size());
    for (const DirectoryItem &d : items) {
        FileItem f;
        f.name = d.name;
        f.path = d.path;
        f.isDirectory = d.isDirectory;
        f.size = d.size;
        f.modified = parseDateTime(d.modified);
        out.append(std::move(f));
    }
    return out;
}

QCoro::Task<QList<FileItem>> AgentProxyFileSystemAdapter::listDirectory(QString path) {
    // A request that cannot be completed propagates unchanged.
    DirectoryListingResult result = co_await _proxy->listDirectory(path);
    if (result.error)
        throw FileSystemFailure(*result.error, path);
    co_return parseItems(result.items);
}

QCoro::Task<bool> AgentProxyFileSystemAdapter::createDirectory(QString path) {
    try {
        FileOpResult result = co_await _proxy->createDirectory(path);
        co_return result.success;
    } catch (...) {
        co_return false;
    }
}

QString AgentProxyFileSystemAdapter::getParentPath(const QString &path) const {
    return fileParentPath(path, detectPathSeparator(path));
}

QStringList AgentProxyFileSystemAdapter::getBreadcrumbs(const QString &path) const {
    return fileBreadcrumbs(path, detectPathSeparator(path));
}

QCoro::Task<QList<FileItem>> AgentProxyFileSystemAdapter::getRootPaths() {
    if (_isWindows) {
        QList<FileItem> drives = co_await getRemoteDrives();
        co_return drives;
    }
    try {
        DirectoryListingResult result = co_await _proxy->listDirectory(QStringLiteral("/"));
        if (!result.error)
            co_return parseItems(result.items);
    } catch (...) {
        // Unreachable or failed: the drive list below, which never fails.
    }
    QList<FileItem> drives = co_await getRemoteDrives();
    co_return drives;
}

namespace {

// One drive letter's question; a failure skips the letter.
QCoro::Task<bool> agentAskDrive(std::shared_ptr<AgentFileProxy> proxy, QString drive) {
    try {
        PathExistsResult r = co_await proxy->checkPathExists(drive);
        co_return r.exists;
    } catch (...) {
        co_return false;
    }
}

} // namespace

QCoro::Task<QList<FileItem>> AgentProxyFileSystemAdapter::getRemoteDrives() {
    // Tasks start at once: the 26 questions are all out before the first answer is awaited,
    // and the answers are read in letter order whatever order they arrive in.
    std::vector<QCoro::Task<bool>> asks;
    asks.reserve(26);
    for (int i = 0; i < 26; ++i)
        asks.push_back(agentAskDrive(_proxy, QString(QChar(u'A' + i)) + QStringLiteral(":\\")));
    QList<int> found(26, 0);
    for (int i = 0; i < 26; ++i) {
        const bool exists = co_await std::move(asks[i]);
        found[i] = exists ? 1 : 0;
    }
    QList<FileItem> drives;
    for (int i = 0; i < 26; ++i) {
        if (!found[i])
            continue;
        FileItem f;
        const QString letter(QChar(u'A' + i));
        f.name = letter + u':';
        f.path = letter + QStringLiteral(":\\");
        f.isDirectory = true;
        drives.append(f);
    }
    co_return drives;
}

} // namespace zorv
