#pragma once
// The back end as a folder on a WebDAV server below a base URL (MKCOL, PROPFIND
// with Depth 1, GET, PUT, DELETE; optional Basic authentication).
#include "zorvkeep/zorvkeep_storage_client_service.h"

#include "zorvkeep/zorvkeep_config.h"

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace zorvkeep {

namespace detail {
struct HttpResponse;
}

class WebDAVStorageClient : public ZorvkeepStorageClientService {
public:
    // A request during which no data moves for `transferTimeout` fails.
    WebDAVStorageClient(QString url, std::optional<QString> username, std::optional<QString> password,
                        std::chrono::milliseconds transferTimeout = ZorvkeepConfig::kDefaultTransferTimeout);
    ~WebDAVStorageClient() override;

    QCoro::Task<QList<ZorvkeepStorageFile>> listFiles(QString path) override;
    QCoro::Task<std::optional<QByteArray>> readFile(QString path) override;
    QCoro::Task<> writeFile(QString path, QByteArray data) override;
    QCoro::Task<> uploadFile(QString remotePath, QString localPath) override;
    QCoro::Task<> downloadFile(QString remotePath, QString localPath) override;
    QCoro::Task<> deleteFile(QString path) override;
    QCoro::Task<> createFolder(QString path) override;
    QCoro::Task<> deleteFolder(QString path) override;
    // A base URL whose folder the server does not have: MKCOL from the first missing level
    // down. Fails "无法访问同步文件夹: " or "无法创建同步文件夹: " + status + ", URL: " + URL.
    QCoro::Task<> ensureBaseFolder() override;

    static QString normalizePath(const QString &path);
    QString fullUrl(const QString &path) const;
    // "Basic " + Base64 of "user:password"; none without both texts.
    std::optional<QByteArray> authorizationHeader() const;
    static QByteArray propfindBody();
    // Entries of a 207 answer to a PROPFIND of `requestedPath` at `requestUrl`.
    static QList<ZorvkeepStorageFile> parseListing(const QByteArray &body, const QString &requestUrl,
                                                   const QString &requestedPath);

private:
    QCoro::Task<> ensureParentDirsExist(QString path);
    // The status of a MKCOL on a full folder URL (a trailing "/" is added).
    QCoro::Task<int> makeCollection(QString url);
    QCoro::Task<detail::HttpResponse> propfind(QString url, QByteArray depth);
    QCoro::Task<> createBaseCollection(QString url);
    class RequestBuilder;

    QString _url;
    std::optional<QString> _username;
    std::optional<QString> _password;
    std::chrono::milliseconds _transferTimeout;
    std::unique_ptr<QNetworkAccessManager> _nam;
};

} // namespace zorvkeep
