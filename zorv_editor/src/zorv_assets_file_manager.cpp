#include "zorv_editor/zorv_assets_file_manager.h"

#include "zorv_editor/file_utils.h"
#include "zorv_editor/image_utils.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/http_handles.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/tls_back_end.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>

namespace zorv::editor {
namespace {

Json assetValue(const std::optional<QString> &v) { return v ? Json(*v) : Json(nullptr); }
Json assetValue(const std::optional<std::int64_t> &v) { return v ? Json(*v) : Json(nullptr); }

// Writes the bytes whole or fails; never leaves a half-written file behind.
void writeAssetBytes(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            (QStringLiteral("无法写入文件: ") + file.errorString() + QStringLiteral(", path = ") + path).toStdString());
}

void copyAssetFile(const QString &from, const QString &to) {
    if (QFileInfo::exists(to))
        QFile::remove(to);
    QFile source(from);
    if (!source.copy(to))
        throw std::runtime_error(
            (QStringLiteral("无法复制文件: ") + source.errorString() + QStringLiteral(", path = ") + from).toStdString());
}

// The suffix a fetched file is stored with: from the address, else from the
// file name the answer gives, else from its content type; a plain extension
// or none, so that nothing a server says reaches a path but letters and digits.
QString fetchedSuffix(const QUrl &url, const QNetworkReply &reply) {
    QString suffix = FileUtils::plainExtension(FileUtils::getFileSuffix(url.path()));
    if (!suffix.isEmpty())
        return suffix;
    if (reply.hasRawHeader("content-disposition")) {
        const QString disposition = QString::fromUtf8(reply.rawHeader("content-disposition"));
        const qsizetype at = disposition.indexOf(QStringLiteral("filename="));
        if (at < 0)
            return QString();
        QString name = disposition.mid(at + 9).section(u';', 0, 0).trimmed();
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.mid(1, name.size() - 2);
        return FileUtils::plainExtension(FileUtils::getFileSuffix(name));
    }
    if (reply.hasRawHeader("content-type")) {
        const QString type = QString::fromUtf8(reply.rawHeader("content-type")).section(u';', 0, 0).trimmed();
        const QString last = type.mid(type.lastIndexOf(u'/') + 1);
        if (!last.isEmpty())
            return FileUtils::plainExtension(u'.' + last);
    }
    return QString();
}

} // namespace

Json ZorvAssetsFile::toMap() const {
    return Json{{"uuid", uuid},           {"type", assetValue(type)},       {"name", assetValue(name)},
                {"path", assetValue(path)}, {"url", assetValue(url)},         {"size", assetValue(size)},
                {"createTime", assetValue(createTime)}, {"updateTime", assetValue(updateTime)}};
}

ZorvAssetsFileManager::ZorvAssetsFileManager() = default;
ZorvAssetsFileManager::~ZorvAssetsFileManager() { forgetEndedHttpClient(_network); }

QCoro::Task<QString> ZorvAssetsFileManager::getAssetsDir() {
    const QString root = co_await getRootDir();
    co_return root + QStringLiteral("/assets");
}

QCoro::Task<QString> ZorvAssetsFileManager::getDownloadDir() {
    const QString root = co_await getRootDir();
    co_return root + QStringLiteral("/download");
}

QCoro::Task<QString> ZorvAssetsFileManager::getAssetFilePath(QString uuid, std::optional<QString> name,
                                                             std::optional<QString>) {
    // Both come from rows, documents and servers: they must name one folder
    // and one file inside the assets folder, nothing beside or above it.
    if (!FileUtils::isUuidText(uuid))
        throw AssetPathError("not an asset uuid: " + uuid.toStdString());
    if (name && !FileUtils::isSafeFileName(*name))
        throw AssetPathError("not a safe asset file name: " + name->toStdString());
    const QString assets = co_await getAssetsDir();
    const QString dir = assets + u'/' + uuid;
    if (!QFileInfo::exists(dir) && !QDir().mkpath(dir))
        throw std::runtime_error((QStringLiteral("无法创建文件夹: ") + dir).toStdString());
    if (name)
        co_return dir + u'/' + *name;
    const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                    QDir::Name);
    if (!entries.isEmpty())
        co_return dir + u'/' + entries.first();
    co_return dir + u'/' + uuid;
}

QCoro::Task<ZorvAssetsFile> ZorvAssetsFileManager::copyFile(QString path) {
    const QString uuid = UuidUtils::v1();
    const QString name = uuid + FileUtils::getFileSuffix(FileUtils::getFileName(path));
    const QString target = co_await getAssetFilePath(uuid, name);
    std::function<bool()> copy = [path, target] {
        copyAssetFile(path, target);
        return true;
    };
    co_await zorv::onWorker(copy);
    co_await uploadFile(uuid, target);
    ZorvAssetsFile file;
    file.uuid = uuid;
    file.path = target;
    co_return file;
}

