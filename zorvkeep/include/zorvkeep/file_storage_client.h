#pragma once
// The back end as a folder of the file system (a local disk, a mounted share, a
// folder another program keeps in step). Every storage path stays below the
// base folder: absolute paths and paths that climb out with ".." are refused.
#include "zorvkeep/zorvkeep_storage_client_service.h"

namespace zorvkeep {

class FileStorageClient : public ZorvkeepStorageClientService {
public:
    explicit FileStorageClient(QString basePath);
    const QString &basePath() const { return _basePath; }

    QCoro::Task<QList<ZorvkeepStorageFile>> listFiles(QString path) override;
    QCoro::Task<std::optional<QByteArray>> readFile(QString path) override;
    QCoro::Task<> writeFile(QString path, QByteArray data) override;
    QCoro::Task<> uploadFile(QString remotePath, QString localPath) override;
    QCoro::Task<> downloadFile(QString remotePath, QString localPath) override;
    QCoro::Task<> deleteFile(QString path) override;
    QCoro::Task<> createFolder(QString path) override;
    QCoro::Task<> deleteFolder(QString path) override;

    // The confined storage path (cleaned, relative) and its full local path;
    // throws ArgumentError for a path that would leave the base folder.
    QString relativePath(const QString &path) const;
    QString fullPath(const QString &path) const;

private:
    QString _basePath;
};

} // namespace zorvkeep
