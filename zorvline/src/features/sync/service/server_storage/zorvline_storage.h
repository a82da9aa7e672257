#pragma once
// The sync back end of spaces whose server is an account server: the maker's own
// ("official") or a self-hosted one ("private"). Listing and deleting are RPC calls
// of the server's storage endpoint, reads are plain GETs (for the official server
// through the public asset endpoint), writes and uploads go through the chunked
// upload of resumable_upload.h.
#include "features/sync/service/server_storage/resumable_upload.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"

#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zorv {

class AsyncMutex;
class Client;
class SessionManager;
struct ZorvResponse;

class ZorvlineStorage : public zorvkeep::ZorvkeepStorageClientService {
public:
    // The setting of the maker's asset endpoint (where the server publishes each user's files).
    static inline const QString kAssetsUrlKey = QStringLiteral("zorvline.server.assetsUrl");
    static inline const QString kDefaultAssetsUrl = QStringLiteral("https://assets.zorvline.invalid/");
    static QString assetsEndpoint();
    // The maker's domain: the host of the account-server address.
    static QString makerDomain();

    // Every request gives up when no data moves for `transferTimeout`.
    explicit ZorvlineStorage(std::chrono::milliseconds transferTimeout = std::chrono::milliseconds(60000));
    ~ZorvlineStorage() override;

    // The session the user opened in the account screens, when it is signed in with `email`
    // at the maker's server.
    QCoro::Task<bool> initOfficialClient(QString email);
    // Signs in at a self-hosted server, or finds the session of an earlier start again.
    QCoro::Task<bool> initPrivateClient(QString serverUrl, QString email, QString password);

    QCoro::Task<QList<zorvkeep::ZorvkeepStorageFile>> listFiles(QString path) override;
    QCoro::Task<std::optional<QByteArray>> readFile(QString path) override;
    QCoro::Task<> writeFile(QString path, QByteArray data) override;
    QCoro::Task<> uploadFile(QString remotePath, QString localPath) override;
    QCoro::Task<> downloadFile(QString remotePath, QString localPath) override;
    QCoro::Task<> deleteFile(QString path) override;
    QCoro::Task<> createFolder(QString path) override;
    QCoro::Task<> deleteFolder(QString path) override;

    // Fails with the failure text, ": " and the server's reason unless the code is 200.
    static void checkResponse(const std::optional<ZorvResponse> &response, const QString &failure);

    const QString &serverUrl() const { return _serverUrl; }
    const std::optional<QString> &assetsBaseUrl() const { return _assetsBaseUrl; }
    const std::optional<ResumableUploadConfig> &uploadConfig() const { return _uploadConfig; }
    // Tests: the wait between upload attempts and the folder of the upload states.
    void setRetryWait(UploadRetryWait wait);
    void setStateFolder(QString folder) { _stateFolder = std::move(folder); }

private:
    ResumableUploadConfig makeUploadConfig() const;
    QUrl readUrl(const QString &path) const;
    QNetworkRequest readRequest(const QString &path) const;
    AsyncMutex &pathLock(const QString &path);
    // Deletes before a write; a "not found" answer counts as deleted.
    QCoro::Task<> deleteBeforeWrite(QString path);

    std::shared_ptr<Client> _client;
    std::shared_ptr<SessionManager> _sessionManager; // a private server's own session
    QString _serverUrl;
    std::optional<QString> _assetsBaseUrl;
    std::optional<QString> _authorization;
    std::optional<ResumableUploadConfig> _uploadConfig;
    std::map<QString, std::unique_ptr<AsyncMutex>> _pathLocks;
    std::chrono::milliseconds _transferTimeout;
    UploadRetryWait _retryWait;
    QString _stateFolder;
    std::unique_ptr<QNetworkAccessManager> _nam;
};

} // namespace zorv