QCoro::Task<std::optional<ZorvAssetsFile>> ZorvAssetsFileManager::parseFile(QString source) {
    if (source.isEmpty())
        co_return std::nullopt;
    if (source.startsWith(QStringLiteral("http"))) {
        std::optional<ZorvAssetsFile> fetched = co_await fetchFile(source);
        co_return fetched;
    }
    if (!QFileInfo(source).isFile())
        co_return std::nullopt;
    // Only pictures become assets: a document must not smuggle any other file
    // into the space and on to its peers.
    if (!isValidImageFile(source)) {
        LogUtil::print(QStringLiteral("parse assets file refused, not a picture: ") + source);
        co_return std::nullopt;
    }
    ZorvAssetsFile copied = co_await copyFile(source);
    co_return copied;
}

QCoro::Task<std::optional<ZorvAssetsFile>> ZorvAssetsFileManager::fetchFile(QString address) {
    const QString downloads = co_await getDownloadDir();
    if (!QFileInfo::exists(downloads) && !QDir().mkpath(downloads))
        throw std::runtime_error((QStringLiteral("无法创建文件夹: ") + downloads).toStdString());
    if (!_network)
        _network.reset(newHttpClient().release());
    const QUrl url(address);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // An HTTPS request loads the TLS back end: the first time, on the pool. The manager goes
    // with this object.
    const QPointer<QNetworkAccessManager> network(_network.get());
    co_await loadTlsBackEndAsideFor(url);
    if (!network)
        co_return std::nullopt;
    HttpReplyHandle reply(_network->get(request));
    // The connect time-out covers reaching the server; after that the answer
    // may take as long as it needs while data keeps coming, but a server that
    // stops sending for the stall limit fails the fetch.
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    QTimer stallTimer;
    stallTimer.setSingleShot(true);
    stallTimer.setInterval(_stallTimeoutMs);
    bool stalled = false;
    QObject::connect(&stallTimer, &QTimer::timeout, reply.get(), [&stalled, r = reply.get()] {
        stalled = true;
        r->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &connectTimer, [&connectTimer, &stallTimer] {
        connectTimer.stop();
        stallTimer.start();
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &stallTimer, qOverload<>(&QTimer::start));
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &stallTimer, qOverload<>(&QTimer::start));
    // A body past the cap is dropped as soon as its length says so or its bytes do,
    // before it fills the memory.
    bool tooLarge = false;
    const qint64 maxBytes = _maxFetchBytes;
    const auto dropPastCap = [&tooLarge, maxBytes, r = reply.get()](qint64 length) {
        if (length > maxBytes && !tooLarge) {
            tooLarge = true;
            r->abort();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [dropPastCap, r = reply.get()] {
        bool ok = false;
        const qint64 length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok)
            dropPastCap(length);
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [dropPastCap](qint64 received, qint64) { dropPastCap(received); });
    connectTimer.start(kConnectTimeoutMs);
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    connectTimer.stop();
    stallTimer.stop();
    if (tooLarge) {
        LogUtil::print(QStringLiteral("parse assets file refused, larger than %1 bytes: ").arg(maxBytes) + address);
        co_return std::nullopt;
    }
    if (stalled)
        throw AssetFetchError((QStringLiteral("fetch stalled, no data for %1 ms: ").arg(_stallTimeoutMs) + address)
                                  .toStdString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw AssetFetchError((QStringLiteral("fetch failed: ") + reply->errorString()).toStdString());
    if (status.toInt() != 200)
        co_return std::nullopt;
    // A body cut off by the network is no file to keep.
    if (reply->error() != QNetworkReply::NoError)
        throw AssetFetchError((QStringLiteral("fetch failed: ") + reply->errorString()).toStdString());
    const QByteArray body = reply->readAll();
    if (!isValidImage(body)) {
        LogUtil::print(QStringLiteral("parse assets file refused, not a picture: ") + address);
        co_return std::nullopt;
    }
    const QString downloaded = downloads + u'/' + UuidUtils::v1() + fetchedSuffix(url, *reply);
    std::function<bool()> write = [downloaded, body] {
        writeAssetBytes(downloaded, body);
        return true;
    };
    co_await zorv::onWorker(write);
    ZorvAssetsFile copied = co_await copyFile(downloaded);
    co_return copied;
}

QCoro::Task<std::optional<ZorvAssetsFile>> ZorvAssetsFileManager::writeImage(QByteArray bytes) {
    const QString uuid = UuidUtils::v1();
    std::function<QByteArray()> encode = [bytes] { return ImageUtils::pngOf(bytes); };
    const QByteArray png = co_await zorv::onWorker(encode);
    if (png.isEmpty())
        co_return std::nullopt;
    const QString name = uuid + QStringLiteral(".png");
    const QString path = co_await getAssetFilePath(uuid, name, QStringLiteral(".png"));
    std::function<bool()> write = [path, png] {
        writeAssetBytes(path, png);
        return true;
    };
    co_await zorv::onWorker(write);
    // Registered on its own: the call starts it, and its failures go to the
    // error handler instead of the caller.
    fireAndForget(uploadFile(uuid, path));
    ZorvAssetsFile file;
    file.uuid = uuid;
    file.path = path;
    co_return file;
}

} // namespace zorv::editor
