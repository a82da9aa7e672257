#pragma once
// Asset files (images, videos and other files that notes and tasks refer to)
// travel one by one into the space's remote assets folder and back, each with a
// ".sha256" companion; a private space stores them encrypted under ".enc".
#include "zorvkeep/zorvkeep_config.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zorvkeep {

class ZorvkeepFileService {
public:
    virtual ~ZorvkeepFileService() = default;
    virtual QCoro::Task<QString> uploadFile(QString localPath) = 0;
    virtual QCoro::Task<QString> downloadFile(QString remotePath) = 0;
    virtual QString getAssetsPath(const QString &name) = 0;
};

class ZorvkeepFileServiceImpl : public ZorvkeepFileService {
public:
    explicit ZorvkeepFileServiceImpl(ZorvkeepConfig config);

    // Stores the file under the remote assets folder (with ".enc" in a private
    // space) unless the remote companion already names its bytes; answers the
    // remote path.
    QCoro::Task<QString> uploadFile(QString localPath) override;
    // Fetches the asset into the local assets folder (without ".enc") unless the
    // local copy and its companion agree; answers the local path of the plain file.
    QCoro::Task<QString> downloadFile(QString remotePath) override;
    // The remote assets folder, "/" and the name's last segment; fails with
    // "未配置存储服务" when no storage client can be built.
    QString getAssetsPath(const QString &name) override;

    void setConfig(ZorvkeepConfig config) { _config = std::move(config); }

private:
    QCoro::Task<> _downloadFile(QString remotePath, QString localPath, QString localCompanion);
    // The file name of a path, refused (and logged) when it is no plain name.
    QString assetName(const QString &path) const;

    ZorvkeepConfig _config;
};

} // namespace zorvkeep
