#pragma once
// The back end as one bucket of an S3-compatible object store. Storage paths are
// object keys; folders exist as key prefixes and empty marker objects. Servers
// that answer NotImplemented get the fallbacks (ListObjectsV2, ranged reads).
#include "zorvkeep/s3_client.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"

#include <QSet>

namespace zorvkeep {

class S3Error;

class MinioStorageClient : public ZorvkeepStorageClientService {
public:
    // Throws ArgumentError for an endpoint with a bad host or port.
    MinioStorageClient(const QString &endpoint, const QString &accessKey, const QString &secretKey, QString bucket,
                       const QString &region,
                       std::chrono::milliseconds transferTimeout = ZorvkeepConfig::kDefaultTransferTimeout);
    ~MinioStorageClient() override;

    QCoro::Task<QList<ZorvkeepStorageFile>> listFiles(QString path) override;
    QCoro::Task<std::optional<QByteArray>> readFile(QString path) override;
    QCoro::Task<> writeFile(QString path, QByteArray data) override;
    QCoro::Task<> uploadFile(QString remotePath, QString localPath) override;
    QCoro::Task<> downloadFile(QString remotePath, QString localPath) override;
    QCoro::Task<> deleteFile(QString path) override;
    QCoro::Task<> createFolder(QString path) override;
    QCoro::Task<> deleteFolder(QString path) override;
    // The bucket has no folder to make: one listing of its root proves that the keys are
    // accepted and the bucket is there. A refusal fails with "无法访问同步文件夹: " followed by
    // the status, the S3 error code and the bucket (a transport failure keeps its status 0).
    QCoro::Task<> ensureBaseFolder() override;

    const S3Client &client() const { return *_client; }
    static QString objectKey(const QString &path);
    static QString folderPrefix(const QString &path);
    static bool isNotImplementedError(const S3Error &error);

private:
    QCoro::Task<QList<ZorvkeepStorageFile>> listWith(bool v2, QString prefix, QString requested);

    QString _bucket;
    std::unique_ptr<S3Client> _client;
};

} // namespace zorvkeep
