#include "core/version/apk_download_service.h"

#include "core/config/config_service.h"
#include "core/version/app_version.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/platform_registry.h"
#include "zorvline_shared/tls_back_end.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

namespace zorv {

struct ApkDownloadService::CancelToken {
    QPointer<QNetworkReply> reply;
    bool cancelled = false;
    QString reason;
    void cancel(const QString &why) {
        cancelled = true;
        reason = why;
        if (reply)
            reply->abort();
    }
};

namespace {

struct DownloadReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        if (reply)
            reply->deleteLater();
    }
};

bool isConnectionFailure(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

bool isSuccessStatus(const QNetworkReply *reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
}

} // namespace

std::optional<std::int64_t> ApkDownloadService::configuredMaxInstallerBytes() {
    std::optional<qint64> limit;
    try {
        limit = configService().readConfig<qint64>(kMaxInstallerBytesKey);
    } catch (const ConfigTypeError &) {
    }
    if (limit && *limit > 0)
        return *limit;
    return std::nullopt;
}

std::int64_t ApkDownloadService::maxInstallerBytes() {
    return configuredMaxInstallerBytes().value_or(kDefaultMaxInstallerBytes);
}

ApkDownloadService::ApkDownloadService() = default;
ApkDownloadService::ApkDownloadService(Timeouts timeouts, std::int64_t unsizedBodyCeiling)
    : _timeouts(timeouts), _unsizedBodyCeiling(unsizedBodyCeiling) {}

ApkDownloadService::~ApkDownloadService() {
    _alive.reset(); // a download that resumes from here on leaves this object alone
    if (auto token = std::move(_token))
        token->cancel(QString());
}

std::optional<QString> ApkDownloadService::plainFileName(const QString &fileName) {
    if (fileName.isEmpty() || fileName == QStringLiteral(".") || fileName == QStringLiteral(".."))
        return std::nullopt;
    for (const QChar c : fileName) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    return fileName;
}

QString ApkDownloadService::ensureFolder() {
    if (!_folder.isEmpty() && QFileInfo(_folder).isDir())
        return _folder;
    // mkdtemp makes the folder 0700 under a name nobody else can have chosen.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/zorvline-update-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error(std::string("cannot create the download folder: ") + std::strerror(errno));
    _folder = QFile::decodeName(pattern);
    return _folder;
}

void ApkDownloadService::enterIdle() {
    _status = ApkDownloadStatus::idle;
    _progress = 0;
    _receivedBytes = 0;
    _totalBytes.reset();
    _error.reset();
    _filePath.reset();
    notifyListeners();
}

void ApkDownloadService::enterDownloading() {
    _status = ApkDownloadStatus::downloading;
    _progress = 0;
    _receivedBytes = 0;
    _totalBytes.reset();
    _error.reset();
    _filePath.reset();
    notifyListeners();
}

void ApkDownloadService::enterCompleted(const QString &path) {
    _status = ApkDownloadStatus::completed;
    _progress = 1;
    _filePath = path;
    notifyListeners();
}

void ApkDownloadService::enterCancelled() {
    _status = ApkDownloadStatus::cancelled;
    _error = QStringLiteral("下载已取消");
    notifyListeners();
}

void ApkDownloadService::enterFailed(const QString &text) {
    _status = ApkDownloadStatus::failed;
    _error = text;
    notifyListeners();
}

