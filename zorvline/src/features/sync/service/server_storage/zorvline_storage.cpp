/*
 * Stores, reads, lists and deletes a user's files on a server, through RPC calls for the file
 * operations and plain HTTP for the bytes. One of two set-ups has to succeed first: the official
 * one borrows the session of the current user, the private one opens a session of its own, and
 * both leave behind the client, the authorization and the upload settings that the other methods
 * use. Reads go to the asset address when there is one, else to the server with the authorization.
 * Writes take a lock per path and delete the old remote file before new bytes are sent, except
 * when a chunked upload resumes.
 */
#include "features/sync/service/server_storage/zorvline_storage.h"

#include "core/config/config_service.h"
#include "features/account/service/local_rpc_storage.h"
#include "features/account/service/user_service.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/http_util.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvline_client/client.h"
#include "zorvline_client/email_auth.h"
#include "zorvline_client/session_manager.h"
#include "zorvline_client/storage_protocol.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/http_handles.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSaveFile>

namespace zorv {
namespace {

// Lets callers append a path piece directly, whether or not the configured address ends in a
// slash.
QString withSlash(QString url) {
    if (!url.endsWith(u'/'))
        url += u'/';
    return url;
}

// Each "/"-separated piece percent-encoded, so that "#", "%", "?" and blanks stay in the path.
QString encodedStoragePath(const QString &path) {
    // Splitting first keeps the slashes as separators: "docs/a b#1.md" becomes
    // "docs/a%20b%231.md".
    QStringList parts = path.split(u'/');
    for (QString &p : parts)
        p = QString::fromLatin1(QUrl::toPercentEncoding(p));
    return parts.join(u'/');
}

QString statusFailure(const char *what, const zorvkeep::detail::HttpResponse &r) {
    return QString::fromUtf8(what) + QStringLiteral(", statusCode: ") + QString::number(r.status) +
           QStringLiteral(", message: ") + QString::fromUtf8(r.reason);
}

} // namespace

QString ZorvlineStorage::assetsEndpoint() {
    // A stored setting counts only as a non-empty text; a missing one or one of another type falls
    // back to the default.
    const std::optional<Json> stored = configService().readRaw(kAssetsUrlKey);
    if (stored && stored->is_string() && !stored->get_ref<const std::string &>().empty())
        return stored->get<QString>();
    return kDefaultAssetsUrl;
}

// Lower-cased, as is the client's host that initOfficialClient compares with it.
QString ZorvlineStorage::makerDomain() { return QUrl(UserServiceImpl::apiServerUrl()).host().toLower(); }

// This HTTP client serves readFile and downloadFile; uploads open their own for each body.
ZorvlineStorage::ZorvlineStorage(std::chrono::milliseconds transferTimeout)
    : _transferTimeout(transferTimeout), _nam(newHttpClient().release()) {}

ZorvlineStorage::~ZorvlineStorage() { forgetEndedHttpClient(_nam); }

void ZorvlineStorage::setRetryWait(UploadRetryWait wait) {
    _retryWait = std::move(wait);
    // The upload settings hold a copy of the wait, so one made earlier has to be updated too.
    // Before the set-up there is none, and makeUploadConfig picks up the new wait later.
    if (_uploadConfig)
        _uploadConfig->wait = _retryWait;
}

// A snapshot of the server address, authorization and wait: both set-ups call it last, after these
// fields have their new values.
ResumableUploadConfig ZorvlineStorage::makeUploadConfig() const {
    ResumableUploadConfig c;
    c.uploadUrl = _serverUrl + kCloudStorageEndpointPath;
    c.authorization = _authorization.value_or(QString());
    c.chunkSize = 1048576;
    c.maxRetries = 3;
    c.retryDelay = std::chrono::milliseconds(1000);
    c.transferTimeout = _transferTimeout;
    c.wait = _retryWait;
    return c;
}

// Takes over the app's current session, and only for the e-mail address that is signed in. Each
// refusal returns false before a field is changed.
QCoro::Task<bool> ZorvlineStorage::initOfficialClient(QString email) {
    UserServiceImpl &users = UserServiceImpl::instance();
    if (users.currentUserEmail() != email)
        co_return false;
    co_await users.initCurrentRpcClient();
    const std::shared_ptr<SessionManager> session = users.getCurrentSessionManager();
    // Checked after the client's initialization, which may be what brings the session up.
    if (!session || !session->isSignedIn())
        co_return false;
    const std::shared_ptr<Client> client = users.getCurrentClient();
    // The host itself, not an address that merely contains the maker's domain.
    if (!client || QUrl(client->serverUrl()).host().toLower() != makerDomain())
        co_return false;
    // The last wait of the set-up: the fields below are then set in one go, so no other coroutine
    // of this thread sees a half-changed storage.
    const std::optional<QString> key = co_await session->keyManager().get();
    _client = client;
    // Without a key there is no authorization at all, and readRequest then sends no such header.
    _authorization = key ? std::optional<QString>(QString::fromLatin1(AuthenticationKeyManager::basicAuthorization(*key)))
                         : std::nullopt;
    _serverUrl = UserServiceImpl::apiServerUrl();
    // Each user has a folder of their own below the asset address: the id 7 gives a base ending in
    // "/user_7/".
    _assetsBaseUrl = withSlash(assetsEndpoint()) + QStringLiteral("user_") + QString::number(session->signedInUser()->id) + u'/';
    _uploadConfig = makeUploadConfig();
    co_return true;
}

QCoro::Task<bool> ZorvlineStorage::initPrivateClient(QString serverUrl, QString email, QString password) {
    // Set first because the storage prefix and the client are both built from the address with its
    // slash.
    _serverUrl = withSlash(serverUrl);
    // The key manager and the session manager share this storage, and its prefix is made from
    // server and e-mail address together.
    auto storage = std::make_shared<LocalRpcStorage>(LocalRpcStorage::prefixFor(_serverUrl, email));
    auto keyManager = std::make_shared<StoredKeyManager>(storage, UserServiceImpl::kRunMode);
    ClientOptions options;
    options.connectionTimeout = _transferTimeout;
    options.responseTimeout = _transferTimeout;
    auto client = std::make_shared<Client>(_serverUrl, keyManager, options);
    // The session manager calls through the client's module: it keeps the client alive.
    std::shared_ptr<SessionManager> session(
        new SessionManager(client->modules.auth, keyManager, storage, UserServiceImpl::kRunMode),
        [client](SessionManager *m) { delete m; });
    co_await session->initialize();
    // A session restored by initialize() is used as it is; the password is sent only when there is
    // none.
    if (!session->isSignedIn()) {
        EmailAuth auth(client->modules.auth);
        co_await auth.authenticate(*session, email, password);
    }
    // Whether the sign-in worked is read from the session itself, not from what authenticate
    // returns.
    if (!session->isSignedIn())
        co_return false;
    const std::optional<QString> key = co_await keyManager->get();
    _client = client;
    // Kept as a member because this set-up owns its session; the deleter's capture keeps the
    // client with it.
    _sessionManager = session;
    _authorization = key ? std::optional<QString>(QString::fromLatin1(AuthenticationKeyManager::basicAuthorization(*key)))
                         : std::nullopt;
    // A private server has no separate asset address. Clearing one left by an earlier official
    // set-up sends reads to the server, with the authorization.
    _assetsBaseUrl.reset();
    _uploadConfig = makeUploadConfig();
    co_return true;
}

// Turns anything but code 200 into an exception that starts with the caller's text. The callers
// pass an empty response when there is no client, so a call before the set-up ends here as well.
void ZorvlineStorage::checkResponse(const std::optional<ZorvResponse> &response, const QString &failure) {
    if (!response)
        throw zorvkeep::ZorvkeepError(failure + QStringLiteral(": 响应为空"));
    if (response->code == 200)
        return;
    // The error text comes first, then the message, then a fixed text. Code 500 with an empty
    // error and the message "disk full" gives "列出文件失败: disk full (code: 500)".
    QString reason = QStringLiteral("未知错误");
    if (response->error && !response->error->isEmpty())
        reason = *response->error;
    else if (response->message && !response->message->isEmpty())
        reason = *response->message;
    throw zorvkeep::ZorvkeepError(failure + QStringLiteral(": ") + reason + QStringLiteral(" (code: ") +
                                  QString::number(response->code) + u')');
}

QCoro::Task<QList<zorvkeep::ZorvkeepStorageFile>> ZorvlineStorage::listFiles(QString path) {
    std::optional<ZorvResponse> response;
    if (_client)
        response = co_await _client->zorvkeepStorage.listFiles(path, false);
    checkResponse(response, QStringLiteral("列出文件失败"));
    QList<zorvkeep::ZorvkeepStorageFile> out;
    // A successful answer without data or without a "files" array counts as an empty folder, not
    // as a failure.
    if (!response->data)
        co_return out;
    const auto files = response->data->find("files");
    if (files == response->data->end() || !files->is_array())
        co_return out;
    for (const Json &entry : *files)
        if (entry.is_object())
            out << zorvkeep::ZorvkeepStorageFile::fromJson(entry);
    co_return out;
}

QUrl ZorvlineStorage::readUrl(const QString &path) const {
    // The asset address takes the path as part of the URL, so its pieces are encoded one by one.
    // The server's own endpoint takes it as one query value, where the slashes are encoded too.
    if (_assetsBaseUrl && !_assetsBaseUrl->isEmpty())
        return QUrl(withSlash(*_assetsBaseUrl) + encodedStoragePath(path), QUrl::StrictMode);
    QUrl url(_serverUrl + QStringLiteral("zorvkeepStorage"));
    url.setQuery(QStringLiteral("method=readFile&remotePath=") + QString::fromLatin1(QUrl::toPercentEncoding(path)),
                 QUrl::StrictMode);
    return url;
}

QNetworkRequest ZorvlineStorage::readRequest(const QString &path) const {
    QNetworkRequest request = zorvkeep::detail::makeRequest(readUrl(path), _transferTimeout);
    // The asset endpoint is public: the session's key never goes there.
    if (!(_assetsBaseUrl && !_assetsBaseUrl->isEmpty()) && _authorization)
        request.setRawHeader("Authorization", _authorization->toUtf8());
    return request;
}

QCoro::Task<std::optional<QByteArray>> ZorvlineStorage::readFile(QString path) {
    const zorvkeep::detail::HttpResponse r = co_await zorvkeep::detail::sendRequest(*_nam, readRequest(path), "GET");
    // An empty remote file gives an empty byte array, while a missing one gives none, so callers
    // can tell them apart.
    if (r.status == 200)
        co_return std::optional<QByteArray>(r.body);
    if (r.status == 404)
        co_return std::optional<QByteArray>();
    // Another 2xx status is no HTTP error but brings no usable content either, so it gets the
    // general error type, without a status field.
    if (r.status >= 200 && r.status <= 299)
        throw zorvkeep::ZorvkeepError(statusFailure("读取文件失败", r));
    throw zorvkeep::HttpError(QStringLiteral("读取文件失败: ") + QString::number(r.status), r.status);
}

QCoro::Task<> ZorvlineStorage::downloadFile(QString remotePath, QString localPath) {
    // The temporary file lies beside the target, so the folder has to exist before the open.
    zorvkeep::FileUtils::createParentDir(localPath);
    // Written under a temporary name and renamed on success: a failed download leaves nothing.
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw zorvkeep::FileSystemError(QStringLiteral("无法写入文件: ") + file.errorString(), localPath);
    // The references stay valid because the coroutine frame holds file and path until the request
    // has ended. A short write, as on a full disk, throws instead of leaving a gap.
    auto onData = [&file, &localPath](const QByteArray &chunk) {
        if (file.write(chunk) != chunk.size())
            throw zorvkeep::FileSystemError(QStringLiteral("无法写入文件: ") + file.errorString(), localPath);
    };
    const zorvkeep::detail::HttpResponse r =
        co_await zorvkeep::detail::sendRequest(*_nam, readRequest(remotePath), "GET", {}, 200, onData);
    if (r.status == 200) {
        // The target gets its new content at this point; until then an older file of that name is
        // untouched.
        if (!file.commit())
            throw zorvkeep::FileSystemError(QStringLiteral("无法写入文件: ") + file.errorString(), localPath);
        co_return;
    }
    // Drops the temporary file before the error is raised. Unlike in readFile, a 404 is an error
    // here, since there is no file to hand over.
    file.cancelWriting();
    if (r.status >= 200 && r.status <= 299)
        throw zorvkeep::ZorvkeepError(statusFailure("下载文件失败", r));
    throw zorvkeep::HttpError(QStringLiteral("下载文件失败: ") + QString::number(r.status), r.status);
}

// One mutex per path, made on first use, so that writes to different paths do not wait for each
// other. The pointer in the map keeps the mutex at one address while others hold or await it.
AsyncMutex &ZorvlineStorage::pathLock(const QString &path) {
    std::unique_ptr<AsyncMutex> &lock = _pathLocks[path];
    if (!lock)
        lock = std::make_unique<AsyncMutex>();
    return *lock;
}

// Clears the way for new content; a 404 counts as done, while any other failure throws and so
// stops the write before a byte is sent.
QCoro::Task<> ZorvlineStorage::deleteBeforeWrite(QString path) {
    std::optional<ZorvResponse> response;
    if (_client)
        response = co_await _client->zorvkeepStorage.deleteFile(path);
    if (response && response->code == 404)
        co_return; // nothing stored there yet
    checkResponse(response, QStringLiteral("删除文件失败"));
}

QCoro::Task<> ZorvlineStorage::writeFile(QString path, QByteArray data) {
    LogUtil::print(QStringLiteral("upload file bytes: ") + path + QStringLiteral(" length: ") + QString::number(data.size()));
    // A second write of the path waits for the running one, then stores its own bytes.
    auto guard = co_await pathLock(path).lock();
    QElapsedTimer elapsed;
    elapsed.start();
    co_await deleteBeforeWrite(path);
    // No positions are set, so they go out as bare keys and the body is the whole file.
    ZorvlineChunkUploader uploader;
    uploader.uploadUrl = _uploadConfig ? _uploadConfig->uploadUrl : QString();
    uploader.path = path;
    uploader.authorization = _authorization.value_or(QString());
    uploader.maxRetries = 3;
    uploader.retryDelay = std::chrono::milliseconds(1000);
    uploader.transferTimeout = _transferTimeout;
    uploader.wait = _retryWait;
    const bool stored = co_await uploader.uploadByteData(std::move(data));
    // Reached after a refusal or after the third failed attempt; the uploader has logged the
    // failures that it retried.
    if (!stored)
        throw zorvkeep::ZorvkeepError(QStringLiteral("上传文件失败: ") + path);
    LogUtil::print(QStringLiteral("upload file time: ") + QString::number(elapsed.elapsed()) + QStringLiteral("ms"));
}

QCoro::Task<> ZorvlineStorage::uploadFile(QString remotePath, QString localPath) {
    LogUtil::print(QStringLiteral("upload file:") + remotePath + QStringLiteral(" length: ") +
                   QString::number(QFileInfo(localPath).size()));
    // Checked before the lock is taken, so a storage that is not set up fails at once instead of
    // waiting first.
    if (!_uploadConfig)
        throw zorvkeep::ZorvkeepError(QStringLiteral("上传配置未设置"));
    auto guard = co_await pathLock(remotePath).lock();
    QElapsedTimer elapsed;
    elapsed.start();
    // The uploader gets its own copy of the settings, so a later setRetryWait does not reach a
    // running upload. An empty state folder means the app's documents folder.
    ResumableFileUploader uploader(*_uploadConfig, std::make_shared<UploadStateCache>(_stateFolder));
    // Only an upload that starts afresh replaces the remote file; a resumed one adds the missing chunks.
    std::function<QCoro::Task<>()> freshStart = [this, remotePath]() -> QCoro::Task<> { co_await deleteBeforeWrite(remotePath); };
    co_await uploader.uploadFile(localPath, remotePath, freshStart);
    LogUtil::print(QStringLiteral("upload file time: ") + QString::number(elapsed.elapsed()) + QStringLiteral("ms"));
}

QCoro::Task<> ZorvlineStorage::deleteFile(QString path) {
    std::optional<ZorvResponse> response;
    if (_client)
        response = co_await _client->zorvkeepStorage.deleteFile(path);
    // Here a 404 is a failure like any other code, in contrast to deleteBeforeWrite.
    checkResponse(response, QStringLiteral("删除文件失败"));
}

QCoro::Task<> ZorvlineStorage::createFolder(QString path) {
    std::optional<ZorvResponse> response;
    if (_client)
        response = co_await _client->zorvkeepStorage.createFolder(path);
    // The outcome rests on the code alone: 200 returns quietly, anything else throws with the
    // server's reason.
    checkResponse(response, QStringLiteral("创建文件夹失败"));
}

QCoro::Task<> ZorvlineStorage::deleteFolder(QString path) {
    std::optional<ZorvResponse> response;
    if (_client)
        response = co_await _client->zorvkeepStorage.deleteFolder(path);
    checkResponse(response, QStringLiteral("删除文件夹失败"));
}

} // namespace zorv
