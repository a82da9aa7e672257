#pragma once
// Uploads to the account server's cloud-storage endpoint: one POST of raw bytes with
// retries (a whole file, a byte range of one, or an avatar), and the resumable upload
// that sends a local file in chunks of 1 MiB and records after each chunk which are
// done, so that a broken upload goes on with the missing chunks next time.
#include "zorvline_shared/json_fwd.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zorv {

// Waits between attempts; tests put a clock of their own in.
using UploadRetryWait = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
UploadRetryWait defaultUploadRetryWait();

struct ResumableUploadConfig {
    QString uploadUrl;
    QString authorization;
    qint64 chunkSize = 1048576;
    int maxRetries = 3; // attempts in all
    std::chrono::milliseconds retryDelay{1000};
    // Ours: a request during which no data moves this long is a failed attempt.
    std::chrono::milliseconds transferTimeout{60000};
    UploadRetryWait wait; // the default wait when empty
};

// One request to the cloud-storage endpoint, tried up to `maxRetries` times.
class ZorvlineChunkUploader {
public:
    QString uploadUrl;
    QString authorization;
    QString path;
    std::optional<qint64> startPos;
    std::optional<qint64> endPos;
    std::optional<qint64> maxSize;
    int maxRetries = 3;
    std::chrono::milliseconds retryDelay{1000};
    std::chrono::milliseconds transferTimeout{60000};
    UploadRetryWait wait;

    // True when the server accepted the bytes (status 200).
    QCoro::Task<bool> uploadByteData(QByteArray bytes);
    // The request address: "method", "path", then the three positions (bare keys when none).
    QUrl requestUrl() const;
};

class ZorvlineAvatarUploader {
public:
    QString uploadUrl;
    QString authorization;
    int maxRetries = 3;
    std::chrono::milliseconds retryDelay{1000};
    std::chrono::milliseconds transferTimeout{60000};
    UploadRetryWait wait;

    QCoro::Task<bool> uploadByteData(QByteArray imageBytes);
};

// The progress record of one resumable upload.
struct UploadState {
    QString localPath;
    QString remotePath;
    qint64 fileSize = 0;
    QList<qint64> completedChunks; // start offsets, in the order sent
    qint64 currentPos = 0;
    QDateTime timestamp;
    // Ours: the local file's modification time (ms since the epoch) when the upload began; a
    // state whose time differs, or that has none, belongs to other bytes of the same size.
    std::optional<qint64> fileModified;

    // Lower-case hex MD5 of the UTF-8 bytes of local path + remote path.
    QString stateKey() const;
    Json toJson() const;
    // None when a value has the wrong type or a key is missing.
    static std::optional<UploadState> fromJson(const Json &json);
};

// The state files, one per pair of paths, in ".upload_cache" of a folder.
class UploadStateCache {
public:
    // The folder that holds ".upload_cache": the app's documents folder unless another is given.
    explicit UploadStateCache(QString baseFolder = QString());

    QCoro::Task<std::optional<UploadState>> loadState(QString localPath, QString remotePath);
    QCoro::Task<> saveState(UploadState state);
    QCoro::Task<> clearState(UploadState state);
    // Created when missing.
    QString cacheDirectory() const;
    QString stateFile(const UploadState &state) const;

private:
    QString _baseFolder;
};

class ResumableFileUploader {
public:
    ResumableFileUploader(ResumableUploadConfig config, std::shared_ptr<UploadStateCache> cache);

    // Sends the file in chunks, skipping those a matching state lists as done. Before the
    // first chunk of an upload that starts afresh (no matching state), `beforeFreshUpload`
    // runs: the storage client deletes the remote file there, and only there.
    QCoro::Task<> uploadFile(QString localPath, QString remotePath,
                             std::function<QCoro::Task<>()> beforeFreshUpload = {});

private:
    QCoro::Task<> saveState();
    QCoro::Task<> clearState();

    ResumableUploadConfig _config;
    std::shared_ptr<UploadStateCache> _cache;
    std::optional<UploadState> _state;
};

} // namespace zorv