QCoro::Task<ApkDownloadResult> ApkDownloadService::downloadApk(QString urlText, QString fileName, std::int64_t fileSize) {
    if (_status == ApkDownloadStatus::downloading)
        co_return ApkDownloadResult{};
    auto token = std::make_shared<CancelToken>();
    _token = token;
    const std::weak_ptr<bool> alive = _alive;

    auto refuse = [&](const QString &text) {
        _token.reset();
        LogUtil::print(QStringLiteral("[ApkDownloadService] 下载失败: ") + text);
        enterFailed(QStringLiteral("下载失败: ") + text);
    };
    const std::optional<QString> name = plainFileName(fileName);
    if (!name) {
        refuse(QStringLiteral("安装包文件名无效: ") + fileName);
        co_return ApkDownloadResult{};
    }
    const std::optional<std::int64_t> configuredLimit = configuredMaxInstallerBytes();
    const std::int64_t limit = configuredLimit.value_or(kDefaultMaxInstallerBytes);
    if (fileSize > limit) {
        refuse(QStringLiteral("安装包超过大小上限 (%1)").arg(formatFileSize(limit)));
        co_return ApkDownloadResult{};
    }
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
        refuse(QStringLiteral("只能从 https 地址下载安装包"));
        co_return ApkDownloadResult{};
    }
    QString target, partial;
    int fd = -1;
    try {
        const QString folder = ensureFolder();
        target = folder + u'/' + *name;
        partial = folder + QStringLiteral("/.%1.part").arg(++_attempt);
        QFile::remove(target); // only ever a file of this service's own folder
        fd = ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            throw std::runtime_error(std::string("cannot create the file: ") + std::strerror(errno));
    } catch (const std::exception &e) {
        refuse(QString::fromUtf8(e.what()));
        co_return ApkDownloadResult{};
    }
    QFile file;
    file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);

    enterDownloading();

    // The HTTPS request loads the TLS back end: the first time, on the pool.
    co_await loadTlsBackEndAside();
    if (alive.expired() || token != _token || token->cancelled) {
        // Cancelled, reset or replaced while the back end loaded: whoever did that has set the state.
        file.close();
        QFile::remove(partial);
        co_return ApkDownloadResult{};
    }
    if (!_http)
        _http = std::make_shared<QNetworkAccessManager>();
    const std::shared_ptr<QNetworkAccessManager> http = _http;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    std::unique_ptr<QNetworkReply, DownloadReplyDeleter> reply(http->get(request));
    token->reply = reply.get();
    // What the network thread holds before it is written out stays small, however fast the body comes.
    reply->setReadBufferSize(std::int64_t(4) << 20);

    enum class Stop { none, connectTimeout, receiveTimeout, insecureRedirect, sizeMismatch, tooLarge, writeFailed };
    Stop stop = Stop::none;
    // A body that neither the release nor the answer gives a length to stops at the limit the
    // user set, and at the ceiling while none is set.
    const std::int64_t unsizedLimit = configuredLimit ? limit : std::min(limit, _unsizedBodyCeiling);
    bool lengthGiven = false;
    std::int64_t stoppedAt = limit;
    QString writeError;
    std::int64_t written = 0;
    auto halt = [&](Stop why) {
        if (stop == Stop::none)
            stop = why;
        reply->abort();
    };
    // Writes what has arrived; a body beyond the attachment's size is not taken.
    // A cancelled or failed reply is closed: nothing is read from it any more.
    auto drain = [&] {
        if (stop != Stop::none || token->cancelled || !reply->isOpen() || reply->error() != QNetworkReply::NoError ||
            !isSuccessStatus(reply.get()))
            return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        if (fileSize > 0 && written + chunk.size() > fileSize) {
            halt(Stop::sizeMismatch);
            return;
        }
        const std::int64_t bound = fileSize > 0 || lengthGiven ? limit : unsizedLimit;
        if (written + chunk.size() > bound) {
            stoppedAt = bound;
            halt(Stop::tooLarge);
            return;
        }
        if (file.write(chunk) != chunk.size()) {
            writeError = file.errorString();
            halt(Stop::writeFailed);
            return;
        }
        written += chunk.size();
    };

    QTimer connectTimer, receiveTimer;
    connectTimer.setSingleShot(true);
    receiveTimer.setSingleShot(true);
    // The handlers below refer to this frame: they are cut off once the reply has finished.
    std::vector<QMetaObject::Connection> handlers;
    handlers.push_back(QObject::connect(&connectTimer, &QTimer::timeout, reply.get(), [&] { halt(Stop::connectTimeout); }));
    handlers.push_back(QObject::connect(&receiveTimer, &QTimer::timeout, reply.get(), [&] { halt(Stop::receiveTimeout); }));
    handlers.push_back(QObject::connect(reply.get(), &QNetworkReply::redirected, reply.get(), [&](const QUrl &to) {
        if (to.scheme() == QStringLiteral("https"))
            Q_EMIT reply->redirectAllowed();
        else
            halt(Stop::insecureRedirect);
    }));
    handlers.push_back(QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        connectTimer.stop();
        receiveTimer.start(_timeouts.receive);
        if (!isSuccessStatus(reply.get()))
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        lengthGiven = length.isValid();
        if (length.isValid() && length.toLongLong() > limit)
            halt(Stop::tooLarge);
        else if (length.isValid() && fileSize > 0 && length.toLongLong() != fileSize)
            halt(Stop::sizeMismatch);
    }));
    handlers.push_back(QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        receiveTimer.start(_timeouts.receive);
        drain();
    }));
    handlers.push_back(QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [this, alive, token](qint64 received, qint64 total) {
                         if (alive.expired() || token != _token || _status != ApkDownloadStatus::downloading)
                             return;
                         _receivedBytes = received;
                         _totalBytes = total >= 1 ? std::optional<std::int64_t>(total) : std::nullopt;
                         _progress = total >= 1 ? double(received) / double(total) : 0;
                         notifyListeners();
                     }));
    connectTimer.start(_timeouts.connection);

    co_await qCoro(reply.get()).waitForFinished();
    connectTimer.stop();
    receiveTimer.stop();
    drain();
    for (const QMetaObject::Connection &handler : handlers)
        QObject::disconnect(handler);
    const bool flushed = file.flush() && ::fdatasync(file.handle()) == 0;
    file.close();

    auto discard = [&] { QFile::remove(partial); };
    if (alive.expired() || token != _token) {
        // Cancelled, reset or replaced: whoever did that has set the state.
        discard();
        co_return ApkDownloadResult{};
    }
    _token.reset();

    QString failure;
    bool reportToConsole = false;
    switch (stop) {
    case Stop::connectTimeout:
        failure = QStringLiteral("连接超时，请检查网络");
        break;
    case Stop::receiveTimeout:
        failure = QStringLiteral("下载超时，请检查网络");
        break;
    case Stop::insecureRedirect:
        failure = QStringLiteral("下载失败: 只能重定向到 https 地址");
        break;
    case Stop::sizeMismatch:
        failure = QStringLiteral("下载失败: 安装包大小与发布信息不符");
        break;
    case Stop::tooLarge:
        failure = QStringLiteral("下载失败: 安装包超过大小上限 (%1)").arg(formatFileSize(stoppedAt));
        break;
    case Stop::writeFailed:
        failure = QStringLiteral("下载失败: 写入安装包失败: ") + writeError;
        reportToConsole = true;
        break;
    case Stop::none:
        break;
    }
    if (failure.isEmpty()) {
        const QNetworkReply::NetworkError error = reply->error();
        if (error == QNetworkReply::OperationCanceledError) {
            discard();
            enterCancelled();
            co_return ApkDownloadResult{};
        }
        if (error != QNetworkReply::NoError) {
            LogUtil::print(QStringLiteral("[ApkDownloadService] 下载失败: ") + reply->errorString());
            failure = isConnectionFailure(error) ? QStringLiteral("网络连接失败，请检查网络设置")
                      : reply->errorString().isEmpty()
                          ? QStringLiteral("下载失败: 未知错误")
                          : QStringLiteral("下载失败: ") + reply->errorString();
        } else if (!isSuccessStatus(reply.get())) {
            failure = QStringLiteral("下载失败: HTTP %1")
                          .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        } else if (fileSize > 0 && written != fileSize) {
            failure = QStringLiteral("下载失败: 安装包大小与发布信息不符");
        } else if (!flushed) {
            failure = QStringLiteral("下载失败: 写入安装包失败");
            reportToConsole = true;
        } else if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
            failure = QStringLiteral("下载失败: ") + QString::fromLocal8Bit(std::strerror(errno));
            reportToConsole = true;
        }
    }
    if (!failure.isEmpty()) {
        discard();
        if (reportToConsole)
            LogUtil::print(QStringLiteral("[ApkDownloadService] 下载失败: ") + failure);
        enterFailed(failure);
        co_return ApkDownloadResult{};
    }
    enterCompleted(target);
    co_return ApkDownloadResult{};
}

void ApkDownloadService::cancelDownload() {
    if (auto token = std::move(_token))
        token->cancel(QStringLiteral("用户取消下载"));
    enterCancelled();
}

void ApkDownloadService::reset() {
    if (auto token = std::move(_token))
        token->cancel(QString());
    enterIdle();
}

QString ApkDownloadService::progressText() const { return QString::number(std::lround(_progress * 100)) + u'%'; }

QString ApkDownloadService::totalSizeText() const {
    return _totalBytes ? formatFileSize(*_totalBytes) : QStringLiteral("--");
}

QString ApkDownloadService::downloadedSizeText() const { return formatFileSize(_receivedBytes); }

QCoro::Task<bool> ApkDownloadService::revealDownloadedFile() {
    if (_status != ApkDownloadStatus::completed || !_filePath)
        co_return false;
    const Json args{{"path", QFileInfo(*_filePath).absolutePath()}};
    try {
        const Json answer = co_await PlatformRegistry::instance().invoke(QStringLiteral("open_file"),
                                                                         QStringLiteral("open"), args);
        co_return answer.is_object() && answer.value("type", std::string()) == "done";
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("[ApkDownloadService] 无法打开下载文件夹: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

} // namespace zorv
