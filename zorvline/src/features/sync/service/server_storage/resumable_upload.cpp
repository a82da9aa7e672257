/*
 * Sends raw bytes to the storage endpoint with retries, and builds on that an upload that can stop
 * and go on later. Chunk, whole-file and avatar uploads each turn their fields into one attempt
 * record, and a shared POST loop runs it and answers with a plain yes or no. The resumable upload
 * loads a JSON progress record for its pair of paths, drops it when the local file no longer
 * matches, then reads, sends and records one chunk after another. The record is written after a
 * chunk is accepted and removed after the last one, so what is on disk lists chunks the server has
 * already taken. File reads and record writes run on a worker, while the coroutine itself keeps
 * the state.
 */
#include "features/sync/service/server_storage/resumable_upload.h"

#include "core/space/space_util.h"
#include "zorvkeep/http_util.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvline_shared/http_handles.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"

#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSaveFile>
#include <QTimer>

namespace zorv {
namespace {

// One query parameter, every byte but the unreserved ones percent-encoded, so that
// "+", "&", "#", "%" and blanks in a path reach the server as they are.
QString uploadQueryItem(const char *key, const std::optional<QString> &value) {
    QString item = QString::fromLatin1(key);
    // A missing value leaves the bare key: "startPos" with none gives "startPos", while the path
    // "a b+c" gives "path=a%20b%2Bc".
    if (value)
        item += u'=' + QString::fromLatin1(QUrl::toPercentEncoding(*value));
    return item;
}

// Keeps "no position" apart from position 0: 0 becomes "startPos=0", none becomes the bare key.
std::optional<QString> uploadPosition(const std::optional<qint64> &value) {
    return value ? std::optional<QString>(QString::number(*value)) : std::nullopt;
}

struct UploadAttempt {
    QUrl url;
    QString authorization;
    int maxRetries = 3;
    std::chrono::milliseconds retryDelay{1000};
    std::chrono::milliseconds transferTimeout{60000};
    UploadRetryWait wait;
};

// POSTs the body until status 200, a refusal (400 to 499) or the last attempt.
QCoro::Task<bool> postUpload(UploadAttempt attempt, QByteArray body) {
    // One client serves all attempts of this body; it lives in the coroutine frame, so it outlasts
    // the waits between them.
    const HttpClientHandle nam = newHttpClient();
    const UploadRetryWait wait = attempt.wait ? attempt.wait : defaultUploadRetryWait();
    // A limit of 0 or below still sends the body once.
    const int attempts = std::max(1, attempt.maxRetries);
    for (int k = 1;; ++k) {
        QNetworkRequest request = zorvkeep::detail::makeRequest(attempt.url, attempt.transferTimeout);
        request.setRawHeader("Content-Type", "application/octet-stream");
        request.setRawHeader("Accept", "*/*");
        request.setRawHeader("Authorization", attempt.authorization.toUtf8());
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        // 0 means that no answer came: a request that throws leaves it so and is retried like a
        // server error.
        int status = 0;
        try {
            const zorvkeep::detail::HttpResponse response =
                co_await zorvkeep::detail::sendRequest(*nam, request, "POST", body);
            status = response.status;
        } catch (const std::exception &e) {
            // The error is only logged here. The wait has to come after the handler, since C++
            // allows no co_await inside a catch block.
            LogUtil::warn(QStringLiteral("[ZorvlineUpload] ") + QString::fromUtf8(e.what()));
        }
        if (status == 200)
            co_return true;
        // A refusal would meet the same bytes and the same key again, so it ends the loop at once.
        // Any other status but 200, a 204 as much as a 503, goes on to the next attempt.
        if (status >= 400 && status <= 499)
            co_return false;
        if (status != 0)
            LogUtil::warn(QStringLiteral("[ZorvlineUpload] status %1, attempt %2").arg(status).arg(k));
        // Tested before the wait, so the last failure is reported without a further delay.
        if (k >= attempts)
            co_return false;
        // The delay grows with the attempt number: with 3 attempts and 1000 ms the waits are 1000
        // and 2000 ms.
        const std::chrono::milliseconds delay = attempt.retryDelay * k;
        co_await wait(delay);
    }
}

// Carries no zone, so fromJson reads the text back as local time.
QString uploadLocalTime(const QDateTime &t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")); }

// None when the file system gives no time. uploadFile does not resume from a record without one,
// so such a file is sent from the start.
std::optional<qint64> modifiedMs(const QString &path) {
    const QFileInfo info(path);
    const QDateTime t = info.lastModified();
    return t.isValid() ? std::optional<qint64>(t.toMSecsSinceEpoch()) : std::nullopt;
}

} // namespace

UploadRetryWait defaultUploadRetryWait() {
    // The lambda captures nothing and the timer sits in the coroutine frame, so the wait does not
    // depend on the function object staying alive.
    return [](std::chrono::milliseconds delay) -> QCoro::Task<> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5% early
        timer.start(delay);
        co_await timer;
    };
}

// ---- requests

QUrl ZorvlineChunkUploader::requestUrl() const {
    // The first 10 bytes of a 25-byte "a b.txt" give
    // "method=uploadToStorage&path=a%20b.txt&startPos=0&endPos=9&maxSize=25"; the end position is
    // inclusive.
    const QStringList items = {uploadQueryItem("method", QStringLiteral("uploadToStorage")), uploadQueryItem("path", path),
                               uploadQueryItem("startPos", uploadPosition(startPos)),
                               uploadQueryItem("endPos", uploadPosition(endPos)),
                               uploadQueryItem("maxSize", uploadPosition(maxSize))};
    QUrl url(uploadUrl);
    // The items are already encoded; strict mode takes them as they are instead of repairing what
    // looks like a stray character.
    url.setQuery(items.join(u'&'), QUrl::StrictMode);
    return url;
}

QCoro::Task<bool> ZorvlineChunkUploader::uploadByteData(QByteArray bytes) {
    // The settings are copied, so changing the uploader's fields during the retries does not
    // affect a running upload.
    UploadAttempt attempt{requestUrl(), authorization, maxRetries, retryDelay, transferTimeout, wait};
    co_return co_await postUpload(std::move(attempt), std::move(bytes));
}

QCoro::Task<bool> ZorvlineAvatarUploader::uploadByteData(QByteArray imageBytes) {
    QUrl url(uploadUrl);
    url.setQuery(uploadQueryItem("method", QStringLiteral("uploadAvatar")), QUrl::StrictMode);
    UploadAttempt attempt{url, authorization, maxRetries, retryDelay, transferTimeout, wait};
    co_return co_await postUpload(std::move(attempt), std::move(imageBytes));
}

// ---- state

QString UploadState::stateKey() const {
    return QString::fromLatin1(QCryptographicHash::hash((localPath + remotePath).toUtf8(), QCryptographicHash::Md5).toHex());
}

Json UploadState::toJson() const {
    Json chunks = Json::array();
    for (qint64 start : completedChunks)
        chunks.push_back(start);
    Json j = Json::object();
    j["localPath"] = localPath;
    j["remotePath"] = remotePath;
    j["fileSize"] = fileSize;
    j["completedChunks"] = chunks;
    j["currentPos"] = currentPos;
    j["timestamp"] = uploadLocalTime(timestamp);
    // An unknown time is written as null, which fromJson reads like a missing key.
    j["fileModified"] = fileModified ? Json(*fileModified) : Json();
    return j;
}

// Reads all or nothing: one bad value rejects the whole record, and the upload then starts afresh.
// The two paths, the size and the chunk list are required; position, file time and timestamp may
// be missing or null.
std::optional<UploadState> UploadState::fromJson(const Json &json) {
    if (!json.is_object())
        return std::nullopt;
    const auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? std::optional<QString>(it->get<QString>()) : std::nullopt;
    };
    // Two levels of optional: the outer one is empty when the value is unacceptable, the inner one
    // when it is null or missing and that is allowed.
    const auto integer = [&](const char *key, bool nullable) -> std::optional<std::optional<qint64>> {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null())
            return nullable ? std::optional<std::optional<qint64>>(std::optional<qint64>()) : std::nullopt;
        if (!it->is_number_integer())
            return std::nullopt;
        return std::optional<qint64>(it->get<qint64>());
    };
    UploadState s;
    const auto local = text("localPath"), remote = text("remotePath");
    const auto size = integer("fileSize", false), pos = integer("currentPos", true), modified = integer("fileModified", true);
    const auto chunks = json.find("completedChunks");
    if (!local || !remote || !size || !pos || !modified || chunks == json.end() || !chunks->is_array())
        return std::nullopt;
    for (const Json &c : *chunks) {
        if (!c.is_number_integer())
            return std::nullopt;
        s.completedChunks << c.get<qint64>();
    }
    s.localPath = *local;
    s.remotePath = *remote;
    // The inner value is certain here, because "fileSize" is read as not nullable.
    s.fileSize = **size;
    s.currentPos = pos->value_or(0);
    s.fileModified = *modified;
    const auto stamp = json.find("timestamp");
    if (stamp != json.end() && !stamp->is_null() && !stamp->is_string())
        return std::nullopt;
    s.timestamp = stamp != json.end() && stamp->is_string()
                      ? QDateTime::fromString(stamp->get<QString>(), Qt::ISODateWithMs)
                      : QDateTime::currentDateTime();
    return s;
}

