#pragma once
// The engine's one road to a sync back end: eight operations on relative
// "/"-separated storage paths, remote path first. Clients are short-lived values
// built per engine operation by getInstance.
#include "zorvline_shared/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace zorvkeep {

class ZorvkeepConfig;

struct ZorvkeepStorageFile {
    std::optional<QString> path; // full storage path of the entry, no trailing "/"
    std::optional<bool> isDir;

    bool hasPath() const { return path.has_value() && !path->isEmpty(); }
    bool folder() const { return isDir.value_or(false); }
    zorv::Json toJson() const;
    static ZorvkeepStorageFile fromJson(const zorv::Json &json);
    friend bool operator==(const ZorvkeepStorageFile &, const ZorvkeepStorageFile &) = default;
};

class ZorvkeepStorageClientService {
public:
    virtual ~ZorvkeepStorageClientService() = default;

    virtual QCoro::Task<QList<ZorvkeepStorageFile>> listFiles(QString path) = 0;
    // Null when no file exists at the path.
    virtual QCoro::Task<std::optional<QByteArray>> readFile(QString path) = 0;
    virtual QCoro::Task<> writeFile(QString path, QByteArray data) = 0;
    virtual QCoro::Task<> uploadFile(QString remotePath, QString localPath) = 0;
    virtual QCoro::Task<> downloadFile(QString remotePath, QString localPath) = 0;
    virtual QCoro::Task<> deleteFile(QString path) = 0;
    virtual QCoro::Task<> createFolder(QString path) = 0;
    virtual QCoro::Task<> deleteFolder(QString path) = 0;
    // Makes the folder that the storage paths are under when it is missing, parents first,
    // and fails with the reason when it cannot be had. Back ends without one do nothing.
    virtual QCoro::Task<> ensureBaseFolder();

    // The client for a configuration: its app storage when set; null when it
    // names no storage; else a new client of its storage type. Bad settings
    // throw ZorvkeepError "Failed to create storage client: ...".
    static std::shared_ptr<ZorvkeepStorageClientService> getInstance(const ZorvkeepConfig &config);
    // `transferTimeout` bounds every request of the network clients (WebDAV, S3).
    static std::shared_ptr<ZorvkeepStorageClientService> create(const QString &storageType, const QString &storageConfig,
                                                                std::chrono::milliseconds transferTimeout);
    static std::shared_ptr<ZorvkeepStorageClientService> create(const QString &storageType, const QString &storageConfig);
};

// The folder's entries, none when the folder does not exist on any back end: the WebDAV
// client fails a missing folder with 404 where the others list nothing, and a server no
// device has written to yet has none of the engine's folders.
QCoro::Task<QList<ZorvkeepStorageFile>> listFilesOrNone(ZorvkeepStorageClientService &storage, QString path);

inline const QString kNoStorageMessage = QStringLiteral("未配置存储服务");

} // namespace zorvkeep
