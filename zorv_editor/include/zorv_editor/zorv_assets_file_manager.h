#pragma once
// The block editor's asset files of a space: one folder per asset under the
// space's "assets" folder, holding one file named by the asset's uuid and its
// suffix; files fetched by address wait in the "download" folder. A space's
// implementation supplies the root folder and the file records.
#include "zorvline_shared/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace zorv::editor {

// One asset as the managers describe it.
struct ZorvAssetsFile {
    QString uuid;
    std::optional<QString> type; // no producer sets it
    std::optional<QString> name;
    std::optional<QString> path;
    std::optional<QString> url;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> createTime;
    std::optional<std::int64_t> updateTime;
    // Exactly the eight keys, null for none.
    Json toMap() const;
};

// A uuid or a stored name that is no single safe path segment.
class AssetPathError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A fetch that the HTTP client gave up (no answer, refused, timed out).
class AssetFetchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ZorvAssetsFileManager {
public:
    ZorvAssetsFileManager();
    virtual ~ZorvAssetsFileManager();

    // The space's root folder, without a trailing "/".
    virtual QCoro::Task<QString> getRootDir() = 0;
    // The asset's record with a local path whose file exists (fetched first when
    // missing); nothing for an unknown uuid.
    virtual QCoro::Task<std::optional<ZorvAssetsFile>> getFileInfo(QString uuid) = 0;
    // The file's bytes; nothing when the record or the file is missing.
    virtual QCoro::Task<std::optional<QByteArray>> readFile(QString uuid) = 0;
    // Registers the file at `path` as the asset `uuid` and queues its upload.
    virtual QCoro::Task<> uploadFile(QString uuid, QString path) = 0;
    // Stores the bytes as a new asset and registers it.
    virtual QCoro::Task<std::optional<ZorvAssetsFile>> createFile(QString fileName, QByteArray bytes) = 0;

    QCoro::Task<QString> getAssetsDir();
    QCoro::Task<QString> getDownloadDir();
    // The asset's folder (made with its parents when missing), "/" and the name;
    // without a name the folder's first entry, else the folder, "/" and the uuid.
    // The uuid must be a uuid and the name one safe segment, else AssetPathError.
    // The suffix does not change the result.
    QCoro::Task<QString> getAssetFilePath(QString uuid, std::optional<QString> name = std::nullopt,
                                          std::optional<QString> suffix = std::nullopt);
    // A picture given as an http(s) address or a local path, copied into a new
    // asset; nothing for an empty source, a missing file, an answer other than
    // 200, an answer past the size cap or bytes that are no picture (isValidImage). A fetch that cannot
    // connect within 1 s, stalls or breaks off throws AssetFetchError. Callers
    // pass local paths only for files the user chose.
    virtual QCoro::Task<std::optional<ZorvAssetsFile>> parseFile(QString source);
    // Picture bytes stored as a new PNG asset (first frame only); nothing when
    // no PNG comes out. Bytes that are no picture fail.
    virtual QCoro::Task<std::optional<ZorvAssetsFile>> writeImage(QByteArray bytes);

    // How long a fetch may take to reach the server (1 s).
    static constexpr int kConnectTimeoutMs = 1000;
    // How long a fetch may go without receiving anything (30 s).
    static constexpr int kStallTimeoutMs = 30000;
    void setStallTimeoutMs(int milliseconds) { _stallTimeoutMs = milliseconds; }
    // The largest answer a fetch reads (100 MiB); a larger one is dropped unread and
    // gives nothing, as a body that is no picture does.
    static constexpr qint64 kMaxFetchBytes = qint64(100) * 1024 * 1024;
    void setMaxFetchBytes(qint64 bytes) { _maxFetchBytes = bytes; }

protected:
    // Copies a local file into a new asset and registers it.
    QCoro::Task<ZorvAssetsFile> copyFile(QString path);

private:
    QCoro::Task<std::optional<ZorvAssetsFile>> fetchFile(QString address);
    std::unique_ptr<QNetworkAccessManager> _network;
    int _stallTimeoutMs = kStallTimeoutMs;
    qint64 _maxFetchBytes = kMaxFetchBytes;
};

} // namespace zorv::editor