UploadStateCache::UploadStateCache(QString baseFolder) : _baseFolder(std::move(baseFolder)) {}

QString UploadStateCache::cacheDirectory() const {
    const QString base = _baseFolder.isEmpty() ? SpaceUtil::documentsDir() : _baseFolder;
    const QString dir = base + QStringLiteral("/.upload_cache");
    QDir().mkpath(dir);
    return dir;
}

QString UploadStateCache::stateFile(const UploadState &state) const {
    return cacheDirectory() + u'/' + state.stateKey() + QStringLiteral(".upload_state.json");
}

// The file name depends on the two paths alone, so a probe holding just these finds the record. A
// missing file, broken JSON and a rejected record all come back as none.
QCoro::Task<std::optional<UploadState>> UploadStateCache::loadState(QString localPath, QString remotePath) {
    UploadState probe;
    probe.localPath = localPath;
    probe.remotePath = remotePath;
    const QString path = stateFile(probe);
    std::function<std::optional<UploadState>()> read = [path]() -> std::optional<UploadState> {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        const std::optional<Json> json = tryParseOutsideJson(f.readAll());
        return json ? UploadState::fromJson(*json) : std::nullopt;
    };
    co_return co_await onWorker(read);
}

QCoro::Task<> UploadStateCache::saveState(UploadState state) {
    const QString path = stateFile(state);
    // The text is made before the switch to the worker, which then works on its own copies.
    const QByteArray text = QByteArray::fromStdString(state.toJson().dump());
    std::function<bool()> write = [path, text] {
        QSaveFile f(path); // a temporary name, renamed when complete
        return f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && f.write(text) == text.size() && f.commit();
    };
    const bool written = co_await onWorker(write);
    // A failed save does not stop the upload; a later run merely sends again the chunks that the
    // older record lacks.
    if (!written)
        LogUtil::warn(QStringLiteral("[ZorvlineUpload] the upload state could not be saved"));
}

QCoro::Task<> UploadStateCache::clearState(UploadState state) {
    // The result is ignored, as a record that was never saved has no file to remove.
    QFile::remove(stateFile(state));
    co_return;
}

// ---- the resumable upload

ResumableFileUploader::ResumableFileUploader(ResumableUploadConfig config, std::shared_ptr<UploadStateCache> cache)
    : _config(std::move(config)), _cache(std::move(cache)) {}

QCoro::Task<> ResumableFileUploader::saveState() {
    if (_state)
        co_await _cache->saveState(*_state);
}

QCoro::Task<> ResumableFileUploader::clearState() {
    if (_state)
        co_await _cache->clearState(*_state);
    // Forgetting the state in memory too is what makes uploadFile treat the upload as fresh.
    _state.reset();
}

QCoro::Task<> ResumableFileUploader::uploadFile(QString localPath, QString remotePath,
                                                std::function<QCoro::Task<>()> beforeFreshUpload) {
    const QFileInfo info(localPath);
    if (!info.exists() || !info.isFile())
        throw std::invalid_argument((QStringLiteral("文件不存在: ") + localPath).toStdString());
    // Size and time are taken before the record is loaded, and the same values go into a new
    // record, so it describes the file as it was at the start.
    const qint64 size = info.size();
    const std::optional<qint64> modified = modifiedMs(localPath);

    _state = co_await _cache->loadState(localPath, remotePath);
    // The paths are compared as well because the key joins them without a separator: "a/b" with
    // "c" and "a/" with "bc" share one key.
    if (_state && (_state->fileSize != size || _state->localPath != localPath || _state->remotePath != remotePath ||
                   !_state->fileModified || _state->fileModified != modified)) {
        co_await clearState();
    }
    const bool fresh = !_state;
    if (fresh) {
        UploadState s;
        s.localPath = localPath;
        s.remotePath = remotePath;
        s.fileSize = size;
        s.timestamp = QDateTime::currentDateTime();
        s.fileModified = modified;
        _state = s;
        // Runs after a stale record is gone and before a new one is saved: if it throws, the next
        // call is again a fresh start. On a resumed upload it must not run, as the chunks already
        // sent would have to be sent again.
        if (beforeFreshUpload)
            co_await beforeFreshUpload();
    }

    // Shared with the read function, so the file stays open for as long as the worker may use it.
    auto file = std::make_shared<QFile>(localPath);
    if (!file->open(QIODevice::ReadOnly))
        throw std::invalid_argument((QStringLiteral("文件不存在: ") + localPath).toStdString());
    // At least 1, since the next line divides by it.
    const qint64 chunkSize = std::max<qint64>(1, _config.chunkSize);
    // Rounds up: 2500000 bytes in chunks of 1048576 make 3 chunks.
    const qint64 chunks = (size + chunkSize - 1) / chunkSize;
    for (qint64 i = 0; i < chunks; ++i) {
        const qint64 start = i * chunkSize;
        // Inclusive, and cut at the last byte: the third chunk of those 2500000 bytes runs from
        // 2097152 to 2499999, which is 402848 bytes.
        const qint64 end = std::min(start + chunkSize - 1, size - 1);
        // The list of start offsets decides what is skipped; currentPos plays no part. This relies
        // on the same chunk size as in the earlier run.
        if (_state->completedChunks.contains(start))
            continue;
        std::function<QByteArray()> read = [file, start, end] {
            if (!file->seek(start))
                return QByteArray();
            return file->read(end - start + 1);
        };
        QByteArray bytes = co_await onWorker(read);
        // A short read means that the file shrank or could not be read. Nothing of this chunk is
        // sent, and the record of the earlier chunks stays on disk.
        if (bytes.size() != end - start + 1)
            throw zorvkeep::FileSystemError(QStringLiteral("读取文件失败"), localPath);
        ZorvlineChunkUploader uploader;
        uploader.uploadUrl = _config.uploadUrl;
        uploader.authorization = _config.authorization;
        uploader.path = remotePath;
        uploader.startPos = start;
        uploader.endPos = end;
        uploader.maxSize = size;
        uploader.maxRetries = _config.maxRetries;
        uploader.retryDelay = _config.retryDelay;
        uploader.transferTimeout = _config.transferTimeout;
        uploader.wait = _config.wait;
        const bool accepted = co_await uploader.uploadByteData(std::move(bytes));
        if (!accepted) {
            // Saved even when the first chunk fails and the list is empty, so the next call
            // resumes and does not run beforeFreshUpload again.
            co_await saveState();
            throw zorvkeep::ZorvkeepError(QStringLiteral("分块上传失败: Chunk %1 (startPos: %2)").arg(i).arg(start));
        }
        // Noted only once the server has accepted the chunk; a stop before the save costs one
        // repeated chunk, not a gap.
        _state->completedChunks << start;
        _state->currentPos = end + 1;
        _state->timestamp = QDateTime::currentDateTime();
        co_await saveState();
    }
    file->close();
    // With the record gone, a later upload of the same file starts afresh instead of skipping all
    // its chunks.
    co_await clearState();
}

} // namespace zorv
